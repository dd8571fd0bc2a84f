/*
 * Moves files named by database rows between this computer and the cloud storage: new local files
 * go up in batches, missing ones come down on demand. A built-in list says where each table keeps
 * its paths and project; rows() turns it into one entry per file, and upload and fetch derive the
 * storage folder from that entry, so both meet at the same place. Handled uploads are remembered
 * by object key in cloud_files. Paths brought by pulled rows go into cloud_pulled_paths, which
 * recordPulled() writes and uploadPending() reads to leave those files out. Requests block, so the
 * callback form of ensureLocal() uses a worker.
 */
#include "core/cloud/cloud_files.h"

#include "core/cloud/cloud_client.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/fnv64.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <mutex>

namespace {

// What the document manager shows itself; photos of issues are kept the same way.
QStringList documentKinds()
{
    // Endings stay in lower case and without a dot: refusedTarget() lowers the ending of a path
    // before it looks it up here.
    return {QStringLiteral("pdf"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("csv"),
            QStringLiteral("txt"),  QStringLiteral("json"), QStringLiteral("xml"),  QStringLiteral("log"),
            QStringLiteral("md"),   QStringLiteral("xlsx"), QStringLiteral("xls"),  QStringLiteral("docx"),
            QStringLiteral("doc")};
}

// The SQL statements below spell this table name out themselves. Changed here alone,
// uploadPending() would no longer find the table and would upload pulled files as its own.
const QString pulledTable = QStringLiteral("cloud_pulled_paths");

// Joins the three parts into one set entry. The NUL characters keep the borders apart: without
// them row "1" with path "2/a.pdf" and row "12" with path "/a.pdf" would give the same key.
QString pulledKey(const QString& table, const QString& rowKey, const QString& path)
{
    return table + QChar(0) + rowKey + QChar(0) + path;
}

void notFetched(const QString& path, const QString& why)
{
    ErrorLog::info(QStringLiteral("Datei nicht aus der Cloud geladen (") + path + QStringLiteral("): ") + why);
}

QString projectOfFileRow(const CloudFileSpec& fileSpec)
{
    // The specs write the row's alias as X, while rows() selects from the table as T. So
    // "X.project_id" becomes "T.project_id", also inside a sub-select such as the one for
    // plan_revisions.
    return QString::fromLatin1(fileSpec.projectIdExpr).replace(QStringLiteral("X."), QStringLiteral("T."));
}

// Lets callers skip tables this database does not have, where a SELECT would fail.
QSet<QString> fileTablesPresent(ZarnExecutor& db)
{
    QSet<QString> tables;
    db.forEach(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), {},
               [&](const ZarnRowView& row) { tables.insert(row.text(0)); });
    return tables;
}

// The paths a row's data names: the path column, or every revision's path of a document.
QSet<QString> pathsOf(const CloudFileSpec& fileSpec, const ordered_json& data)
{
    // A set, so a path that several revisions share counts once. A missing or non-string column
    // value gives an empty set, not an error.
    QSet<QString> paths;
    const auto value = data.find(fileSpec.pathColumn);
    if (value == data.end() || !value->is_string())
        return paths;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (!fileSpec.json) {
        if (!text.trimmed().isEmpty())
            paths.insert(text);
        return paths;
    }
    for (const auto& pair : CloudFiles::revisionPaths(text))
        paths.insert(pair.second);
    return paths;
}

// The process-wide client reads its settings once, when nothing loaded it before.
void loadClientOnce(CloudClient& client)
{
    // Only the shared instance is loaded here; a client passed in from elsewhere must already have
    // its settings and session.
    if (&client != &CloudClient::instance())
        return;
    static std::once_flag loaded;
    std::call_once(loaded, [&client] {
        // A client that already has a connection was loaded or configured before and is left as it
        // is.
        if (!client.config())
            client.load();
    });
}

} // namespace

CloudFiles::CloudFiles() : CloudFiles(ZarnDatabase::instance(), CloudClient::instance()) {}

// Only references are kept, so the database and the client must outlive this object.
CloudFiles::CloudFiles(ZarnDatabase& database, CloudClient& client) : m_database(database), m_client(client) {}

