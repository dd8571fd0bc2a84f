#pragma once

#include "core/data/zarn_row.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QColor>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class ZarnSelectionFade;

// One shown row of the classification table: its cells and how they are drawn.
struct CostStructureTableRow {
    QString id;     // display code and ZARNOVA-ID: unique per shown row
    int source = 0; // the row's place among the loaded classification rows
    QString code;
    QString title;
    QString zarnId;
    int level = 1;
    bool heading = false;
    bool strongId = false; // the ZARNOVA-ID in bold: heading rows while the system is "ZARNOVA"
    QString mapping;       // the badge's text, empty without a badge
    QRgb mappingColor = 0;
    QString reference; // "Ref.-EP" as shown
    double referenceValue = 0;
    bool operator==(const CostStructureTableRow&) const = default;
};

// The classification table of the cost structure page: rows 36 high, indents by display level,
// heading rows in bold, the mapping as a coloured pill, "Ref.-EP" right-aligned; every row of the
// selected item tinted in the accent colour, odd rows on the alternate surface, the tint fading
// over 200 ms. The widget stays while the page rebuilds, so rows that stay keep their place and
// the scroll position holds.
class CostStructureTable : public ZarnTableView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    static constexpr int fadeMs = 200;
    static constexpr double codeIndent = 8.0;
    static constexpr double titleIndent = 12.0;
    static constexpr double selectedOpacity = 0.08;
    static constexpr double badgeOpacity = 0.10;

    using Model = ZarnListModel<CostStructureTableRow, ZarnNoRole>;
    // The average unit price of an item, none without prices.
    using Reference = std::function<std::optional<double>(const QString& zarnId)>;

    explicit CostStructureTable(QWidget* parent = nullptr);

    // The shown rows of classification rows in a system.
    static std::vector<CostStructureTableRow> rowsOf(const ZarnRows& rows, const QString& system,
                                                     const Reference& reference);

    // Shows the rows with the item `selectedId` selected; a changed selection fades in.
    void present(std::vector<CostStructureTableRow> rows, const QString& selectedId);

    const Model& rows() const { return *m_model; }
    const QString& selectedId() const;
    // How far the row wears the selection's tint: 1 selected, 0 not, between while it fades.
    double shade(int row) const;
    QColor background(int row) const;
    bool fading() const;
    // The rectangle of the row with the key "calc.row.<code>" in viewport coordinates; none when no
    // shown row has it.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a tap on that row (scrolled into view first); false when there is none.
    bool press(const QString& key);

signals:
    // A tap on a row: its place among the loaded classification rows.
    void rowTapped(int source);

private:
    int rowOfKey(const QString& key) const;

    Model* m_model;
    ZarnSelectionFade* m_fade;
    bool m_presented = false;
};
