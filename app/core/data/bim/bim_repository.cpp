/*
 * Stores imported IFC models with their storeys, spaces and elements in four tables and reads them
 * back as records. saveModel finds a live model by project and path, keeps its id on a re-import,
 * and names child rows by model id and GUID so that new and stored rows can be matched.
 * structureProposal groups the stored storeys into building levels; linkStructure writes the
 * chosen level and room ids into the rows, and saveModel carries them across re-imports. Deleting
 * a model just marks its row, so its child rows stay for a later restore. The tables must exist
 * first, which upgradeSchema sees to.
 */
#include "core/data/bim/bim_repository.h"

#include "core/bim/bim_structure.h"
#include "core/bim/ifc_model.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_insert_batch.h"
#include "core/domain/id_factory.h"
#include "core/plans/plan_file_name.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// The last segment after "\" or "/".
QString fileNameOf(const QString& path)
{
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last one of either
    // kind, and a bare name is returned whole from mid(0). Cutting by hand makes a path with "\"
    // work on platforms where Qt does not take it for a separator.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// An invalid QVariant stands for SQL NULL, which keeps an unknown elevation or area apart from a
// real 0.
QVariant orNull(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The columns of a stored element row besides its id and model.
struct StoredElement {
    // These fields stand in the order of the SELECT in saveModel that fills the struct by
    // position, so both must change together. This one holds the storey's row id, not its GUID,
    // and is empty for an element without a known storey.
    QString storeyId;
    QString guid;
    QString ifcType;
    QString name;
    QString tag;
    QString objectType;
    QString material;
};

// Deletes the rows with these ids, many to a statement.
void removeRows(ZarnExecutor& tx, const QString& table, const QStringList& ids)
{
    // One id takes one bound value, so the limit on values per statement is also the limit on ids.
    // With a limit of 900, 2000 ids would go out as 900, 900 and 200; an empty list runs no
    // statement.
    constexpr qsizetype perStatement = ZarnInsertBatch::maxValuesPerStatement;
    for (qsizetype at = 0; at < ids.size(); at += perStatement) {
        const QStringList chunk = ids.mid(at, perStatement);
        const QStringList marks(chunk.size(), QStringLiteral("?"));
        // A table name cannot be bound as a value and goes into the text itself, so callers pass a
        // fixed name here; the ids are bound.
        tx.execute(QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(table, marks.join(QLatin1Char(','))),
                   QVariantList(chunk.cbegin(), chunk.cend()));
    }
}

} // namespace

namespace {

// One reading of a model row for row maps and for the rows of a running statement.
template <class Row> BimModelRecord modelRecordOf(const Row& row)
{
    // Columns are read by name, so the order that SELECT * gives does not matter. A column read
    // here must exist in both row kinds under the same name.
    BimModelRecord record;
    record.id = row.text("id");
    record.name = row.text("name");
    record.filePath = row.text("file_path");
    record.fileSize = row.int64("file_size");
    record.schemaName = row.text("schema_name");
    record.application = row.text("application");
    record.discipline = row.text("discipline");
    record.building = row.text("building");
    record.storeyCount = row.int64("storey_count");
    record.spaceCount = row.int64("space_count");
    record.elementCount = row.int64("element_count");
    record.importedAt = row.text("imported_at");
    return record;
}

} // namespace

BimModelRecord BimModelRecord::fromRow(const ZarnRow& row)
{
    return modelRecordOf(row);
}

QString BimModelRecord::fileName() const
{
    return fileNameOf(filePath);
}

// The disk is asked at each call, so the answer follows a file that is moved or comes back. A
// folder at the path counts as no file.
bool BimModelRecord::fileExists() const
{
    return !filePath.isEmpty() && QFileInfo(filePath).isFile();
}

BimStoreyRecord BimStoreyRecord::fromRow(const ZarnRow& row)
{
    BimStoreyRecord record;
    record.id = row.text(QStringLiteral("id"));
    record.guid = row.text(QStringLiteral("guid"));
    record.name = row.text(QStringLiteral("name"));
    record.longName = row.text(QStringLiteral("long_name"));
    // A NULL elevation stays empty instead of turning into 0, which would be a real height.
    record.elevation = row.optReal(QStringLiteral("elevation"));
    record.elementCount = row.int64(QStringLiteral("element_count"));
    record.spaceCount = row.int64(QStringLiteral("space_count"));
    record.levelId = row.text(QStringLiteral("level_id"));
    return record;
}

// The row's volume and room_id are not carried into the record; code that needs them has to read
// the table.
BimSpaceRecord BimSpaceRecord::fromRow(const ZarnRow& row)
{
    BimSpaceRecord record;
    record.id = row.text(QStringLiteral("id"));
    record.storeyId = row.text(QStringLiteral("storey_id"));
    record.number = row.text(QStringLiteral("number"));
    record.name = row.text(QStringLiteral("name"));
    record.area = row.optReal(QStringLiteral("area"));
    return record;
}

BimRepository::BimRepository() : m_database(&ZarnDatabase::instance()) {}

// Only the address is kept, so the database must outlive the repository.
BimRepository::BimRepository(ZarnDatabase& database) : m_database(&database) {}

// Models marked deleted are left out. The empty string sorts first, so models without a building
// letter head the list.
QList<BimModelRecord> BimRepository::models(const QString& projectId)
{
    // Rows read in place: a row map per model made the list of a big project slow.
    QList<BimModelRecord> records;
    m_database->database().forEach(
        QStringLiteral("SELECT * FROM bim_models WHERE project_id = ? AND deleted_at IS NULL ORDER BY building, "
                       "discipline, name"),
        {projectId}, [&](const ZarnRowView& row) { records.append(modelRecordOf(row)); });
    return records;
}

// Both sides are lowered, so "C:\Bau\A.ifc" finds a model stored as "c:\bau\a.ifc". saveModel
// looks up its earlier row with the same condition and reads its result back through this method,
// so the two conditions must stay alike.
std::optional<BimModelRecord> BimRepository::modelByPath(const QString& projectId, const QString& filePath)
{
    const ZarnRows rows = m_database->database().rawQuery(
        QStringLiteral("SELECT * FROM bim_models WHERE project_id = ? AND deleted_at IS NULL AND lower(file_path) = "
                       "lower(?) LIMIT 1"),
        {projectId, filePath});
    if (rows.isEmpty())
        return std::nullopt;
    return BimModelRecord::fromRow(rows.first());
}

// sort_order is the storey's place in the imported file, not its height. The deleted mark of the
// model is not looked at here, nor in spaces and typeCounts.
QList<BimStoreyRecord> BimRepository::storeys(const QString& modelId)
{
    QList<BimStoreyRecord> records;
    for (const ZarnRow& row : m_database->database().rawQuery(
             QStringLiteral("SELECT * FROM bim_storeys WHERE model_id = ? ORDER BY sort_order"), {modelId}))
        records.append(BimStoreyRecord::fromRow(row));
    return records;
}

// The number is a text column and sorts as text: "10" comes before "2".
QList<BimSpaceRecord> BimRepository::spaces(const QString& modelId)
{
    QList<BimSpaceRecord> records;
    for (const ZarnRow& row : m_database->database().rawQuery(
             QStringLiteral("SELECT * FROM bim_spaces WHERE model_id = ? ORDER BY number"), {modelId}))
        records.append(BimSpaceRecord::fromRow(row));
    return records;
}

// Columns are read by position, type first and count second, so the SELECT list and the callback
// must agree. Types with equal counts come in no fixed order.
std::vector<std::pair<QString, qint64>> BimRepository::typeCounts(const QString& modelId)
{
    std::vector<std::pair<QString, qint64>> counts;
    m_database->database().forEach(
        QStringLiteral("SELECT ifc_type, COUNT(*) AS n FROM bim_elements WHERE model_id = ? GROUP BY ifc_type ORDER BY "
                       "n DESC"),
        {modelId}, [&](const ZarnRowView& row) { counts.emplace_back(row.text(0), row.int64(1)); });
    return counts;
}

// While the mark is set, neither modelByPath nor saveModel finds the model, so saving the same
// path then makes a new model with a new id. No row is removed, so the cascading keys do not fire.
void BimRepository::deleteModel(const QString& modelId)
{
    m_database->database().update(QStringLiteral("bim_models"),
                                  {{QStringLiteral("deleted_at"), ZarnClock::nowLocal().toIso8601()}},
                                  QStringLiteral("id = ?"), {modelId});
}

void BimRepository::restoreModel(const QString& modelId)
{
    // The empty QVariant writes NULL, the value that the reads test for with IS NULL.
    m_database->database().update(QStringLiteral("bim_models"), {{QStringLiteral("deleted_at"), QVariant()}},
                                  QStringLiteral("id = ?"), {modelId});
}

// The keys are row ids of storeys and spaces, not GUIDs, and the values are the level and room ids
// to store. An id without a row changes nothing. All updates go to the database as one batch.
void BimRepository::linkStructure(const QMap<QString, QString>& storeyLevels, const QMap<QString, QString>& spaceRooms)
{
    QList<ZarnStatement> statements;
    for (auto it = storeyLevels.cbegin(); it != storeyLevels.cend(); ++it)
        statements.append({QStringLiteral("UPDATE bim_storeys SET level_id = ? WHERE id = ?"), {it.value(), it.key()}});
    for (auto it = spaceRooms.cbegin(); it != spaceRooms.cend(); ++it)
        statements.append({QStringLiteral("UPDATE bim_spaces SET room_id = ? WHERE id = ?"), {it.value(), it.key()}});
    m_database->database().batch(statements);
}

// Turns a storey name into a level code: first by a whole part of the name, then by the plan file
// rules, else the trimmed text comes back unchanged. "Haus_A-O2" splits into "Haus", "A" and "O2",
// and the last gives "2.OG".
QString BimRepository::levelCode(const QString& text)
{
    static const QHash<QString, QString> codes{
        {QStringLiteral("U3"), QStringLiteral("3.UG")}, {QStringLiteral("U2"), QStringLiteral("2.UG")},
        {QStringLiteral("U1"), QStringLiteral("UG")},   {QStringLiteral("UG"), QStringLiteral("UG")},
        {QStringLiteral("KG"), QStringLiteral("UG")},   {QStringLiteral("E0"), QStringLiteral("EG")},
        {QStringLiteral("EG"), QStringLiteral("EG")},   {QStringLiteral("O1"), QStringLiteral("1.OG")},
        {QStringLiteral("O2"), QStringLiteral("2.OG")}, {QStringLiteral("O3"), QStringLiteral("3.OG")},
        {QStringLiteral("O4"), QStringLiteral("4.OG")}, {QStringLiteral("DA"), QStringLiteral("DG")},
        {QStringLiteral("DG"), QStringLiteral("DG")}};
    // A run of separators counts as one cut. The full stop is not among them, so "1.OG" stays one
    // part, misses the table and goes on to levelFromText.
    static const QRegularExpression separators(QStringLiteral("[\\s_\\-·]+"));
    const QString trimmed = text.trimmed();
    // The first part with a code wins, so "EG_U1" gives "EG". Parts are compared whole and in
    // upper case: "ug" matches, "UGX" does not.
    for (const QString& part : trimmed.split(separators))
        if (const auto found = codes.constFind(part.trimmed().toUpper()); found != codes.cend())
            return *found;
    const QString level = PlanFileName::levelFromText(trimmed);
    // Handing the text back keeps storeys with unusual names usable and lets structureProposal
    // notice that nothing was translated.
    return level.isEmpty() ? trimmed : level;
}

// Proposes levels from the stored rows and writes nothing. Storeys whose labels agree after
// normalizing share one level, which collects their ids and rooms.
BimStructureProposal BimRepository::structureProposal(const BimModelRecord& model)
{
    const QList<BimStoreyRecord> storeyRows = storeys(model.id);
    const QList<BimSpaceRecord> spaceRows = spaces(model.id);
    BimStructureProposal proposal;
    proposal.modelId = model.id;
    proposal.buildingCode = model.building;
    proposal.buildingName = model.building.isEmpty() ? QString() : QStringLiteral("Haus ") + model.building;
    // Holds indexes into proposal.levels rather than pointers, because appending a level may move
    // the list's memory.
    QHash<QString, qsizetype> levelOfKey;
    for (const BimStoreyRecord& storey : storeyRows) {
        // A storey with neither elements nor spaces would give an empty level, so it is passed
        // over.
        if (storey.elementCount == 0 && storey.spaceCount == 0)
            continue;
        const QString name = storey.name.trimmed();
        const QString longName = storey.longName.trimmed();
        QString label = levelCode(name);
        // A name that comes back unchanged is taken as untranslated, and the long name gets a
        // turn. Its result counts only if it differs from the long name itself; otherwise the
        // label stays the short name.
        if (label == name && !longName.isEmpty()) {
            const QString fromLong = levelCode(longName);
            if (fromLong != longName)
                label = fromLong;
        }
        // Reached when the short name is empty and the long name gave no code. Storeys without any
        // name all get "Geschoss" and so fall into one level.
        if (label.isEmpty())
            label = longName.isEmpty() ? QStringLiteral("Geschoss") : longName;
        // Storeys "U1" and "KG" both become "UG" and share this key, so one level lists both
        // storey ids. The label is the spelling met first.
        const QString key = PlanFileName::normalizeName(label);
        auto at = levelOfKey.constFind(key);
        if (at == levelOfKey.cend()) {
            // The size is taken before the append below, so it is the index the new level is about
            // to get.
            at = levelOfKey.insert(key, proposal.levels.size());
            proposal.levels.append(BimLevelProposal{{}, label, label, {}});
        }
        // The reference is taken after the append, which could have left an earlier one dangling.
        BimLevelProposal& level = proposal.levels[*at];
        level.storeyIds.append(storey.id);
        for (const BimSpaceRecord& space : spaceRows)
            if (space.storeyId == storey.id)
                level.rooms.append(BimRoomProposal{space.id, space.number, space.name});
    }
    return proposal;
}

// Writes a whole import in one transaction and returns the row as read back. Models are matched by
// project and path, so a file under a new path becomes a new model.
BimModelRecord BimRepository::saveModel(const QString& projectId, const QString& filePath,
                                        const IfcModelSummary& summary)
{
    // The disk is read here, before the transaction holds the connection.
    const QString now = ZarnClock::nowLocal().toIso8601();
    qint64 fileSize = 0;
    QString fileModified;
    // A path without a file is not an error: the model is saved with size 0 and an empty file
    // time.
    if (const QFileInfo info(filePath); info.isFile()) {
        fileSize = info.size();
        fileModified = ZarnDateTime::fromQDateTime(info.lastModified()).toLocal().toIso8601();
    }
    const QString building = buildingFor(filePath, &summary);
    const QString discipline = disciplineFor(filePath);
    QString name = fileNameOf(filePath);
    // Takes off the four characters of the extension in any case, so "Haus A.IFC" is named "Haus
    // A". Other extensions stay in the name.
    if (name.endsWith(QLatin1String(".ifc"), Qt::CaseInsensitive))
        name.chop(4);

    ZarnConnection& db = m_database->database();
    db.transaction([&](ZarnExecutor& tx) {
        // Looked up inside the transaction, so two saves of one path cannot both make a model.
        const ZarnRows earlier = tx.rawQuery(
            QStringLiteral("SELECT id, imported_at FROM bim_models WHERE project_id = ? AND deleted_at IS NULL AND "
                           "lower(file_path) = lower(?) LIMIT 1"),
            {projectId, filePath});
        // Keeping the id on a re-import keeps the element row ids, and whatever else names the
        // model by its id, pointing at the same model.
        const QString modelId = earlier.isEmpty() ? ZarnIdFactory::create(QStringLiteral("bim"))
                                                  : earlier.first().text(QStringLiteral("id"));
        // The first import time survives a re-import; updated_at takes the new time.
        const QString importedAt = earlier.isEmpty() ? now : earlier.first().text(QStringLiteral("imported_at"));
        // Links from storey and space GUIDs to the levels and rooms chosen earlier. They must be
        // read before the loop below deletes the rows that hold them, or a re-import would lose
        // every link.
        QHash<QString, QString> levelOf;
        QHash<QString, QString> roomOf;
        if (!earlier.isEmpty()) {
            tx.forEach(QStringLiteral("SELECT guid, level_id FROM bim_storeys WHERE model_id = ? AND level_id <> ''"),
                       {modelId}, [&](const ZarnRowView& row) { levelOf.insert(row.text(0), row.text(1)); });
            tx.forEach(QStringLiteral("SELECT guid, room_id FROM bim_spaces WHERE model_id = ? AND room_id <> ''"),
                       {modelId}, [&](const ZarnRowView& row) { roomOf.insert(row.text(0), row.text(1)); });
            // Element rows stay: below, only those that changed are written again.
            for (const char* table : {"bim_spaces", "bim_storeys"})
                tx.remove(QString::fromLatin1(table), QStringLiteral("model_id = ?"), {modelId});
        }
        const QVariantMap modelRow{{QStringLiteral("id"), modelId},
                                   {QStringLiteral("project_id"), projectId},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("file_path"), filePath},
                                   {QStringLiteral("file_size"), fileSize},
                                   {QStringLiteral("file_modified"), fileModified},
                                   {QStringLiteral("schema_name"), summary.schema},
                                   {QStringLiteral("application"), summary.application},
                                   {QStringLiteral("discipline"), discipline},
                                   {QStringLiteral("building"), building},
                                   {QStringLiteral("length_unit"), summary.lengthUnit},
                                   {QStringLiteral("storey_count"), qint64(summary.storeys.size())},
                                   {QStringLiteral("space_count"), qint64(summary.spaceCount())},
                                   {QStringLiteral("element_count"), qint64(summary.elements.size())},
                                   {QStringLiteral("imported_at"), importedAt},
                                   {QStringLiteral("updated_at"), now},
                                   {QStringLiteral("deleted_at"), QVariant()}};
        // A stored model is updated in place: replacing its row would delete every child row
        // through the cascading keys.
        if (earlier.isEmpty())
            tx.insert(QStringLiteral("bim_models"), modelRow, ZarnConflict::replace);
        else
            tx.update(QStringLiteral("bim_models"), modelRow, QStringLiteral("id = ?"), {modelId});

        // The model id in front keeps equal GUIDs of two models apart. The same model and GUID
        // give the same id again, which the element comparison below rests on.
        const QString prefix = modelId + QLatin1Char(':');
        QHash<QString, QString> storeyRowOf; // storey GUID -> its row id
        ZarnInsertBatch storeyRows(tx, QStringLiteral("bim_storeys"), ZarnConflict::replace);
        ZarnInsertBatch spaceRows(tx, QStringLiteral("bim_spaces"), ZarnConflict::replace);
        // The loop index becomes sort_order, which keeps the order of the file for storeys().
        for (qsizetype i = 0; i < summary.storeys.size(); ++i) {
            const IfcStoreyInfo& storey = summary.storeys[i];
            const QString storeyId = prefix + storey.guid;
            storeyRowOf.insert(storey.guid, storeyId);
            // A GUID that had no link before finds nothing in levelOf and starts unlinked; spaces
            // do the same with roomOf.
            storeyRows.add({{QStringLiteral("id"), storeyId},
                            {QStringLiteral("model_id"), modelId},
                            {QStringLiteral("guid"), storey.guid},
                            {QStringLiteral("name"), storey.name},
                            {QStringLiteral("long_name"), storey.longName},
                            {QStringLiteral("elevation"), orNull(storey.elevation)},
                            {QStringLiteral("element_count"), storey.elementCount},
                            {QStringLiteral("space_count"), qint64(storey.spaces.size())},
                            {QStringLiteral("sort_order"), qint64(i)},
                            {QStringLiteral("level_id"), levelOf.value(storey.guid)}});
            for (const IfcSpaceInfo& space : storey.spaces)
                spaceRows.add({{QStringLiteral("id"), prefix + space.guid},
                               {QStringLiteral("model_id"), modelId},
                               {QStringLiteral("storey_id"), storeyId},
                               {QStringLiteral("guid"), space.guid},
                               {QStringLiteral("number"), space.number},
                               {QStringLiteral("name"), space.name},
                               {QStringLiteral("area"), orNull(space.area)},
                               {QStringLiteral("volume"), orNull(space.volume)},
                               {QStringLiteral("room_id"), roomOf.value(space.guid)}});
        }
        // Writes the rows the two batches still hold, while the transaction is open.
        storeyRows.flush();
        spaceRows.flush();

        // A re-import writes only the elements that are new or changed and removes those that
        // left the file: the same file read again changes no row (and queues nothing to sync).
        QHash<QString, StoredElement> stored;
        // For a first import the map stays empty, so all elements are written and the removal list
        // at the end is empty.
        if (!earlier.isEmpty()) {
            stored.reserve(qsizetype(summary.elements.size()));
            tx.forEach(QStringLiteral("SELECT id, storey_id, guid, ifc_type, name, tag, object_type, material FROM "
                                      "bim_elements WHERE model_id = ?"),
                       {modelId}, [&](const ZarnRowView& row) {
                           stored.insert(row.text(0), {row.text(1), row.text(2), row.text(3), row.text(4), row.text(5),
                                                       row.text(6), row.text(7)});
                       });
        }
        QStringList changed;
        // The columns are named once here, and addValues below hands over bare values in exactly
        // this order. A new column needs a change in both, and in StoredElement, its SELECT and
        // the comparison, or a change in it would go unnoticed.
        ZarnInsertBatch elementRows(tx, QStringLiteral("bim_elements"),
                                    {QStringLiteral("id"), QStringLiteral("model_id"), QStringLiteral("storey_id"),
                                     QStringLiteral("guid"), QStringLiteral("ifc_type"), QStringLiteral("name"),
                                     QStringLiteral("tag"), QStringLiteral("object_type"), QStringLiteral("material")},
                                    ZarnConflict::replace);
        qsizetype added = 0;
        for (const IfcElementInfo& element : summary.elements) {
            const QString id = prefix + element.guid;
            // An element whose storey GUID is not in the file's storey list gets an empty storey
            // id and is still stored.
            const QString storeyId = storeyRowOf.value(element.storeyGuid);
            // Found entries leave the map, so what remains after the loop are the elements gone
            // from the file. With a, b and c stored and a, a changed b and d in the file, a is
            // skipped, b and d are written and c is deleted.
            if (const auto it = stored.find(id); it != stored.end()) {
                const StoredElement& was = *it;
                const bool same = was.storeyId == storeyId && was.guid == element.guid &&
                                  was.ifcType == element.ifcType && was.name == element.name &&
                                  was.tag == element.tag && was.objectType == element.objectType &&
                                  was.material == element.material;
                // The comparison has to come before this, because "was" refers into the entry that
                // is erased here.
                stored.erase(it);
                if (same)
                    continue;
            }
            elementRows.addValues({id, modelId, storeyId, element.guid, element.ifcType, element.name, element.tag,
                                   element.objectType, element.material});
            // Unchanged elements have already left the loop, so the count covers written rows
            // alone.
            if (++added % elementBatchSize == 0)
                elementRows.flush();
        }
        elementRows.flush();
        removeRows(tx, QStringLiteral("bim_elements"), stored.keys());
    });
    // Read after the transaction, so the caller gets what the table holds, including the kept id
    // and first import time.
    const std::optional<BimModelRecord> stored = modelByPath(projectId, filePath);
    if (!stored)
        throw ZarnError(QStringLiteral("Das Modell „%1“ wurde nicht gespeichert.").arg(name));
    return *stored;
}

