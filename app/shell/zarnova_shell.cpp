/*
 * Holds the shell's state object and its main window. Changes go through the state's redraw(),
 * which emits changed(); the window answers with one queued rebuild, which refreshes the side and
 * top bars and replaces the module page only when module or project differ. At start the window
 * shows a loading page while the state loads the stored workspace, migrates old issues and
 * refreshes their counts. Loading and saving are left to ZarnWorkspace, and closing the window
 * waits for work still under way.
 */
#include "shell/zarnova_shell.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/backup_service.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/project_package.h"
#include "core/format/zarn_format.h"
#include "core/platform/durable_file.h"
#include "core/platform/titled_file_picker.h"
#include "core/theme/theme_controller.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/update/update_banner.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_time.h"
#include "core/workspace/workspace_models.h"
#include "shell/services/issue_navigation.h"
#include "shell/services/plan_viewer_host.h"
#include "shell/services/update_preparation.h"
#include "shell/shell_cloud.h"
#include "shell/shell_documents.h"
#include "shell/shell_help.h"
#include "shell/shell_issue_counts.h"
#include "shell/shell_navigation.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString loadFailedText = QStringLiteral(
    "Der Arbeitsbereich konnte nicht geladen werden – Änderungen werden in dieser Sitzung nicht gespeichert.");

} // namespace

// ---------------------------------------------------------------------------------------------
// ZarnovaShellState

ZarnovaShellState::ZarnovaShellState(ShellModuleRegistry modules, QObject* parent)
    : QObject(parent), backupService(std::make_unique<BackupService>()),
      companyProfile(CompanyProfileRepository::cached()), m_workspace(new ZarnWorkspace(this)),
      projectStructures(m_workspace->m_data.projectStructures), documentFolders(m_workspace->m_data.documentFolders),
      documents(m_workspace->m_data.documents), projects(m_workspace->m_data.projects),
      activeProjectId(m_workspace->m_data.activeProjectId), plans(m_workspace->m_data.plans),
      m_modules(std::move(modules)), m_moduleStates(m_modules.createStates())
{
    // Every change of the document is a change the shell and its pages show.
    connect(m_workspace, &ZarnWorkspace::changed, this, [this] { emit changed(); });
    // Runs when the workspace announces a save, so that the system folders are brought up to date
    // before the data is written. The hook is optional.
    connect(m_workspace, &ZarnWorkspace::aboutToSave, this, [this] {
        if (updateSystemFolders)
            updateSystemFolders(*this);
    });
    m_workspace->setFailureSink(failureSink());
    // The frame's own services.
    services().provide<IssueCounts>(ShellIssueCounts::service(*this));
    services().provide<DocumentHost>(ShellDocuments::service(*this));
}

// Passes the index of the active module along with the event, so a module's state can tell which
// module is in front.
void ZarnovaShellState::notifyModules(ShellEvent event)
{
    for (auto& [room, moduleState] : m_moduleStates)
        moduleState->shellEvent(*this, event, moduleIndex);
}

void ZarnovaShellState::goToModule(int index)
{
    setActiveModule(index);
}

// The host is looked up as a service, which keeps the shell independent of the module that offers
// it. Without a registered host the request is dropped without a message.
void ZarnovaShellState::openPlan(const ProjectPlanOpenRequest& request)
{
    if (PlanViewerHost* host = services().find<PlanViewerHost>())
        host->openPlan(*this, request);
}

// Same lookup as in openPlan(): without the service nothing happens.
void ZarnovaShellState::openIssue(const QString& projectId, const QString& issueId)
{
    if (IssueNavigation* issues = services().find<IssueNavigation>())
        issues->openIssue(*this, projectId, issueId);
}

// States are kept by room and not by module index, so modules that roomOf() maps to the same room
// share one. Null means the room has no state; the map keeps ownership.
ShellModuleState* ZarnovaShellState::roomState(int index) const
{
    const auto found = m_moduleStates.find(m_modules.roomOf(index));
    return found == m_moduleStates.end() ? nullptr : found->second.get();
}

