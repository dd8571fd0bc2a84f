// The report screens, each in a window of its own with a snack bar named as the shell's, driven
// by the shared step runner.
#include "probe_site_records.h"
#include "probe_steps.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/reports/protocol_texts.h"
#include "core/theme/theme_controller.h"
#include "core/ui/root_app.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "reports/acceptance_protocol_dialog.h"
#include "reports/daily_reports_page.h"
#include "reports/daily_reports_view.h"
#include "reports/defect_report_dialog.h"
#include "reports/issue_acceptance_section.h"
#include "reports/protocol_cards_view.h"
#include "reports/protocols_page.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"
#include "reports/reports_hub_page.h"
#include "reports/weekly_reports_page.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

using ZarnJson::str;

// The names accepted after "show". A name added here passes the argument check, but without a
// branch of its own in the window builder of reports() it opens the hub.
const QStringList reportScreens = {QStringLiteral("hub"),
                                   QStringLiteral("weekly"),
                                   QStringLiteral("daily"),
                                   QStringLiteral("defects"),
                                   QStringLiteral("acceptance"),
                                   QStringLiteral("protocols"),
                                   QStringLiteral("issue-acceptance")};
// The options of the screens, apart from --size and --tasks.
const QStringList screenOptions = {QStringLiteral("project"),  QStringLiteral("theme"),   QStringLiteral("selected"),
                                   QStringLiteral("protocol"), QStringLiteral("country"), QStringLiteral("currency"),
                                   QStringLiteral("issue"),    QStringLiteral("object")};

// The acceptance as the protocols page opens it: a stored protocol of the project, or a new one
// with the newest acceptance's data as its template.
std::pair<ProjectProtocol, std::optional<AcceptanceData>> acceptanceOpening(const QString& projectId,
                                                                            const std::optional<QString>& protocolId)
{
    ProjectProtocolRepository protocols;
    const QList<ProjectProtocol> stored = protocols.listForProject(projectId);
    // The search covers just this project's protocols, so the id of another project's protocol
    // counts as unknown. A stored protocol is returned without a template, since the template
    // serves only a new one.
    if (protocolId) {
        for (const ProjectProtocol& protocol : stored)
            if (protocol.id == *protocolId)
                return {protocol, std::nullopt};
        throw ZarnError(QStringLiteral("Im Projekt gibt es kein Protokoll „%1“.").arg(*protocolId));
    }
    std::optional<AcceptanceData> templateData;
    // The first acceptance found wins, so this is the newest one only as long as the repository
    // lists newest first. Protocols of other types are passed over, and with no acceptance at all
    // the template stays empty.
    for (const ProjectProtocol& protocol : stored) {
        if (AcceptanceProtocolRepository::isAcceptance(protocol)) {
            templateData = AcceptanceProtocolRepository::dataOf(protocol);
            break;
        }
    }
    return {protocols.draft(projectId, QStringLiteral("Abnahmeprotokoll")), templateData};
}

// The hub whose "Mängelbericht erstellen" opens the dialog over the window, as in the program.
ReportsHubPage* defectHub(const ReportProject& project, const ReportMessages& messages, QWidget* over)
{
    ReportsHubPage::Host host;
    // The hub can call this long after the function has returned, so the messages are held by
    // value and the window through a QPointer. If the window is gone by then, the pointer reads as
    // null instead of dangling.
    host.openDefectReport = [messages, over = QPointer<QWidget>(over)](const ReportProject& shown) {
        showDefectReportDialog(over, shown, messages);
    };
    return new ReportsHubPage(project, messages, std::move(host));
}

// What the issue centre would hand over: --selected ids (or numbers such as M-0001) and --tasks.
DefectReportDialogSetup defectSetup(const QString& projectId, const std::optional<QString>& selected, bool tasks)
{
    DefectReportDialogSetup setup;
    setup.includeTasks = tasks;
    // The issues are read only when --selected was given. Without it the loop below has nothing to
    // walk and the selection stays empty.
    const QList<ProjectIssue> issues = selected ? ProjectIssueRepository().list(projectId) : QList<ProjectIssue>();
    // "M-0001,, m-0002" gives two entries: the empty part is dropped, the blank is trimmed and the
    // number matches in either case. An id must match exactly.
    for (const QString& given : selected.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString wanted = given.trimmed();
        const auto found = std::find_if(issues.begin(), issues.end(), [&](const ProjectIssue& issue) {
            return issue.id == wanted || issue.displayId().compare(wanted, Qt::CaseInsensitive) == 0;
        });
        // A single unknown entry ends the command, so a mistyped number cannot go unnoticed as a
        // smaller selection.
        if (found == issues.end())
            throw ZarnError(QStringLiteral("Im Projekt gibt es keinen Vorgang „%1“.").arg(wanted));
        // The stored id goes in, not the text as typed, so a number and an id given for the same
        // issue lead to the same value.
        setup.selectedIssueIds.insert(found->id);
    }
    return setup;
}

