/*
 * Shows the plans of the active project as a filtered list of cards that open into revision tables
 * and can be reordered by dragging. Changes to filters, workspace or theme end in
 * scheduleRefresh(), whose queued refresh() reads the visible plans into m_shown and lets
 * arrange() place the cards near the scrolled view. m_shown and m_rects run in parallel, and a
 * card's index points into both, which is what drag and drop relies on. Cards keep a copy of the
 * plan for display, but their buttons and menus look the plan up again before they act.
 */
#include "shell/plans/plan_manager_page.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/shell_bim.h"
#include "shell/plans/shell_plan_reading.h"
#include "shell/plans/shell_plans.h"
#include "shell/plans/shell_room_book.h"
#include "shell/shell_context.h"

#include <QAction>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// Marks a drag as coming from a card's handle. The data is the card's index in the shown list as
// decimal text.
const QString dragFormat = QStringLiteral("application/x-zarnova-plan-index");
const QString dot = QStringLiteral("  ·  ");

// Opaque ARGB values for the "AKTUELL" pill, which keeps this pair of colours in each theme.
constexpr quint32 currentFill = 0xFFE9F5EDu;
constexpr quint32 currentInk = 0xFF194D23u;

// The green of the current revision, lightened only where a dark background needs it.
QColor currentRevisionInk()
{
    // Checked against surfaceAlt because the revision table, where this ink is used, has that
    // background.
    return ZarnThemeFactory::readableOn(zarnArgb(currentInk), zarn().surfaceAlt).toQColor();
}

// Fills the box and is compared with its content on each refresh, so it has to return the same
// order every time. The entry that switches the filter off comes first, which is where syncFilter
// falls back to.
QStringList disciplineOptions()
{
    return {PlanManagerFilters::allDisciplines, QStringLiteral("Architektur"), QStringLiteral("Tragwerk"),
            QStringLiteral("Elektro"),          QStringLiteral("Sanitär"),     QStringLiteral("Heizung"),
            QStringLiteral("Lüftung")};
}

// Holds both ids, so equal plan ids in two projects do not share a card: project p1 and plan 7
// give "p1::7".
QString planKey(const QString& projectId, const QString& planId)
{
    return projectId + QStringLiteral("::") + planId;
}

// Takes a pointer to a theme colour and reads the theme at the time of the call. The result is a
// plain colour, so callers have to ask again after a theme change.
QColor ink(ZarnColor ZarnThemeTokens::*role)
{
    return (zarn().*role).toQColor();
}

// Sets the property the page's style sheet selects by. It is set while a widget is being built,
// because Qt does not match selectors anew when a property changes later.
void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("pm", QString::fromLatin1(role));
}

// Made without a parent; the layout it is added to gives it one.
QLabel* label(const QString& text, const char* role)
{
    auto* l = new QLabel(text);
    setRole(l, role);
    return l;
}

// The pixmap has its colour baked in, so an icon that outlives a theme change must be drawn again
// with setIcon.
QLabel* iconLabel(const QString& name, int px, const QColor& color)
{
    auto* l = new QLabel;
    l->setFixedSize(px, px);
    l->setPixmap(ZarnIcons::pixmap(name, px, color, l->devicePixelRatioF()));
    return l;
}

void setIcon(QLabel* l, const QString& name, int px, const QColor& color)
{
    l->setPixmap(ZarnIcons::pixmap(name, px, color, l->devicePixelRatioF()));
}

// Puts the colours and the text scale of the moment into fixed style rules. It has to be built and
// set again whenever the theme changes, which restyle() does.
QString pageStyleSheet()
{
    const ZarnThemeTokens& t = zarn();
    const double s = ZarnThemeContext::instance().textScale();
    // Scales a font size and rounds it to whole pixels: 12 at a scale of 1.25 gives 15px, and 11.5
    // at 1.0 gives 12px.
    auto px = [s](double size) { return QString::number(qRound(size * s)) + QStringLiteral("px"); };
    QString css;
    css += QStringLiteral("QLabel[pm] { background: transparent; }\n");
    css +=
        QStringLiteral("*[pm=\"title\"] { color: %1; font-size: %2; font-weight: 700; }\n").arg(::css(t.text), px(20));
    css += QStringLiteral("*[pm=\"muted\"] { color: %1; }\n").arg(::css(t.textMuted));
    css += QStringLiteral("*[pm=\"count\"] { color: %1; font-weight: 600; }\n").arg(::css(t.textMuted));
    css += QStringLiteral("*[pm=\"cardTitle\"] { color: %1; font-size: %2; font-weight: 700; }\n")
               .arg(::css(t.text), px(14));
    css += QStringLiteral("*[pm=\"subtitle\"] { color: %1; font-size: %2; }\n").arg(::css(t.textMuted), px(12));
    css += QStringLiteral("*[pm=\"cell\"] { color: %1; font-size: %2; }\n").arg(::css(t.text), px(12));
    css += QStringLiteral("*[pm=\"current\"] { color: %1; font-size: %2; font-weight: 600; }\n")
               .arg(currentRevisionInk().name(), px(12));
    css += QStringLiteral("*[pm=\"archive\"] { color: %1; font-size: %2; }\n").arg(::css(t.textMuted), px(12));
    css += QStringLiteral("QComboBox[pm=\"filter\"] { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 6px; padding: 2px 8px; font-size: %4; min-height: 20px; }\n")
               .arg(::css(t.text), ::css(t.surface), ::css(t.border), px(11.5));
    css += QStringLiteral("QComboBox[pm=\"project\"] { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 8px; padding: 4px 10px; min-height: 22px; }\n"
                          "QComboBox[pm]::drop-down { border: none; width: 18px; }\n")
               .arg(::css(t.text), ::css(t.surface), ::css(t.border));
    css += QStringLiteral("QFrame[pm=\"revisions\"] { background: %1; border: none; border-radius: 6px; }\n")
               .arg(::css(t.surfaceAlt));
    css += QStringLiteral("QFrame[pm=\"indicator\"] { background: %1; border: none; }\n").arg(::css(t.accent));
    css += QStringLiteral("QToolButton[pm=\"menu\"] { background: transparent; border: none; padding: 2px; }\n"
                          "QToolButton[pm=\"menu\"]::menu-indicator { image: none; }\n");
    return css;
}

