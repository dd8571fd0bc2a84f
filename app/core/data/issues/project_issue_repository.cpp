/*
 * Stores a project's issues, with their locations, history, comments and attachments, in SQL
 * tables, and turns the stored rows back into records. Writes go through transactions that also
 * add the matching history entry; the locations of an issue are replaced as a whole on each save.
 * Once the transaction is through, follow-up work brings links and the older stores (the plan
 * viewer's state and the document records file) in line with it. Reads take two routes: single
 * issues go through row maps, while the full list streams live rows straight into preallocated
 * records. Both share the same row-reading templates, which therefore must ask for their columns
 * in a fixed order.
 */
#include "core/data/issues/project_issue_repository.h"

#include "core/data/issues/document_workspace_files.h"
#include "core/data/issues/issue_linker.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/platform/durable_file.h"
#include "core/util/base64url.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <tuple>

namespace {

const QString issuesTable = QStringLiteral("project_issues");
const QString locationsTable = QStringLiteral("project_issue_locations");
const QString historyTable = QStringLiteral("project_issue_history");
const QString countersTable = QStringLiteral("project_issue_counters");

// NULL or text in a coordinate column gives no value instead of 0, because 0 would be a real
// position.
std::optional<double> numberOrNone(const QVariant& value)
{
    return isSqlNumber(value) ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A stored payload's UTF-8 text, nothing for NULL: a live row's bytes are parsed where they lie.
std::optional<QByteArray> storedPayload(const ZarnRow& row)
{
    const std::optional<QString> text = row.optText(QStringLiteral("payload_json"));
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}

// A live row of a statement whose rows are all read the same way: the n-th read of a row asks for
// the column the n-th read of the first row asked for, so the names are looked up on that row only.
class SameOrderRow {
public:
    // Keeps references only: the live row and the column cache must both outlive this object. The
    // cache is shared by the rows of one statement, while the read counter starts at 0 for each
    // new object.
    SameOrderRow(const ZarnRowView& row, std::vector<int>& columns) : m_row(row), m_columns(columns) {}

    // On the first row each read appends its looked-up index; later rows take it from the cache.
    // If the first three reads found columns 0, 1 and 4, the cache is {0, 1, 4} and the third read
    // of the next row returns 4 without comparing names. A caller that skips or reorders a read
    // would get another column's value.
    int indexOf(const char* name) const
    {
        if (m_read == m_columns.size())
            m_columns.push_back(m_row.indexOf(name));
        // Checks the fixed-order rule in debug builds; in release builds the macro is empty and
        // the name is not looked up.
        Q_ASSERT(m_row.indexOf(name) == m_columns[m_read]);
        return m_columns[m_read++];
    }
    // Takes an index already obtained from indexOf, so testing for NULL and then fetching the
    // bytes counts as one read of the row.
    bool isNull(int column) const { return m_row.isNull(column); }
    QByteArray utf8(int column) const { return m_row.utf8(column); }
    QString text(const char* name) const { return m_row.text(indexOf(name)); }
    std::optional<QString> optText(const char* name) const { return m_row.optText(indexOf(name)); }
    qint64 int64(const char* name) const { return m_row.int64(indexOf(name)); }
    std::optional<qint64> optInt64(const char* name) const { return m_row.optInt64(indexOf(name)); }
    QVariant value(const char* name) const { return m_row.value(indexOf(name)); }

private:
    const ZarnRowView& m_row;
    std::vector<int>& m_columns;
    // Position of the next read within this row. Mutable because the read methods are const but
    // each one has to advance it.
    mutable size_t m_read = 0;
};

// Counterpart for live rows: the column is resolved once and used for both the NULL test and the
// bytes, since a second indexOf would move the read counter on and shift the reads after it.
std::optional<QByteArray> storedPayload(const SameOrderRow& row)
{
    const int column = row.indexOf("payload_json");
    return row.isNull(column) ? std::nullopt : std::optional<QByteArray>(row.utf8(column));
}

// A stored payload text that must be a JSON object (the store writes nothing else), into `target`.
void decodeObject(const std::optional<QByteArray>& stored, ordered_json& target)
{
    // Most locations and many issues carry no payload: no parser for those, and a fresh record's
    // empty object stays.
    if (!stored || *stored == "{}") {
        // An assignment is needed only when the target holds something else, such as a null value
        // or old content.
        if (!target.is_object() || !target.empty())
            target = ordered_json::object();
        return;
    }
    // Parsed into a local value first, so the target keeps its content if the text turns out to be
    // an array, a number or another non-object.
    ordered_json value = ZarnJson::parse(*stored);
    if (!value.is_object())
        throw ZarnError(QStringLiteral("Die gespeicherten Zusatzdaten sind kein JSON-Objekt."));
    target = std::move(value);
}

// For columns that must hold a time. The message names the bad text and the column, so a damaged
// row can be found; the exception ends the read of the whole record or list.
ZarnDateTime requiredTime(const QString& stored, const char* column)
{
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(stored);
    if (!time)
        throw ZarnError(QStringLiteral("Ungültige Zeitangabe „%1“ in %2.").arg(stored, QLatin1String(column)));
    return *time;
}

// One issue or location from its stored row (a row map or the live row of a statement), read
// into a record in place.
template <class Row> void readIssue(const Row& row, ProjectIssue& issue)
{
    issue.id = row.text("id");
    issue.projectId = row.text("project_id");
    issue.kind = parseProjectIssueKind(row.text("kind"));
    issue.number = row.int64("sequence_number");
    issue.title = row.text("title");
    issue.description = row.text("description");
    issue.status = parseProjectIssueStatus(row.text("status"));
    issue.priority = parseProjectIssuePriority(row.text("priority"));
    issue.responsible = row.text("responsible");
    issue.trade = row.text("trade");
    // Read before the test, so the column is consumed even when it is NULL. Unlike the created and
    // updated times, a due date that can't be parsed becomes "no due date" and does not throw.
    const std::optional<QString> due = row.optText("due_at");
    issue.dueAt = due ? ZarnDateTime::parse(*due) : std::nullopt;
    issue.createdBy = row.text("created_by");
    issue.createdAt = requiredTime(row.text("created_at"), "created_at");
    issue.updatedBy = row.text("updated_by");
    issue.updatedAt = requiredTime(row.text("updated_at"), "updated_at");
    issue.legacySource = row.text("legacy_source");
    issue.legacyId = row.text("legacy_id");
    decodeObject(storedPayload(row), issue.payload);
}

// Follows the same fixed-order rule as readIssue. Optional ids and the page number stay empty for
// NULL, which keeps "not set" apart from an empty text or page 0.
template <class Row> void readLocation(const Row& l, ProjectIssueLocation& location)
{
    location.id = l.text("id");
    location.sourceType = l.text("source_type");
    location.planId = l.optText("plan_id");
    location.planRevisionId = l.optText("plan_revision_id");
    location.planPath = l.text("plan_path");
    location.documentId = l.optText("document_id");
    location.documentRevisionId = l.optText("document_revision_id");
    location.pageNumber = l.optInt64("page_number");
    location.x = numberOrNone(l.value("x"));
    location.y = numberOrNone(l.value("y"));
    location.roomId = l.optText("room_id");
    location.label = l.text("label");
    decodeObject(storedPayload(l), location.payload);
}

// Keeps both sides of a history line visible when a field was or becomes empty.
QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("–") : text;
}

// Path segment of an id: no separators or reserved characters, never "." or "..".
QString cleanedName(const QString& name)
{
    QString cleaned = name;
    for (QChar& c : cleaned) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return cleaned;
}

// Guards against the names that would address the current or the parent folder, or no folder at
// all. An empty id gives "_", "." gives "__" and ".." gives "___"; other ids only pass through
// cleanedName.
QString folderSegment(const QString& id)
{
    QString segment = cleanedName(id);
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        segment.replace(QLatin1Char('.'), QLatin1Char('_')).prepend(QLatin1Char('_'));
    return segment;
}

// Makes SQL NULL readable as its own word, so that in the change stamp it differs from an empty
// text.
QString nullText(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("null") : value.toString();
}

} // namespace

