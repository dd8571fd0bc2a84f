/*
 * Collects what can be asked about a project and carries out the choice of one item. askItems()
 * reads the stored records on a worker and then calls itemsOf() to combine them with the
 * workspace's plans and structures and the built-in help articles. openAskItem() goes the other
 * way: it uses the record carried in the item's source where there is one to open, and otherwise
 * switches to a module.
 */
#include "assistant/shell_ask.h"

#include "core/assistant/project_ask_items.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/help/help_library.h"
#include "core/plan/plan_open_request.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/services/help_service.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QWidget>

namespace {

// Reads the workspace, so it runs in the callbacks of askItems() and not in the worker function.
// The help articles are appended last and do not depend on the project.
QList<AskItem> itemsOf(ShellContext& context, const QString& projectId, const ProjectAskRecords& records)
{
    QList<AskItem> items =
        ProjectAskItems::build(projectId, context.workspace().plans(), context.workspace().structures(), records);
    for (const HelpArticle& article : HelpLibrary::builtIn().articles)
        items << ProjectAskItems::ofArticle(article.id, article.title, article.chapter, article.keywords, article.body);
    return items;
}

} // namespace

void ShellAsk::askItems(ShellContext& context, const QString& projectId, std::function<void(QList<AskItem>)> done)
{
    const ShellGuard guard(context);
    // The worker gets the id only; the items are built here from its copies and the plans.
    ZarnAsync::run(
        context.lifetime(), [projectId] { return ProjectAskItems::read(ZarnDatabase::instance(), projectId); },
        [guard, projectId, done](const ProjectAskRecords& records) {
            if (guard)
                done(itemsOf(*guard, projectId, records));
        },
        // Each source logs what it could not read; the panel opens all the same.
        [guard, projectId, done](std::exception_ptr) {
            // Empty records still let itemsOf() return what the plans, structures and help
            // articles yield, so the caller gets a list after a failed read too.
            if (guard)
                done(itemsOf(*guard, projectId, {}));
        });
}

void ShellAsk::openAskItem(ShellContext& context, const AskItem& item)
{
    switch (item.kind) {
    case AskKind::defect:
    case AskKind::task:
    case AskKind::rfi:
        if (item.source.canConvert<ProjectIssue>()) {
            const ProjectIssue issue = item.source.value<ProjectIssue>();
            // Passes the project id of the record itself, so the target does not depend on which
            // project is active at the time of the click.
            context.openIssue(issue.projectId, issue.id);
        } else {
            // Without an issue record there is nothing to open directly, so the click leads to the
            // module for the kind: 5 for a defect, 4 for a task, 6 for an rfi.
            context.goToModule(item.kind == AskKind::defect ? 5 : item.kind == AskKind::task ? 4 : 6);
        }
        return;
    case AskKind::schedule:
        context.goToModule(13);
        return;
    case AskKind::plan: {
        const ProjectPlan plan = item.source.value<ProjectPlan>();
        if (!item.source.canConvert<ProjectPlan>() || plan.revisions.isEmpty()) {
            // A plan without revisions, or an item that carries no plan, leads to the module
            // instead of a plan request.
            context.goToModule(2);
        } else {
            ProjectPlanOpenRequest request;
            request.projectId = plan.projectId;
            request.planId = plan.planId;
            context.openPlan(request);
        }
        return;
    }
    case AskKind::lv:
        context.goToModule(11);
        return;
    case AskKind::company:
        context.goToModule(19);
        return;
    case AskKind::help:
        // The service is looked up at the moment of the click; if none is registered, the click
        // has no effect.
        if (HelpService* help = context.services().find<HelpService>())
            help->openHelpCenter(context.dialogParent() ? context.dialogParent()->window() : nullptr, item.id,
                                 context.moduleLabel(context.activeModule()));
        return;
    }
}