// The entries of a card's menu; the name ends the entry's object name.
enum class CardAction { cad, edit, revision, remove };

// The names become part of the object names of the menu entries, so changing one breaks whatever
// finds an entry by name. Note that remove is called "delete" there.
QString cardActionName(CardAction kind)
{
    switch (kind) {
    case CardAction::cad:
        return QStringLiteral("cad");
    case CardAction::edit:
        return QStringLiteral("edit");
    case CardAction::revision:
        return QStringLiteral("revision");
    case CardAction::remove:
        return QStringLiteral("delete");
    }
    return {};
}

// The handle a card is moved by: the drag starts at once on press.
class DragHandle : public QLabel {
public:
    explicit DragHandle(std::function<void()> pressed) : m_pressed(std::move(pressed))
    {
        setObjectName(QStringLiteral("plan.dragHandle"));
        setToolTip(QStringLiteral("Plan verschieben"));
        setCursor(Qt::OpenHandCursor);
        setFixedSize(22, 28);
        setAlignment(Qt::AlignCenter);
    }

protected:
    // Other buttons keep the label's normal handling. The left press is accepted, so it does not
    // travel on to the card below.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QLabel::mousePressEvent(event);
        event->accept();
        // Runs the complete drag before it returns, as the page starts it with QDrag::exec;
        // nothing that depends on the old state should be put after it.
        if (m_pressed)
            m_pressed();
    }

private:
    std::function<void()> m_pressed;
};

} // namespace

// ---------------------------------------------------------------------------------------------

// One plan of the list. It holds the plan's ids and looks the plan up when one of its controls
// is used; what it shows is set by showPlan and only touched where that changed.
class PlanManagerCard : public QFrame {
public:
    // Builds the controls without the plan's texts; showPlan fills them in. The ids are copied,
    // since the plan passed in belongs to a list that may be replaced. Page actions come in as
    // callbacks, so the card need not know the page.
    PlanManagerCard(ShellContext& context, const ProjectPlan& plan, std::function<void(PlanManagerCard*)> drag,
                    std::function<void()> resized)
        : m_context(context), m_projectId(plan.projectId), m_planId(plan.planId), m_resized(std::move(resized))
    {
        setObjectName(QStringLiteral("plans.card.") + plan.planId);
        setProperty("zarnCard", true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 12, 8);
        column->setSpacing(8);

        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        // The handle reports just a press; the lambda adds which card it belongs to.
        m_handle = new DragHandle([this, drag = std::move(drag)] { drag(this); });
        head->addWidget(m_handle);
        m_pdf = iconLabel(QStringLiteral("picture_as_pdf"), 26, ink(&ZarnThemeTokens::danger));
        head->addWidget(m_pdf);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_titleRow = new QHBoxLayout;
        m_titleRow->setSpacing(6);
        m_title = new ZarnElidedLabel;
        m_title->setObjectName(QStringLiteral("plan.title"));
        // Its natural width, so the pills follow the title; it still cuts its text when narrow.
        m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setRole(m_title, "cardTitle");
        m_titleRow->addWidget(m_title, 0);
        // Hidden until placePills finds that the plan has no revision.
        m_noRevision = label(QStringLiteral("Keine Revision"), "muted");
        m_noRevision->hide();
        m_titleRow->addWidget(m_noRevision);
        // Takes up the free width at the end, so title and pills stay together on the left.
        m_titleRow->addStretch(1);
        texts->addLayout(m_titleRow);
        m_subtitle = new ZarnElidedLabel;
        m_subtitle->setObjectName(QStringLiteral("plan.subtitle"));
        setRole(m_subtitle, "subtitle");
        texts->addWidget(m_subtitle);
        head->addLayout(texts, 1);

        m_share = new QPushButton(QStringLiteral("Teilen"));
        m_share->setProperty("zarnKind", QStringLiteral("text"));
        m_share->setCursor(Qt::PointingHandCursor);
        // Looks the plan up at the moment of the click, since the displayed copy may be older than
        // the workspace. If the plan is gone the click does nothing.
        connect(m_share, &QPushButton::clicked, this, [this] {
            if (const std::optional<ProjectPlan> plan = livePlan())
                ShellPlans::showShareDialog(m_context, *plan);
        });
        head->addWidget(m_share);
        m_open = new QPushButton(QStringLiteral("Im Planviewer öffnen"));
        m_open->setProperty("zarnKind", QStringLiteral("outlined"));
        m_open->setCursor(Qt::PointingHandCursor);
        connect(m_open, &QPushButton::clicked, this, [this] {
            if (const std::optional<ProjectPlan> plan = livePlan())
                ShellPlans::openPlanViewer(m_context, *plan);
        });
        head->addWidget(m_open);

        // The name of the button and of its entries follows with the plan number in nameControls.
        m_menuButton = new QToolButton;
        m_menuButton->setToolTip(QStringLiteral("Planaktionen"));
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setIconSize(QSize(20, 20));
        m_menuButton->setCursor(Qt::PointingHandCursor);
        setRole(m_menuButton, "menu");
        m_menu = new QMenu(m_menuButton);
        addAction(QStringLiteral("DWG/DXF desselben Plans öffnen"), CardAction::cad);
        addAction(QStringLiteral("Plan bearbeiten"), CardAction::edit);
        addAction(QStringLiteral("Neue Revision hinzufügen"), CardAction::revision);
        m_menu->addSeparator();
        addAction(QStringLiteral("Plan löschen"), CardAction::remove);
        m_menuButton->setMenu(m_menu);
        head->addWidget(m_menuButton);

        m_chevron = new QLabel;
        m_chevron->setFixedSize(20, 20);
        head->addWidget(m_chevron);
        column->addLayout(head);
    }

    QString projectId() const { return m_projectId; }
    // Position in the page's shown list as of the last showPlan; it is what a drag carries as its
    // payload.
    int index() const { return m_index; }
    bool expanded() const { return m_expanded; }

