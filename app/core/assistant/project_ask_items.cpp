/*
 * Flattens the records of a project into AskItem values, so that plans, issues, schedule tasks, LV
 * positions and companies can be searched alike. read fetches the stored records from the
 * database; build takes them together with the caller's plans and structures and hands each record
 * to the function for its type. These functions fill the fields their record offers, leave the
 * others at their defaults and keep the record itself in source. Plans are handled first, because
 * issues look up their house and level through them.
 */
#include "core/assistant/project_ask_items.h"

#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/plan_lookups.h"
#include "core/format/zarn_format.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

AskKind askKindOf(ProjectIssueKind kind)
{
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

// The lambdas assign their list only after the repository call has returned, so an exception
// leaves that list as it was and the reads after it still run.
template <class Read> void guarded(const char* what, Read read)
{
    try {
        read();
    } catch (...) {
        // The exception is only current inside this handler. Its description is appended after
        // arg, so a "%1" within it is not taken for a placeholder.
        ErrorLog::info(QStringLiteral("Projekt fragen: %1 nicht lesbar: ").arg(QLatin1String(what)) +
                       ErrorLog::describe(std::current_exception()));
    }
}

QString joinedParts(const QStringList& parts)
{
    // Dropping empty parts avoids stray separators: an empty first part and "Grundriss" give
    // "Grundriss", not " · Grundriss".
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(QStringLiteral(" · "));
}

AskItem ofPlan(const ProjectPlan& plan, const QList<ProjectStructure>& structures)
{
    AskItem item;
    item.kind = AskKind::plan;
    item.id = plan.planId;
    item.title = plan.title;
    item.number = plan.number;
    item.status = joinedParts({plan.discipline, plan.planType});
    item.house = ProjectAskItems::house(PlanLookups::buildingLabel(structures, plan));
    item.level = PlanLookups::floorLabel(structures, plan);
    item.detail = plan.description;
    item.source = QVariant::fromValue(plan);
    return item;
}

AskItem ofIssue(const ProjectIssue& issue, const QHash<QString, const ProjectPlan*>& plansById,
                const QList<ProjectStructure>& structures)
{
    AskItem item;
    item.kind = askKindOf(issue.kind);
    item.id = issue.id;
    item.title = issue.title;
    item.number = issue.displayId();
    item.status = statusLabel(issue.status);
    // Counts as open unless listed here, so a new closing status has to be added to this line.
    item.open = issue.status != ProjectIssueStatus::done && issue.status != ProjectIssueStatus::closed;
    // dueAt is a point in time, and near midnight its UTC day can differ from the local one, hence
    // toLocal. Start and end get the same day; without dueAt both stay empty.
    if (issue.dueAt)
        item.start = item.end = issue.dueAt->toLocal().date();
    item.company = issue.company();
    item.trade = issue.trade;
    item.responsible = issue.responsible;
    const ProjectPlan* plan = nullptr;
    QStringList labels;
    for (const ProjectIssueLocation& location : issue.locations) {
        // The first location whose plan is found in plansById decides house and level. An unknown
        // plan id leaves plan null, so the next location gets its turn. The labels are gathered
        // from every location regardless.
        if (!plan && location.planId)
            plan = plansById.value(*location.planId, nullptr);
        labels << location.label;
    }
    if (plan) {
        item.house = ProjectAskItems::house(PlanLookups::buildingLabel(structures, *plan));
        item.level = PlanLookups::floorLabel(structures, *plan);
    }
    item.detail = issue.description + QLatin1Char(' ') + labels.join(QLatin1Char(' '));
    item.source = QVariant::fromValue(issue);
    return item;
}

AskItem ofTask(const ScheduleTask& task)
{
    AskItem item;
    item.kind = AskKind::schedule;
    item.id = task.id;
    item.number = task.code;
    item.title = task.title;
    // Rounded for display only: a progress of 99.6 shows as "100 %", while the test for open below
    // uses the unrounded value.
    item.status = QString::number(std::lround(task.progress)) + QStringLiteral(" %");
    if (task.isMilestone)
        item.status += QStringLiteral(" · Meilenstein");
    // Any one of three signs closes a task: full progress, an actual end or the completed status.
    item.open = task.progress < 100 && !task.actualEnd && task.status != u"completed";
    // Actual dates win over the planned ones, for start and end separately.
    item.start = task.actualStart.value_or(task.startDate);
    item.end = task.actualEnd.value_or(task.endDate);
    // An invalid QDate would still fill the optional, and it sorts before every valid date, so an
    // open task would look overdue on any day. After the reset, date() falls back to the other end
    // or to nothing.
    if (!item.start->isValid())
        item.start.reset();
    if (!item.end->isValid())
        item.end.reset();
    item.company = task.company;
    item.trade = task.trade;
    item.responsible = task.responsible;
    item.house = ProjectAskItems::house(task.building);
    item.detail = task.notes;
    item.source = QVariant::fromValue(task);
    return item;
}

AskItem ofPosition(const BimLvPosition& position)
{
    AskItem item;
    item.kind = AskKind::lv;
    item.id = position.id;
    item.number = position.positionNo;
    item.title = position.shortText;
    item.status = position.tenderTitle + QStringLiteral(" · ") + ProjectAskItems::quantity(position.quantity) +
                  QLatin1Char(' ') + position.unit;
    item.source = QVariant::fromValue(position);
    return item;
}

AskItem ofParticipant(const ProjectCompany& participant)
{
    AskItem item;
    item.kind = AskKind::company;
    item.id = participant.id;
    item.title = participant.company.name;
    const QString trade = participant.trade ? participant.trade->name : QString();
    // Without open issues the last part is empty and joinedParts drops it, so "0 offen" never
    // appears.
    item.status = joinedParts(
        {label(participant.role), trade,
         participant.openIssues > 0 ? QString::number(participant.openIssues) + QStringLiteral(" offen") : QString()});
    item.company = participant.company.name;
    item.trade = trade;
    item.responsible = participant.contactName;
    item.source = QVariant::fromValue(participant);
    return item;
}

} // namespace

