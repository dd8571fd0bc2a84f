#pragma once

#include "core/ui/zarn_list_model.h"
#include "planviewer/document/plan_viewer_model.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class PlanRoomController;
class QLabel;
class QListView;
class QPushButton;
class QToolButton;
struct ZarnRoom;

// One row of the rooms tab, as painted.
struct PlanRoomRow {
    QString id;
    QString title;
    QString subtitle;
    bool selected = false;

    bool operator==(const PlanRoomRow&) const = default;
};

// The rows of the rooms tab; its one column reads title and subtitle on two lines.
class PlanRoomListModel : public ZarnListModel<PlanRoomRow> {
    Q_OBJECT
public:
    explicit PlanRoomListModel(QObject* parent = nullptr);
};

// Tab 5 of the left sidebar: the rooms of the active plan under the title bar with the capture
// button, a strip with their count, and the list of painted rows (or, without rooms, the two ways
// to capture one). A tap on a row selects its room. The rows are set anew only when what they
// show changes.
class PlanRoomsSidebar : public QWidget {
    Q_OBJECT
public:
    // Height of a row's box and the gap below it.
    static constexpr int rowHeight = 48;
    static constexpr int rowGap = 3;

    PlanRoomsSidebar(PlanRoomController& rooms, const PlanViewerModel& model, QWidget* parent = nullptr);

    // The rows in the tab's order: by level, then number, then name, each compared as it stands by
    // UTF-16 code units (so "10" before "2", "OG" before "UG", empty first); the list keeps its own.
    static std::vector<PlanRoomRow> rowsOf(const std::vector<ZarnRoom>& rooms,
                                           const std::optional<QString>& selectedId);
    // The trimmed number and name joined by " · ", "Unbenannter Raum" when both are blank.
    static QString titleOf(const ZarnRoom& room);
    // The level ("Ebene —" when blank), " · " and the area in m².
    static QString subtitleOf(const ZarnRoom& room);

    PlanRoomListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }

private:
    QString signature() const;
    void follow();
    void restyle();

    PlanRoomController& m_rooms;
    PlanViewerModel m_viewer;
    PlanRoomListModel* m_model = nullptr;
    QToolButton* m_capture = nullptr;
    QLabel* m_summaryIcon = nullptr;
    QLabel* m_summary = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QPushButton* m_emptyCapture = nullptr;
    QPushButton* m_emptyFromStamp = nullptr;
    QString m_signature;
};