    // Brings the card to the plan; only what changed is set again.
    void showPlan(const ProjectPlan& plan, const QString& building, const QString& level, int index, int theme)
    {
        // Feeds the pills, the date in the subtitle and the open button. It can be empty, and the
        // card then shows "Keine Revision" and cannot be opened.
        const std::optional<PlanRevision> current = ShellPlans::currentRevision(plan);
        // The readings arrive after the cards are made: a new scale refills the card's pills.
        QString pillKey = current ? current->revision : QString();
        if (current)
            if (const ShellPlansState* plans = m_context.findModuleState<ShellPlansState>())
                if (const auto reading = PlanReadingRepository::lookup(plans->planReadings, current->localPath))
                    pillKey += QLatin1Char('|') + reading->scaleReading.toString();
        // arrange() calls this for each placed card even while scrolling, so an unchanged card has
        // to return early. Whatever the card displays must be part of this comparison or of
        // samePlan; a new field left out would go on showing its old value.
        if (m_filled && theme == m_theme && index == m_index && building == m_building && level == m_level &&
            pillKey == m_pillKey && samePlan(plan, m_plan))
            return;
        m_filled = true;
        m_index = index;
        m_building = building;
        m_level = level;
        // Number and title with the dot between them, such as "A-101  ·  Grundriss".
        const QString title = plan.number + dot + plan.title;
        const QString subtitle =
            QStringList{plan.discipline, plan.planType, building, level, plan.planStatus}.join(dot) +
            QStringLiteral("  ·  Stand ") + ZarnFormat::date(current ? current->date : QString());
        // Texts are compared before they are set, which spares the labels an update when something
        // else in the plan changed.
        if (m_title->text() != title)
            m_title->setText(title);
        if (m_subtitle->text() != subtitle)
            m_subtitle->setText(subtitle);
        // The object names contain the plan number, so they are given on the first fill and again
        // when the number is edited.
        if (m_number != plan.number) {
            m_number = plan.number;
            nameControls();
        }
        m_open->setEnabled(current.has_value());

        // The pills are made anew when one of three things differs. The revision flag is compared
        // on its own because a revision with an empty label and no reading has the same empty key
        // as no revision at all. This has to come before m_theme is updated below, or a theme
        // change would no longer be noticed here.
        if (theme != m_theme || pillKey != m_pillKey || current.has_value() != m_hadRevision) {
            m_pillKey = pillKey;
            m_hadRevision = current.has_value();
            placePills(current);
        }
        if (theme != m_theme) {
            m_theme = theme;
            restyle();
        }

        // Joins the fields the revision table depends on into one string for comparison. The
        // control characters 0x1F after a field and 0x1E after a revision keep borders apart:
        // without them "1" and "23" would look like "12" and "3".
        QString revisionsKey;
        for (const PlanRevision& r : plan.revisions)
            revisionsKey += QStringList{r.id,
                                        r.revision,
                                        r.date,
                                        r.status,
                                        r.isCurrent ? QStringLiteral("1") : QString(),
                                        r.localPath.value_or(QString())}
                                .join(QChar(0x1F)) +
                            QChar(0x1E);
        // Belongs to the key because the table's icons are drawn in fixed theme colours; a new
        // theme thus rebuilds the table.
        revisionsKey += QString::number(m_theme);
        // Stored before the table is built, as buildRevisions reads m_plan.
        m_plan = plan;
        if (revisionsKey != m_revisionsKey) {
            m_revisionsKey = revisionsKey;
            // Only marked here. A closed card builds its table when it is opened, so plans that
            // nobody opens cost no table.
            m_revisionsStale = true;
        }
        if (m_expanded && m_revisionsStale)
            buildRevisions();
    }

