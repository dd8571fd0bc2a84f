/*
 * Brings plan PDFs into the embedded viewer or a window of their own, and lets the user pick one
 * in a dialog. What the embedded viewer shows is kept in ShellPlansState as an open flag with plan
 * and revision, which are set together and cleared together. openInOwnWindow first clears them,
 * waits, and then asks the DocumentHost, returning to the embedded viewer if no window starts. The
 * chooser does not open anything itself but answers its caller once with a request or with
 * nothing.
 */
#include "shell/plans/shell_plans.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/plans_module_page.h"
#include "shell/services/document_host.h"
#include "shell/shell_context.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int noPdfMilliseconds = 6000;
constexpr int chooserMessageMilliseconds = 4000;
// The detached viewer starts this long after the embedded one has closed and the frame ended.
constexpr int ownWindowDelayMs = 300;

// Drops the message when the shell is not shown, so callers need no check of their own.
void tell(ShellContext& context, const QString& text, int milliseconds)
{
    if (context.shown())
        context.showSnack(text, milliseconds);
}

QString planLabel(const ProjectPlan& plan)
{
    return plan.number + QStringLiteral(" · ") + plan.title;
}

// One revision in the plan chooser: symbol, bold title, muted subtitle, a thin line below. Only
// an entry with a PDF can be chosen.
class ChooserEntry : public QAbstractButton {
public:
    // The child labels show the content, as paintEvent draws only ground and line; setText still
    // gives the button its title as text. No colors are set here, that is left to restyle().
    ChooserEntry(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the entry when the pointer enters or leaves, which the underMouse()
        // test in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        const ZarnThemeTokens& tokens = zarn();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 9, 14, 10);
        row->setSpacing(12);
        m_symbol = new QLabel(this);
        m_symbol->setFixedSize(22, 22);
        m_symbol->setPixmap(ZarnIcons::pixmap(symbol, 22, tokens.accent.toQColor(), devicePixelRatioF()));
        row->addWidget(m_symbol, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new QLabel(title, this);
        m_title->setObjectName(QStringLiteral("shell.planChooser.entryTitle"));
        m_title->setFont(zarnFont(13, 700));
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("shell.planChooser.entrySubtitle"));
        m_subtitle->setFont(zarnFont(11.5, 400));
        // The labels let the mouse through, so the whole row behaves as one button; the symbol
        // gets the same attribute below.
        for (QLabel* label : {m_title, m_subtitle}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(texts, 1);
    }

    QString subtitle() const { return m_subtitle->text(); }

protected:
    // The colors depend on the enabled state, and the chooser disables entries only after building
    // them.
    void changeEvent(QEvent* event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::EnabledChange)
            restyle();
    }
    // Gives colors to an entry whose enabled state has not changed since it was built, and takes
    // up the current theme each time it is shown.
    void showEvent(QShowEvent* event) override
    {
        restyle();
        QAbstractButton::showEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        // A disabled entry gets no highlight, so it does not look as if it could be chosen.
        if (isEnabled() && (underMouse() || isDown()))
            p.fillRect(rect(), tokens.surfaceAlt.toQColor());
        p.fillRect(QRect(0, height() - 1, width(), 1), tokens.border.toQColor());
    }

private:
    // Only the title changes its ink with the enabled state; the subtitle is muted in both. The
    // symbol is disabled as well, so that QLabel draws its pixmap grayed.
    void restyle()
    {
        const ZarnThemeTokens& tokens = zarn();
        const ZarnColor& titleInk = isEnabled() ? tokens.text : tokens.textMuted;
        m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(titleInk)));
        m_subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(tokens.textMuted)));
        m_symbol->setEnabled(isEnabled());
    }

    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};

// Holds copies, because the answer is given after the list of candidates has gone out of scope.
struct ChooserChoice {
    ProjectPlan plan;
    PlanRevision revision;
};

} // namespace

// ---- the plans module

QWidget* ShellPlans::buildModulePage(ShellContext& context)
{
    return new PlansModulePage(context);
}

// ---- the embedded viewer

