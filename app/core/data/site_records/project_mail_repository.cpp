/*
 * Keeps the mails filed under a project, the mail folder settings of each project and the links
 * from mails to issues, change orders and invoices. upsert() recognises a mail by project and
 * message key, so fetching it again updates its row instead of adding another. list() builds its
 * filter from the arguments, reads the mails and then attaches their links by mail id. link() and
 * unlink() write the rows it reads there, and linkCandidates() offers the targets under the same
 * labels. Times are stored in UTC and turned into local time when read.
 */
#include "core/data/site_records/project_mail_repository.h"

#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QHash>

namespace {

// A JSON array of texts as stored in a column; another value is a damaged row.
QStringList textArray(const QByteArray& utf8, const char* column)
{
    // The schema's default '[]' gives an empty list, while blank text is no JSON and throws.
    const std::optional<ordered_json> json = ZarnJson::tryParse(utf8);
    if (!json || !json->is_array())
        throw ZarnError(QStringLiteral("Die Spalte %1 enthält keine JSON-Liste.").arg(QString::fromLatin1(column)));
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(json->size()));
    // Only the outer value must be an array; the elements are not checked for being strings but go
    // through textForm().
    for (const ordered_json& element : *json)
        texts.append(ZarnJson::textForm(element));
    return texts;
}

// The counterpart of textArray(). Starting from array() matters for an empty list: a default-made
// value would be written as null, which textArray() refuses.
ordered_json textsJson(const QStringList& texts)
{
    ordered_json array = ordered_json::array();
    for (const QString& text : texts)
        array.push_back(ZarnJson::str(text));
    return array;
}

// The labels of link targets as the page shows them: "M-0012 · Titel" for a defect ("A-" for a
// task, "R-" for the rest), "code · title" for a change order or an invoice, empty when gone.
const QString issueLabelSql =
    QStringLiteral("(CASE i.kind WHEN 'defect' THEN 'M-' WHEN 'task' THEN 'A-' ELSE 'R-' END || "
                   "substr('0000' || i.sequence_number, -4) || ' · ' || i.title)");
// Both label texts are pieces of SQL tied to a table alias: i for project_issues, c for
// ava_change_orders or ava_invoices. A query using them must give its table that alias.
const QString codeLabelSql = QStringLiteral("(c.code || ' · ' || c.title)");

// Needs zarn_entity_links under the alias l. A row with deleted_at set stays in the table but does
// not count as a link.
const QString liveMailLinks = QStringLiteral("l.source_type = 'mail' AND l.relation_type = 'concerns' AND "
                                             "l.deleted_at IS NULL");

} // namespace

ProjectMailRepository::ProjectMailRepository() : m_database(&ZarnDatabase::instance()) {}

ProjectMailRepository::ProjectMailRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& ProjectMailRepository::db()
{
    return m_database->database();
}

// Can run again on a database that already has the tables, as each statement skips what exists.
// For the same reason, a column added to a CREATE TABLE here does not reach a table made earlier;
// that takes a statement of its own. The caller supplies the transaction.
void ProjectMailRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_mail_settings (
        project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
        root_json TEXT NOT NULL DEFAULT '[]',
        root_entry_id TEXT NOT NULL DEFAULT '',
        store_id TEXT NOT NULL DEFAULT '',
        root_path TEXT NOT NULL DEFAULT '',
        last_sync_at TEXT,
        last_note TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL))"));
    // UNIQUE(project_id, message_key) is what upsert() and byKey() rely on for finding at most one
    // row; the same message may still be filed under two projects. company_id carries no foreign
    // key, so it can name a firm that is gone, and list() then shows the mail without a firm name.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_mails (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        message_key TEXT NOT NULL,
        entry_id TEXT NOT NULL DEFAULT '',
        outlook_folder TEXT NOT NULL DEFAULT '',
        category TEXT NOT NULL DEFAULT 'allgemein',
        company_id TEXT,
        subject TEXT NOT NULL DEFAULT '',
        sender_name TEXT NOT NULL DEFAULT '',
        sender_email TEXT NOT NULL DEFAULT '',
        recipients TEXT NOT NULL DEFAULT '',
        received_at TEXT NOT NULL,
        attachment_names TEXT NOT NULL DEFAULT '[]',
        preview TEXT NOT NULL DEFAULT '',
        msg_path TEXT NOT NULL DEFAULT '',
        is_sent INTEGER NOT NULL DEFAULT 0,
        imported_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(project_id, message_key)))"));
    // Serves list(), which picks one project and sorts by received_at.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_mails_project ON project_mails(project_id, received_at)"));
}