// Uses the shared database instance. Either constructor stores just a pointer, so a database
// passed in must outlive the repository.
ProjectIssueRepository::ProjectIssueRepository() : m_database(&ZarnDatabase::instance()) {}

ProjectIssueRepository::ProjectIssueRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnExecutor& ProjectIssueRepository::db() const
{
    return m_database->database();
}

QString ProjectIssueRepository::dataDirectory() const
{
    return m_database->dataDirectory();
}

// ---- create, number, save ------------------------------------------------------------------

ProjectIssue ProjectIssueRepository::create(const NewProjectIssue& draft)
{
    ensureProjectExists(draft.projectId);
    // One time for both created and updated, so a new issue shows the two as equal.
    const ZarnDateTime now = ZarnClock::nowUtc();
    const qint64 number = nextNumber(draft.projectId, draft.kind);

    ProjectIssue issue;
    issue.id = ZarnIdFactory::stamped(QLatin1String("issue-"));
    issue.projectId = draft.projectId;
    issue.kind = draft.kind;
    issue.number = number;
    issue.title = draft.title;
    issue.description = draft.description;
    issue.status = draft.status;
    issue.priority = draft.priority;
    issue.responsible = draft.responsible;
    issue.trade = draft.trade;
    issue.dueAt = draft.dueAt;
    issue.createdBy = draft.actor;
    issue.createdAt = now;
    issue.updatedBy = draft.actor;
    issue.updatedAt = now;
    // A draft without a JSON object gets an empty one; decodeObject accepts nothing but objects
    // when the row is read again.
    issue.payload = draft.payload.is_object() ? draft.payload : ordered_json::object();
    issue.locations = draft.locations;

    save(issue, QStringLiteral("Erstellt"));
    return issue;
}

// Reading and advancing the counter happen in one transaction, so two callers do not get the same
// number. Numbers run separately for each project and kind: with no counter row the result is 0 +
// 1 = 1, with a stored 7 it is 8, and that value is written back as the new last number.
qint64 ProjectIssueRepository::nextNumber(const QString& projectId, ProjectIssueKind kind)
{
    ensureProjectExists(projectId);
    return db().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = tx.rawQuery(
            QStringLiteral("SELECT last_number FROM project_issue_counters WHERE project_id = ? AND kind = ?"),
            {projectId, name(kind)});
        const qint64 next = (rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("last_number")).toLongLong()) + 1;
        // Replace mode lets one insert serve both for the first number and for moving an existing
        // counter on; it relies on the table holding one row per project and kind.
        tx.insert(countersTable,
                  {{QStringLiteral("project_id"), projectId},
                   {QStringLiteral("kind"), name(kind)},
                   {QStringLiteral("last_number"), next}},
                  ZarnConflict::replace);
        return next;
    });
}