void ShellPlans::openPlanViewer(ShellContext& context, const ProjectPlan& plan,
                                const std::optional<PlanRevision>& revision)
{
    // A revision passed in wins over the current one. If the plan has neither, shown stays empty
    // and the message below is given.
    const std::optional<PlanRevision> shown = revision ? revision : currentRevision(plan);
    if (!shown || shown->localPath.value_or(QString()).trimmed().isEmpty()) {
        // A plan without any revision names no revision label.
        const QString label = shown ? shown->revision : QString();
        tell(context,
             QStringLiteral("Zu ") + plan.number + QStringLiteral(" · Revision ") + label +
                 QStringLiteral(" ist keine PDF hinterlegt. Über ⋮ › „Neue Revision hinzufügen“ eine PDF zuordnen."),
             noPdfMilliseconds);
        return;
    }
    // The fields are filled before the module switch, because its redraw already reads them.
    ShellPlansState& plans = context.moduleState<ShellPlansState>();
    plans.viewerPlan = plan;
    plans.viewerRevision = *shown;
    plans.planViewerOpen = true;
    // The one redraw that shows it.
    context.goToModule(ShellPlansState::moduleIndex);
}

QWidget* ShellPlans::buildEmbeddedPlanViewer(ShellContext& context)
{
    return new EmbeddedPlanViewer(context);
}

void ShellPlans::openInOwnWindow(ShellContext& context, const ProjectPlan& plan, const PlanRevision& revision)
{
    // Closing the embedded viewer writes its final save before the other process reads the state.
    closeViewer(context);
    // closeViewer only changes the state; going to the module is what takes the embedded viewer
    // off the screen.
    context.goToModule(ShellPlansState::moduleIndex);
    const ShellGuard guard(context);
    // The zero timer lets the current event handling finish before the delay of 300 ms begins, so
    // a slow redraw does not use it up. The guard is tested after each wait, as the shell may be
    // gone by then.
    QTimer::singleShot(0, context.lifetime(), [guard, plan, revision] {
        if (!guard)
            return;
        QTimer::singleShot(ownWindowDelayMs, guard->lifetime(), [guard, plan, revision] {
            if (!guard)
                return;
            // The way back: called with false, it shows the same plan and revision in the embedded
            // viewer again. It is used when no host is registered and is also handed to the host
            // as its callback.
            const auto showEmbedded = [guard, plan, revision](bool started) {
                if (started || !guard || !guard->shown())
                    return;
                ShellPlansState* plans = guard->findModuleState<ShellPlansState>();
                if (!plans)
                    return;
                guard->redraw([&] {
                    plans->viewerPlan = plan;
                    plans->viewerRevision = revision;
                    plans->planViewerOpen = true;
                });
            };
            DocumentHost* host = guard->services().find<DocumentHost>();
            if (!host) {
                showEmbedded(false);
                return;
            }
            host->openPlanWindow(*guard, plan, revision, showEmbedded);
        });
    });
}

void ShellPlansState::shellEvent(ShellContext&, ShellEvent event, int shownModule)
{
    // Only the showing of another module leaves the viewer as it is. Going elsewhere and coming
    // back therefore closes it on the return, when shownModule equals moduleIndex.
    if (event == ShellEvent::moduleShown && shownModule != moduleIndex)
        return;
    planViewerOpen = false;
    viewerPlan.reset();
    viewerRevision.reset();
}

// Changes the state without a redraw, so the caller has to bring one about. If there is no plans
// state yet, nothing is done.
void ShellPlans::closeViewer(ShellContext& context)
{
    if (auto* plans = context.findModuleState<ShellPlansState>()) {
        plans->planViewerOpen = false;
        plans->viewerPlan.reset();
        plans->viewerRevision.reset();
    }
}

// Gives no request for a missing or blank path. Trimming serves the test alone; the request
// carries the path exactly as stored.
std::optional<ProjectPlanOpenRequest> ShellPlans::openRequest(const ProjectPlan& plan, const PlanRevision& revision)
{
    const QString path = revision.localPath.value_or(QString());
    if (path.trimmed().isEmpty())
        return std::nullopt;
    ProjectPlanOpenRequest request;
    request.pdfPath = path;
    request.label = planLabel(plan);
    request.projectId = plan.projectId;
    request.planId = plan.planId;
    request.revisionId = revision.id;
    request.revision = revision.revision;
    return request;
}

// ---- the plan chooser

