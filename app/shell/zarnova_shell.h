#pragma once

#include "core/diagnostics/failure_report.h"
#include "core/domain/company_profile.h"
#include "core/domain/project_issue.h"
#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class BackupService;
class QLabel;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class UpdateBanner;
class ZarnPageScaffold;
class ZarnThemeController;
class ZarnSnackBar;
class ZarnovaShell;
struct ShellLoadResult;

// The working model of the main window. The shell's parts (sidebar, top bar, help, questions,
// documents, …) read and change these fields and call redraw(), which emits changed(); the
// shell and every part listening to changed() then rebuild from the state. Each module room
// keeps its own state, made from the module's descriptor.
class ZARN_APP_EXPORT ZarnovaShellState : public QObject, public ShellContext {
    Q_OBJECT
public:
    // With the modules the composition root gives (ShellModules::standard() in the program).
    explicit ZarnovaShellState(ShellModuleRegistry modules, QObject* parent = nullptr);
    ~ZarnovaShellState() override;

    // Runs `change` (if any) and announces it once with changed().
    void redraw(const std::function<void()>& change = {}) override;
    void followRedraws(QObject* receiver, std::function<void()> follow) override
    {
        connect(this, &ZarnovaShellState::changed, receiver, std::move(follow));
    }

    // The module shown: set inside one redraw. Sidebar sections are not touched here.
    void setActiveModule(int index);
    // Tells every module room of the event (call inside the redraw that makes it).
    void notifyModules(ShellEvent event) override;

    // --- the door for module pages
    ZarnWorkspace& workspace() override { return *m_workspace; }
    const ZarnWorkspace& workspace() const override { return *m_workspace; }
    QWidget* dialogParent() const override { return m_shellWidget; }
    QObject* lifetime() override { return this; }
    int activeModule() const override { return moduleIndex; }
    void goToModule(int index) override;
    void openPlan(const ProjectPlanOpenRequest& request) override;
    void openIssue(const QString& projectId, const QString& issueId) override;
    QString searchText() const override { return searchQuery; }
    void setSearchText(const QString& text) override
    {
        redraw([&] { searchQuery = text; });
    }
    QString buildingChoice() const override { return buildingFilter; }
    const CompanyProfile& ownCompany() const override { return companyProfile; }
    void setOwnCompany(const CompanyProfile& profile) override;
    // The project switch of the top bar: clears the issue state, sets the active project in one
    // redraw and saves the workspace afterwards.
    void setActiveProject(const QString& projectId) override;
    // The first project whose id equals activeProjectId, else the first project; projects must
    // not be empty.
    ProjectInfo& activeProject();
    const ProjectInfo& activeProject() const;
    // The project's structure; one without buildings is appended (not saved) when there is none.
    ProjectStructure& structureFor(const QString& projectId);

    const ShellModuleRegistry& modules() const override { return m_modules; }
    ShellServices& services() override { return m_modules.services; }
    const ShellServices& services() const override { return m_modules.services; }
    QList<ShellModuleItem> moduleItems() const { return m_modules.moduleItems(); }
    // Shown name of a module (top bar, placeholder, help); "ZARNOVA" for an index without one.
    QString moduleLabel(int index) const override { return m_modules.label(index); }

    QString userName() const override;

    // Workspace load and save. The load runs once from the shell's start; a save never reports an
    // error to its caller; `done` runs on the UI thread once the save has ended (also when it
    // failed or was not allowed). Saves run in the order they were asked for.
    void loadWorkspace(const std::function<void()>& done = {});
    void saveWorkspace(const std::function<void()>& done = {});
    static QString workspaceFile();
    // Loads the own company profile on the database worker and keeps it, with its user name, once
    // it arrives while the shell is shown. Part of the shell's start.
    void loadCompanyProfile(const std::function<void()>& done = {});
    // False after a failed load: this run must not overwrite what is stored.
    bool savesAllowed() const { return m_workspace->savesAllowed(); }

    static QString projectImagesDirectory();
    // Copies a cover image into the images folder; the new path, or empty for a missing source.
    QString copyProjectImage(const QString& projectId, const QString& sourcePath);

    // The theme controller of the root app (the user and theme menu), set by the shell.
    ZarnThemeController* themeController() const override { return m_themeController; }
    void setThemeController(ZarnThemeController* controller) { m_themeController = controller; }
    // The widget of the shell (dialog parent, key handler owner); null before it is set.
    QWidget* shellWidget() const { return m_shellWidget; }
    void setShellWidget(QWidget* widget) { m_shellWidget = widget; }
    // False once the shell is gone: late results are then dropped.
    bool shown() const override { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

    // Shows a short message in the shell's snack bar for the given time.
    void showSnack(const QString& text, int milliseconds = 5000) override { emit snackMessage(text, milliseconds); }
    void showErrorSnack(const QString& text, int milliseconds = 5000) override { emit snackError(text, milliseconds); }
    void showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                         std::function<void()> onAction) override
    {
        emit snackAction(text, milliseconds, actionLabel, std::move(onAction));
    }
    // Hides the snack bar while it still shows `text` (a waiting message once the wait is over).
    void hideSnack(const QString& text) override { emit snackHidden(text); }
    // The snack bar as the place a failure report shows its text; silent once the shell is gone.
    FailureSink failureSink(int milliseconds = 5000) override
    {
        return [guard = QPointer<ZarnovaShellState>(this), milliseconds](const QString& text) {
            if (guard && guard->shown())
                guard->showSnack(text, milliseconds);
        };
    }

