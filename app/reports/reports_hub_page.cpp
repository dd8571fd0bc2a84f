/*
 * Shows a navigation column beside a content area and builds the chosen entry's content on demand.
 * A click on a row leads to select, which marks the row, has makeContent build a page or panel and
 * swaps it into the content room. The rows, icons, labels and the switch in makeContent share one
 * index, so their order has to agree. A cost report runs independently of the panel that started
 * it: m_costBusy carries its state from one panel to the next, and the callbacks reach the page
 * only through a guarded pointer.
 */
#include "reports/reports_hub_page.h"

#include "core/diagnostics/failure_report.h"
#include "core/reports/report_files.h"
#include "core/reports/report_runs.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_text_lines.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "reports/daily_reports_page.h"
#include "reports/protocols_page.h"
#include "reports/report_busy_button.h"
#include "reports/weekly_reports_page.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString hubPreparing = QStringLiteral("Dieser Bereich ist in Vorbereitung.");

// Same order and length as entryLabels: the constructor reads both lists with one index, so a new
// entry needs a line in each.
const QStringList& hubEntryIcons()
{
    static const QStringList icons = {QStringLiteral("today"),           QStringLiteral("date_range"),
                                      QStringLiteral("groups"),          QStringLiteral("report_problem"),
                                      QStringLiteral("account_balance"), QStringLiteral("dashboard_customize")};
    return icons;
}

void hubStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    if (!label)
        return;
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

} // namespace

// One entry of the navigation: its icon and label; the selected one on a highlighted field with
// an accent icon and a heavier label.
class ReportsNavRow : public QAbstractButton {
public:
    ReportsNavRow(int index, const QString& icon, const QString& label, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_icon(icon)
    {
        setObjectName(QStringLiteral("reports.nav.") + QString::number(index));
        setText(label);
        setAccessibleName(label);
        // A click toggles a checkable button before clicked is emitted, so clicking the selected
        // row unchecks it at first; select then sets the check mark again.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent relies on
        // because it reads underMouse.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(38);
    }

    // The navigation's layout has margins of 12 on both sides, which leaves 220 - 24 = 196 for a
    // row.
    QSize sizeHint() const override { return {ReportsHubPage::navigationWidth - 24, 38}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected || underMouse()) {
            QPainterPath field;
            field.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p.fillPath(field, (selected ? t.accentSoft : t.surfaceAlt).toQColor());
        }
        const QColor ink = (selected ? t.accent : t.textMuted).toQColor();
        // The icon is centred vertically: at a height of 38 it starts at (38 - 20) / 2 = 9.
        const QRect iconBox(12, (height() - 20) / 2, 20, 20);
        ZarnIcons::icon(m_icon, 20, ink).paint(&p, iconBox, Qt::AlignCenter);
        const QFont font = zarnFont(13, selected ? 700 : 500);
        p.setFont(font);
        p.setPen(t.text.toQColor());
        // QRect::right() is the last pixel inside, here 12 + 20 - 1 = 31. The text thus starts at
        // 43, and in a row 196 wide it gets 196 - 31 - 24 = 141, which leaves 12 free at the right
        // edge. Longer labels are elided to that width.
        const QRect textBox(iconBox.right() + 12, 0, width() - iconBox.right() - 24, height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    QString m_icon;
};

const QStringList& ReportsHubPage::entryLabels()
{
    static const QStringList labels = {QStringLiteral("Bautagesbericht"), QStringLiteral("Wochenbericht"),
                                       QStringLiteral("Protokolle"),      QStringLiteral("Mängelbericht"),
                                       QStringLiteral("Kostenbericht"),   QStringLiteral("Eigene Berichte")};
    return labels;
}

ReportsHubPage::ReportsHubPage(ReportProject project, ReportMessages messages, Host host, QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_messages(std::move(messages)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("reports.hub"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_navigation = new QWidget;
    m_navigation->setObjectName(QStringLiteral("reports.nav"));
    m_navigation->setAttribute(Qt::WA_StyledBackground);
    m_navigation->setFixedWidth(navigationWidth);
    auto* nav = new QVBoxLayout(m_navigation);
    nav->setContentsMargins(12, 20, 12, 16);
    nav->setSpacing(4);
    m_heading = new QLabel(QStringLiteral("BERICHTE"));
    m_heading->setObjectName(QStringLiteral("reports.heading"));
    m_heading->setContentsMargins(8, 0, 8, 0);
    nav->addWidget(m_heading);
    m_projectName = new QLabel;
    m_projectName->setObjectName(QStringLiteral("reports.project"));
    m_projectName->setContentsMargins(8, 0, 8, 0);
    // The full name, since restyle fits the visible text into two lines.
    m_projectName->setToolTip(m_project.name);
    nav->addWidget(m_projectName);
    nav->addSpacing(10);
    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    nav->addWidget(m_divider);
    nav->addSpacing(10);
    const QStringList& labels = entryLabels();
    for (int i = 0; i < labels.size(); ++i) {
        auto* entry = new ReportsNavRow(i, hubEntryIcons()[i], labels[i]);
        // The index is captured by value, so each row keeps its own number after the loop has
        // moved on.
        connect(entry, &QAbstractButton::clicked, this, [this, i] { select(i); });
        m_rows << entry;
        nav->addWidget(entry);
    }
    nav->addStretch(1);
    m_note = new QLabel(QStringLiteral("Tages- und Wochenberichte bleiben getrennt erreichbar."));
    m_note->setObjectName(QStringLiteral("reports.note"));
    m_note->setWordWrap(true);
    m_note->setContentsMargins(8, 0, 8, 0);
    nav->addWidget(m_note);
    row->addWidget(m_navigation);

    m_contentRoom = ZarnPageScaffold::contentRoom(QStringLiteral("reports.content"));
    row->addWidget(m_contentRoom, 1);

    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ReportsHubPage::restyle);
    // Comes last because select needs the finished rows and the content room.
    select(0);
}

// Applies the theme's colours and fonts, once from the constructor and again on each theme change.
// It uses the navigation's widgets without null checks, so they must all exist before the first
// call.
void ReportsHubPage::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // The dot in the object name is escaped because a style sheet would otherwise read what
    // follows it as a class. The id selector keeps the background and the border off the child
    // widgets.
    m_navigation->setStyleSheet(QStringLiteral("#reports\\.nav { background: %1; border-right: 1px solid %2; }")
                                    .arg(css(t.surface), css(t.border)));
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(t.border)));
    hubStyle(m_heading, 12, 800, t.text);
    QFont nameFont = zarnFont(12.5, 500);
    hubStyle(m_projectName, 12.5, 500, t.textMuted);
    // The width is what the margins leave: 220 - 24 for the column - 16 for the label = 180.
    // nameFont has to match the font given to hubStyle, or the lines would be measured for other
    // glyphs than those drawn.
    m_projectName->setText(ZarnTextLines::lines(m_project.name, nameFont, navigationWidth - 24 - 16, 2));
    hubStyle(m_note, 11, 400, t.textMuted);
    for (ReportsNavRow* entry : m_rows)
        entry->update();
}

