/*
 * Shows either the plan manager or the embedded viewer and keeps them in step with
 * ShellPlansState. On a shell redraw PlansModulePage::follow switches the stack, and
 * EmbeddedPlanViewer::follow brings the wanted plan to the viewer page. The way back runs through
 * followActiveTab: a tab change in the page's session is written to viewerPlan and viewerRevision,
 * so the next redraw finds nothing to open. The bar is drawn from m_plan, m_revision and
 * m_looseTab, so refreshBar has to run after a change to them.
 */
#include "shell/plans/plans_module_page.h"

#include "core/data/ava/ava_lv_source.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/workspace/zarn_workspace.h"
#include "planviewer/controls/plan_document_tabs.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/page/stored_room_contours.h"
#include "shell/plans/shell_plans.h"
#include "shell/services/acceptance_sections.h"
#include "shell/services/issue_counts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Treats a path of nothing but spaces as missing, yet returns other text untrimmed, since spaces
// can belong to a file name: "  " gives no value, while " a.pdf" stays " a.pdf".
std::optional<QString> noneWhenBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// Unlike noneWhenBlank this does not trim, so a single space counts as text.
std::optional<QString> noneWhenEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The plan and the revision the state asks the viewer to show: the given revision, else the
// plan's current one.
struct Wanted {
    std::optional<ProjectPlan> plan;
    std::optional<PlanRevision> revision;
};

// Both parts stay empty when the module has no state yet or no plan is asked for. Whether the
// viewer is open is not looked at here; follow() checks that with viewerOpen first. A plan can
// come back without a revision, and callers have to handle that case.
Wanted wanted(const ShellContext& context)
{
    Wanted shown;
    const ShellPlansState* plans = context.findModuleState<ShellPlansState>();
    if (!plans || !plans->viewerPlan)
        return shown;
    shown.plan = plans->viewerPlan;
    shown.revision = plans->viewerRevision ? plans->viewerRevision : ShellPlans::currentRevision(*shown.plan);
    return shown;
}

bool viewerOpen(const ShellContext& context)
{
    const ShellPlansState* plans = context.findModuleState<ShellPlansState>();
    return plans && plans->planViewerOpen;
}

QString planLine(const ShellContext& context, const ProjectPlan& plan)
{
    return QStringList{plan.number, plan.title, ShellPlans::planBuildingLabel(context, plan),
                       ShellPlans::planFloorLabel(context, plan)}
        .join(QStringLiteral(" · "));
}

// The bar's band: the surface colour with a line below, read from the theme when it paints.
class ViewerBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        p.fillRect(rect(), tokens.surface.toQColor());
        // The line takes the last pixel row, y = 43 at the bar's height of 44. The bottom margin
        // of 1 in the bar's layout keeps the controls off it.
        p.fillRect(QRect(0, height() - 1, width(), 1), tokens.border.toQColor());
    }
};

// Sets font and colour together, so calling it again after a theme change replaces both. An elided
// label gets the colour through setInk as well as through the style sheet.
void ink(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    if (auto* line = qobject_cast<ZarnElidedLabel*>(label))
        line->setInk(color.toQColor());
}

} // namespace

// ---- the embedded viewer