// Each entry gives the table, its path column, whether that column holds JSON with revisions, the
// storage area, the SQL for the project id (row alias X), the sort order (row alias T) and the
// endings allowed for a fetch. Area and table name are part of the storage folder: change either
// and files uploaded earlier are no longer found. The list is static because CloudFileRow keeps
// pointers into it.
const QList<CloudFileSpec>& CloudFiles::fileSpecs()
{
    static const QList<CloudFileSpec> list{
        {"plan_revisions",
         "local_path",
         false,
         "plaene",
         "(SELECT project_id FROM plans WHERE id = X.plan_id)",
         "T.is_current DESC, T.created_at DESC",
         {QStringLiteral("pdf")}},
        {"bim_models", "file_path", false, "plaene", "X.project_id", "", {QStringLiteral("ifc")}},
        {"ava_invoice_documents",
         "file_path",
         false,
         "dokumente",
         "(SELECT project_id FROM ava_invoices WHERE id = X.invoice_id)",
         "T.is_current DESC",
         {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"project_issue_attachments", "local_path", false, "fotos",
         "(SELECT project_id FROM project_issues WHERE id = X.issue_id)", "", documentKinds()},
        {"documents", "payload_json", true, "dokumente", "X.project_id", "", documentKinds()},
        {"project_mails",
         "msg_path",
         false,
         "dokumente",
         "X.project_id",
         "",
         {QStringLiteral("msg"), QStringLiteral("eml")}},
    };
    return list;
}

// Null means that the table has no files to carry.
const CloudFileSpec* CloudFiles::fileSpecOf(const QString& table)
{
    for (const CloudFileSpec& fileSpec : fileSpecs())
        if (table == QLatin1String(fileSpec.table))
            return &fileSpec;
    return nullptr;
}

// ---- Names ----

QString CloudFiles::fileName(const QString& path)
{
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QStringLiteral("datei") : parts.last();
}

// Turns a file name into plain ASCII for an object key. "Plan Süd (1).pdf" first becomes "Plan
// Sued (1).pdf", then each run of other characters becomes one underscore: "Plan_Sued_1_.pdf".
QString CloudFiles::safeName(const QString& name)
{
    QString text = name;
    static const std::pair<const char16_t*, const char*> umlauts[] = {
        {u"ä", "ae"}, {u"Ä", "Ae"}, {u"ö", "oe"}, {u"Ö", "Oe"}, {u"ü", "ue"}, {u"Ü", "Ue"}, {u"ß", "ss"}};
    for (const auto& [from, to] : umlauts)
        text.replace(QString::fromUtf16(from), QLatin1String(to));
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    text.replace(outside, QStringLiteral("_"));
    // Merges underscores the name already had with those just put in: "a_ b" is "a__b" here and
    // leaves as "a_b".
    text.replace(underscores, QStringLiteral("_"));
    // Cuts from the front, so that the file ending survives.
    if (text.size() > 80)
        text = text.right(80);
    if (text.isEmpty() || text == QLatin1String("."))
        return QStringLiteral("datei");
    return text;
}

QString CloudFiles::contentType(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ending = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (ending == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (ending == QLatin1String("jpg") || ending == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ending == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ending == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("application/octet-stream");
}

// The prefix shared by all uploaded states of one file, for example
// "P1/plaene/plan_revisions/R7/". fetch() lists this prefix, so it must not depend on the file's
// size, time or name.
QString CloudFiles::folder(const CloudFileRow& row)
{
    return row.projectId + QLatin1Char('/') + QLatin1String(row.fileSpec->area) + QLatin1Char('/') +
           QLatin1String(row.fileSpec->table) + QLatin1Char('/') + row.rowId + QLatin1Char('/');
}

// The stamp comes from size and modification time, not from the content. A file of 2048 bytes
// modified at 1700000000000 hashes the text "2048:1700000000000" and puts the first 10 digits
// before the name. An untouched file therefore keeps its key and is skipped, while an edited one
// gets a new key and is uploaded again.
QString CloudFiles::objectKey(const CloudFileRow& row, qint64 size, qint64 modifiedMs)
{
    const QString stamp = fnv1a64Hex(QString::number(size) + QLatin1Char(':') + QString::number(modifiedMs)).left(10);
    return folder(row) + stamp + QLatin1Char('_') + safeName(fileName(row.path));
}

// Gives (revision id, local path) pairs in the order of the payload. Unreadable JSON or a missing
// "revisions" array gives an empty list, and a revision without a path is left out. A missing id
// becomes an empty string, which rows() replaces by a fixed name.
QList<QPair<QString, QString>> CloudFiles::revisionPaths(const QString& payload)
{
    QList<QPair<QString, QString>> pairs;
    const std::optional<ordered_json> json = ZarnJson::tryParse(payload.toUtf8());
    if (!json || !json->is_object())
        return pairs;
    const auto revisions = json->find("revisions");
    if (revisions == json->end() || !revisions->is_array())
        return pairs;
    for (const ordered_json& revision : *revisions) {
        if (!revision.is_object())
            continue;
        const auto local = revision.find("localPath");
        if (local == revision.end() || local->is_null())
            continue;
        const QString path = ZarnJson::textForm(*local);
        if (path.trimmed().isEmpty())
            continue;
        const auto id = revision.find("id");
        pairs.append({id == revision.end() || id->is_null() ? QString() : ZarnJson::textForm(*id), path});
    }
    return pairs;
}

// Gives the reason for a refusal, or none when the path may be written. The leading colon is
// tested separately because Qt counts resource paths such as ":/x" as absolute.
std::optional<QString> CloudFiles::refusedTarget(const QString& path, const CloudFileSpec& fileSpec)
{
    // A colleague's row names the path: only a file of the kind this table opens, in a place of
    // this computer's own form, may be written there.
    if (!QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char(':')))
        return QStringLiteral("Der Pfad ist auf diesem Rechner kein vollständiger Pfad.");
    // Compares whole path parts, so a name like "a..b.pdf" passes while "/x/../y.pdf" is refused.
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("Der Pfad enthält „..“.");
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ending = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!fileSpec.extensions.contains(ending))
        return QStringLiteral("Dateien dieser Art werden hier nicht geöffnet.");
    return std::nullopt;
}

// ---- Rows ----

QList<CloudFileRow> CloudFiles::rows(const QSet<QString>& writableProjects, const std::optional<QString>& path)
{
    // Works in two modes. Without a path it lists the files of the writable projects, for the
    // upload. With a path it looks for the rows naming exactly that path in any project and
    // ignores writableProjects, which is why fetch() can pass an empty set.
    ZarnConnection& db = m_database.database();
    const QSet<QString> tables = fileTablesPresent(db);
    QList<CloudFileRow> found;
    for (const CloudFileSpec& fileSpec : fileSpecs()) {
        const QString table = QString::fromLatin1(fileSpec.table);
        if (!tables.contains(table))
            continue;
        const QString column = QStringLiteral("T.") + QLatin1String(fileSpec.pathColumn);
        QString condition = QStringLiteral("TRIM(COALESCE(%1, '')) <> ''").arg(column);
        QVariantList args;
        if (path && fileSpec.json) {
            // Candidates whatever their JSON escaping; the exact test follows.
            QString pattern = ZarnJson::writeString(ZarnJson::str(*path));
            // Drops the enclosing quotes, then the LIKE wildcards; the condition removes the same
            // two characters from the column. "/p/a_b.pdf" is thus searched as "/p/ab.pdf". This
            // can only let extra rows through, and the comparison with the parsed path below sorts
            // them out.
            pattern = pattern.mid(1, pattern.size() - 2).remove(QLatin1Char('%')).remove(QLatin1Char('_'));
            condition = QStringLiteral("REPLACE(REPLACE(%1, '_', ''), '%', '') LIKE ?").arg(column);
            args.append(QLatin1Char('%') + pattern + QLatin1Char('%'));
        } else if (path) {
            condition = column + QStringLiteral(" = ?");
            args.append(*path);
        }
        QString sql = QStringLiteral("SELECT T.id AS id, %1 AS project_id, %2 AS path FROM %3 T WHERE %4")
                          .arg(projectOfFileRow(fileSpec), column, table, condition);
        // The order matters to both callers: current revisions come first, so they are uploaded
        // before the limit of a call is reached and tried first by a fetch.
        if (!fileSpec.json && *fileSpec.order)
            sql += QStringLiteral(" ORDER BY ") + QLatin1String(fileSpec.order);
        db.forEach(sql, args, [&](const ZarnRowView& row) {
            const QString projectId = row.optText(1).value_or(QString());
            // A row whose project cannot be found, for example because its parent row is gone, has
            // no storage folder and is skipped.
            if (projectId.isEmpty() || (!path && !writableProjects.contains(projectId)))
                return;
            const QString key = row.text(0);
            if (!fileSpec.json) {
                found.append(CloudFileRow{row.text(2), projectId, key, key, &fileSpec});
                return;
            }
            // The slash stays allowed because it separates row and revision in the id built below.
            static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9/._-]+"));
            for (const auto& [revision, local] : revisionPaths(row.text(2))) {
                if (path && local != *path)
                    continue;
                // Each revision gets a folder of its own: row "12" with revision "A 1" becomes
                // "12/A_1", without a revision id "12/stand". The plain row id is kept beside it
                // as rowKey, because cloud_pulled_paths is keyed by that.
                QString rowId = key + QLatin1Char('/') + (revision.isEmpty() ? QStringLiteral("stand") : revision);
                rowId.replace(outside, QStringLiteral("_"));
                found.append(CloudFileRow{local, projectId, rowId, key, &fileSpec});
            }
        });
    }
    return found;
}

