#pragma once

#include "core/ui/app_export.h"
#include "core/ui/zarn_table_delegate.h"

#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>

// One visible LV row as the grid shows it.
struct LvGridRow {
    QString id;
    bool heading = false;
    // The shown level (a heading deeper than its parent allows shows one below it).
    int level = 0;
    bool collapsed = false;
    QString oz;
    // A heading's badge ("T", "UT", "UT2", …); a position's kind code ("N" for normal).
    QString badge;
    bool normalKind = false;
    QString kindTip;
    QString shortText;
    // Quantity lines of the take-off behind the quantity; 0 for none.
    int takeoffLines = 0;
    bool longText = false;
    QString quantity;
    QString unit;
    QString price;
    // In parentheses for a position that does not count in the sum.
    QString total;
    bool counts = true;

    bool operator==(const LvGridRow&) const = default;
};

// The grid's columns, by the row field each shows, in order.
inline constexpr int lvColumnCount = 7;

// The x and width of each column relative to the row's left edge, taken from the heading row so its
// labels stand over the row's parts.
struct LvRowColumns {
    struct Span {
        double x = 0.0;
        double width = 0.0;
    };
    std::array<Span, lvColumnCount> spans;
};

// What a row is painted against besides its own values.
struct LvRowStyle {
    ZarnTableFonts fonts = ZarnTableFonts::current();
    LvRowColumns columns;
};

// How the grid shows the row at the moment.
struct LvRowFlags {
    bool selected = false;
    bool hovered = false;
    // Every second position is striped.
    bool striped = false;
};

// A named part of a painted row: "row", "cell.<column>", "kind" (a position's kind code),
// "chevron" (a heading's), "takeoff" and "longtext" (a position's marks).
struct ZARN_APP_EXPORT LvRowRegion {
    QString part;
    QRectF rect;
    QString tooltip;
};

// Paints one row of the LV grid (heading shade or stripe, selection bar, OZ with indent and
// chevron, kind code, badge, short text with its marks, quantity, unit, EP and GP) without widgets,
// so the grid paints thousands of rows and a test paints one into an image.
class ZARN_APP_EXPORT LvRowPainter {
public:
    static constexpr double levelIndent = 14.0;

    // The columns in order, by the row field they show ("position_no", …, "calculation_total").
    static const QStringList& columnNames();

    // `rect` is the row's box.
    static void paint(QPainter& p, const QRectF& rect, const LvGridRow& row, const LvRowStyle& style, LvRowFlags flags);
    // The parts of the row painted into `rect`, "row" first.
    static QList<LvRowRegion> hitRegions(const QRectF& rect, const LvGridRow& row, const LvRowStyle& style);
    // "lv.<part>.<id>"; a cell "lv.cell.<column>.<id>".
    static QString key(const QString& part, const QString& id);
    // The part and row id of a key; false for a key of another kind.
    static bool splitKey(const QString& key, QString* part, QString* id);
};
