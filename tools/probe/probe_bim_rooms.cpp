// Room links of model elements and issues at model elements in the program's database (APPDATA):
// assignment by hand and from the model's spaces, creation, listing and the element's place in
// the project structure.
#include "zarn_tool.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/data/bim/bim_issue_repository.h"
#include "core/data/bim/bim_room_repository.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QSet>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// The per-model map and the project's room list both go through here, so a room prints with the
// same keys wherever it appears. The two labels come from the room's own methods and are not put
// together again here.
ordered_json roomJson(const BimRoomRef& room)
{
    return {{"roomId", str(room.roomId)},
            {"number", str(room.number)},
            {"name", str(room.name)},
            {"levelName", str(room.levelName)},
            {"buildingName", str(room.buildingName)},
            {"source", str(room.source)},
            {"label", str(room.label())},
            {"fullLabel", str(room.fullLabel())}};
}

// Reads the links back from the repository, keyed by element. The verbs assign and unassign return
// this as well, so their output is the stored state of the whole model after the change, not an
// echo of the elements named on the command line.
ordered_json roomsOfModel(const QString& project, const QString& model)
{
    // Created as an object so that a model without links prints {} instead of null.
    ordered_json rooms = ordered_json::object();
    const QMap<QString, BimRoomRef> links = BimRoomRepository().roomsOfModel(project, model);
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        rooms[ZarnJson::toStd(it.key())] = roomJson(*it);
    return {{"rooms", rooms}};
}

Ifc3dModelData metaOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    return Ifc3dModelData::fromJson(file.readAll());
}

// The first word picks the action, the rest is parsed with one option set for all of them. The
// project is asked for before the verb is looked at, the model only after "project" has been
// handled, because listing a project's rooms does not use a model.
ordered_json rooms(const QStringList& words)
{
    const QString verb = words.value(0);
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words.mid(1), {QStringLiteral("project"), QStringLiteral("model"), QStringLiteral("room"),
                                           QStringLiteral("source"), QStringLiteral("meta")});
    const QString project = args.requireOption(QStringLiteral("project"));
    BimRoomRepository repo;
    if (verb == u"project") {
        ordered_json list = ordered_json::array();
        for (const BimRoomRef& room : repo.projectRooms(project))
            list.push_back(roomJson(room));
        return {{"rooms", list}};
    }
    const QString model = args.requireOption(QStringLiteral("model"));
    if (verb == u"of")
        return roomsOfModel(project, model);
    // Without --source the link counts as "manual". The check stands before the repository call,
    // so a misspelt source ends in an error and no link is written.
    if (verb == u"assign") {
        const QString source = args.option(QStringLiteral("source")).value_or(QStringLiteral("manual"));
        if (source != u"manual" && source != u"ifc_space")
            throw ZarnError(QStringLiteral("--source ist „manual“ oder „ifc_space“, nicht „%1“.").arg(source));
        // The positional words are the elements, and all of them get the same room: "assign a b
        // --room r" links both a and b to r.
        repo.assign(project, model, args.positional(), args.requireOption(QStringLiteral("room")), source);
        return roomsOfModel(project, model);
    }
    if (verb == u"unassign") {
        // Kept in a named list because the set is built from two iterators, and both must belong
        // to the same container. An element named twice collapses to one entry in the set.
        const QStringList guids = args.positional();
        repo.unassign(project, model, QSet<QString>(guids.cbegin(), guids.cend()));
        return roomsOfModel(project, model);
    }
    // Takes the elements and spaces from the metadata file given with --meta. Unlike assign and
    // unassign it returns only the tallies of the run; the resulting links can be seen with "rooms
    // of".
    if (verb == u"auto") {
        const Ifc3dModelData meta = metaOf(args.requireOption(QStringLiteral("meta")));
        // The raw JSON elements are turned into typed ones first, since the repository works out
        // the space of each element from these and the model's spaces. That result then goes to
        // autoAssign, which stores it for this project and model.
        QList<BimRoomElement> elements;
        for (const QJsonObject& element : meta.elements)
            elements.append(BimRoomElement::fromMeta(element));
        const BimRoomAutoResult result =
            repo.autoAssign(project, model, BimRoomRepository::spacesOfElements(meta.spaces, elements));
        return {{"assigned", result.assigned},
                {"spaces", result.spaces},
                {"withoutRoom", result.withoutRoom},
                {"kept", result.kept}};
    }
    throw ZarnError(QStringLiteral("Unbekannte Aktion „rooms %1“: of, project, assign, unassign oder auto.").arg(verb));
}

// Ids go through orNull and names through str, so an absent id can be told apart from a name that
// is merely empty. The plans keep the order of the context, which matters because "issue create
// --context" takes the first one.
ordered_json contextJson(const BimIssueContext& context)
{
    ordered_json plans = ordered_json::array();
    for (const BimIssuePlan& plan : context.plans)
        plans.push_back({{"planId", str(plan.planId)},
                         {"revisionId", orNull(plan.revisionId)},
                         {"number", str(plan.number)},
                         {"title", str(plan.title)},
                         {"localPath", str(plan.localPath)},
                         {"label", str(plan.label())}});
    return {{"buildingId", orNull(context.buildingId)},
            {"buildingName", str(context.buildingName)},
            {"levelId", orNull(context.levelId)},
            {"levelName", str(context.levelName)},
            {"plans", plans}};
}

