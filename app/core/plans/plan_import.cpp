/*
 * Turns confirmed plan PDFs into plans and revisions of a project, on two routes. For a single
 * PDF, decide checks the values and returns a decision without changing anything, and apply stores
 * that decision after the user has agreed. For a folder scan, the candidates are grouped by plan
 * key, and each group becomes one new plan or more revisions of a known one, with house and level
 * looked up or created on the way. Both routes compare numbers through planCode. The folder route
 * also relies on isPlanOf, which existingRevisions uses to answer the scan's questions.
 */
#include "core/plans/plan_import.h"

#include "core/domain/id_factory.h"
#include "core/domain/plan_lookups.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"

#include <QHash>
#include <algorithm>

namespace {

using Candidates = std::vector<const PlanImportCandidate*>;

// The prefix carries the owner into the id: a plan's id starts with its project's id, and a
// revision made by the folder import starts with its plan's id.
QString newId(const QString& prefix)
{
    return prefix + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros());
}

// The first entry whose folded name, or else folded code, is the target; -1 for none.
template <class Entry> int matching(const QList<Entry>& entries, const QString& target)
{
    // The target must already be folded by normalizeName. Name and code are tested entry by entry,
    // so an earlier entry's code wins over a later entry's name.
    for (int i = 0; i < entries.size(); ++i)
        if (PlanFileName::normalizeName(entries.at(i).name) == target ||
            PlanFileName::normalizeName(entries.at(i).code) == target)
            return i;
    return -1;
}

// A house or level of the structure for a text of the file name: the match, else with
// `create` a new entry of that text, else the first entry; -1 when there is none.
template <class Entry> int resolve(QList<Entry>& entries, const QString& text, bool create, const QString& idPrefix)
{
    const int found = matching(entries, PlanFileName::normalizeName(text));
    if (found >= 0)
        return found;
    // The text serves as both name and code of the new entry, so the next file with the same text
    // finds it through matching instead of adding a second one.
    if (create) {
        entries.append(Entry(newId(idPrefix), text, text));
        return int(entries.size()) - 1;
    }
    // Falling back to the first entry is reached only without create, so -1 means that the list is
    // empty and nothing may be added.
    return entries.isEmpty() ? -1 : 0;
}

int buildingFor(ProjectStructure& structure, const QString& house, bool create)
{
    QString text = house.trimmed();
    // Without a house in the file name a lone building is taken by its own name. With none or
    // several, the text is "Gesamtanlage", which resolve then finds, creates or replaces by the
    // first building.
    if (text.isEmpty())
        text = structure.buildings.size() == 1 ? structure.buildings.first().name : QStringLiteral("Gesamtanlage");
    return resolve(structure.buildings, text, create, QStringLiteral("building"));
}

int levelFor(BuildingInfo& building, const QString& level, bool create)
{
    QString text = level.trimmed();
    // Unlike a building, a lone level is not preferred here: a building with just "EG" gets a
    // second level "Gesamt" when create is set, and yields "EG" when it is not.
    if (text.isEmpty())
        text = QStringLiteral("Gesamt");
    return resolve(building.levels, text, create, QStringLiteral("level"));
}

// Orders by label alone, so files with equal labels count as equivalent and a stable sort keeps
// them in list order.
bool revisionLess(const PlanImportCandidate* a, const PlanImportCandidate* b)
{
    return PlanFolderScan::compareRevisions(a->info.revision, b->info.revision) < 0;
}

// The highest label, existing revisions first; of equal labels the earlier one.
QString topLabel(const QList<PlanRevision>& existing, const Candidates& ascending)
{
    // An optional and not an empty string, because a revision's label may itself be empty and must
    // still count as a first value to compare with.
    std::optional<QString> top;
    const auto consider = [&top](const QString& label) {
        if (!top || PlanFolderScan::compareRevisions(label, *top) > 0)
            top = label;
    };
    for (const PlanRevision& revision : existing)
        consider(revision.revision);
    for (const PlanImportCandidate* candidate : ascending)
        consider(candidate->info.revision);
    return top.value_or(QString());
}

// Only the first revision with the label becomes current, so two revisions of one label never both
// end up current. The status moves along just between "Aktuell" and "Archiv"; other texts stay as
// they are. The list order therefore matters: newer entries have to stand in front.
void markCurrent(QList<PlanRevision>& revisions, const QString& label)
{
    bool found = false;
    for (PlanRevision& revision : revisions) {
        const bool current = !found && revision.revision == label;
        found = found || current;
        revision.isCurrent = current;
        if (current && revision.status == QLatin1String("Archiv"))
            revision.status = QStringLiteral("Aktuell");
        else if (!current && revision.status == QLatin1String("Aktuell"))
            revision.status = QStringLiteral("Archiv");
    }
}

} // namespace

