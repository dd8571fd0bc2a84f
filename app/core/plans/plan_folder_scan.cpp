/*
 * Walks a folder tree, makes import candidates of the PDF files in it and decides which are new
 * plans, new revisions, already known or duplicates. scan() fills each candidate from its name
 * and, where that gives no house or level, from the folders above it, then passes the list to
 * classify(). That groups the copies of a plan by key, picks one representative per revision,
 * compares it with the revisions the caller's callback reports and sorts the list. Unreadable
 * folders and names are collected apart and added after the classification. listFiles() and the
 * page size query stand alone.
 */
#include "core/plans/plan_folder_scan.h"

#include "core/pdf/pdf_engine.h"
#include "core/platform/folder_entries.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <algorithm>

namespace {

// The lowest rank represents a revision in classifyPlan. An unknown status gets 9 and comes behind
// even an archived copy.
int statusRank(const QString& status)
{
    if (status == QLatin1String("Freigegeben"))
        return 0;
    if (status == QLatin1String("In Bearbeitung"))
        return 1;
    if (status == QLatin1String("Vorabzug"))
        return 2;
    if (status == QLatin1String("Archiv"))
        return 3;
    return 9;
}

bool isArchived(const PlanImportCandidate& candidate)
{
    return candidate.info.status == QLatin1String("Archiv");
}

bool onlyDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool onlyCapitals(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

int sign(int value)
{
    // Only the sign of a QString::compare result has a meaning; this brings it to -1, 0 or 1, like
    // the length comparisons in compareRevisions.
    return (value > 0) - (value < 0);
}

bool isUnreadable(const PlanImportCandidate& candidate)
{
    return candidate.action == PlanImportAction::unreadable;
}

// The deepest folder that names a house or a level names the file's.
template <class Read> QString fromDeepestFolder(const QStringList& segments, Read read)
{
    // Goes from the innermost folder outwards: in "Haus A\Haus B\Details" the last segment yields
    // nothing and the next one gives "Haus B".
    for (qsizetype i = segments.size() - 1; i >= 0; --i)
        if (QString found = read(segments[i]); !found.isEmpty())
            return found;
    return {};
}

// The path relative to the root as segments. A "\" is a separator only where the system uses it;
// elsewhere it is part of a name.
QStringList relativeSegments(const QString& root, const QString& path)
{
    // path must begin with root exactly as passed in, because root is cut off by its length. With
    // "/p", the path "/p/EG/a.pdf" gives "EG" and "a.pdf"; the leading slash leaves no empty
    // segment.
    QString relative = path.mid(root.size());
#ifdef Q_OS_WIN
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A candidate with its path, name and folder (and no status yet).
PlanImportCandidate candidateAt(const QString& root, const QString& path)
{
    QStringList segments = relativeSegments(root, path);
    PlanImportCandidate candidate;
    candidate.path = path;
    // takeLast() also removes the name, so only folders are left for the join below. For the root
    // itself there is no segment and the name comes from the path.
    candidate.fileName = segments.isEmpty() ? QFileInfo(path).fileName() : segments.takeLast();
    candidate.folder = segments.join(QLatin1Char('\\'));
    return candidate;
}

PlanImportCandidate unreadableAt(const QString& root, const QString& path, const QString& problem)
{
    PlanImportCandidate candidate = candidateAt(root, path);
    candidate.info = PlanFileName::parse(candidate.fileName, candidate.folder);
    candidate.action = PlanImportAction::unreadable;
    candidate.selected = false;
    candidate.problem = problem;
    return candidate;
}

PlanFolderScan::ExistingPlanRevisions byNumber(const PlanFolderScan::ExistingRevisions& existing)
{
    // An empty callback must stay empty: wrapped in the lambda it would pass the test in
    // classify() and then fail when called.
    if (!existing)
        return {};
    return [existing](const PlanImportKey& key) { return existing(key.number); };
}

[[noreturn]] void rootUnreadable(const QString& root)
{
    throw ZarnError(QStringLiteral("Der Ordner „%1“ ist nicht vorhanden oder nicht lesbar.").arg(root));
}

void requireReadableRoot(const QString& root)
{
    // Throws instead of returning an empty list, so that an unreachable folder does not pass for
    // one without plans.
    const QFileInfo rootInfo(root);
    if (root.isEmpty() || !rootInfo.isDir() || !rootInfo.isReadable() || !QDir(root).isReadable())
        rootUnreadable(root);
}

bool isPdf(const QString& path)
{
    return path.toLower().endsWith(QLatin1String(".pdf"));
}

// The copies of one plan: representatives per revision, the rest duplicates.
void classifyPlan(std::vector<PlanImportCandidate*>& members, const std::optional<QStringList>& known)
{
    QMap<QString, std::vector<PlanImportCandidate*>> byRevision;
    // Upper-cased so that "a" and "A" are one revision; the known labels are treated the same
    // below.
    for (PlanImportCandidate* candidate : members)
        byRevision[candidate->info.revision.toUpper()].push_back(candidate);
    QStringList labels = byRevision.keys();
    // The map orders its keys as text, with "10" before "9". The lowest revision has to come first
    // because it becomes the new plan.
    std::sort(labels.begin(), labels.end(),
              [](const QString& a, const QString& b) { return PlanFolderScan::compareRevisions(a, b) < 0; });
    QStringList knownLabels;
    if (known)
        for (const QString& label : *known)
            knownLabels.append(label.toUpper());
    bool firstRevision = !known.has_value();
    for (const QString& label : labels) {
        std::vector<PlanImportCandidate*>& copies = byRevision[label];
        // Status counts before date: a released copy represents the revision even if one in
        // progress is newer. Within a status the newer file wins, and on a tie the found order
        // stays.
        std::stable_sort(copies.begin(), copies.end(), [](const PlanImportCandidate* a, const PlanImportCandidate* b) {
            const int rankA = statusRank(a->info.status);
            const int rankB = statusRank(b->info.status);
            if (rankA != rankB)
                return rankA < rankB;
            return a->modified > b->modified;
        });
        for (std::size_t i = 1; i < copies.size(); ++i) {
            copies[i]->action = PlanImportAction::duplicate;
            copies[i]->selected = false;
        }
        PlanImportCandidate& representative = *copies.front();
        // No value means an unknown plan, an empty list a known plan without revisions. With
        // nothing known, revisions 0, A and B become a new plan and two new revisions; with "a"
        // known, A is existing and 0 and B are new revisions. An archived representative keeps its
        // action but is not preselected.
        if (!known) {
            representative.action = firstRevision ? PlanImportAction::newPlan : PlanImportAction::newRevision;
            firstRevision = false;
            representative.selected = !isArchived(representative);
        } else if (knownLabels.contains(label)) {
            representative.action = PlanImportAction::existing;
            representative.selected = false;
        } else {
            representative.action = PlanImportAction::newRevision;
            representative.selected = !isArchived(representative);
        }
    }
}

} // namespace

QStringList PlanFolderScan::listFiles(const QString& root)
{
    requireReadableRoot(root);
    QStringList files;
    // Without FollowSymlinks the walk does not enter linked folders; NoSymLinks and the check
    // below keep links to files out.
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo file = walk.fileInfo();
        if (file.isSymLink() || !file.isFile())
            continue;
        files.append(walk.filePath());
    }
    return files;
}

PlanImportKey PlanFolderScan::keyOf(const PlanImportCandidate& candidate)
{
    // House and level count only where they came from a folder, so equal numbers under different
    // house folders are different plans. "A-101" in "Haus A\EG", with neither in its name, has the
    // key "a-101", "hausa", "eg".
    return {candidate.info.number.trimmed().toLower(), PlanFileName::normalizeName(candidate.folderHouse),
            PlanFileName::normalizeName(candidate.folderLevel)};
}

std::vector<PlanImportCandidate> PlanFolderScan::scan(const QString& root, const ExistingPlanRevisions& existing)
{
    requireReadableRoot(root);
    std::vector<PlanImportCandidate> candidates;
    std::vector<PlanImportCandidate> unreadable;
    QStringList folders{root};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        const FolderEntries entries = FolderEntries::read(folder);
        if (!entries.readable) {
            // The root passed the check above but can still fail here. That ends the scan, while
            // an unreadable sub-folder only becomes an entry in the list.
            if (folder == root)
                rootUnreadable(root);
            unreadable.push_back(unreadableAt(root, folder,
                                              QStringLiteral("Ordner nicht lesbar (keine Berechtigung?) – die Pläne "
                                                             "darin fehlen in dieser Liste.")));
            continue;
        }
        // Put in front, so the walk is depth first: a folder's sub-folders come before its next
        // sibling.
        folders = entries.folders + folders;
        for (const QString& name : entries.undecodableFolders)
            unreadable.push_back(unreadableAt(root, name,
                                              QStringLiteral("Ordnername ist kein gültiges UTF-8 – der Ordner kann "
                                                             "nicht gelesen werden. Bitte umbenennen.")));
        for (const QString& name : entries.undecodableFiles)
            if (isPdf(name))
                unreadable.push_back(unreadableAt(root, name,
                                                  QStringLiteral("Dateiname ist kein gültiges UTF-8 – die Datei kann "
                                                                 "nicht geöffnet werden. Bitte umbenennen.")));
        for (const QString& path : entries.files) {
            if (!isPdf(path))
                continue;
            PlanImportCandidate candidate = candidateAt(root, path);
            const QFileInfo status(path);
            if (!status.exists())
                continue;
            candidate.modified = status.lastModified();
            candidate.size = status.size();
            candidate.info = PlanFileName::parse(candidate.fileName, candidate.folder);
            // Split from the path again and not from candidate.folder, where "\" joins the
            // segments and, outside Windows, may also be part of a name.
            QStringList segments = relativeSegments(root, path);
            if (!segments.isEmpty())
                segments.removeLast();
            // folderHouse is set only if the name gave no house, which is what keyOf relies on;
            // folderLevel below works the same way.
            if (candidate.info.house.isEmpty())
                candidate.info.house = candidate.folderHouse =
                    fromDeepestFolder(segments, [](const QString& s) { return PlanFileName::houseFromText(s); });
            if (candidate.info.level.isEmpty())
                candidate.info.level = candidate.folderLevel =
                    fromDeepestFolder(segments, [](const QString& s) { return PlanFileName::levelFromText(s); });
            candidates.push_back(std::move(candidate));
        }
    }
    classify(candidates, existing);
    // Added only now, so that these entries take no part in the grouping and stay at the end.
    for (PlanImportCandidate& candidate : unreadable)
        candidates.push_back(std::move(candidate));
    return candidates;
}

