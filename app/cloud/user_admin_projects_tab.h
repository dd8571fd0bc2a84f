#pragma once

#include "core/cloud/user_admin.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class CloudSegments;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The columns of the project table.
enum class ProjectColumn { number, project, client, status, team, actions };

// A line of the project table: a project, or (`panel`) the team panel of the unfolded project,
// which follows its project's line and counts as no project.
struct ProjectLine : UserAdmin::ProjectRow {
    ProjectLine() = default;
    explicit ProjectLine(UserAdmin::ProjectRow row) : UserAdmin::ProjectRow(std::move(row)) {}

    bool panel = false;

    // The panel line of the project with that id: its id can never be a project's.
    static QString panelId(const QString& projectId) { return QStringLiteral("\x01team.") + projectId; }
};

// The lines of the project table, one struct each; a panel line can be neither selected nor
// focused.
class UserAdminProjectModel : public ZarnListModel<ProjectLine> {
public:
    explicit UserAdminProjectModel(QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// What the table's painter and hit regions need beyond the rows.
struct ProjectTableState {
    bool busy = false;
    bool online = false;
    bool mayShare = false; // company there and the user manages it
    QString openId;
};

// The painted project table; a click in the columns "TEAM" and the action column is named by
// hitAt: "team", "share", "edit" or "menu" (empty elsewhere). The unfolded project's team panel
// stands in its panel line as wide as the view, as high as the panel wants to be; the table is
// as high as all its lines, since the page scrolls and not the table.
class ZARN_APP_EXPORT UserAdminProjectTable : public ZarnTableView {
    Q_OBJECT
public:
    explicit UserAdminProjectTable(UserAdminProjectModel* model, QWidget* parent = nullptr);

    UserAdminProjectModel* projectModel() const { return m_model; }
    void setState(const ProjectTableState& state);
    const ProjectTableState& state() const { return m_state; }
    QString hitAt(const QPoint& viewportPos) const;
    // The viewport point of a row's hit region ("team", "share", "edit", "menu").
    QPoint pointOf(int row, const QString& what) const;
    // What the TEAM cell of a row shows: "team", "share" or "local".
    QString teamKind(const UserAdmin::ProjectRow& row) const;

    // Puts `panel` (the view takes it) into the model's panel line; none takes the panel away.
    // The panel is indented to the name column.
    void setPanel(QWidget* panel);
    // The panel that stands in the panel line now, or none.
    QWidget* panel() const;
    // Fits the panel line to the panel and the table to its lines.
    void fitHeight();

    // The painted parts a probe or test can press, with a project's id or its number after the
    // prefix: "admin.project.team.<p>" (the team line, which unfolds), "admin.project.share.<p>",
    // "admin.project.edit.<p>", "admin.project.menu.<p>", and "admin.project.<p>" (the row; a
    // press on it is the team line's for a shared project). Their rectangle in viewport
    // coordinates; none for a part the row does not show.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the part, the row scrolled into view first; false when there is none.
    bool press(const QString& key);

signals:
    void activated(const QString& projectId, const QString& what, const QPoint& viewportPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The panel keeps to the visible width: a row wider than the view scrolls sideways beneath it.
    void pinPanel();
    int panelRow() const;
    // The row and the part ("team", "share", "edit", "menu" or "row") a key names; row −1 for none.
    std::pair<int, QString> partOf(const QString& key) const;
    QRect partRect(int row, const QString& what) const;

    UserAdminProjectModel* m_model;
    ProjectTableState m_state;
    QPointer<QWidget> m_holder;
};

// The tab "Projekte": tool line, the table with the unfolded project's team under its row, the
// hint and "Alle Projekte löschen". Lives as long as the page: the page hands it new state through update(), so
// the search field keeps its focus while the page changes around it.
class ZARN_APP_EXPORT UserAdminProjectsTab : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> onCreateProject;
        std::function<void(const QString& id, const QString& action)> onProjectAction;
        std::function<void()> onDeleteAll;
        std::function<void(const AdminProject& project)> share;
        std::function<void(const QString& id)> toggle;
        // Builds the team panel of the unfolded shared project.
        std::function<QWidget*(const CloudProject& project)> team;
    };

    explicit UserAdminProjectsTab(Hooks hooks, QWidget* parent = nullptr);

    // Takes the local projects, the service's state and the busy flag anew.
    void update(const QList<AdminProject>& local, bool online, bool busy, const QString& openId);

    QString filter() const { return m_filter; }
    QString query() const { return m_query; }
    void setFilter(const QString& filter);
    UserAdminProjectTable* table() const { return m_table; }
    QLineEdit* search() const { return m_search; }
    // The project menu of a local row: "Archivieren" or "Reaktivieren", then "Löschen".
    QMenu* projectMenu(const QString& id);

private:
    // The lines anew after the filter, the search or the page's state; `freshPanel` builds the
    // unfolded project's panel anew, else the one standing there stays.
    void rebuildRows(bool freshPanel);
    void activate(const QString& id, const QString& what, const QPoint& viewportPos);

    Hooks m_hooks;
    QList<AdminProject> m_local;
    bool m_online = false;
    bool m_busy = false;
    QString m_openId;
    QString m_filter = UserAdmin::filterActive;
    QString m_query;

    QLineEdit* m_search = nullptr;
    CloudSegments* m_segments = nullptr;
    QPushButton* m_create = nullptr;
    UserAdminProjectModel* m_model = nullptr;
    UserAdminProjectTable* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_box = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_deleteAll = nullptr;
};