// Adds a placeholder project when the id has no row yet, so that issues and counters can refer to
// it. An existing project is left untouched. The id is trimmed only for the blank test; the lookup
// and the insert use it as given.
void ProjectIssueRepository::ensureProjectExists(const QString& projectId)
{
    if (projectId.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Projekt-ID darf nicht leer sein"));
    ZarnExecutor& database = db();
    if (!database.rawQuery(QStringLiteral("SELECT id FROM projects WHERE id = ? LIMIT 1"), {projectId}).isEmpty())
        return;
    // Derives the project number from the id, so different ids give different numbers. The id "p1"
    // encodes to "cDE=", which without its padding becomes "LEGACY-cDE".
    QByteArray number = Base64Url::encode(projectId.toUtf8());
    while (number.endsWith('='))
        number.chop(1);
    const QString now = ZarnClock::nowUtcIso();
    // Ignore mode covers the case that the row has appeared since the SELECT above: the insert
    // then does nothing, and the existing row wins.
    database.insert(QStringLiteral("projects"),
                    {{QStringLiteral("id"), projectId},
                     {QStringLiteral("number"), QStringLiteral("LEGACY-") + QString::fromLatin1(number)},
                     {QStringLiteral("name"), QStringLiteral("Projekt")},
                     {QStringLiteral("location"), QString()},
                     {QStringLiteral("client"), QString()},
                     {QStringLiteral("type"), QString()},
                     {QStringLiteral("phase"), QString()},
                     {QStringLiteral("status"), QStringLiteral("Aktiv")},
                     {QStringLiteral("project_manager"), QString()},
                     {QStringLiteral("description"), QString()},
                     {QStringLiteral("image_path"), QString()},
                     {QStringLiteral("color_value"), qint64(4279662546LL)},
                     {QStringLiteral("created_at"), now},
                     {QStringLiteral("updated_at"), now}},
                    ZarnConflict::ignore);
}

// The order matters: the issue is stored first, then linked, then carried over to the store it
// came from. The two later steps work on the saved issue, so neither can run before the
// transaction has finished.
void ProjectIssueRepository::save(const ProjectIssue& issue, const QString& action, const QString& historyDetails)
{
    db().transaction([&](ZarnExecutor& tx) { saveIn(tx, issue, action, historyDetails); });
    try {
        IssueLinker::link(db(), issue.id);
    } catch (const std::exception&) {
        // The issue is saved; its links stay as they were until the next save.
    }
    // Stands outside the try block, so an exception from this step would reach the caller even
    // though the issue itself is already stored.
    propagateToLegacy(issue);
}

// Writes the issue, its locations, a history entry and the counter through the executor it is
// given, so they take effect together or not at all. Needs to run inside a transaction of the
// caller, as save does.
void ProjectIssueRepository::saveIn(ZarnExecutor& tx, const ProjectIssue& issue, const QString& action,
                                    const QString& historyDetails)
{
    // The old row has to be read before it is overwritten: describeChanges compares it with the
    // new values. For a new issue there is nothing to compare and the description stays empty.
    const ZarnRows existing =
        tx.rawQuery(QStringLiteral("SELECT * FROM project_issues WHERE id = ? LIMIT 1"), {issue.id});
    const QString description = existing.isEmpty() ? QString() : describeChanges(existing.first(), issue);

    // The row carries no deleted_at, so an update leaves that column as it is: saving an issue
    // marked as deleted does not bring it back.
    const QVariantMap row = toRow(issue);
    if (existing.isEmpty())
        tx.insert(issuesTable, row);
    else
        tx.update(issuesTable, row, QStringLiteral("id = ?"), {issue.id});

    // Locations are not compared one by one; the old set goes and the current one is inserted.
    // Removing first is also what lets freeLocationId treat any remaining row with the same id as
    // belonging to another issue.
    tx.remove(locationsTable, QStringLiteral("issue_id = ?"), {issue.id});
    for (const ProjectIssueLocation& location : issue.locations) {
        QVariantMap locationRow = locationToRow(location, issue.id);
        // Overrides the id that locationToRow has set. The record in memory keeps its own id, so
        // the stored one can differ from it.
        locationRow.insert(QStringLiteral("id"), freeLocationId(tx, location.id, issue.projectId));
        tx.insert(locationsTable, locationRow);
    }

    // An empty action means a save without a history entry. Details given by the caller take the
    // place of the computed list of changes.
    if (!action.isEmpty())
        appendHistory(tx, issue.id, issue.updatedBy, action, historyDetails.isEmpty() ? description : historyDetails);

    // Issues can arrive with a number that did not come from nextNumber, so the counter has to
    // catch up. With a counter of 9, saving number 12 raises it to 12 and the next new issue gets
    // 13; saving number 5 changes nothing. After create the two are already equal and no write is
    // needed.
    const ZarnRows counter =
        tx.rawQuery(QStringLiteral("SELECT last_number FROM project_issue_counters WHERE project_id = ? AND kind = ?"),
                    {issue.projectId, name(issue.kind)});
    const qint64 last = counter.isEmpty() ? 0 : counter.first().value(QStringLiteral("last_number")).toLongLong();
    if (last < issue.number) {
        tx.insert(countersTable,
                  {{QStringLiteral("project_id"), issue.projectId},
                   {QStringLiteral("kind"), name(issue.kind)},
                   {QStringLiteral("last_number"), issue.number}},
                  ZarnConflict::replace);
    }
}

// Puts the project id into a location id that another issue already uses. With "location-plan-42"
// taken, project "p1" gets "location-plan-p1-42". The project id goes after the prefix, so the
// start of the id still tells a plan location from a document location.
QString ProjectIssueRepository::freeLocationId(ZarnExecutor& tx, const QString& locationId, const QString& projectId)
{
    // The issue's own rows are already gone, so any row left with this id is another issue's.
    if (tx.rawQuery(QStringLiteral("SELECT 1 FROM project_issue_locations WHERE id = ? LIMIT 1"), {locationId})
            .isEmpty())
        return locationId;
    for (const QString& prefix : {QStringLiteral("location-plan-"), QStringLiteral("location-document-")}) {
        if (locationId.startsWith(prefix))
            return prefix + projectId + QLatin1Char('-') + locationId.mid(prefix.size());
    }
    return locationId;
}

// Takes the executor of the running transaction, so the entry is stored only together with the
// change it describes. The time is that of the entry, not the issue's own update time.
void ProjectIssueRepository::appendHistory(ZarnExecutor& database, const QString& issueId, const QString& actor,
                                           const QString& action, const QString& details)
{
    database.insert(historyTable, {{QStringLiteral("id"), ZarnIdFactory::stamped(QLatin1String("history-"))},
                                   {QStringLiteral("issue_id"), issueId},
                                   {QStringLiteral("actor"), actor},
                                   {QStringLiteral("action"), action},
                                   {QStringLiteral("details"), details},
                                   {QStringLiteral("created_at"), ZarnClock::nowUtcIso()}});
}

// A lenient lookup for comparing old values: NULL counts as "{}", and broken JSON, a non-object or
// a missing key all give no value. Reading the issue itself through decodeObject is stricter and
// throws on a non-object. A key that is present with a JSON null does return a value.
std::optional<ordered_json> ProjectIssueRepository::payloadValue(const QVariant& storedPayloadJson, const char* key)
{
    const QString text = storedPayloadJson.isNull() ? QStringLiteral("{}") : storedPayloadJson.toString();
    const std::optional<ordered_json> decoded = ZarnJson::tryParse(text.toUtf8());
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    const auto it = decoded->find(key);
    if (it == decoded->end())
        return std::nullopt;
    return *it;
}

// Builds one line per changed field from the stored row and the new record, both brought to text
// first. A title changed from "Riss" to "Riss EG" gives "Titel: Riss → Riss EG"; a cleared trade
// ends in "→ –".
QString ProjectIssueRepository::describeChanges(const ZarnRow& stored, const ProjectIssue& issue)
{
    const QVariant storedPayload = stored.value(QStringLiteral("payload_json"));
    const auto storedPayloadText = [&](const char* key) {
        const std::optional<ordered_json> value = payloadValue(storedPayload, key);
        return value ? ZarnJson::textForm(*value) : QString();
    };
    const auto col = [&](const char* column) { return stored.text(QLatin1String(column)); };

    // Each entry is label, old text, new text, and both texts must be formed the way toRow stores
    // them. Otherwise an untouched field would be reported as changed, for instance a due date
    // written in another format. Company and the two later deadlines have no column of their own
    // and are taken from the payload on both sides.
    const QList<std::tuple<QString, QString, QString>> fields{
        {QStringLiteral("Titel"), col("title"), issue.title},
        {QStringLiteral("Beschreibung"), col("description"), issue.description},
        {QStringLiteral("Status"), col("status"), name(issue.status)},
        {QStringLiteral("Priorität"), col("priority"), name(issue.priority)},
        {QStringLiteral("Firma"), storedPayloadText("company"), issue.company()},
        {QStringLiteral("Zuständig"), col("responsible"), issue.responsible},
        {QStringLiteral("Gewerk"), col("trade"), issue.trade},
        {QStringLiteral("Hauptfrist"), col("due_at"), issue.dueAt ? issue.dueAt->toIso8601() : QString()},
        {QStringLiteral("Nachfrist"), storedPayloadText("followUpDueAt"),
         ZarnJson::readText(issue.payload, "followUpDueAt")},
        {QStringLiteral("Letzte Frist"), storedPayloadText("finalDueAt"),
         ZarnJson::readText(issue.payload, "finalDueAt")},
    };
    QStringList lines;
    for (const auto& [label, before, after] : fields) {
        if (before != after)
            lines << label + QStringLiteral(": ") + orDash(before) + QStringLiteral(" → ") + orDash(after);
    }
    // The fixed sentence keeps the entry from being blank when just the payload's other keys or
    // the locations differ.
    return lines.isEmpty() ? QStringLiteral("Keine inhaltliche Änderung") : lines.join(QLatin1Char('\n'));
}

// Builds the column values for insert and update alike; readIssue is its inverse, so a new column
// has to be added to both. Created and updated times are brought to UTC before writing, while the
// due date is written as the record holds it and becomes NULL when there is none.
QVariantMap ProjectIssueRepository::toRow(const ProjectIssue& issue)
{
    return {
        {QStringLiteral("id"), issue.id},
        {QStringLiteral("project_id"), issue.projectId},
        {QStringLiteral("kind"), name(issue.kind)},
        {QStringLiteral("sequence_number"), issue.number},
        {QStringLiteral("title"), issue.title},
        {QStringLiteral("description"), issue.description},
        {QStringLiteral("status"), name(issue.status)},
        {QStringLiteral("priority"), name(issue.priority)},
        {QStringLiteral("responsible"), issue.responsible},
        {QStringLiteral("trade"), issue.trade},
        {QStringLiteral("due_at"), issue.dueAt ? QVariant(issue.dueAt->toIso8601()) : QVariant()},
        {QStringLiteral("created_by"), issue.createdBy},
        {QStringLiteral("created_at"), issue.createdAt.toUtc().toIso8601()},
        {QStringLiteral("updated_by"), issue.updatedBy},
        {QStringLiteral("updated_at"), issue.updatedAt.toUtc().toIso8601()},
        {QStringLiteral("legacy_source"), issue.legacySource},
        {QStringLiteral("legacy_id"), issue.legacyId},
        {QStringLiteral("payload_json"),
         ZarnJson::writeString(issue.payload.is_object() ? issue.payload : ordered_json::object())},
    };
}

// The inverse of readLocation. Missing optional values are stored as NULL, so a location without
// coordinates does not come back as one at 0, 0. The issue id is a parameter because the location
// record does not carry it.
QVariantMap ProjectIssueRepository::locationToRow(const ProjectIssueLocation& l, const QString& issueId)
{
    return {
        {QStringLiteral("id"), l.id},
        {QStringLiteral("issue_id"), issueId},
        {QStringLiteral("source_type"), l.sourceType},
        {QStringLiteral("plan_id"), ZarnValue::orNull(l.planId)},
        {QStringLiteral("plan_revision_id"), ZarnValue::orNull(l.planRevisionId)},
        {QStringLiteral("plan_path"), l.planPath},
        {QStringLiteral("document_id"), ZarnValue::orNull(l.documentId)},
        {QStringLiteral("document_revision_id"), ZarnValue::orNull(l.documentRevisionId)},
        {QStringLiteral("page_number"), l.pageNumber ? QVariant(*l.pageNumber) : QVariant()},
        {QStringLiteral("x"), l.x ? QVariant(*l.x) : QVariant()},
        {QStringLiteral("y"), l.y ? QVariant(*l.y) : QVariant()},
        {QStringLiteral("room_id"), ZarnValue::orNull(l.roomId)},
        {QStringLiteral("label"), l.label},
        {QStringLiteral("payload_json"),
         ZarnJson::writeString(l.payload.is_object() ? l.payload : ordered_json::object())},
    };
}

// ---- reading ---------------------------------------------------------------------------------

ProjectIssue ProjectIssueRepository::build(const ZarnRow& row, const ZarnRows& locationRows)
{
    ProjectIssue issue;
    readIssue(row, issue);
    issue.locations.reserve(locationRows.size());
    for (const ZarnRow& l : locationRows)
        readLocation(l, issue.locations.emplace_back());
    return issue;
}

// Fetches the locations of a whole project with one query and sorts them by issue, which spares a
// query per issue. An issue without locations has no entry in the map, so a lookup has to allow
// for that. Issues marked as deleted are included.
QMap<QString, ZarnRows> ProjectIssueRepository::locationsByIssue(ZarnExecutor& database, const QString& projectId)
{
    QMap<QString, ZarnRows> grouped;
    const ZarnRows rows =
        database.rawQuery(QStringLiteral("SELECT l.* FROM project_issue_locations l JOIN "
                                         "project_issues i ON i.id = l.issue_id WHERE i.project_id = ?"),
                          {projectId});
    for (const ZarnRow& row : rows)
        grouped[row.value(QStringLiteral("issue_id")).toString()].append(row);
    return grouped;
}

// Runs one query per issue for its locations, which suits single reads; list avoids this by
// joining over the project.
ProjectIssue ProjectIssueRepository::fromRow(ZarnExecutor& database, const ZarnRow& issueRow)
{
    const ZarnRows locations =
        database.rawQuery(QStringLiteral("SELECT * FROM project_issue_locations WHERE issue_id = ?"),
                          {issueRow.value(QStringLiteral("id"))});
    return build(issueRow, locations);
}

// Both ids must match, so an issue of another project gives no result. There is no filter on
// deleted_at here: an issue marked as deleted can still be read by its id, though list leaves it
// out.
std::optional<ProjectIssue> ProjectIssueRepository::get(const QString& projectId, const QString& issueId)
{
    ZarnExecutor& database = db();
    const ZarnRows rows = database.rawQuery(
        QStringLiteral("SELECT * FROM project_issues WHERE project_id = ? AND id = ? LIMIT 1"), {projectId, issueId});
    if (rows.isEmpty())
        return std::nullopt;
    return fromRow(database, rows.first());
}

// Collects the issues in one pass and their locations in a second, joined by an id lookup. That
// takes three statements however many issues there are.
QList<ProjectIssue> ProjectIssueRepository::list(const QString& projectId, std::optional<ProjectIssueKind> kind,
                                                 const QString& search)
{
    // Conditions and arguments grow side by side. The placeholders are bound by position, so each
    // added condition must append its arguments at the same point.
    QStringList conditions{QStringLiteral("project_id = ?"), QStringLiteral("deleted_at IS NULL")};
    QVariantList args{projectId};
    if (kind) {
        conditions << QStringLiteral("kind = ?");
        args << name(*kind);
    }
    // A blank search adds no condition. Otherwise the term may stand anywhere in one of the four
    // columns: "Tür" becomes "%Tür%", which is bound four times, once per placeholder.
    const QString term = search.trimmed();
    if (!term.isEmpty()) {
        conditions << QStringLiteral("(title LIKE ? OR description LIKE ? OR responsible LIKE ? OR trade LIKE ?)");
        const QString pattern = QLatin1Char('%') + term + QLatin1Char('%');
        args << pattern << pattern << pattern << pattern;
    }
    ZarnExecutor& database = db();
    // Room for all of the project's issues up front (an index-only count): the records are built
    // where they stay and never moved by the list's growth.
    const ZarnRows count =
        database.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM project_issues WHERE project_id = ?"), {projectId});
    // Counts all kinds and also the issues marked as deleted, so it is an upper limit for the
    // filtered list below.
    const qsizetype capacity = count.isEmpty() ? 0 : count.first().int64(QStringLiteral("n"));
    QList<ProjectIssue> issues;
    issues.reserve(capacity);
    // Maps an issue id to its position in the list, for assigning the locations in the second
    // pass. Positions stay valid even if the list should have to grow, which pointers would not.
    QHash<QString, qsizetype> indexOfId;
    indexOfId.reserve(capacity);
    // Lives outside the callback so that the column lookups of the first row serve the rows after
    // it. Each statement needs its own cache, because the column order differs between the tables.
    std::vector<int> issueColumns;
    database.forEach(QStringLiteral("SELECT * FROM project_issues WHERE ") + conditions.join(QStringLiteral(" AND ")) +
                         QStringLiteral(" ORDER BY kind, sequence_number"),
                     args, [&](const ZarnRowView& row) {
                         ProjectIssue& issue = issues.emplace_back();
                         readIssue(SameOrderRow(row, issueColumns), issue);
                         // Has to follow readIssue, since the record has no id before that. The
                         // new issue is the last in the list, hence size - 1.
                         indexOfId.insert(issue.id, issues.size() - 1);
                     });
    // Only the locations of listed issues are read into records.
    std::vector<int> locationColumns;
    // Covers the whole project without repeating the kind and search conditions; rows of issues
    // that are not listed are dropped in the callback.
    database.forEach(QStringLiteral("SELECT l.* FROM project_issue_locations l JOIN project_issues i ON i.id = "
                                    "l.issue_id WHERE i.project_id = ?"),
                     {projectId}, [&](const ZarnRowView& view) {
                         const SameOrderRow l(view, locationColumns);
                         // The issue id is the first read of each row. For an unlisted issue it
                         // stays the only one, which keeps the cache valid: it then holds one
                         // index, and the first listed row adds the rest in order.
                         const auto index = indexOfId.constFind(l.text("issue_id"));
                         if (index != indexOfId.constEnd())
                             readLocation(l, issues[*index].locations.emplace_back());
                     });
    // A narrow kind or search does not keep the room of the whole project.
    if (issues.size() < capacity / 2)
        issues.squeeze();
    return issues;
}

// Returns a text that is meant for comparison with an earlier one: if they differ, something in
// the project's issues, comments, attachments, viewer state, rooms or records file has changed.
// Counts stand beside the latest update times because removing a row need not move the maximum.
QString ProjectIssueRepository::changeStamp(const QString& projectId)
{
    // One statement of aggregates: the shell polls this every few seconds.
    const ZarnRows rows = db().rawQuery(
        QStringLiteral("SELECT i.issue_count, i.issue_updated, i.deleted_count, "
                       "(SELECT COUNT(*) FROM project_issue_comments c JOIN project_issues x ON x.id = c.issue_id "
                       "WHERE x.project_id = ?1) AS comment_count, "
                       "(SELECT COUNT(*) FROM project_issue_attachments a JOIN project_issues x ON x.id = a.issue_id "
                       "WHERE x.project_id = ?1) AS attachment_count, "
                       "(SELECT updated_at FROM planviewer_states WHERE project_id = ?1) AS state_updated, "
                       "r.room_count, r.room_updated "
                       "FROM (SELECT COUNT(*) AS issue_count, MAX(updated_at) AS issue_updated, "
                       "SUM(CASE WHEN deleted_at IS NOT NULL THEN 1 ELSE 0 END) AS deleted_count "
                       "FROM project_issues WHERE project_id = ?1) i, "
                       "(SELECT COUNT(*) AS room_count, MAX(updated_at) AS room_updated FROM plan_rooms "
                       "WHERE project_id = ?1) r"),
        {projectId});
    const ZarnRow row = rows.value(0);
    // The records file has no row to count, so its change time in milliseconds and its size stand
    // in for it, as in "1000:250". A missing file or a failure leaves this part empty and the rest
    // of the stamp usable.
    QString fileValue;
    try {
        const QFileInfo records(documentFile(DocumentWorkspaceFiles::recordsName));
        if (records.exists() && records.isFile())
            fileValue = QString::number(records.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') +
                        QString::number(records.size());
    } catch (...) {
        fileValue.clear();
    }
    const QVariant stateUpdated = row.value(QStringLiteral("state_updated"));
    // The sequence is fixed and empty parts keep their separators, so values can't shift into each
    // other. A project without data, viewer state or records file gives
    // "0|null|null|0|0||0|null|": counts are 0, while MAX and SUM over no rows are NULL.
    return QStringList{nullText(row.value(QStringLiteral("issue_count"))),
                       nullText(row.value(QStringLiteral("issue_updated"))),
                       nullText(row.value(QStringLiteral("deleted_count"))),
                       nullText(row.value(QStringLiteral("comment_count"))),
                       nullText(row.value(QStringLiteral("attachment_count"))),
                       stateUpdated.isNull() ? QString() : stateUpdated.toString(),
                       nullText(row.value(QStringLiteral("room_count"))),
                       nullText(row.value(QStringLiteral("room_updated"))),
                       fileValue}
        .join(QLatin1Char('|'));
}

// Gives each issue its number of comments and attachments. Issues that have neither are absent
// from the result, and so are those marked as deleted.
QMap<QString, QMap<QString, int>> ProjectIssueRepository::interactionCounts(const QString& projectId)
{
    ZarnExecutor& database = db();
    QMap<QString, QMap<QString, int>> counts;
    // The table name is put into the text because SQL can't bind identifiers; it comes from the
    // two fixed calls below. Columns are read by position: 0 is the issue id, 1 the count.
    const auto collect = [&](const QString& table, const QString& key) {
        database.forEach(
            QStringLiteral("SELECT x.issue_id AS issue_id, COUNT(*) AS n FROM %1 x JOIN project_issues i ON "
                           "i.id = x.issue_id WHERE i.project_id = ? AND i.deleted_at IS NULL GROUP BY x.issue_id")
                .arg(table),
            {projectId}, [&](const ZarnRowView& row) {
                QMap<QString, int>& entry = counts[row.text(0)];
                // Makes sure both keys exist without losing a count from the first pass. An issue
                // with 3 comments and 2 attachments goes from {3, 0} to {3, 2}; one with comments
                // only is never met in the second pass and keeps its 0 for attachments.
                entry.insert(QStringLiteral("comments"), entry.value(QStringLiteral("comments"), 0));
                entry.insert(QStringLiteral("attachments"), entry.value(QStringLiteral("attachments"), 0));
                entry.insert(key, int(row.int64(1)));
            });
    };
    collect(QStringLiteral("project_issue_comments"), QStringLiteral("comments"));
    collect(QStringLiteral("project_issue_attachments"), QStringLiteral("attachments"));
    return counts;
}

// Joins number and name, leaving out blank parts so that no stray separator appears: "1.04" and
// "Bad" give "1.04 · Bad", a room without a number just "Bad". A room with neither still gets an
// entry, with an empty label.
QMap<QString, QString> ProjectIssueRepository::roomLabels(const QString& projectId)
{
    QMap<QString, QString> labels;
    db().forEach(QStringLiteral("SELECT id, number, name FROM plan_rooms WHERE project_id = ? AND deleted_at IS NULL"),
                 {projectId}, [&](const ZarnRowView& row) {
                     QStringList parts;
                     for (const int column : {1, 2}) {
                         const QString part = row.text(column).trimmed();
                         if (!part.isEmpty())
                             parts << part;
                     }
                     labels.insert(row.text(0), parts.join(QStringLiteral(" · ")));
                 });
    return labels;
}

// ---- comments, history, attachments ------------------------------------------------------------

ZarnRows ProjectIssueRepository::listComments(const QString& issueId)
{
    return db().rawQuery(QStringLiteral("SELECT id, issue_id, author, body, created_at FROM project_issue_comments "
                                        "WHERE issue_id = ? ORDER BY created_at DESC"),
                         {issueId});
}

// The comment and its history entry share a transaction, so neither exists without the other.
void ProjectIssueRepository::addComment(const QString& issueId, const QString& body, const QString& author)
{
    db().transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("project_issue_comments"),
                  {{QStringLiteral("id"), ZarnIdFactory::stamped(QLatin1String("comment-"))},
                   {QStringLiteral("issue_id"), issueId},
                   {QStringLiteral("author"), author},
                   {QStringLiteral("body"), body},
                   {QStringLiteral("created_at"), ZarnClock::nowUtcIso()}});
        // The history carries a preview only, and the full text stays in the comment row. A body
        // of 130 characters is cut to 120 plus the ellipsis; one of exactly 120 is kept whole.
        const QString details = body.size() > 120 ? body.left(120) + QStringLiteral("…") : body;
        appendHistory(tx, issueId, author, QStringLiteral("Kommentar hinzugefügt"), details);
    });
}

