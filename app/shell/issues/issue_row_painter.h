#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"
#include "core/ui/person_avatar.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

// One row of the issue center: the issue and what the row shows beside it. `id` is the issue's
// selection key, so a refresh updates rows by key instead of resetting the list. The issue is
// shared with the list it came from, never copied per row; it is never null.
struct ZARN_APP_EXPORT IssueCenterRow {
    QString id;
    std::shared_ptr<const ProjectIssue> issue;
    QColor kindColor;
    bool selected = false;
    bool expanded = false;
    int comments = 0;
    int attachments = 0;
    QString roomText;

    bool operator==(const IssueCenterRow& other) const;
};

// The row parts a click or an editor can aim at.
enum class IssueRowField { title, description, company, responsible };

// The x and width of each column, relative to the row's left edge. The column header above the
// rows uses the same spans, so its labels stand over the row's parts.
struct IssueRowColumns {
    struct Span {
        double x = 0.0;
        double width = 0.0;
        double right() const { return x + width; }
    };
    Span select;      // check box
    Span badge;       // kind badge (the header's 50-wide gap)
    Span number;      // "NUMMER"
    Span name;        // "NAME / BESCHREIBUNG", 3 shares
    Span company;     // "FIRMA / PRIORITÄT", 1 share
    Span status;      // "STATUS", 1 share
    Span responsible; // "ZUSTÄNDIG", 1 share
    Span deadlines;   // "H / N / L FRIST"
    Span actions;     // the header's 204-wide gap
};

class ZARN_APP_EXPORT IssueRowGeometry {
public:
    static constexpr double sideInset = 14.0;
    static constexpr double topInset = 9.0;
    static constexpr double selectWidth = 36.0;
    static constexpr double badgeWidth = 50.0;
    static constexpr double numberWidth = 88.0;
    static constexpr double deadlineWidth = 125.0;
    static constexpr double actionsWidth = 204.0;
    // Space between a column's content and the next column.
    static constexpr double columnGap = 12.0;

    static IssueRowColumns columns(double rowWidth);
};

// The fonts of a row, taken from the theme once instead of once per row.
struct ZARN_APP_EXPORT IssueRowFonts {
    QFont number;
    QFont title;
    QFont cell;
    QFont placeholderTitle;
    QFont placeholderCell;
    QFont chip;
    QFont deadline;
    QFont count;
    // Line heights of the fonts above.
    double titleLine = 0.0;
    double cellLine = 0.0;
    double chipLine = 0.0;
    double deadlineLine = 0.0;
    double statusHeight = 0.0;
    // Tells one set of fonts from the next (text scale, theme), for the text widths kept per font.
    int generation = 0;

    static IssueRowFonts current();
};

// What a row is painted against besides its own values.
struct ZARN_APP_EXPORT IssueRowStyle {
    // The day the deadline colours and the tone count from.
    QDate today;
    IssueRowFonts fonts;
    // The region part under the pointer ("title", "menu", …), painted with its hover background.
    QString hoveredPart;
    // The avatar of a responsible person and firm; PersonAvatarLook::resolve when not set.
    std::function<PersonAvatarLook(const QString& name, const QString& firm)> avatar;

    static IssueRowStyle current(const QDate& today);
    PersonAvatarLook avatarOf(const QString& name, const QString& firm) const;
};

// A named part of a painted row: "select", "badge", "title", "description", "expand", "company",
// "status", "avatar", "responsible", "deadlineH", "deadlineN", "deadlineL", "comments",
// "attachments", "locate", "done", "menu".
struct ZARN_APP_EXPORT IssueRowRegion {
    QString part;
    QRectF rect;
    bool enabled = true;
    QString tooltip;
};

// Paints one row of the issue center (stripe box, badge, number, name column with its chips,
// company, status, responsible, deadlines and actions) without widgets, so a list paints thousands
// of rows and a test paints one into an image.
class ZARN_APP_EXPORT IssueRowPainter {
public:
    // Below every row, between it and the next.
    static constexpr double rowGap = 8.0;

    // `rect` is the row's box.
    static void paint(QPainter& p, const QRectF& rect, const IssueCenterRow& row, const IssueRowStyle& style);
    // The box height of the row at `width`.
    static double heightFor(double width, const IssueCenterRow& row, const IssueRowStyle& style);
    // The parts of the row painted into `rect`, in painting order.
    static QList<IssueRowRegion> hitRegions(const QRectF& rect, const IssueCenterRow& row, const IssueRowStyle& style);
    // "issue.<part>.<displayId>".
    static QString key(const QString& part, const ProjectIssue& issue);
    // The field a text part edits; false for the other parts.
    static bool fieldOf(const QString& part, IssueRowField* field);
    static QString partOf(IssueRowField field);
    // The value a text cell shows for the field (the company falls back to the trade).
    static QString fieldValue(const IssueCenterRow& row, IssueRowField field);
    static QString placeholder(IssueRowField field);
    // The colours of a done row's box (light fixed, mixed into the surface in the dark appearance).
    static QColor doneBackground();
    static QColor doneBorder();
};