// The shell's destructor stops the backup as well, so stopAutomatic() has to cope with a second
// call.
ZarnovaShellState::~ZarnovaShellState()
{
    stopAutomaticBackup();
}

// The change runs before the signal, so listeners see the new values. Without a change the call
// only announces one, and if the change throws, no signal is sent.
void ZarnovaShellState::redraw(const std::function<void()>& change)
{
    if (change)
        change();
    emit changed();
}

// Only the view changes here; unlike setActiveProject() this does not save the workspace.
void ZarnovaShellState::setActiveModule(int index)
{
    redraw([&] { moduleIndex = index; });
}

void ZarnovaShellState::setActiveProject(const QString& projectId)
{
    // The issue state of the old project must not show under the new one.
    ShellIssueCounts::clearLivePlanIssueCounts(*this);
    // The modules are told after the new id is set and before changed() goes out, so they can
    // adjust their states before the pages are asked to redraw.
    redraw([&] {
        activeProjectId = projectId;
        notifyModules(ShellEvent::projectSwitched);
    });
    saveWorkspace();
}

// Falls back to the first project when the id matches none, so the list must not be empty. The
// reference points into the list and must not be kept across changes to it.
ProjectInfo& ZarnovaShellState::activeProject()
{
    for (ProjectInfo& project : projects)
        if (project.id == activeProjectId)
            return project;
    return projects.first();
}

const ProjectInfo& ZarnovaShellState::activeProject() const
{
    return const_cast<ZarnovaShellState*>(this)->activeProject();
}

// A missing structure is appended, so a mere lookup can grow the list, without a signal or a save.
// The append may move the elements: a reference from an earlier call must not be used after a call
// for another project.
ProjectStructure& ZarnovaShellState::structureFor(const QString& projectId)
{
    for (ProjectStructure& structure : projectStructures)
        if (structure.projectId == projectId)
            return structure;
    projectStructures.append(ProjectStructure(projectId));
    return projectStructures.last();
}

// Blanks around the name are dropped, and a name that is empty after that yields the fallback
// name.
QString ZarnovaShellState::userName() const
{
    const QString name = companyUserName.trimmed();
    if (!name.isEmpty() && name != CurrentUser::fallbackName())
        return name;
    // Nobody can be signed in to the cloud until the cloud client exists.
    return CurrentUser::fallbackName();
}

QString ZarnovaShellState::workspaceFile()
{
    return ZarnWorkspace::workspaceFile();
}

QString ZarnovaShellState::projectImagesDirectory()
{
    return ZarnWorkspace::projectImagesDirectory();
}

QString ZarnovaShellState::copyProjectImage(const QString& projectId, const QString& sourcePath)
{
    return ZarnWorkspace::copyProjectImage(projectId, sourcePath);
}

// The way a load ends decides what follows: without a result it finishes at once, with nothing
// stored the current document is saved as the first one, and an applied workspace goes on to the
// issue migration. These steps take `finish` along as their callback, so `done` runs only after
// them.
void ZarnovaShellState::loadWorkspace(const std::function<void()>& done)
{
    auto finish = [this, done] {
        // Every way out of the load ends the loading screen.
        if (m_shown && !workspaceLoaded)
            redraw([this] { workspaceLoaded = true; });
        if (done)
            done();
    };
    m_workspace->load([this, finish](const ShellLoadResult* result) {
        if (!result) {
            finish();
            return;
        }
        bool applied = false;
        // An exception must not skip the steps below, or the loading page would stay. It is
        // logged, and `applied` remains false.
        try {
            applied = applyLoad(*result);
        } catch (...) {
            qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") +
                                     ErrorLog::describe(std::current_exception());
        }
        if (result->outcome == ShellLoadResult::Outcome::nothingStored) {
            saveWorkspace(finish);
            return;
        }
        if (applied) {
            migrateLegacyIssues(finish);
            return;
        }
        finish();
    });
}

