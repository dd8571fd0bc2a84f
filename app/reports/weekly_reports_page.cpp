/*
 * Shows a project's daily reports grouped by calendar week and has one week made into a PDF.
 * reload() fetches the reports, WeekGroups::byWeek() groups them, and showWeeks() or showFailure()
 * chooses which page of the stack is visible. m_weeks is the state the methods share: the cards
 * carry week keys, and showWeek() and exportWeek() look these up in it. The export works on copied
 * values in a ZarnTask, while m_busy keeps a second one from starting.
 */
#include "reports/weekly_reports_page.h"

#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/reports/report_files.h"
#include "core/reports/report_runs.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_overflow_row.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_text_lines.h"
#include "core/util/zarn_task.h"
#include "reports/report_page_parts.h"
#include "reports/weekly_reports_view.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets font and colour together, so that calling it again after a theme change replaces both. A
// null label is skipped.
void weeklyStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    if (!label)
        return;
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

// One report in the week's view: weekday, date and status, the work performed, the figures.
QWidget* weeklyDayEntry(const DailyReport& report, int width)
{
    const ZarnThemeTokens& t = zarn();
    auto* entry = new QWidget;
    // The day key makes the object name differ from day to day, so one entry can be found within
    // the list.
    entry->setObjectName(QStringLiteral("report.week.day.") + report.dayKey());
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    const QDate day = report.reportDate.date();
    auto* weekday = new QLabel(WeekGroups::weekday(day));
    weeklyStyle(weekday, 13, 700, t.text);
    auto* date = new QLabel(WeekGroups::day(day));
    weeklyStyle(date, 13, 400, t.text);
    auto* status = new QLabel(report.status);
    weeklyStyle(status, 11.5, 400, t.textMuted);
    head->addWidget(weekday);
    head->addWidget(date);
    head->addStretch(1);
    head->addWidget(status);
    column->addLayout(head);
    const QString work = report.workPerformed.trimmed();
    // Text made up of nothing but spaces is empty after trimming and gets no label, so no gap
    // appears between the head and the figures.
    if (!work.isEmpty()) {
        auto* text = new QLabel(ZarnTextLines::lines(work, zarnFont(12.5), width, 5));
        text->setObjectName(QStringLiteral("report.week.work"));
        // The tooltip gives the whole text where the label may be cut short. Above 400 characters
        // it is left out: 400 still get one, 401 do not.
        text->setToolTip(work.size() > 400 ? QString() : work);
        weeklyStyle(text, 12.5, 400, t.text);
        column->addWidget(text);
    }
    auto* figures = new QLabel(WeekGroups::dayFigures(report));
    weeklyStyle(figures, 11.5, 400, t.textMuted);
    column->addWidget(figures);
    return entry;
}

} // namespace