// Does not check the index: an unknown one is stored as it is, leaves every row unchecked and ends
// in the placeholder. Selecting the current entry again also rebuilds its content.
void ReportsHubPage::select(int index)
{
    m_selected = index;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(i == index);
    // Made anew each time: an embedded page starts over with each selection.
    m_costButton = nullptr;
    // m_costButton is null at this point, so setCostBusy cannot reach a button of the panel being
    // replaced; costPanel sets the pointer again when it builds a new one.
    m_content = makeContent(index);
    ZarnPageScaffold::replaceContent(m_contentRoom, m_content);
}

QWidget* ReportsHubPage::makeContent(int index)
{
    // The numbers are positions in entryLabels. Entry 5 has no case of its own and shares the
    // default with indexes out of range.
    switch (index) {
    case 0:
        return new DailyReportsPage(m_project, m_messages);
    case 2:
        return new ProtocolsPage(m_project, m_messages);
    case 1:
        return new WeeklyReportsPage(m_project, m_messages);
    case 3:
        return defectPanel();
    case 4:
        return costPanel();
    default:
        return placeholder();
    }
}

namespace {

// A description panel in the content area, centred.
QWidget* hubPanel(const QString& objectName, QWidget* state)
{
    auto* panel = new QWidget;
    panel->setObjectName(objectName);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    column->addWidget(state);
    column->addStretch(2);
    return panel;
}

QIcon hubTileIcon(const QString& name)
{
    return ZarnIcons::icon(name, 28, zarn().accent.toQColor());
}

QIcon hubPdfIcon()
{
    return ZarnIcons::icon(QStringLiteral("picture_as_pdf"), 16, zarn().text.toQColor());
}

} // namespace

// Uses entry 5 throughout instead of the selected index, so an index such as 9 still finds an icon
// and a label.
QWidget* ReportsHubPage::placeholder()
{
    return hubPanel(QStringLiteral("reports.content.5"),
                    new ZarnEmptyState(hubTileIcon(hubEntryIcons()[5]), entryLabels()[5],
                                       QStringLiteral("Eigene Berichtsvorlagen mit frei gewählten Abschnitten."), {},
                                       {}, QStringLiteral("In Vorbereitung")));
}