// The user name is copied out separately because userName() reads companyUserName and not the
// profile. Nothing is stored here.
void ZarnovaShellState::setOwnCompany(const CompanyProfile& profile)
{
    redraw([&] {
        companyProfile = profile;
        companyUserName = profile.userName;
    });
}

// Reads the profile on a worker and takes it over only while the shell is shown. `done` runs in
// either case, after an error too.
void ZarnovaShellState::loadCompanyProfile(const std::function<void()>& done)
{
    ZarnAsync::run(
        this, [] { return CompanyProfileRepository().load(); },
        [this, done](const CompanyProfile& profile) {
            if (m_shown)
                redraw([&] {
                    companyProfile = profile;
                    companyUserName = profile.userName;
                });
            if (done)
                done();
        },
        [done](std::exception_ptr error) {
            // Start-up goes on with the empty profile.
            ErrorLog::info(QStringLiteral("Firmenprofil nicht geladen: ") + ErrorLog::describe(error));
            if (done)
                done();
        });
}

// True only when the loaded document has replaced the current one; loadWorkspace() starts the
// issue migration on that answer alone.
bool ZarnovaShellState::applyLoad(const ShellLoadResult& result)
{
    if (result.outcome == ShellLoadResult::Outcome::failed) {
        // The document has refused this run's saves already.
        showSnack(loadFailedText);
        return false;
    }
    // A stored workspace without projects is not taken over, as activeProject() needs at least
    // one.
    if (result.outcome != ShellLoadResult::Outcome::loaded || !m_shown || result.workspace.projects.isEmpty())
        return false;
    const ShellWorkspace& loaded = result.workspace;
    // Set before the redraw below, so the counts do not start ahead of the migration.
    migratingLegacyIssues = true;
    // Data, loaded mark and flag are set before the signal goes out, so the rebuild that leaves
    // the loading page already finds the stored projects.
    redraw([&] {
        m_workspace->replace(loaded);
        m_workspace->markLoaded();
        workspaceLoaded = true;
    });
    // Comes after the replacement so that the hook works on the loaded data; the further redraw
    // shows what it changed.
    if (updateSystemFolders)
        updateSystemFolders(*this);
    if (m_shown)
        redraw();
    return true;
}

// Migrates on a worker and then refreshes the counts, whichever way the migration ended. `done` is
// held back until that refresh calls back.
void ZarnovaShellState::migrateLegacyIssues(const std::function<void()>& done)
{
    migratingLegacyIssues = true;
    // The counts are refreshed also after a failed migration: the pins already stored still count.
    auto refreshCounts = [this, done] {
        // Has to be cleared before the refresh is started, since the counts are held back while it
        // is set.
        migratingLegacyIssues = false;
        ShellIssueCounts::refresh(*this, false, [this, done] {
            if (m_shown)
                redraw();
            if (done)
                done();
        });
    };
    ZarnAsync::run(
        this, [] { ProjectIssueRepository(ZarnDatabase::instance()).migrateLegacyData(); }, refreshCounts,
        [refreshCounts](std::exception_ptr error) {
            qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") + ErrorLog::describe(error);
            refreshCounts();
        });
}

// Callers hang their next step on `done`. On a first start, for example, the loading page is
// lifted only by the callback passed in here.
void ZarnovaShellState::saveWorkspace(const std::function<void()>& done)
{
    m_workspace->save(done);
}

void ZarnovaShellState::startAutomaticBackup()
{
    if (backupService)
        backupService->startAutomatic();
}

void ZarnovaShellState::stopAutomaticBackup()
{
    if (backupService)
        backupService->stopAutomatic();
}

// ---------------------------------------------------------------------------------------------
// ZarnovaShell