// ---- Upload ----

void CloudFiles::ensureTable()
{
    m_database.database().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cloud_files (object_key TEXT PRIMARY "
                                                 "KEY, local_path TEXT NOT NULL, uploaded_at TEXT NOT NULL)"));
}

// Uploads up to uploadsPerCall files and gives the number uploaded; later calls go on with the
// rest, since handled keys are skipped. Missing, empty, oversized or unreadable files are passed
// over without a record, so they are looked at again next time.
int CloudFiles::uploadPending(const QSet<QString>& writableProjects)
{
    if (writableProjects.isEmpty())
        return 0;
    ensureTable();
    ZarnConnection& db = m_database.database();
    QSet<QString> known;
    db.forEach(QStringLiteral("SELECT object_key FROM cloud_files"), {},
               [&](const ZarnRowView& row) { known.insert(row.text(0)); });
    QSet<QString> pulled;
    // The table exists only once recordPulled() has run; before that nothing counts as pulled.
    if (fileTablesPresent(db).contains(pulledTable))
        db.forEach(QStringLiteral("SELECT table_name, row_key, path FROM cloud_pulled_paths"), {},
                   [&](const ZarnRowView& row) { pulled.insert(pulledKey(row.text(0), row.text(1), row.text(2))); });

    int uploaded = 0;
    for (const CloudFileRow& row : rows(writableProjects)) {
        if (uploaded >= uploadsPerCall)
            break;
        // A path a colleague's row brought names a file of theirs, or one fetched from them.
        if (pulled.contains(pulledKey(QLatin1String(row.fileSpec->table), row.rowKey, row.path)))
            continue;
        const QFileInfo info(row.path);
        if (!info.isFile() || info.size() < 1 || info.size() > maxBytes)
            continue;
        const QString key = objectKey(row, info.size(), info.lastModified().toMSecsSinceEpoch());
        if (known.contains(key))
            continue;
        QFile file(row.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        file.close();
        try {
            m_client.uploadObject(key, bytes, contentType(fileName(row.path)));
            ++uploaded;
        } catch (const CloudException& error) {
            // 400 and 403 concern this one file, so the loop goes on. Any other status, such as a
            // lost connection or an ended session, leaves the method and the file stays unrecorded
            // for a later call.
            if (error.status() != 400 && error.status() != 403)
                throw;
            ErrorLog::info(QStringLiteral("Datei nicht hochgeladen (") + key + QStringLiteral("): ") + error.message());
        }
        // Reached after a 400 or 403 too: a refused file is recorded like an uploaded one and not
        // sent again until its size or time changes and gives it a new key. It does not count
        // towards the limit.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO cloud_files (object_key, local_path, uploaded_at) "
                                  "VALUES (?, ?, ?)"),
                   {key, row.path, ZarnClock::nowUtcIso()});
        // Two revisions of one document can lead to the same key, for instance when both lack an
        // id and name the same file; the second is then skipped.
        known.insert(key);
    }
    return uploaded;
}

