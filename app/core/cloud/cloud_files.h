#pragma once

#include "core/format/zarn_json.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CloudClient;
class ZarnDatabase;
class ZarnExecutor;

// A synchronised table whose rows name files: where the path stands, the storage area and how
// the row's project is found (over the alias "X"); `order` sorts over the alias "T".
struct CloudFileSpec {
    const char* table;
    const char* pathColumn;
    bool json; // the column holds a document with a list of revisions
    const char* area;
    const char* projectIdExpr;
    const char* order;
    // The endings (lower case, without the dot) of the files the program opens for this table.
    QStringList extensions;
};

// One file named by a row: `rowId` goes into the storage folder, `rowKey` is the row's id as
// the row sync keys it.
struct CloudFileRow {
    QString path;
    QString projectId;
    QString rowId;
    QString rowKey;
    const CloudFileSpec* fileSpec = nullptr;
};

// The files of synchronised rows in the bucket "projektdateien": new versions go up, a missing
// file comes down on demand. Light; made wherever needed. The blocking calls run on a worker.
class CloudFiles {
public:
    static constexpr qint64 maxBytes = 52428800;
    static constexpr int uploadsPerCall = 20;

    // The process-wide database and client; the client loads its settings on first use.
    CloudFiles();
    CloudFiles(ZarnDatabase& database, CloudClient& client);

    // The six file tables in their order.
    static const QList<CloudFileSpec>& fileSpecs();
    static const CloudFileSpec* fileSpecOf(const QString& table);

    // Uploads up to 20 new file versions of rows of the writable projects; the number uploaded.
    // Blocks. A refusal (400, 403) is logged and recorded; other failures are passed on.
    int uploadPending(const QSet<QString>& writableProjects);
    // True when the file exists afterwards: it was there, or a row's newest object was fetched.
    // Blocks. A fetch is written only where this program would open such a file.
    bool ensureLocal(const QString& path);
    // The same on a worker: `done` runs on the UI thread, never before this returns.
    void ensureLocal(const QString& path, std::function<void(bool)> done) const;

    // The (revision id, local path) pairs of a document payload.
    static QList<QPair<QString, QString>> revisionPaths(const QString& payload);

    static QString folder(const CloudFileRow& row);
    static QString objectKey(const CloudFileRow& row, qint64 size, qint64 modifiedMs);
    static QString fileName(const QString& path);
    static QString safeName(const QString& name);
    static QString contentType(const QString& name);
    // Why a fetched file may not be written to the path for that table; none when it may.
    static std::optional<QString> refusedTarget(const QString& path, const CloudFileSpec& fileSpec);

    // The paths the local row of a file table names now (before the pull writes it).
    static QSet<QString> namedPaths(ZarnExecutor& tx, const CloudFileSpec& fileSpec, const QString& rowKey);
    // Called by the pull once it wrote a row of a file table (`data` none for a delete): the paths
    // the row brought that it did not name `before` are recorded as pulled, those it no longer
    // names are dropped. Pulled paths are never uploaded from here.
    static void recordPulled(ZarnExecutor& tx, const CloudFileSpec& fileSpec, const QString& rowKey,
                             const QSet<QString>& before, const std::optional<ordered_json>& data);

private:
    // The file rows of the writable projects, or with `path` those of every project naming it.
    QList<CloudFileRow> rows(const QSet<QString>& writableProjects, const std::optional<QString>& path = std::nullopt);
    void ensureTable();
    bool fetch(const QString& path);

    ZarnDatabase& m_database;
    CloudClient& m_client;
};
