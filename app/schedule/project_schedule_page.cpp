/*
 * Builds the schedule page of a project and keeps it in step with a ScheduleSession, which holds
 * the tasks, filters and view settings. User input goes to the session, and its changed signal
 * comes back to rebuild, which picks the loading, failure or content state, refreshes the header
 * and filter bar and lets showView fill the chosen view. Widgets are created once in the
 * constructor; applyTheme colours the fixed parts and rebuild the parts that depend on the
 * session. Dialogs for editing, rough planning and deleting hand their result to the session when
 * accepted. The host's callbacks are optional and are tested before each call.
 */
#include "schedule/project_schedule_page.h"

#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "schedule/gantt/gantt_chart_view.h"
#include "schedule/rough_plan_dialog.h"
#include "schedule/schedule_review_list.h"
#include "schedule/schedule_task_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The position in the array below is the view number: the chip's click passes it to setView, and
// showView switches on it. Reordering the entries means reordering the cases there too.
struct PageViewChip {
    const char* label;
    const char* icon;
};

constexpr PageViewChip pageViewChips[] = {{"Bauzeitenplan", "timeline"},
                                          {"Soll / Ist", "compare_arrows"},
                                          {"14 Tage", "date_range"},
                                          {"Meilensteine", "flag"},
                                          {"Termin-Check", "checklist"}};

struct PageTile {
    const char* label;
    const char* icon;
    QRgb color; // 0: the accent
};

// In the same order as the figures that showView writes into the tiles. A new entry also needs a
// figure there and a higher count in the loops.
constexpr PageTile pageTiles[] = {{"Vorgänge", "task_alt", 0},
                                  {"Überfällig", "warning_amber", 0xFFD94A4A},
                                  {"Meilensteine", "flag", 0xFF8A5BD1},
                                  {"Nächste 14 Tage", "date_range", 0xFFE59A19},
                                  {"Prüfhinweise", "rule", 0xFF667785}};

// A view's empty text: icon, title, text.
struct PageEmptyText {
    const char* icon;
    const char* title;
    const char* text;
};

constexpr PageEmptyText pageNoTasks{
    "timeline", "Noch kein Terminplan",
    "Grobplan aus den Gewerken erzeugen oder Vorgänge einzeln anlegen („Neuer Vorgang“)."};
constexpr PageEmptyText pageNoBaseline{"lock_clock", "Noch kein Basisplan",
                                       "Speichere den freigegebenen Soll-Terminplan als unveränderbaren Basisplan."};
constexpr PageEmptyText pageNoLookahead{"event_available", "Keine Vorgänge in den nächsten 14 Tagen",
                                        "Für den aktuellen Stichtag wurden keine offenen Vorgänge gefunden."};
constexpr PageEmptyText pageNoMilestones{"flag", "Noch keine Meilensteine",
                                         "Lege im Vorgangsdialog wichtige Fixpunkte als Meilenstein an."};
constexpr PageEmptyText pageNoFindings{"check_circle", "Terminplan ohne Prüfhinweise",
                                       "Für den aktuellen Stand wurden keine Konflikte erkannt."};

// The tables hold plain char literals so that they can be constexpr; umlauts and quotation marks
// come through by reading them as UTF-8.
QString pageText(const char* text)
{
    return QString::fromUtf8(text);
}

void pageStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

QColor pageTileColor(const PageTile& def)
{
    // The accent is looked up at each call instead of being stored in the table, so a tile without
    // a colour of its own follows a theme change.
    return def.color ? QColor::fromRgba(def.color) : zarn().accent.toQColor();
}

} // namespace

QString ProjectSchedulePage::subtitle(const ScheduleProject& project)
{
    return project.number + QStringLiteral(" · ") + project.name + QStringLiteral(" · Soll, Ist und Vorschau");
}

