/*
 * Turns a project's plans and stored issues into one flat list of AskItem and carries out what
 * picking one of them does. The issues are read on a worker, while the plans and the structures
 * are taken from the shell state once that read has ended, so the state is touched outside the
 * worker only. Each item carries a copy of its record in `source`, and openAskItem takes a plan
 * out of it again. A failed read makes the list shorter; the caller gets its list all the same.
 */
#include "shell/shell_ask.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/plan_lookups.h"
#include "core/domain/project_issue.h"
#include "core/plan/plan_open_request.h"
#include "shell/shell_help.h"
#include "shell/shell_navigation.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

AskKind askKind(ProjectIssueKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Until it gets a case here, such a kind is listed as a task.
    switch (kind) {
    case ProjectIssueKind::defect:
        return AskKind::defect;
    case ProjectIssueKind::rfi:
        return AskKind::rfi;
    case ProjectIssueKind::task:
        break;
    }
    return AskKind::task;
}

std::optional<QDate> dateOf(const std::optional<ZarnDateTime>& time)
{
    if (!time)
        return std::nullopt;
    // The change to local time has to come before the date is cut off: 23:30 UTC on the 4th is
    // already the 5th at UTC+1.
    return time->toLocal().date();
}

// The project's stored records for its question items, read on the database worker. A source
// that fails is logged and left empty; the following ones are still read.
struct AskRecords {
    QList<ProjectIssue> issues;
};

QList<AskItem> buildItems(ZarnovaShellState& state, const QString& projectId, const AskRecords& records)
{
    QList<AskItem> items;
    // Holds pointers into `state.plans`, so that list must not change while the items are built.
    // The pointers end with this function; the items get copies.
    QHash<QString, const ProjectPlan*> plansById;
    for (const ProjectPlan& plan : state.plans) {
        if (plan.projectId != projectId)
            continue;
        plansById.insert(plan.planId, &plan);
        AskItem item;
        item.kind = AskKind::plan;
        item.id = plan.planId;
        item.title = plan.title;
        item.number = plan.number;
        QStringList detail;
        for (const QString& part : {plan.discipline, plan.planType})
            if (!part.isEmpty())
                detail << part;
        item.detail = detail.join(QStringLiteral(" · "));
        // Plans and issues both pass their building through askBuilding, so "Haus C" on one and
        // "c" on the other end up as the same "C".
        item.building = ShellAsk::askBuilding(PlanLookups::buildingLabel(state.workspace().structures(), plan));
        item.floor = PlanLookups::floorLabel(state.workspace().structures(), plan);
        item.extra = plan.description;
        item.source = QVariant::fromValue(plan);
        items.append(item);
    }

    for (const ProjectIssue& issue : records.issues) {
        AskItem item;
        item.kind = askKind(issue.kind);
        item.id = issue.id;
        item.title = issue.title;
        item.number = issue.displayId();
        item.detail = statusLabel(issue.status);
        // Anything but done and closed counts as open, a status added later included.
        item.open = issue.status != ProjectIssueStatus::done && issue.status != ProjectIssueStatus::closed;
        item.start = dateOf(issue.dueAt);
        // An issue has one due date, which serves as start and end; without one both stay empty.
        item.end = item.start;
        item.company = issue.company();
        item.trade = issue.trade;
        item.responsible = issue.responsible;
        // The first location whose plan belongs to this project gives the building and the floor.
        // A location with an unknown plan leaves the pointer null, so the next one is tried, while
        // the labels are collected from all locations.
        const ProjectPlan* plan = nullptr;
        QStringList labels;
        for (const ProjectIssueLocation& location : issue.locations) {
            if (!plan && location.planId)
                plan = plansById.value(*location.planId, nullptr);
            labels << location.label;
        }
        if (plan) {
            item.building = ShellAsk::askBuilding(PlanLookups::buildingLabel(state.workspace().structures(), *plan));
            item.floor = PlanLookups::floorLabel(state.workspace().structures(), *plan);
        }
        item.extra = issue.description + QLatin1Char(' ') + labels.join(QLatin1Char(' '));
        item.source = QVariant::fromValue(issue);
        items.append(item);
    }
    // The built-in manual adds its help articles here once it exists.
    return items;
}

} // namespace

// Looks for "haus" followed by exactly one letter anywhere in the text: "Neubau haus c, Nord"
// gives "C". "Hausmeister" and "Haus 12" do not match and come back trimmed, and a lone "b"
// becomes "B".
QString ShellAsk::askBuilding(const QString& text)
{
    // With Unicode properties \b treats umlauts as letters. Without them "Haus Käfer" would match
    // as house K, because the "ä" would count as the end of the word.
    static const QRegularExpression house(QStringLiteral("\\bhaus\\s*([a-z])\\b"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = house.match(text);
    if (match.hasMatch())
        return match.captured(1).toUpper();
    const QString trimmed = text.trimmed();
    return trimmed.size() == 1 ? trimmed.toUpper() : trimmed;
}

// Both result callbacks end in `done`, the failing one with empty records, which leaves the plans
// alone in the list. Plans are looked up when the result arrives, so one added during the read is
// included.
void ShellAsk::askItems(ZarnovaShellState& state, const QString& projectId, std::function<void(QList<AskItem>)> done)
{
    // The worker gets the id only; the items are built here from its copies and the plans.
    ZarnAsync::run(
        &state,
        [projectId] {
            AskRecords records;
            try {
                records.issues = ProjectIssueRepository(ZarnDatabase::instance()).list(projectId);
            } catch (...) {
                ErrorLog::info(QStringLiteral("Projekt fragen: Vorgänge nicht lesbar: ") +
                               ErrorLog::describe(std::current_exception()));
            }
            // Schedule tasks, LV positions and project companies are read here once those parts
            // of the program exist.
            return records;
        },
        [&state, projectId, done](const AskRecords& records) { done(buildItems(state, projectId, records)); },
        // The job logs what it could not read; the panel opens all the same.
        [&state, projectId, done](std::exception_ptr) { done(buildItems(state, projectId, {})); });
}

void ShellAsk::openAskItem(ZarnovaShellState& state, const AskItem& item)
{
    switch (item.kind) {
    case AskKind::defect:
    case AskKind::task:
    case AskKind::rfi: {
        // These are literal module indexes and have to stay in step with the numbering goToModule
        // uses.
        const int module = item.kind == AskKind::defect ? 5 : item.kind == AskKind::task ? 4 : 6;
        ShellNavigation::goToModule(state, module);
        // The issue's edit dialog opens here once the issue centre exists.
        return;
    }
    case AskKind::schedule:
        ShellNavigation::goToModule(state, 13);
        return;
    case AskKind::plan: {
        // This is the copy made when the list was built. A plan that got its first revision since
        // then still leads to the module page instead of the viewer.
        const ProjectPlan plan = item.source.value<ProjectPlan>();
        if (plan.revisions.isEmpty()) {
            ShellNavigation::goToModule(state, 2);
        } else {
            ProjectPlanOpenRequest request;
            request.projectId = plan.projectId;
            request.planId = plan.planId;
            state.openPlan(request);
        }
        return;
    }
    case AskKind::lv:
        ShellNavigation::goToModule(state, 11);
        return;
    case AskKind::company:
        ShellNavigation::goToModule(state, 19);
        return;
    case AskKind::help:
        // Without a help service the pick does nothing.
        if (HelpService* help = state.services().find<HelpService>())
            help->openHelpCenter(state.shellWidget() ? state.shellWidget()->window() : nullptr, item.id,
                                 ShellHelp::helpPage(state));
        return;
    }
}