PlanPdfDecision PlanImport::decide(const ZarnWorkspace& workspace, const PlanPdfImport& import)
{
    // A refusal carries only the message; the outcome keeps its default, refused.
    const auto refused = [](const QString& message) {
        PlanPdfDecision decision;
        decision.message = message;
        return decision;
    };
    const QString& projectId = import.projectId;
    const ProjectStructure* structure = workspace.findStructure(projectId);
    if (!structure || structure->buildings.isEmpty())
        return refused(QStringLiteral(
            "Bitte zuerst in der Projektstruktur mindestens ein Gebäude/Objekt und ein Geschoss anlegen."));
    const QList<ProjectStructure>& structures = workspace.structures();
    // Building and level are looked up by id below this project, so an id that is unset or no
    // longer in the structure ends in the refusal below.
    const BuildingInfo* building = PlanLookups::buildingById(structures, projectId, import.buildingId);
    const LevelInfo* level = PlanLookups::levelById(structures, projectId, import.buildingId, import.levelId);
    if (!building || !level)
        return refused(QStringLiteral("Gebäude/Objekt und Geschoss sind Pflichtfelder."));
    const QString number = import.number.trimmed();
    const QString title = import.title.trimmed();
    const QString revision = import.revision.trimmed();
    if (number.isEmpty() || title.isEmpty() || revision.isEmpty())
        return refused(QStringLiteral("Plan-Nr., Bezeichnung und Revision sind Pflichtfelder."));

    // Filled in for both outcomes from here on. The ids of a new plan and of the revision are left
    // open, since apply assigns them when it stores.
    PlanPdfDecision decision;
    decision.revision.revision = revision;
    decision.revision.date = import.date.trimmed();
    decision.revision.status = QStringLiteral("Aktuell");
    decision.revision.isCurrent = true;
    decision.revision.localPath = import.filePath;
    decision.revision.fileName = import.fileName;
    ProjectPlan& values = decision.plan;
    values.projectId = projectId;
    values.number = number;
    values.title = title;
    values.discipline = import.discipline;
    values.building = building->name;
    values.floor = level->name;
    values.buildingId = building->id;
    values.levelId = level->id;

    const QList<ProjectPlan>& plans = workspace.plans();
    // Matches within the project by number alone, ignoring case and outer spaces; building and
    // level play no part here, unlike in isPlanOf.
    const auto existing = std::find_if(plans.begin(), plans.end(), [&](const ProjectPlan& plan) {
        return plan.projectId == projectId && planCode(plan.number) == number.toLower();
    });
    if (existing == plans.end()) {
        decision.outcome = PlanPdfDecision::Outcome::newPlan;
        // Plan type and plan status are set for a new plan only. For a new revision they stay
        // empty here, and apply leaves the stored plan's values alone.
        values.planType = import.planType;
        values.planStatus = QStringLiteral("In Bearbeitung");
        return decision;
    }
    // Labels are compared trimmed and without regard to case, so "b" is refused when the plan
    // already has " B ".
    for (const PlanRevision& known : existing->revisions)
        if (known.revision.trimmed().compare(revision, Qt::CaseInsensitive) == 0)
            return refused(QStringLiteral("Revision ") + revision + QStringLiteral(" ist bei Plan ") + number +
                           QStringLiteral(" bereits vorhanden."));
    decision.outcome = PlanPdfDecision::Outcome::newRevision;
    values.planId = existing->planId;
    return decision;
}