// IF NOT EXISTS lets this run on a database that already has the tables. It does not alter an
// existing table, so a column added to the text below reaches old databases only through a step of
// its own. bim_models comes first because the others refer to it.
void BimRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_models (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL,
        name TEXT NOT NULL DEFAULT '',
        file_path TEXT NOT NULL DEFAULT '',
        file_size INTEGER NOT NULL DEFAULT 0,
        file_modified TEXT NOT NULL DEFAULT '',
        schema_name TEXT NOT NULL DEFAULT '',
        application TEXT NOT NULL DEFAULT '',
        discipline TEXT NOT NULL DEFAULT '',
        building TEXT NOT NULL DEFAULT '',
        length_unit REAL NOT NULL DEFAULT 1,
        storey_count INTEGER NOT NULL DEFAULT 0,
        space_count INTEGER NOT NULL DEFAULT 0,
        element_count INTEGER NOT NULL DEFAULT 0,
        imported_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_models_project ON bim_models(project_id)"));
    // Removing a model row for good removes its storeys, spaces and elements through the cascade.
    // An empty level_id means no link, and saveModel filters on that.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_storeys (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        guid TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        long_name TEXT NOT NULL DEFAULT '',
        elevation REAL,
        element_count INTEGER NOT NULL DEFAULT 0,
        space_count INTEGER NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0,
        level_id TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_storeys_model ON bim_storeys(model_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_spaces (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        storey_id TEXT NOT NULL DEFAULT '',
        guid TEXT NOT NULL DEFAULT '',
        number TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        area REAL,
        volume REAL,
        room_id TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_spaces_model ON bim_spaces(model_id)"));
    // storey_id has no foreign key: saveModel deletes and rewrites the storey rows while element
    // rows stay, and an element without a storey holds an empty text here.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_elements (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        storey_id TEXT NOT NULL DEFAULT '',
        guid TEXT NOT NULL DEFAULT '',
        ifc_type TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        tag TEXT NOT NULL DEFAULT '',
        object_type TEXT NOT NULL DEFAULT '',
        material TEXT NOT NULL DEFAULT ''))"));
    // model_id stands first, so the index also serves reads by model alone, such as the one in
    // saveModel.
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_model ON bim_elements(model_id, storey_id)"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_guid ON bim_elements(guid)"));
    // The type counts of a model read this index alone, already grouped by type.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_type ON bim_elements(model_id, ifc_type)"));
}

