/*
 * Keeps the markups and records of the document workspace in memory, in step with two files that
 * may also be written from outside. An edit goes into pending collections and is laid over the
 * held list at once; save() and saveRecords() merge what is pending into the file's present
 * content, write it and only then clear it. A reload compares file stamps, reads what differs and
 * lays the pending edits over it again, so unsaved work survives. Changes to the lists are
 * announced with changed().
 */
#include "core/documents/document_workspace_store.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/documents/document_issue_sync.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QPointer>

namespace {

using Files = DocumentWorkspaceFiles::Read;

} // namespace

DocumentWorkspaceStore& DocumentWorkspaceStore::instance()
{
    // Lives until the process ends: both windows' workspaces use it.
    static DocumentWorkspaceStore* const store = new DocumentWorkspaceStore(ZarnDatabase::instance().dataDirectory());
    return *store;
}

DocumentWorkspaceStore::DocumentWorkspaceStore(QString dataDirectory, QObject* parent)
    : QObject(parent), m_dataDirectory(std::move(dataDirectory))
{
}

DocumentIssueSync& DocumentWorkspaceStore::issueSync()
{
    // Made on the first call, because it needs the finished store; later calls return the same
    // object.
    if (!m_sync)
        m_sync = new DocumentIssueSync(*this, this);
    return *m_sync;
}

const DocumentWorkspaceRecord* DocumentWorkspaceStore::record(const QString& id) const
{
    // The result points into `m_records`, which edits, reloads and saves replace as a whole. Use
    // it at once and do not keep it across such a call.
    for (const DocumentWorkspaceRecord& record : m_records)
        if (record.id == id)
            return &record;
    return nullptr;
}

QString DocumentWorkspaceStore::markupsFile() const
{
    return DocumentWorkspaceFiles::path(m_dataDirectory, DocumentWorkspaceFiles::markupsName);
}

QString DocumentWorkspaceStore::recordsFile() const
{
    return DocumentWorkspaceFiles::path(m_dataDirectory, DocumentWorkspaceFiles::recordsName);
}

// Works only from its arguments and touches no member, so reload() can run it in a task while the
// store goes on being edited. What it found goes back in the snapshot, and apply() brings it into
// the store.
DocumentWorkspaceStore::Snapshot DocumentWorkspaceStore::readChanged(const QString& markupsFile,
                                                                     const QString& recordsFile,
                                                                     const DocumentWorkspaceFiles::Stamp& knownMarkups,
                                                                     const DocumentWorkspaceFiles::Stamp& knownRecords)
{
    Snapshot snapshot;
    snapshot.markupsStamp = DocumentWorkspaceFiles::stampOf(markupsFile);
    snapshot.recordsStamp = DocumentWorkspaceFiles::stampOf(recordsFile);
    // A file that is gone is not read and puts no list into the snapshot, so apply() leaves the
    // held entries in place.
    if (snapshot.recordsStamp != knownRecords && snapshot.recordsStamp.exists) {
        Files read = DocumentWorkspaceFiles::read(recordsFile);
        // The file may have been written again since stampOf() looked, so the stamp that came with
        // the content is kept. An older one would not match what was read.
        snapshot.recordsStamp = read.stamp;
        try {
            // One bad entry drops the whole read: the list stays as it was.
            if (read.state == Files::State::read)
                snapshot.records = DocumentWorkspaceRecords::fromJsonList(read.entries);
            else if (read.state == Files::State::unreadable)
                snapshot.recordsFailed = true;
        } catch (const ZarnError&) {
            snapshot.recordsFailed = true;
        }
    }
    // Handled apart from the records, so a failure in one file does not keep the other from being
    // taken over.
    if (snapshot.markupsStamp != knownMarkups && snapshot.markupsStamp.exists) {
        Files read = DocumentWorkspaceFiles::read(markupsFile);
        snapshot.markupsStamp = read.stamp;
        try {
            if (read.state == Files::State::read)
                snapshot.markups = DocumentMarkups::fromJsonList(read.entries);
            else if (read.state == Files::State::unreadable)
                snapshot.markupsFailed = true;
        } catch (const ZarnError&) {
            snapshot.markupsFailed = true;
        }
    }
    QStringList failed;
    if (snapshot.recordsFailed)
        failed << QLatin1String(DocumentWorkspaceFiles::recordsName);
    if (snapshot.markupsFailed)
        failed << QLatin1String(DocumentWorkspaceFiles::markupsName);
    // An empty text is the sign of success that reload() and reloadNow() test.
    if (!failed.isEmpty())
        snapshot.failure =
            failed.join(QStringLiteral(", ")) + QStringLiteral(" unlesbar; die Einträge bleiben wie zuletzt gelesen.");
    return snapshot;
}

