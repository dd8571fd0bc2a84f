/*
 * Mirrors the workspace document into relational tables, for all projects or for a chosen set.
 * writeTables checks and builds the project rows, removes projects that are gone, reads who owns
 * the existing rows, then writes parents before the rows that refer to them and finally deletes
 * leftovers. Ids in the document need not be unique across projects, so stableScopedId picks each
 * row's id from those owner maps and the ids already used, and hash maps carry the picked ids on
 * to later references. projectSignatures lets a caller find out beforehand which projects changed.
 * The writes depend on one another, so run them inside a transaction.
 */
#include "core/data/workspace/workspace_tables.h"

#include "core/domain/project_standard_profile.h"
#include "core/util/zarn_error.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace WorkspaceTables {

namespace {

// Upper bound for the ids bound in one batched statement: 1200 ids go out as 500, 500 and 200.
constexpr int idBatch = 500;
constexpr qint64 defaultColor = 4279662546LL;

// Project "P1" and id "B7" give "P1::B7". The same form serves as a row id in the database and as
// the key of the lookup maps in writeTables.
QString key(const QString& projectId, const QString& id)
{
    return projectId + QStringLiteral("::") + id;
}

// The text form of a value (JSON text for what is no string); missing or null is a database NULL.
QVariant nullableText(const ordered_json& entry, const char* name)
{
    const std::optional<QString> text = ZarnJson::readOptText(entry, name);
    return text ? QVariant(*text) : QVariant();
}

// Missing or null counts as an empty list; every element must be an object.
const ordered_json& objectList(const ordered_json& parent, const char* name)
{
    // The result is a reference, so the empty list must outlive the call; hence the static.
    static const ordered_json empty = ordered_json::array();
    const auto it = parent.find(name);
    if (it == parent.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw ZarnError(QStringLiteral("Der Wert „%1“ im Arbeitsbereich ist keine Liste.").arg(QLatin1String(name)));
    for (const ordered_json& element : *it) {
        if (!element.is_object())
            throw ZarnError(
                QStringLiteral("Ein Eintrag von „%1“ im Arbeitsbereich ist kein Objekt.").arg(QLatin1String(name)));
    }
    return *it;
}

// Makes country codes comparable: "at" becomes "AT", and a missing code counts as "LI". The
// default functions at the end of the file all go through here, so they agree on both.
QString countryKey(const std::optional<QString>& code)
{
    return code ? code->toUpper() : QStringLiteral("LI");
}

QVariantMap projectRow(const ordered_json& p, const QString& id, const QString& number, const QString& timestamp)
{
    // A missing or null country stays without a value so that the default functions see it as
    // missing; the column itself then gets "LI".
    const std::optional<QString> country = nullableText(p, "countryProfile").isNull()
                                               ? std::nullopt
                                               : std::optional<QString>(ZarnJson::readText(p, "countryProfile"));
    // The country is stored as written in the document, while the defaults compare it in upper
    // case: "at" stays "at" but brings the Austrian defaults. Both timestamps are set here; for a
    // project that already has a row, the upsert leaves created_at out.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("number"), number},
        {QStringLiteral("name"), ZarnJson::readText(p, "name")},
        {QStringLiteral("location"), ZarnJson::readText(p, "location")},
        {QStringLiteral("client"), ZarnJson::readText(p, "client")},
        {QStringLiteral("type"), ZarnJson::readText(p, "type")},
        {QStringLiteral("phase"), ZarnJson::readText(p, "phase")},
        {QStringLiteral("status"), ZarnJson::readText(p, "status")},
        {QStringLiteral("description"), ZarnJson::readText(p, "description")},
        {QStringLiteral("project_manager"), ZarnJson::readText(p, "projectManager")},
        {QStringLiteral("start_date"), nullableText(p, "startDate")},
        {QStringLiteral("end_date"), nullableText(p, "endDate")},
        {QStringLiteral("image_path"), ZarnJson::readText(p, "imagePath")},
        {QStringLiteral("color_value"), ZarnJson::readInt(p, "colorValue", defaultColor, ZarnJson::Mode::record)},
        {QStringLiteral("country_profile"), country.value_or(QStringLiteral("LI"))},
        {QStringLiteral("classification_system"),
         ZarnJson::readText(p, "classificationSystem", defaultClassificationForCountry(country))},
        {QStringLiteral("library_system"), ZarnJson::readText(p, "librarySystem", defaultLibraryForCountry(country))},
        {QStringLiteral("exchange_format"),
         ZarnJson::readText(p, "exchangeFormat", defaultExchangeForCountry(country))},
        {QStringLiteral("currency"), ZarnJson::readText(p, "currency", defaultCurrencyForCountry(country))},
        {QStringLiteral("created_at"), timestamp},
        {QStringLiteral("updated_at"), timestamp},
    };
}

// Turns a raw id in the document into the id its row really got. The key holds the project, so a
// reference cannot reach a row of another project, even one with the same raw id. An unknown id
// gives NULL, so the map must be filled before the first lookup.
QVariant lookup(const QHash<QString, QString>& map, const QString& projectId, const ordered_json& entry,
                const char* name)
{
    const QString k = key(projectId, ZarnJson::readText(entry, name));
    const auto it = map.constFind(k);
    return it == map.constEnd() ? QVariant() : QVariant(*it);
}

// Where the owners of one table's rows come from.
struct OwnerSource {
    // The select must name its results `id` and `project_id`, since ownerMap reads them by those
    // names. The two column fields are what ownersFor puts into its WHERE clause; in the joined
    // sources they carry a table alias, because a bare `id` would be ambiguous there.
    const char* select; // id and project_id of every row
    const char* idColumn;
    const char* projectColumn;
};

const OwnerSource buildingSource{"SELECT id, project_id FROM buildings", "id", "project_id"};
// Levels reach their project through the building and revisions through the plan, hence the joins;
// a building or plan that moves to another project takes them along.
const OwnerSource levelSource{
    "SELECT l.id AS id, b.project_id AS project_id FROM levels l JOIN buildings b ON b.id = l.building_id", "l.id",
    "b.project_id"};
const OwnerSource roomSource{"SELECT id, project_id FROM rooms", "id", "project_id"};
const OwnerSource planSource{"SELECT id, project_id FROM plans", "id", "project_id"};
const OwnerSource revisionSource{
    "SELECT r.id AS id, p.project_id AS project_id FROM plan_revisions r JOIN plans p ON p.id = r.plan_id", "r.id",
    "p.project_id"};
const OwnerSource folderSource{"SELECT id, project_id FROM document_folders", "id", "project_id"};
const OwnerSource documentSource{"SELECT id, project_id FROM documents", "id", "project_id"};

// The raw ids of the entries that a rewrite of some projects gives rows.
struct RawIds {
    QStringList buildings, levels, rooms, plans, revisions, folders, documents;
};

// Entries without an id are skipped by the writer too, so there is nothing to ask the database
// about them.
void addRaw(QStringList& ids, const ordered_json& entry, const char* name)
{
    const QString id = ZarnJson::readText(entry, name);
    if (!id.isEmpty())
        ids.append(id);
}

using Entries = QList<const ordered_json*>;

// The entries of a list that belong to the projects written, in their order.
Entries entriesOf(const ordered_json& list, const IdSet& written)
{
    // The pointers lead into the workspace document, which must stay alive and unchanged while
    // they are used.
    Entries entries;
    for (const ordered_json& entry : list) {
        if (written.contains(ZarnJson::readText(entry, "projectId")))
            entries.append(&entry);
    }
    return entries;
}

// Walks the same nested lists as the writer. An id missed here could belong to another project
// without the owner map showing it, and the writer would then overwrite that project's row.
RawIds rawIdsOf(const Entries& structures, const Entries& plans, const Entries& folders, const Entries& documents)
{
    RawIds raw;
    for (const ordered_json* structure : structures) {
        for (const ordered_json& building : objectList(*structure, "buildings")) {
            addRaw(raw.buildings, building, "id");
            for (const ordered_json& level : objectList(building, "levels")) {
                addRaw(raw.levels, level, "id");
                for (const ordered_json& room : objectList(level, "rooms"))
                    addRaw(raw.rooms, room, "id");
            }
        }
    }
    for (const ordered_json* plan : plans) {
        addRaw(raw.plans, *plan, "planId");
        for (const ordered_json& revision : objectList(*plan, "revisions"))
            addRaw(raw.revisions, revision, "id");
    }
    for (const ordered_json* folder : folders)
        addRaw(raw.folders, *folder, "id");
    for (const ordered_json* document : documents)
        addRaw(raw.documents, *document, "id");
    return raw;
}

// The owners a rewrite of the projects `written` asks about: all rows when every project is
// written, else the rows of those projects and the rows under their plain ids, which another
// project may own. The scoped form "<project>::<id>" only counts when that project owns it.
OwnerMap ownersFor(ZarnExecutor& tx, const OwnerSource& source, const QStringList* written, const QStringList& rawIds)
{
    const QString select = QLatin1String(source.select);
    if (!written)
        return ownerMap(tx, select);
    // The first query brings the existing rows of the written projects, which deleteStale needs;
    // the second brings foreign rows with the same plain ids, which stableScopedId must avoid. A
    // row found by both is entered with the same owner, so the overlap does no harm. An empty list
    // runs no query at all.
    OwnerMap owners;
    const auto add = [&](const char* column, const QStringList& values) {
        for (qsizetype start = 0; start < values.size(); start += idBatch) {
            const QStringList batch = values.mid(start, idBatch);
            owners.insert(ownerMap(
                tx,
                QStringLiteral("%1 WHERE %2 IN (%3)").arg(select, QLatin1String(column), placeholders(batch.size())),
                idArgs(batch)));
        }
    };
    add(source.projectColumn, *written);
    add(source.idColumn, rawIds);
    return owners;
}

void writeTables(ZarnExecutor& tx, const ordered_json& workspace, const QString& timestamp, const IdSet* only);

} // namespace