ProjectSchedulePage::ProjectSchedulePage(ScheduleProject project, ScheduleViewSettings settings, ScheduleHost host,
                                         QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_host(std::move(host)),
      m_session(new ScheduleSession(std::move(settings), this))
{
    setObjectName(QStringLiteral("schedule.page"));
    // Pages are addressed by index in rebuild, so the order of adding matters: 0 is the skeleton,
    // 1 the failure, 2 the content.
    m_states = new QStackedLayout(this);

    auto* skeletonBox = new QWidget;
    auto* skeletonColumn = new QVBoxLayout(skeletonBox);
    skeletonColumn->setContentsMargins(24, 20, 24, 20);
    m_skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    m_skeleton->setObjectName(QStringLiteral("schedule.skeleton"));
    skeletonColumn->addWidget(m_skeleton);
    skeletonColumn->addStretch(1);
    m_states->addWidget(skeletonBox);

    m_failure = new QWidget;
    m_failure->setObjectName(QStringLiteral("schedule.failure"));
    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->addStretch(1);
    auto* failureTitle = new QLabel(QStringLiteral("Terminplan konnte nicht geladen werden"));
    failureTitle->setObjectName(QStringLiteral("schedule.failure.title"));
    failureTitle->setAlignment(Qt::AlignCenter);
    m_failureText = new QLabel;
    m_failureText->setObjectName(QStringLiteral("schedule.failure.text"));
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    auto* retry = ZarnForm::button(QStringLiteral("schedule.reload"), QStringLiteral("Erneut laden"),
                                   QStringLiteral("filled"), QStringLiteral("refresh"), m_failure);
    // Retrying needs no work on the page: the session reports its progress through changed, and
    // rebuild then switches the state.
    connect(retry, &QPushButton::clicked, m_session, &ScheduleSession::load);
    failureColumn->addWidget(failureTitle);
    failureColumn->addWidget(m_failureText);
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(2);
    m_states->addWidget(m_failure);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("schedule.header"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    buildHeader(m_header);
    column->addWidget(m_header);

    m_lock = new QWidget;
    m_lock->setObjectName(QStringLiteral("schedule.lock"));
    m_lock->setAttribute(Qt::WA_StyledBackground);
    // The dot in the object name is escaped, as a style sheet would otherwise read what follows it
    // as a class. Selecting by name also keeps the background from spreading to the child labels.
    m_lock->setStyleSheet(QStringLiteral("#schedule\\.lock { background: rgba(199, 122, 10, 26); }"));
    auto* lockRow = new QHBoxLayout(m_lock);
    lockRow->setContentsMargins(16, 10, 16, 10);
    lockRow->setSpacing(10);
    auto* lockIcon = new QLabel;
    lockIcon->setPixmap(ZarnIcons::pixmap(QStringLiteral("lock"), 18, QColor(0x9A, 0x5E, 0x06), devicePixelRatioF()));
    m_lockText = new QLabel;
    m_lockText->setWordWrap(true);
    m_lockText->setFont(zarnFont(12.5, 600));
    m_lockText->setStyleSheet(QStringLiteral("color: #7A4A04; background: transparent;"));
    lockRow->addWidget(lockIcon);
    lockRow->addWidget(m_lockText, 1);
    m_lock->hide();
    column->addWidget(m_lock);

    m_filterBar = new QWidget;
    m_filterBar->setObjectName(QStringLiteral("schedule.filters"));
    m_filterBar->setAttribute(Qt::WA_StyledBackground);
    buildFilterBar(m_filterBar);
    column->addWidget(m_filterBar);

    auto* viewBox = new QWidget;
    auto* viewColumn = new QVBoxLayout(viewBox);
    viewColumn->setContentsMargins(16, 16, 16, 16);
    m_views = new QStackedWidget;
    m_chart = new GanttChartView;
    m_chart->setObjectName(QStringLiteral("schedule.gantt"));
    m_review = new ScheduleReviewList;
    m_review->setObjectName(QStringLiteral("schedule.review"));
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("schedule.empty"));
    // A placeholder: showView deletes this layout and builds another whenever it shows an empty
    // text.
    new QVBoxLayout(m_empty);
    m_views->addWidget(m_chart);
    m_views->addWidget(m_review);
    m_views->addWidget(m_empty);
    viewColumn->addWidget(m_views);
    column->addWidget(viewBox, 1);
    m_states->addWidget(content);

    // The chart and the review list change nothing themselves. They report a task id or a chosen
    // setting, and the page opens a dialog or passes the setting on.
    connect(m_chart, &GanttChartView::editRequested, this, [this](const QString& id) { openEditor(id); });
    connect(m_chart, &GanttChartView::deleteRequested, this, &ProjectSchedulePage::askDelete);
    connect(m_chart, &GanttChartView::scaleChosen, m_session, [this](GanttScale scale) { m_session->setScale(scale); });
    connect(m_chart, &GanttChartView::colorByTradeChosen, m_session, &ScheduleSession::setColorByTrade);
    connect(m_review, &ScheduleReviewList::taskOpened, this, [this](const QString& id) { openEditor(id); });
    connect(m_session, &ScheduleSession::changed, this, &ProjectSchedulePage::rebuild);
    // With a host that can show an action, the finished PDF is offered behind a button. Without
    // one it is opened at once, so the result is not lost from sight.
    connect(m_session, &ScheduleSession::pdfFiled, this, [this](const QString& text, const QString& path) {
        if (m_host.showAction)
            m_host.showAction(text, QStringLiteral("Öffnen"), [path] { ReportFiles::open(path); });
        ReportFiles::open(path);
    });
    connect(m_session, &ScheduleSession::message, this,
            [this](const QString& text, int milliseconds) { say(text, milliseconds); });
    // Both calls are needed: applyTheme does not touch the chips, the empty text or the views,
    // which take their colours or content during rebuild.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        applyTheme();
        rebuild(ScheduleChange::data);
    });
    // The order counts: every widget exists and every signal is connected before the session gets
    // its project, so anything it reports while loading finds a page that is ready and coloured.
    applyTheme();
    m_session->setProject(m_project.id);
}