QString PlanImport::apply(ZarnWorkspace& workspace, const PlanPdfDecision& decision)
{
    const ProjectPlan& values = decision.plan;
    // A copy, because the decision is const and the revision still needs its id.
    PlanRevision revision = decision.revision;
    switch (decision.outcome) {
    case PlanPdfDecision::Outcome::refused:
        throw ZarnError(decision.message);
    case PlanPdfDecision::Outcome::newPlan: {
        ProjectPlan plan = values;
        // Id and sort order are made at storing time, so they reflect the plans present now and
        // not those at the time of decide.
        plan.planId = newId(plan.projectId);
        plan.sortOrder = nextSortOrder(workspace.plans(), plan.projectId);
        revision.id = plan.planId + QLatin1Char('-') + revision.revision;
        plan.revisions = {revision};
        workspace.addPlan(plan);
        return plan.number + QStringLiteral(" wurde in ") + workspace.activeProject().number +
               QStringLiteral(" importiert.");
    }
    case PlanPdfDecision::Outcome::newRevision: {
        // The user may take a while to confirm, so the plan found by decide is looked up again
        // before anything is changed.
        if (!workspace.findPlan(values.projectId, values.planId))
            throw ZarnError(QStringLiteral("Den Plan gibt es nicht mehr."));
        revision.id = newId(values.planId);
        workspace.addRevision(values.projectId, values.planId, revision, true);
        // Copied only after addRevision, so the plan handed to updatePlan already contains the new
        // revision. Number, plan type, plan status and sort order are kept from the stored plan.
        ProjectPlan plan = *workspace.findPlan(values.projectId, values.planId);
        plan.title = values.title;
        plan.discipline = values.discipline;
        plan.building = values.building;
        plan.floor = values.floor;
        plan.buildingId = values.buildingId;
        plan.levelId = values.levelId;
        workspace.updatePlan(plan);
        return values.number + QStringLiteral(" · Revision ") + revision.revision + QStringLiteral(" wurde angelegt.");
    }
    }
    // Each outcome above returns or throws; this only gives the function a value at its end.
    return {};
}

QString PlanImport::planCode(const QString& number)
{
    return number.trimmed().toLower();
}

qint64 PlanImport::nextSortOrder(const QList<ProjectPlan>& plans, const QString& projectId)
{
    // Starts from the first plan's own value and not from 0, so negative orders work too: 3 and 7
    // give 8, and a single -5 gives -4.
    std::optional<qint64> highest;
    for (const ProjectPlan& plan : plans)
        if (plan.projectId == projectId)
            highest = std::max(highest.value_or(plan.sortOrder), plan.sortOrder);
    return highest ? *highest + 1 : 0;
}

bool PlanImport::isPlanOf(const ProjectPlan& plan, const PlanImportKey& key)
{
    // An empty house or level in the key matches everything: the key "a-101" without either fits a
    // plan " A-101 " in any building and on any floor.
    return planCode(plan.number) == key.number &&
           (key.house.isEmpty() || PlanFileName::normalizeName(plan.building) == key.house) &&
           (key.level.isEmpty() || PlanFileName::normalizeName(plan.floor) == key.level);
}

PlanFolderScan::ExistingPlanRevisions PlanImport::existingRevisions(const QList<ProjectPlan>& plans,
                                                                    const QString& projectId)
{
    // Only what the question needs, in the plans' order.
    std::vector<std::pair<ProjectPlan, QStringList>> known;
    for (const ProjectPlan& plan : plans) {
        if (plan.projectId != projectId)
            continue;
        // Copies just the three fields isPlanOf reads. If isPlanOf comes to read another field, it
        // has to be copied here as well.
        ProjectPlan keyed;
        keyed.number = plan.number;
        keyed.building = plan.building;
        keyed.floor = plan.floor;
        QStringList labels;
        for (const PlanRevision& revision : plan.revisions)
            labels.append(revision.revision.trimmed());
        known.emplace_back(std::move(keyed), std::move(labels));
    }
    // The list is captured by value, so the answer stays the same when the project's plans change
    // later. A known plan without revisions gives an empty list, whereas nullopt means there is no
    // such plan.
    return [known](const PlanImportKey& key) -> std::optional<QStringList> {
        for (auto it = known.rbegin(); it != known.rend(); ++it)
            if (isPlanOf(it->first, key))
                return it->second;
        return std::nullopt;
    };
}

PlanImportCounts PlanImport::apply(ZarnWorkspace& workspace, const QString& projectId,
                                   const std::vector<PlanImportCandidate>& candidates, bool createStructure)
{
    PlanImportCounts counts;
    // One edit names both plans and structure, because with createStructure the import can add
    // buildings and levels along with the plans.
    workspace.edit(WorkspaceChanges::of(WorkspaceChange::plans | WorkspaceChange::structure, projectId),
                   [&](ShellWorkspace& data) {
                       counts = apply(data.plans, data.projectStructures, projectId, candidates, createStructure);
                   });
    return counts;
}

