/*
 * Builds the Today page and keeps it in step with the shell. The first resize or show builds it;
 * after that each redraw compares a fresh Inputs with the stored one and does nothing, exchanges
 * single issue cards, or rebuilds the whole content. The issue cards draw from m_rows, which
 * issueRows() computes from the issues, so m_rows has to be set before a card is built. The
 * appointments load in the background and fill their card later, unless a newer build has replaced
 * it. Taps lead to other modules through go() and goAndCreate().
 */
#include "shell/dashboard/dashboard_page.h"

#include "core/dashboard/dashboard_rules.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/domain/company_profile.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/util/zarn_clock.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/dashboard/dashboard_parts.h"
#include "shell/dashboard/dashboard_start_steps.h"
#include "shell/services/issue_counts.h"
#include "shell/services/issue_editing.h"
#include "shell/services/project_start_cards.h"
#include "shell/shell_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <utility>

namespace {

namespace Parts = DashboardParts;

QPushButton* button(const QString& text, const QString& symbol, const QString& kind, const QString& name)
{
    const ZarnThemeTokens& t = zarn();
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("zarnKind", kind);
    // Only a filled button has the fill colour behind its icon and needs an ink readable on it;
    // the other kinds draw the icon in the accent colour.
    const QColor ink = kind == QLatin1String("filled")
                           ? ZarnThemeFactory::readableOn(t.surface, t.fillOrAccent()).toQColor()
                           : t.accent.toQColor();
    b->setIcon(ZarnIcons::icon(symbol, 18, ink));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget* separatorLine()
{
    auto* line = new Parts::Box(zarn().border.toQColor(), std::nullopt, 0);
    line->setFixedHeight(1);
    return line;
}

// A dot, the bold title and muted subtitle, a chevron at the end, over a border line.
QWidget* priorityRowWidget(const DashboardRow& row, std::function<void()> tap)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new Parts::Box(Qt::transparent, std::nullopt, 0);
    box->setObjectName(QStringLiteral("dashboard.priorityRow"));
    // Keeps the tint readable as a property, beside the painted dot.
    box->setProperty("dotColor", Parts::color(row.tint).name());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    auto* dot = new Parts::Box(Parts::color(row.tint), std::nullopt, 4);
    dot->setFixedSize(8, 8);
    line->addWidget(dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = Parts::label(row.title, 13, 700, t.text.toQColor());
    title->setObjectName(QStringLiteral("dashboard.rowTitle"));
    texts->addWidget(title);
    texts->addWidget(Parts::label(row.subtitle, 12, 400, t.textMuted.toQColor()));
    line->addLayout(texts, 1);
    line->addWidget(Parts::icon(QStringLiteral("chevron_right"), 18, t.textMuted.toQColor()), 0, Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(separatorLine());
    box->setTap(std::move(tap));
    return box;
}

// A leading icon in the accent colour, a bold title and a muted subtitle, over a border line.
QWidget* compactRow(const DashboardRow& row, std::function<void()> tap = {})
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new Parts::Box(Qt::transparent, std::nullopt, 0);
    box->setObjectName(QStringLiteral("dashboard.compactRow"));
    box->setProperty("symbol", row.icon);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(Parts::icon(row.icon, 18, t.accent.toQColor()), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = Parts::label(row.title, 13, 700, t.text.toQColor());
    title->setObjectName(QStringLiteral("dashboard.rowTitle"));
    texts->addWidget(title);
    texts->addWidget(Parts::label(row.subtitle, 12, 400, t.textMuted.toQColor()));
    line->addLayout(texts, 1);
    column->addLayout(line);
    column->addWidget(separatorLine());
    // Without a handler the row gets no tap at all. rowsCard relies on this for its passive rows,
    // while the appointments pass a handler.
    if (tap)
        box->setTap(std::move(tap));
    return box;
}

// Declared ahead because rowsCard uses it before its definition below.
QWidget* rowsOrEmpty(const QList<QWidget*>& rows, const QString& emptySymbol, const QString& emptyText,
                     const QColor& emptyColor);

// A card of rows that react to nothing, or its empty form.
QWidget* rowsCard(const QString& name, const QString& title, const QString& action, const QList<DashboardRow>& rows,
                  const QString& emptySymbol, const QString& emptyText)
{
    QList<QWidget*> widgets;
    for (const DashboardRow& row : rows)
        widgets.append(compactRow(row));
    QWidget* card =
        Parts::card(title, rowsOrEmpty(widgets, emptySymbol, emptyText, zarn().textMuted.toQColor()), action);
    card->setObjectName(name);
    return card;
}

// The returned box takes over the rows. With an empty list no box is made, and the empty state
// stands in its place.
QWidget* rowsOrEmpty(const QList<QWidget*>& rows, const QString& emptySymbol, const QString& emptyText,
                     const QColor& emptyColor)
{
    if (rows.isEmpty())
        return Parts::emptyState(emptySymbol, emptyText, emptyColor);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (QWidget* row : rows)
        column->addWidget(row);
    return box;
}

// One figure tile; the zero form shows a check and only the zero text, and keeps the tap.
QWidget* kpiCard(const DashboardKpi& kpi, int order, std::function<void()> tap)
{
    const ZarnThemeTokens& t = zarn();
    // Judged by the text the tile would show, not by the number: whatever valueText() renders as
    // "0" gets the check mark and the success colour.
    const bool zero = kpi.valueText() == QLatin1String("0");
    const QColor accent = zero ? t.success.toQColor() : Parts::color(kpi.accent);
    auto* box = new Parts::Box(zero ? t.surfaceAlt.toQColor() : t.surface.toQColor(), t.border.toQColor(), 10);
    box->setObjectName(QStringLiteral("dashboard.kpi.%1").arg(order));
    box->setProperty("zero", zero);
    box->setProperty("value", kpi.value);
    box->setFixedHeight(76);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(Parts::symbolTile(zero ? QStringLiteral("check") : kpi.icon, accent, 34, 19, 0.10, 8), 0,
                   Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch(1);
    // Limits a wrapping label to two lines, so that a long text cannot outgrow the fixed tile
    // height. With a line spacing of 15 the limit is 15 * 2 + 2 = 32 pixels; a third line is cut
    // off.
    auto twoLines = [](QLabel* l) {
        l->setWordWrap(true);
        l->setMaximumHeight(QFontMetrics(l->font()).lineSpacing() * 2 + 2);
        return l;
    };
    if (zero) {
        texts->addWidget(twoLines(Parts::label(kpi.zeroText, 12, 500, t.textMuted.toQColor())));
    } else {
        texts->addWidget(Parts::label(kpi.valueText(), 22, 800, t.text.toQColor()));
        texts->addWidget(twoLines(Parts::label(kpi.label, 12, 500, t.textMuted.toQColor())));
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // A figure without a target module arrives with an empty function and stays passive.
    if (tap)
        box->setTap(std::move(tap));
    return box;
}

QWidget* statusRow(const DashboardStatusRow& status)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    line->addWidget(Parts::label(status.label, 13, 500, t.text.toQColor()));
    // The stretch pushes dot and value to the right edge, so the values of all rows end on one
    // line whatever the label's length.
    line->addStretch(1);
    auto* dot = new Parts::Box(Parts::color(status.dot), std::nullopt, 4);
    dot->setFixedSize(8, 8);
    line->addWidget(dot, 0, Qt::AlignVCenter);
    QLabel* value = Parts::label(status.value, 13, 400, t.textMuted.toQColor());
    value->setObjectName(QStringLiteral("dashboard.statusValue"));
    line->addWidget(value);
    return box;
}

// `order` only goes into the object name; the place on the page comes from the list the tile is
// put in.
QWidget* quickAction(const QString& symbol, const QString& text, int order, std::function<void()> action)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new Parts::Box(t.accentSoft.toQColor(), std::nullopt, 9);
    box->setObjectName(QStringLiteral("dashboard.quick.%1").arg(order));
    box->setFixedHeight(74);
    box->setMinimumWidth(120);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    column->addStretch(1);
    column->addWidget(Parts::icon(symbol, 22, t.accent.toQColor()), 0, Qt::AlignHCenter);
    QLabel* caption = Parts::label(text, 13, 700, t.text.toQColor());
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addStretch(1);
    box->setTap(std::move(action));
    return box;
}

} // namespace

// A snapshot of what the page was last built from. followShell() compares it with the present
// state in two halves: a difference in sameElse() rebuilds the page, one in sameIssues() alone
// touches just the issue cards. A new value shown on the page belongs here too, in the matching
// half, or its change goes unnoticed until some other rebuild.
struct DashboardPage::Inputs {
    QList<ProjectIssue> issues;
    QMap<QString, QMap<QString, int>> interactions;
    QString project;
    QString company;
    QString user;
    int refreshCount = 0;
    int checklist = 0;
    QDate today;

    // Comparing the shared data costs the same for ten issues as for ten thousand. Equal lists
    // with separate data count as changed, which only leads to a comparison of the rows later. Two
    // empty lists are tested on their own, as they need not share any data.
    bool sameIssues(const Inputs& other) const
    {
        // The shell replaces its lists on change: a shared list is the same list.
        return (issues.isSharedWith(other.issues) || (issues.isEmpty() && other.issues.isEmpty())) &&
               interactions == other.interactions;
    }
    // `today` is part of this half, so the first redraw after midnight rebuilds the page with the
    // new date.
    bool sameElse(const Inputs& other) const
    {
        return project == other.project && company == other.company && user == other.user &&
               refreshCount == other.refreshCount && checklist == other.checklist && today == other.today;
    }
};

// Builds only the empty scroll room. The cards wait, because the choice between the compact and
// the wide layout needs the real width. The schedule counter is held by a shared pointer so that
// pending answers can keep it too.
DashboardPage::DashboardPage(ShellContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_scheduleQuery(std::make_shared<int>(0))
{
    setObjectName(QStringLiteral("dashboard.page"));
    setProperty("moduleIndex", 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page scrolls in a room of its own, so its height never raises the window's minimum.
    m_room = ZarnPageScaffold::contentRoom(QStringLiteral("dashboard.scroll"), this);
    outer->addWidget(m_room);
    // Built once the page has its width (the first resize or show), so it is built once.
    const QPointer<DashboardPage> self(this);
    context.followRedraws(this, [self] {
        if (self)
            self->followShell();
    });
}

// Defined here because Inputs is incomplete in the header, and deleting the unique_ptr to it needs
// the full type.
DashboardPage::~DashboardPage() = default;

// Reads the shell without changing the page. A missing service or module state leaves the defaults
// in place: no issues, no interactions, counts of 0.
DashboardPage::Inputs DashboardPage::currentInputs() const
{
    Inputs inputs;
    if (const IssueCounts* counts = m_context.services().find<IssueCounts>()) {
        inputs.issues = counts->issues(m_context);
        inputs.interactions = counts->interactionCounts(m_context);
    }
    const ProjectInfo& project = m_context.workspace().activeProject();
    // Joined with a control character that is not expected in the fields, so that neighbours
    // cannot run together: number "12" with name "3" and number "1" with name "23" would otherwise
    // give the same text.
    inputs.project = QStringList{project.id,    project.number, project.name,          project.location,
                                 project.phase, project.status, project.projectManager}
                         .join(QChar(0x1F));
    inputs.company = m_context.ownCompany().name;
    inputs.user = m_context.userName();
    if (const auto* state = m_context.findModuleState<ShellDashboardState>()) {
        inputs.refreshCount = state->weatherRefreshCount;
        inputs.checklist = state->startChecklistRefresh;
    }
    inputs.today = ZarnClock::today();
    return inputs;
}

// Runs at the shell's redraws and does the least that brings the page up to date.
void DashboardPage::followShell()
{
    // A page the shell is about to replace builds nothing more.
    const int shown = m_context.activeModule();
    if (m_context.workspace().projects().isEmpty() || (shown != 0 && shown != ShellDashboardState::weatherModule))
        return;
    // Nothing has been built yet; the first resize or show will read the current state anyway.
    if (!m_content || !m_inputs)
        return;
    Inputs now = currentInputs();
    // Tested first, because a rebuild takes in changed issues as well; the smaller refresh is
    // enough only when everything else is the same.
    if (!now.sameElse(*m_inputs)) {
        rebuild();
        return;
    }
    if (!now.sameIssues(*m_inputs))
        refreshIssueCards(std::move(now));
}

// Builds on the first resize and later only when the width crosses the threshold between the
// layouts. Other changes of size are left to the layouts, so dragging the window edge does not
// rebuild at each step.
void DashboardPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = availableWidth() < DashboardRules::compactBelow;
    if (!m_content || compact != m_compact) {
        m_compact = compact;
        rebuild();
    }
}

int DashboardPage::availableWidth() const
{
    // The room fills the page: its scroll bar never changes this width, nor the layout.
    return width();
}

// Covers a page that is shown before a resize has built it. Without projects rebuild() returns
// early and m_content stays null, so a later resize or show tries again.
void DashboardPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_content) {
        m_compact = availableWidth() < DashboardRules::compactBelow;
        rebuild();
    }
}

// Computes from m_issues, m_interactions and m_today, which the caller must have set before. It
// stores nothing, so refreshIssueCards() can hold the result against the rows on display.
DashboardPage::IssueRows DashboardPage::issueRows() const
{
    IssueRows rows;
    rows.kpis = DashboardRules::kpis(m_issues, m_interactions, m_today);
    for (const ProjectIssue& issue : DashboardRules::priorities(m_issues))
        rows.priorities.append(DashboardRules::priorityRow(issue));
    rows.decisions = DashboardRules::decisions(m_issues);
    rows.activity = DashboardRules::activity(m_issues);
    return rows;
}

// Takes over the new issues and exchanges the cards they alter. m_today needs no update:
// followShell() comes here only when sameElse() found the date unchanged.
void DashboardPage::refreshIssueCards(Inputs inputs)
{
    ++m_builds;
    *m_inputs = std::move(inputs);
    m_issues = m_inputs->issues;
    m_interactions = m_inputs->interactions;
    // The new rows are computed first, then put into m_rows while the old ones come back for the
    // comparison. They must be in m_rows before the cards are built below, since the builders read
    // them from there.
    const IssueRows shown = std::exchange(m_rows, issueRows());
    // Only the cards whose rows changed are built again; the weather, the schedule and the rest
    // stay, and so does an issue card that shows the same rows.
    auto replace = [this](QPointer<QWidget>& slot, bool changed, const auto& build) {
        if (!changed || !slot)
            return;
        QWidget* fresh = build();
        // replaceWidget also searches nested layouts, which it must for the cards in the columns
        // of the wide layout. It hands back the old layout item, now owned by this code, and null
        // when the widget was not found; then nobody owns the new card and it is deleted here.
        QLayoutItem* old = m_content->layout()->replaceWidget(slot, fresh);
        if (!old) {
            delete fresh;
            return;
        }
        // This deletes the layout item only; the old card itself is still alive.
        delete old;
        // A handler of the old card may still run: it goes once control is back in the loop.
        slot->hide();
        slot->setParent(nullptr);
        slot->deleteLater();
        // The slot moves on to the new card, so that the next refresh finds the one on display.
        slot = fresh;
    };
    replace(m_figures, m_rows.kpis != shown.kpis, [this] { return figures(); });
    replace(m_priorities, m_rows.priorities != shown.priorities, [this] { return priorityCard(); });
    // The compact layout has neither of these cards. Shortly after a change from the wide layout
    // their slots can still point into the old content that awaits its deletion.
    if (!m_compact) {
        replace(m_decisions, m_rows.decisions != shown.decisions, [this] { return decisionsCard(); });
        replace(m_activity, m_rows.activity != shown.activity, [this] { return activityCard(); });
    }
}

// Builds the whole content from the present state, in a fixed order: inputs, rows, old content
// out, new cards in. With no project it leaves everything as it is, because the cards read the
// active project.
void DashboardPage::rebuild()
{
    if (m_context.workspace().projects().isEmpty())
        return;
    ++m_builds;
    m_inputs = std::make_unique<Inputs>(currentInputs());
    m_issues = m_inputs->issues;
    m_interactions = m_inputs->interactions;
    m_today = m_inputs->today;
    m_rows = issueRows();

    // Read while the old content is still in place and set again at the end, so a rebuild caused
    // by a redraw does not throw the reader back to the top.
    const int scrolled = m_room->verticalScrollBar()->value();
    // The start card keeps its state across builds: it moves into the new content.
    if (m_startCard)
        m_startCard->setParent(nullptr);
    // takeWidget hands the old content to the caller, so it has to be deleted here and not by the
    // scroll area.
    if (QWidget* old = m_room->takeWidget()) {
        // A handler of the old content may still run: it goes once control is back in the loop.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(m_compact ? QStringLiteral("dashboard.compact") : QStringLiteral("dashboard.wide"));
    auto* column = new QVBoxLayout(content);
    const int margin = m_compact ? 18 : 24;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(header());
    column->addSpacing(16);
    if (ProjectStartCards* cards = m_context.services().find<ProjectStartCards>()) {
        const ProjectStartCardInputs inputs = DashboardStartSteps::inputs(m_context);
        // A card from an earlier build only gets the new inputs; the first build creates it.
        // Adding it to the column gives it the new content as parent again.
        if (m_startCard) {
            column->addWidget(m_startCard);
            cards->update(m_startCard, inputs);
        } else {
            m_startCard = cards->create(inputs, content);
            column->addWidget(m_startCard);
        }
    }
    m_figures = figures();
    column->addWidget(m_figures);
    column->addSpacing(14);
    // Built before the branch because both layouts show it, each at its own place.
    m_priorities = priorityCard();
    if (m_compact) {
        // One column in reading order: weather first, then what is urgent. Decisions and
        // activities are left out at this width.
        const QList<QWidget*> cards = {weatherCard(m_context, true), m_priorities, appointmentsCard(),
                                       quickAccessCard(), overviewCard()};
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (i > 0)
                column->addSpacing(12);
            column->addWidget(cards[i]);
        }
    } else {
        column->addWidget(weatherCard(m_context, false));
        column->addSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The closing stretch keeps the cards of a short column at the top instead of spreading
        // them over the height of the longest one.
        auto stack = [](const QList<QWidget*>& cards) {
            auto* c = new QVBoxLayout;
            c->setSpacing(12);
            for (QWidget* card : cards)
                c->addWidget(card);
            c->addStretch(1);
            return c;
        };
        m_activity = activityCard();
        m_decisions = decisionsCard();
        // The columns share the width 2 : 1 : 1. On a page 1272 pixels wide, 48 go to the margins
        // and 24 to the two gaps; the remaining 1200 become 600, 300 and 300, as far as the cards'
        // minimum widths allow.
        row->addLayout(stack({m_priorities, m_activity}), 2);
        row->addLayout(stack({appointmentsCard(), m_decisions}), 1);
        row->addLayout(stack({overviewCard()}), 1);
        column->addLayout(row);
        column->addSpacing(12);
        column->addWidget(quickAccessCard());
    }
    // Takes up the spare height when the cards are shorter than the room.
    column->addStretch(1);
    // Set only now that the content is complete: a null m_content tells the event handlers and
    // followShell() that there is no page yet.
    m_content = content;
    m_room->setWidget(content);
    // The scroll bar limits the value to its range, so a shorter page ends up at its end.
    m_room->verticalScrollBar()->setValue(scrolled);
}

// Greeting and name are taken at the moment of the build, and only rebuild() calls this, so an
// exchange of issue cards leaves the heading as it is.
QWidget* DashboardPage::header()
{
    const ZarnThemeTokens& t = zarn();
    const ProjectInfo& project = m_context.workspace().activeProject();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString greeting = DashboardRules::greeting(ZarnClock::nowLocal().toQDateTime());
    QLabel* title = Parts::label(DashboardRules::title(greeting, DashboardRules::firstName(m_context.userName())), 26,
                                 800, t.text.toQColor());
    title->setObjectName(QStringLiteral("dashboard.title"));
    texts->addWidget(title);
    QLabel* date =
        Parts::label(DashboardRules::dateLine(m_today, project.number, project.name), 13, 400, t.textMuted.toQColor());
    date->setObjectName(QStringLiteral("dashboard.date"));
    texts->addWidget(date);
    row->addLayout(texts, 1);
    QPushButton* report = button(QStringLiteral("Tagesbericht"), QStringLiteral("description"),
                                 QStringLiteral("outlined"), QStringLiteral("dashboard.dailyReport"));
    connect(report, &QPushButton::clicked, this, [this] { go(15); });
    QPushButton* create = button(QStringLiteral("Neuer Vorgang"), QStringLiteral("add"), QStringLiteral("filled"),
                                 QStringLiteral("dashboard.newIssue"));
    // Does not change the module first, unlike goAndCreate(), so the dialog opens with the kind
    // that fits the module now shown.
    connect(create, &QPushButton::clicked, this, [this] {
        if (IssueEditing* editing = m_context.services().find<IssueEditing>())
            editing->createIssue(m_context);
    });
    row->addWidget(report, 0, Qt::AlignBottom);
    row->addWidget(create, 0, Qt::AlignBottom);
    return box;
}

// Reads m_rows.kpis, so the rows must be current. The tiles are numbered from 1 in their object
// names: index 0 becomes "dashboard.kpi.1".
QWidget* DashboardPage::figures()
{
    QList<QWidget*> tiles;
    const QList<DashboardKpi>& kpis = m_rows.kpis;
    for (qsizetype i = 0; i < kpis.size(); ++i) {
        std::function<void()> tap;
        // The module number is copied into the handler, because m_rows is replaced at the next
        // refresh while a tile that did not change stays in use. Figures without a module get no
        // handler.
        if (kpis[i].module)
            tap = [this, module = *kpis[i].module] { go(module); };
        QWidget* tile = kpiCard(kpis[i], int(i + 1), std::move(tap));
        // A fixed width gives the flow layout equal tiles to wrap. On a page 600 pixels wide the
        // margins leave 564; three tiles need at least 570, so two stand in a row.
        if (m_compact)
            tile->setFixedWidth(190);
        tiles.append(tile);
    }
    QWidget* box = nullptr;
    if (m_compact) {
        box = new QWidget;
        auto* flow = new ZarnFlowLayout(9, Qt::AlignLeft, box);
        for (QWidget* tile : tiles)
            flow->addWidget(tile);
    } else {
        box = new Parts::Grid(tiles, 0, 6, 6, 9);
    }
    box->setObjectName(QStringLiteral("dashboard.kpis"));
    return box;
}

// Each row handed over must name its module: it is read here without a test, unlike the optional
// module of a figure.
QWidget* DashboardPage::priorityCard()
{
    QList<QWidget*> rows;
    for (const DashboardRow& row : m_rows.priorities)
        rows.append(priorityRowWidget(row, [this, module = *row.module] { go(module); }));
    QWidget* content = rowsOrEmpty(rows, QStringLiteral("check_circle"), QStringLiteral("Keine offenen Vorgänge"),
                                   Parts::color(DashboardTint::green));
    QWidget* card = Parts::card(QStringLiteral("Meine Prioritäten"), content, QStringLiteral("Alle anzeigen"));
    card->setObjectName(QStringLiteral("dashboard.priorities"));
    return card;
}

// Returns at once with a busy bar in the card and fills it when the schedule has been read. Only
// rebuild() calls it, so a mere change of issues does not query the database again. The "loading"
// property is true until the answer is in.
QWidget* DashboardPage::appointmentsCard()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("dashboard.appointments.loading"));
    // A range from 0 to 0 makes the progress bar show activity without an amount.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(90, 4);
    column->addWidget(busy, 0, Qt::AlignCenter);
    Parts::Box* card = Parts::card(QStringLiteral("14-Tage-Termine"), content, DashboardRules::appointmentCountText(0));
    card->setObjectName(QStringLiteral("dashboard.appointments"));
    card->setProperty("loading", true);

    // Each build of the card takes the next number. If a rebuild follows while query 1 is still
    // running, the counter stands at 2; answer 1 then finds 2 instead of its own 1 and is dropped,
    // even if its old card has not been deleted yet.
    const int query = ++*m_scheduleQuery;
    const QPointer<QWidget> shownContent(content);
    const QPointer<QWidget> shownCard(card);
    const QPointer<DashboardPage> self(this);
    // Fills the card on display, for results and failures alike. The weak pointers catch a page or
    // card that has gone, the counter one that was replaced but is still alive.
    auto show = [self, shownContent, shownCard, query, token = m_scheduleQuery](const QList<ScheduleTask>& tasks) {
        if (!self || !shownContent || !shownCard || *token != query)
            return;
        const DashboardAppointments found = DashboardRules::appointments(tasks, self->m_today);
        // The heading began with the count for 0 appointments and now gets the real one.
        if (auto* action = shownCard->findChild<QLabel*>(QStringLiteral("dashboard.cardAction")))
            action->setText(found.countText);
        shownCard->setProperty("loading", false);
        QLayout* column = shownContent->layout();
        // Empties the column, busy bar included, before the result goes in. The layout does not
        // own the widgets, so each widget and its layout item are released separately.
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* old = item->widget())
                old->deleteLater();
            delete item;
        }
        // The cast holds because the content was given a QVBoxLayout above; the calls with stretch
        // and alignment need that type.
        auto* layout = static_cast<QVBoxLayout*>(column);
        const ZarnThemeTokens& t = zarn();
        if (found.rows.isEmpty()) {
            layout->addWidget(Parts::icon(QStringLiteral("calendar_month"), 40, t.textMuted.toQColor()), 0,
                              Qt::AlignHCenter);
            QLabel* text = Parts::label(QStringLiteral("Keine offenen Termine in den nächsten 14 Tagen"), 13, 700,
                                        t.text.toQColor(), true);
            text->setAlignment(Qt::AlignCenter);
            text->setObjectName(QStringLiteral("dashboard.appointments.empty"));
            layout->addWidget(text);
            QPushButton* open = button(QStringLiteral("Terminplan öffnen"), QStringLiteral("open_in_new"),
                                       QStringLiteral("outlined"), QStringLiteral("dashboard.appointments.open"));
            // The page is the receiver of this connection, which ends with it, so the handler
            // needs no test of its own.
            QObject::connect(open, &QPushButton::clicked, self, [self] { self->go(13); });
            layout->addWidget(open, 0, Qt::AlignHCenter);
            return;
        }
        for (const DashboardRow& row : found.rows)
            layout->addWidget(compactRow(row, [self] {
                // A row's tap is a plain function and no connection bound to the page, hence the
                // test.
                if (self)
                    self->go(13);
            }));
        QPushButton* open = button(QStringLiteral("Terminplan öffnen"), QStringLiteral("arrow_forward"),
                                   QStringLiteral("text"), QStringLiteral("dashboard.appointments.open"));
        // Puts the arrow behind the text instead of in front of it.
        open->setLayoutDirection(Qt::RightToLeft);
        QObject::connect(open, &QPushButton::clicked, self, [self] { self->go(13); });
        layout->addWidget(open, 0, Qt::AlignRight);
    };
    // A failed query shows what an empty one shows.
    ZarnAsync::run(
        this,
        [projectId = m_context.workspace().activeProject().id] {
            // Runs on the worker with its own repository and a copy of the project id taken
            // beforehand, so it does not touch the workspace.
            return ProjectScheduleRepository(ZarnDatabase::instance()).listTasks(projectId);
        },
        show, [show](std::exception_ptr) { show({}); });
    return card;
}