    // Opens or closes the table and does nothing when the state already fits. The table is built
    // before it is shown, and the resized callback comes last, when the card's new height can be
    // measured.
    void setExpanded(bool expanded)
    {
        if (m_expanded == expanded)
            return;
        m_expanded = expanded;
        if (m_expanded && (m_revisionsStale || !m_revisions))
            buildRevisions();
        if (m_revisions)
            m_revisions->setVisible(m_expanded);
        setChevron();
        // The page places the cards itself, without a layout, so the ones below stay where they
        // are until it is told.
        if (m_resized)
            m_resized();
    }

protected:
    // A click on the card (not on one of its controls) opens or closes the revision table.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // With the table closed the whole card toggles; with it open just the part above it does.
        // If the table begins at y 60, a release at 40 closes the card and one at 80 is passed to
        // the base class.
        if (event->button() == Qt::LeftButton &&
            (!m_revisions || !m_revisions->isVisible() || event->position().y() < m_revisions->geometry().top())) {
            setExpanded(!m_expanded);
            event->accept();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    // Compares the fields the table needs and the file name, so a replaced file also updates the
    // stored copy of the plan.
    static bool sameRevision(const PlanRevision& a, const PlanRevision& b)
    {
        return a.id == b.id && a.revision == b.revision && a.date == b.date && a.status == b.status &&
               a.isCurrent == b.isCurrent && a.localPath == b.localPath && a.fileName == b.fileName;
    }

    // Covers plan fields the card uses; building and level are compared separately as labels. The
    // four-iterator form of std::equal makes lists of different length unequal, and a changed
    // order of revisions counts as a change too.
    static bool samePlan(const ProjectPlan& a, const ProjectPlan& b)
    {
        return a.number == b.number && a.title == b.title && a.discipline == b.discipline && a.planType == b.planType &&
               a.planStatus == b.planStatus &&
               std::equal(a.revisions.begin(), a.revisions.end(), b.revisions.begin(), b.revisions.end(), sameRevision);
    }

    // Finds the plan by its ids and returns a copy: findPlan gives a pointer, which would not
    // survive a dialog that changes the workspace while it is open.
    std::optional<ProjectPlan> livePlan() const
    {
        if (const ProjectPlan* plan = ShellPlans::findPlan(m_context, m_projectId, m_planId))
            return *plan;
        return std::nullopt;
    }

    // Stores the entry's name as action data for nameControls and ties the entry to its action.
    void addAction(const QString& text, CardAction kind)
    {
        QAction* action = m_menu->addAction(text);
        action->setData(cardActionName(kind));
        connect(action, &QAction::triggered, this, [this, kind] { runMenu(kind); });
    }

    // All entries look the plan up first, so a menu opened before the plan was deleted does
    // nothing afterwards.
    void runMenu(CardAction kind)
    {
        const std::optional<ProjectPlan> plan = livePlan();
        if (!plan)
            return;
        switch (kind) {
        case CardAction::cad: {
            const std::optional<PlanRevision> current = ShellPlans::currentRevision(*plan);
            // A plan without a revision hands over no path, and the entry stays usable.
            ShellBim::openPlanCad(m_context, current ? current->localPath : std::nullopt);
            break;
        }
        case CardAction::edit:
            ShellPlans::showEditPlanDialog(m_context, *plan);
            break;
        case CardAction::revision:
            ShellPlans::addPlanRevision(m_context, *plan);
            break;
        case CardAction::remove:
            ShellPlans::deletePlan(m_context, *plan);
            break;
        }
    }

    // Builds names such as "plan.menu.A-101.edit" from the plan number and the action's data.
    // Separators carry no data and are left out.
    void nameControls()
    {
        m_share->setObjectName(QStringLiteral("plan.share.") + m_number);
        m_open->setObjectName(QStringLiteral("plan.open.") + m_number);
        m_menuButton->setObjectName(QStringLiteral("plan.menu.") + m_number);
        for (QAction* action : m_menu->actions())
            if (!action->isSeparator())
                action->setObjectName(QStringLiteral("plan.menu.") + m_number + QLatin1Char('.') +
                                      action->data().toString());
    }

    // Replaces the pills by new ones for the given revision. It can run many times on one card, so
    // the old pills are deleted first.
    void placePills(const std::optional<PlanRevision>& current)
    {
        delete m_scalePill;
        delete m_revisionPill;
        delete m_currentPill;
        // Cleared before the early return below, or a plan that lost its revision would keep
        // pointers to deleted widgets.
        m_scalePill = nullptr;
        m_revisionPill = nullptr;
        m_currentPill = nullptr;
        m_noRevision->setVisible(!current);
        if (!current)
            return;
        // May be null, and the place of the other pills depends on it.
        m_scalePill = ShellPlanReading::planScalePill(m_context, *current, this);
        m_revisionPill = ShellPlans::revisionPill(current->revision, this);
        m_revisionPill->setObjectName(QStringLiteral("plan.revisionPill"));
        m_currentPill = ShellPlans::statusPill(QStringLiteral("AKTUELL"), QColor::fromRgba(currentFill),
                                               QColor::fromRgba(currentInk), this);
        m_currentPill->setObjectName(QStringLiteral("plan.currentPill"));
        // Position 0 is the title. With a scale pill the order is scale 1, revision 2, current 3;
        // without it revision 1, current 2. Either way they land in front of the hidden label and
        // the stretch.
        int at = 1;
        if (m_scalePill)
            m_titleRow->insertWidget(at++, m_scalePill);
        m_titleRow->insertWidget(at++, m_revisionPill);
        m_titleRow->insertWidget(at, m_currentPill);
        // Applies the style sheet now and not at the first show, because the page measures the
        // card's height before it shows it.
        m_revisionPill->ensurePolished();
        m_currentPill->ensurePolished();
    }

    // Redraws what the style sheet cannot recolour: pixmaps and icons with a fixed colour.
    void restyle()
    {
        setIcon(m_handle, QStringLiteral("drag_indicator"), 20, ink(&ZarnThemeTokens::textMuted));
        setIcon(m_pdf, QStringLiteral("picture_as_pdf"), 26, ink(&ZarnThemeTokens::danger));
        m_menuButton->setIcon(ZarnIcons::icon(QStringLiteral("more_vert"), 20, ink(&ZarnThemeTokens::text)));
        setChevron();
    }

    // Used by both the theme change and the opening of the card, so the arrow always fits
    // m_expanded and the current colour.
    void setChevron()
    {
        setIcon(m_chevron, m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                ink(&ZarnThemeTokens::textMuted));
    }

    // The revision table, built when the card opens and again when the revisions change.
    void buildRevisions()
    {
        // Rebuilds the whole table from m_plan instead of changing single rows. The old frame
        // takes its labels and buttons with it.
        m_revisionsStale = false;
        delete m_revisions;
        m_revisions = new QFrame(this);
        m_revisions->setObjectName(QStringLiteral("plan.revisions"));
        setRole(m_revisions, "revisions");
        auto* grid = new QGridLayout(m_revisions);
        grid->setContentsMargins(12, 8, 12, 8);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(6);
        const QStringList heads{QStringLiteral("REVISION"), QStringLiteral("DATUM"), QStringLiteral("STATUS"),
                                QStringLiteral("VERSION")};
        for (int c = 0; c < heads.size(); ++c)
            grid->addWidget(ZarnTable::head(heads.at(c)), 0, c);
        grid->setColumnStretch(0, 2);
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 2);
        grid->setColumnStretch(3, 3);
        // The message spans five columns: the four with headings and the one for the open buttons,
        // which has none.
        if (m_plan.revisions.isEmpty())
            grid->addWidget(label(QStringLiteral("Keine Revision"), "muted"), 1, 0, 1, 5);
        for (int i = 0; i < m_plan.revisions.size(); ++i) {
            const PlanRevision& r = m_plan.revisions.at(i);
            // Row 0 holds the headings, so the first revision goes into row 1.
            const int row = i + 1;
            grid->addWidget(label(QStringLiteral("Rev. ") + r.revision, "cell"), row, 0);
            grid->addWidget(label(ZarnFormat::date(r.date), "cell"), row, 1);
            grid->addWidget(label(r.status, "cell"), row, 2);
            auto* version = new QHBoxLayout;
            version->setSpacing(6);
            // The row's own flag: the table shows what is marked, not the card's fallback.
            const bool isCurrent = r.isCurrent;
            version->addWidget(isCurrent ? iconLabel(QStringLiteral("check_circle"), 16, currentRevisionInk())
                                         : iconLabel(QStringLiteral("history"), 16, ink(&ZarnThemeTokens::textMuted)));
            version->addWidget(isCurrent ? label(QStringLiteral("Aktuelle Revision"), "current")
                                         : label(QStringLiteral("Archiv"), "archive"));
            version->addStretch(1);
            grid->addLayout(version, row, 3);
            auto* open = new QPushButton(QStringLiteral("Öffnen"));
            open->setObjectName(QStringLiteral("plan.revision.open.") + r.id);
            open->setProperty("zarnKind", QStringLiteral("text"));
            open->setCursor(Qt::PointingHandCursor);
            // A path that is missing or blank leaves the button visible but switched off.
            open->setEnabled(!r.localPath.value_or(QString()).trimmed().isEmpty());
            // The id is captured and not the revision itself, because r refers into m_plan, which
            // showPlan overwrites. The click searches the live plan and does nothing if the
            // revision has been removed.
            const QString revisionId = r.id;
            connect(open, &QPushButton::clicked, this, [this, revisionId] {
                const std::optional<ProjectPlan> plan = livePlan();
                if (!plan)
                    return;
                for (const PlanRevision& revision : plan->revisions)
                    if (revision.id == revisionId) {
                        ShellPlans::openPlanViewer(m_context, *plan, revision);
                        return;
                    }
            });
            grid->addWidget(open, row, 4);
        }
        // Appended below the head row, the only other item in the card's column.
        layout()->addWidget(m_revisions);
        m_revisions->setVisible(m_expanded);
    }

