// The plan viewer: a page on the given plans in a window of its own, driven by steps.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "modules.h"

#include "core/data/ava/ava_lv_source.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/plan/planviewer_storage.h"
#include "core/platform/titled_file_picker.h"
#include "core/theme/theme_controller.h"
#include "core/ui/root_app.h"
#include "core/util/zarn_error.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/page/stored_room_contours.h"
#include "shell/services/acceptance_sections.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

using ZarnJson::str;

// Steps may open the state's other plans and make the first one active again before they run.
class ViewerReady {
public:
    // Must be constructed before the session emits loadFinished, because an earlier signal would
    // be missed and the steps would not start. The lambda holds the flag itself and not this
    // object, so it stays valid when the functor is copied or moved. With the page as context, the
    // connection ends with it.
    ViewerReady(PlanViewerPage& page, QStringList plans) : m_page(&page), m_plans(std::move(plans))
    {
        QObject::connect(&page.session(), &PlanViewerSession::loadFinished, &page,
                         [loaded = m_loaded] { *loaded = true; });
    }

    // Meant to be asked repeatedly: false means not yet, and a call may also push the session one
    // stage further.
    bool operator()()
    {
        if (!m_page || !*m_loaded)
            return false;
        PlanViewerSession& session = m_page->session();
        // Runs once, on the first call after loading. It returns false even with a single plan, so
        // readiness is judged at the next call at the earliest.
        if (!m_othersOpened) {
            m_othersOpened = true;
            for (const QString& plan : m_plans.mid(1))
                session.openPdfFromPath(plan);
            // Opening b and c after a may leave another plan active, so a is looked up by its path
            // and activated again. The paths must therefore be spelled as the session stores them.
            if (m_plans.size() > 1)
                session.activatePdfIndex(int(session.document().data().openPdfPaths.indexOf(m_plans.first())));
            return false;
        }
        const std::optional<QString> active = session.document().activePlanPath();
        if (!active || session.pdfAvailability(*active) != PdfAvailability::available)
            return true; // the empty state or a card: nothing to wait for
        // A ready controller is not enough: while the saved view is still being restored, a step
        // could act on a position that is about to change.
        return session.pdfController().isReady() && !session.state().restoringView;
    }

private:
    // Becomes null when the page is destroyed, which the call operator checks first.
    QPointer<PlanViewerPage> m_page;
    QStringList m_plans;
    // Shared between this object, its copies and the signal handler, so all see the same flag.
    std::shared_ptr<bool> m_loaded = std::make_shared<bool>(false);
    bool m_othersOpened = false;
};