std::vector<PlanImportCandidate> PlanFolderScan::scan(const QString& root, const ExistingRevisions& existing)
{
    return scan(root, byNumber(existing));
}

std::vector<PlanImportCandidate>& PlanFolderScan::classify(std::vector<PlanImportCandidate>& candidates,
                                                           const ExistingRevisions& existing)
{
    return classify(candidates, byNumber(existing));
}

std::vector<PlanImportCandidate>& PlanFolderScan::classify(std::vector<PlanImportCandidate>& candidates,
                                                           const ExistingPlanRevisions& existing)
{
    // The groups hold pointers to the candidates, so the sort has to wait until the last group is
    // classified. Without a callback each plan counts as unknown.
    for (auto& [key, members] : groupsByKey(candidates))
        classifyPlan(members, existing ? existing(key) : std::nullopt);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PlanImportCandidate& a, const PlanImportCandidate& b) {
                         // Unreadable entries go last and count as equal among themselves, which
                         // keeps the order valid for the sort.
                         if (isUnreadable(a) || isUnreadable(b))
                             return !isUnreadable(a) && isUnreadable(b);
                         if (const int c = QString::compare(a.info.discipline, b.info.discipline); c != 0)
                             return c < 0;
                         if (const int c = QString::compare(a.info.number, b.info.number); c != 0)
                             return c < 0;
                         return compareRevisions(a.info.revision, b.info.revision) < 0;
                     });
    return candidates;
}

int PlanFolderScan::compareRevisions(const QString& a, const QString& b)
{
    if (onlyDigits(a) && onlyDigits(b)) {
        // By value at any length: without leading zeros the longer number is the larger.
        const auto significant = [](const QString& digits) {
            qsizetype first = 0;
            // Stops before the last digit, so "000" becomes "0" and not an empty text; "007" and
            // "7" compare equal.
            while (first + 1 < digits.size() && digits[first] == u'0')
                ++first;
            return digits.mid(first);
        };
        const QString x = significant(a);
        const QString y = significant(b);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        return sign(QString::compare(x, y));
    }
    // More letters mean a later revision: "AA" follows "Z", although as text it would come first.
    if (a.size() != b.size() && onlyCapitals(a) && onlyCapitals(b))
        return a.size() < b.size() ? -1 : 1;
    // Mixed kinds compare as text, with digits before capitals: "0", which parse() gives a name
    // without a revision, precedes "A".
    return sign(QString::compare(a, b));
}

std::optional<QSizeF> pdfFirstPageSize(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
        if (pdf->pageCount() < 1)
            return std::nullopt;
        return pdf->pageSize(0);
    } catch (const std::exception&) {
        // Missing, damaged or protected: no size.
        return std::nullopt;
    }
}