QWidget* ReportsHubPage::defectPanel()
{
    auto* button = new QPushButton(hubPdfIcon(), QStringLiteral("Mängelbericht erstellen"));
    button->setObjectName(QStringLiteral("report.defect.create"));
    button->setCursor(Qt::PointingHandCursor);
    // The host's function is tested at the click because calling an empty std::function throws.
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_host.openDefectReport)
            m_host.openDefectReport(m_project);
        else
            m_messages.show(hubPreparing);
    });
    return hubPanel(
        QStringLiteral("reports.content.3"),
        new ZarnEmptyState(hubTileIcon(hubEntryIcons()[3]), entryLabels()[3],
                           QStringLiteral("PDF zum Verschicken an die Firmen oder für die Dokumentation – für alle "
                                          "Firmen, eine Firma oder je Firma eine eigene Datei."),
                           {button},
                           {QStringLiteral("Übersicht mit Status, Raum, Firma und Frist"),
                            QStringLiteral("Je Mangel: Planausschnitt mit Markierung, Fotos, Verlauf"),
                            QStringLiteral("Feld „Behebung bestätigt“ zum Unterschreiben")}));
}

QWidget* ReportsHubPage::costPanel()
{
    m_costButton = new ReportBusyButton(hubPdfIcon(), QStringLiteral("Kostenbericht erstellen"));
    m_costButton->setObjectName(QStringLiteral("report.cost.create"));
    // A run may have been started from an earlier panel. Whoever leaves the entry and returns
    // before it ends gets a new button, which takes its busy state from the page.
    m_costButton->setBusy(m_costBusy);
    connect(m_costButton, &QPushButton::clicked, this, &ReportsHubPage::createCostReport);
    return hubPanel(
        QStringLiteral("reports.content.4"),
        new ZarnEmptyState(hubTileIcon(hubEntryIcons()[4]), entryLabels()[4],
                           QStringLiteral("PDF mit Budget, Aufträgen, Nachträgen, Prognose und Rechnungen – dieselben "
                                          "Zahlen wie AVA & Kosten → Controlling, im Briefkopf deiner Firma."),
                           {m_costButton},
                           {QStringLiteral("Kennzahlen: Budget, Aufträge, Nachträge, Prognose, Abweichung"),
                            QStringLiteral("Kosten je Position in der Gliederung des Projekts (ÖNORM, DIN, BKP)"),
                            QStringLiteral("Liste der Nachträge und Rechnungen mit Status")}));
}

// The flag is the lasting state and the button merely mirrors it; with another entry selected
// there is no button, and the next costPanel reads the flag.
void ReportsHubPage::setCostBusy(bool busy)
{
    m_costBusy = busy;
    if (m_costButton)
        m_costButton->setBusy(busy);
}

void ReportsHubPage::createCostReport()
{
    // The method is public, so the flag has to stop a second run here too, not just through the
    // button.
    if (m_costBusy)
        return;
    // Taken now: the closing messages still appear when the page is replaced meanwhile.
    const ReportMessages messages = m_messages;
    setCostBusy(true);
    // The input is filled completely before the task starts and captured by value, so the work
    // does not read the page's members. The time is therefore that of the request, not of the
    // finished file.
    CostReportRun input;
    input.projectId = m_project.id;
    input.name = m_project.name;
    input.location = m_project.location;
    input.number = m_project.number;
    input.currency = m_project.currency;
    input.time = ZarnClock::nowLocal();
    // Becomes null when the page is destroyed. Both callbacks test it before they touch the page,
    // while messages is their own copy and needs no page.
    const QPointer<ReportsHubPage> page(this);
    // The application receives the result, so neither a new selection nor a new page stops it.
    ZarnTask::run(
        QCoreApplication::instance(), [input] { return CostReportRun::run(input); },
        [messages, page](ReportRunFile file) {
            // Copied into the action as well, because the button may be pressed long after this
            // callback has returned and its file argument is gone.
            const QString path = file.path;
            messages.showAction(QStringLiteral("Kostenbericht gespeichert: ") + path, 0, QStringLiteral("Öffnen"),
                                [path] { ReportFiles::open(path); });
            ReportFiles::open(path);
            if (page) {
                // The busy state is cleared before the signal, so a slot that checks costBusy or
                // starts the next report finds the page free.
                page->setCostBusy(false);
                emit page->costReportDone();
            }
        },
        [messages, page](std::exception_ptr error) {
            // A failure ends the run in the same way as a success, otherwise the flag would block
            // every later report of this page. Its message is a plain one and disappears after the
            // standard 5000 ms.
            messages.show(QStringLiteral("Kostenbericht konnte nicht erstellt werden: ") + ZarnFailure::message(error));
            if (page) {
                page->setCostBusy(false);
                emit page->costReportDone();
            }
        });
}
