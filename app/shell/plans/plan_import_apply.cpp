/*
 * Merges scanned plan files into a project's plans and its house and level structure, changing the
 * caller's lists in place. apply groups the candidates by plan code, sorts each group by revision,
 * resolves house and level from the highest file, then finds or creates the plan, puts the new
 * revisions in front and marks one as current. existingRevisions gives a lookup of the revision
 * labels already present under the same codes. Both rely on planCode for the key, so a change to
 * its folding affects grouping, matching and lookup together.
 */
#include "shell/plans/plan_import_apply.h"

#include "core/domain/id_factory.h"
#include "core/format/zarn_format.h"
#include "shell/plans/shell_plans.h"

#include <QHash>
#include <algorithm>

namespace {

using Candidates = std::vector<const PlanImportCandidate*>;

// Ids nest through their prefix: a plan of project "p1" gets "p1-" plus a number, and its
// revisions get that whole plan id plus another number.
QString newId(const QString& prefix)
{
    return prefix + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros());
}

// The reference points into the list and is valid only until the list grows again. A project
// without a structure gets an empty one, even when no houses may be created.
ProjectStructure& structureOf(QList<ProjectStructure>& structures, const QString& projectId)
{
    for (ProjectStructure& structure : structures)
        if (structure.projectId == projectId)
            return structure;
    structures.append(ProjectStructure(projectId));
    return structures.last();
}

// The first entry whose folded name, or else folded code, is the target; -1 for none.
template <class Entry> int matching(const QList<Entry>& entries, const QString& target)
{
    // The target must already be normalized, since only the entries are folded here. Name and code
    // are tested entry by entry, so an earlier entry's code wins over a later entry's name.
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
    // With houses A and B and the text "C", the result is 2 with `create` (a new third entry) and
    // 0 without it.
    const int found = matching(entries, PlanFileName::normalizeName(text));
    if (found >= 0)
        return found;
    if (create) {
        entries.append(Entry(newId(idPrefix), text, text));
        return int(entries.size()) - 1;
    }
    return entries.isEmpty() ? -1 : 0;
}

int buildingFor(ProjectStructure& structure, const QString& house, bool create)
{
    QString text = house.trimmed();
    // A file name without a house goes to the only building if there is exactly one; its own name
    // is used so that the lookup finds it. With none or several, the collective name is looked up
    // or created instead.
    if (text.isEmpty())
        text = structure.buildings.size() == 1 ? structure.buildings.first().name : QStringLiteral("Gesamtanlage");
    return resolve(structure.buildings, text, create, QStringLiteral("building"));
}

int levelFor(BuildingInfo& building, const QString& level, bool create)
{
    QString text = level.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Gesamt");
    return resolve(building.levels, text, create, QStringLiteral("level"));
}

bool revisionLess(const PlanImportCandidate* a, const PlanImportCandidate* b)
{
    // Strictly less, as std::stable_sort requires; equal revisions keep their input order, so the
    // later file ends up further back.
    return PlanFolderScan::compareRevisions(a->info.revision, b->info.revision) < 0;
}

// The highest label, existing revisions first; of equal labels the earlier one.
QString topLabel(const QList<PlanRevision>& existing, const Candidates& ascending)
{
    // Empty means no label seen yet, which differs from a revision whose label is an empty string.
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

void markCurrent(QList<PlanRevision>& revisions, const QString& label)
{
    bool found = false;
    for (PlanRevision& revision : revisions) {
        // Only the first revision with exactly this label becomes current. As apply prepends, an
        // imported file is met before an older revision of the same label and replaces it as
        // current.
        const bool current = !found && revision.revision == label;
        found = found || current;
        revision.isCurrent = current;
        // Only these two status texts are swapped; a revision with another status keeps it whether
        // it is current or not.
        if (current && revision.status == QLatin1String("Archiv"))
            revision.status = QStringLiteral("Aktuell");
        else if (!current && revision.status == QLatin1String("Aktuell"))
            revision.status = QStringLiteral("Archiv");
    }
}

} // namespace

QString PlanImportApply::planCode(const QString& number)
{
    // " A-101 " and "a-101" give the same code and so count as one plan.
    return number.trimmed().toLower();
}

qint64 PlanImportApply::nextSortOrder(const QList<ProjectPlan>& plans, const QString& projectId)
{
    std::optional<qint64> highest;
    for (const ProjectPlan& plan : plans)
        if (plan.projectId == projectId)
            highest = std::max(highest.value_or(plan.sortOrder), plan.sortOrder);
    return highest ? *highest + 1 : 0;
}

PlanFolderScan::ExistingRevisions PlanImportApply::existingRevisions(const QList<ProjectPlan>& plans,
                                                                     const QString& projectId)
{
    QHash<QString, QStringList> known;
    for (const ProjectPlan& plan : plans) {
        if (plan.projectId != projectId)
            continue;
        QStringList labels;
        for (const PlanRevision& revision : plan.revisions)
            labels.append(revision.revision.trimmed());
        known.insert(planCode(plan.number), labels);
    }
    // The lookup owns a copy of the labels, so it can outlive `plans` but does not see later
    // changes to them. Keys must already be in planCode form. No value means an unknown plan, an
    // empty list a plan without revisions.
    return [known](const QString& key) -> std::optional<QStringList> {
        const auto it = known.constFind(key);
        return it == known.constEnd() ? std::nullopt : std::optional(*it);
    };
}