// A count of 3 gives "?,?,?". Ids are bound and not pasted into the statement, so quotes in them
// cannot break it; the count must match the number of arguments.
QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

QVariantList idArgs(const QStringList& ids)
{
    QVariantList args;
    args.reserve(ids.size());
    for (const QString& id : ids)
        args.append(id);
    return args;
}

// Gives each project the text of all its entries, such as "p{...}l{...}l{...}" for a project with
// two plans. Comparing two such texts finds any change in an entry, and also a new order of
// entries within a project, which matters since positions become sort orders. Keys outside the
// five lists, such as the time of saving, do not count as a change.
Signatures projectSignatures(const ordered_json& workspace)
{
    // Entries are read as the rewrite reads them; a list or entry it refuses is left out here,
    // since the rewrite then throws whatever the signatures say.
    struct List {
        const char* name;
        const char* owner;
        char tag; // keeps the texts of the lists apart: each entry is one self-delimiting object
    };
    // Projects must come first: the later lists are added only to projects already known.
    static const List lists[] = {{"projects", "id", 'p'},
                                 {"plans", "projectId", 'l'},
                                 {"projectStructures", "projectId", 's'},
                                 {"documentFolders", "projectId", 'f'},
                                 {"documents", "projectId", 'd'}};
    Signatures texts;
    if (!workspace.is_object())
        return texts;
    for (const List& list : lists) {
        const auto it = workspace.find(list.name);
        if (it == workspace.end() || !it->is_array())
            continue;
        const bool projects = list.tag == 'p';
        for (const ordered_json& entry : *it) {
            if (!entry.is_object())
                continue;
            const QString id = ZarnJson::readText(entry, list.owner);
            // An entry whose project is not in the document is left out, as the writer gives it no
            // row either.
            if (id.isEmpty() || (!projects && !texts.contains(id)))
                continue;
            QByteArray& text = texts[id];
            text.append(list.tag);
            text.append(ZarnJson::writeUtf8(entry));
        }
    }
    return texts;
}