bool DocumentWorkspaceStore::apply(const Snapshot& snapshot)
{
    bool changedAny = false;
    // A file that failed keeps its stamp unknown, so the next tick reads it again.
    if (!snapshot.recordsFailed)
        m_recordsStamp = snapshot.recordsStamp;
    if (!snapshot.markupsFailed)
        m_markupsStamp = snapshot.markupsStamp;
    if (snapshot.records) {
        // The snapshot shows the file alone; edits made while it was being read are still pending
        // and are put back on top here.
        m_records = withPendingRecords(*snapshot.records);
        changedAny = true;
    }
    if (snapshot.markups) {
        m_markups = withPending(*snapshot.markups);
        changedAny = true;
    }
    // One signal for both lists, sent after both are in place, so a listener does not see one new
    // and one old.
    if (changedAny)
        emit changed();
    return changedAny;
}

bool DocumentWorkspaceStore::unchanged() const
{
    return DocumentWorkspaceFiles::stampOf(markupsFile()) == m_markupsStamp &&
           DocumentWorkspaceFiles::stampOf(recordsFile()) == m_recordsStamp;
}

void DocumentWorkspaceStore::reload(QObject* receiver, std::function<void(bool ok)> done)
{
    // Here `done` runs before reload() returns, while otherwise it runs when the task is finished.
    // Callers have to cope with both.
    if (unchanged()) {
        if (done)
            done(true);
        return;
    }
    // The store may be destroyed before the task ends; the callback then skips apply() but still
    // reports to `done`.
    QPointer<DocumentWorkspaceStore> self(this);
    ZarnTask::run(
        receiver,
        [markups = markupsFile(), records = recordsFile(), knownMarkups = m_markupsStamp,
         knownRecords = m_recordsStamp] { return readChanged(markups, records, knownMarkups, knownRecords); },
        [self, done](const Snapshot& snapshot) {
            if (self)
                self->apply(snapshot);
            if (!snapshot.failure.isEmpty())
                ErrorLog::info(QStringLiteral("Dokument-Arbeitsbereich: ") + snapshot.failure);
            if (done)
                done(snapshot.failure.isEmpty());
        },
        [done](std::exception_ptr error) {
            // Reached by errors that readChanged() does not turn into a failure itself. Nothing
            // was applied and the stamps are unchanged, so the next reload tries again.
            ErrorLog::info(QStringLiteral("Dokument-Arbeitsbereich nicht neu gelesen: ") + ErrorLog::describe(error));
            if (done)
                done(false);
        });
}

bool DocumentWorkspaceStore::reloadNow()
{
    // Reads on the calling thread and returns when the lists are up to date. Files whose stamps
    // are unchanged are not read and count as success.
    const Snapshot snapshot = readChanged(markupsFile(), recordsFile(), m_markupsStamp, m_recordsStamp);
    apply(snapshot);
    return snapshot.failure.isEmpty();
}

void DocumentWorkspaceStore::addMarkup(const DocumentMarkup& markup)
{
    // An id is pending as added or as removed, not both: each of the two methods takes it out of
    // the other's collection, so the last call wins.
    m_removed.remove(markup.id);
    // Adding the same id again replaces the markup but keeps its place, and the order list holds
    // each id once.
    if (!m_added.contains(markup.id))
        m_addedOrder.append(markup.id);
    m_added.insert(markup.id, markup);
    // `m_markups` already has earlier edits in it. Applying them again does no harm, because
    // withPending() replaces by id and does not append a second copy.
    m_markups = withPending(m_markups);
    emit changed();
}

void DocumentWorkspaceStore::removeMarkups(const QSet<QString>& ids)
{
    for (const QString& id : ids) {
        m_added.remove(id);
        m_addedOrder.removeAll(id);
        // Noted even for a markup that was only added here, since save() merges with the file and
        // the id may be in there by now.
        m_removed.insert(id);
    }
    m_markups = withPending(m_markups);
    emit changed();
}

QList<DocumentMarkup> DocumentWorkspaceStore::withPending(QList<DocumentMarkup> base) const
{
    if (m_added.isEmpty() && m_removed.isEmpty())
        return base;
    // Ids whose pending version took the place of one in `base`. With base A, B, C, B removed and
    // C and D added, the result is A, the new C, D; D is appended because it was not placed.
    QSet<QString> placed;
    QList<DocumentMarkup> result;
    result.reserve(base.size() + m_added.size());
    for (DocumentMarkup& markup : base) {
        if (m_removed.contains(markup.id))
            continue;
        const auto own = m_added.constFind(markup.id);
        if (own != m_added.constEnd()) {
            result.append(*own);
            placed.insert(markup.id);
        } else {
            result.append(std::move(markup));
        }
    }
    // Goes by the order list, so new markups follow in the order they were first added.
    for (const QString& id : m_addedOrder)
        if (!placed.contains(id))
            result.append(m_added.value(id));
    return result;
}