// No row gives nullopt, which tells a project that was never set up from one with empty settings.
// A damaged root_json throws.
std::optional<ProjectMailSettings> ProjectMailRepository::settings(const QString& projectId)
{
    std::optional<ProjectMailSettings> result;
    db().forEach(QStringLiteral("SELECT root_json, root_entry_id, store_id, last_sync_at, last_note "
                                "FROM project_mail_settings WHERE project_id = ?"),
                 {projectId}, [&](const ZarnRowView& row) {
                     ProjectMailSettings settings;
                     settings.rootFolders = textArray(row.utf8("root_json"), "root_json");
                     settings.rootEntryId = row.text("root_entry_id");
                     settings.storeId = row.text("store_id");
                     if (const std::optional<QString> synced = row.optText("last_sync_at")) {
                         // An unreadable sync time is treated like a missing one, so the folder
                         // settings remain usable.
                         if (const std::optional<ZarnDateTime> time = ZarnDateTime::parse(*synced))
                             settings.lastSyncAt = time->toLocal();
                     }
                     settings.lastNote = row.text("last_note");
                     result = settings;
                 });
    return result;
}

// On an existing row, last_sync_at and last_note are left out of the update, so choosing another
// folder keeps the record of the last sync.
void ProjectMailRepository::saveSettings(const QString& projectId, const QStringList& rootFolders,
                                         const QString& rootEntryId, const QString& rootPath, const QString& storeId)
{
    db().execute(QStringLiteral("INSERT INTO project_mail_settings (project_id, root_json, root_entry_id, root_path, "
                                "store_id, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
                                "ON CONFLICT(project_id) DO UPDATE SET root_json = excluded.root_json, "
                                "root_entry_id = excluded.root_entry_id, root_path = excluded.root_path, "
                                "store_id = excluded.store_id, updated_at = excluded.updated_at"),
                 {projectId, ZarnJson::writeString(textsJson(rootFolders)), rootEntryId, rootPath, storeId,
                  ZarnClock::nowUtcIso()});
}

// Only updates: for a project without a settings row nothing is stored, so saveSettings() has to
// come first.
void ProjectMailRepository::markSynced(const QString& projectId, const QString& note)
{
    const QString now = ZarnClock::nowUtcIso();
    db().execute(QStringLiteral("UPDATE project_mail_settings SET last_sync_at = ?, updated_at = ?, last_note = ? "
                                "WHERE project_id = ?"),
                 {now, now, note, projectId});
}