ZarnovaShell::ZarnovaShell(ZarnThemeController& themeController, ShellModuleRegistry modules, QWidget* parent)
    : QWidget(parent), themeController(themeController), m_state(new ZarnovaShellState(std::move(modules), this))
{
    setObjectName(QStringLiteral("shell"));
    m_state->setThemeController(&themeController);
    m_state->setShellWidget(this);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("shell.loading"));
    // A plain child widget paints the window colour of the palette set below only with this
    // switched on.
    m_loading->setAutoFillBackground(true);
    QPalette palette = m_loading->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF13212Du));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_loading->setPalette(palette);
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch(1);
    auto* brand = new QLabel(QStringLiteral("ZARNOVA"));
    brand->setAlignment(Qt::AlignCenter);
    QFont brandFont = brand->font();
    // Relative to the default font: 9 pt become 21.6 pt.
    brandFont.setPointSizeF(brandFont.pointSizeF() * 2.4);
    brandFont.setBold(true);
    brand->setFont(brandFont);
    brand->setFixedWidth(220);
    loadingLayout->addWidget(brand, 0, Qt::AlignHCenter);
    auto* busy = new QProgressBar;
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(120, 4);
    loadingLayout->addSpacing(18);
    loadingLayout->addWidget(busy, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loading);

    // A child of the shell and not part of the stack, so it can lie above the loading page as well
    // as the frame and is not replaced along with the module page.
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("shell.snack"));

    // Connected before the installs and loads below, so that no change or message they send is
    // missed.
    connect(m_state, &ZarnovaShellState::changed, this, &ZarnovaShell::scheduleRebuild);
    connect(m_state, &ZarnovaShellState::snackMessage, this, &ZarnovaShell::showSnack);
    connect(m_state, &ZarnovaShellState::snackAction, m_snack, &ZarnSnackBar::showAction);
    connect(m_state, &ZarnovaShellState::snackError, m_snack, &ZarnSnackBar::showError);
    connect(m_state, &ZarnovaShellState::snackHidden, m_snack, &ZarnSnackBar::hideText);
    connect(&themeController, &ZarnThemeController::changed, this, &ZarnovaShell::scheduleRebuild);

    ShellDocuments::install(*m_state);
    ShellIssueCounts::install(*m_state);
    // The cloud starts once the stored workspace is there: a merge into the sample would save over it.
    m_state->loadWorkspace([state = QPointer<ZarnovaShellState>(m_state)] {
        if (state && state->shown())
            ShellCloud::install(*state);
    });
    m_state->startAutomaticBackup();
    m_state->loadCompanyProfile();
    installKeys();
    // Called directly for the first display; later ones are queued by scheduleRebuild(). As long
    // as the workspace is not loaded, this puts up the loading page.
    rebuild();
}

// Null until rebuild() has put up a first page. The scaffold around the page is not what callers
// get.
QWidget* ZarnovaShell::modulePage() const
{
    return m_page ? m_page->page() : nullptr;
}

ZarnovaShell::~ZarnovaShell()
{
    // Goes first, so that callbacks arriving during the shutdown find the shell no longer shown
    // and leave it alone.
    m_state->setShown(false);
    m_state->stopAutomaticBackup();
    // A save handed to the worker finishes before the window goes: closing must not lose it.
    ZarnAsync::waitForIdle();
}

