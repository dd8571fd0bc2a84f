/*
 * Shows a project's daily reports as cards and runs the three jobs started from them: creating a
 * report, editing one, and writing PDFs. The loaded list is the shared state: a load replaces it,
 * the view's rows are built from it, and a card's id is looked up in it. Creating goes from the
 * date picker through the weather lookup and the repository into the editor, and saving or closing
 * there loads the list again. Single reports and date ranges both end in one export routine, which
 * lets one export run at a time. Exports report their outcome even if the page is gone by then, so
 * their callbacks check for the page before using it.
 */
#include "reports/daily_reports_page.h"

#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/reports/daily_report_rules.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_overflow_row.h"
#include "core/ui/zarn_table.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "core/weather/project_weather_repository.h"
#include "reports/daily_report_editor.h"
#include "reports/daily_reports_view.h"
#include "reports/report_busy_button.h"
#include "reports/report_page_parts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The colour is written into the style sheet as a fixed value, so a label keeps its old colour
// after a theme change until this is called again; restyle() does that.
void dailyStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

} // namespace

DailyReportsPage::DailyReportsPage(ReportProject project, ReportMessages messages, QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("report.daily"));
    const ReportPageHead head =
        ReportPageHead::make(this, QStringLiteral("description"), 44, 22, 10, QStringLiteral("Tagesberichte"),
                             m_project.name + QStringLiteral(" · Bautage dokumentieren und Wetter festhalten"));
    QVBoxLayout* column = head.column;
    m_title = head.title;
    m_subtitle = head.subtitle;
    m_rangeButton = ZarnForm::button(QStringLiteral("report.daily.range"), QStringLiteral("Zeitraum als PDF"),
                                     QStringLiteral("outlined"), QStringLiteral("picture_as_pdf"), this);
    m_rangeButton->setCursor(Qt::PointingHandCursor);
    connect(m_rangeButton, &QPushButton::clicked, this, &DailyReportsPage::exportRange);
    head.actions->addButton(m_rangeButton);
    m_createButton = new ReportBusyButton(
        ZarnIcons::icon(QStringLiteral("add"), 18,
                        ZarnThemeContext::instance().theme().components.filledButtonText.toQColor()),
        QStringLiteral("Tagesbericht erstellen"));
    m_createButton->setObjectName(QStringLiteral("report.daily.create"));
    m_createButton->setProperty("zarnKind", QStringLiteral("filled"));
    // Qt makes push buttons inside a dialog auto-default, so without this Enter could start a new
    // report.
    m_createButton->setAutoDefault(false);
    connect(m_createButton, &QPushButton::clicked, this, &DailyReportsPage::createReport);
    head.actions->addButton(m_createButton);

    const ReportListStates states = ReportListStates::make(
        QStringLiteral("report.daily"),
        {new ZarnEmptyState(ZarnIcons::icon(QStringLiteral("description"), 28, zarn().accent.toQColor()),
                            QStringLiteral("Noch keine Tagesberichte"),
                            QStringLiteral("Erstelle den ersten Bautagesbericht für dieses Projekt."))});
    m_stack = states.stack;
    m_skeleton = states.skeleton;
    m_failure = states.failure;
    m_empty = states.empty;

    m_view = new DailyReportsView;
    // Cards pass on only an id, which is resolved against m_reports at the moment of the click. An
    // id that is no longer in the list does nothing.
    connect(m_view, &ReportCardsView::cardOpened, this, [this](const QString& id) {
        for (const DailyReport& report : m_reports)
            if (report.id == id) {
                edit(report);
                return;
            }
    });
    connect(m_view, &ReportCardsView::pdfRequested, this, [this](const QString& id) {
        for (const DailyReport& report : m_reports)
            if (report.id == id) {
                exportReports({report});
                return;
            }
    });
    m_stack->addWidget(m_view);
    column->addLayout(m_stack, 1);

    // restyle() uses the labels and the range button, and reload() uses the stack and, through its
    // callbacks, the view, so both calls have to stay below the creation of these widgets.
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &DailyReportsPage::restyle);
    reload();
}

void DailyReportsPage::restyle()
{
    const ZarnThemeTokens& t = zarn();
    dailyStyle(m_title, 20, 700, t.text);
    dailyStyle(m_subtitle, 11.5, 400, t.textMuted);
    dailyStyle(m_failure, 12.5, 400, t.text);
    m_rangeButton->setIcon(ZarnIcons::icon(QStringLiteral("picture_as_pdf"), 18, t.accent.toQColor()));
}