void DocumentWorkspaceStore::save()
{
    const QString file = markupsFile();
    // Held until the method returns, so that no other holder of this lock can write between the
    // read and the write below.
    const auto held = DocumentWorkspaceFiles::lock();
    // Nobody wrote since this store's last read or save: what it holds is the file.
    if (m_markupsStamp.exists && DocumentWorkspaceFiles::stampOf(file) == m_markupsStamp) {
        writeMerged(file, withPending(m_markups), DocumentWorkspaceFiles::Current::checked);
        return;
    }
    Files current = DocumentWorkspaceFiles::read(file);
    // Stays the base if the file is unreadable or has a bad element; the markups read last are
    // then written again.
    QList<DocumentMarkup> base = m_markups;
    if (current.state == Files::State::read) {
        try {
            base = DocumentMarkups::fromJsonList(current.entries);
        } catch (const ZarnError&) {
            // One bad element: its entries are kept aside, what was read last is written.
            if (DocumentWorkspaceFiles::keepAside(file).isEmpty())
                throw ZarnError(
                    QStringLiteral("%1 ist unlesbar und konnte nicht gesichert werden; sie bleibt unverändert.")
                        .arg(QLatin1String(DocumentWorkspaceFiles::markupsName)));
        }
    } else if (current.state == Files::State::missing) {
        // A missing file counts as an empty one: only pending additions are written, and markups
        // known from before do not come back.
        base.clear();
    }
    writeMerged(file, withPending(std::move(base)),
                current.state == Files::State::read ? DocumentWorkspaceFiles::Current::checked
                                                    : DocumentWorkspaceFiles::Current::unknown);
}

void DocumentWorkspaceStore::writeMerged(const QString& file, const QList<DocumentMarkup>& merged,
                                         DocumentWorkspaceFiles::Current current)
{
    // Has to come first: if it throws, the pending edits are still there for another try.
    DocumentWorkspaceFiles::writeEncoded(file, DocumentMarkups::encodeList(merged), current);
    m_markups = merged;
    // Takes the stamp of the store's own write, so the next reload does not mistake it for a
    // change from outside. save() still holds the lock at this point.
    m_markupsStamp = DocumentWorkspaceFiles::stampOf(file);
    m_added.clear();
    m_addedOrder.clear();
    m_removed.clear();
    emit changed();
}

// ---- records -------------------------------------------------------------------------------------

void DocumentWorkspaceStore::addRecord(const DocumentWorkspaceRecord& record)
{
    m_removedRecords.remove(record.id);
    // A record added again moves to the end of the pending list, unlike a markup. If its id is
    // already in the base list, withPendingRecords() still leaves it at that place.
    m_addedRecords.removeIf([&record](const DocumentWorkspaceRecord& own) { return own.id == record.id; });
    m_addedRecords.append(record);
    m_records = withPendingRecords(m_records);
    emit changed();
}

void DocumentWorkspaceStore::removeRecords(const QSet<QString>& ids)
{
    m_addedRecords.removeIf([&ids](const DocumentWorkspaceRecord& own) { return ids.contains(own.id); });
    for (const QString& id : ids) {
        // Without this a number that was still pending would be laid over a record added later
        // with the same id.
        m_recordIssues.remove(id);
        m_removedRecords.insert(id);
    }
    m_records = withPendingRecords(m_records);
    emit changed();
}

void DocumentWorkspaceStore::setRecordIssue(const QString& id, qint64 number, const QString& coreIssueId)
{
    const DocumentWorkspaceRecord* known = record(id);
    // Most syncs confirm what the record holds: nothing to write, nothing to redraw.
    if (!known || (known->projectNumber == number && known->coreIssueId == coreIssueId))
        return;
    // Kept apart from the added records on purpose of the merge: on saving, only these two values
    // are put into the file's entry, and its other keys stay as the file has them.
    m_recordIssues.insert(id, {number, coreIssueId});
    m_records = withPendingRecords(m_records);
    emit changed();
}

QList<DocumentWorkspaceRecord> DocumentWorkspaceStore::withPendingRecords(QList<DocumentWorkspaceRecord> base) const
{
    if (!hasPendingRecords())
        return base;
    QSet<QString> placed;
    QList<DocumentWorkspaceRecord> result;
    result.reserve(base.size() + m_addedRecords.size());
    // Applied last to file records and own ones alike, so a pending number also wins over the one
    // in a record that was just added.
    const auto numbered = [this](DocumentWorkspaceRecord record) {
        const auto issue = m_recordIssues.constFind(record.id);
        if (issue != m_recordIssues.constEnd()) {
            record.projectNumber = issue->first;
            record.coreIssueId = issue->second;
        }
        return record;
    };
    for (DocumentWorkspaceRecord& record : base) {
        if (m_removedRecords.contains(record.id))
            continue;
        for (const DocumentWorkspaceRecord& own : m_addedRecords)
            if (own.id == record.id) {
                // Takes the place of the file's version, so an edited record does not jump to the
                // end of the list.
                record = own;
                placed.insert(own.id);
                break;
            }
        result.append(numbered(std::move(record)));
    }
    for (const DocumentWorkspaceRecord& own : m_addedRecords)
        if (!placed.contains(own.id))
            result.append(numbered(own));
    return result;
}