// Tries four signs in order and stops at the first that answers: the code before a marker part, a
// facade word in the name, the folders, and a plain house name. "P1-EL-PLAN-03.ifc" has "EL"
// before "PLAN" and gives "Elektro".
QString BimRepository::disciplineFor(const QString& path)
{
    static const std::pair<const char*, const char*> codes[] = {
        {"AR", "Architektur"},    {"BI", "Tragwerk"}, {"HI", "Tragwerk"}, {"TW", "Tragwerk"},
        {"ST", "Tragwerk"},       {"EL", "Elektro"},  {"SA", "Sanitär"},  {"HZ", "Heizung"},
        {"HE", "Heizung"},        {"LU", "Lüftung"},  {"KL", "Lüftung"},  {"AS", "Haustechnik"},
        {"HLKSE", "Haustechnik"}, {"WL", "Umgebung"}, {"UM", "Umgebung"}, {"FA", "Fassade"},
    };
    // The letter may not be followed by another letter or a digit: "HAUS A.IFC" matches,
    // "HAUS_A1.IFC" and "HAUSBAU" do not. It runs on the upper-case name, so it needs no case
    // option.
    static const QRegularExpression bareHouse(QStringLiteral("HAUS[\\s_\\-]?[A-Z](?![A-Z0-9])"));
    const QString name = fileNameOf(path).toUpper();
    const QStringList parts = name.split(QLatin1Char('-'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] != QLatin1String("MODEL") && parts[i] != QLatin1String("PLAN") && parts[i] != QLatin1String("REV"))
            continue;
        if (i > 0) {
            const QString code = parts[i - 1].trimmed();
            // The part must equal a code in full. The labels contain umlauts and are therefore
            // decoded as UTF-8.
            for (const auto& [key, label] : codes)
                if (code == QLatin1String(key))
                    return QString::fromUtf8(label);
        }
        // The first marker decides. If the part before it is no known code, later markers are not
        // tried and the weaker signs below take over.
        break;
    }
    if (name.contains(QLatin1String("FASSADE")) || name.contains(QLatin1String("FAS_")))
        return QStringLiteral("Fassade");
    const QString fromFolders = PlanFileName::disciplineFromPath(path);
    // "Sonstige" from the folders counts as no answer, so that the house name can still give
    // "Architektur".
    if (!fromFolders.isEmpty() && fromFolders != QLatin1String("Sonstige"))
        return fromFolders;
    return bareHouse.match(name).hasMatch() ? QStringLiteral("Architektur") : QStringLiteral("Sonstige");
}

