#pragma once

#include "core/plan/plan_project_object.h"
#include "core/plan/project_object_list.h"
#include "core/ui/zarn_list_model.h"
#include "planviewer/document/plan_viewer_model.h"

#include <QDate>
#include <QListView>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class PlanObjectsDelegate;
class PlanProjectObjectController;
class PlanProjectObjectController;
class QComboBox;
class QLabel;
class QLineEdit;

// One card of the project objects tab as it is painted; `id` is the object's id, `key` the name
// of its hit region, "pv.object." and the display id.
struct PlanObjectRow {
    QString id;
    QString key;
    ProjectObjectType type = ProjectObjectType::defect;
    QString displayId;
    QString title;
    QString status;
    QString priority;
    QString responsible;
    // The plan's title, " · Rev. " and the revision when there is one.
    QString plan;
    // "Fällig " and the date; empty without a due date.
    QString due;
    bool overdue = false;
    bool selected = false;

    bool operator==(const PlanObjectRow&) const = default;
};

class PlanObjectListModel : public ZarnListModel<PlanObjectRow> {
    Q_OBJECT
public:
    // One column: the delegate paints the whole card.
    explicit PlanObjectListModel(QObject* parent = nullptr);
};

// The cards of the tab: painted, no widget per card. A card's key names its hit region; a tap
// selects the object, a double tap opens its edit dialog.
class PlanObjectsView : public QListView {
    Q_OBJECT
public:
    PlanObjectsView(PlanProjectObjectController& objects, const PlanViewerModel& model, QWidget* parent = nullptr);
    ~PlanObjectsView() override;

    PlanObjectListModel* objectModel() const { return m_model; }
    // Puts the rows in by id; nothing happens when they are the ones shown.
    void setRows(std::vector<PlanObjectRow> rows);
    // The card's rectangle in viewport coordinates; none when no card has the key.
    std::optional<QRect> hitRect(const QString& key) const;
    // A tap on the card (scrolled into view first); false when no card has the key.
    bool press(const QString& key);
    // A double tap on the card.
    bool doublePress(const QString& key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int rowOfKey(const QString& key) const;
    // Runs the controller's operation on the row's object as the document holds it now.
    bool runOn(int row, void (PlanProjectObjectController::*op)(const PlanProjectObject&));

    PlanProjectObjectController& m_objects;
    PlanDocument& m_document;
    PlanObjectListModel* m_model = nullptr;
    PlanObjectsDelegate* m_delegate = nullptr;
    QString m_pressedId;
};

// Tab 4 of the left sidebar, "VORGÄNGE": the defects, tasks and RFIs of all plans with the buttons
// that arm a new one, the search, the type and status filters, the summary over all objects and
// the cards of those that pass, or "Keine Vorgänge gefunden".
class PlanObjectsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb overdueColor = 0xFFC62828;

    PlanObjectsSidebar(PlanProjectObjectController& objects, const PlanViewerModel& model, QWidget* parent = nullptr);

    // The cards the viewer's state asks for now, in the tab's order.
    static std::vector<PlanObjectRow> rowsOf(const PlanViewerModel& model, const QDate& today);
    // "5 gesamt · 4 offen"; "1 überfällig", empty without overdue objects.
    static QString summaryText(const ProjectObjectSummary& summary);
    static QString overdueText(const ProjectObjectSummary& summary);

    PlanObjectsView* list() const { return m_list; }

private:
    // What the tab is made of; compared on every change of the viewer, so a pointer move costs
    // a copy of the objects, not new cards. Positions are left out: dragging a pin keeps the list.
    struct Inputs {
        std::vector<PlanProjectObject> objects;
        ProjectObjectFilter filter;
        std::optional<QString> selectedId;
        QStringList records;
        QDate today;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    void follow();
    void restyle();

    PlanProjectObjectController& m_objects;
    PlanViewerModel m_viewer;
    QLineEdit* m_search = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_status = nullptr;
    QWidget* m_summaryBox = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_overdue = nullptr;
    PlanObjectsView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    std::optional<Inputs> m_shown;
};
