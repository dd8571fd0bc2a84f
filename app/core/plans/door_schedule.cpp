/*
 * Turns the rows of one spreadsheet sheet into door and window entries. The parse looks for a
 * header cell near the top, resolves the header words to column indexes once and reads each later
 * row through that mapping. A row counts as an entry by the shape of its number alone, so titles,
 * blank rows and totals drop out without ending the list. A column that was not found stays -1 and
 * reads as empty text, which leaves its field unset.
 */
#include "core/plans/door_schedule.h"

#include <QRegularExpression>

namespace {

// How far down a sheet the header row may stand.
constexpr qsizetype headerSearchRows = 60;

// Anchored at the start only, so longer headings such as "Türnummer neu" match too. The caller
// trims the cell first, because a leading blank would defeat the anchor.
const QRegularExpression& headerPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(türnummer|tuernummer|fensternummer)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Millimetres, width first; a capital X is not a separator.
const QRegularExpression& sizePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{3,5})\\s*[/x×]\\s*(\\d{3,5})\\s*$"));
    return pattern;
}

// Group 1 is everything before the final door or window suffix: "1.02.T1" gives "1.02" and
// "A-U104.T01a" gives "A-U104". Dots within the room number do no harm, as the suffix has to reach
// the end of the text.
const QRegularExpression& roomOfDoorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(.+?)\\.(?:T|IF|F)\\d+[A-Za-z]?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Takes the two digits directly before the unit, so "32-37 dB" yields 37.
const QRegularExpression& soundPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\d{2})\\s*dB"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Column indexes into a row, -1 for a heading the sheet does not have.
struct Columns {
    int number = -1;
    int type = -1;
    int elements = -1;
    int shellOpening = -1;
    int frameOutside = -1;
    int fire = -1;
    int sound = -1;
};

// The first header cell, left to right, starting with one of the words; -1 when none does.
int columnOf(const QStringList& headers, const QStringList& words)
{
    for (qsizetype i = 0; i < headers.size(); ++i)
        for (const QString& word : words)
            if (headers[i].startsWith(word))
                return int(i);
    return -1;
}

Columns columnsOf(const QStringList& headerRow)
{
    QStringList headers;
    // The words below are lower case and compared as prefixes, so the headings are folded first.
    // simplified() also turns a line break inside a heading into a single blank.
    for (const QString& cell : headerRow)
        headers << cell.toLower().simplified();
    Columns c;
    c.number =
        columnOf(headers, {QStringLiteral("türnummer"), QStringLiteral("tuernummer"), QStringLiteral("fensternummer")});
    c.type = columnOf(headers, {QStringLiteral("türtyp"), QStringLiteral("tuertyp")});
    c.elements = columnOf(headers, {QStringLiteral("elemente")});
    c.shellOpening = columnOf(headers, {QStringLiteral("rohbaulichte"), QStringLiteral("rbl")});
    c.frameOutside = columnOf(headers, {QStringLiteral("stockaussen"), QStringLiteral("stockaußen")});
    c.fire = columnOf(headers, {QStringLiteral("brand")});
    c.sound = columnOf(headers, {QStringLiteral("r'w"), QStringLiteral("rw"), QStringLiteral("schall")});
    return c;
}

// A row may be shorter than the header row; a missing cell and a missing column both read as
// empty.
QString cell(const QStringList& row, int column)
{
    return column >= 0 && column < row.size() ? row[column].trimmed() : QString();
}

std::optional<DoorScheduleEntry> entryOf(const QStringList& row, const Columns& columns)
{
    DoorScheduleEntry entry;
    entry.number = cell(row, columns.number);
    if (entry.number.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch room = roomOfDoorPattern().match(entry.number);
    if (!room.hasMatch())
        return std::nullopt;
    entry.roomNumber = room.captured(1);

    // The order is the preference: the frame size is used only where the shell opening does not
    // parse. With "-" in the first column and "1000x2100" in the second, the entry gets 1.0 m by
    // 2.1 m and the second source.
    const std::pair<int, QString> sizeColumns[] = {{columns.shellOpening, QStringLiteral("Rohbaulichte")},
                                                   {columns.frameOutside, QStringLiteral("Stockaußenmaß")}};
    for (const auto& [column, source] : sizeColumns) {
        const QRegularExpressionMatch size = sizePattern().match(cell(row, column));
        if (!size.hasMatch())
            continue;
        entry.widthMeters = size.captured(1).toDouble() / 1000;
        entry.heightMeters = size.captured(2).toDouble() / 1000;
        entry.sizeSource = source;
        break;
    }

    const QRegularExpressionMatch sound = soundPattern().match(cell(row, columns.sound));
    if (sound.hasMatch())
        entry.soundInsulationDb = sound.captured(1).toDouble();

    entry.type = cell(row, columns.type);
    entry.elements = cell(row, columns.elements);
    const QString fire = cell(row, columns.fire);
    // Dashes are placeholders for no rating and leave the field empty.
    if (fire != u"-" && fire != u"---")
        entry.fireRating = fire;
    return entry;
}

} // namespace

int DoorSchedule::withoutSize() const
{
    int count = 0;
    for (const DoorScheduleEntry& entry : entries)
        if (!entry.widthMeters || !entry.heightMeters)
            ++count;
    return count;
}

std::optional<DoorSchedule> DoorSchedule::parse(const QList<QStringList>& rows)
{
    qsizetype header = -1;
    // The inner break leaves only the cells of one row; the test on header is what ends the search
    // over the rows.
    for (qsizetype i = 0; i < std::min(rows.size(), headerSearchRows) && header < 0; ++i)
        for (const QString& value : rows[i])
            if (headerPattern().match(value.trimmed()).hasMatch()) {
                header = i;
                break;
            }
    if (header < 0)
        return std::nullopt;

    const Columns columns = columnsOf(rows[header]);
    DoorSchedule schedule;
    // A heading repeated further down is skipped like other rows without a number, since
    // "Türnummer" has no room suffix.
    for (qsizetype i = header + 1; i < rows.size(); ++i)
        if (std::optional<DoorScheduleEntry> entry = entryOf(rows[i], columns))
            schedule.entries << *std::move(entry);
    return schedule;
}