// Without a summary the file name alone counts, so a file whose letter stands only inside the
// model gives an empty text here and a letter in saveModel.
QString BimRepository::buildingFor(const QString& path)
{
    return buildingFor(path, nullptr);
}

QString BimRepository::buildingFor(const QString& path, const IfcModelSummary* summary)
{
    // The letter may be followed by a digit but not by a letter: "Haus_A1.ifc" gives "A", while
    // "Hausbau.ifc" gives nothing, as its "b" is followed by "a".
    static const QRegularExpression house(QStringLiteral("Haus[\\s_\\-]?([A-Z])(?=$|[^A-Za-z])"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString name = fileNameOf(path);
    if (const QRegularExpressionMatch match = house.match(name); match.hasMatch())
        return match.captured(1).toUpper();
    const QStringList parts = name.toUpper().split(QLatin1Char('-'));
    // Second try: a single letter right after the first marker, as in "P1-AR-MODEL-B-03.ifc",
    // which gives "B". A "T" in that place is not taken as a building.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] != QLatin1String("MODEL") && parts[i] != QLatin1String("PLAN"))
            continue;
        if (i + 1 < parts.size()) {
            const QString next = parts[i + 1].trimmed();
            if (next.size() == 1 && next[0] >= u'A' && next[0] <= u'Z' && next != QLatin1String("T"))
                return next;
        }
        break;
    }
    // With several buildings in the model no single letter can stand for the whole, so the result
    // stays empty.
    if (!summary || summary->buildings.size() != 1)
        return {};
    // The word boundary is stricter than the file name pattern: "Haus A1" gives no letter here,
    // since a digit belongs to the word.
    static const QRegularExpression inBuilding(QStringLiteral("Haus[\\s_\\-]?([A-Z])\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    const IfcBuildingInfo& only = summary->buildings.first();
    // Joining both names with a space searches them in one go, the short one first. It also joins
    // a letter to its word: name "Haus" with long name "B" gives "B".
    const QRegularExpressionMatch match = inBuilding.match(only.name + QLatin1Char(' ') + only.longName);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}
