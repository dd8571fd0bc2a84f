#pragma once

#include "core/plans/plan_file_name.h"

#include <QDateTime>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// In this order; the dialog shows them as "Neu", "Neue Revision", "Schon vorhanden", "Doppelt im Ordner".
enum class PlanImportAction { newPlan, newRevision, existing, duplicate };

// One PDF found by a folder scan. Only action and selected change after it is made.
struct PlanImportCandidate {
    QString path;
    QString fileName;
    // Relative to the scanned root, segments joined by "\"; empty directly in the root.
    QString folder;
    PlanFileInfo info;
    QDateTime modified;
    qint64 size = 0;
    PlanImportAction action = PlanImportAction::newPlan;
    bool selected = true;
};

// The plan PDFs below a folder as import candidates for a project.
class PlanFolderScan {
public:
    // The revision labels of the project's plan with this key (number trimmed and lower-cased),
    // or nothing when the project has no such plan.
    using ExistingRevisions = std::function<std::optional<QStringList>(const QString& planKey)>;

    // Every PDF below root (extension in any case, links neither followed nor listed), parsed,
    // classified and sorted. Synchronous: callers run it off the UI thread. Throws ZarnError naming
    // the folder when the root cannot be read.
    static std::vector<PlanImportCandidate> scan(const QString& root, const ExistingRevisions& existing);
    // Sets action and selected of every candidate and sorts the list by discipline, number and revision.
    static std::vector<PlanImportCandidate>& classify(std::vector<PlanImportCandidate>& candidates,
                                                      const ExistingRevisions& existing);
    // Negative, zero or positive: numbers by value, letter labels by length first ("Z" < "AA"),
    // everything else by character codes.
    static int compareRevisions(const QString& a, const QString& b);

    // The plain files below root in listing order, without following links or listing links to
    // files. Throws ZarnError naming the folder when root is missing or cannot be read.
    static QStringList listFiles(const QString& root);
};

// The first page's width and height in PDF points; nothing for a missing, empty, damaged or
// protected file.
std::optional<QSizeF> pdfFirstPageSize(const QString& path);
