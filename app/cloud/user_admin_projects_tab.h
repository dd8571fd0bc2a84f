#pragma once

#include "core/cloud/user_admin.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class CloudSegments;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

// The columns of the project table.
enum class ProjectColumn { number, project, client, status, team, actions };

// The rows of the project table, one struct each.
class UserAdminProjectModel : public ZarnListModel<UserAdmin::ProjectRow> {
public:
    explicit UserAdminProjectModel(QObject* parent = nullptr);
};

// What the table's painter and hit regions need beyond the rows.
struct ProjectTableState {
    bool busy = false;
    bool online = false;
    bool mayShare = false; // company there and the user manages it
    QString openId;
};

// The painted project table; a click in the columns "TEAM" and the action column is named by
// hitAt: "team", "share", "edit" or "menu" (empty elsewhere).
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

signals:
    void activated(const QString& projectId, const QString& what, const QPoint& viewportPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UserAdminProjectModel* m_model;
    ProjectTableState m_state;
};

// The tab "Projekte": tool line, the table, the unfolded project's team, the hint and "Alle
// Projekte löschen". Lives as long as the page: the page hands it new state through update(), so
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
    void rebuildRows();
    void fitTable();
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
    QVBoxLayout* m_teamHolder = nullptr;
    QWidget* m_team = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_deleteAll = nullptr;
};