namespace ProjectAskItems {

ProjectAskRecords read(ZarnDatabase& database, const QString& projectId)
{
    ProjectAskRecords records;
    guarded("Vorgänge", [&] { records.issues = ProjectIssueRepository(database).list(projectId); });
    guarded("Termine", [&] { records.tasks = ProjectScheduleRepository(database).listTasks(projectId); });
    guarded("LV", [&] { records.positions = BimQuantityRepository(database).positions(projectId); });
    guarded("Firmen", [&] { records.participants = CompanyDirectoryRepository(database).projectCompanies(projectId); });
    return records;
}

QList<AskItem> build(const QString& projectId, const QList<ProjectPlan>& plans,
                     const QList<ProjectStructure>& structures, const ProjectAskRecords& records)
{
    QList<AskItem> items;
    QHash<QString, const ProjectPlan*> plansById;
    for (const ProjectPlan& plan : plans) {
        if (plan.projectId != projectId)
            continue;
        // The map points into `plans`, so that list must stay unchanged until the issues are
        // built. Plans of other projects are left out, so an issue placed on one takes no house or
        // level from it.
        plansById.insert(plan.planId, &plan);
        items << ofPlan(plan, structures);
    }
    // Unlike the plans, the records are not filtered by project here; they must have been read for
    // the same projectId.
    for (const ProjectIssue& issue : records.issues)
        items << ofIssue(issue, plansById, structures);
    for (const ScheduleTask& task : records.tasks)
        items << ofTask(task);
    for (const BimLvPosition& position : records.positions)
        items << ofPosition(position);
    for (const ProjectCompany& participant : records.participants)
        items << ofParticipant(participant);
    return items;
}

AskItem ofArticle(const QString& id, const QString& title, const QString& chapter, const QStringList& keywords,
                  const QString& body)
{
    AskItem item;
    item.kind = AskKind::help;
    item.id = id;
    item.title = title;
    item.status = chapter;
    // The body becomes part of searchText through detail, so words from anywhere in the article
    // can match.
    item.detail = keywords.join(QLatin1Char(' ')) + QLatin1Char(' ') + body;
    item.source = id;
    return item;
}

QString house(const QString& text)
{
    // Unicode properties make an umlaut a word character: "Haus Bär" does not match and stays
    // whole, where an ASCII \b would end the word after "B". The space is optional, so "hausc"
    // gives "C" as well.
    static const QRegularExpression named(QStringLiteral("\\bhaus\\s*([a-z])\\b"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = named.match(text);
    if (match.hasMatch())
        return match.captured(1).toUpper();
    const QString trimmed = text.trimmed();
    return trimmed.size() == 1 ? trimmed.toUpper() : trimmed;
}

QString quantity(std::optional<double> value)
{
    QString text = ZarnFormat::number(value, 2);
    // Zeros may only go behind a comma; without this test "100" would shrink to "1".
    if (text.contains(QLatin1Char(','))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

} // namespace ProjectAskItems
