/*
 * Lets the user pick a plan revision in a dialog and turns the pick into a request for opening its
 * PDF. The chooser copies the active project's plans, lists them as a tree whose rows hold indexes
 * into that copy, and returns while the dialog is still open. When the dialog finishes, the picked
 * indexes lead back to plan and revision, openRequest checks for a local path, and the callback
 * gets the request or nullopt.
 */
#include "shell/shell_plans.h"

#include "shell/zarnova_shell.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Rows store positions in the chooser's copied list, not ids; a revision position of -1 marks a
// plan row.
constexpr int planRole = Qt::UserRole;
constexpr int revisionRole = Qt::UserRole + 1;

void tell(ZarnovaShellState& state, const QString& text)
{
    // Without a shown shell the message is dropped, not kept for later.
    if (state.shown())
        state.showSnack(text);
}

QString planLabel(const ProjectPlan& plan)
{
    return plan.number + QStringLiteral(" · ") + plan.title;
}

QString revisionText(const PlanRevision& revision)
{
    QString text = QStringLiteral("Rev. ") + revision.revision;
    if (revision.isCurrent)
        text += QStringLiteral(" (aktuell)");
    return text;
}

} // namespace

void ShellPlans::closeViewer(ZarnovaShellState& state)
{
    // Does nothing when the module state does not exist yet. The flag, plan and revision are
    // cleared together so that no old selection outlives the closed viewer.
    if (auto* plans = state.findModuleState<ShellPlansState>()) {
        plans->planViewerOpen = false;
        plans->viewerPlan.reset();
        plans->viewerRevision.reset();
    }
}

std::optional<ProjectPlanOpenRequest> ShellPlans::openRequest(const ProjectPlan& plan, const PlanRevision& revision)
{
    const QString path = revision.localPath.value_or(QString());
    // A missing path and one of blanks only both give no request. Trimming serves this test alone;
    // the request carries the path unchanged.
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

void ShellPlans::choosePlanForViewer(ZarnovaShellState& state, QWidget* parent, Answer answer)
{
    // A copy, because the dialog stays open after this function returns: changes to state.plans
    // meanwhile cannot shift the indexes stored in the rows.
    QList<ProjectPlan> plans;
    for (const ProjectPlan& plan : state.plans)
        if (plan.projectId == state.activeProjectId)
            plans.append(plan);
    if (plans.isEmpty()) {
        tell(state, QStringLiteral("In diesem Projekt sind noch keine Pläne vorhanden."));
        // Here the answer comes before the function returns, in all other cases after the dialog
        // has ended. Callers must cope with both, and may pass an empty callback.
        if (answer)
            answer(std::nullopt);
        return;
    }

    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("shell.planChooser"));
    dialog->setWindowTitle(QStringLiteral("Plan öffnen"));
    // Nobody keeps a pointer to the dialog; it deletes itself and its child widgets once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(520, 420);
    auto* column = new QVBoxLayout(dialog);
    auto* list = new QTreeWidget(dialog);
    list->setObjectName(QStringLiteral("shell.planChooser.list"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Plan"), QStringLiteral("Datum")});
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int p = 0; p < plans.size(); ++p) {
        const ProjectPlan& plan = plans.at(p);
        auto* planItem = new QTreeWidgetItem(list, {planLabel(plan)});
        planItem->setData(0, planRole, p);
        planItem->setData(0, revisionRole, -1);
        for (int r = 0; r < plan.revisions.size(); ++r) {
            const PlanRevision& revision = plan.revisions.at(r);
            auto* item = new QTreeWidgetItem(planItem, {revisionText(revision), revision.date});
            item->setData(0, planRole, p);
            item->setData(0, revisionRole, r);
        }
    }
    list->expandAll();
    column->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cancel->setObjectName(QStringLiteral("shell.planChooser.cancel"));
    cancel->setProperty("zarnKind", QStringLiteral("text"));
    buttons->addWidget(cancel);
    auto* open = new QPushButton(QStringLiteral("Öffnen"), dialog);
    open->setObjectName(QStringLiteral("shell.planChooser.open"));
    open->setProperty("zarnKind", QStringLiteral("filled"));
    // Stays disabled until the current row leads to a revision.
    open->setEnabled(false);
    buttons->addWidget(open);
    column->addLayout(buttons);

    // A plan row stands for its current revision; a plan without revisions cannot be opened.
    const auto chosen = [list, plans]() -> std::optional<std::pair<int, int>> {
        const QTreeWidgetItem* item = list->currentItem();
        if (!item)
            return std::nullopt;
        const int p = item->data(0, planRole).toInt();
        // For plan 2 with the flags no, yes, no, its plan row gives (2, 1), while a click on its
        // third revision gives (2, 2) whatever the flags say.
        int r = item->data(0, revisionRole).toInt();
        if (r < 0) {
            // The same choice as ShellDocuments::currentRevision: the first current one, else the first.
            const QList<PlanRevision>& revisions = plans.at(p).revisions;
            if (revisions.isEmpty())
                return std::nullopt;
            r = 0;
            for (int i = 0; i < revisions.size(); ++i)
                if (revisions.at(i).isCurrent) {
                    r = i;
                    break;
                }
        }
        return std::pair(p, r);
    };
    QObject::connect(list, &QTreeWidget::currentItemChanged, open,
                     [open, chosen] { open->setEnabled(chosen().has_value()); });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, dialog, [dialog, chosen] {
        // A double click bypasses the button's enabled state, so the choice is checked again;
        // otherwise a plan without revisions could be accepted.
        if (chosen())
            dialog->accept();
    });
    QObject::connect(open, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    // The answer is given once, whichever way the dialog ends.
    auto pending = std::make_shared<Answer>(std::move(answer));
    // The shell may be destroyed while the dialog is open; the pointer then turns null and the
    // message is skipped, but the answer is still given.
    const QPointer<ZarnovaShellState> shell(&state);
    QObject::connect(dialog, &QDialog::finished, dialog, [pending, shell, plans, chosen](int result) {
        Answer reply = std::exchange(*pending, Answer());
        if (!reply)
            return;
        // Cancelling ignores the selected row, so only an accepted dialog leads to a request.
        const std::optional<std::pair<int, int>> pick = result == QDialog::Accepted ? chosen() : std::nullopt;
        if (!pick) {
            reply(std::nullopt);
            return;
        }
        const ProjectPlan& plan = plans.at(pick->first);
        std::optional<ProjectPlanOpenRequest> request = openRequest(plan, plan.revisions.at(pick->second));
        // The callback gets nullopt here just as after cancelling; only this message tells the
        // user the difference.
        if (!request && shell)
            tell(*shell, QStringLiteral("Für diesen Plan ist keine lokale PDF-Datei verfügbar."));
        reply(std::move(request));
    });
    // Does not block, so the connections above have to be in place first.
    dialog->open();
}