    ShellContext& m_context;
    QString m_projectId;
    QString m_planId;
    // Tells the page that the card's height has changed; may be empty.
    std::function<void()> m_resized;
    QString m_number;
    QString m_building;
    QString m_level;
    // False until the first showPlan, so a new card is filled even if the plan happens to equal
    // the empty defaults.
    bool m_filled = false;
    // The plan as last shown: the basis for comparison and for the revision table. Actions use
    // livePlan() instead.
    ProjectPlan m_plan;
    int m_index = 0;
    // Theme generation the card was last drawn for; -1 means not drawn yet.
    int m_theme = -1;
    bool m_expanded = false;
    bool m_hadRevision = false;
    // True means the table, if there is one, no longer matches m_plan. It starts true because
    // nothing has been built yet.
    bool m_revisionsStale = true;
    QString m_pillKey;
    QString m_revisionsKey;
    DragHandle* m_handle = nullptr;
    QLabel* m_pdf = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    ZarnElidedLabel* m_title = nullptr;
    ZarnElidedLabel* m_subtitle = nullptr;
    QLabel* m_noRevision = nullptr;
    // The three pills are made and deleted together in placePills; this one can be null even when
    // the others exist.
    QWidget* m_scalePill = nullptr;
    QWidget* m_revisionPill = nullptr;
    QWidget* m_currentPill = nullptr;
    QPushButton* m_share = nullptr;
    QPushButton* m_open = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_chevron = nullptr;
    // Null until the card is opened for the first time.
    QFrame* m_revisions = nullptr;
};

// The column of cards: takes the drops of a card's handle and shows where it would land.
class PlanManagerList : public QWidget {
public:
    // Has no layout: the page sets the geometry of the cards, and the indicator floats above them
    // as a plain child.
    explicit PlanManagerList(PlanManagerPage& page) : m_page(page)
    {
        setObjectName(QStringLiteral("plans.list"));
        setAcceptDrops(true);
        m_indicator = new QFrame(this);
        setRole(m_indicator, "indicator");
        m_indicator->setFixedHeight(2);
        m_indicator->hide();
    }

protected:
    // A foreign drag is ignored, so neither the drop cursor nor the line appears for it.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!accepts(event))
            return event->ignore();
        event->acceptProposedAction();
        showIndicator(event->position().toPoint().y());
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!accepts(event))
            return event->ignore();
        event->acceptProposedAction();
        showIndicator(event->position().toPoint().y());
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { m_indicator->hide(); }
    void resizeEvent(QResizeEvent* event) override
    {
        // A new width changes the width of each card, so they are placed again at once. arrange()
        // may in turn raise the minimum height; as it does so only when the value differs, the two
        // do not keep calling each other.
        QWidget::resizeEvent(event);
        m_page.arrange();
    }
    void dropEvent(QDropEvent* event) override
    {
        // Hidden before anything else, because a drop is not followed by a leave event and the
        // line would remain.
        m_indicator->hide();
        if (!accepts(event))
            return event->ignore();
        event->acceptProposedAction();
        bool ok = false;
        // Reads the index back from its decimal text; data that is not a number moves nothing.
        const int oldIndex = event->mimeData()->data(dragFormat).toInt(&ok);
        if (ok)
            m_page.movePlan(oldIndex, m_page.dropIndexAt(event->position().toPoint().y()));
    }

private:
    // An index means something only in the list it was taken from. The source must therefore be
    // this page or a widget in it; drags from other programs have no source, and those of another
    // page fail the ancestor test.
    bool accepts(const QDropEvent* event) const
    {
        return event->mimeData()->hasFormat(dragFormat) && event->source() &&
               (event->source() == &m_page || m_page.isAncestorOf(qobject_cast<QWidget*>(event->source())));
    }

    // Raised each time, since cards created after the indicator would otherwise cover it.
    void showIndicator(int y)
    {
        m_indicator->setGeometry(0, m_page.dropLineY(m_page.dropIndexAt(y)), width(), 2);
        m_indicator->show();
        m_indicator->raise();
    }

    PlanManagerPage& m_page;
    QFrame* m_indicator = nullptr;
};

// ---------------------------------------------------------------------------------------------