// The statement has to return columns named `id` and `project_id`. A query without rows gives an
// empty map, which stableScopedId takes as a table without competing ids.
OwnerMap ownerMap(ZarnExecutor& tx, const QString& sql, const QVariantList& args)
{
    OwnerMap owners;
    for (const ZarnRow& row : tx.rawQuery(sql, args))
        owners.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("project_id")).toString());
    return owners;
}

// Keeps a row's id the same from save to save, though two projects may use the same raw id. If P1
// and P2 both have a building "B1", the first save gives P1 "B1" and P2 "P2::B1", as "B1" is used
// by then. On the next save P2 finds "P2::B1" as its own and takes it again, whichever project
// comes first. `used` must be one set per table, shared by all projects of the rewrite.
QString stableScopedId(const QString& id, const QString& projectId, const OwnerMap& owners, IdSet& used)
{
    // A first save meets no owners: the scoped form is made only where it is looked at or taken.
    std::optional<QString> scoped;
    const auto scopedId = [&]() -> const QString& {
        if (!scoped)
            scoped = key(projectId, id);
        return *scoped;
    };
    QString result;
    const auto scopedOwner = owners.isEmpty() ? owners.constEnd() : owners.constFind(scopedId());
    const auto plainOwner = owners.isEmpty() ? owners.constEnd() : owners.constFind(id);
    // The order of the tests matters: the project's own scoped row comes first, so a project that
    // once had to scope an id stays with it even after the plain id has become free.
    if (scopedOwner != owners.constEnd() && *scopedOwner == projectId && !used.contains(scopedId()))
        result = scopedId();
    else if (plainOwner != owners.constEnd() && *plainOwner != projectId)
        result = scopedId();
    else
        result = used.contains(id) ? scopedId() : id;
    used.insert(result);
    return result;
}

