#include "main.h"

#include "modules.h"

#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_client.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/planviewer_cloud_states.h"
#include "core/platform/data_folder.h"
#include "core/platform/termination_signals.h"
#include "core/platform/titled_file_picker.h"
#include "core/platform/window_launch.h"
#include "core/training/training_project_seeder.h"
#include "core/ui/root_app.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "documents/detached_document_workspace_app.h"
#include "planviewer/page/detached_plan_viewer_app.h"
#include "shell/services/acceptance_sections.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <cstdio>

namespace {

// A plan viewer outside the main window takes the modules' acceptance sections as the embedded one
// does.
DetachedPlanViewerApp withModuleServices(DetachedPlanViewerApp app)
{
    app.acceptanceSection = [](const QString& projectId, const QString& planObjectId, QWidget* parent) -> QWidget* {
        // Made on first use, once the process is set up; it lives until the process ends.
        static const ShellModuleRegistry* const modules = new ShellModuleRegistry(ShellModules::standard());
        AcceptanceSections* sections = modules->services.find<AcceptanceSections>();
        return sections ? sections->makeForPlanObject(projectId, planObjectId, parent) : nullptr;
    };
    return app;
}

// A window of this process: the detached plan viewer or the detached document window.
QWidget* openDetachedWindow(const WindowLaunch& launch)
{
    if (launch.kind == WindowLaunch::Kind::planViewerWorkspace) {
        try {
            auto* window = new QMainWindow;
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->setObjectName(QStringLiteral("detachedPlanViewer"));
            window->setWindowTitle(QString::fromUtf8(DetachedPlanViewerApp::windowTitle));
            window->setCentralWidget(
                withModuleServices(DetachedPlanViewerApp::fromPayload(launch.payload, window)).build());
            window->resize(1280, 800);
            window->show();
            return window;
        } catch (const ZarnError& e) {
            ErrorLog::info(QStringLiteral("Planviewer-Fenster nicht geöffnet: ") + e.message());
            return nullptr;
        }
    }
    if (launch.kind != WindowLaunch::Kind::documentWorkspace)
        return nullptr;
    // Arguments that cannot be read open no window here: the main window reports the failure.
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("detachedDocumentWorkspace"));
    window->setWindowTitle(QString::fromUtf8(DetachedDocumentWorkspaceApp::windowTitle));
    try {
        DetachedDocumentWorkspaceApp::Root* root =
            DetachedDocumentWorkspaceApp::fromPayload(launch.payload, window).build(window);
        window->setCentralWidget(root);
        ShellWindows::setMethodHandler(
            window, [root = QPointer(root)](const QString& method, const ordered_json& argument) {
                if (!root)
                    throw ZarnError(QStringLiteral("Das Dokumentfenster ist nicht mehr geöffnet."));
                return root->handleMethod(method, argument);
            });
    } catch (const ZarnError& e) {
        ErrorLog::info(QStringLiteral("Dokumentfenster nicht geöffnet: ") + e.message());
        delete window;
        throw;
    }
    window->resize(1280, 800);
    window->show();
    return window;
}

// The open sequence (pending restore, backup, create or upgrade) runs inside the seeding, before
// the first frame. Start-up never stops here: a failure is logged and the main window opens.
void seedMasterClassification()
{
    try {
        CostControllingRepository repository(ZarnDatabase::instance());
        MasterClassificationService(repository).ensureSeeded();
    } catch (...) {
        ErrorLog::error(QStringLiteral("Masterklassifikation beim Start: ") +
                        ErrorLog::describe(std::current_exception()));
    }
}

// A database this version cannot upgrade stays closed and untouched; the user must know why
// nothing is there before the shell opens without it.
void reportVersionRefusal()
{
    const std::optional<QString> refusal = ZarnDatabase::instance().versionRefusal();
    if (!refusal)
        return;
    std::fprintf(stderr, "%s\n", refusal->toLocal8Bit().constData());
    if (!qEnvironmentVariableIsSet("ZARNOVA_UI_TEST"))
        QMessageBox::critical(nullptr, QStringLiteral("ZARNOVA"), *refusal);
}