    // Repositories are not kept here: a database job builds its own on the worker.

    // --- issue counts and the issue centre
    QMap<ProjectIssueKind, int> issueCounts{
        {ProjectIssueKind::task, 0}, {ProjectIssueKind::defect, 0}, {ProjectIssueKind::rfi, 0}};
    QList<ProjectIssue> planIssues;
    QList<ProjectIssue> documentIssues;
    QList<ProjectIssue> allIssues;
    QTimer* issueCountTimer = nullptr;
    QTimer* cloudSyncTimer = nullptr;
    QString issueChangeKey;
    bool refreshingIssueCounts = false;
    // While the start-up migration of the older issue stores runs; the counts wait for its end.
    bool migratingLegacyIssues = false;
    std::optional<QString> reconciledProjectId;
    QString issueSignature;
    QMap<QString, QMap<QString, int>> issueInteractionCounts; // issue id -> "comments"/"attachments"
    QMap<QString, QString> issueRoomLabels;                   // plan room id -> label

    // --- detached windows
    QPointer<QWidget> documentWindow;
    // Process id of the detached plan viewer this window started last (it may have ended since).
    std::optional<qint64> planViewerPid;

    // --- navigation
    int moduleIndex = 0;
    QString openNavigationSection = QStringLiteral("plans");
    QString searchQuery;
    // The top bar's building filter.
    QString buildingFilter = QStringLiteral("Alle Häuser");
    std::unique_ptr<BackupService> backupService;
    // The own company profile: the process-wide copy until the start's load has brought it.
    CompanyProfile companyProfile;
    // The user name of the own company profile (empty until it is loaded).
    QString companyUserName;

    // --- the workspace: the document's lists under their former names while the pages move to
    // the document's operations
    ZarnWorkspace* const m_workspace;
    QList<ProjectStructure>& projectStructures;
    QList<ordered_json>& documentFolders; // document folders in their stored JSON form
    QList<ordered_json>& documents;       // managed documents in their stored JSON form
    QList<ProjectInfo>& projects;
    QString& activeProjectId;
    QList<ProjectPlan>& plans;
    bool contextHelpOpen = false;
    bool workspaceLoaded = false;

    // Hook run at the start of every save (and after the load) to bring the system document
    // folders up to date; empty until the document host sets it.
    std::function<void(ZarnovaShellState&)> updateSystemFolders;

signals:
    void changed();
    void snackMessage(const QString& text, int milliseconds);
    void snackError(const QString& text, int milliseconds);
    void snackAction(const QString& text, int milliseconds, const QString& actionLabel, std::function<void()> onAction);
    void snackHidden(const QString& text);

private:
    friend class ZarnovaShell;

    // True when the loaded workspace was applied.
    bool applyLoad(const ShellLoadResult& result);

protected:
    ShellModuleState* roomState(int index) const override;

private:
    // Brings the pins and records of the older stores into the issue store, then refreshes the counts.
    void migrateLegacyIssues(const std::function<void()>& done);

    void startAutomaticBackup();
    void stopAutomaticBackup();

    ShellModuleRegistry m_modules;
    std::map<QString, std::unique_ptr<ShellModuleState>> m_moduleStates; // by room
    ZarnThemeController* m_themeController = nullptr;
    QPointer<QWidget> m_shellWidget;
    bool m_shown = true;
};

// The main window's only page: a loading screen until the workspace is loaded, then the frame of
// sidebar, top bar, update banner and the page of the active module.
class ZARN_APP_EXPORT ZarnovaShell : public QWidget {
    Q_OBJECT
public:
    // With the modules the composition root gives.
    ZarnovaShell(ZarnThemeController& themeController, ShellModuleRegistry modules, QWidget* parent = nullptr);
    ~ZarnovaShell() override;

    ZarnThemeController& themeController;

    ZarnovaShellState& state() { return *m_state; }
    // The page widget of the module shown (null while loading).
    QWidget* modulePage() const;
    // The room the page stands in (null while loading).
    ZarnPageScaffold* pageScaffold() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void buildFrame();
    // The parts of the frame that other files provide (sidebar, top bar, keys).
    QWidget* createSidebar();
    QWidget* createTopBar();
    void refreshParts();
    void installKeys();
    void showSnack(const QString& text, int milliseconds = 5000);
    void placeSnack();

    ZarnovaShellState* m_state = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_topBar = nullptr;
    UpdateBanner* m_banner = nullptr;
    QVBoxLayout* m_pageSlot = nullptr;
    ZarnPageScaffold* m_page = nullptr;
    int m_pageModule = -1;
    QString m_pageProject;
    ZarnSnackBar* m_snack = nullptr;
    bool m_rebuildPending = false;
};