PlanImportCounts PlanImport::apply(QList<ProjectPlan>& plans, QList<ProjectStructure>& structures,
                                   const QString& projectId, const std::vector<PlanImportCandidate>& candidates,
                                   bool createStructure)
{
    // The selected flag is not looked at below, so the caller passes only the candidates it wants
    // imported.
    ProjectStructure& structure = PlanLookups::structureIn(structures, projectId);

    // Files that could not be read are never imported.
    const auto groups = PlanFolderScan::groupsByKey(candidates);

    // The project's plan of a key: the first of the plans it had before that is one (as the scan
    // classified); the next sort order.
    const qsizetype before = plans.size();
    // Searches only the plans that were there before this run. Otherwise a key without a house
    // could match a plan of the same number just added for "Haus A", and two groups would merge.
    const auto planFor = [&plans, &projectId, before](const PlanImportKey& key) -> qsizetype {
        for (qsizetype i = 0; i < before; ++i)
            if (plans.at(i).projectId == projectId && isPlanOf(plans.at(i), key))
                return i;
        return -1;
    };
    // Determined once and counted up per new plan, so the new plans keep the order of their
    // groups.
    qint64 sortOrder = nextSortOrder(plans, projectId);

    PlanImportCounts counts;
    for (const auto& [key, members] : groups) {
        // Sorted ascending on a copy, as the groups are const. The last member is the highest; a
        // group is never empty, since groupsByKey creates it together with its first member.
        Candidates group = members;
        std::stable_sort(group.begin(), group.end(), revisionLess);
        const PlanImportCandidate& top = *group.back();
        const PlanFileInfo& info = top.info;

        // Resolved for known plans too, so that missing houses and levels are made for them as well.
        const int buildingIndex = buildingFor(structure, info.house, createStructure);
        // These pointers hold for this round only: the next group may append a building and move
        // the list. The level is fetched after levelFor for the same reason.
        BuildingInfo* building = buildingIndex >= 0 ? &structure.buildings[buildingIndex] : nullptr;
        const int levelIndex = building ? levelFor(*building, info.level, createStructure) : -1;
        const LevelInfo* level = levelIndex >= 0 ? &building->levels.at(levelIndex) : nullptr;

        // An index and not a pointer, because appending a plan may move the list's elements.
        qsizetype at = planFor(key);
        if (at < 0) {
            ProjectPlan plan;
            plan.projectId = projectId;
            plan.planId = newId(projectId);
            plan.number = info.number;
            plan.title = info.title;
            plan.discipline = info.discipline;
            plan.planType = info.planType;
            plan.planStatus = info.status;
            // Without a building or level in the structure the plan keeps the file's own text and
            // has no id for it.
            plan.building = building ? building->name : info.house;
            plan.floor = level ? level->name : info.level;
            plan.buildingId = building ? std::optional(building->id) : std::nullopt;
            plan.levelId = level ? std::optional(level->id) : std::nullopt;
            plan.sortOrder = sortOrder++;
            plans.append(plan);
            at = plans.size() - 1;
            ++counts.newPlans;
        } else {
            // Counts files, while a new plan counts once: three files add 3 revisions to a known
            // plan, but for an unknown one they add 1 new plan and no revisions.
            counts.newRevisions += int(group.size());
        }

        ProjectPlan& plan = plans[at];
        // Has to be read before the loop below, after which every plan has revisions.
        const bool hadRevisions = !plan.revisions.isEmpty();
        const QString label = topLabel(plan.revisions, group);
        // Ascending order with prepend puts the highest label in front: files A, B and C become C,
        // B, A, followed by the older revisions.
        for (const PlanImportCandidate* candidate : group) {
            PlanRevision revision;
            revision.id = newId(plan.planId);
            revision.revision = candidate->info.revision;
            revision.date = ZarnFormat::date(candidate->modified);
            revision.status = candidate->info.status;
            // Left false for all of them; markCurrent picks the current one once the whole group
            // is in the list.
            revision.isCurrent = false;
            revision.localPath = candidate->path;
            revision.fileName = candidate->fileName;
            plan.revisions.prepend(revision);
        }
        markCurrent(plan.revisions, label);
        // A plan that had revisions follows its file only when that file is now the current one.
        if (const std::optional<PlanRevision> current = PlanLookups::currentRevision(plan);
            hadRevisions && current && current->localPath == top.path) {
            // Adding B to a plan whose current revision is C leaves title and status alone.
            // Discipline, building and floor of a known plan are not changed in either case.
            plan.title = info.title;
            plan.planStatus = info.status;
        }
    }
    return counts;
}
