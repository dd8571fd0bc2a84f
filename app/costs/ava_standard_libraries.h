#pragma once

#include "core/ava/ava_import_service.h"
#include "core/data/zarn_row.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One built-in standard book: where its archive lies among the assets, the name of the book file,
// the library's title and its edition label.
struct AvaStandardLibrary {
    QString assetPath;
    QString bookFileName;
    QString title;
    QString editionLabel;
};

// What a library is stored from: the reader's result and the values the store does not read.
struct AvaLibraryRecord {
    QString description;
    QString sourceFileName;
    QString title;
    QString versionLabel;
};

// Installs the two built-in standard books whenever one is not installed yet. Reads and parses on
// the calling thread (a task worker, never the UI thread) and waits there for the database
// worker's look-ups and stores (so never the database worker itself); one run at a time in the
// process.
class AvaStandardLibraries {
public:
    // The bytes of an asset by its path ("assets/data/ava/…"); none when there is no such asset.
    using AssetLoader = std::function<std::optional<QByteArray>(const QString& assetPath)>;

    static const QString bookDescription;

    // The two books in installation order.
    static const QList<AvaStandardLibrary>& books();
    // The program's resources.
    static AssetLoader resources();
    // The assets below a folder (`folder` + "/" + asset path), for tests and the probe.
    static AssetLoader folder(const QString& folder);

    explicit AvaStandardLibraries(AssetLoader assets);

    // Installs every book that no library (active or not) names as its source file; the number
    // installed. While another run of the process is going on, waits for it and gives 0. A
    // failure ends the run and reaches the caller.
    int ensureInstalled();
    // Reads and stores one book; false when its archive is missing, holds no book file or the
    // reader gives no result.
    bool install(const AvaStandardLibrary& book);

    // The first file entry whose lower-cased name ends with ".onlb", read as the book; none
    // without one.
    static std::optional<AvaImportResult> readBook(const QByteArray& archive, const QString& bookFileName);
    // The reader's nodes as the rows the library stores.
    static ZarnRows nodeRows(const AvaImportResult& result);

private:
    AssetLoader m_assets;
};