// ---- Fetch ----

bool CloudFiles::ensureLocal(const QString& path)
{
    // True means that the file is on the disk when this returns. An existing file is never
    // compared with the cloud. A missing session or file gives false, but a folder or file that
    // cannot be written throws ZarnError. Blocks during the requests.
    if (path.trimmed().isEmpty())
        return false;
    if (QFileInfo(path).isFile())
        return true;
    loadClientOnce(m_client);
    if (!m_client.session())
        return false;
    return fetch(path);
}

// Tries each row that names the path until one delivers the file. A refusal, an empty folder or a
// failed request only ends the attempt for that row, as another table may allow the ending or hold
// the object.
bool CloudFiles::fetch(const QString& path)
{
    for (const CloudFileRow& row : rows({}, path)) {
        if (const std::optional<QString> refused = refusedTarget(path, *row.fileSpec)) {
            notFetched(path, *refused);
            continue;
        }
        QByteArray bytes;
        try {
            const QStringList names = m_client.listObjects(folder(row));
            if (names.isEmpty())
                continue;
            bytes = m_client.downloadObject(folder(row) + names.first());
        } catch (const CloudException& error) {
            notFetched(path, error.message());
            continue;
        }
        if (bytes.size() > maxBytes) {
            notFetched(path, QStringLiteral("Die Datei ist größer als 50 MB."));
            continue;
        }
        // Failures from here on are local and would hit every other row as well, so they throw
        // instead of moving on.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw ZarnError(QStringLiteral("Der Ordner für „%1“ lässt sich nicht anlegen.").arg(path));
        QString error;
        if (!ZarnPlatform::writeNewFileAtomically(path, bytes, &error)) {
            // Another caller fetched it meanwhile: the file is here, and stays as it came.
            if (QFileInfo(path).isFile())
                return true;
            throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht schreiben: %2").arg(path, error));
        }
        return true;
    }
    return false;
}