ZarnPill* DailyReportsPage::statusBadge(const QString& status, QWidget* parent)
{
    auto* pill = new ZarnPill(status, DailyReportsView::statusFill(status), parent);
    pill->setFont(zarnFont(11, 700));
    pill->setStyleSheet(QStringLiteral("color: %1; background: transparent; padding: 3px 10px;").arg(css(zarn().text)));
    return pill;
}

// The page keeps no pointer to an open editor; it is found by type among the direct children,
// which works because edit() passes the page as parent. The result is null when there is none, so
// callers must check it.
DailyReportEditor* DailyReportsPage::editor() const
{
    return findChild<DailyReportEditor*>(QString(), Qt::FindDirectChildrenOnly);
}

void DailyReportsPage::reload()
{
    m_loading = true;
    // The first stack page appears only when there is nothing to show yet. With reports already
    // listed, the old cards stay visible until the new list arrives.
    if (m_reports.isEmpty())
        m_stack->setCurrentIndex(0);
    ReportListStates::loadDailyReports(
        this, m_project.id, m_generation,
        [this](const QList<DailyReport>& reports) {
            // The flag is cleared and the result shown before loaded() is emitted, so a slot
            // connected to it sees the finished state. The failure path keeps the same order.
            m_loading = false;
            showReports(reports);
            emit loaded();
        },
        [this](const QString& message) {
            m_loading = false;
            showFailure(message);
            emit loaded();
        });
}

void DailyReportsPage::showReports(const QList<DailyReport>& reports)
{
    m_reports = reports;
    std::vector<DailyCardRow> rows;
    rows.reserve(size_t(reports.size()));
    for (const DailyReport& report : reports)
        rows.push_back(DailyCardRow::of(report));
    m_view->setRows(std::move(rows));
    // The cast gives both branches of the conditional one common pointer type.
    m_stack->setCurrentWidget(reports.isEmpty() ? m_empty : static_cast<QWidget*>(m_view));
}

void DailyReportsPage::showFailure(const QString& message)
{
    // Emptying the list along with the rows keeps the two in step and makes the next reload()
    // start from the first stack page again instead of leaving the failure text up.
    m_reports.clear();
    m_view->setRows({});
    m_failure->setText(QStringLiteral("Tagesberichte konnten nicht geladen werden: ") + message);
    m_stack->setCurrentWidget(m_failure);
}

void DailyReportsPage::weatherFor(const ReportProject& project, const QDate& day, QObject* receiver,
                                  std::function<void(std::optional<ordered_json>)> done)
{
    // Any failure (no location, no connection, an unreadable answer) gives no weather.
    auto finish = std::make_shared<std::function<void(std::optional<ordered_json>)>>(std::move(done));
    // The error callback covers failures that load() reports later; the catch covers an exception
    // thrown by the call itself. Either way the caller gets nullopt and can go on.
    try {
        ProjectWeatherRepository::instance().load(
            project.location, project.id, receiver,
            [finish, day](ProjectWeatherSnapshot snapshot) {
                (*finish)(DailyReportRules::weatherRecord(snapshot, day));
            },
            [finish](std::exception_ptr) { (*finish)(std::nullopt); });
    } catch (const std::exception&) {
        (*finish)(std::nullopt);
    }
}

void DailyReportsPage::createReport()
{
    if (m_creating)
        return;
    const QDate today = ZarnClock::today();
    // The picker returns its result directly, so the page can be destroyed while it is open. The
    // guarded pointer turns null in that case and is tested before any member is used.
    const QPointer<DailyReportsPage> page(this);
    const std::optional<QDate> day =
        ZarnDatePickers::instance()->pickDate({.parent = this,
                                               .helpText = QStringLiteral("Datum des Tagesberichts"),
                                               .initial = today,
                                               .first = DailyReportRules::firstPickable(today),
                                               .last = DailyReportRules::lastPickable(today),
                                               .name = QStringLiteral("daily.datePicker")});
    if (!day || !page)
        return;
    // Set after the picker, so cancelling it leaves the button usable. From here the flag stays
    // set through weather, storage and the open editor, and is cleared on failure or when the
    // editor finishes.
    setCreating(true);
    weatherFor(m_project, *day, this, [this, day = *day](std::optional<ordered_json> weather) {
        // The work function captures copies of the project id, day and weather, not the page, so
        // it does not depend on the page while it runs.
        const QString projectId = m_project.id;
        ZarnAsync::run(
            this,
            [projectId, day, weather] {
                return DailyReportRepository().createOrGet(ZarnDateTime::local(day.year(), day.month(), day.day()),
                                                           projectId, weather);
            },
            [this](DailyReport report) { openCreated(report); },
            [this](std::exception_ptr error) {
                ZarnFailure::report(QStringLiteral("Tagesbericht erstellen"), error);
                m_messages.show(QStringLiteral("Tagesbericht konnte nicht erstellt werden: ") +
                                ZarnFailure::message(error));
                setCreating(false);
            });
    });
}

