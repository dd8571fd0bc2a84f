#pragma once

#include "core/data/issues/document_workspace_files.h"
#include "core/documents/document_markup.h"
#include "core/documents/document_workspace_record.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The markups and issue records of every open document workspace of this process (the main
// window's and the detached window's). Reads the two files only when their size or time changed;
// a save re-reads its file under the files' lock and applies only this process's own additions,
// deletions and issue numbers, so what the issue store wrote meanwhile stays.
class DocumentIssueSync;

class DocumentWorkspaceStore : public QObject {
    Q_OBJECT
public:
    // Over the data folder of ZarnDatabase::instance(); made on first use on the UI thread.
    static DocumentWorkspaceStore& instance();
    explicit DocumentWorkspaceStore(QString dataDirectory, QObject* parent = nullptr);

    QString markupsFile() const;
    QString recordsFile() const;

    const QList<DocumentMarkup>& markups() const { return m_markups; }
    // The records as stored, with this process's unsaved changes, in file order.
    const QList<DocumentWorkspaceRecord>& records() const { return m_records; }
    const DocumentWorkspaceRecord* record(const QString& id) const;
    QSet<QString> completedRecordIds() const { return DocumentMarkups::completedRecordIds(m_records); }
    // The one sync of these records into the project issues, shared by every workspace.
    DocumentIssueSync& issueSync();

    // What a read of the changed files found; a file left out was unchanged, missing or unreadable.
    struct Snapshot {
        DocumentWorkspaceFiles::Stamp markupsStamp;
        DocumentWorkspaceFiles::Stamp recordsStamp;
        std::optional<QList<DocumentMarkup>> markups;
        std::optional<QList<DocumentWorkspaceRecord>> records;
        // A file that exists could not be read: its entries stay as they were.
        bool markupsFailed = false;
        bool recordsFailed = false;
        QString failure;
    };
    // Worker-safe: reads the files whose stamp differs from the known one.
    static Snapshot readChanged(const QString& markupsFile, const QString& recordsFile,
                                const DocumentWorkspaceFiles::Stamp& knownMarkups,
                                const DocumentWorkspaceFiles::Stamp& knownRecords);
    // Takes over what the snapshot read (own unsaved changes stay on top); answers whether
    // anything changed.
    bool apply(const Snapshot& snapshot);
    // Whether both files still have the stamps of the last read or save.
    bool unchanged() const;

    // Reads on a worker what changed; `done(ok)` on the UI thread, ok false when a file that
    // exists could not be read. An unchanged tick answers at once without a worker.
    void reload(QObject* receiver, std::function<void(bool ok)> done);
    // The same on the calling thread (probe, tests).
    bool reloadNow();

    // Own changes, kept until saved.
    void addMarkup(const DocumentMarkup& markup);
    void removeMarkups(const QSet<QString>& ids);
    // Writes the markups: the file as it is now, without this process's deletions, with its
    // additions. Throws ZarnError; the changes stay pending then.
    void save();
    bool hasPendingChanges() const { return !m_added.isEmpty() || !m_removed.isEmpty(); }

    // Own record changes, kept until saveRecords(). A new record goes to the end.
    void addRecord(const DocumentWorkspaceRecord& record);
    void removeRecords(const QSet<QString>& ids);
    // The mirrored issue's number and id, in memory at once and into the file with the next save;
    // nothing for a record that is gone.
    void setRecordIssue(const QString& id, qint64 number, const QString& coreIssueId);
    // Writes the records: the file's entries as they are now (other keys kept), without own
    // deletions, with own additions and issue numbers. Throws ZarnError; the changes stay pending.
    void saveRecords();
    bool hasPendingRecords() const
    {
        return !m_addedRecords.isEmpty() || !m_removedRecords.isEmpty() || !m_recordIssues.isEmpty();
    }

signals:
    void changed();

private:
    QList<DocumentMarkup> withPending(QList<DocumentMarkup> base) const;
    QList<DocumentWorkspaceRecord> withPendingRecords(QList<DocumentWorkspaceRecord> base) const;
    // The entries of the file under the lock with own record changes applied.
    QList<ordered_json> mergedRecordEntries(const QString& file, DocumentWorkspaceFiles::Current& current) const;
    // Under the files' lock: writes the list and takes it as read.
    void writeMerged(const QString& file, const QList<DocumentMarkup>& merged, DocumentWorkspaceFiles::Current current);

    QString m_dataDirectory;
    QList<DocumentMarkup> m_markups;
    QList<DocumentWorkspaceRecord> m_records;
    DocumentWorkspaceFiles::Stamp m_markupsStamp;
    DocumentWorkspaceFiles::Stamp m_recordsStamp;
    // Added or changed markups by id, in the order they came, and deleted ids.
    QList<QString> m_addedOrder;
    QHash<QString, DocumentMarkup> m_added;
    QSet<QString> m_removed;
    QList<DocumentWorkspaceRecord> m_addedRecords;
    QSet<QString> m_removedRecords;
    QHash<QString, std::pair<qint64, QString>> m_recordIssues;
    DocumentIssueSync* m_sync = nullptr;
};