// The project's daily reports as stored after the run, newest day first, with their card lines.
ordered_json probeDailyReports(const QString& projectId)
{
    ordered_json list = ordered_json::array();
    for (const DailyReport& report : DailyReportRepository().listForProject(projectId)) {
        // Weather and meta lines are taken from the card row class instead of being put together
        // here, so the output follows changes to that class.
        const DailyCardRow card = DailyCardRow::of(report);
        ordered_json shown = probeDailyReportJson(report);
        shown["weatherLine"] = str(card.weather);
        shown["meta"] = str(card.meta);
        list.push_back(std::move(shown));
    }
    return list;
}

// The issue of --issue (its id or number, such as M-0001); with --object none is needed.
QString sectionIssueId(const QString& projectId, const ProbeStepCall& call, const QString& objectId)
{
    const QString given = call.option(QStringLiteral("issue")).value_or(QString()).trimmed();
    // Comparing the two emptiness tests catches both bad cases at once: neither given is true ==
    // true, both given is false == false. Only when exactly one is given do the sides differ and
    // the call goes on.
    if (given.isEmpty() == objectId.isEmpty())
        throw ZarnError(QStringLiteral("issue-acceptance braucht entweder --issue <id> oder --object <id>."));
    // From here an empty issue id means that the object was given. probeSection relies on this to
    // choose its query.
    if (given.isEmpty())
        return {};
    // Returns the stored id even if the number was typed, because the section and the later query
    // are both handed this value as the issue id.
    for (const ProjectIssue& issue : ProjectIssueRepository().list(projectId))
        if (issue.id == given || issue.displayId().compare(given, Qt::CaseInsensitive) == 0)
            return issue.id;
    throw ZarnError(QStringLiteral("Im Projekt gibt es keinen Vorgang „%1“.").arg(given));
}

// The section alone on a surface, as the issue dialog and the inspector hold it.
QWidget* issueSection(const QString& projectId, const QString& issueId, const QString& objectId)
{
    auto* surface = new QWidget;
    surface->setObjectName(QStringLiteral("reports.issueAcceptance"));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(24, 24, 24, 24);
    // The layout makes the section a child of the surface, which then owns it. Callers get the
    // surface, so the section itself has to be looked up as a child.
    column->addWidget(new IssueAcceptanceSection(projectId, issueId, objectId));
    // Takes up the spare height, so the section stays at the top of a tall window.
    column->addStretch(1);
    return surface;
}

// The project's protocols as stored after the run, newest first, with their card lines.
ordered_json probeProtocols(const QString& projectId)
{
    ordered_json list = ordered_json::array();
    for (const ProjectProtocol& protocol : ProjectProtocolRepository().listForProject(projectId)) {
        const ProtocolCardRow card = ProtocolCardRow::of(protocol);
        // The result is null for a protocol that is no acceptance, which keeps it apart from an
        // acceptance whose result text is empty.
        list.push_back({{"id", str(protocol.id)},
                        {"type", str(protocol.protocolType)},
                        {"title", str(card.title)},
                        {"subtitle", str(card.subtitle)},
                        {"status", str(card.status)},
                        {"result", card.acceptance ? ordered_json(str(card.result)) : ordered_json(nullptr)}});
    }
    return list;
}

// The entries the section shows, newest first.
ordered_json probeSection(const QString& projectId, const QString& issueId, const QString& objectId)
{
    AcceptanceProtocolRepository repository;
    // The empty issue id is the switch: it selects the query by plan object. sectionIssueId has
    // made sure that exactly one of the two ids is filled.
    const QList<ProjectProtocol> protocols = issueId.isEmpty() ? repository.protocolsForPlanObject(projectId, objectId)
                                                               : repository.protocolsForIssue(projectId, issueId);
    ordered_json entries = ordered_json::array();
    for (const ProjectProtocol& protocol : protocols)
        entries.push_back({{"protocol", str(protocol.id)},
                           {"heading", str(ProtocolTexts::recordedIn(protocol))},
                           {"line", str(ProtocolTexts::recordedLine(protocol))}});
    return {{"issue", issueId.isEmpty() ? ordered_json(nullptr) : ordered_json(str(issueId))},
            {"object", objectId.isEmpty() ? ordered_json(nullptr) : ordered_json(str(objectId))},
            {"entries", std::move(entries)}};
}