// Newest first. Entries written within the same time step are ordered by rowid, so the one
// inserted later still comes first.
QList<ProjectIssueHistoryEntry> ProjectIssueRepository::listHistory(const QString& issueId)
{
    QList<ProjectIssueHistoryEntry> entries;
    db().forEach(QStringLiteral("SELECT actor, action, details, created_at FROM project_issue_history WHERE issue_id = "
                                "? ORDER BY created_at DESC, rowid DESC"),
                 {issueId}, [&](const ZarnRowView& row) {
                     // The values are taken by position and must match both the SELECT list and
                     // the field order of the entry type.
                     entries.append({row.text(0), row.text(1), row.text(2), requiredTime(row.text(3), "created_at")});
                 });
    return entries;
}

// Oldest first, which is also the order in which mirrorAttachmentPaths writes the paths. The issue
// id is filled in from the argument, as the SELECT does not fetch it.
QList<ProjectIssueAttachment> ProjectIssueRepository::listAttachments(const QString& issueId)
{
    QList<ProjectIssueAttachment> attachments;
    db().forEach(QStringLiteral("SELECT id, file_name, local_path, mime_type, created_by, created_at FROM "
                                "project_issue_attachments WHERE issue_id = ? ORDER BY created_at ASC"),
                 {issueId}, [&](const ZarnRowView& row) {
                     attachments.append({row.text(0), issueId, row.text(1), row.text(2), row.text(3), row.text(4),
                                         requiredTime(row.text(5), "created_at")});
                 });
    return attachments;
}