// Updates in place and inserts only when no row had the id. Deleting and inserting anew would lose
// the values in `keepOnUpdate` and could affect rows that refer to this one. Columns named there
// are left out of the update but still written by the insert, as with created_at.
void upsertRow(ZarnExecutor& tx, const QString& table, const QVariantMap& row, const QStringList& keepOnUpdate)
{
    QVariantMap values = row;
    values.remove(QStringLiteral("id"));
    for (const QString& column : keepOnUpdate)
        values.remove(column);
    const QVariant id = row.value(QStringLiteral("id"));
    if (tx.update(table, values, QStringLiteral("id = ?"), {id}) == 0)
        tx.insert(table, row);
}

// `owners` has to be the state read before the rewrite and `keptIds` the ids it used. If P1 owned
// "B1" and "B2" and the document now has only "B1", "B2" goes. The owner test is needed because
// the map can also hold rows of projects that are not being written, and those must stay.
void deleteStale(ZarnExecutor& tx, const QString& table, const OwnerMap& owners, const IdSet& keptIds,
                 const IdSet& projectIds)
{
    QStringList stale;
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
        if (projectIds.contains(it.value()) && !keptIds.contains(it.key()))
            stale.append(it.key());
    }
    for (qsizetype start = 0; start < stale.size(); start += idBatch) {
        const QStringList batch = stale.mid(start, idBatch);
        tx.execute(QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(table, placeholders(batch.size())),
                   idArgs(batch));
    }
}

// The null pointer stands for all projects and makes the owner queries read whole tables. It needs
// no knowledge of what an earlier save wrote.
void replaceNormalizedWorkspace(ZarnExecutor& tx, const ordered_json& workspace, const QString& timestamp)
{
    writeTables(tx, workspace, timestamp, nullptr);
}

// An empty set is a valid call: projects missing from the document are still deleted, and nothing
// else is written. Projects outside the set must already have the right rows, since they are not
// looked at again.
void replaceNormalizedProjects(ZarnExecutor& tx, const ordered_json& workspace, const QString& timestamp,
                               const IdSet& projectIds)
{
    writeTables(tx, workspace, timestamp, &projectIds);
}