ordered_json reports(const QStringList& arguments)
{
    // The size test must stay first, since it guards the two index accesses after it.
    if (arguments.size() < 2 || arguments[0] != QLatin1String("show") || !reportScreens.contains(arguments[1]))
        throw ZarnError(
            QStringLiteral("Aufruf: reports show <hub|weekly|daily|defects|acceptance|protocols|issue-acceptance> "
                           "--project <id> [--size "
                           "<B>x<H>] [--theme light|dark] [--selected <id,…>] [--tasks] [--protocol <id>] "
                           "[--country <Code>] [--currency <Text>] [--issue <id> | --object <id>] <Schritte>."));
    const QString screen = arguments[1];
    // A --size before the first step sizes the window; a later one is a step.
    QStringList words = arguments.mid(2);
    // --tasks has no value, unlike the names in screenOptions, so it is taken out before the words
    // are parsed as options and steps. It is removed wherever it stands, also among the steps.
    const bool tasks = words.removeAll(QStringLiteral("--tasks")) > 0;
    const QSize size = ProbeStepCall::takeLeadingSize(words, screenOptions, QSize(1600, 1000));
    const ProbeStepCall call = ProbeStepCall::parse(words, screenOptions);
    const std::optional<QString> projectId = call.option(QStringLiteral("project"));
    if (!projectId || projectId->trimmed().isEmpty())
        throw ZarnError(QStringLiteral("--project <id> fehlt."));
    const bool dark = call.darkTheme();
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnWorkspace::workspaceFile());
    // The typed id is trimmed for this lookup; after it the project's own id is used throughout.
    const ReportProject project = ReportProject::of(probeProject(workspace, projectId->trimmed()));
    // This is resolved for every screen, not just for the defects, so an unknown --selected entry
    // ends the command before a window opens.
    const DefectReportDialogSetup setup = defectSetup(project.id, call.option(QStringLiteral("selected")), tasks);
    const QString sectionObject = call.option(QStringLiteral("object")).value_or(QString()).trimmed();
    // The rule of either --issue or --object applies to this one screen; on the others both
    // options are left unchecked.
    const QString sectionIssue =
        screen == QLatin1String("issue-acceptance") ? sectionIssueId(project.id, call, sectionObject) : QString();
    // Looked up before the window is built, so an unknown --protocol fails without one being
    // shown. The other screens get an empty pair that they do not use.
    const auto [acceptanceProtocol, acceptanceTemplate] =
        screen == QLatin1String("acceptance") ? acceptanceOpening(project.id, call.option(QStringLiteral("protocol")))
                                              : std::pair<ProjectProtocol, std::optional<AcceptanceData>>();
    // --country and --currency replace the project's values for this dialog alone; the project
    // handed to the pages keeps its own.
    const AcceptanceDialogProject acceptanceProject{
        call.option(QStringLiteral("country")).value_or(project.countryProfile),
        call.option(QStringLiteral("currency")).value_or(project.currency), project.location, project.name,
        project.number};

    ZarnDatabase& database = ZarnDatabase::instance();
    // A log that is already set up is kept; one is started in the data directory only if there is
    // none.
    if (!ErrorLog::current())
        ErrorLog::initWindow(database.dataDirectory());
    ProbeFileDialogs::install();
    // These three are shared by the window builder, the delayed opening and the readiness check,
    // so they live outside the lambdas. As QPointers they turn null when a step closes and deletes
    // a widget, and the check then stops waiting for that dialog.
    QPointer<QWidget> page;
    QPointer<DefectReportDialog> defects;
    QPointer<AcceptanceProtocolDialog> acceptance;
    // The dialogs open over the shown window, before the first step.
    bool opened = screen != QLatin1String("defects") && screen != QLatin1String("acceptance");
    // The lambdas borrow local variables of this function by reference, so they must not be called
    // after it has returned.
    probeRunOnWindow(
        [&] {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("reports.window"));
            auto* column = new QVBoxLayout(host);
            column->setContentsMargins(0, 0, 0, 0);
            auto* snack = new ZarnSnackBar(host);
            snack->setObjectName(QStringLiteral("shell.snack"));
            const ReportMessages messages = ReportMessages::onSnackBar(snack);
            // The last branch serves three screens: hub, defects and acceptance all start from the
            // hub page, and the latter two get their dialog on top of it later.
            if (screen == QLatin1String("weekly"))
                page = new WeeklyReportsPage(project, messages);
            else if (screen == QLatin1String("protocols"))
                page = new ProtocolsPage(project, messages);
            else if (screen == QLatin1String("issue-acceptance"))
                page = issueSection(project.id, sectionIssue, sectionObject);
            else if (screen == QLatin1String("daily"))
                page = new DailyReportsPage(project, messages);
            else
                page = defectHub(project, messages, host);
            column->addWidget(page);
            // A zero timer runs only once control is back in the event loop, so the builder has
            // returned its window before a dialog opens over it. With host as context the call is
            // dropped if host is destroyed first. Host and messages are copied because they are
            // locals of the builder, which is finished by then.
            QTimer::singleShot(0, host, [&, host, messages] {
                auto* hub = qobject_cast<ReportsHubPage*>(page.data());
                if (hub && screen == QLatin1String("acceptance")) {
                    // The hub is switched before the dialog opens, so the matching part lies
                    // behind it.
                    hub->select(2);
                    acceptance = showAcceptanceProtocolDialog(host->window(), acceptanceProject, acceptanceProtocol,
                                                              messages, acceptanceTemplate);
                }
                if (hub && screen == QLatin1String("defects")) {
                    hub->select(3);
                    defects = showDefectReportDialog(host->window(), project, messages, setup);
                }
                // Set last, so the readiness check cannot see true while the dialog pointer is
                // still unset and start the steps without waiting for the dialog.
                opened = true;
            });
            return host;
        },
        size, dark, call.steps,
        [&page, &defects, &acceptance, &opened, settled = ProbeThemeSettled()] {
            // Each test below answers false while its part is still busy; a test for a page or
            // dialog that this screen does not have is skipped. A page that has been deleted never
            // counts as ready.
            if (!page || !opened)
                return false;
            if (auto* weekly = qobject_cast<WeeklyReportsPage*>(page.data()); weekly && weekly->loading())
                return false;
            if (auto* daily = qobject_cast<DailyReportsPage*>(page.data()); daily && daily->loading())
                return false;
            if (auto* protocols = qobject_cast<ProtocolsPage*>(page.data()); protocols && protocols->loading())
                return false;
            // The page is the plain surface made by issueSection here, so a cast as for the other
            // pages would not find the section; it has to be searched for among the children.
            if (auto* section = page->findChild<IssueAcceptanceSection*>(); section && section->loading())
                return false;
            if (defects && !defects->companiesLoaded())
                return false;
            // A failed load counts as ready once its failure notice is visible. Without this
            // exception a dialog that stays in its loading state after a failure would hold up the
            // steps.
            if (acceptance && acceptance->loading() &&
                !acceptance->findChild<QWidget*>("acceptance.loadFailure")->isVisible())
                return false;
            // Asked last, after the loading tests have passed.
            return settled();
        });
    // Put together after the window run, so the lists below are read from the store with whatever
    // the steps saved. "steps" is the number of steps parsed, not their outcome.
    ordered_json out = {{"screen", str(screen)},
                        {"project", str(project.id)},
                        {"number", str(project.number)},
                        {"steps", call.steps.size()},
                        {"reportsFolder", str(database.dataDirectory() + QStringLiteral("/Berichte"))}};
    // Each of the three keys appears for its own screen only; on the others it is absent rather
    // than empty.
    if (screen == QLatin1String("daily"))
        out["reports"] = probeDailyReports(project.id);
    if (screen == QLatin1String("protocols"))
        out["protocols"] = probeProtocols(project.id);
    if (screen == QLatin1String("issue-acceptance"))
        out["section"] = probeSection(project.id, sectionIssue, sectionObject);
    return out;
}

} // namespace

QList<ZarnToolCommand> probeReportScreenCommands()
{
    // The step part of the usage text comes from ProbeStepCall, while the options are written out
    // here and again in the error text of reports(), so a new option has to be added in both
    // places.
    return {
        {QStringLiteral("reports"),
         QStringLiteral("reports show <hub|weekly|daily|defects|acceptance|protocols|issue-acceptance> --project <id> "
                        "[--size <B>x<H>] [--theme "
                        "light|dark] [--selected <id,…>] [--tasks] [--protocol <id>] [--country <Code>] [--currency "
                        "<Text>] [--issue <id> | --object <id>] ") +
             ProbeStepCall::usage(),
         QStringLiteral("ein Berichtsbildschirm in einem eigenen Fenster, Schritt für Schritt bedient"), reports},
    };
}