// Judges by the text after the last dot, in lower case, and never opens the file: "Plan.PDF"
// counts as PDF, "a.tar.gz" is looked up as "gz". An unknown or missing extension falls back to
// the general binary type.
QString ProjectIssueRepository::mimeTypeFor(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (extension == QLatin1String("docx"))
        return QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    if (extension == QLatin1String("xlsx"))
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    return QStringLiteral("application/octet-stream");
}

// Copies the file into the issue's own folder first and stores the row after that, so no row is
// written for a file that could not be copied. The attachment then points to the copy, and the
// source file can be moved or deleted.
ProjectIssueAttachment ProjectIssueRepository::addAttachment(const ProjectIssue& issue, const QString& sourcePath,
                                                             const QString& actor)
{
    const QFileInfo source(sourcePath);
    if (!source.exists() || !source.isFile())
        throw ZarnError(QStringLiteral("Die ausgewählte Datei wurde nicht gefunden."));

    // The last segment of either separator, so a Windows path names the same file everywhere.
    QString lastSegment = sourcePath;
    // A separator that does not occur gives -1, so the larger value is the last separator of
    // either sort: C:\Fotos\Riss.jpg yields "Riss.jpg". With -1 for both, the path is already a
    // bare name.
    const qsizetype cut = std::max(sourcePath.lastIndexOf(QLatin1Char('/')), sourcePath.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        lastSegment = sourcePath.mid(cut + 1);
    const QString fileName = cleanedName(lastSegment);

    // Both ids pass through folderSegment, so each one adds exactly one folder level below
    // issue_attachments.
    const QString folder = ZarnPath::join({dataDirectory(), QStringLiteral("issue_attachments"),
                                           folderSegment(issue.projectId), folderSegment(issue.id)});
    // Also succeeds when the folder is already there, as it is from the second attachment on.
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Anhangsordner konnte nicht angelegt werden: %1").arg(folder));

    // One stamp serves the file name and the id, which lets a stored file be matched to its row:
    // stamp 17 gives "17_Riss.jpg" and "attachment-17". The prefix also keeps files of the same
    // name apart, which matters because QFile::copy refuses to overwrite.
    const qint64 stamp = ZarnIdFactory::uniqueMicros();
    const QString target = ZarnPath::join(folder, QString::number(stamp) + QLatin1Char('_') + fileName);
    if (!QFile::copy(sourcePath, target))
        throw ZarnError(QStringLiteral("Die Datei konnte nicht in den Anhangsordner kopiert werden: %1").arg(fileName));

    const ProjectIssueAttachment attachment{QStringLiteral("attachment-") + QString::number(stamp),
                                            issue.id,
                                            fileName,
                                            target,
                                            mimeTypeFor(fileName),
                                            actor,
                                            ZarnClock::nowUtc()};
    db().transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("project_issue_attachments"),
                  {{QStringLiteral("id"), attachment.id},
                   {QStringLiteral("issue_id"), attachment.issueId},
                   {QStringLiteral("file_name"), attachment.fileName},
                   {QStringLiteral("local_path"), attachment.localPath},
                   {QStringLiteral("mime_type"), attachment.mimeType},
                   {QStringLiteral("created_by"), attachment.createdBy},
                   {QStringLiteral("created_at"), attachment.createdAt.toIso8601()}});
        appendHistory(tx, issue.id, actor, QStringLiteral("Anhang hinzugefügt"), fileName);
    });
    // Comes after the transaction because it reads the attachment list back from the table and has
    // to find the new row there.
    mirrorAttachmentPaths(issue);
    return attachment;
}