PlanManagerPage::PlanManagerPage(ShellContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("plans.manager"));
    setProperty("moduleIndex", 2);
    // Without a module state in the context the page brings its own, so the filters work in both
    // cases. It must exist before the first refresh below, which reads them.
    if (!m_context.findModuleState<ShellPlansState>())
        m_ownFilters = std::make_unique<ShellPlansState>();
    setStyleSheet(pageStyleSheet());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(14);
    column->addWidget(buildHead());
    // Stays empty until refresh() puts the reading banner in, so the banner can come and go
    // without touching the rest of the column.
    m_bannerHost = new QVBoxLayout;
    m_bannerHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerHost);
    column->addWidget(buildChoiceRow());
    column->addWidget(buildFilterRow());

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("plans.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#plans.list { background: transparent; }"));
    m_list = new PlanManagerList(*this);
    // Made before the list goes into the scroll area, because a resize of the list runs arrange(),
    // which uses this label.
    m_empty = label(QStringLiteral("Keine Pläne für diese Auswahl."), "muted");
    m_empty->setObjectName(QStringLiteral("plans.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setParent(m_list);
    m_empty->hide();
    m_scroll->setWidget(m_list);
    // Scrolling brings rows near the view that may have no card yet, so each step places the cards
    // again.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { arrange(); });
    column->addWidget(m_scroll, 1);

    // Changes announced by the context lead to a queued refresh, not a direct one.
    m_context.followRedraws(this, [this] { scheduleRefresh(); });
    // Raising the generation is how the theme change reaches the cards: each compares the number
    // with the one it was last drawn for, also if it is hidden now and shown much later.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        ++m_themeGeneration;
        scheduleRefresh();
    });
    // Called directly this once, so the page already has its content when it is first shown.
    refresh();
}

PlanManagerPage::~PlanManagerPage() = default;

// Asks the context each time and keeps no reference. The page's own state exists only if the
// context had none at construction, so a state that was there then has to stay.
ShellPlansState& PlanManagerPage::filters()
{
    if (ShellPlansState* own = m_context.findModuleState<ShellPlansState>())
        return *own;
    return *m_ownFilters;
}

QWidget* PlanManagerPage::buildHead()
{
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("Planmanager"), "title"));
    texts->addWidget(label(QStringLiteral("Zentrale Planablage · Revisionen · Freigaben · Planviewer"), "muted"));
    row->addLayout(texts, 1);
    // On a narrow window the buttons wrap onto further lines instead of widening the page.
    auto* buttons = new ZarnFlowLayout(10, Qt::AlignRight);
    row->addLayout(buttons);
    // Returns the button, so that each caller connects its own action to it.
    const auto addButton = [head, buttons](const QString& text, const QString& name, const QString& kind) {
        auto* button = new QPushButton(text, head);
        button->setObjectName(name);
        button->setProperty("zarnKind", kind);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
        return button;
    };
    connect(addButton(QStringLiteral("DWG/DXF öffnen"), QStringLiteral("plans.openCad"), QStringLiteral("outlined")),
            &QPushButton::clicked, this, [this] { ShellBim::pickCadFile(m_context); });
    connect(addButton(QStringLiteral("Pläne lesen"), QStringLiteral("plans.read"), QStringLiteral("outlined")),
            &QPushButton::clicked, this, [this] { ShellPlanReading::readAllPlans(m_context); });
    connect(addButton(QStringLiteral("Raumbuch"), QStringLiteral("plans.roomBook"), QStringLiteral("outlined")),
            &QPushButton::clicked, this, [this] { ShellRoomBook::showRoomBook(m_context); });
    connect(addButton(QStringLiteral("Ordner importieren"), QStringLiteral("plans.importFolder"),
                      QStringLiteral("outlined")),
            &QPushButton::clicked, this, [this] { ShellPlans::importPlanFolder(m_context); });
    // "Neuer Plan" starts the same upload; a new plan comes from its PDF.
    connect(addButton(QStringLiteral("Pläne hochladen"), QStringLiteral("plans.upload"), QStringLiteral("outlined")),
            &QPushButton::clicked, this, [this] { ShellPlans::showPlanUploadDialog(m_context); });
    connect(addButton(QStringLiteral("Neuer Plan"), QStringLiteral("plans.new"), QStringLiteral("filled")),
            &QPushButton::clicked, this, [this] { ShellPlans::showPlanUploadDialog(m_context); });
    return head;
}

QWidget* PlanManagerPage::buildChoiceRow()
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_project = new QComboBox;
    m_project->setObjectName(QStringLiteral("plans.project"));
    setRole(m_project, "project");
    m_project->setMinimumWidth(260);
    m_project->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated reports choices by the user alone; the index set by syncProjects does not come
    // through here.
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        const QString id = m_project->itemData(index).toString();
        ShellPlansState& f = filters();
        // Buildings and levels belong to a project, so both filters are reset. This happens before
        // the switch, so whatever reacts to the new project already finds them cleared.
        f.planBuildingFilter = PlanManagerFilters::allBuildings;
        f.planLevelFilter = PlanManagerFilters::allLevels;
        m_context.setActiveProject(id);
    });
    row->addWidget(m_project);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("plans.search"));
    m_search->setPlaceholderText(QStringLiteral("Plan-Nr., Bezeichnung, Haus, Geschoss suchen…"));
    m_search->setClearButtonEnabled(true);
    m_searchIcon = m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, ink(&ZarnThemeTokens::textMuted)),
                                       QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_context.setSearchText(text); });
    row->addWidget(m_search, 1);
    return widget;
}

// One function serves three boxes: the pointer to member says which filter field the box writes.
// The options are filled in elsewhere, the discipline here in buildFilterRow and the others in
// refresh().
QComboBox* PlanManagerPage::planFilter(const QString& key, QString ShellPlansState::*field)
{
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("plans.filter.") + key);
    setRole(box, "filter");
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(box, &QComboBox::activated, this, [this, box, field](int index) {
        const QString chosen = box->itemText(index);
        // The text is copied into the closure, which depends neither on the box nor on its
        // entries; the field is written inside redraw, which announces the change.
        m_context.redraw([this, field, chosen] { filters().*field = chosen; });
    });
    return box;
}

QWidget* PlanManagerPage::buildFilterRow()
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_discipline = planFilter(QStringLiteral("discipline"), &ShellPlansState::planDisciplineFilter);
    m_discipline->addItems(disciplineOptions());
    m_building = planFilter(QStringLiteral("building"), &ShellPlansState::planBuildingFilter);
    m_level = planFilter(QStringLiteral("level"), &ShellPlansState::planLevelFilter);
    row->addWidget(m_discipline);
    row->addWidget(m_building);
    row->addWidget(m_level);
    row->addStretch(1);
    m_count = label(QString(), "count");
    m_count->setObjectName(QStringLiteral("plans.count"));
    row->addWidget(m_count);
    return widget;
}