EmbeddedPlanViewer::EmbeddedPlanViewer(ShellContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("plans.viewer"));
    Wanted shown = wanted(context);
    m_plan = std::move(shown.plan);
    m_revision = std::move(shown.revision);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new ViewerBar(this);
    m_bar->setObjectName(QStringLiteral("plans.viewer.bar"));
    m_bar->setFixedHeight(44);
    m_barRow = new QHBoxLayout(m_bar);
    m_barRow->setContentsMargins(8, 0, 14, 1);
    m_barRow->setSpacing(8);

    auto* back = new QPushButton(QStringLiteral("Planmanager"), m_bar);
    back->setObjectName(QStringLiteral("plans.viewer.back"));
    back->setProperty("zarnKind", QStringLiteral("text"));
    back->setCursor(Qt::PointingHandCursor);
    // Captures a copy of the guard, not the context reference, so a click does nothing once the
    // context is gone. Closing goes through the state: the redraw makes PlansModulePage::follow
    // take the viewer down.
    connect(back, &QPushButton::clicked, this, [guard = m_context] {
        if (guard)
            guard->redraw([&] { ShellPlans::closeViewer(*guard); });
    });
    m_barRow->addWidget(back, 0, Qt::AlignVCenter);

    auto* separator = new QFrame(m_bar);
    separator->setObjectName(QStringLiteral("plans.viewer.separator"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedSize(1, 22);
    m_barRow->addWidget(separator, 0, Qt::AlignVCenter);

    m_buildingIcon = new QLabel(m_bar);
    m_buildingIcon->setFixedSize(18, 18);
    m_barRow->addWidget(m_buildingIcon, 0, Qt::AlignVCenter);
    m_project = new QLabel(m_bar);
    m_project->setObjectName(QStringLiteral("plans.viewer.project"));
    m_barRow->addWidget(m_project, 0, Qt::AlignVCenter);

    m_placeholder = new QLabel(QStringLiteral("Planviewer"), m_bar);
    m_placeholder->setObjectName(QStringLiteral("plans.viewer.placeholder"));
    m_barRow->addWidget(m_placeholder, 0, Qt::AlignVCenter);
    m_chevron = new QLabel(m_bar);
    m_chevron->setFixedSize(18, 18);
    m_barRow->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_planLabel = new ZarnElidedLabel(m_bar);
    m_planLabel->setObjectName(QStringLiteral("plans.viewer.plan"));
    m_barRow->addWidget(m_planLabel, 1, Qt::AlignVCenter);
    // The revision pill follows the plan label; the rest of the bar stays empty.
    m_barRow->addStretch();
    column->addWidget(m_bar);

    // Three cases: a plan with a revision gives the page a PDF to start with and the ids that
    // belong to it; a plan without a revision gives only the plan's ids; with no plan the page
    // starts with neither.
    PlanViewerParams params;
    if (m_plan && m_revision) {
        params.initialPdfPath = noneWhenBlank(m_revision->localPath);
        params.initialPdfName = noneWhenEmpty(m_revision->fileName);
        params.planProjectId = m_plan->projectId;
        params.planId = m_plan->planId;
        params.revisionId = m_revision->id;
        params.revisionLabel = m_revision->revision;
        // Moves whatever the bar shows at that moment.
        params.onOpenInOwnWindow = [self = QPointer<EmbeddedPlanViewer>(this)] {
            if (!self || !self->m_context || !self->m_plan || !self->m_revision)
                return;
            ShellPlans::openInOwnWindow(*self->m_context, *self->m_plan, *self->m_revision);
        };
    } else if (m_plan) {
        params.planProjectId = m_plan->projectId;
        params.planId = m_plan->planId;
    }
    // Binds the page to the project active now. follow() compares against this id and ignores
    // redraws while another project is active.
    params.projectId = context.workspace().activeProject().id;
    params.choosePlan = [self = QPointer<EmbeddedPlanViewer>(this)](ShellPlans::Answer answer) {
        if (!self || !self->m_context) {
            // The answer is given even when the viewer or the context is gone, so whoever asked is
            // not left waiting for a choice.
            answer(std::nullopt);
            return;
        }
        ShellPlans::choosePlanForViewer(*self->m_context, self, std::move(answer));
    };
    params.onLivePlanIssues = [guard = m_context](const QList<ProjectIssue>& issues) {
        if (!guard)
            return;
        // The service is looked up at each call and may be absent; then the issues are not passed
        // on.
        if (IssueCounts* counts = guard->services().find<IssueCounts>())
            counts->acceptLivePlanIssueCounts(*guard, issues);
    };
    params.acceptanceSection = [guard = m_context](const QString& projectId, const QString& planObjectId,
                                                   QWidget* parent) -> QWidget* {
        // Returns null when the context is gone or no acceptance service is provided, so the page
        // has to cope with having no section.
        AcceptanceSections* sections = guard ? guard->services().find<AcceptanceSections>() : nullptr;
        return sections ? sections->makeForPlanObject(projectId, planObjectId, parent) : nullptr;
    };
    params.roomContours = std::make_shared<StoredRoomContours>();
    params.avaSource = std::make_shared<StoredAvaLvSource>();
    m_page = new PlanViewerPage(std::move(params), this);
    column->addWidget(m_page, 1);
    context.moduleState<ShellPlansState>().embeddedSession = &m_page->session();

    refreshBar();
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &EmbeddedPlanViewer::restyle);
    // Only these changes can alter which document is active or which plan its record names; for
    // the others the bar stays as it is.
    connect(&m_page->session(), &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            followActiveTab();
    });
    // Registered last, because follow() uses m_page without a check.
    context.followRedraws(this, [this] { follow(); });
}

