#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// One check of a reader: the kind ("ifc", "dxf", "dwg" or "pdfnames") and the path relative to
// the reference folder, written with "\" ("." is the folder itself).
struct ReferenceCase {
    QString kind;
    QString path;

    QString id() const { return kind + QLatin1Char(':') + path; }
    // The last part of the path after "\" or "/".
    QString displayName() const;
};

struct ReferenceResult {
    ReferenceCase referenceCase;
    bool ok = false;
    qint64 millis = 0;
    // Counts, versions and names in the order they were read; empty when the case failed.
    ordered_json facts = ordered_json::object();
    QString error;

    // {"id", "ok", "millis", "facts"} and "error" when there is one.
    ordered_json toJson() const;
    // The facts as "key: value" joined by " · ".
    QString factsText() const;
};

// Reads a fixed set of reference files with the program's readers and records how long each took
// and what was read, so that two versions of the program can be compared case by case. Reads
// files only.
class ReferenceSuite {
public:
    static inline const ZarnSetting<QString> folderSetting{QStringLiteral("reference.folder")};
    static inline const QString folderName = QStringLiteral("Referenzdateien");
    static inline const QString expectedFileName = QStringLiteral("reference_expected.json");
    static inline const QString resultsFileName = QStringLiteral("reference_results.json");

    // The 14 cases in their order: nine IFC models, three DXF drawings, a DWG drawing and the
    // plan names of the whole folder.
    static const QList<ReferenceCase>& cases();
    // The page's models: the six of the test project and the three of the sample project.
    static const QStringList& testModels();
    static const QStringList& sampleModels();

    // ZARNOVA_REFERENCE_DIR when set, else the app setting "reference.folder", else the folder
    // "Referenzdateien" in the data folder. Reads the database: not on the UI thread.
    static QString defaultRoot();
    // The reference folder and a case path with either separator; "." is the folder itself.
    static QString join(const QString& root, const QString& path);

    // Reads one case on the calling thread; never throws (a failure is a result that is not ok).
    static ReferenceResult runCase(const ReferenceCase& referenceCase, const QString& root);
    // The cases one after another on a worker each; `onCase` on the receiver's thread after each
    // case before the next starts, `done` with all results.
    static void run(QObject* receiver, const QString& root, std::function<void(const ReferenceResult&)> onCase,
                    std::function<void(const QList<ReferenceResult>&)> done);

    // Case id to facts of every result that is ok, in list order, indented by two spaces.
    static QString expectedJson(const QList<ReferenceResult>& results);
    static QString resultsJson(const QList<ReferenceResult>& results);
    // Both files into "logs" of the data folder, replacing older ones; the two paths. Throws
    // ZarnError when the folder or a file cannot be written.
    static QStringList writeFiles(const QString& dataDirectory, const QList<ReferenceResult>& results);
};