// Several requests before the next turn of the event loop lead to a single refresh. The page is
// the context of the queued call, so Qt drops it if the page is destroyed first.
void PlanManagerPage::scheduleRefresh()
{
    // A card's button or menu that caused the change may still be running.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh() runs, so a change that happens during the refresh asks for
            // another one and is not lost.
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

// Compares the entries with the workspace and refills the box only when an id or a text differs; a
// renamed project counts as a difference too.
void PlanManagerPage::syncProjects()
{
    QStringList ids;
    QStringList texts;
    for (const ProjectInfo& project : m_context.workspace().projects()) {
        ids.append(project.id);
        texts.append(project.number + QStringLiteral(" · ") + project.name);
    }
    QStringList shownIds;
    QStringList shownTexts;
    for (int i = 0; i < m_project->count(); ++i) {
        shownIds.append(m_project->itemData(i).toString());
        shownTexts.append(m_project->itemText(i));
    }
    // Clearing and filling emit index changes that do not stem from the user.
    const QSignalBlocker blocker(m_project);
    if (ids != shownIds || texts != shownTexts) {
        m_project->clear();
        for (int i = 0; i < ids.size(); ++i)
            m_project->addItem(texts.at(i), ids.at(i));
    }
    // findData gives -1 if the active project is not in the list, and the box then shows no
    // choice.
    m_project->setCurrentIndex(m_project->findData(m_context.workspace().activeProjectId()));
}

// Brings a filter box to the given options and value without emitting signals. The entries are
// replaced only if they differ from the present ones.
void PlanManagerPage::syncFilter(QComboBox* box, const QStringList& options, const QString& value)
{
    const QSignalBlocker blocker(box);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
        shown.append(box->itemText(i));
    if (shown != options) {
        box->clear();
        box->addItems(options);
    }
    // An exact, case-sensitive match. A value that is not among the options gives -1, which
    // becomes 0, the entry for no filter in the discipline list.
    box->setCurrentIndex(qMax(0, box->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive)));
}

void PlanManagerPage::restyle()
{
    setStyleSheet(pageStyleSheet());
    m_searchIcon->setIcon(ZarnIcons::icon(QStringLiteral("search"), 18, ink(&ZarnThemeTokens::textMuted)));
}

// Brings the whole page up to date. Style comes first, because card heights depend on it; the
// filters are corrected before the plans are read through them; and arrange() comes last, when
// m_shown and the set of cards are settled.
void PlanManagerPage::refresh()
{
    // The style sheet is rebuilt only when the theme has changed since the last time, as setting
    // it makes Qt style each child again.
    if (m_styledGeneration != m_themeGeneration) {
        m_styledGeneration = m_themeGeneration;
        restyle();
    }

    syncProjects();
    ShellPlanReading::ensurePlanReadings(m_context);
    // The banner follows the run's progress itself while it lasts.
    if (!m_banner) {
        // May return null when there is no banner to show; the next refresh then asks again.
        m_banner = ShellPlanReading::planReadingBanner(m_context, this);
        if (m_banner)
            m_bannerHost->addWidget(m_banner);
    } else if (!filters().planReadingRunning) {
        delete m_banner;
    }
    // A building or level that is gone from the structure no longer filters (not saved).
    ShellPlansState& f = filters();
    // Read before the filters are checked against them and used again to fill the boxes, so both
    // work with the same lists.
    const QStringList buildings = ShellPlans::buildingFilterOptions(m_context);
    const QStringList levels = ShellPlans::levelFilterOptions(m_context);
    if (!buildings.contains(f.planBuildingFilter))
        f.planBuildingFilter = PlanManagerFilters::allBuildings;
    if (!levels.contains(f.planLevelFilter))
        f.planLevelFilter = PlanManagerFilters::allLevels;
    syncFilter(m_discipline, disciplineOptions(), f.planDisciplineFilter);
    syncFilter(m_building, buildings, f.planBuildingFilter);
    syncFilter(m_level, levels, f.planLevelFilter);

    // The order here is the order on the page. Card indexes, m_rects and drop positions all count
    // in this list.
    m_shown = ShellPlans::visiblePlans(m_context);
    const qsizetype count = m_shown.size();
    m_count->setText(QString::number(count) + (count == 1 ? QStringLiteral(" Plan") : QStringLiteral(" Pläne")));

    // Cards of plans that are gone go; the others stay, hidden while filtered out.
    QSet<QString> existing;
    // Takes the plans of the active project, filtered out or not. Hence typing in the search keeps
    // the cards and their open tables, while changing the project discards them.
    const ZarnWorkspace& workspace = m_context.workspace();
    for (const ProjectPlan& plan : workspace.plans())
        if (plan.projectId == workspace.activeProjectId())
            existing.insert(planKey(plan.projectId, plan.planId));
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it.value() && existing.contains(it.key())) {
            ++it;
            continue;
        }
        if (PlanManagerCard* card = it.value()) {
            // Hidden at once, but deleted later through the event loop, since code of the card may
            // still be running further up the stack.
            card->hide();
            card->deleteLater();
        }
        it = m_cards.erase(it);
    }
    arrange();
}

