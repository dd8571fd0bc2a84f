#pragma once

#include "core/plans/plan_file_name.h"

#include <QDateTime>
#include <QHash>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// In this order; the dialog shows them as "Neu", "Neue Revision", "Schon vorhanden", "Doppelt im Ordner"
// and "Nicht lesbar" (a PDF or sub-folder the scan could not read, never imported).
enum class PlanImportAction { newPlan, newRevision, existing, duplicate, unreadable };

// One PDF found by a folder scan, or one it could not read. Only action and selected change after
// it is made.
struct PlanImportCandidate {
    QString path;
    // The file's name; for a sub-folder that could not be read, the folder's.
    QString fileName;
    // Relative to the scanned root, segments joined by "\"; empty directly in the root.
    QString folder;
    PlanFileInfo info;
    QDateTime modified;
    qint64 size = 0;
    PlanImportAction action = PlanImportAction::newPlan;
    bool selected = true;
    // The house and the level the folder names where the file name names none; they are part of
    // the plan's key and fill the info's house and level.
    QString folderHouse;
    QString folderLevel;
    // Why the file or folder could not be read (action unreadable); empty otherwise.
    QString problem;
};

// What tells one plan of a folder from another: the number, and the house and level that only
// the folder names (two "Grundriss EG.pdf" in "Haus A" and "Haus B" are two plans). All three are
// comparison keys: the number trimmed and lower-cased, house and level by PlanFileName::normalizeName.
struct PlanImportKey {
    QString number;
    QString house;
    QString level;

    bool operator==(const PlanImportKey&) const = default;
};

inline size_t qHash(const PlanImportKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.number, key.house, key.level);
}

// The plan PDFs below a folder as import candidates for a project.
class PlanFolderScan {
public:
    // The revision labels of the project's plan with this key (number trimmed and lower-cased),
    // or nothing when the project has no such plan.
    using ExistingRevisions = std::function<std::optional<QStringList>(const QString& planKey)>;
    // The same for the plan of a full key, which tells plans of one number in different houses apart.
    using ExistingPlanRevisions = std::function<std::optional<QStringList>(const PlanImportKey& key)>;

    // Every PDF below root (extension in any case, links neither followed nor listed), parsed,
    // classified and sorted; after them, in listing order, the PDFs and sub-folders that could not
    // be read, each with its reason. Synchronous: callers run it off the UI thread. Throws
    // ZarnError naming the folder when the root cannot be read.
    static std::vector<PlanImportCandidate> scan(const QString& root, const ExistingPlanRevisions& existing);
    // Asks by number alone.
    static std::vector<PlanImportCandidate> scan(const QString& root, const ExistingRevisions& existing);
    // Sets action and selected of every readable candidate and sorts the list by discipline, number
    // and revision, the unreadable ones last.
    static std::vector<PlanImportCandidate>& classify(std::vector<PlanImportCandidate>& candidates,
                                                      const ExistingPlanRevisions& existing);
    static std::vector<PlanImportCandidate>& classify(std::vector<PlanImportCandidate>& candidates,
                                                      const ExistingRevisions& existing);
    // The candidate's plan key.
    static PlanImportKey keyOf(const PlanImportCandidate& candidate);
    // The readable candidates of a list (const or not) by plan key: groups in the order their keys
    // first occur, members in list order.
    template <class List> static auto groupsByKey(List& candidates)
    {
        using Candidate = std::remove_reference_t<decltype(*candidates.begin())>;
        std::vector<std::pair<PlanImportKey, std::vector<Candidate*>>> groups;
        QHash<PlanImportKey, std::size_t> groupOf;
        for (Candidate& candidate : candidates) {
            if (candidate.action == PlanImportAction::unreadable)
                continue;
            const PlanImportKey key = keyOf(candidate);
            auto it = groupOf.constFind(key);
            if (it == groupOf.constEnd()) {
                it = groupOf.insert(key, groups.size());
                groups.emplace_back(key, std::vector<Candidate*>{});
            }
            groups[*it].second.push_back(&candidate);
        }
        return groups;
    }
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
