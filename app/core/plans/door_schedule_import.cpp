/*
 * Finds door list workbooks near the plan files, reads one and writes its entries as openings into
 * the rooms of the plan state. The search starts at the folder all plan paths share, and the
 * sheets of a workbook go through DoorSchedule::parse until one yields entries. Applying a list
 * matches entries to rooms by normalised room number and replaces openings with the same
 * identifier, so importing a list twice leaves no duplicates. The counts gathered on the way feed
 * the summary text.
 */
#include "core/plans/door_schedule_import.h"

#include "core/files/xlsx_reader.h"
#include "core/plan/plan_state_document.h"
#include "core/security/safe_zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Backslashes become slashes so that both spellings of a path compare equal. A bare file name has
// the empty folder.
QString folderOf(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut);
}

// A sheet with a header row but no usable row parses to an empty schedule, which does not count as
// a list.
bool hasEntries(const std::optional<DoorSchedule>& schedule)
{
    return schedule && !schedule->entries.isEmpty();
}

} // namespace

QString DoorScheduleImport::roomKey(const QString& number)
{
    return number.trimmed().toLower();
}

// Folders "C:/Jobs/A/Plans" and "C:/Jobs/A/Lists" share three parts and give "C:/Jobs/A". With
// "C:/Jobs/B" in place of the second only two parts are shared, and the result is empty.
QString DoorScheduleImport::projectRoot(const QStringList& planPaths)
{
    if (planPaths.isEmpty())
        return {};
    // Empty parts stay, so that joining gives back the folder as written ("/" and "//" roots too).
    const QStringList first = folderOf(planPaths.first()).split(QLatin1Char('/'));
    qsizetype common = first.size();
    // The shared length can only shrink from path to path, so the first path alone supplies the
    // spelling.
    for (const QString& path : planPaths.mid(1)) {
        const QStringList parts = folderOf(path).split(QLatin1Char('/'));
        qsizetype same = 0;
        while (same < common && same < parts.size() &&
               QString::compare(first[same], parts[same], Qt::CaseInsensitive) == 0)
            ++same;
        common = same;
    }
    // A network share ("//server/share") stands where a drive letter would.
    const bool share = first.size() >= 2 && first[0].isEmpty() && first[1].isEmpty();
    // "//server/share/P/Q" splits into six parts, two of them empty. Taking off three makes the
    // share count like a drive, so this folder has three parts and is allowed while
    // "//server/share/P" has two and is not. The lower bound covers paths that share less than the
    // server name.
    const qsizetype counted = share ? std::max<qsizetype>(0, common - 3) : common;
    if (counted < minimumRootParts)
        return {};
    return first.mid(0, common).join(QLatin1Char('/'));
}

bool DoorScheduleImport::isCandidateName(const QString& fileName)
{
    const QString name = fileName.toLower();
    return name.endsWith(QStringLiteral(".xlsx")) && !name.startsWith(QLatin1Char('~')) &&
           (name.contains(QStringLiteral("tür")) || name.contains(QStringLiteral("tuer")));
}

QStringList DoorScheduleImport::findFiles(const QStringList& planPaths, const std::atomic<bool>* cancelled)
{
    const QString root = projectRoot(planPaths);
    if (root.isEmpty())
        return {};
    QStringList found;
    QSet<QString> listed;
    QStringList pending{root};
    // One folder at a time, so that no link is entered whatever the platform counts as one.
    while (!pending.isEmpty() && found.size() < maximumFiles) {
        // Checked once per folder, so a cancel takes effect after the current folder is listed.
        if (cancelled && cancelled->load())
            break;
        const QString folder = pending.takeLast();
        // The canonical path is the same by whichever route a folder is reached, and it is empty
        // when the folder no longer exists.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // A folder that cannot be listed, or one reached a second time, ends the search.
        if (canonical.isEmpty() || listed.contains(canonical) || !QDir(folder).isReadable())
            break;
        listed.insert(canonical);
        // Hidden entries count: the lock files of an open workbook are hidden on Windows.
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        while (entries.hasNext() && found.size() < maximumFiles) {
            const QFileInfo info = entries.nextFileInfo();
            // Links have to be sorted out before isDir() and isFile(), which look at the target of
            // a symbolic link.
            if (info.isSymLink() || info.isJunction())
                continue;
            if (info.isDir())
                pending.append(info.filePath());
            else if (info.isFile() && isCandidateName(info.fileName()))
                found.append(info.filePath());
        }
    }
    // Whole paths are compared, so folder names decide before file names. The limit has already
    // been applied, so which files make the cut depends on the listing order and not on this sort.
    std::sort(found.begin(), found.end(), std::greater<QString>());
    return found;
}

std::optional<DoorSchedule> DoorScheduleImport::readWorkbook(const QString& path)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(path);
    const QStringList sheets = XlsxReader::sheetNames(archive);
    // Without any sheet names the reader gets one try with no name given.
    if (sheets.isEmpty()) {
        std::optional<DoorSchedule> schedule = DoorSchedule::parse(XlsxReader::rows(archive, std::nullopt));
        return hasEntries(schedule) ? schedule : std::nullopt;
    }
    for (const QString& sheet : sheets) {
        std::optional<DoorSchedule> schedule = DoorSchedule::parse(XlsxReader::rows(archive, sheet));
        if (hasEntries(schedule))
            return schedule;
    }
    return std::nullopt;
}