// A missing option means a defect, the same as writing "defect". The comparison is exact, so
// "Task" with a capital letter is refused like any unknown word.
ProjectIssueKind kindOption(const std::optional<QString>& kind)
{
    if (!kind || *kind == u"defect")
        return ProjectIssueKind::defect;
    if (*kind == u"task")
        return ProjectIssueKind::task;
    if (*kind == u"rfi")
        return ProjectIssueKind::rfi;
    throw ZarnError(QStringLiteral("--kind ist „task“, „defect“ oder „rfi“, nicht „%1“.").arg(*kind));
}

// One option set serves create, list and context alike, so an option that belongs to another
// action is accepted and simply not read. "context" appears twice with different meanings: as the
// first word it is an action, as --context it is a flag of create.
ordered_json issue(const QStringList& words)
{
    const QString verb = words.value(0);
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words.mid(1),
        {QStringLiteral("project"), QStringLiteral("model"), QStringLiteral("model-name"), QStringLiteral("guid"),
         QStringLiteral("element"), QStringLiteral("type"), QStringLiteral("storey"), QStringLiteral("storey-guid"),
         QStringLiteral("storey-name"), QStringLiteral("title"), QStringLiteral("kind"), QStringLiteral("company"),
         QStringLiteral("trade"), QStringLiteral("room-id"), QStringLiteral("room-label")},
        {QStringLiteral("context")});
    const QString project = args.requireOption(QStringLiteral("project"));
    const QString model = args.requireOption(QStringLiteral("model"));
    BimIssueRepository repo;
    if (verb == u"context") {
        // Both storey options may be left out; an empty string is then handed to the repository in
        // their place.
        return contextJson(repo.context(model, project, args.option(QStringLiteral("storey-guid")).value_or(QString()),
                                        args.option(QStringLiteral("storey-name")).value_or(QString())));
    }
    if (verb == u"list") {
        ordered_json list = ordered_json::array();
        // Inside the loop the variable hides the function of the same name.
        for (const BimElementIssue& issue : repo.issuesOfModel(project, model))
            list.push_back({{"issueId", str(issue.issueId)},
                            {"displayId", str(issue.displayId)},
                            {"title", str(issue.title)},
                            {"status", str(name(issue.status))},
                            {"guid", str(issue.guid)}});
        return {{"issues", list}};
    }
    if (verb == u"create") {
        NewBimIssue input;
        input.projectId = project;
        input.modelId = model;
        input.modelName = args.requireOption(QStringLiteral("model-name"));
        input.guid = args.requireOption(QStringLiteral("guid"));
        input.element = args.requireOption(QStringLiteral("element"));
        input.type = args.requireOption(QStringLiteral("type"));
        input.storey = args.requireOption(QStringLiteral("storey"));
        // Trimmed before the test, so a title of blanks only is refused and an accepted one is
        // passed on without blanks at its ends.
        input.title = args.requireOption(QStringLiteral("title")).trimmed();
        if (input.title.isEmpty())
            throw ZarnError(QStringLiteral("Der Titel darf nicht leer sein."));
        // An unknown kind throws here, before anything has been created.
        input.kind = kindOption(args.option(QStringLiteral("kind")));
        input.company = args.option(QStringLiteral("company")).value_or(QString());
        input.trade = args.option(QStringLiteral("trade")).value_or(QString());
        // Stays optional, so "no room given" remains distinct from an empty id, whereas the label
        // falls back to an empty string.
        input.roomId = args.option(QStringLiteral("room-id"));
        input.roomLabel = args.option(QStringLiteral("room-label")).value_or(QString());
        // Only with the flag is the element's place looked up. The storey name then comes from
        // --storey, which create needs anyway, and not from --storey-name, which only the context
        // action reads.
        if (args.flag(QStringLiteral("context"))) {
            input.where = repo.context(model, project, args.option(QStringLiteral("storey-guid")).value_or(QString()),
                                       input.storey);
            // first() must not be called on an empty list, so an issue whose context has no plans
            // is created without one.
            if (!input.where->plans.isEmpty())
                input.plan = input.where->plans.first();
        }
        const ProjectIssue created = repo.create(input);
        // Only the first location is printed. An issue that came back without locations shows an
        // empty object here.
        ordered_json location = ordered_json::object();
        if (!created.locations.isEmpty()) {
            const ProjectIssueLocation& at = created.locations.first();
            location = {{"sourceType", str(at.sourceType)},
                        {"label", str(at.label)},
                        {"planId", orNull(at.planId)},
                        {"payload", at.payload}};
        }
        return {{"id", str(created.id)},
                {"displayId", str(created.displayId())},
                {"title", str(created.title)},
                {"payload", created.payload},
                {"location", location}};
    }
    throw ZarnError(QStringLiteral("Unbekannte Aktion „issue %1“: create, list oder context.").arg(verb));
}

} // namespace

// The entry points stand outside the unnamed namespace so that other source files can link to
// them; the work stays in the local functions.
ordered_json probeBimRooms(const QStringList& words)
{
    return rooms(words);
}

ordered_json probeBimIssue(const QStringList& words)
{
    return issue(words);
}
