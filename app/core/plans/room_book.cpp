/*
 * Merges the room stamps of many plans into one entry per room number. build visits the plans from
 * highest to lowest priority: the first stamp of a number creates the entry, and later ones fill
 * its gaps, add their plan as a source and may flag a differing area. The entries are then sorted,
 * and groups relies on that order for its headings.
 */
#include "core/plans/room_book.h"

#include "core/plans/plan_file_name.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// House and level are settled here for good, as merge does not touch them: the number's own codes
// win over the plan's details. A level code that PlanFileName cannot translate is kept as it
// stands.
RoomBookEntry newEntry(const QString& number, const PlanRoomStamp& stamp, const RoomBookSource& source)
{
    RoomBookEntry entry;
    entry.number = number;
    entry.name = stamp.name;
    entry.area = stamp.area;
    entry.clearHeight = stamp.clearHeight;
    entry.wallFinish = stamp.wallFinish;
    entry.ceilingFinish = stamp.ceilingFinish;
    entry.floorFinish = stamp.floorFinish;
    entry.sources = {source.label};
    // A number such as "A-E012" names its own house and level, whichever plan shows it.
    const QString house = stamp.houseCode();
    entry.house = house.isEmpty() ? source.house : house;
    const QString code = stamp.levelCode();
    entry.level = code.isEmpty() ? source.level : PlanFileName::levelForCode(code).value_or(code);
    return entry;
}

// Fills gaps but never overwrites, so the values of the plan visited first stay. That makes the
// priority order in build decisive.
void merge(RoomBookEntry& entry, const PlanRoomStamp& stamp, const RoomBookSource& source)
{
    if (!entry.sources.contains(source.label))
        entry.sources.append(source.label);
    // The difference is relative to the area already held, and an area of zero or less counts as
    // unknown. Against 20.0, an area of 20.3 is a conflict (1.5 %) and 20.15 is not (0.75 %).
    if (entry.area > 0 && stamp.area > 0 && std::abs(entry.area - stamp.area) / entry.area > 0.01)
        entry.areaConflict = true;
    if (entry.name.isEmpty())
        entry.name = stamp.name;
    if (entry.area <= 0)
        entry.area = stamp.area;
    if (!entry.clearHeight)
        entry.clearHeight = stamp.clearHeight;
    if (entry.wallFinish.isEmpty())
        entry.wallFinish = stamp.wallFinish;
    if (entry.ceilingFinish.isEmpty())
        entry.ceilingFinish = stamp.ceilingFinish;
    if (entry.floorFinish.isEmpty())
        entry.floorFinish = stamp.floorFinish;
}

} // namespace

RoomBook RoomBook::build(const QList<RoomBookSource>& sources)
{
    // Stable, so plans of equal priority keep the caller's order.
    QList<RoomBookSource> ordered = sources;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const RoomBookSource& a, const RoomBookSource& b) { return a.priority > b.priority; });

    RoomBook book;
    QHash<QString, qsizetype> byKey;
    for (const RoomBookSource& source : ordered) {
        for (const PlanRoomStamp& stamp : source.stamps) {
            const QString number = stamp.number.trimmed();
            if (number.isEmpty()) {
                // Counts stamps, not rooms: the same unnumbered room on three plans adds three.
                ++book.m_withoutNumber;
                continue;
            }
            // "e012" and "E012" are one room; the entry keeps the spelling of the first stamp.
            const QString key = number.toUpper();
            const auto it = byKey.constFind(key);
            if (it == byKey.constEnd()) {
                // Stores a position because append may move the entries in memory. The sort below
                // makes these positions stale, so no lookup may follow it.
                byKey.insert(key, book.m_entries.size());
                book.m_entries.append(newEntry(number, stamp, source));
            } else {
                merge(book.m_entries[*it], stamp, source);
            }
        }
    }

    // An empty house sorts first. Numbers compare as text, so "E10" comes before "E2".
    std::stable_sort(book.m_entries.begin(), book.m_entries.end(), [](const RoomBookEntry& a, const RoomBookEntry& b) {
        if (a.house != b.house)
            return a.house < b.house;
        const int levelA = levelOrder(a.level);
        const int levelB = levelOrder(b.level);
        if (levelA != levelB)
            return levelA < levelB;
        return a.number < b.number;
    });
    return book;
}

// Looks titles up instead of comparing neighbours, because rooms of one level need not be
// adjacent: two unknown labels share the order 50 and are then mixed by room number.
std::vector<RoomBook::Group> RoomBook::groups() const
{
    std::vector<Group> groups;
    QHash<QString, size_t> byTitle;
    for (const RoomBookEntry& entry : m_entries) {
        const QString title =
            (entry.house.isEmpty() ? QStringLiteral("Ohne Haus") : QStringLiteral("Haus ") + entry.house) +
            QStringLiteral(" · ") + (entry.level.isEmpty() ? QStringLiteral("ohne Geschoss") : entry.level);
        const auto it = byTitle.constFind(title);
        if (it == byTitle.constEnd()) {
            byTitle.insert(title, groups.size());
            groups.emplace_back(title, QList<RoomBookEntry>{entry});
        } else {
            groups[*it].second.append(entry);
        }
    }
    return groups;
}

// A room counts once however many plans show it; with an area conflict, the area recorded first is
// used.
double RoomBook::totalArea() const
{
    double sum = 0;
    for (const RoomBookEntry& entry : m_entries)
        sum += entry.area;
    return sum;
}

int RoomBook::levelOrder(const QString& level)
{
    QString label = level.toUpper();
    label.remove(QLatin1Char(' '));
    if (label == QLatin1String("EG"))
        return 0;
    if (label == QLatin1String("UG"))
        return -1;
    if (label == QLatin1String("DG"))
        return 99;
    // Takes a single digit, so "2. UG" gives -2 after the space is removed, while "10.OG" falls
    // through to 50.
    static const QRegularExpression numbered(QStringLiteral("^(\\d)\\.(OG|UG)$"));
    const QRegularExpressionMatch match = numbered.match(label);
    if (match.hasMatch()) {
        const int digit = match.captured(1).toInt();
        return match.captured(2) == QLatin1String("OG") ? digit : -digit;
    }
    // Places unknown labels above the numbered floors and below DG.
    return 50;
}