ordered_json viewer(const QStringList& arguments)
{
    const ProbeStepCall call =
        ProbeStepCall::parse(arguments, {QStringLiteral("plan"), QStringLiteral("project"), QStringLiteral("theme")});
    QStringList plans;
    // --plan may be repeated. Absolute paths keep the later lookup in the session independent of
    // the working directory.
    for (const QString& plan : call.all(QStringLiteral("plan")))
        plans << QFileInfo(plan).absoluteFilePath();
    const QString project = call.option(QStringLiteral("project")).value_or(QStringLiteral("detached")).trimmed();
    // Leaving the option out gives "detached"; only a value that is blank after trimming gets
    // here.
    if (project.isEmpty())
        throw ZarnError(QStringLiteral("Die Projektkennung darf nicht leer sein."));
    const QString theme = call.option(QStringLiteral("theme")).value_or(QStringLiteral("light"));
    if (theme != QLatin1String("light") && theme != QLatin1String("dark"))
        throw ZarnError(QStringLiteral("--theme erwartet „light“ oder „dark“, nicht „%1“.").arg(theme));

    ZarnDatabase& database = ZarnDatabase::instance();
    // An error log that is already running is kept.
    if (!ErrorLog::current())
        ErrorLog::initWindow(database.dataDirectory());
    // Under the program's own layer, which titles the requests as in the program.
    ProbeFileDialogs::install();
    TitledFilePicker::install();
    ZarnovaApp root;
    ZarnovaApp::installLocale();

    PlanViewerPage::Params params;
    params.projectId = project;
    if (!plans.isEmpty())
        params.initialPdfPath = plans.first();
    params.roomContours = std::make_shared<StoredRoomContours>();
    params.avaSource = std::make_shared<StoredAvaLvSource>();
    // The sections the modules lend the viewer, as in the program.
    const ShellModuleRegistry modules = ShellModules::standard();
    // Captures the module registry by reference, so the registry must outlive the window; the
    // window is destroyed further down, while the registry still exists. Without a matching
    // service the viewer receives a null widget.
    params.acceptanceSection = [&modules](const QString& projectId, const QString& planObjectId,
                                          QWidget* parent) -> QWidget* {
        AcceptanceSections* sections = modules.services.find<AcceptanceSections>();
        return sections ? sections->makeForPlanObject(projectId, planObjectId, parent) : nullptr;
    };
    // Filled by the builder passed to createWindow and dereferenced for the runner below, so the
    // builder has to run before createWindow returns. It moves params away and can therefore run
    // only once.
    QPointer<PlanViewerPage> page;
    std::unique_ptr<ZarnovaMainWindow> window(root.createWindow([&](ZarnThemeController& controller) {
        // After the stored appearance has been read, which would otherwise win.
        QTimer::singleShot(0, &controller, [&controller, dark = theme == QLatin1String("dark")] {
            controller.setStyle(dark ? ZarnThemeStyle::dark : ZarnThemeStyle::light);
        });
        page = new PlanViewerPage(std::move(params));
        return page.data();
    }));
    window->resize(1600, 1000);
    window->show();

    QEventLoop loop;
    std::optional<QString> error;
    PlanViewerSaveOutcome saved;
    // The callback receives an error or nothing when the steps end. It reads the save outcome
    // after closing the page but before the window is destroyed.
    ProbeStepRunner runner(window.get(), call.steps, ViewerReady(*page, plans), [&](std::optional<QString> failed) {
        error = failed;
        // The page's own close: the session closes down and writes its last save.
        if (page) {
            page->close();
            saved = page->session().state().lastSave;
        }
        loop.quit();
    });
    // Started from the event loop: if the runner finished before exec, its quit would have no
    // effect and exec would wait forever.
    QTimer::singleShot(0, &runner, [&runner] { runner.start(); });
    loop.exec();
    // The window goes first, then outstanding asynchronous work is awaited, so tasks begun during
    // teardown are covered too. The error is thrown only afterwards, which gives a failed run the
    // same cleanup.
    window.reset();
    ZarnAsync::waitForIdle();
    if (error)
        throw ZarnError(*error);

    ordered_json planList = ordered_json::array();
    for (const QString& plan : plans)
        planList.push_back(str(plan));
    // "steps" is the number of steps requested. "stateFile" is worked out from the project id and
    // does not prove that the file exists.
    return {{"project", str(project)},
            {"plans", planList},
            {"steps", call.steps.size()},
            {"saved", saved.ok},
            {"saveError", saved.ok ? ordered_json(nullptr) : str(saved.error)},
            {"stateFile", str(QDir(database.dataDirectory()).filePath(PlanviewerStorage::stateFileName(project)))}};
}

} // namespace

QList<ZarnToolCommand> probeViewerCommands()
{
    // The step syntax is appended from ProbeStepCall, so the usage text follows its parser's own
    // description.
    return {
        {QStringLiteral("viewer"),
         QStringLiteral("viewer [--plan <pdf> …] [--project <id>] [--theme light|dark] ") + ProbeStepCall::usage(),
         QStringLiteral("der Planviewer in einem Fenster von 1600 × 1000, Schritt für Schritt bedient"), viewer},
    };
}