namespace {

// Every project of the document, or only those in `only`.
void writeTables(ZarnExecutor& tx, const ordered_json& workspace, const QString& timestamp, const IdSet* only)
{
    // The five top lists are checked before the first write. The nested ones are checked when they
    // are reached, after project rows have changed, so a bad entry there relies on the caller's
    // transaction to undo the work.
    const ordered_json& projects = objectList(workspace, "projects");
    const ordered_json& plans = objectList(workspace, "plans");
    const ordered_json& structures = objectList(workspace, "projectStructures");
    const ordered_json& folders = objectList(workspace, "documentFolders");
    const ordered_json& documents = objectList(workspace, "documents");

    // Every project row is built before the first write, so a repeated number changes nothing.
    QSet<QString> numbers;
    IdSet projectIds;
    QStringList projectIdList;
    QList<QVariantMap> projectRows;
    // Runs over all projects even when only some are written, because a changed project must not
    // take the number of an unchanged one. Projects without an id are passed over before the
    // number check. Two empty numbers count as a repetition too.
    for (const ordered_json& p : projects) {
        const QString id = ZarnJson::readText(p, "id");
        if (id.isEmpty())
            continue;
        const QString number = ZarnJson::readText(p, "number");
        if (numbers.contains(number))
            throw ZarnError(QStringLiteral("Doppelte Projektnummer in der Migration: ") + number);
        numbers.insert(number);
        if (!projectIds.contains(id))
            projectIdList.append(id);
        projectIds.insert(id);
        if (!only || only->contains(id))
            projectRows.append(projectRow(p, id, number, timestamp));
    }

    // Without projects there is no list for NOT IN, so the table is emptied directly and the rest
    // is skipped.
    if (projectIds.isEmpty()) {
        tx.execute(QStringLiteral("DELETE FROM projects"));
        return;
    }
    // This list cannot be split into batches like the others: with NOT IN, each batch would delete
    // the projects named in the remaining ones.
    tx.execute(QStringLiteral("DELETE FROM projects WHERE id NOT IN (%1)").arg(placeholders(projectIdList.size())),
               idArgs(projectIdList));

    // The projects whose rows are written; the rows of every other one already are as the
    // document has them, so no lookup below can tell the two kinds of rewrite apart.
    IdSet written;
    QStringList writtenList;
    for (const QString& id : projectIdList) {
        if (!only || only->contains(id)) {
            written.insert(id);
            writtenList.append(id);
        }
    }
    // Reached when the call was only about projects that are gone; the delete above has done the
    // work.
    if (written.isEmpty())
        return;
    // Parking every written number first lets numbers move between projects in one save. The
    // numbers of the others are theirs in the document, which the check above kept apart.
    tx.execute(
        QStringLiteral("UPDATE projects SET number = '~' || id WHERE id IN (%1)").arg(placeholders(writtenList.size())),
        idArgs(writtenList));
    // If A has number 1 and B number 2 and the document swaps them, they stand at "~A" and "~B" by
    // now, so A can take 2 before B has taken 1.
    for (const QVariantMap& row : projectRows)
        upsertRow(tx, QStringLiteral("projects"), row, {QStringLiteral("created_at")});

    const Entries writtenStructures = entriesOf(structures, written);
    const Entries writtenPlans = entriesOf(plans, written);
    const Entries writtenFolders = entriesOf(folders, written);
    const Entries writtenDocuments = entriesOf(documents, written);
    // A null scope asks ownersFor for whole tables, and then the raw ids are not needed and stay
    // empty.
    const QStringList* scope = only ? &writtenList : nullptr;
    const RawIds raw = only ? rawIdsOf(writtenStructures, writtenPlans, writtenFolders, writtenDocuments) : RawIds();
    // The owner maps are read before a row of these seven tables is written. They have to show the
    // former state, both for choosing ids and for finding leftovers at the end; rows written below
    // would blur it.
    const OwnerMap buildingOwners = ownersFor(tx, buildingSource, scope, raw.buildings);
    const OwnerMap levelOwners = ownersFor(tx, levelSource, scope, raw.levels);
    const OwnerMap roomOwners = ownersFor(tx, roomSource, scope, raw.rooms);
    const OwnerMap planOwners = ownersFor(tx, planSource, scope, raw.plans);
    const OwnerMap revisionOwners = ownersFor(tx, revisionSource, scope, raw.revisions);
    const OwnerMap folderOwners = ownersFor(tx, folderSource, scope, raw.folders);
    const OwnerMap documentOwners = ownersFor(tx, documentSource, scope, raw.documents);
    // The used ids cover all written projects together, since a row id must be unique in its
    // table, while the key maps below tell the projects apart through their keys.
    IdSet usedBuildings, usedLevels, usedRooms, usedPlans, usedRevisions, usedFolders, usedDocuments;
    QHash<QString, QString> buildingKeys, levelKeys, roomKeys, planKeys, folderKeys;

    for (const ordered_json* entry : writtenStructures) {
        const ordered_json& structure = *entry;
        const QString projectId = ZarnJson::readText(structure, "projectId");
        int buildingOrder = 0;
        for (const ordered_json& building : objectList(structure, "buildings")) {
            // The position is taken before the id is checked, so skipped entries leave gaps: "B1",
            // an entry without id and "B2" get the sort orders 0 and 2. Skipping a building also
            // skips its levels and rooms; the lists inside count the same way, from 0 in each
            // parent.
            const int position = buildingOrder++;
            const QString rawBuilding = ZarnJson::readText(building, "id");
            if (rawBuilding.isEmpty())
                continue;
            const QString buildingId = stableScopedId(rawBuilding, projectId, buildingOwners, usedBuildings);
            // Plans name their building by its raw id, so the way from raw id to row id is kept
            // for them.
            buildingKeys.insert(key(projectId, rawBuilding), buildingId);
            upsertRow(tx, QStringLiteral("buildings"),
                      {{QStringLiteral("id"), buildingId},
                       {QStringLiteral("project_id"), projectId},
                       {QStringLiteral("code"), ZarnJson::readText(building, "code")},
                       {QStringLiteral("name"), ZarnJson::readText(building, "name")},
                       {QStringLiteral("sort_order"), position}});
            int levelOrder = 0;
            for (const ordered_json& level : objectList(building, "levels")) {
                const int levelPosition = levelOrder++;
                const QString rawLevel = ZarnJson::readText(level, "id");
                if (rawLevel.isEmpty())
                    continue;
                const QString levelId = stableScopedId(rawLevel, projectId, levelOwners, usedLevels);
                levelKeys.insert(key(projectId, rawLevel), levelId);
                upsertRow(tx, QStringLiteral("levels"),
                          {{QStringLiteral("id"), levelId},
                           {QStringLiteral("building_id"), buildingId},
                           {QStringLiteral("code"), ZarnJson::readText(level, "code")},
                           {QStringLiteral("name"), ZarnJson::readText(level, "name")},
                           {QStringLiteral("sort_order"), levelPosition}});
                int roomOrder = 0;
                for (const ordered_json& room : objectList(level, "rooms")) {
                    const int roomPosition = roomOrder++;
                    const QString rawRoom = ZarnJson::readText(room, "id");
                    if (rawRoom.isEmpty())
                        continue;
                    // Rooms are scoped by project alone, so two levels of one project that use the
                    // same room id compete for it just as two projects do.
                    const QString roomId = stableScopedId(rawRoom, projectId, roomOwners, usedRooms);
                    roomKeys.insert(key(projectId, rawRoom), roomId);
                    upsertRow(tx, QStringLiteral("rooms"),
                              {{QStringLiteral("id"), roomId},
                               {QStringLiteral("project_id"), projectId},
                               {QStringLiteral("building_id"), buildingId},
                               {QStringLiteral("level_id"), levelId},
                               {QStringLiteral("number"), ZarnJson::readText(room, "number")},
                               {QStringLiteral("name"), ZarnJson::readText(room, "name")},
                               {QStringLiteral("usage"), ZarnJson::readText(room, "usage")},
                               {QStringLiteral("sort_order"), roomPosition}});
                }
            }
        }
    }

    const QStringList keepCreated = {QStringLiteral("created_at")};
    for (const ordered_json* entry : writtenPlans) {
        const ordered_json& plan = *entry;
        const QString projectId = ZarnJson::readText(plan, "projectId");
        const QString rawPlan = ZarnJson::readText(plan, "planId");
        if (rawPlan.isEmpty())
            continue;
        const QString planId = stableScopedId(rawPlan, projectId, planOwners, usedPlans);
        planKeys.insert(key(projectId, rawPlan), planId);
        // Plans are written after the structures because their building and level are resolved
        // through the maps filled there. A reference that is not found becomes NULL, but the
        // labels keep the text the document shows.
        upsertRow(tx, QStringLiteral("plans"),
                  {{QStringLiteral("id"), planId},
                   {QStringLiteral("project_id"), projectId},
                   {QStringLiteral("building_id"), lookup(buildingKeys, projectId, plan, "buildingId")},
                   {QStringLiteral("level_id"), lookup(levelKeys, projectId, plan, "levelId")},
                   {QStringLiteral("number"), ZarnJson::readText(plan, "number")},
                   {QStringLiteral("title"), ZarnJson::readText(plan, "title")},
                   {QStringLiteral("discipline"), ZarnJson::readText(plan, "discipline")},
                   {QStringLiteral("description"), ZarnJson::readText(plan, "description")},
                   {QStringLiteral("plan_type"), ZarnJson::readText(plan, "planType")},
                   {QStringLiteral("status"), ZarnJson::readText(plan, "planStatus")},
                   {QStringLiteral("building_label"), ZarnJson::readText(plan, "building")},
                   {QStringLiteral("level_label"), ZarnJson::readText(plan, "floor")},
                   {QStringLiteral("sort_order"), ZarnJson::readInt(plan, "sortOrder", 0, ZarnJson::Mode::record)},
                   {QStringLiteral("created_at"), timestamp},
                   {QStringLiteral("updated_at"), timestamp}},
                  keepCreated);
        // A plan without an id is skipped above, together with its revisions, as they would have
        // no plan row to refer to.
        for (const ordered_json& revision : objectList(plan, "revisions")) {
            const QString rawRevision = ZarnJson::readText(revision, "id");
            if (rawRevision.isEmpty())
                continue;
            // Only a JSON true gives 1; a missing key, null, the number 1 or the text "true" gives
            // 0.
            const auto current = revision.find("isCurrent");
            upsertRow(tx, QStringLiteral("plan_revisions"),
                      {{QStringLiteral("id"), stableScopedId(rawRevision, projectId, revisionOwners, usedRevisions)},
                       {QStringLiteral("plan_id"), planId},
                       {QStringLiteral("revision"), ZarnJson::readText(revision, "revision")},
                       {QStringLiteral("revision_date"), nullableText(revision, "date")},
                       {QStringLiteral("status"), ZarnJson::readText(revision, "status")},
                       {QStringLiteral("is_current"), current != revision.end() && *current == true ? 1 : 0},
                       {QStringLiteral("local_path"), nullableText(revision, "localPath")},
                       {QStringLiteral("file_name"), ZarnJson::readText(revision, "fileName")},
                       {QStringLiteral("created_at"), timestamp}},
                      keepCreated);
        }
    }

    // Parents are resolved after every folder has its id, so order in the list does not matter.
    QList<std::pair<const ordered_json*, QString>> keptFolders;
    for (const ordered_json* folder : writtenFolders) {
        const QString rawFolder = ZarnJson::readText(*folder, "id");
        const QString projectId = ZarnJson::readText(*folder, "projectId");
        if (rawFolder.isEmpty())
            continue;
        const QString folderKey = key(projectId, rawFolder);
        // Of two folders with the same id in one project the first wins and the second gets no
        // row. Without this check the second would be given a scoped id, and children could no
        // longer tell which one is their parent.
        if (folderKeys.contains(folderKey))
            continue;
        const QString folderId = stableScopedId(rawFolder, projectId, folderOwners, usedFolders);
        folderKeys.insert(folderKey, folderId);
        keptFolders.append({folder, folderId});
    }
    for (const auto& [folder, folderId] : keptFolders) {
        const QString projectId = ZarnJson::readText(*folder, "projectId");
        QVariant parent = nullableText(*folder, "parentId");
        // The raw parent id is replaced by the id that folder's row received, for example "F1" by
        // "P2::F1". If the project has no such folder, the text is kept as it is.
        if (!parent.isNull())
            parent = folderKeys.value(key(projectId, parent.toString()), parent.toString());
        const auto system = folder->find("isSystem");
        upsertRow(tx, QStringLiteral("document_folders"),
                  {{QStringLiteral("id"), folderId},
                   {QStringLiteral("project_id"), projectId},
                   {QStringLiteral("parent_id"), parent},
                   {QStringLiteral("name"), ZarnJson::readText(*folder, "name")},
                   {QStringLiteral("is_system"), system != folder->end() && *system == true ? 1 : 0},
                   {QStringLiteral("sort_order"), ZarnJson::readInt(*folder, "sortOrder", 0, ZarnJson::Mode::record)}});
    }

    // Documents come last because they refer to plans and rooms. The whole entry is stored as
    // payload_json as well, so values without a column of their own are kept.
    for (const ordered_json* entry : writtenDocuments) {
        const ordered_json& document = *entry;
        const QString rawDocument = ZarnJson::readText(document, "id");
        const QString projectId = ZarnJson::readText(document, "projectId");
        if (rawDocument.isEmpty())
            continue;
        upsertRow(tx, QStringLiteral("documents"),
                  {{QStringLiteral("id"), stableScopedId(rawDocument, projectId, documentOwners, usedDocuments)},
                   {QStringLiteral("project_id"), projectId},
                   {QStringLiteral("plan_id"), lookup(planKeys, projectId, document, "planId")},
                   {QStringLiteral("revision_id"), QVariant()},
                   {QStringLiteral("room_id"), lookup(roomKeys, projectId, document, "roomId")},
                   {QStringLiteral("status"), ZarnJson::readText(document, "status")},
                   {QStringLiteral("title"), ZarnJson::readText(document, "title")},
                   {QStringLiteral("payload_json"), ZarnJson::writeString(document)},
                   {QStringLiteral("created_at"), timestamp},
                   {QStringLiteral("updated_at"), timestamp}},
                  keepCreated);
    }

    // Deleting waits until everything is written and goes from dependants to parents. A room moved
    // from level L1 to L2 already points to L2 when L1 is removed, so it is not tied to a row that
    // disappears. Documents go before plans and rooms, rooms before levels, and buildings last, as
    // plans, rooms and levels all refer to them.
    deleteStale(tx, QStringLiteral("documents"), documentOwners, usedDocuments, written);
    deleteStale(tx, QStringLiteral("document_folders"), folderOwners, usedFolders, written);
    deleteStale(tx, QStringLiteral("plan_revisions"), revisionOwners, usedRevisions, written);
    deleteStale(tx, QStringLiteral("plans"), planOwners, usedPlans, written);
    deleteStale(tx, QStringLiteral("rooms"), roomOwners, usedRooms, written);
    deleteStale(tx, QStringLiteral("levels"), levelOwners, usedLevels, written);
    deleteStale(tx, QStringLiteral("buildings"), buildingOwners, usedBuildings, written);
}

} // namespace