// Removes the row first and the file second: if the transaction throws, the file is still there
// for the row that remains. The history entry has an empty actor, as the method is not told who
// deletes.
void ProjectIssueRepository::deleteAttachment(const ProjectIssue& issue, const ProjectIssueAttachment& attachment)
{
    db().transaction([&](ZarnExecutor& tx) {
        tx.remove(QStringLiteral("project_issue_attachments"), QStringLiteral("id = ? AND issue_id = ?"),
                  {attachment.id, issue.id});
        appendHistory(tx, issue.id, QString(), QStringLiteral("Anhang entfernt"), attachment.fileName);
    });
    // A path that is empty or whose file is already gone is passed over, so the entry can be
    // removed in that case too.
    if (!attachment.localPath.isEmpty() && QFileInfo::exists(attachment.localPath))
        QFile::remove(attachment.localPath);
    mirrorAttachmentPaths(issue);
}

// Writes the issue's current attachment paths back to the pin or record it stems from. Issues
// without such an origin are left alone. The source decides the target: "planviewer" means the
// state row of the project, "document" the records file.
void ProjectIssueRepository::mirrorAttachmentPaths(const ProjectIssue& issue)
{
    if (issue.legacyId.isEmpty())
        return;
    const bool fromPlan = issue.legacySource == QLatin1String("planviewer");
    const bool fromDocument = issue.legacySource == QLatin1String("document");
    if (!fromPlan && !fromDocument)
        return;

    // The full list is rebuilt from the table instead of adding or removing one path, so repeated
    // calls give the same result. After the last attachment is deleted the array is empty and
    // clears the old list.
    ordered_json paths = ordered_json::array();
    for (const ProjectIssueAttachment& attachment : listAttachments(issue.id))
        paths.push_back(ZarnJson::str(attachment.localPath));

    if (fromPlan) {
        try {
            ZarnExecutor& database = db();
            const ZarnRows rows = database.rawQuery(
                QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"),
                {issue.projectId});
            if (rows.isEmpty())
                return;
            // The whole state is one JSON text, so it is parsed, changed in place and written back
            // as a unit; parts not touched here are kept.
            ordered_json state = ZarnJson::parse(rows.first().value(QStringLiteral("state_json")).toString());
            bool matched = false;
            if (state.is_object() && state.contains("projectObjectsByPlan")) {
                ordered_json& byPlan = state["projectObjectsByPlan"];
                if (!byPlan.is_object())
                    return;
                // Pins are grouped by plan and the issue's plan is not consulted, so the search
                // runs through all plans. It does not stop at the first hit: each pin with this id
                // gets the paths. Entries of an unexpected shape are skipped and stay as they are.
                for (auto& [planPath, pins] : byPlan.items()) {
                    if (!pins.is_array())
                        continue;
                    for (ordered_json& pin : pins) {
                        if (pin.is_object() && pin.contains("id") && ZarnJson::textForm(pin["id"]) == issue.legacyId) {
                            pin["attachmentPaths"] = paths;
                            matched = true;
                        }
                    }
                }
            }
            // Without a matching pin nothing is written. When something is, the new updated_at
            // also changes the project's change stamp, so a poller notices it.
            if (matched) {
                database.update(QStringLiteral("planviewer_states"),
                                {{QStringLiteral("state_json"), ZarnJson::writeString(state)},
                                 {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}},
                                QStringLiteral("project_id = ?"), {issue.projectId});
            }
        } catch (const std::exception&) {
            // The viewer state keeps its old list; the next attachment change writes it again.
        }
        return;
    }

    // The same replacement for the document records, done inside the callback on the list that
    // update hands in. The result says whether a record matched. In contrast to the viewer branch,
    // an exception from here is passed on to the caller.
    DocumentWorkspaceFiles::update(
        documentFile(DocumentWorkspaceFiles::recordsName), [&](QList<ordered_json>& records) {
            bool matched = false;
            for (ordered_json& record : records) {
                if (record.contains("id") && ZarnJson::textForm(record["id"]) == issue.legacyId) {
                    record["attachmentPaths"] = paths;
                    matched = true;
                }
            }
            return matched;
        });
}

