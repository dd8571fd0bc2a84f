/*
 * Turns an existing folder tree into the data for a project. The scan counts the drawings by
 * extension and builds a FolderModel for each IFC file; newestModels then groups these by key and
 * keeps one per group. Dates in file names serve twice: they rank the models, and key drops them
 * so that successive issues of a named model fall together. The place and the project name are
 * read from text alone and need no scan.
 */
#include "core/projects/project_folder_scan.h"

#include "core/data/bim/bim_repository.h"
#include "core/plans/plan_folder_scan.h"
#include "core/util/zarn_error.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

QString FolderModel::fileName() const
{
    // Without a separator both searches give -1, and the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString FolderModel::key() const
{
    static const QRegularExpression ifcSuffix(QStringLiteral("\\.ifc$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression named(QStringLiteral("^[A-Z0-9]+-[A-Z]{2,}-(MODEL|PLAN|REV)-"));
    static const QRegularExpression dates(QStringLiteral("[_\\- ]*\\d{1,2}[._-]\\d{1,2}[._-]20\\d{2}"));
    QString name = fileName().remove(ifcSuffix).toUpper();
    // "H1-ARC-MODEL-REV-EG_12.03.2024.ifc" becomes "H1-ARC-MODEL-EG" once the suffix, the date and
    // the first "-REV-" are gone. "H1-ARC-MODEL-EG_01.02.2024.ifc" gives the same key, so
    // newestModels lets the two compete.
    if (named.match(name).hasMatch()) {
        name.remove(dates);
        if (const qsizetype rev = name.indexOf(QLatin1String("-REV-")); rev >= 0)
            name.replace(rev, 5, QStringLiteral("-"));
        return name;
    }
    // Names outside that pattern share one key per house and discipline, so newestModels keeps a
    // single one of them.
    return building.toUpper() + QLatin1Char('|') + discipline;
}

QString FolderLocation::label() const
{
    static const QMap<QString, QString> countries{
        {QStringLiteral("DE"), QStringLiteral("Deutschland")},
        {QStringLiteral("AT"), QStringLiteral("Österreich")},
        {QStringLiteral("CH"), QStringLiteral("Schweiz")},
        {QStringLiteral("LI"), QStringLiteral("Liechtenstein")},
    };
    const auto it = countries.constFind(country);
    return it == countries.constEnd() ? place : place + QStringLiteral(", ") + *it;
}

QStringList ProjectFolderContent::buildings() const
{
    QSet<QString> seen;
    for (const FolderModel& model : models)
        if (!model.building.isEmpty())
            seen.insert(model.building);
    QStringList sorted(seen.begin(), seen.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::vector<FolderModel> ProjectFolderContent::newestModels() const
{
    QMap<QString, FolderModel> kept;
    for (const FolderModel& model : models) {
        const QString key = model.key();
        auto it = kept.find(key);
        if (it == kept.end()) {
            kept.insert(key, model);
            continue;
        }
        const FolderModel& current = *it;
        // A date in the name outranks a file time: a model named 01.02.2024 stays against one with
        // a file time in 2025. On a full tie the one listed first stays.
        const bool replaces =
            (model.datedByName && !current.datedByName) ||
            (model.datedByName == current.datedByName &&
             (model.date > current.date || (model.date == current.date && model.size > current.size)));
        if (replaces)
            *it = model;
    }
    // QMap keeps its keys in character-code order.
    return {kept.begin(), kept.end()};
}

ProjectFolderContent ProjectFolderScan::scan(const QString& root)
{
    ProjectFolderContent content;
    content.root = root;
    for (const QString& path : PlanFolderScan::listFiles(root)) {
        const QString lower = path.toLower();
        if (lower.endsWith(QLatin1String(".pdf"))) {
            ++content.pdfCount;
        } else if (lower.endsWith(QLatin1String(".dwg"))) {
            ++content.dwgCount;
        } else if (lower.endsWith(QLatin1String(".dxf"))) {
            ++content.dxfCount;
        } else if (lower.endsWith(QLatin1String(".ifc"))) {
            const QFileInfo status(path);
            // A file that vanished since the listing ends the whole scan, rather than entering
            // without a usable size and time.
            if (!status.exists())
                throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht gelesen werden.").arg(path));
            FolderModel model;
            model.path = path;
            const std::optional<QDate> named = dateFromName(model.fileName());
            model.datedByName = named.has_value();
            // A name gives only a day, so it counts as midnight; two models of one key named for
            // the same day are then ranked by size.
            model.date = named ? QDateTime(*named, QTime(0, 0)) : status.lastModified();
            model.building = BimRepository::buildingFor(path);
            model.discipline = BimRepository::disciplineFor(path);
            model.size = status.size();
            content.models.push_back(std::move(model));
        }
    }
    return content;
}

std::optional<FolderLocation> ProjectFolderScan::location(const QString& text)
{
    // A postcode counts only at the start of the text, after a comma or semicolon, or behind a
    // country prefix, so the number in "Projekt 1234 Haus" is not taken. The umlauts are listed
    // because \w covers ASCII letters only without the Unicode option.
    static const QRegularExpression five(
        QStringLiteral("(?:^|[,;]\\s*|\\bA-|\\bD-|\\bCH-|\\bFL-)(\\d{5})\\s+([A-ZÄÖÜ][\\wäöüÄÖÜß\\.\\- ]{1,40})"));
    static const QRegularExpression four(
        QStringLiteral("(?:^|[,;]\\s*|\\bA-|\\bCH-|\\bFL-)(\\d{4})\\s+([A-ZÄÖÜ][\\wäöüÄÖÜß\\.\\- ]{1,40})"));
    static const QRegularExpression placeEnd(QStringLiteral("[,;\"“”„()]"));
    static const QRegularExpression austrianPostcode(QStringLiteral("\\bA-\\d{4}"));
    const auto placeOf = [](const QRegularExpressionMatch& match) {
        QString place = match.captured(2);
        if (const qsizetype end = place.indexOf(placeEnd); end >= 0)
            place.truncate(end);
        return place.trimmed();
    };
    const QRegularExpressionMatch fiveMatch = five.match(text);
    const QRegularExpressionMatch fourMatch = four.match(text);
    // The postcode that starts first wins: in "A-6900 Bregenz, 10115 Berlin" the four-digit match
    // at 0 beats the five-digit one at 14.
    if (!fourMatch.hasMatch() || (fiveMatch.hasMatch() && fiveMatch.capturedStart(0) < fourMatch.capturedStart(0))) {
        if (!fiveMatch.hasMatch())
            return std::nullopt;
        return FolderLocation{placeOf(fiveMatch), QStringLiteral("DE")};
    }
    const int code = fourMatch.captured(1).toInt();
    QString country;
    // The range is tested first, so 9490 gives LI even when the text mentions Österreich. Other
    // four-digit codes need an Austrian word or an "A-" postcode to give AT and count as CH
    // without one.
    if (code >= 9485 && code <= 9498)
        country = QStringLiteral("LI");
    else if (const QString lower = text.toLower(); lower.contains(QStringLiteral("österreich")) ||
                                                   lower.contains(QLatin1String("austria")) ||
                                                   austrianPostcode.match(text).hasMatch())
        country = QStringLiteral("AT");
    else
        country = QStringLiteral("CH");
    return FolderLocation{placeOf(fourMatch), country};
}

QString ProjectFolderScan::projectName(const QString& folderName)
{
    static const QRegularExpression prefix(QStringLiteral("^(HB|TB|NB)\\s+"));
    const qsizetype comma = folderName.indexOf(QLatin1Char(','));
    // "HB Wohnbau Süd, 6020 Innsbruck" gives "Wohnbau Süd". Trimming comes first, so that the
    // anchored prefix is also found behind leading blanks.
    return folderName.left(comma < 0 ? folderName.size() : comma).trimmed().remove(prefix);
}

std::optional<QDate> ProjectFolderScan::dateFromName(const QString& fileName)
{
    static const QRegularExpression datePattern(QStringLiteral("(\\d{1,2})[._-](\\d{1,2})[._-](20\\d{2})"));
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = datePattern.globalMatch(fileName); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    const int day = last.captured(1).toInt();
    const int month = last.captured(2).toInt();
    const int year = last.captured(3).toInt();
    // Only the last date is tested: when it is out of range the result is empty, even if an
    // earlier one in the name was valid.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // 31.02. is 2 March (or 3 March in a common year): the days past the month's end roll over.
    return QDate(year, month, 1).addDays(day - 1);
}
