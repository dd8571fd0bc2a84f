#pragma once

#include "core/cloud/cloud_service.h"
#include "core/ui/app_export.h"
#include "shell/services/admin_navigation.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CloudPageRunner;
class CloudRunEnd;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class UserAdminProjectsTab;

// "Benutzer & Projekte": the users of the own company with their roles and open invitations and
// the people of other firms in shared projects, the projects of this PC beside the company's
// shared ones, and the fixed explanation of roles and rights. Every action goes through the one
// page runner; cloud data changes only through CloudService, local projects only through the
// inputs' callbacks. Built anew from its state on every change.
class ZARN_APP_EXPORT UserAdminPage : public QWidget {
    Q_OBJECT
public:
    enum Tab { users = 0, projects = 1, rights = 2 };

    explicit UserAdminPage(UserAdminPageInputs inputs, QWidget* parent = nullptr);
    ~UserAdminPage() override;

    CloudPageRunner& runner() const { return *m_runner; }
    Tab tab() const { return m_tab; }
    void showTab(Tab tab);
    // The shell's list after one of its project actions: the projects tab shows it and keeps its
    // filter, search and unfolded project.
    void setProjects(const QList<AdminProject>& projects);
    // Reloads the cloud context and the page's lists through the runner, without a success text;
    // `then` runs after the run, also after a failure.
    void refresh(std::function<void()> then = {});
    const QList<CloudMember>& companyMembers() const { return m_companyMembers; }
    const QList<CloudInvitation>& companyInvites() const { return m_companyInvites; }
    UserAdminProjectsTab* projectsView() const { return m_projectsTab; }
    const std::optional<QString>& openProjectId() const { return m_openProjectId; }
    const QList<CloudMember>& projectMembers() const { return m_projectMembers; }
    const QList<CloudInvitation>& projectInvites() const { return m_projectInvites; }

private:
    bool online() const;
    QString myId() const;
    void rebuild();
    QWidget* frame();
    QWidget* header();
    QWidget* tabBar();
    QWidget* banner(const QString& text, bool error);
    QWidget* needsAccount(const QString& text);
    QScrollArea* scrolling(QWidget* content, Tab tab);

    QWidget* usersTab();
    QWidget* userRow(const CloudMember& member, bool mayManage);
    QWidget* inviteRow(const CloudInvitation& invitation, std::function<void()> withdraw);
    QWidget* externalRow(const CloudMember& member, const QStringList& pills);
    void changeRole(const CloudMember& member, const QString& role);
    void removeUser(const CloudMember& member);
    void inviteUserDialog();
    void withdrawInvitation(const CloudInvitation& invitation);
    // A change through the runner that reloads the page once the service has done it: `call`
    // gets the service's answers, and the run ends with `ok` after the reload.
    using ChangeCall = std::function<void(std::function<void()> done, CloudFailure failed)>;
    void runChange(ChangeCall call, const QString& ok);
    // The same on the own company, whose id `call` gets; without one it fails as the service would.
    using CompanyCall = std::function<void(const QString& companyId, std::function<void()> done, CloudFailure failed)>;
    void runCompanyChange(CompanyCall call, const QString& ok);
    // The lists of a reload after the context has come.
    void loadLists(const CloudRunEnd& end);

    QWidget* projectsTab();
    void share(const AdminProject& project);
    void toggleProject(const QString& projectId);
    // Fills the unfolded project's members and, for its lead, its open invitations.
    void loadProject(const QString& projectId, std::function<void()> done, CloudFailure failed);
    // The run's end after the project's team has been loaded again.
    std::function<void()> loadThenEnd(const QString& projectId, const CloudRunEnd& end);
    QWidget* projectTeam(const CloudProject& project);
    void memberDialog(const QString& projectId, const CloudMember& member);
    void projectInviteDialog(const QString& projectId);

    UserAdminPageInputs m_inputs;
    CloudPageRunner* m_runner = nullptr;
    QList<CloudMember> m_companyMembers;
    QList<CloudInvitation> m_companyInvites;
    std::optional<QString> m_openProjectId;
    QList<CloudMember> m_projectMembers;
    QList<CloudInvitation> m_projectInvites;
    // Kept across the page's rebuilds, so the search keeps its focus.
    UserAdminProjectsTab* m_projectsTab = nullptr;
    Tab m_tab = users;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_shown = nullptr;
    int m_scroll[3] = {0, 0, 0};
    QList<QPushButton*> m_tabButtons;
};