EmbeddedPlanViewer::~EmbeddedPlanViewer() = default;

void EmbeddedPlanViewer::closePage()
{
    if (m_page)
        m_page->close();
}

// Carries the state's wish to the page. Another plan or another revision is opened in the page;
// with both unchanged only the plan's copy is renewed. For example, if revision B of the shown
// plan is asked for while A is shown, B is opened, but an edited title only changes the bar.
void EmbeddedPlanViewer::follow()
{
    if (!m_context || !viewerOpen(*m_context) ||
        m_context->workspace().activeProject().id != m_page->session().params().projectId)
        return;
    const Wanted shown = wanted(*m_context);
    const std::optional<ProjectPlan>& plan = shown.plan;
    const std::optional<PlanRevision>& revision = shown.revision;
    const bool samePlan = plan && m_plan && plan->projectId == m_plan->projectId && plan->planId == m_plan->planId;
    const bool sameRevision = revision && m_revision && revision->id == m_revision->id;
    if (plan && revision && !(samePlan && sameRevision)) {
        openInPage(*plan, *revision);
    } else if (plan) {
        // The plan's own fields may have been edited meanwhile.
        m_plan = plan;
        // With a different plan this point is reached only if that plan has no revision, so the
        // assignment empties m_revision and the pill disappears. For the same plan the shown
        // revision is kept.
        if (!samePlan)
            m_revision = revision;
    }
    refreshBar();
}

// Carries the page's active tab back to the bar and the state, the opposite direction of follow().
// Without an active tab the bar keeps what it last showed.
void EmbeddedPlanViewer::followActiveTab()
{
    if (!m_context || !m_page)
        return;
    const PlanViewerSession& session = m_page->session();
    const std::optional<QString> active = session.document().activePlanPath();
    if (!active)
        return;
    const PlanStateDocument& document = session.document().data();
    const PlanRecord* record = document.planRecords.find(*active);
    const ProjectPlan* plan = nullptr;
    if (record && !record->planId.isEmpty()) {
        // A record without a project id belongs to the project the session was opened for.
        const QString projectId = record->projectId.isEmpty() ? session.params().projectId : record->projectId;
        plan = ShellPlans::findPlan(*m_context, projectId, record->planId);
    }
    // A record with a revision id is matched by that id alone, even if the file now lies
    // elsewhere; one without is matched by its path, which must equal the active path exactly. The
    // last match wins.
    std::optional<PlanRevision> revision;
    if (plan)
        for (const PlanRevision& candidate : plan->revisions)
            if (record->revisionId.isEmpty() ? candidate.localPath == *active : candidate.id == record->revisionId)
                revision = candidate;
    if (!plan || !revision) {
        // A PDF of no plan: the bar names its tab; the plan stays the one to detach.
        const QString label = PlanDocumentTabs::documentTabLabel(document, int(document.openPdfPaths.indexOf(*active)));
        // The session also reports changes that leave the tab's name alone; the bar is redrawn
        // only when the label differs.
        if (m_looseTab != label) {
            m_looseTab = label;
            refreshBar();
        }
        return;
    }
    // The test of m_looseTab matters when the user returns from a PDF of no plan to the plan shown
    // before: plan and revision are equal then, but the bar still carries the loose label and has
    // to be redrawn.
    const bool same = !m_looseTab && m_plan && m_revision && m_plan->projectId == plan->projectId &&
                      m_plan->planId == plan->planId && m_revision->id == revision->id;
    if (same)
        return;
    m_looseTab.reset();
    m_plan = *plan;
    m_revision = revision;
    // The shell's wish follows the tab, or its next redraw would bring the manager's plan back.
    if (ShellPlansState* plans = m_context->findModuleState<ShellPlansState>()) {
        plans->viewerPlan = m_plan;
        plans->viewerRevision = m_revision;
    }
    refreshBar();
}

