#pragma once

#include "core/data/issues/project_issue_repository.h"
#include "core/documents/document_markup.h"
#include "core/documents/document_workspace_record.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DocumentWorkspaceStore;

// Mirrors every task, defect and RFI record of the store into a project issue, one after the
// other on the database worker, and takes the issue's number and id into the record. One run at a
// time for all workspaces of the process: a request while one runs makes it run once more after it.
class DocumentIssueSync : public QObject {
    Q_OBJECT
public:
    // The author of every mirrored change.
    static constexpr const char* author = "ZARNOVA Dokumente";

    // What the requesting workspace knows of revision versions for the pins' labels.
    struct Labels {
        // Revision id -> version, of the documents the workspace knows.
        QHash<QString, qint64> versions;
        // The newest version of the selected document (0 without a revision); none without a
        // selected document, which fails the records whose pins are on unknown revisions.
        std::optional<qint64> selectedVersion;
    };

    // One record's result in a run.
    struct Outcome {
        QString id;
        QString kind;
        qint64 number = 0;
        QString coreIssueId;
        QString error;
    };

    DocumentIssueSync(DocumentWorkspaceStore& store, QObject* parent = nullptr);

    // Runs over the store's records; `done` once a run that started after this call has ended.
    void request(Labels labels, std::function<void()> done = {});
    bool running() const { return m_running; }
    int runsStarted() const { return m_runs; }
    // The outcomes of the last finished run, in list order; records that are no issue are left out.
    const QList<Outcome>& lastOutcomes() const { return m_lastOutcomes; }

    // "Aufgabe", "Mangel", "RFI"; any other type is not mirrored.
    static std::optional<ProjectIssueKind> kindOf(const QString& type);
    static ProjectIssueStatus statusOf(const QString& status);
    static std::optional<ZarnDateTime> coreDueDate(const QString& text);
    // One location per pin of the record, in list order. Throws ZarnError for a pin whose label
    // cannot be told.
    static QList<ProjectIssueLocation> locationsFor(const DocumentWorkspaceRecord& record,
                                                    const QList<DocumentMarkup>& markups, const Labels& labels);
    // What one record passes to the issue store; none for a record that is not mirrored.
    static std::optional<LegacyIssueUpsert> upsertFor(const DocumentWorkspaceRecord& record,
                                                      const QList<DocumentMarkup>& markups, const Labels& labels);
    // "ZARNOVA Dokumentvorgang <id> konnte nicht zentral synchronisiert werden: <error>".
    static QString failureLine(const QString& recordId, const QString& error);

signals:
    void finished();

private:
    void startRun();
    void next();
    void fail(const QString& recordId, const QString& kind, const QString& error);
    void endRun();

    DocumentWorkspaceStore& m_store;
    bool m_running = false;
    bool m_again = false;
    int m_runs = 0;
    Labels m_labels;
    QList<std::function<void()>> m_current;
    QList<std::function<void()>> m_waiting;
    QStringList m_ids;
    qsizetype m_next = 0;
    QList<Outcome> m_outcomes;
    QList<Outcome> m_lastOutcomes;
};