// Merges raw JSON entries, not records, so keys that DocumentWorkspaceRecord does not have survive
// in the entries that are not replaced. `current` is an output that saveRecords() hands on to the
// write.
QList<ordered_json> DocumentWorkspaceStore::mergedRecordEntries(const QString& file,
                                                                DocumentWorkspaceFiles::Current& current) const
{
    Files read = DocumentWorkspaceFiles::read(file);
    QList<ordered_json> entries;
    // True when `entries` stands for the file's content. A missing file counts too, with no
    // entries, so records known from before are not written back.
    bool fromFile = read.state == Files::State::missing;
    current = DocumentWorkspaceFiles::Current::unknown;
    if (read.state == Files::State::read) {
        current = DocumentWorkspaceFiles::Current::checked;
        try {
            // Only a test, its result is dropped: it throws on the first bad entry, before the raw
            // entries are taken over.
            DocumentWorkspaceRecords::fromJsonList(read.entries);
            entries = std::move(read.entries);
            fromFile = true;
        } catch (const ZarnError&) {
            // One bad entry: the file is kept aside and what was read last is written.
            if (DocumentWorkspaceFiles::keepAside(file).isEmpty())
                throw ZarnError(
                    QStringLiteral("%1 ist unlesbar und konnte nicht gesichert werden; sie bleibt unverändert.")
                        .arg(QLatin1String(DocumentWorkspaceFiles::recordsName)));
        }
    }
    QSet<QString> own;
    for (const DocumentWorkspaceRecord& record : m_addedRecords)
        own.insert(record.id);
    if (!fromFile) {
        // An unreadable file (the write keeps it aside): the entries as read last.
        for (const DocumentWorkspaceRecord& record : m_records)
            if (!own.contains(record.id))
                entries.append(record.toJson());
    }

    // Done after the base is settled, so it works on entries from the file and on those from
    // memory.
    entries.removeIf(
        [this](const ordered_json& entry) { return m_removedRecords.contains(ZarnJson::readText(entry, "id")); });
    // Sets two keys and leaves the rest of the entry alone; without a pending number the entry is
    // unchanged.
    const auto withIssue = [this](ordered_json& entry, const QString& id) {
        const auto issue = m_recordIssues.constFind(id);
        if (issue == m_recordIssues.constEnd())
            return;
        entry["projectNumber"] = issue->first;
        entry["coreIssueId"] = ZarnJson::str(issue->second);
    };
    QSet<QString> placed;
    for (ordered_json& entry : entries) {
        const QString id = ZarnJson::readText(entry, "id");
        if (own.contains(id)) {
            for (const DocumentWorkspaceRecord& record : m_addedRecords)
                if (record.id == id)
                    entry = record.toJson();
            placed.insert(id);
        }
        // Runs after a possible replacement by an own record, which would otherwise overwrite the
        // number again.
        withIssue(entry, id);
    }
    // Own records with no entry to replace go to the end, in the order they were added.
    for (const DocumentWorkspaceRecord& record : m_addedRecords) {
        if (placed.contains(record.id))
            continue;
        ordered_json entry = record.toJson();
        withIssue(entry, record.id);
        entries.append(std::move(entry));
    }
    return entries;
}

void DocumentWorkspaceStore::saveRecords()
{
    const QString file = recordsFile();
    // Covers the read in mergedRecordEntries() and the write, so a change made under the same lock
    // cannot be lost in between.
    const auto held = DocumentWorkspaceFiles::lock();
    DocumentWorkspaceFiles::Current current = DocumentWorkspaceFiles::Current::unknown;
    // Reads the file each time, without the stamp shortcut of save(), because `m_records` does not
    // hold the extra keys an entry may have.
    const QList<ordered_json> entries = mergedRecordEntries(file, current);
    DocumentWorkspaceFiles::write(file, entries, current);
    // Cleared only after the write has succeeded; an exception before this keeps the edits
    // pending.
    m_addedRecords.clear();
    m_removedRecords.clear();
    m_recordIssues.clear();
    // Built from the entries just written, so memory also takes in what others had changed in the
    // file.
    m_records = DocumentWorkspaceRecords::fromJsonList(entries);
    m_recordsStamp = DocumentWorkspaceFiles::stampOf(file);
    emit changed();
}
