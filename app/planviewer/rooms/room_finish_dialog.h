#pragma once

#include "core/quantities/finish_groups.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class PlanRoomController;
struct PlanViewerModel;
class QDialog;
class QMenu;

// One line of the finish list as it is painted: a surface's heading or a group's row. `id` is
// "finish.section.<surface>" or "finish.row.<group key>".
struct RoomFinishLine {
    enum class Kind { heading, group };
    QString id;
    Kind kind = Kind::heading;
    // The heading's text ("BODEN · m²").
    QString title;
    FinishRow row;

    bool operator==(const RoomFinishLine&) const = default;
};

class RoomFinishModel : public ZarnListModel<RoomFinishLine> {
    Q_OBJECT
public:
    // One column: the whole line is painted by the view's delegate.
    explicit RoomFinishModel(QObject* parent = nullptr);
};

// The groups as painted rows, no widget per row. Named parts of a group's row take the clicks:
// "finish.row.<key>" (the row), "finish.total.<key>" (its quantity), "finish.choice.<key>" (the
// drop-down, which opens the menu of positions) and "finish.apply.<key>" (the text button).
class RoomFinishView : public QListView {
    Q_OBJECT
public:
    static constexpr int headingHeight = 34;
    static constexpr int rowHeight = 60;

    explicit RoomFinishView(QWidget* parent = nullptr);

    RoomFinishModel* listModel() const { return m_model; }
    // Puts the lines in by key; nothing happens when they are the ones shown.
    void setLines(std::vector<RoomFinishLine> lines);

    // The rectangle of a named part in viewport coordinates; none when no row has it.
    std::optional<QRect> hitRect(const QString& key) const;
    // Acts as a click on the named part, its row scrolled into view first; false when there is
    // none or its button is disabled.
    bool press(const QString& key);

    // Layout of a group row's parts within its rectangle.
    static QRect totalRect(const QRect& row);
    static QRect choiceRect(const QRect& row);
    static QRect statusRect(const QRect& row);
    static QRect applyRect(const QRect& row);

signals:
    void applyPressed(const QString& groupKey);
    // The drop-down was pressed; `at` is its rectangle in viewport coordinates.
    void choicePressed(const QString& groupKey, const QRect& at);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The part's key under the point ("finish.apply.<key>", …), empty for none.
    QString keyAt(const QPoint& viewportPos) const;

    RoomFinishModel* m_model = nullptr;
    QString m_pressedKey;
};

// "Aufmaß nach Ausbau → LV", 1020 × 620: the take-off rooms' count, the groups per surface with
// their quantity, LV choice and status, "Schließen" and "Alle übernehmen (n)". It stays open while
// groups are applied and shows what they became.
class RoomFinishDialog {
public:
    static constexpr int width = 1020;
    static constexpr int height = 620;

    // The dialog over the viewer's rooms, not yet open; it deletes itself when it closes.
    static QDialog* make(QWidget* context, PlanRoomController& rooms, const PlanViewerModel& model);
    // Runs it modally until it is closed.
    static void show(QWidget* context, PlanRoomController& rooms, const PlanViewerModel& model);
    // The menu of positions a drop-down opened, while it is open.
    static QMenu* openMenu(QDialog* dialog);
};