// The currency comes from the standard profile and not from a list here; this function only
// settles the country, with "LI" for a missing code.
QString defaultCurrencyForCountry(const std::optional<QString>& code)
{
    return UnifiedCore::ProjectStandardProfile::currencyOf(QString(), countryKey(code));
}

// "at" gives "A2063", and a missing code gives the same as "CH" and "LI". A country outside these
// four gets an empty text, so callers must be ready for a project without a default format.
QString defaultExchangeForCountry(const std::optional<QString>& code)
{
    const QString c = countryKey(code);
    if (c == QLatin1String("AT"))
        return QStringLiteral("A2063");
    if (c == QLatin1String("DE"))
        return QStringLiteral("GAEB_DA_XML_3_3");
    if (c == QLatin1String("CH") || c == QLatin1String("LI"))
        return QStringLiteral("CRBX_IFA18");
    return {};
}

// Follows the same country rules as the exchange format, including the empty text for other
// countries, so a project gets a library that belongs with its format.
QString defaultLibraryForCountry(const std::optional<QString>& code)
{
    const QString c = countryKey(code);
    if (c == QLatin1String("AT"))
        return QStringLiteral("LB");
    if (c == QLatin1String("DE"))
        return QStringLiteral("STLB_BAU");
    if (c == QLatin1String("CH") || c == QLatin1String("LI"))
        return QStringLiteral("NPK");
    return {};
}

// Unlike the two functions above, this one has a value for every country: an unlisted code falls
// back to the program's own classification, so the column is not left empty by default.
QString defaultClassificationForCountry(const std::optional<QString>& code)
{
    const QString c = countryKey(code);
    if (c == QLatin1String("AT"))
        return QStringLiteral("OENORM_B1801");
    if (c == QLatin1String("DE"))
        return QStringLiteral("DIN_276");
    if (c == QLatin1String("CH") || c == QLatin1String("LI"))
        return QStringLiteral("BKP");
    return QStringLiteral("ZARNOVA");
}

} // namespace WorkspaceTables