// The order matters: the widgets are made first, then styled, then filled by the first load, since
// restyle() and reload() use the member pointers.
WeeklyReportsPage::WeeklyReportsPage(ReportProject project, ReportMessages messages, QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("report.weekly"));
    // The project's name is read from m_project, because the parameter has already been moved
    // from.
    const ReportPageHead head = ReportPageHead::make(
        this, QStringLiteral("calendar_month"), 38, 20, 6, QStringLiteral("Wochenberichte"),
        m_project.name + QStringLiteral(" · Tagesberichte automatisch nach Kalenderwochen zusammengefasst"));
    QVBoxLayout* column = head.column;
    m_title = head.title;
    m_subtitle = head.subtitle;
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("report.weekly.refresh"));
    m_refresh->setToolTip(QStringLiteral("Aktualisieren"));
    m_refresh->setAccessibleName(QStringLiteral("Aktualisieren"));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(20, 20));
    m_refresh->setFixedSize(34, 34);
    connect(m_refresh, &QToolButton::clicked, this, &WeeklyReportsPage::reload);
    head.actions->addButton(m_refresh);

    // These labels are made before the stack's states, which take them as the content of the empty
    // page. Their fonts and colours come later from restyle().
    m_emptyIcon = new QLabel;
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(QStringLiteral("Noch keine Wochenberichte"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyText =
        new QLabel(QStringLiteral("Sobald Tagesberichte vorhanden sind, werden sie hier wochenweise zusammengefasst."));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    const ReportListStates states =
        ReportListStates::make(QStringLiteral("report.weekly"), {m_emptyIcon, m_emptyTitle, m_emptyText});
    m_stack = states.stack;
    m_skeleton = states.skeleton;
    m_failure = states.failure;
    m_empty = states.empty;

    m_view = new WeeklyReportsView;
    connect(m_view, &WeeklyReportsView::weekOpened, this, [this](const QString& key) { showWeek(key); });
    connect(m_view, &WeeklyReportsView::pdfRequested, this, &WeeklyReportsPage::exportWeek);
    m_stack->addWidget(m_view);
    column->addLayout(m_stack, 1);

    restyle();
    // The theme object outlives the page; with this page as the receiver, Qt drops the connection
    // when the page is destroyed.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &WeeklyReportsPage::restyle);
    reload();
}

// Runs once from the constructor and again on each theme change. Pixmap and icon are drawn in a
// fixed colour, so they have to be made anew, not just the style sheets.
void WeeklyReportsPage::restyle()
{
    const ZarnThemeTokens& t = zarn();
    weeklyStyle(m_title, 20, 700, t.text);
    weeklyStyle(m_subtitle, 11.5, 400, t.textMuted);
    weeklyStyle(m_failure, 12.5, 400, t.text);
    weeklyStyle(m_emptyTitle, 15, 700, t.text);
    weeklyStyle(m_emptyText, 12.5, 400, t.textMuted);
    m_emptyIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("calendar_month"), 56, t.textMuted.toQColor(), devicePixelRatioF()));
    m_refresh->setIcon(ZarnIcons::icon(QStringLiteral("refresh"), 20, t.text.toQColor()));
}

// Both outcomes clear m_loading and update the stack before loaded() is emitted, so a listener
// already sees loading() as false and the final content. The weeks of the last load stay in
// m_weeks until then.
void WeeklyReportsPage::reload()
{
    m_loading = true;
    m_stack->setCurrentIndex(0);
    ReportListStates::loadDailyReports(
        this, m_project.id, m_generation,
        [this](const QList<DailyReport>& reports) {
            m_loading = false;
            showWeeks(WeekGroups::byWeek(reports));
            emit loaded();
        },
        [this](const QString& message) {
            m_loading = false;
            showFailure(message);
            emit loaded();
        });
}