// The rows have no handlers. The card exists only in the wide layout, and refreshIssueCards()
// exchanges it when m_rows.decisions changes.
QWidget* DashboardPage::decisionsCard()
{
    return rowsCard(QStringLiteral("dashboard.decisions"), QStringLiteral("Offene Entscheidungen"),
                    QStringLiteral("Alle anzeigen"), m_rows.decisions, QStringLiteral("checklist"),
                    QStringLiteral("Keine offenen Entscheidungen"));
}

// Like the decisions, drawn from m_rows and limited to the wide layout.
QWidget* DashboardPage::activityCard()
{
    return rowsCard(QStringLiteral("dashboard.activity"), QStringLiteral("Letzte Aktivitäten"),
                    QStringLiteral("Vorgänge"), m_rows.activity, QStringLiteral("history"),
                    QStringLiteral("Noch keine Vorgangsaktivitäten"));
}

// Depends on the project and not on its issues, so an issue refresh leaves it alone; a change to
// one of the project fields listed in currentInputs() brings it up to date through a rebuild.
QWidget* DashboardPage::overviewCard()
{
    const ProjectInfo& project = m_context.workspace().activeProject();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const DashboardStatusRow& status : DashboardRules::readiness(project))
        column->addWidget(statusRow(status));
    QWidget* card = Parts::card(QStringLiteral("Projektübersicht"), content, project.number);
    card->setObjectName(QStringLiteral("dashboard.overview"));
    return card;
}