void CloudFiles::ensureLocal(const QString& path, std::function<void(bool)> done) const
{
    // The callback may be empty; the fetch still runs then.
    const auto answer = [done](bool local) {
        if (done)
            done(local);
    };
    // Nothing to fetch: the answer needs no worker, yet never comes before this returns.
    if (path.trimmed().isEmpty() || QFileInfo(path).isFile()) {
        const bool local = !path.trimmed().isEmpty();
        QTimer::singleShot(0, QCoreApplication::instance(), [answer, local] { answer(local); });
        return;
    }
    // The worker builds its own CloudFiles from these pointers and does not capture this, so the
    // object may be gone before the task ends. The database and the client must still exist.
    ZarnDatabase* database = &m_database;
    CloudClient* client = &m_client;
    ZarnTask::run(
        QCoreApplication::instance(),
        [database, client, path] { return CloudFiles(*database, *client).ensureLocal(path); }, answer,
        [answer, path](std::exception_ptr error) {
            // A thrown error also ends in an answer of false, so the caller is not left waiting.
            notFetched(path, ErrorLog::describe(error));
            answer(false);
        });
}

// ---- The pull's record ----

QSet<QString> CloudFiles::namedPaths(ZarnExecutor& tx, const CloudFileSpec& fileSpec, const QString& rowKey)
{
    // Gives the paths the stored row names now, in the form recordPulled() takes as its earlier
    // state. It has to run before the pulled data are written: afterwards it would already contain
    // the new paths and none of them would be recorded.
    QSet<QString> paths;
    tx.forEach(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                   .arg(QLatin1String(fileSpec.pathColumn), QLatin1String(fileSpec.table)),
               {rowKey}, [&](const ZarnRowView& row) {
                   // Wraps the column's text as a one-field row, so that stored and pulled data go
                   // through the same reading in pathsOf() and the sets can be compared.
                   ordered_json stored = ordered_json::object();
                   stored[fileSpec.pathColumn] = row.text(0).toStdString();
                   paths = pathsOf(fileSpec, stored);
               });
    return paths;
}

// Brings the record of one row in line with its pulled data; no data means the row is gone and its
// records go too. With A named before and A and B pulled, only B is recorded, so A is still
// uploaded from here. It works on the given executor, so the record can share the transaction that
// writes the row.
void CloudFiles::recordPulled(ZarnExecutor& tx, const CloudFileSpec& fileSpec, const QString& rowKey,
                              const QSet<QString>& before, const std::optional<ordered_json>& data)
{
    const QString table = QString::fromLatin1(fileSpec.table);
    tx.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cloud_pulled_paths (table_name TEXT NOT NULL, row_key TEXT "
                              "NOT NULL, path TEXT NOT NULL, PRIMARY KEY (table_name, row_key, path))"));
    if (!data) {
        tx.execute(QStringLiteral("DELETE FROM cloud_pulled_paths WHERE table_name = ? AND row_key = ?"),
                   {table, rowKey});
        return;
    }
    const QSet<QString> pulled = pathsOf(fileSpec, *data);
    QSet<QString> recorded;
    tx.forEach(QStringLiteral("SELECT path FROM cloud_pulled_paths WHERE table_name = ? AND row_key = ?"),
               {table, rowKey}, [&](const ZarnRowView& row) { recorded.insert(row.text(0)); });
    // Forgets paths the row no longer names. A path recorded earlier and still named stays
    // recorded, even though the earlier state contains it by now.
    for (const QString& path : recorded)
        if (!pulled.contains(path))
            tx.execute(
                QStringLiteral("DELETE FROM cloud_pulled_paths WHERE table_name = ? AND row_key = ? AND path = ?"),
                {table, rowKey, path});
    // A path the row named here already is this computer's own, come back unchanged.
    for (const QString& path : pulled)
        if (!before.contains(path))
            tx.execute(QStringLiteral("INSERT OR IGNORE INTO cloud_pulled_paths (table_name, row_key, path) VALUES "
                                      "(?, ?, ?)"),
                       {table, rowKey, path});
}