// Takes the place of a layout. It walks through all shown plans and adds up their positions, but
// makes and fills cards only where a row comes near the view; the other rows count with the height
// of an existing card or an estimate. Calling it again without a change alters nothing.
void PlanManagerPage::arrange()
{
    // Cards are made and placed only near the scrolled view: with hundreds of plans a key in
    // the search field must not show or lay out every card.
    constexpr int spacing = 10;
    // Extends the view by 400 pixels above and below, so cards are ready before they scroll in.
    constexpr int reach = 400;
    const int width = m_list->width();
    // In the list's coordinates: scrolled to 1000 with a viewport 600 high, the range covers y 600
    // to 1999.
    const QRect view = QRect(QPoint(0, m_scroll->verticalScrollBar()->value()), m_scroll->viewport()->size())
                           .adjusted(0, -reach, 0, reach);

    // Filled with one rectangle per entry of m_shown, in the same order, also for rows without a
    // card; the drop methods depend on that.
    m_rects.clear();
    m_rects.reserve(m_shown.size());
    QSet<PlanManagerCard*> placed;
    int y = 0;
    for (int i = 0; i < m_shown.size(); ++i) {
        const ProjectPlan& plan = m_shown.at(i);
        PlanManagerCard* card = m_cards.value(planKey(plan.projectId, plan.planId));
        int height = card ? card->sizeHint().height() : m_rowHeight;
        // With an estimate of 60, rows are 70 apart: for a view from 600 to 1999, rows 8 (y 560)
        // to 28 (y 1960) get cards, 21 in all, no matter how many plans there are. While no height
        // is known a card is made regardless, to have something to measure.
        if (!card && (m_rowHeight == 0 || (y < view.bottom() && y + height > view.top())))
            card = createCard(plan, i);
        // Tested again with the card's own height, which can differ from the estimate used above.
        if (card && QRect(0, y, width, card->sizeHint().height()).intersects(view)) {
            card->showPlan(plan, ShellPlans::planBuildingLabel(m_context, plan),
                           ShellPlans::planFloorLabel(m_context, plan), i, m_themeGeneration);
            // Measured after showPlan, as new pills or a rebuilt table can change the height.
            const QRect fitted(0, y, width, card->sizeHint().height());
            if (card->geometry() != fitted)
                card->setGeometry(fitted);
            // isHidden and not isVisible: the latter is also false while the page itself is not
            // shown, and the card would be shown over and over.
            if (card->isHidden())
                card->show();
            placed.insert(card);
            height = fitted.height();
            // Only closed cards serve as the estimate; an open table would push the guessed rows
            // far too low.
            if (!card->expanded())
                m_rowHeight = height;
        }
        m_rects.append(QRect(0, y, width, height));
        y += height + spacing;
    }
    // Cards outside the range are hidden but kept, so scrolling back shows them without building
    // them again.
    for (PlanManagerCard* card : std::as_const(m_cards))
        if (card && !placed.contains(card) && !card->isHidden())
            card->hide();

    const bool empty = m_shown.isEmpty();
    if (empty) {
        m_empty->setGeometry(0, 0, width, 140);
        y = 140;
    }
    // True exactly when the label's state is the opposite of the wanted one: hidden although the
    // list is empty, or shown although it is not.
    if (m_empty->isHidden() == empty)
        m_empty->setVisible(empty);
    // The height makes the scroll range. The extra 24 stand in for the page's bottom margin, which
    // is 0: three closed cards of 60 end at 210 and give 234.
    if (m_list->minimumHeight() != y + 24)
        m_list->setMinimumHeight(y + 24);
}

// Makes a card, fills it and enters it into m_cards. It stays hidden, because it has no geometry
// yet; arrange() shows it once it has been placed.
PlanManagerCard* PlanManagerPage::createCard(const ProjectPlan& plan, int index)
{
    auto* card = new PlanManagerCard(
        m_context, plan, [this](PlanManagerCard* dragged) { startDrag(dragged); }, [this] { scheduleArrange(); });
    // As a child of the list the card gets the page's style sheet, which must happen before it is
    // polished and measured below.
    card->setParent(m_list);
    card->hide();
    // Filled and measured with the page's styles before it is first shown: its height places the
    // cards after it.
    card->ensurePolished();
    card->showPlan(plan, ShellPlans::planBuildingLabel(m_context, plan), ShellPlans::planFloorLabel(m_context, plan),
                   index, m_themeGeneration);
    m_cards.insert(planKey(plan.projectId, plan.planId), card);
    return card;
}

void PlanManagerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view may have grown without the list changing its size.
    scheduleArrange();
}

// Queued, because a card calls it from within its own mouse handling and the page from within a
// resize. More than one queued call does no harm, as a repeated arrange() finds nothing to change.
void PlanManagerPage::scheduleArrange()
{
    QMetaObject::invokeMethod(
        this, [this] { arrange(); }, Qt::QueuedConnection);
}

// Carries the card's index through a drag and returns when the drag is over. The move itself takes
// place in the list's dropEvent, so the result of exec is not needed.
void PlanManagerPage::startDrag(PlanManagerCard* card)
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(dragFormat, QByteArray::number(card->index()));
    drag->setMimeData(mime);
    const QPixmap picture = card->grab();
    // Limits the picture to 520 pixels in width with its proportions kept: 1040 by 60 becomes 520
    // by 30, while a width of 400 stays as it is.
    drag->setPixmap(picture.scaledToWidth(qMin(picture.width(), 520), Qt::SmoothTransformation));
    drag->setHotSpot(QPoint(16, 16));
    drag->exec(Qt::MoveAction);
}

// Gives the gap a drop belongs to, from 0 before the first card to the number of cards after the
// last. With cards at 0 to 59 and 70 to 129 the middles are 29 and 99: y 20 gives 0, y 50 gives 1
// and y 120 gives 2.
int PlanManagerPage::dropIndexAt(int y) const
{
    for (int i = 0; i < m_rects.size(); ++i)
        if (y < m_rects.at(i).center().y())
            return i;
    return int(m_rects.size());
}

// Puts the 2 pixel line into the middle of the 10 pixel gap. For cards at 0 to 59 and 70 to 129,
// gap 1 gives 64 and the place after the last gives 134; gap 0 would give -6 and is held at 0. The
// 6 and the 5 depend on the spacing in arrange().
int PlanManagerPage::dropLineY(int index) const
{
    if (index >= 0 && index < m_rects.size())
        return qMax(0, m_rects.at(index).top() - 6);
    return m_rects.isEmpty() ? 0 : m_rects.last().bottom() + 5;
}

// Passes m_shown along, so both numbers are read against the list the user saw. newIndex counts
// gaps with the dragged card still in place: dropping card 0 just below card 1 gives 2.
void PlanManagerPage::movePlan(int oldIndex, int newIndex)
{
    ShellPlans::reorderVisiblePlans(m_context, m_shown, oldIndex, newIndex);
}

// Returned without a parent, so the caller has to take ownership. The page keeps a reference to
// the context, which must outlive it.
QWidget* ShellPlans::buildPlanManager(ShellContext& context)
{
    return new PlanManagerPage(context);
}