PlanImportCounts PlanImportApply::apply(QList<ProjectPlan>& plans, QList<ProjectStructure>& structures,
                                        const QString& projectId, const std::vector<PlanImportCandidate>& candidates,
                                        bool createStructure)
{
    ProjectStructure& structure = structureOf(structures, projectId);

    // Groups in the order their codes first occur, members in input order.
    QStringList codes;
    // A QHash has no dependable order, so `codes` keeps it; new plans are appended and numbered in
    // that order.
    QHash<QString, Candidates> groups;
    for (const PlanImportCandidate& candidate : candidates) {
        const QString code = planCode(candidate.info.number);
        auto it = groups.find(code);
        if (it == groups.end()) {
            codes.append(code);
            it = groups.insert(code, {});
        }
        // Points into `candidates`, which stays unchanged for the whole call.
        it->push_back(&candidate);
    }

    // The project's plans by code (the first plan of a code counts), and the next sort order.
    QHash<QString, qsizetype> planAt;
    // Positions rather than pointers, because appending new plans may move the list's elements but
    // leaves their indexes as they are.
    for (qsizetype i = 0; i < plans.size(); ++i)
        if (plans.at(i).projectId == projectId && !planAt.contains(planCode(plans.at(i).number)))
            planAt.insert(planCode(plans.at(i).number), i);
    qint64 sortOrder = nextSortOrder(plans, projectId);

    PlanImportCounts counts;
    for (const QString& code : codes) {
        Candidates group = groups.value(code);
        // Files with revisions B, A, C become A, B, C, and C, the last, supplies the title, house
        // and level. A group has at least one member, so back() is valid.
        std::stable_sort(group.begin(), group.end(), revisionLess);
        const PlanImportCandidate& top = *group.back();
        const PlanFileInfo& info = top.info;

        // Resolved for known plans too, so that missing houses and levels are made for them as well.
        const int buildingIndex = buildingFor(structure, info.house, createStructure);
        // Stays valid for this round only: the next file's house may append to the buildings and
        // move them. Adding a level below changes only this building's own list.
        BuildingInfo* building = buildingIndex >= 0 ? &structure.buildings[buildingIndex] : nullptr;
        const int levelIndex = building ? levelFor(*building, info.level, createStructure) : -1;
        const LevelInfo* level = levelIndex >= 0 ? &building->levels.at(levelIndex) : nullptr;

        qsizetype at = planAt.value(code, -1);
        if (at < 0) {
            ProjectPlan plan;
            plan.projectId = projectId;
            plan.planId = newId(projectId);
            plan.number = info.number;
            plan.title = info.title;
            plan.discipline = info.discipline;
            plan.planType = info.planType;
            plan.planStatus = info.status;
            // The structure's spelling is preferred. The text from the file name stays, without an
            // id, when no entry could be resolved, which happens only if the list is empty and
            // nothing may be created.
            plan.building = building ? building->name : info.house;
            plan.floor = level ? level->name : info.level;
            plan.buildingId = building ? std::optional(building->id) : std::nullopt;
            plan.levelId = level ? std::optional(level->id) : std::nullopt;
            plan.sortOrder = sortOrder++;
            plans.append(plan);
            at = plans.size() - 1;
            planAt.insert(code, at);
            ++counts.newPlans;
        } else {
            // Three files for a known plan add 3 here; three files for a new plan add 1 to
            // newPlans and nothing to newRevisions.
            counts.newRevisions += int(group.size());
        }

        // Taken only after the append above, which could have invalidated an earlier reference.
        ProjectPlan& plan = plans[at];
        // This and the label must be read before the loop below adds revisions; afterwards, old
        // and new ones could not be told apart.
        const bool hadRevisions = !plan.revisions.isEmpty();
        const QString label = topLabel(plan.revisions, group);
        for (const PlanImportCandidate* candidate : group) {
            PlanRevision revision;
            revision.id = newId(plan.planId);
            revision.revision = candidate->info.revision;
            revision.date = ZarnFormat::date(candidate->modified);
            revision.status = candidate->info.status;
            revision.isCurrent = false;
            revision.localPath = candidate->path;
            revision.fileName = candidate->fileName;
            // Prepending in ascending order puts the highest first: existing B, A with imported C,
            // D becomes D, C, B, A.
            plan.revisions.prepend(revision);
        }
        // Run after all revisions are in, so that the previous current one is archived too.
        // Importing B into a plan that has C leaves C current.
        markCurrent(plan.revisions, label);
        // A plan that had revisions follows its file only when that file is now the current one.
        if (const std::optional<PlanRevision> current = ShellPlans::currentRevision(plan);
            hadRevisions && current && current->localPath == top.path) {
            // Only title and status follow the file; discipline, type, house and level of a known
            // plan stay as they were.
            plan.title = info.title;
            plan.planStatus = info.status;
        }
    }
    return counts;
}