// Makes the plan the shown one and opens its PDF in the existing page. The members are set before
// the page is asked, so a tab change that comes from the opening already finds the same plan. A
// revision without a usable path is still named in the bar, but the page gets no new tab. The
// caller refreshes the bar.
void EmbeddedPlanViewer::openInPage(const ProjectPlan& plan, const PlanRevision& revision)
{
    m_plan = plan;
    m_revision = revision;
    m_looseTab.reset();
    const QString path = revision.localPath.value_or(QString());
    if (path.trimmed().isEmpty() || !m_page)
        return;
    // Everything is copied into the callback and the page is held weakly, because the call may run
    // only after loading has finished, when the references passed in may no longer be valid.
    const auto open = [page = QPointer<PlanViewerPage>(m_page), path, name = noneWhenEmpty(revision.fileName),
                       planId = plan.planId, projectId = plan.projectId, label = revision.revision,
                       revisionId = revision.id] {
        if (page)
            page->session().openPdfFromPath(path, name, planId, projectId, label, revisionId);
    };
    // Before its stored state is in, the page would lose the tab to the load.
    if (m_page->session().state().loaded) {
        open();
        return;
    }
    // A helper object of its own makes the connection fire once: deleting it also cuts the
    // connection, and deleteLater lets the running slot finish first. If two plans are asked for
    // before loading ends, each has its own helper and both are opened in the order asked.
    auto* once = new QObject(this);
    connect(&m_page->session(), &PlanViewerSession::loadFinished, once, [once, open] {
        once->deleteLater();
        open();
    });
}

// Redraws the bar from the members. A loose tab's label takes precedence over the plan, and the
// placeholder shows only when there is neither.
void EmbeddedPlanViewer::refreshBar()
{
    if (!m_context)
        return;
    const ProjectInfo& project = m_context->workspace().activeProject();
    m_project->setText(project.number + QStringLiteral(" · ") + project.name);
    const bool named = m_plan || m_looseTab;
    m_placeholder->setVisible(!named);
    m_chevron->setVisible(named);
    m_planLabel->setVisible(named);
    if (named) {
        const QString line = m_looseTab ? *m_looseTab : planLine(*m_context, *m_plan);
        m_planLabel->setText(line);
        m_planLabel->setToolTip(line);
        // At most as wide as its text, so the pill stands right after it; narrower it elides.
        m_planLabel->ensurePolished();
        // Polishing comes first so that the width is measured with the label's final font. The
        // limit is set anew with every text, or a longer name would stay cut to the width of the
        // one before.
        m_planLabel->setMaximumWidth(m_planLabel->sizeHint().width());
        m_planLabel->update();
    }
    const QString pillText =
        m_plan && m_revision && !m_looseTab ? QStringLiteral("REV ") + m_revision->revision : QString();
    const QRgb background = zarn().accentSoft.toQColor().rgba();
    // The pill is rebuilt only when its text or its accent colour changes. The colour is part of
    // the test so that a theme change replaces the pill even if the revision stays the same.
    if (pillText == m_pillText && background == m_pillBackground && (m_pill || pillText.isEmpty()))
        return;
    // Deleting the widget also takes it out of the bar's layout, so no empty slot remains.
    delete m_pill;
    m_pill = nullptr;
    m_pillText = pillText;
    m_pillBackground = background;
    if (pillText.isEmpty())
        return;
    m_pill = ShellPlans::revisionPill(m_revision->revision, m_bar);
    m_pill->setObjectName(QStringLiteral("plans.viewer.revision"));
    // The position is looked up from the label, which puts the pill between the label and the
    // stretch; adding it at the end would push it to the right edge.
    m_barRow->insertWidget(m_barRow->indexOf(m_planLabel) + 1, m_pill, 0, Qt::AlignVCenter);
}