void DailyReportsPage::openCreated(const DailyReport& report)
{
    DailyReportEditor* opened = edit(report);
    // Once the editor is closed (saved or not) the list shows the new report. Not on its
    // destruction: an editor taken along by the closing page has nothing to report.
    connect(opened, &QDialog::finished, this, [this] {
        reload();
        setCreating(false);
    });
}

DailyReportEditor* DailyReportsPage::edit(const DailyReport& report)
{
    auto* editor = new DailyReportEditor(report, m_project, m_messages, this);
    connect(editor, &DailyReportEditor::saved, this, [this](const DailyReport& stored, bool pdf) {
        reload();
        if (pdf)
            exportReports({stored});
    });
    connect(editor, &QDialog::finished, this, &DailyReportsPage::editorClosed);
    editor->open();
    return editor;
}

void DailyReportsPage::exportRange()
{
    const QDate today = ZarnClock::today();
    const auto [start, end] = DailyReportRules::initialRange(today);
    const QPointer<DailyReportsPage> page(this);
    const std::optional<ZarnDateRange> range =
        ZarnDatePickers::instance()->pickRange({.parent = this,
                                                .helpText = QStringLiteral("Zeitraum für das PDF"),
                                                .initial = {start, end},
                                                .first = DailyReportRules::firstPickable(today),
                                                .last = DailyReportRules::lastPickable(today),
                                                .name = QStringLiteral("daily.rangePicker")});
    if (range && page)
        exportDays(range->start, range->end);
}

// Fills only the report list of the run, while exportDays() fills only its range; runExport() adds
// the project data common to both.
void DailyReportsPage::exportReports(const QList<DailyReport>& reports)
{
    DailyReportRun input;
    input.reports = reports;
    runExport(std::move(input));
}

void DailyReportsPage::exportDays(const QDate& first, const QDate& last)
{
    DailyReportRun input;
    input.range = std::pair(first, last);
    runExport(std::move(input));
}

void DailyReportsPage::runExport(DailyReportRun input)
{
    // A request made during a running export is dropped, not queued. The check is needed besides
    // the disabled controls because saving with PDF in the editor also leads here.
    if (m_exporting)
        return;
    input.projectId = m_project.id;
    input.name = m_project.name;
    input.location = m_project.location;
    input.number = m_project.number;
    // Taken now: the messages still appear when the page is replaced meanwhile.
    const ReportMessages messages = m_messages;
    setExporting(true);
    const QPointer<DailyReportsPage> page(this);
    ZarnTask::run(
        QCoreApplication::instance(), [input] { return DailyReportRun::run(input); },
        [messages, page](std::optional<ReportRunFile> file) {
            // An empty result means that no report fell into the range, so no file was written;
            // this is not treated as an error.
            if (!file) {
                messages.show(QStringLiteral("Keine Tagesberichte in diesem Zeitraum."), 4000);
            } else {
                const QString path = file->path;
                messages.showAction(QStringLiteral("PDF im Projekt abgelegt: ") + file->fileName, 0,
                                    QStringLiteral("Öffnen"), [path] { ReportFiles::open(path); });
            }
            if (page) {
                // The controls are released before exported() is emitted, so a slot connected to
                // it can start the next export right away.
                page->setExporting(false);
                emit page->exported();
            }
        },
        [messages, page](std::exception_ptr error) {
            messages.show(QStringLiteral("PDF konnte nicht erstellt werden: ") + ZarnFailure::message(error));
            if (page) {
                page->setExporting(false);
                emit page->exported();
            }
        });
}

void DailyReportsPage::setCreating(bool creating)
{
    m_creating = creating;
    m_createButton->setBusy(creating);
}

void DailyReportsPage::setExporting(bool exporting)
{
    m_exporting = exporting;
    m_rangeButton->setEnabled(!exporting);
    m_view->setBusy(exporting);
}
