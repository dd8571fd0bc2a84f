#include "core/plans/plan_folder_scan.h"

#include "core/pdf/pdf_engine.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <algorithm>

namespace {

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
    return (value > 0) - (value < 0);
}

QString planKey(const PlanImportCandidate& candidate)
{
    return candidate.info.number.trimmed().toLower();
}

// The copies of one plan: representatives per revision, the rest duplicates.
void classifyPlan(std::vector<PlanImportCandidate*>& members, const std::optional<QStringList>& known)
{
    QMap<QString, std::vector<PlanImportCandidate*>> byRevision;
    for (PlanImportCandidate* candidate : members)
        byRevision[candidate->info.revision.toUpper()].push_back(candidate);
    QStringList labels = byRevision.keys();
    std::sort(labels.begin(), labels.end(),
              [](const QString& a, const QString& b) { return PlanFolderScan::compareRevisions(a, b) < 0; });
    QStringList knownLabels;
    if (known)
        for (const QString& label : *known)
            knownLabels.append(label.toUpper());
    bool firstRevision = !known.has_value();
    for (const QString& label : labels) {
        std::vector<PlanImportCandidate*>& copies = byRevision[label];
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
    const QFileInfo rootInfo(root);
    if (root.isEmpty() || !rootInfo.isDir() || !rootInfo.isReadable() || !QDir(root).isReadable())
        throw ZarnError(QStringLiteral("Der Ordner „%1“ ist nicht vorhanden oder nicht lesbar.").arg(root));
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

std::vector<PlanImportCandidate> PlanFolderScan::scan(const QString& root, const ExistingRevisions& existing)
{
    std::vector<PlanImportCandidate> candidates;
    for (const QString& path : listFiles(root)) {
        if (!path.toLower().endsWith(QLatin1String(".pdf")))
            continue;
        QStringList segments = path.mid(root.size())
                                   .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        PlanImportCandidate candidate;
        candidate.path = path;
        candidate.fileName = segments.isEmpty() ? QFileInfo(path).fileName() : segments.takeLast();
        candidate.folder = segments.join(QLatin1Char('\\'));
        const QFileInfo status(path);
        if (!status.exists())
            continue;
        candidate.modified = status.lastModified();
        candidate.size = status.size();
        candidate.info = PlanFileName::parse(candidate.fileName, candidate.folder);
        candidates.push_back(std::move(candidate));
    }
    classify(candidates, existing);
    return candidates;
}

std::vector<PlanImportCandidate>& PlanFolderScan::classify(std::vector<PlanImportCandidate>& candidates,
                                                           const ExistingRevisions& existing)
{
    QHash<QString, std::size_t> groupOf;
    std::vector<QString> keys;
    std::vector<std::vector<PlanImportCandidate*>> groups;
    for (PlanImportCandidate& candidate : candidates) {
        const QString key = planKey(candidate);
        auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(key, groups.size());
            keys.push_back(key);
            groups.emplace_back();
        }
        groups[*it].push_back(&candidate);
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        classifyPlan(groups[g], existing ? existing(keys[g]) : std::nullopt);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PlanImportCandidate& a, const PlanImportCandidate& b) {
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
    if (a.size() != b.size() && onlyCapitals(a) && onlyCapitals(b))
        return a.size() < b.size() ? -1 : 1;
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