// Gives the raw row with all columns, its times still as stored in UTC, unlike list().
std::optional<ZarnRow> ProjectMailRepository::byKey(const QString& projectId, const QString& messageKey)
{
    const ZarnRows rows =
        db().rawQuery(QStringLiteral("SELECT * FROM project_mails WHERE project_id = ? AND message_key = ?"),
                      {projectId, messageKey});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Groups several calls on this repository into one transaction. The body is not given the
// executor; its calls reach the same database through db().
void ProjectMailRepository::inTransaction(const std::function<void()>& body)
{
    db().transaction([&](ZarnExecutor&) { body(); });
}

// True means the mail was new, false that it was already there and only updated. Look-up and write
// share a transaction, so no other writer can add the same message between them.
bool ProjectMailRepository::upsert(const FetchedMail& mail)
{
    return db().transaction([&](ZarnExecutor& tx) {
        const ZarnRows found =
            tx.rawQuery(QStringLiteral("SELECT id FROM project_mails WHERE project_id = ? AND message_key = ?"),
                        {mail.projectId, mail.messageKey});
        const QString now = ZarnClock::nowUtcIso();
        if (!found.isEmpty()) {
            // The mail moved or was fetched again: only where it lies changes; a firm the user
            // chose stays.
            tx.execute(QStringLiteral("UPDATE project_mails SET entry_id = ?, outlook_folder = ?, category = ?, "
                                      "company_id = COALESCE(company_id, ?), updated_at = ? WHERE id = ?"),
                       {mail.entryId, mail.folder, name(mail.category), ZarnValue::orNull(mail.companyId), now,
                        found.first().text(QStringLiteral("id"))});
            return false;
        }
        // msg_path starts empty and is filled by setMsgPath() once there is a path. received_at is
        // turned into UTC first, because list() sorts the stored texts and mixed offsets would
        // fall out of order. imported_at is written only here, while updated_at moves with later
        // changes.
        tx.execute(QStringLiteral("INSERT INTO project_mails (id, project_id, message_key, entry_id, outlook_folder, "
                                  "category, company_id, subject, sender_name, sender_email, recipients, received_at, "
                                  "attachment_names, preview, msg_path, is_sent, imported_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)"),
                   {QStringLiteral("mail-") + QString::number(ZarnIdFactory::uniqueMicros()), mail.projectId,
                    mail.messageKey, mail.entryId, mail.folder, name(mail.category), ZarnValue::orNull(mail.companyId),
                    mail.subject, mail.senderName, mail.senderEmail, mail.recipients,
                    mail.receivedAt.toUtc().toIso8601(), ZarnJson::writeString(textsJson(mail.attachmentNames)),
                    mail.preview, mail.isSent ? 1 : 0, now, now});
        return true;
    });
}

void ProjectMailRepository::setMsgPath(const QString& mailId, const QString& path)
{
    db().execute(QStringLiteral("UPDATE project_mails SET msg_path = ?, updated_at = ? WHERE id = ?"),
                 {path, ZarnClock::nowUtcIso(), mailId});
}

// nullopt stores NULL, which upsert() takes as no firm chosen: a later fetch that brings a firm
// fills it in.
void ProjectMailRepository::setCompany(const QString& mailId, const std::optional<QString>& companyId)
{
    db().execute(QStringLiteral("UPDATE project_mails SET company_id = ?, updated_at = ? WHERE id = ?"),
                 {ZarnValue::orNull(companyId), ZarnClock::nowUtcIso(), mailId});
}

QList<ProjectMail> ProjectMailRepository::list(const QString& projectId, std::optional<MailCategory> category,
                                               const QString& search)
{
    // Conditions and args grow in step, since the question marks are filled by position. With a
    // category and a search term the args are the project, the category, five patterns and the
    // limit, eight in all.
    QStringList conditions{QStringLiteral("m.project_id = ?")};
    QVariantList args{projectId};
    if (category) {
        conditions << QStringLiteral("m.category = ?");
        args << name(*category);
    }
    // zarn_lower folds every letter as Qt does; SQLite's lower() knows A to Z only.
    const QString term = search.trimmed().toLower();
    if (!term.isEmpty()) {
        // A hit in any one column is enough. The brackets around the OR group are needed because
        // the conditions are joined with AND, which binds tighter; without them a hit could come
        // from another project. The column names are fixed here, while the search text is bound as
        // a value.
        QStringList any;
        for (const char* column : {"subject", "sender_name", "sender_email", "preview", "attachment_names"})
            any << QStringLiteral("zarn_lower(m.%1) LIKE ? ESCAPE '\\'").arg(QLatin1String(column));
        conditions << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        const QString pattern = sqlContainsPattern(term);
        // One pattern for each question mark in the group, so a column added to the loop above
        // brings its own.
        for (int i = 0; i < any.size(); ++i)
            args << pattern;
    }
    // Comes last because LIMIT is the last question mark of the query.
    args << listLimit;

    QList<ProjectMail> mails;
    QHash<QString, qsizetype> indexById;
    ZarnConnection& database = db();
    // Mails and links are read under one transaction, so a change between the two reads cannot
    // leave a link without its mail.
    database.transaction([&](ZarnExecutor& tx) {
        tx.forEach(QStringLiteral("SELECT m.id, m.entry_id, m.outlook_folder, m.subject, m.sender_name, "
                                  "m.sender_email, m.recipients, m.received_at, m.attachment_names, m.preview, "
                                  "m.msg_path, m.company_id, c.name AS company_name, m.is_sent "
                                  "FROM project_mails m LEFT JOIN companies c ON c.id = m.company_id WHERE ") +
                       conditions.join(QStringLiteral(" AND ")) +
                       QStringLiteral(" ORDER BY m.received_at DESC LIMIT ?"),
                   args, [&](const ZarnRowView& row) {
                       ProjectMail mail;
                       // Columns are read by position, 0 to 13 in the order of the SELECT. A
                       // column put in the middle shifts all that follow, so add new ones at the
                       // end.
                       mail.id = row.text(0);
                       mail.entryId = row.text(1);
                       mail.outlookFolder = row.text(2);
                       mail.subject = row.text(3);
                       mail.senderName = row.text(4);
                       mail.senderEmail = row.text(5);
                       mail.recipients = row.text(6);
                       // A mail with an unreadable time is still listed and shows the present
                       // time; the row is not changed. Its place in the list still follows the
                       // stored text.
                       const std::optional<ZarnDateTime> received = ZarnDateTime::parse(row.text(7));
                       mail.receivedAt = received ? received->toLocal() : ZarnClock::nowLocal();
                       mail.attachmentNames = textArray(row.utf8(8), "attachment_names");
                       mail.preview = row.text(9);
                       mail.msgPath = row.text(10);
                       // Both stay unset without a firm. If the id names a firm that no longer
                       // exists, the LEFT JOIN keeps the mail and only the name is missing.
                       mail.companyId = row.optText(11);
                       mail.companyName = row.optText(12);
                       mail.isSent = row.int64(13) == 1;
                       // Taken before the append, so size() is the position the mail is about to
                       // get: 0 for the first. It must also stand before the move, which may empty
                       // mail.id.
                       indexById.insert(mail.id, mails.size());
                       mails.append(std::move(mail));
                   });
        if (mails.isEmpty())
            return;
        // Every live link of the project's mails with its label, in one query, in the order they were
        // made. A stored time leaves out its microseconds when they are zero, so "…00.123Z" would sort
        // after "…00.123500Z" of the same millisecond: the times are compared without their Z.
        tx.forEach(QStringLiteral("SELECT l.source_id, l.target_id, l.target_type, COALESCE(CASE l.target_type "
                                  "WHEN 'issue' THEN (SELECT %1 FROM project_issues i WHERE i.id = l.target_id) "
                                  "WHEN 'change' THEN (SELECT %2 FROM ava_change_orders c WHERE c.id = l.target_id) "
                                  "WHEN 'invoice' THEN (SELECT %2 FROM ava_invoices c WHERE c.id = l.target_id) "
                                  "END, '') AS label FROM zarn_entity_links l WHERE l.project_id = ? AND %3 "
                                  "ORDER BY rtrim(l.created_at, 'Z'), l.rowid")
                       .arg(issueLabelSql, codeLabelSql, liveMailLinks),
                   {projectId}, [&](const ZarnRowView& row) {
                       // The query covers the links of the whole project, but the mails may be cut
                       // down by category, search or limit, so links of mails not in the result
                       // are skipped. The link is built as id, label, type, while the columns come
                       // as id, type, label.
                       const auto found = indexById.constFind(row.text(0));
                       if (found != indexById.constEnd())
                           mails[*found].links.append(ProjectMailLink{row.text(1), row.text(3), row.text(2)});
                   });
    });
    return mails;
}

// Counts all mails of the project by stored category name, without the search or limit of list().
// A category without mails has no entry, so callers must take a missing key as 0.
QMap<QString, int> ProjectMailRepository::counts(const QString& projectId)
{
    QMap<QString, int> result;
    db().forEach(QStringLiteral("SELECT category, COUNT(*) FROM project_mails WHERE project_id = ? GROUP BY category"),
                 {projectId},
                 [&](const ZarnRowView& row) { result.insert(row.text(0), static_cast<int>(row.int64(1))); });
    return result;
}

// When the same link exists but is marked deleted, only the mark is removed: the row keeps its old
// id and created_at and returns to its old place among the mail's links. The id made for this call
// is then unused. The target is not checked; a type other than issue, change or invoice gets an
// empty label in list().
void ProjectMailRepository::link(const QString& projectId, const QString& mailId, const QString& targetType,
                                 const QString& targetId)
{
    // A live link is left untouched, so nothing is rewritten or sent again.
    db().execute(
        QStringLiteral("INSERT INTO zarn_entity_links (id, project_id, source_type, source_id, target_type, "
                       "target_id, relation_type, metadata_json, created_at) "
                       "VALUES (?, ?, 'mail', ?, ?, ?, 'concerns', '{}', ?) "
                       "ON CONFLICT(project_id, source_type, source_id, target_type, target_id, relation_type) "
                       "DO UPDATE SET deleted_at = NULL WHERE deleted_at IS NOT NULL"),
        {QStringLiteral("link-mail-") + QString::number(ZarnIdFactory::uniqueMicros()), projectId, mailId, targetType,
         targetId, ZarnClock::nowUtcIso()});
}

// Removes the row itself instead of setting deleted_at, whether or not it was marked. Linking the
// same target again therefore makes a new row, which sorts by its new time.
void ProjectMailRepository::unlink(const QString& projectId, const QString& mailId, const QString& targetType,
                                   const QString& targetId)
{
    db().execute(QStringLiteral("DELETE FROM zarn_entity_links WHERE project_id = ? AND source_type = 'mail' AND "
                                "source_id = ? AND target_type = ? AND target_id = ? AND relation_type = 'concerns'"),
                 {projectId, mailId, targetType, targetId});
}

// Accepts the same three type names that list() gives labels for, and any other gives an empty
// list without a query. Each query yields id and label in that order, newest first, and takes the
// project and the limit as its two values, so the one read below fits all three. Only issues are
// filtered by deleted_at.
QList<ProjectMailRepository::Candidate> ProjectMailRepository::linkCandidates(const QString& projectId,
                                                                              const QString& targetType)
{
    QString sql;
    if (targetType == QLatin1String("issue"))
        sql = QStringLiteral("SELECT i.id, %1 FROM project_issues i WHERE i.project_id = ? AND i.deleted_at IS NULL "
                             "ORDER BY i.sequence_number DESC LIMIT ?")
                  .arg(issueLabelSql);
    else if (targetType == QLatin1String("change"))
        sql = QStringLiteral("SELECT c.id, %1 FROM ava_change_orders c WHERE c.project_id = ? "
                             "ORDER BY c.created_at DESC LIMIT ?")
                  .arg(codeLabelSql);
    else if (targetType == QLatin1String("invoice"))
        sql = QStringLiteral("SELECT c.id, %1 FROM ava_invoices c WHERE c.project_id = ? "
                             "ORDER BY c.created_at DESC LIMIT ?")
                  .arg(codeLabelSql);
    else
        return {};
    QList<Candidate> candidates;
    db().forEach(sql, {projectId, candidateLimit}, [&](const ZarnRowView& row) {
        candidates.append(Candidate{row.text(0), row.text(1)});
    });
    return candidates;
}
