#pragma once

#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

// One line of the model list: a building's heading or a model's tile.
struct BimListRow {
    QString id; // the model id; "#" and the title for a heading
    bool heading = false;
    QString title; // the heading in capitals, or the model name
    QString detail;
    bool missing = false;
    bool selected = false;

    bool operator==(const BimListRow&) const = default;
};

using BimListModel = ZarnListModel<BimListRow>;

// The models of the page grouped by building, painted as headings and tiles. A tile's regions
// are "bim.model.<name>" (the tile) and "bim.menu.<name>" (its action menu).
class ZARN_APP_EXPORT BimModelListView : public QListView {
    Q_OBJECT
public:
    explicit BimModelListView(QWidget* parent = nullptr);

    // Brings the list to these rows; unchanged rows keep their place and paint.
    void setRows(std::vector<BimListRow> rows);
    const BimListModel& rows() const { return *m_model; }

    // The region in viewport coordinates; none for a key no tile has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the region (the tile scrolled into view first); false when there is none.
    bool press(const QString& key);

    static constexpr int headingHeight = 34;
    static constexpr int menuSize = 28;

    // The tile's parts in its row rectangle.
    static QRect tileRect(const QRect& row);
    static QRect menuRect(const QRect& row);

signals:
    void modelClicked(const QString& id);
    // The action menu, with the point below its button in global coordinates.
    void menuRequested(const QString& id, const QPoint& at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The row and whether the key names its menu; none for another key.
    std::optional<std::pair<int, bool>> parse(const QString& key) const;
    QString keyAt(const QPoint& point) const;
    void activate(int row, bool menu);

    BimListModel* m_model = nullptr;
    int m_hoverRow = -1;
};