void ZarnovaShell::scheduleRebuild()
{
    // Rebuilding inside the handler of a control that the rebuild replaces would delete it under
    // its own feet; one rebuild per turn of the event loop also folds several redraws into one.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a change made while it runs queues another one
            // instead of being lost.
            m_rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

// The order matters: the loading page is kept until the workspace is there, the currency is set
// before a page can format amounts, and the frame, built only once, must exist before a page is
// put into it.
void ZarnovaShell::rebuild()
{
    if (!m_state->workspaceLoaded) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    ZarnovaShellState& state = *m_state;
    if (state.workspace().projects().isEmpty())
        return;
    ZarnFormat::useCurrency(state.workspace().activeProject().currency);
    if (!m_frame)
        buildFrame();
    m_stack->setCurrentWidget(m_frame);
    // Switching the stack can bring the frame in front of a message that is still showing.
    if (m_snack->isVisible())
        m_snack->raise();
    refreshParts();

    const QString projectId = state.workspace().activeProject().id;
    // While module and project id stay the same, the page is kept, with its scroll position and
    // input, and has to follow the state's changes itself. Going from project a to b within one
    // module builds a new page.
    if (!m_page || m_pageModule != state.moduleIndex || m_pageProject != projectId) {
        const int index = state.moduleIndex;
        // The scaffold gets a function that makes the page. `index` is copied, so an old scaffold
        // keeps to its own module after the state has moved on.
        auto* page = new ZarnPageScaffold([state = QPointer<ZarnovaShellState>(m_state), index]() -> QWidget* {
            return state ? state->modules().page(*state, index) : nullptr;
        });
        if (m_page) {
            m_pageSlot->removeWidget(m_page);
            // Deleted later because this rebuild may run inside an event loop that the old page
            // itself has started, for instance for a dialog.
            m_page->deleteLater();
        }
        m_page = page;
        m_pageModule = state.moduleIndex;
        m_pageProject = projectId;
        m_pageSlot->addWidget(m_page, 1);
    }
}

// Puts the sidebar on the left and, in a column beside it, the top bar, the update banner and the
// page slot. The slot stays empty here; rebuild() fills it.
void ZarnovaShell::buildFrame()
{
    m_frame = new QWidget;
    m_frame->setObjectName(QStringLiteral("shell.frame"));
    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = createSidebar();
    if (m_sidebar)
        row->addWidget(m_sidebar);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = createTopBar();
    if (m_topBar)
        column->addWidget(m_topBar);

    // Built once the first load has ended, so its first check comes 8 s after that.
    UpdateBanner::Options options;
    options.initialDelay = 8000;
    QPointer<ZarnovaShellState> state(m_state);
    // The update waits for `done`, so each path has to pass it on or call it. A closed window
    // answers with an error; otherwise the UpdatePreparation service takes over, or a plain backup
    // where none is registered.
    options.beforeUpdate = [state](UpdateBanner::Done done) {
        if (!state) {
            done(std::make_exception_ptr(ZarnError(QStringLiteral("Das Hauptfenster ist geschlossen."))));
            return;
        }
        if (UpdatePreparation* preparation = state->services().find<UpdatePreparation>())
            preparation->prepare(*state, done);
        else
            UpdateBanner::backupBeforeUpdate()(done);
    };
    m_banner = new UpdateBanner(std::move(options));
    connect(m_banner, &UpdateBanner::snackMessage, this, [this](const QString& text) { showSnack(text); });
    column->addWidget(m_banner);

    m_pageSlot = new QVBoxLayout;
    m_pageSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pageSlot, 1);
    row->addLayout(column, 1);
    m_stack->addWidget(m_frame);
}

void ZarnovaShell::showSnack(const QString& text, int milliseconds)
{
    m_snack->showText(text, milliseconds);
}

void ZarnovaShell::placeSnack()
{
    if (m_snack)
        m_snack->place();
}

// No layout manages the snack bar, so it has to be placed again whenever the size changes.
void ZarnovaShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSnack();
}

QWidget* ZarnovaShell::createSidebar()
{
    return new ZarnovaSidebar(*m_state);
}

// Qt drops the connection to the notifier when the bar is destroyed, so it needs no explicit
// disconnect.
QWidget* ZarnovaShell::createTopBar()
{
    auto* bar = new ZarnovaTopBar(*m_state);
    // The refresh button turns while a run is under way and names the last one's time.
    QObject::connect(&CloudService::instance().statusNotifier(), &CloudStatusNotifier::statusChanged, bar,
                     &ZarnovaTopBar::cloudStatusChanged);
    return bar;
}

// The cast gives null for a missing part and for a widget of another class, and such a part is
// skipped.
void ZarnovaShell::refreshParts()
{
    if (auto* sidebar = qobject_cast<ZarnovaSidebar*>(m_sidebar))
        sidebar->refresh();
    if (auto* topBar = qobject_cast<ZarnovaTopBar*>(m_topBar))
        topBar->refresh();
}

void ZarnovaShell::installKeys()
{
    ShellHelp::install(*m_state, this);
}
