#pragma once

#include "core/estimate/cost_calculator.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>
#include <QPainter>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

class ZarnSelectionFade;

// One row of the lines table: a group row ("est.group.<code>") or a line row ("est.row.<id>").
struct CostLinesRow {
    // The row's key.
    QString id;
    bool group = false;
    bool collapsed = false;
    QString lineId;
    QString code;
    QString title;
    QString quantity;
    QString unit;
    QString price;
    // The group's or line's cost; "offen" for an open line.
    QString total;
    bool open = false;
    QString source;
    // A group's share of the net total, 0 … 1, and its whole percentage ("27 %").
    double share = 0;
    QString percent;

    bool operator==(const CostLinesRow&) const = default;
};

// The grouped lines of an estimate's result: each group, then its lines unless it is collapsed.
class ZARN_APP_EXPORT CostLinesModel : public ZarnListModel<CostLinesRow> {
    Q_OBJECT
public:
    explicit CostLinesModel(QObject* parent = nullptr);
    static std::vector<CostLinesRow> rowsOf(const CostResult& result, const QSet<QString>& collapsed);
    void show(const CostResult& result, const QSet<QString>& collapsed) { setRows(rowsOf(result, collapsed)); }
};

// A named part of a painted row: "row", or a group's "chevron" and "share".
struct ZARN_APP_EXPORT CostLinesRegion {
    QString part;
    QRectF rect;
};

// Paints one row of the lines table without widgets: the group shade with chevron, bold code and
// title, the share bar 110 × 6 with its percentage and the total; a line's cells with "offen" in
// the warning colour; the selection in the soft accent at `selection` (0 … 1, the fade).
class ZARN_APP_EXPORT CostLinesPainter {
public:
    static constexpr int groupHeight = 38;
    static constexpr int lineHeight = 36;
    static constexpr int minimumWidth = 760;

    static void paint(QPainter& p, const QRectF& rect, const CostLinesRow& row, double selection, bool hovered);
    static QList<CostLinesRegion> hitRegions(const QRectF& rect, const CostLinesRow& row);
};

// The lines table ("est.lines.view"): the model's rows painted by CostLinesPainter. A tap on a
// group row toggles it, one on a line selects it; the selected line's shade fades in over 200 ms
// and the one before fades out.
class ZARN_APP_EXPORT CostLinesView : public QListView {
    Q_OBJECT
public:
    static constexpr int fadeMs = 200;

    explicit CostLinesView(QWidget* parent = nullptr);

    CostLinesModel* linesModel() const { return m_model; }
    // Shows the rows and the selected line; a new selection starts the fade.
    void show(const CostResult& result, const QSet<QString>& collapsed, const std::optional<QString>& selectedLine);
    // The selected line's shade, 0 … 1, and the one of the line selected before.
    double selectionShade(const QString& lineId) const;
    // The rectangle of a row's key in viewport coordinates; none when no shown row has it.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a tap on the row of the key; false when there is none.
    bool press(const QString& key);

signals:
    void groupToggled(const QString& code);
    void lineChosen(const QString& lineId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void activate(const CostLinesRow& row);

    CostLinesModel* m_model = nullptr;
    ZarnSelectionFade* m_fade = nullptr;
    QString m_hover;

    friend class CostLinesDelegate;
};
