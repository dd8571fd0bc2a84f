#pragma once

#include "core/data/issues/document_workspace_files.h"
#include "core/documents/document_markup.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The markups and issue records of every open document workspace of this process (the main
// window's and the detached window's). Reads the two files only when their size or time changed;
// a save re-reads the markups under the files' lock and applies only this process's own
// additions and deletions, so what the issue store wrote meanwhile stays.
class DocumentWorkspaceStore : public QObject {
    Q_OBJECT
public:
    // Over the data folder of ZarnDatabase::instance(); made on first use on the UI thread.
    static DocumentWorkspaceStore& instance();
    explicit DocumentWorkspaceStore(QString dataDirectory, QObject* parent = nullptr);

    QString markupsFile() const;
    QString recordsFile() const;

    const QList<DocumentMarkup>& markups() const { return m_markups; }
    // The records as stored, in file order.
    const QList<ordered_json>& records() const { return m_records; }
    QSet<QString> completedRecordIds() const { return DocumentMarkups::completedRecordIds(m_records); }

    // What a read of the changed files found; a file left out was unchanged, missing or unreadable.
    struct Snapshot {
        DocumentWorkspaceFiles::Stamp markupsStamp;
        DocumentWorkspaceFiles::Stamp recordsStamp;
        std::optional<QList<DocumentMarkup>> markups;
        std::optional<QList<ordered_json>> records;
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

signals:
    void changed();

private:
    QList<DocumentMarkup> withPending(QList<DocumentMarkup> base) const;
    // Under the files' lock: writes the list and takes it as read.
    void writeMerged(const QString& file, const QList<DocumentMarkup>& merged, DocumentWorkspaceFiles::Current current);

    QString m_dataDirectory;
    QList<DocumentMarkup> m_markups;
    QList<ordered_json> m_records;
    DocumentWorkspaceFiles::Stamp m_markupsStamp;
    DocumentWorkspaceFiles::Stamp m_recordsStamp;
    // Added or changed markups by id, in the order they came, and deleted ids.
    QList<QString> m_addedOrder;
    QHash<QString, DocumentMarkup> m_added;
    QSet<QString> m_removed;
};