// Creates the title row, the five figure tiles and the view chips, mostly without colours. Those
// come from applyTheme and rebuild, so a theme change need not create the widgets again.
void ProjectSchedulePage::buildHeader(QWidget* header)
{
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(14);

    // Title and actions on one line while they fit; the actions wrap below on a narrow page.
    auto* first = new QWidget;
    auto* firstFlow = new ZarnFlowLayout(6, Qt::AlignLeft, first);
    firstFlow->setContentsMargins(0, 0, 0, 0);
    auto* titleBlock = new QWidget;
    auto* titleRow = new QHBoxLayout(titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    titleRow->addWidget(
        new ZarnIconTile(ZarnIcons::icon(QStringLiteral("calendar_month"), 22, zarn().accent.toQColor()), 42, 22, 10),
        0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(QStringLiteral("Terminplanung"));
    m_title->setObjectName(QStringLiteral("schedule.title"));
    m_subtitle = new QLabel(subtitle(m_project));
    m_subtitle->setObjectName(QStringLiteral("schedule.subtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    titleRow->addLayout(texts);
    firstFlow->addWidget(titleBlock);
    firstFlow->addWidget(new QWidget); // the flexible gap before the actions
    // Counts the items in the flow: the title block is 0 and the empty widget 1. An item added
    // before the gap would shift this index.
    firstFlow->setGrowingItem(1);
    const auto outlined = [header](const char* key, const QString& text, const char* icon) {
        QPushButton* button = ZarnForm::button(QString::fromLatin1(key), text, QStringLiteral("outlined"),
                                               QString::fromLatin1(icon), header);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_rough = outlined("schedule.rough", QStringLiteral("Grobplan aus Gewerken"), "layers");
    m_baseline = outlined("schedule.baseline", QStringLiteral("Basisplan speichern"), "lock_clock");
    m_recalc = outlined("schedule.recalc", QStringLiteral("Neu berechnen"), "account_tree");
    m_pdf = outlined("schedule.pdf", QStringLiteral("PDF"), "picture_as_pdf");
    m_new = ZarnForm::button(QStringLiteral("schedule.new"), QStringLiteral("Neuer Vorgang"), QStringLiteral("filled"),
                             QStringLiteral("add"), header);
    m_new->setCursor(Qt::PointingHandCursor);
    // The order here is the order on screen. The buttons are created with the header as parent,
    // and adding them to the flow puts them in line.
    for (QPushButton* button : {m_rough, m_baseline, m_recalc, m_pdf, m_new})
        firstFlow->addWidget(button);
    column->addWidget(first);
    connect(m_rough, &QPushButton::clicked, this, &ProjectSchedulePage::openRoughPlan);
    // Number and name are read at the click, not when connecting, so a project set later is
    // exported under its own name.
    connect(m_pdf, &QPushButton::clicked, this, [this] { m_session->exportPdf(m_project.number, m_project.name); });
    connect(m_baseline, &QPushButton::clicked, m_session, &ScheduleSession::saveBaseline);
    connect(m_recalc, &QPushButton::clicked, m_session, &ScheduleSession::recalculate);
    // No id means a new task; the chart and the review list pass the id of an existing one to the
    // same method.
    connect(m_new, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (int i = 0; i < 5; ++i) {
        auto* tile = new QWidget;
        tile->setObjectName(QStringLiteral("schedule.tile.%1").arg(i));
        tile->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto* icon = new QLabel;
        // applyTheme finds the icon and the label of each tile by these short names. They repeat
        // from tile to tile, which works because the search starts at the tile.
        icon->setObjectName(QStringLiteral("icon"));
        auto* numbers = new QVBoxLayout;
        numbers->setSpacing(0);
        auto* number = new QLabel(QStringLiteral("0"));
        number->setObjectName(QStringLiteral("schedule.tile.%1.number").arg(i));
        auto* label = new ZarnElidedLabel(pageText(pageTiles[i].label));
        label->setObjectName(QStringLiteral("label"));
        numbers->addWidget(number);
        numbers->addWidget(label);
        row->addWidget(icon);
        row->addLayout(numbers, 1);
        // Equal widths whatever the numbers and labels.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // With an ignored width hint the layout could squeeze a tile to nothing; this is its lower
        // limit.
        tile->setMinimumWidth(84);
        tiles->addWidget(tile, 1);
        m_tiles.append(tile);
        m_tileNumbers.append(number);
    }
    column->addLayout(tiles);

    auto* chips = new QWidget;
    auto* flow = new ZarnFlowLayout(8, Qt::AlignLeft, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        auto* chip = new QToolButton;
        chip->setObjectName(QStringLiteral("schedule.view.%1").arg(i));
        chip->setText(pageText(pageViewChips[i].label));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIconSize(QSize(16, 16));
        // A click on the chosen chip would uncheck it, as the button is checkable. It is checked
        // again here without relying on a rebuild, since choosing the same view changes nothing.
        // The index is valid because the chip has joined the list by the time it can be clicked.
        connect(chip, &QToolButton::clicked, this, [this, i] {
            m_session->setView(i);
            m_chips[i]->setChecked(true);
        });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
}

// Fields start from the session's settings and report each change straight to it. Later changes
// from the session's side arrive through rebuild.
void ProjectSchedulePage::buildFilterBar(QWidget* bar)
{
    // One line while it fits, wrapping on a narrow page; the gap before the status date grows.
    auto* row = new ZarnFlowLayout(12, Qt::AlignLeft, bar);
    row->setContentsMargins(16, 10, 16, 10);
    m_search = ZarnForm::lineField(QStringLiteral("schedule.search"), m_session->settings().search,
                                   QStringLiteral("Vorgang, Gewerk oder Verantwortliche suchen …"), bar);
    m_search->setFixedWidth(300);
    m_search->setClearButtonEnabled(true);
    // Added with an empty icon to reserve the place; applyTheme supplies the picture in the
    // theme's colour.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, m_session, &ScheduleSession::setSearch);
    row->addWidget(m_search);
    // Holds a single entry at first, because the trades are known only once the session has data.
    // rebuild fills in the rest.
    m_trade = ZarnForm::choiceField(QStringLiteral("schedule.trade"), {ScheduleSession::allTrades}, 0, bar);
    m_trade->setFixedWidth(175);
    m_trade->setToolTip(QStringLiteral("Gewerk"));
    m_trade->setAccessibleName(QStringLiteral("Gewerk"));
    // Refilling the list in rebuild changes the current text several times, to nothing and then to
    // the first entry. Without the guard, those passing values would replace the user's filter.
    connect(m_trade, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_filling)
            m_session->setTradeFilter(text);
    });
    row->addWidget(m_trade);
    m_status = ZarnForm::choiceField(QStringLiteral("schedule.status"), ScheduleSession::statusChoices(),
                                     static_cast<int>(std::max<qsizetype>(0, ScheduleSession::statusChoices().indexOf(
                                                                                 m_session->settings().statusFilter))),
                                     bar);
    m_status->setFixedWidth(160);
    m_status->setToolTip(QStringLiteral("Status"));
    m_status->setAccessibleName(QStringLiteral("Status"));
    connect(m_status, &QComboBox::currentTextChanged, m_session, &ScheduleSession::setStatusFilter);
    row->addWidget(m_status);
    row->addWidget(new QWidget);
    // Search, trade and status are items 0 to 2, so the empty widget just added is 3.
    row->setGrowingItem(3);
    m_statusDate = new QLabel;
    m_statusDate->setObjectName(QStringLiteral("schedule.statusDate.text"));
    row->addWidget(m_statusDate);
    m_statusDateButton = new QToolButton;
    m_statusDateButton->setObjectName(QStringLiteral("schedule.statusDate"));
    m_statusDateButton->setToolTip(QStringLiteral("Stichtag ändern"));
    m_statusDateButton->setAccessibleName(QStringLiteral("Stichtag ändern"));
    m_statusDateButton->setAutoRaise(true);
    m_statusDateButton->setCursor(Qt::PointingHandCursor);
    m_statusDateButton->setIconSize(QSize(20, 20));
    connect(m_statusDateButton, &QToolButton::clicked, this, &ProjectSchedulePage::pickStatusDate);
    row->addWidget(m_statusDateButton);
}

// Sets the colours and fonts that depend on the theme alone. It can be repeated at will, as it
// replaces styles and icons and creates no widgets, but the header and filter bar must have been
// built before.
void ProjectSchedulePage::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    const QString surface = QStringLiteral("background: %1;").arg(css(t.surface));
    m_header->setStyleSheet(
        QStringLiteral("#schedule\\.header { %1 border-bottom: 1px solid %2; }").arg(surface, css(t.border)));
    m_filterBar->setStyleSheet(
        QStringLiteral("#schedule\\.filters { %1 border-bottom: 1px solid %2; }").arg(surface, css(t.border)));
    pageStyle(m_title, 20, 900, t.text);
    pageStyle(m_subtitle, 11.5, 400, t.textMuted);
    pageStyle(m_statusDate, 11.5, 400, t.textMuted);
    m_statusDateButton->setIcon(ZarnIcons::icon(QStringLiteral("edit_calendar"), 20, t.textMuted.toQColor()));
    m_searchIcon->setIcon(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()));
    for (int i = 0; i < m_tiles.size(); ++i) {
        QWidget* tile = m_tiles[i];
        // The first arg takes the lowest marker, %1, for the tile's number; the two strings then
        // fill %2 and %3. The number is part of the selector, so each sheet matches its own tile
        // and not the labels within.
        tile->setStyleSheet(QStringLiteral("#schedule\\.tile\\.%1 { background: %2; border: 1px solid %3; "
                                           "border-radius: 10px; }")
                                .arg(i)
                                .arg(css(t.surfaceAlt), css(t.border)));
        tile->findChild<QLabel*>(QStringLiteral("icon"))
            ->setPixmap(
                ZarnIcons::pixmap(pageText(pageTiles[i].icon), 20, pageTileColor(pageTiles[i]), devicePixelRatioF()));
        pageStyle(m_tileNumbers[i], 15, 900, t.text);
        auto* label = tile->findChild<ZarnElidedLabel*>(QStringLiteral("label"));
        label->setFont(zarnFont(9.5, 400));
        label->setInk(t.textMuted.toQColor());
    }
    // Walks the labels of the failure page, of which the title is told apart by its object name;
    // others get the smaller muted style.
    for (QLabel* label : m_failure->findChildren<QLabel*>()) {
        const bool title = label->objectName() == QLatin1String("schedule.failure.title");
        pageStyle(label, title ? 15 : 11.5, title ? 800 : 400, title ? t.text : t.textMuted);
    }
}

// The subtitle changes at once, while the tasks follow when the session reports them. Dialogs
// opened from here on use the new id.
void ProjectSchedulePage::setProject(ScheduleProject project)
{
    m_project = std::move(project);
    m_subtitle->setText(subtitle(m_project));
    m_session->setProject(m_project.id);
}

void ProjectSchedulePage::say(const QString& text, int milliseconds) const
{
    if (m_host.showSnack)
        m_host.showSnack(text, milliseconds);
}

// Runs on each change of the session and sets the page from the session's present state. The flags
// in `what` decide just one thing, whether the settings go to the host; the rest is refreshed in
// full.
void ProjectSchedulePage::rebuild(ScheduleChanges what)
{
    // Comes before the early returns below, so a setting changed while loading or after a failure
    // still reaches the host.
    if (m_host.keepSettings &&
        (what & (ScheduleChange::filters | ScheduleChange::view | ScheduleChange::statusDate | ScheduleChange::chart)))
        m_host.keepSettings(m_session->settings());
    // Loading is tested before the error, so a retry shows the skeleton even if an earlier error
    // were still set. The content page keeps its old widgets behind the other states until the
    // next full pass.
    if (m_session->loading()) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (m_session->loadError()) {
        m_failureText->setText(*m_session->loadError());
        m_states->setCurrentIndex(1);
        return;
    }
    m_states->setCurrentIndex(2);
    const ScheduleViewSettings& settings = m_session->settings();
    const bool hasTasks = !m_session->tasks().isEmpty();
    m_baseline->setText(m_session->baseline() ? QStringLiteral("Neuer Basisplan")
                                              : QStringLiteral("Basisplan speichern"));
    // Saving a baseline, recalculating and exporting need at least one task. Rough plan and new
    // task stay enabled, as they are the ways out of an empty schedule.
    m_baseline->setEnabled(hasTasks);
    m_recalc->setEnabled(hasTasks);
    m_pdf->setEnabled(hasTasks);

    const std::optional<QString> lock = m_session->lock();
    m_lock->setVisible(lock.has_value());
    m_lockText->setText(lock.value_or(QString()));

    // The filter bar follows the session without telling it back.
    m_filling = true;
    const QStringList trades = m_session->trades();
    QStringList shownTrades;
    for (int i = 0; i < m_trade->count(); ++i)
        shownTrades.append(m_trade->itemText(i));
    // The entries are replaced only when they differ, so an ordinary change such as a typed search
    // letter leaves the list alone, even if it is open.
    if (shownTrades != trades) {
        m_trade->clear();
        m_trade->addItems(trades);
    }
    // Must follow the refill, since a fixed list can select only an entry it already has; a text
    // it lacks leaves the selection as it is.
    m_trade->setCurrentText(m_session->shownTradeFilter());
    m_status->setCurrentText(settings.statusFilter);
    // Setting the text moves the cursor to its end. As typing itself leads back here through the
    // session, the comparison keeps the cursor in place when someone edits the middle of the text.
    if (m_search->text() != settings.search)
        m_search->setText(settings.search);
    m_filling = false;
    m_statusDate->setText(QStringLiteral("Stichtag ") + ScheduleDisplay::dateText(settings.statusDate));

    const ZarnThemeTokens& t = zarn();
    for (int i = 0; i < m_chips.size(); ++i) {
        QToolButton* chip = m_chips[i];
        // The chips form no button group: exactly the one whose index equals the session's view is
        // checked here, and the others are unchecked in the same pass.
        const bool chosen = i == settings.view;
        chip->setChecked(chosen);
        chip->setIcon(
            ZarnIcons::icon(pageText(pageViewChips[i].icon), 16, (chosen ? t.accent : t.textMuted).toQColor()));
        QColor tint = t.accent.toQColor();
        tint.setAlphaF(0.10f);
        QColor edge = t.accent.toQColor();
        edge.setAlphaF(0.35f);
        chip->setFont(zarnFont(12.5, chosen ? 700 : 600));
        chip->setStyleSheet(
            chosen ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 16px; "
                                    "padding: 5px 12px; color: %3; }")
                         .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb), css(t.text))
                   : QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 16px; "
                                    "padding: 5px 12px; color: %3; }")
                         .arg(css(t.surface), css(t.border), css(t.textMuted)));
    }
    // Last, because the views draw on the same settings and may replace the current widget.
    showView(m_session->overview());
}