// ---- bulk edit --------------------------------------------------------------------------------

QStringList ProjectIssueRepository::bulkUpdate(const QList<ProjectIssue>& issues, const QString& actor,
                                               std::optional<ZarnDateTime> resolvedAt,
                                               std::optional<ProjectIssueStatus> status,
                                               const ProjectIssueBulkChanges& changes)
{
    // Each save writes its own issue back into the store it came from, so no viewer state or
    // records list is held across the loop (that would overwrite edits made meanwhile).
    QStringList failures;
    // One time for all: the issues completed together share it.
    const ProjectIssueCompletion completion{status, resolvedAt, ZarnClock::nowUtc(), changes.stamp};
    for (const ProjectIssue& issue : issues) {
        // Works on a copy, so the caller's issues stay unchanged and payload keys not touched here
        // survive. The company lives in the payload and is replaced only when a value was given.
        ordered_json payload = issue.payload.is_object() ? issue.payload : ordered_json::object();
        if (changes.company)
            payload["company"] = ZarnJson::str(*changes.company);
        // Gets the issue as it was before this edit, since the changed record is built further
        // down.
        completion.writeInto(payload, issue);

        ProjectIssueChanges edit;
        edit.status = status;
        edit.priority = changes.priority;
        edit.responsible = changes.responsible;
        edit.trade = changes.trade;
        edit.dueAt = changes.dueAt;
        edit.updatedBy = actor;
        // Taken anew for each issue, unlike the completion time above, which the whole batch
        // shares.
        edit.updatedAt = ZarnClock::nowUtc();
        edit.payload = payload;
        const ProjectIssue changed = issue.copyWith(edit);
        try {
            // The fixed details text replaces the field-by-field description in the history, so a
            // bulk edit shows up as one short entry per issue.
            save(changed, QStringLiteral("Sammelbearbeitung"), QStringLiteral("Mehrfachänderung"));
        } catch (const std::exception&) {
            // The report names the issue by its id, while the returned list carries just the
            // message for the caller.
            ZarnFailure::report(QStringLiteral("Sammelbearbeitung von ") + issue.id, std::current_exception());
            failures.append(ZarnFailure::message(std::current_exception()));
        }
    }
    return failures;
}