// Keeps the groups beside the card rows: a row carries just what is painted, while the days and
// dates are taken from m_weeks by key. With no weeks the view is emptied too, so no old cards
// remain behind the empty page.
void WeeklyReportsPage::showWeeks(const QList<WeekGroup>& weeks)
{
    m_weeks = weeks;
    if (weeks.isEmpty()) {
        m_view->setRows({});
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    std::vector<WeekCardRow> rows;
    rows.reserve(size_t(weeks.size()));
    for (const WeekGroup& group : weeks)
        rows.push_back(WeekCardRow::of(group));
    m_view->setRows(std::move(rows));
    m_stack->setCurrentWidget(m_view);
}

// A failed load also drops the weeks of the load before it. After that showWeek() returns null and
// exportWeek() does nothing for the old keys.
void WeeklyReportsPage::showFailure(const QString& message)
{
    m_weeks.clear();
    m_view->setRows({});
    m_failure->setText(QStringLiteral("Wochenberichte konnten nicht geladen werden: ") + message);
    m_stack->setCurrentWidget(m_failure);
}

// The pointer leads into m_weeks and is valid just until the next load replaces or clears the
// list. Copy what is needed beyond that, as both callers do.
const WeekGroup* WeeklyReportsPage::week(const QString& key) const
{
    for (const WeekGroup& group : m_weeks)
        if (group.key() == key)
            return &group;
    return nullptr;
}

QWidget* WeeklyReportsPage::showWeek(const QString& key)
{
    const WeekGroup* found = week(key);
    if (!found)
        return nullptr;
    // A copy, so the dialog is built from its own data and not through a pointer into m_weeks.
    const WeekGroup group = *found;
    constexpr int contentWidth = 760;
    constexpr int contentHeight = 520;
    ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("report.week.view"), QStringLiteral("calendar_month"),
                              zarn().accent.toQColor(), group.viewTitle(), contentWidth + 48);
    frame.dialog->setWindowTitle(group.viewTitle());
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("report.week.days"));
    scroll->setFixedSize(contentWidth, contentHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal scroll bar, anything wider than the viewport would be cut off, so the
    // text width below has to fit.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own surface shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("report.week.entries"));
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 8, 12, 8);
    entries->setSpacing(0);
    // 760 less the layout's right margin of 12 and a further 20 gives 728. The 20 leave room for a
    // vertical scroll bar.
    const int textWidth = contentWidth - 12 - 20;
    for (qsizetype i = 0; i < group.reports.size(); ++i) {
        // A divider goes before every entry but the first, so three days get two dividers and one
        // day gets none.
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(20);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().border)));
            entries->addWidget(divider);
        }
        entries->addWidget(weeklyDayEntry(group.reports[i], textWidth));
    }
    // The stretch takes up spare height, so a week with few days stays at the top.
    entries->addStretch(1);
    // The scroll area takes ownership of the list, which has its layout and entries by now.
    scroll->setWidget(list);
    frame.content->addWidget(scroll);
    QPushButton* close = frame.addButton(QStringLiteral("Schließen"), QStringLiteral("report.week.close"), "text");
    connect(close, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.open();
    return frame.dialog;
}

// Both early returns come before setBusy(true), so an unknown key cannot leave the page busy.
void WeeklyReportsPage::exportWeek(const QString& key)
{
    // One weekly PDF at a time: a second press while one runs does nothing.
    if (m_busy)
        return;
    const WeekGroup* found = week(key);
    if (!found)
        return;
    // Everything the run needs is copied here. A reload during the export may replace m_weeks
    // without touching the dates already taken.
    WeeklyReportRun input;
    input.projectId = m_project.id;
    input.name = m_project.name;
    input.location = m_project.location;
    input.number = m_project.number;
    input.monday = found->start;
    input.sunday = found->end;
    input.week = found->week;
    setBusy(true);
    // The page may be destroyed before the task reports back. The callbacks hold this pointer,
    // which turns null then, and they do nothing in that case.
    const QPointer<WeeklyReportsPage> page(this);
    // The work itself captures the input by value and not the page, so it does not touch the
    // widget.
    ZarnTask::run(
        this, [input] { return WeeklyReportRun::run(input); },
        [page](ReportRunFile file) {
            if (!page)
                return;
            // The "Öffnen" action runs after this callback has ended and the file argument is
            // gone, so it keeps its own copy of the path.
            const QString path = file.path;
            page->m_messages.showAction(QStringLiteral("PDF im Projekt abgelegt: ") + file.fileName,
                                        ReportMessages::standardMilliseconds, QStringLiteral("Öffnen"),
                                        [path] { ReportFiles::open(path); });
            // Busy is cleared before exported() is emitted, so a listener may start the next
            // export at once.
            page->setBusy(false);
            emit page->exported();
        },
        [page](std::exception_ptr error) {
            if (!page)
                return;
            // A failure ends the same way as a success: message, busy cleared, signal. Without the
            // reset the guard at the top would block further exports.
            page->m_messages.show(QStringLiteral("PDF konnte nicht erstellt werden: ") + ZarnFailure::message(error));
            page->setBusy(false);
            emit page->exported();
        });
}

// The flag blocks a new export here, and the view's copy dims the PDF buttons; both must change
// together.
void WeeklyReportsPage::setBusy(bool busy)
{
    m_busy = busy;
    m_view->setBusy(busy);
}