std::function<void(QWidget*)>& homeObserver()
{
    static std::function<void(QWidget*)> observer;
    return observer;
}

} // namespace

void zarnSetHomeObserver(std::function<void(QWidget*)> observer)
{
    homeObserver() = std::move(observer);
}

QWidget* zarnOpenWindow(const QString& windowArgument)
{
    // This process already runs the log's hooks; chaining them again would log every error twice.
    ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    const std::optional<WindowLaunch> launch = WindowLaunch::fromWindowArgument(windowArgument);
    return launch ? openDetachedWindow(*launch) : nullptr;
}

int zarnAppMain(const QStringList& arguments)
{
    // Declared first, so it runs last: after the windows and their pages are gone, no background
    // task runs or delivers any more when the program returns.
    const auto drainTasks = qScopeGuard([] { ZarnTask::shutdown(); });
    TitledFilePicker::install();
    ShellWindows::factory() = [](const QString& argument) { return zarnOpenWindow(argument); };
    // The process kind is fixed before anything touches the database.
    WindowLaunch launch = WindowLaunch::decide(arguments, QString());
    // A plan viewer payload with a value that is not text starts the main application instead.
    std::optional<DetachedPlanViewerApp> planViewer;
    if (launch.kind == WindowLaunch::Kind::planViewer) {
        try {
            planViewer = withModuleServices(DetachedPlanViewerApp::fromPayload(launch.payload));
        } catch (const ZarnError&) {
            launch = WindowLaunch{};
        }
    }
    ZarnDatabase::setProcessKind(launch.kind == WindowLaunch::Kind::main ? ZarnProcessKind::main
                                                                         : ZarnProcessKind::planViewer);
    ZarnDatabase& database = ZarnDatabase::instance();
    ErrorLog::init(database.dataDirectory());
    // Log-out, shutdown and Ctrl+C end the program as closing its windows does, so a save still
    // waiting in its timer is written before the process goes.
    ZarnPlatform::TerminationSignals termination([](int signal) {
        ErrorLog::info(QStringLiteral("Beenden angefordert (Signal %1): die Fenster werden geschlossen.").arg(signal));
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    if (planViewer)
        return planViewer->run();
    if (launch.kind != WindowLaunch::Kind::main) {
        openDetachedWindow(launch);
        return QApplication::exec();
    }
    seedMasterClassification();
    reportVersionRefusal();
    TrainingProjectSeeder::installBundled(QCoreApplication::applicationDirPath());

    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << QLatin1Char('"') + argument + QLatin1Char('"');
    qInfo().noquote()
        << QStringLiteral("ZARNOVA entry arguments (%1): %2").arg(arguments.size()).arg(quoted.join(QLatin1Char(' ')));

    // The real cloud service, before the shell starts it; it outlives the windows and goes before
    // the task runner drains.
    ClientCloudService cloud(CloudClient::instance(), PlanviewerCloudStates::standard());
    CloudService::setInstance(&cloud);
    const auto uninstallCloud = qScopeGuard([] { CloudService::setInstance(nullptr); });

    ZarnovaApp root;
    // Read before the first frame, as the rest of the start-up reads the store.
    try {
        root.setWasMaximized(WorkspaceRepository(database).stored(ZarnovaMainWindow::maximizedSetting) ==
                             QStringLiteral("1"));
    } catch (...) {
        ErrorLog::info(QStringLiteral("Fensterzustand nicht gelesen: ") + ErrorLog::describe(std::current_exception()));
    }
    return root.run([](ZarnThemeController& theme) -> QWidget* {
        auto* shell = new ZarnovaShell(theme, ShellModules::standard());
        if (homeObserver())
            homeObserver()(shell);
        return shell;
    });
}