// Example: "A-U104.T01" becomes "door-a-u104-t01", and "1.02 / T1" becomes "door-1-02-t1" because
// inRun lets a run add one dash only. Umlauts are outside a-z and turn into dashes. Different
// numbers can share an id, and apply matches by identifier instead.
QString DoorScheduleImport::openingId(const QString& number)
{
    QString id = QStringLiteral("door-");
    bool inRun = false;
    for (const QChar c : number.toLower()) {
        const bool kept =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (kept)
            id += c;
        else if (!inRun)
            id += QLatin1Char('-');
        inRun = !kept;
    }
    return id;
}

// The number decides first, so "1.02.F3" is a window whatever its elements say. Otherwise fixed
// glazing makes a window unless the text also mentions a door.
bool DoorScheduleImport::isWindow(const DoorScheduleEntry& entry)
{
    static const QRegularExpression windowNumber(QStringLiteral("\\.(?:IF|F)\\d"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (windowNumber.match(entry.number).hasMatch())
        return true;
    const QString elements = entry.elements.toLower();
    return elements.contains(QStringLiteral("fixverglasung")) && !elements.contains(QStringLiteral("tür"));
}

bool DoorScheduleImport::isClosed(const DoorScheduleEntry& entry)
{
    return entry.elements.trimmed().toLower() == QStringLiteral("geschlossen");
}

RoomOpening DoorScheduleImport::openingOf(const DoorScheduleEntry& entry, const QString& fileName)
{
    RoomOpening opening;
    opening.id = openingId(entry.number);
    opening.kind = isWindow(entry) ? QStringLiteral("Fenster") : QStringLiteral("Tür");
    // A missing size becomes 0, which also makes the opening's area 0; the remark below tells the
    // user to fill it in.
    opening.widthMeters = entry.widthMeters.value_or(0);
    opening.heightMeters = entry.heightMeters.value_or(0);
    opening.component = entry.elements;
    opening.type = entry.type;
    opening.identifier = entry.number;
    opening.soundInsulationDb = entry.soundInsulationDb;
    opening.count = 1;

    // The parts that apply are joined in this order, for example "Türliste list.xlsx ·
    // Rohbaulichte · EI30".
    QStringList remark{fileName.isEmpty() ? QStringLiteral("Türliste") : QStringLiteral("Türliste ") + fileName};
    if (!entry.sizeSource.isEmpty())
        remark << entry.sizeSource;
    if (!entry.widthMeters || !entry.heightMeters)
        remark << QStringLiteral("Maß fehlt – bitte ergänzen");
    if (!entry.fireRating.isEmpty())
        remark << entry.fireRating;
    opening.remark = remark.join(QStringLiteral(" · "));
    return opening;
}

DoorScheduleApplication DoorScheduleImport::apply(PlanStateDocument& document, const DoorSchedule& schedule,
                                                  const QString& fileName)
{
    // The vectors keep their size below, so the pointers stay valid for this call.
    QHash<QString, std::vector<ZarnRoom*>> roomsByKey;
    // Rooms with the same number on several plans end up under one key, so one entry reaches all
    // of them. Rooms without a number are left out and can never match.
    for (auto& [path, rooms] : document.roomsByPlan) {
        if (!rooms)
            continue;
        for (ZarnRoom& room : *rooms) {
            const QString key = roomKey(room.number);
            if (!key.isEmpty())
                roomsByKey[key].push_back(&room);
        }
    }

    DoorScheduleApplication result;
    for (const DoorScheduleEntry& entry : schedule.entries) {
        // Comes before the room lookup, so a closed entry does not show up as unmatched either.
        if (isClosed(entry))
            continue;
        const QString key = roomKey(entry.roomNumber);
        const auto rooms = roomsByKey.constFind(key);
        if (key.isEmpty() || rooms == roomsByKey.constEnd()) {
            ++result.counts.unmatched;
            continue;
        }
        const RoomOpening opening = openingOf(entry, fileName);
        const QString identifier = entry.number.trimmed().toLower();
        for (ZarnRoom* room : *rooms) {
            // Removing before appending is what makes a repeated import replace instead of add. If
            // a list holds a number twice, the later row stays. The new opening is unplaced, so a
            // wall position held by the old one is not carried over.
            room->openings.removeIf(
                [&identifier](const RoomOpening& o) { return o.identifier.trimmed().toLower() == identifier; });
            room->openings.append(opening);
        }
        result.touchedRoomKeys.insert(key);
        // Counted once per entry, however many rooms received it.
        if (opening.kind == QStringLiteral("Fenster"))
            ++result.counts.windows;
        else
            ++result.counts.doors;
    }
    result.counts.rooms = int(result.touchedRoomKeys.size());
    return result;
}

QString DoorScheduleImport::summary(const DoorSchedule& schedule, const DoorScheduleCounts& counts)
{
    // The first figure covers the whole list, closed and unmatched entries included, so doors and
    // windows together can come to less. The count without size below covers the whole list too.
    QString text = QStringLiteral("Liste: %1 Einträge · %2 Türen und %3 Fenster in %4 Räumen eingetragen")
                       .arg(schedule.entries.size())
                       .arg(counts.doors)
                       .arg(counts.windows)
                       .arg(counts.rooms);
    if (counts.unmatched >= 1)
        text += QStringLiteral(" · %1 ohne passenden Raum im Plan").arg(counts.unmatched);
    if (const int withoutSize = schedule.withoutSize(); withoutSize >= 1)
        text += QStringLiteral(" · %1 ohne Maß (bitte ergänzen)").arg(withoutSize);
    return text;
}

QString DoorScheduleImport::noListMessage()
{
    return QStringLiteral("In dieser Excel-Datei wurde keine Tür- oder Fensterliste gefunden (Spalte „Türnummer“/"
                          "„Fensternummer“, z. B. „A-U104.T01“).");
}