// Writes the five figures, then fills one of three widgets: the chart, the review list shared by
// views 1 to 4, or the empty text. The figures are set first and so stay current even where a view
// has nothing to show.
void ProjectSchedulePage::showView(const ScheduleOverview& overview)
{
    const ScheduleFigures& f = overview.figures;
    // Matches pageTiles entry by entry: tasks, overdue, milestones, the next days, findings.
    const int numbers[] = {f.tasks, f.overdue, f.milestones, f.nextDays, f.findings};
    for (int i = 0; i < 5; ++i)
        m_tileNumbers[i]->setText(QString::number(numbers[i]));

    const ScheduleViewSettings& settings = m_session->settings();
    const auto empty = [this](const PageEmptyText& text, const QString& actionLabel, std::function<void()> action) {
        // A widget takes no second layout while it has one, so the old one goes first. Deleting a
        // layout leaves its widgets alive, which is why they are deleted separately in the next
        // step.
        delete m_empty->layout();
        // Direct children suffice, since each takes its own children along. A recursive search
        // would list those too and delete them twice.
        qDeleteAll(m_empty->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        auto* column = new QVBoxLayout(m_empty);
        QList<QWidget*> actions;
        // An empty function means there is nothing to offer, and the block appears without a
        // button.
        if (action) {
            QPushButton* button = ZarnForm::button(QStringLiteral("schedule.empty.action"), actionLabel,
                                                   QStringLiteral("filled"), QString(), m_empty);
            connect(button, &QPushButton::clicked, this, std::move(action));
            actions.append(button);
        }
        QColor muted = zarn().textMuted.toQColor();
        muted.setAlphaF(0.45f);
        auto* block = new ZarnEmptyState(ZarnIcons::icon(pageText(text.icon), 48, muted), pageText(text.title),
                                         pageText(text.text), actions, {}, std::nullopt, m_empty);
        block->setObjectName(QStringLiteral("schedule.empty.block"));
        column->addStretch(1);
        column->addWidget(block, 0, Qt::AlignHCenter);
        column->addStretch(2);
        m_views->setCurrentWidget(m_empty);
    };
    // A review view's rows; false when it has none ("Soll / Ist" then shows an empty list).
    const auto list = [this, &overview](int view) {
        const QList<ScheduleReviewRow> rows = m_session->reviewRows(view, overview);
        // View 1 counts as filled even with no rows, because its empty text speaks of a missing
        // baseline and would be wrong once one exists.
        if (rows.isEmpty() && view != 1)
            return false;
        m_review->setRows(rows);
        m_views->setCurrentWidget(m_review);
        return true;
    };
    switch (settings.view) {
    case 0:
        if (overview.filtered.isEmpty()) {
            // Goes through the header button, so both ways into the rough plan share one handler
            // and its enabled state.
            empty(pageNoTasks, QStringLiteral("Grobplan aus Gewerken"), [this] { m_rough->click(); });
            return;
        }
        {
            // The chart gets the filtered tasks to show and the full list beside them, along with
            // all dependencies, which may point to tasks the filter hides.
            GanttSnapshot snapshot;
            snapshot.shownTasks = overview.filtered;
            snapshot.allTasks = m_session->tasks();
            snapshot.dependencies = m_session->dependencies();
            snapshot.summaries = m_session->summaries();
            snapshot.statusDate = settings.statusDate;
            snapshot.scale = settings.scale;
            snapshot.colorByTrade = settings.colorByTrade;
            m_chart->setSnapshot(std::move(snapshot));
        }
        m_views->setCurrentWidget(m_chart);
        return;
    case 1:
        if (!m_session->baseline()) {
            // Offers to save only if there are tasks, the same condition that enables the header's
            // button. Both branches are spelled out as std::function because a lambda and an empty
            // function have no common type for the conditional.
            empty(pageNoBaseline, QStringLiteral("Basisplan speichern"),
                  m_session->tasks().isEmpty() ? std::function<void()>()
                                               : std::function<void()>([this] { m_session->saveBaseline(); }));
            return;
        }
        // The result can be ignored: for view 1 the list is shown in every case.
        list(1);
        return;
    case 2:
        if (!list(2))
            empty(pageNoLookahead, {}, {});
        return;
    case 3:
        if (!list(3))
            empty(pageNoMilestones, {}, {});
        return;
    // Takes view 4 and also any number outside the known range, so that stored settings with an
    // odd value still show something.
    default:
        if (!list(4))
            empty(pageNoFindings, {}, {});
        return;
    }
}

// The session prepares the form and the choice lists and then calls back. The dialog is built in
// that callback, and its result goes to saveTask when it is accepted.
void ProjectSchedulePage::openEditor(const std::optional<QString>& taskId)
{
    // The callback may run after the page is gone. The guarded pointer turns null in that case,
    // where a captured `this` would dangle.
    const QPointer<ProjectSchedulePage> self(this);
    m_session->openEditor(taskId, [self](ScheduleEditorOpening opening) {
        if (!self)
            return;
        auto* editor = new ScheduleTaskEditor(self->m_project.id, opening.form, self->m_session->tasks(),
                                              opening.lists.tradeNames, opening.lists.companyNames, self);
        // The dialog frees itself after closing. Qt defers that to the event loop, so the form can
        // still be read in the accepted handler.
        editor->setAttribute(Qt::WA_DeleteOnClose);
        connect(editor, &QDialog::accepted, self, [self, editor] {
            if (self)
                self->m_session->saveTask(editor->form());
        });
        // Runs before the dialog opens, so whoever set the callback gets the finished editor while
        // it is still hidden.
        if (self->editorShown)
            self->editorShown(*editor);
        // Opens the dialog modally and returns at once. Nothing after this line could rely on an
        // answer, which is why saving hangs on the accepted signal.
        editor->open();
    });
}

void ProjectSchedulePage::openRoughPlan()
{
    // A host without a source gives a default one, and the session is asked to prepare the form
    // all the same.
    const RoughPlanSource source = m_host.roughPlanSource ? m_host.roughPlanSource() : RoughPlanSource();
    const QPointer<ProjectSchedulePage> self(this);
    m_session->prepareRoughPlan(source, [self](RoughPlanForm form) {
        if (!self)
            return;
        auto* dialog = new RoughPlanDialog(std::move(form), self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Connected with the page as receiver, so the link ends with the page; cancelling the
        // dialog creates nothing.
        connect(dialog, &QDialog::accepted, self, [self, dialog] {
            if (self)
                self->m_session->createRoughPlan(dialog->form());
        });
        if (self->roughPlanShown)
            self->roughPlanShown(*dialog);
        dialog->open();
    });
}

// Asks before a task is removed. Nothing is deleted here: the confirm button accepts the dialog,
// and that signal calls the session.
void ProjectSchedulePage::askDelete(const QString& taskId)
{
    // Stops before any question is asked, so the user does not confirm a deletion that cannot go
    // ahead.
    if (m_session->blocked())
        return;
    // The id comes from the chart's snapshot and may no longer belong to a task; then there is
    // nothing to ask about.
    const std::optional<ScheduleTask> task = m_session->task(taskId);
    if (!task)
        return;
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("schedule.delete"), QStringLiteral("delete"),
                              QColor(0xD9, 0x4A, 0x4A), QStringLiteral("Vorgang löschen?"), 440);
    frame.addText(scheduleDeleteQuestion(*task), QStringLiteral("schedule.delete.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("schedule.delete.cancel"), QStringLiteral("text"));
    QPushButton* confirm =
        frame.addButton(QStringLiteral("Löschen"), QStringLiteral("schedule.delete.confirm"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    const QPointer<ScheduleSession> session(m_session);
    // The id is captured by value, because the reference passed in need not outlive this method
    // while the dialog stays open. The session is the receiver, so the removal does not depend on
    // the page.
    connect(dialog, &QDialog::accepted, m_session, [session, taskId] {
        if (session)
            session->removeTask(taskId);
    });
    frame.open();
}

void ProjectSchedulePage::pickStatusDate()
{
    ZarnDateRequest request;
    request.parent = this;
    request.helpText = QStringLiteral("Stichtag ändern");
    request.initial = m_session->settings().statusDate;
    // Limits the choice to 1 January 2000 through 1 January 2100.
    request.first = QDate(2000, 1, 1);
    request.last = QDate(2100, 1, 1);
    request.name = QStringLiteral("schedule.statusDate.picker");
    const QPointer<ProjectSchedulePage> self(this);
    // The day comes back as a return value, so the page waits here and can be destroyed meanwhile.
    // That is why `self` is tested first: m_session must not be read from a deleted page. Without
    // a chosen day the status date stays as it was.
    const std::optional<QDate> day = ZarnDatePickers::instance()->pickDate(request);
    if (self && day)
        m_session->setStatusDate(*day);
}