void ShellPlans::choosePlanForViewer(ShellContext& context, QWidget* parent, Answer answer)
{
    // The labels are looked up once for each plan, since the sorting compares them repeatedly and
    // the entries show them again.
    struct Candidate {
        ProjectPlan plan;
        QString building;
        QString level;
    };
    QList<Candidate> candidates;
    const ZarnWorkspace& workspace = context.workspace();
    for (const ProjectPlan& plan : workspace.plans())
        if (plan.projectId == workspace.activeProjectId() && !plan.revisions.isEmpty())
            candidates.append({plan, planBuildingLabel(context, plan), planFloorLabel(context, plan)});
    if (candidates.isEmpty()) {
        tell(context, QStringLiteral("In diesem Projekt sind noch keine Pläne vorhanden."), chooserMessageMilliseconds);
        // The caller gets its answer here too, before this method returns, whereas with a dialog
        // it comes later.
        if (answer)
            answer(std::nullopt);
        return;
    }
    // QString's ordering compares UTF-16 code units.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Building goes before level and level before number, all compared as text, so number "10"
        // stands before "2". Plans equal in all three keep the workspace's order, as the sort is
        // stable.
        if (a.building != b.building)
            return a.building < b.building;
        if (a.level != b.level)
            return a.level < b.level;
        return a.plan.number < b.plan.number;
    });

    auto* dialog = new QDialog(parent ? parent : context.dialogParent());
    dialog->setObjectName(QStringLiteral("shell.planChooser"));
    dialog->setWindowTitle(QStringLiteral("Plan aus Projekt öffnen"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Plan aus Projekt öffnen"), dialog);
    title->setObjectName(QStringLiteral("shell.planChooser.title"));
    title->setFont(zarnFont(17, 700));
    column->addWidget(title);

    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("shell.planChooser.list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(0);

    // Shared between the entries and the finished handler, which both run after this method has
    // returned. It stays empty until an entry is clicked.
    auto chosen = std::make_shared<std::optional<ChooserChoice>>();
    int index = 0;
    for (const Candidate& candidate : std::as_const(candidates))
        for (const PlanRevision& revision : candidate.plan.revisions) {
            const QString subtitle = QStringList{candidate.building, candidate.level, candidate.plan.discipline}.join(
                                         QStringLiteral(" · ")) +
                                     QStringLiteral(" · Rev. ") + revision.revision + QStringLiteral(" · ") +
                                     (revision.isCurrent ? QStringLiteral("Aktuell") : QStringLiteral("Archiv"));
            auto* entry =
                new ChooserEntry(revision.isCurrent ? QStringLiteral("check_circle") : QStringLiteral("history"),
                                 planLabel(candidate.plan), subtitle, list);
            // The index runs on across all plans, which keeps the names distinct, and afterwards
            // serves as the number of entries for the dialog's height.
            entry->setObjectName(QStringLiteral("shell.planChooser.entry.") + QString::number(index++));
            // A revision without a PDF path stays in the list but cannot be clicked.
            entry->setEnabled(!revision.localPath.value_or(QString()).trimmed().isEmpty());
            QObject::connect(entry, &QAbstractButton::clicked, dialog,
                             [dialog, chosen, plan = candidate.plan, revision] {
                                 *chosen = ChooserChoice{plan, revision};
                                 dialog->accept();
                             });
            entries->addWidget(entry);
        }
    // Keeps a short list at the top instead of spreading its entries over the height.
    entries->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cancel->setObjectName(QStringLiteral("shell.planChooser.cancel"));
    cancel->setProperty("zarnKind", QStringLiteral("text"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The height grows by 58 for each entry within limits: one entry gives 198 and is raised to
    // 260, three give 314, and nine give 662 and are cut to 620.
    dialog->resize(560, std::clamp(140 + index * 58, 260, 620));

    // The answer is given once, whichever way the dialog ends.
    auto pending = std::make_shared<Answer>(std::move(answer));
    const ShellGuard shell(context);
    QObject::connect(dialog, &QDialog::finished, dialog, [pending, shell, chosen](int result) {
        // The stored answer is emptied before it is called, so another finished signal, even one
        // raised from within the reply, finds nothing left to call.
        Answer reply = std::exchange(*pending, Answer());
        if (!reply)
            return;
        // Cancelling and closing the dialog end here as well and count as no choice.
        if (result != QDialog::Accepted || !*chosen) {
            reply(std::nullopt);
            return;
        }
        // The caller receives an empty answer for a missing PDF just as for a cancelled dialog;
        // only the message tells the user the difference.
        std::optional<ProjectPlanOpenRequest> request = openRequest((*chosen)->plan, (*chosen)->revision);
        if (!request && shell)
            tell(*shell, QStringLiteral("Für diesen Plan ist keine lokale PDF-Datei verfügbar."),
                 chooserMessageMilliseconds);
        reply(std::move(request));
    });
    // open() returns at once, so what the handlers need later is held in shared pointers or copies
    // and not in this method's locals.
    dialog->open();
}