// The three tiles that record something use goAndCreate(), which opens the module and then the
// dialog; the others only change the module. The numbers 1 to 6 go into the object names.
QWidget* DashboardPage::quickAccessCard()
{
    const QList<QWidget*> tiles = {
        quickAction(QStringLiteral("map"), QStringLiteral("Plan öffnen"), 1, [this] { go(2); }),
        // The documents module: it is where files are uploaded.
        quickAction(QStringLiteral("upload_file"), QStringLiteral("Dokument hochladen"), 2, [this] { go(8); }),
        quickAction(QStringLiteral("task_alt"), QStringLiteral("Aufgabe erfassen"), 3, [this] { goAndCreate(4); }),
        quickAction(QStringLiteral("warning"), QStringLiteral("Mangel erfassen"), 4, [this] { goAndCreate(5); }),
        quickAction(QStringLiteral("question_answer"), QStringLiteral("RFI erstellen"), 5, [this] { goAndCreate(6); }),
        quickAction(QStringLiteral("description"), QStringLiteral("Tagesbericht"), 6, [this] { go(15); }),
    };
    QWidget* card = Parts::card(QStringLiteral("Schnellzugriff"), new Parts::Grid(tiles, 900, 6, 0, 9));
    card->setObjectName(QStringLiteral("dashboard.quick"));
    return card;
}

// The shell may replace this page as a result, so callers should not rely on the page's members
// afterwards.
void DashboardPage::go(int module)
{
    m_context.goToModule(module);
}

void DashboardPage::goAndCreate(int module)
{
    // The module first: the dialog takes its kind from the module shown.
    ShellContext& context = m_context;
    // From here on only the local reference is used, because the change of module can take this
    // page away. Without the editing service the module still opens, just without a dialog.
    context.goToModule(module);
    if (IssueEditing* editing = context.services().find<IssueEditing>())
        editing->createIssue(context);
}