// Runs once in the constructor and again at each theme change. The icons are pixmaps drawn in a
// theme colour and at the screen's pixel ratio, so they have to be made anew. The closing
// refreshBar renews the pill and measures the label again with its new font.
void EmbeddedPlanViewer::restyle()
{
    const ZarnThemeTokens& tokens = zarn();
    if (auto* back = m_bar->findChild<QPushButton*>(QStringLiteral("plans.viewer.back")))
        back->setIcon(ZarnIcons::icon(QStringLiteral("arrow_back"), 18, tokens.accent.toQColor()));
    const qreal ratio = devicePixelRatioF();
    m_buildingIcon->setPixmap(ZarnIcons::pixmap(QStringLiteral("apartment"), 18, tokens.textMuted.toQColor(), ratio));
    m_chevron->setPixmap(ZarnIcons::pixmap(QStringLiteral("chevron_right"), 18, tokens.textMuted.toQColor(), ratio));
    ink(m_project, 12.5, 600, tokens.text);
    ink(m_placeholder, 12.5, 400, tokens.textMuted);
    ink(m_planLabel, 12.5, 400, tokens.textMuted);
    // Used without a null check, which holds because the constructor creates the separator before
    // the first call.
    m_bar->findChild<QFrame*>(QStringLiteral("plans.viewer.separator"))
        ->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(tokens.border)));
    m_bar->update();
    refreshBar();
}

// ---- the module page

PlansModulePage::PlansModulePage(ShellContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("plans.module"));
    setProperty("moduleIndex", ShellPlansState::moduleIndex);
    // Stays fixed for the life of the page and tells follow() whether the active project is still
    // its own.
    m_projectId = context.workspace().activeProject().id;
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Called once directly, so the stack already has its content when the page is first shown and
    // does not wait for a redraw.
    follow();
    context.followRedraws(this, [this] { follow(); });
}

// Chooses the stack's widget from the state. The manager and the viewer are each built when first
// needed; the manager is then kept, while the viewer is taken down as soon as it is closed or the
// project changes.
void PlansModulePage::follow()
{
    if (!m_context)
        return;
    ShellContext& context = *m_context;
    // Another project gets a page of its own from the shell; this one only closes its viewer.
    const bool ownProject = context.workspace().activeProject().id == m_projectId;
    if (viewerOpen(context) && ownProject) {
        // An open viewer is reused, so a further plan of the project becomes a tab in it through
        // the viewer's own follow().
        if (!m_viewer) {
            m_viewer = qobject_cast<EmbeddedPlanViewer*>(ShellPlans::buildEmbeddedPlanViewer(context));
            if (!m_viewer)
                return;
            m_stack->addWidget(m_viewer);
        }
        m_stack->setCurrentWidget(m_viewer);
        return;
    }
    // Missing if the page was opened straight into the viewer; then it is built on the way back.
    // For a foreign project it is not built, as it would show that project's plans on this page.
    if (!m_manager && ownProject) {
        m_manager = ShellPlans::buildPlanManager(context);
        m_stack->addWidget(m_manager);
    }
    if (m_manager)
        m_stack->setCurrentWidget(m_manager);
    if (EmbeddedPlanViewer* viewer = m_viewer) {
        // The save is written now; the widgets go once the control that closed them has returned.
        m_viewer = nullptr;
        // Taking a widget out of the layout neither hides nor deletes it, so both are done
        // explicitly. m_viewer is cleared before the close, so a nested follow() would not take
        // the same viewer down twice.
        m_stack->removeWidget(viewer);
        viewer->hide();
        viewer->closePage();
        viewer->deleteLater();
    }
}
