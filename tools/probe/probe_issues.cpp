// Issue material for trying the issue center: a fixed set of defects relative to today, one of
// them also pinned on revision A of a plan with a later revision B, in the plan viewer state, as a
// mirrored pin is.
#include "probe_ava_page.h"
#include "probe_clock.h"
#include "probe_fee.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "shell/zarnova_shell.h"

#include <QDate>
#include <algorithm>

// probe_costs.cpp: budgets, a contract, change orders and invoices for the cost report.
ordered_json seedCost(const QString& projectId);
// probe_schedule.cpp: tasks around today, milestones, trades, a predecessor and, asked for, a loop.
ordered_json probeSeedSchedule(const QString& projectId, bool cycle);

namespace {

using ZarnJson::str;

// Written as the actor of the issues made here and compared with createdBy before the issue center
// material is laid down. Changing the text would stop that check from recognising defects written
// under the former one.
const QString seedActor = QStringLiteral("ZARNOVA Probe");
// Ties the two copies of the pinned defect together: it is the id of the pin in the viewer state,
// the legacy id of the stored issue and the tail of its location id.
const QString pinId = QStringLiteral("pin-issue-centre-1");
// Serves as a key as well as a path: the viewer state files the plan record and its pins under it,
// and revision A and the issue's location carry the same text. A difference in one of these places
// would separate the pin from its plan.
const QString planPath = QStringLiteral("C:\\Plaene\\PRJ_A-101-Grundriss-EG.pdf");

// Built from calendar parts, so callers shift whole days on the QDate first and a clock change in
// between does not move the hour. For 30 March plus 3 days the result is 2 April, 00:00 local
// time.
ZarnDateTime localMidnight(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

// Absent values are modelled in two ways: an empty company or deadlineBase and an unset
// followUpDueAt leave their key out of the issue's payload, while an unset dueAt is passed on as
// an issue without a due date.
struct SeedDefect {
    QString title;
    QString description;
    ProjectIssueStatus status;
    ProjectIssuePriority priority;
    std::optional<ZarnDateTime> dueAt;
    QString responsible;
    QString company;
    QString deadlineBase; // empty: none stored
    std::optional<ZarnDateTime> followUpDueAt;
};

// The pin of the first defect on plan PRJ-A-101, added to the project's stored viewer state.
void storePin(const QString& projectId, const SeedDefect& defect)
{
    // Load, change and save of the whole document: records and pins already stored for other plans
    // are carried over, and a project without stored state starts from an empty document.
    PlanviewerStorage storage(projectId);
    const std::optional<ordered_json> stored = storage.load();
    PlanStateDocument document = stored ? PlanStateDocument::fromJson(*stored) : PlanStateDocument();
    PlanRecord record;
    record.id = QStringLiteral("record-issue-centre-1");
    record.path = planPath;
    record.projectId = projectId;
    // These ids are put together exactly as in addPinnedPlan and in the issue's location. For
    // project "P1" they are "P1-plan-a101" and "P1-plan-a101-A"; the suffixes have to change in
    // all three places together.
    record.planId = projectId + QStringLiteral("-plan-a101");
    record.revisionId = record.planId + QStringLiteral("-A");
    record.fileName = QStringLiteral("PRJ_A-101-Grundriss-EG.pdf");
    record.title = QStringLiteral("Grundriss EG");
    record.planNumber = QStringLiteral("PRJ-A-101");
    record.updatedAt = ZarnClock::nowLocal();
    document.planRecords.insert(planPath, record);

    PlanProjectObject pin;
    pin.id = pinId;
    pin.type = ProjectObjectType::defect;
    pin.projectNumber = 1;
    pin.planPath = planPath;
    pin.planRevision = QStringLiteral("A");
    // The same point is written to the location of the stored issue, so both copies of the pin lie
    // at one spot.
    pin.position = QPointF(320.0, 240.0);
    pin.createdAt = ZarnClock::nowLocal();
    pin.title = defect.title;
    pin.description = defect.description;
    // The pin uses its own priority type, so the value is set by hand; it agrees with the high
    // priority of the first defect and has to follow if that one changes.
    pin.priority = ProjectObjectPriority::high;
    pin.responsible = defect.responsible;
    pin.company = defect.company;
    pin.dueDate = defect.dueAt;
    // The subscript creates a null list for a plan that has no pins yet, hence the check before
    // use. It is a reference into the document, so the newly made list belongs to what is saved
    // below.
    ProjectObjectList& pins = document.projectObjectsByPlan[planPath];
    if (!pins)
        pins = std::make_shared<std::vector<PlanProjectObject>>();
    // Removing an entry with the same id first makes this step repeatable: if an earlier run
    // stored the pin but failed before writing its issues, the next run replaces the pin instead
    // of adding a second one.
    std::erase_if(*pins, [](const PlanProjectObject& other) { return other.id == pinId; });
    pins->push_back(pin);
    // The returned optional carries the error text, so a value means failure and an empty optional
    // means success.
    if (const std::optional<QString> failed = storage.save(document.toJson()))
        throw ZarnError(*failed);
}

ordered_json seedIssueCenter(const QString& projectId)
{
    // Read once, so the due dates and the reported "today" rest on the same day even if midnight
    // passes during the run.
    const QDate today = ZarnClock::today();
    // The order matters, because the first entry is the one that gets the pin. With today as 10
    // May the due dates are 13, 9, 10 and 18 May, none, and 5 May, which covers future, overdue,
    // due today and undated; the fourth also has a follow-up on 25 May.
    const QList<SeedDefect> defects{
        {QStringLiteral("Riss im Estrich"), QStringLiteral("Haarriss entlang der Türschwelle, ca. 40 cm lang."),
         ProjectIssueStatus::open, ProjectIssuePriority::high, localMidnight(today.addDays(3)),
         QStringLiteral("Anna Berger"), QStringLiteral("Estrich Müller GmbH"), QString(), std::nullopt},
        {QStringLiteral("Silikonfuge im Bad undicht"), QStringLiteral("Fuge an der Duschtasse erneuern."),
         ProjectIssueStatus::inProgress, ProjectIssuePriority::normal, localMidnight(today.addDays(-1)),
         QStringLiteral("Jonas Keller"), QStringLiteral("Sanitär Huber AG"), QStringLiteral("SIA 118"), std::nullopt},
        {QStringLiteral("Tür schleift am Boden"), QStringLiteral("Wohnungseingangstür W 1.02 nachstellen."),
         ProjectIssueStatus::open, ProjectIssuePriority::critical, localMidnight(today), QStringLiteral("Lea Wolf"),
         QStringLiteral("Schreinerei Frei"), QStringLiteral("VOB/B · DIN"), std::nullopt},
        {QStringLiteral("Putzschaden im Treppenhaus"), QStringLiteral("Abplatzungen im 2. OG neben dem Aufzug."),
         ProjectIssueStatus::review, ProjectIssuePriority::normal, localMidnight(today.addDays(8)),
         QStringLiteral("Anna Berger"), QString(), QStringLiteral("ÖNORM B 2110"), localMidnight(today.addDays(15))},
        {QStringLiteral("Steckdose ohne Abdeckung"),
         QStringLiteral("In Raum 1.04 fehlt die Abdeckung der Doppelsteckdose neben der Tür; bitte mit dem "
                        "Schalterprogramm der Wohnung ergänzen."),
         ProjectIssueStatus::waiting, ProjectIssuePriority::low, std::nullopt, QString(),
         QStringLiteral("Elektro Brunner"), QStringLiteral("Keine Grundlage"), std::nullopt},
        {QStringLiteral("Fliesen hohl verlegt"), QStringLiteral("Drei Bodenfliesen im Flur klingen hohl."),
         ProjectIssueStatus::closed, ProjectIssuePriority::normal, localMidnight(today.addDays(-5)),
         QStringLiteral("Jonas Keller"), QStringLiteral("Fliesen Graf"), QString(), std::nullopt},
    };

    ProjectIssueRepository repository(ZarnDatabase::instance());
    // A second run would only add the same defects again.
    for (const ProjectIssue& issue : repository.list(projectId, ProjectIssueKind::defect))
        if (issue.createdBy == seedActor)
            throw ZarnError(
                QStringLiteral("Das Material „issue-centre“ ist im Projekt „%1“ schon angelegt.").arg(projectId));
    // Runs after the check for an earlier run and before the first issue is written, so a refused
    // run leaves the viewer state alone and a failed save of that state leaves no issues behind.
    storePin(projectId, defects.first());
    ordered_json written = ordered_json::array();
    for (int i = 0; i < defects.size(); ++i) {
        const SeedDefect& defect = defects.at(i);
        ordered_json payload = ordered_json::object();
        if (!defect.company.isEmpty())
            payload["company"] = str(defect.company);
        if (!defect.deadlineBase.isEmpty())
            payload["deadlineBase"] = str(defect.deadlineBase);
        if (defect.followUpDueAt)
            payload["followUpDueAt"] = str(defect.followUpDueAt->toIso8601());
        // The closed defect also needs the times of its completion, written in UTC, whereas the
        // due dates are local midnights.
        if (defect.status == ProjectIssueStatus::closed) {
            payload["resolvedAt"] = str(ZarnClock::nowUtc().toIso8601());
            payload["completedAt"] = str(ZarnClock::nowUtc().toIso8601());
        }
        ProjectIssue issue;
        // Only the pinned defect goes through the upsert, which takes a legacy id, a source, a
        // number and a location; the others are created as ordinary issues.
        if (i == 0) {
            // The store's copy of the pin, as the viewer's save mirrors it.
            LegacyIssueUpsert upsert;
            upsert.actor = seedActor;
            upsert.source = QStringLiteral("planviewer");
            upsert.legacyId = pinId;
            upsert.projectId = projectId;
            upsert.kind = ProjectIssueKind::defect;
            upsert.title = defect.title;
            upsert.description = defect.description;
            upsert.status = defect.status;
            upsert.priority = defect.priority;
            upsert.dueAt = defect.dueAt;
            upsert.responsible = defect.responsible;
            upsert.payload = payload;
            // Equals the projectNumber given to the pin in storePin, so both copies carry the same
            // number.
            upsert.number = 1;
            upsert.historyAction = QStringLiteral("Erstellt");
            ProjectIssueLocation location;
            location.id = QStringLiteral("location-plan-") + pinId;
            location.sourceType = QStringLiteral("plan");
            // As the viewer's sync mirrors it: the plan and revision of the pin's plan record.
            location.planId = projectId + QStringLiteral("-plan-a101");
            // Dereferences the optional planId, so the assignment just before it has to come
            // first.
            location.planRevisionId = *location.planId + QStringLiteral("-A");
            location.planPath = planPath;
            // These coordinates repeat the position set in storePin and have to be changed along
            // with it.
            location.x = 320.0;
            location.y = 240.0;
            location.label = QStringLiteral("A");
            location.payload = {{"planNumber", "PRJ-A-101"}, {"planTitle", "Grundriss EG"}};
            upsert.locations = {location};
            issue = repository.upsertLegacy(upsert);
        } else {
            NewProjectIssue draft;
            draft.projectId = projectId;
            draft.kind = ProjectIssueKind::defect;
            draft.title = defect.title;
            draft.description = defect.description;
            draft.status = defect.status;
            draft.priority = defect.priority;
            draft.dueAt = defect.dueAt;
            draft.responsible = defect.responsible;
            draft.payload = payload;
            draft.actor = seedActor;
            issue = repository.create(draft);
        }
        // Reports the issue as the repository returned it, not the draft, so the display id is the
        // one assigned there. The defect without a due date shows null.
        written.push_back({{"displayId", str(issue.displayId())},
                           {"title", str(issue.title)},
                           {"status", str(name(issue.status))},
                           {"dueAt", issue.dueAt ? ordered_json(str(issue.dueAt->toIso8601())) : ordered_json()}});
    }
    return {{"projectId", str(projectId)},
            {"today", str(today.toString(Qt::ISODate))},
            {"pin", str(pinId)},
            {"issues", written}};
}

// Plan PRJ-A-101 of the pin, when the project lacks it: the pin's revision A and a later B, the
// current one, where the pin is not.
void addPinnedPlan(ShellWorkspace& workspace, const QString& projectId)
{
    // The plan counts as present when both project and plan id match, and is then left untouched,
    // whatever revisions it has. The new plan is added to the workspace in memory only; the caller
    // has to store the workspace afterwards.
    const QString planId = projectId + QStringLiteral("-plan-a101");
    if (std::any_of(workspace.plans.begin(), workspace.plans.end(),
                    [&](const ProjectPlan& plan) { return plan.projectId == projectId && plan.planId == planId; }))
        return;
    ProjectPlan plan;
    plan.projectId = projectId;
    plan.planId = planId;
    plan.number = QStringLiteral("PRJ-A-101");
    plan.title = QStringLiteral("Grundriss EG");
    plan.discipline = QStringLiteral("Architektur");
    plan.planType = QStringLiteral("Grundriss");
    plan.planStatus = QStringLiteral("In Bearbeitung");
    PlanRevision a;
    a.id = planId + QStringLiteral("-A");
    a.revision = QStringLiteral("A");
    a.status = QStringLiteral("Archiv");
    a.localPath = planPath;
    a.fileName = QStringLiteral("PRJ_A-101-Grundriss-EG.pdf");
    // Starts as a copy of revision A, and the lines below replace each field that was set on A. A
    // field added to A later passes into B as well unless it is set again here.
    PlanRevision b = a;
    b.id = planId + QStringLiteral("-B");
    b.revision = QStringLiteral("B");
    b.status = QStringLiteral("Aktuell");
    b.isCurrent = true;
    b.localPath = QStringLiteral("C:\\Plaene\\PRJ_A-101-Grundriss-EG_B.pdf");
    b.fileName = QStringLiteral("PRJ_A-101-Grundriss-EG_B.pdf");
    plan.revisions = {b, a};
    workspace.plans.append(plan);
}

// count numbered open defects of the firm "Muster Bau AG" for the defect report; optionally a
// waiting one due yesterday, an RFI, a pin of each defect on a plan PDF (spread over its first page)
// and a photo attached to each defect.
ordered_json seedDefects(const QString& projectId, const ZarnToolArgs& args)
{
    bool ok = false;
    const int count = args.requireOption(QStringLiteral("count")).toInt(&ok);
    // The flag is needed because toInt gives 0 for text such as "abc", and 0 is a valid count:
    // with it, only the extra issues asked for by the other flags are written.
    if (!ok || count < 0 || count > 10000)
        throw ZarnError(QStringLiteral("--count muss eine Zahl von 0 bis 10000 sein."));
    const std::optional<QString> plan = args.option(QStringLiteral("pin"));
    const std::optional<QString> photo = args.option(QStringLiteral("photo"));
    ProjectIssueRepository repository(ZarnDatabase::instance());
    // Builds and stores one issue. The index matters only for pinned defects, where it gives each
    // defect of a run its own location id and its place on the page; an RFI gets neither pin nor
    // photo, whatever options are set.
    const auto make = [&](ProjectIssueKind kind, const QString& title, ProjectIssueStatus status,
                          std::optional<ZarnDateTime> due, int index) {
        NewProjectIssue draft;
        draft.projectId = projectId;
        draft.kind = kind;
        draft.title = title;
        draft.status = status;
        draft.dueAt = due;
        draft.actor = seedActor;
        draft.payload["company"] = str(QStringLiteral("Muster Bau AG"));
        if (plan && kind == ProjectIssueKind::defect) {
            ProjectIssueLocation location;
            location.id = QStringLiteral("location-seed-%1-%2").arg(projectId).arg(index);
            location.sourceType = QStringLiteral("plan");
            location.planPath = *plan;
            // Lays the pins out in a grid of 10 columns and 15 rows, 50 units apart. Index 37 is
            // column 7, row 3, so x is 60 + 350 = 410 and y is 60 + 150 = 210. The grid repeats
            // after 150 pins: index 150 lands on 60, 60 again, like index 0.
            location.x = 60.0 + (index % 10) * 50.0;
            location.y = 60.0 + (index / 10 % 15) * 50.0;
            location.label = QStringLiteral("B");
            location.payload = {{"planNumber", "A-101"}};
            draft.locations = {location};
        }
        // The photo is attached to the issue returned by create, so the issue has to be stored
        // first.
        const ProjectIssue created = repository.create(draft);
        if (photo && kind == ProjectIssueKind::defect)
            repository.addAttachment(created, *photo, seedActor);
    };
    int written = 0;
    for (int i = 0; i < count; ++i, ++written)
        make(ProjectIssueKind::defect, QStringLiteral("Mangel %1").arg(i + 1), ProjectIssueStatus::open,
             localMidnight(ZarnClock::today().addDays(7)), i);
    if (args.flag(QStringLiteral("waiting-overdue"))) {
        // Takes count as its index, the first one the loop has not used, so its pin follows those
        // of the numbered defects.
        make(ProjectIssueKind::defect, QStringLiteral("Wartet seit gestern"), ProjectIssueStatus::waiting,
             localMidnight(ZarnClock::today().addDays(-1)), count);
        ++written;
    }
    if (args.flag(QStringLiteral("rfi"))) {
        // Has no due date. With --count 5 and both flags set, the reported number of issues is 5 +
        // 1 + 1 = 7.
        make(ProjectIssueKind::rfi, QStringLiteral("Rückfrage"), ProjectIssueStatus::open, std::nullopt, count + 1);
        ++written;
    }
    return {{"projectId", str(projectId)}, {"issues", written}};
}

ordered_json seed(const QStringList& arguments)
{
    // One option list covers all the materials, so an option meant for a different material is
    // accepted here and has no effect in a branch that does not read it.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("count"), QStringLiteral("pin"), QStringLiteral("photo"),
         QStringLiteral("agreement"), QStringLiteral("status"), QStringLiteral("now"), QStringLiteral("until"),
         QStringLiteral("country"), QStringLiteral("extra")},
        {QStringLiteral("waiting-overdue"), QStringLiteral("rfi"), QStringLiteral("cycle")});
    const QString what = args.positional(0, QStringLiteral("<Material>"));
    // Names are checked up front because the last return of this function serves as the branch for
    // "issue-centre": a name let through here without a branch of its own would end up there. A
    // new material therefore needs an entry in this condition and in the message, plus its own
    // branch.
    if (what != QLatin1String("issue-centre") && what != QLatin1String("cost") && what != QLatin1String("defects") &&
        what != QLatin1String("fee") && what != QLatin1String("fee-invoice") && what != QLatin1String("schedule") &&
        what != QLatin1String("ava") && what != QLatin1String("fees"))
        throw ZarnError(QStringLiteral("Unbekanntes Material „%1“; bekannt sind „issue-centre“, „cost“, „defects“, "
                                       "„fee“, „fees“, „fee-invoice“, „schedule“ und „ava“.")
                            .arg(what));
    // Handled before --project is required, since this material is addressed by its agreement and
    // status alone.
    if (what == QLatin1String("fee-invoice"))
        return probeSeedFeeInvoice(args.requireOption(QStringLiteral("agreement")).trimmed(),
                                   args.requireOption(QStringLiteral("status")).trimmed());
    // Trimmed before the test, so a project id made only of spaces is refused too.
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    if (projectId.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    // Fee agreements need only the project's row, which they write when it is missing.
    if (what == QLatin1String("fee"))
        return probeSeedFee(projectId);
    if (what == QLatin1String("fees")) {
        // Held in a variable so that it lives until the seeding call has returned; as an unnamed
        // temporary it would be destroyed at the end of this line, before the seeding starts.
        const auto clock = fixedClock(args);
        return probeSeedFees(projectId, args.intOption(QStringLiteral("extra")).value_or(0));
    }
    if (what == QLatin1String("schedule")) {
        // Needs the same lifetime as in the branch above, so it stays a named local in this block.
        const auto clock = fixedClock(args);
        return probeSeedSchedule(projectId, args.flag(QStringLiteral("cycle")));
    }
    // The project becomes the active one of the stored workspace, so the main window opens it.
    const QString file = ZarnovaShellState::workspaceFile();
    // From here on the workspace is loaded, changed in memory and written back as a whole. The
    // branches that returned earlier leave the stored workspace and its active project as they
    // were.
    ShellWorkspace workspace = loadProbeWorkspace(file);
    probeProject(workspace, projectId);
    workspace.activeProjectId = projectId;
    if (what == QLatin1String("issue-centre"))
        addPinnedPlan(workspace, projectId);
    // Stored before the material is written, so the plan from addPinnedPlan is already saved when
    // its pin is made. If the seeding then throws, the project still remains the active one.
    storeProbeWorkspace(workspace, file);
    if (what == QLatin1String("cost"))
        return seedCost(projectId);
    if (what == QLatin1String("ava"))
        return probeSeedAva(projectId, args);
    if (what == QLatin1String("defects"))
        return seedDefects(projectId, args);

    return seedIssueCenter(projectId);
}

} // namespace

// All materials share the single command "seed", so a new one is dispatched in that function and
// described in the usage and help texts here, without another list entry.
QList<ZarnToolCommand> probeIssueCommands()
{
    return {
        {QStringLiteral("seed"),
         QStringLiteral(
             "seed issue-centre|cost|defects|fee --project <ID> [--count <N>] [--waiting-overdue] [--rfi] "
             "[--pin <PDF>] "
             "[--photo <Bild>] | seed fee-invoice --agreement <A> --status <S> | seed schedule --project <ID> "
             "[--now <Zeit>] [--cycle] | seed fees --project <ID> [--now <Zeit>] [--extra <N>] | seed ava --project "
             "<ID> "
             "[--until lv|offers|award|contracts] "
             "[--country <CC>]"),
         QStringLiteral(
             "sechs Mängel relativ zu heute und die Plan-Pin-Kopie eines davon in den Datenordner schreiben, "
             "oder Budgets, Auftrag, Nachträge und Rechnungen für den Kostenbericht, oder vier Honorare, oder "
             "eine Honorarrechnung im gegebenen Status, oder einen Terminplan um heute, oder LVs, Angebote, "
             "Vergaben und Verträge der AVA"),
         seed},
    };
}
