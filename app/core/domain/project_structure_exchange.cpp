#include "core/domain/project_structure_exchange.h"

#include "core/domain/id_factory.h"
#include "core/domain/project_package.h"
#include "core/files/xlsx_reader.h"
#include "core/files/zip_writer.h"
#include "core/security/csv_safe.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

using Row = ProjectStructureExchange::Row;

// The columns an import reads, in the order a missing one is reported, and where each lands.
struct Column {
    QString header;
    QString Row::*field;
};

const QList<Column>& importColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("Haus-ID"), &Row::buildingId},    {QStringLiteral("Haus / Objekt"), &Row::buildingCode},
        {QStringLiteral("Hausname"), &Row::buildingName}, {QStringLiteral("Geschoss-ID"), &Row::levelId},
        {QStringLiteral("Geschoss"), &Row::levelCode},    {QStringLiteral("Geschossname"), &Row::levelName},
        {QStringLiteral("Raum-ID"), &Row::roomId},        {QStringLiteral("Raumnummer"), &Row::roomNumber},
        {QStringLiteral("Raumname"), &Row::roomName},     {QStringLiteral("Nutzung"), &Row::usage},
    };
    return columns;
}

const QByteArray xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Control characters other than tab and line breaks cannot stand in XML 1.0 at all: one of them
// would make the whole sheet unreadable, so they are left out.
bool xmlForbidden(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

QString xmlText(const QString& text)
{
    QString result = text;
    if (std::any_of(result.cbegin(), result.cend(), xmlForbidden))
        result.removeIf(xmlForbidden);
    result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    result.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    result.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return result;
}

QByteArray worksheet(const QList<QStringList>& rows)
{
    QString xml;
    xml.reserve(rows.size() * 1400);
    xml += QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    QStringList letters;
    for (int row = 0; row < rows.size(); ++row) {
        const QString number = QString::number(row + 1);
        xml += QStringLiteral("<row r=\"") + number + QStringLiteral("\">");
        const QStringList& cells = rows[row];
        for (int column = 0; column < cells.size(); ++column) {
            if (letters.size() <= column)
                letters.append(ProjectStructureExchange::columnLetters(column + 1));
            xml += QStringLiteral("<c r=\"") + letters[column] + number +
                   QStringLiteral("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + xmlText(cells[column]) +
                   QStringLiteral("</t></is></c>");
        }
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData></worksheet>");
    return xmlDeclaration + xml.toUtf8();
}

// Splits CSV text into rows as it arrives: lines end at CR LF, LF or CR (also where a piece
// ends between CR and LF), blank lines are dropped, and the rows' cells together stay within
// the limit, so no file makes more cells than the spreadsheet reader would.
class CsvRowCollector {
public:
    explicit CsvRowCollector(qint64 cellLimit) : m_cellLimit(cellLimit) {}

    void add(QStringView text)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == u'\n' && m_afterCr) {
                m_afterCr = false;
                start = i + 1;
                continue;
            }
            m_afterCr = false;
            if (ch != u'\r' && ch != u'\n')
                continue;
            if (m_line.isEmpty()) {
                takeLine(text.sliced(start, i - start));
            } else {
                m_line += text.sliced(start, i - start);
                takeLine(m_line);
                m_line.resize(0);
            }
            m_afterCr = ch == u'\r';
            start = i + 1;
        }
        m_line += text.sliced(start);
    }

    QList<QStringList> finish()
    {
        takeLine(m_line);
        m_line.clear();
        return std::move(m_rows);
    }

private:
    void takeLine(QStringView line)
    {
        if (line.trimmed().isEmpty())
            return;
        QStringList cells = ProjectStructureExchange::parseCsvRow(line);
        m_cells += cells.size();
        if (m_cells > m_cellLimit)
            throw ZarnError(XlsxReader::cellLimitMessage(m_cellLimit));
        // A room list repeats project, building and level in every row: such a cell shares the
        // text of the row before instead of holding a copy.
        if (!m_rows.isEmpty()) {
            const QStringList& previous = m_rows.constLast();
            for (qsizetype c = 0; c < std::min(cells.size(), previous.size()); ++c) {
                if (cells[c] == previous[c])
                    cells[c] = previous[c];
            }
        }
        m_rows.append(std::move(cells));
    }

    qint64 m_cellLimit;
    qint64 m_cells = 0;
    QList<QStringList> m_rows;
    QString m_line;
    bool m_afterCr = false;
};

ZarnError notUtf8()
{
    return ZarnError(QStringLiteral("Die Datei ist kein gültiger UTF-8-Text."));
}

// A fresh id for an entry the file brings without one.
QString newId(const char* kind, const ProjectStructure& structure)
{
    return QString::fromLatin1(kind) + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros()) +
           QLatin1Char('-') + QString::number(structure.buildings.size()) + QLatin1Char('-') +
           QString::number(ZarnClock::nowMillis() % 1000);
}

// The key a code or room number is matched by: its characters case-folded one by one, as the
// comparison ignoring case folds them.
QString foldedKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1]));
            key.append(QChar::fromUcs4(folded));
            ++i;
        } else {
            key.append(QChar(QChar::toCaseFolded(unit.unicode())));
        }
    }
    return key;
}

// Where a list's entries are by exact id and by folded code, for look-ups that find the first
// entry in list order as a scan of the list would. Ids never change and entries are only
// appended, so an id keeps its first position, and the index can view the entries' own id
// texts for the span of a merge; the codes, which rows change, are indexed only once a row looks
// one up.
template <typename Entry> class EntryIndex {
public:
    EntryIndex(const QList<Entry>& entries, QString Entry::*code) : m_code(code)
    {
        m_ids.reserve(entries.size());
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            m_ids.insert(QStringView(entries[i].id), int(i));
    }

    // By exact id when the row has one, else the first entry with the code ignoring case; -1 for none.
    int find(const QList<Entry>& entries, const QString& id, const QString& code)
    {
        if (!id.isEmpty())
            return m_ids.value(QStringView(id), -1);
        if (!m_codesIndexed) {
            m_codes.reserve(entries.size());
            for (qsizetype i = 0; i < entries.size(); ++i)
                m_codes[foldedKey(entries[i].*m_code)].push_back(int(i));
            m_codesIndexed = true;
        }
        const auto found = m_codes.constFind(foldedKey(code));
        return found == m_codes.constEnd() || found->empty() ? -1 : found->front();
    }

    // The entry appended to the list at position.
    void add(int position, const Entry& entry)
    {
        // The entry's id text moves into the list with it.
        if (!m_ids.contains(QStringView(entry.id)))
            m_ids.insert(QStringView(entry.id), position);
        if (m_codesIndexed)
            m_codes[foldedKey(entry.*m_code)].push_back(position);
    }

    void recode(int position, const QString& before, const QString& after)
    {
        if (!m_codesIndexed || before == after)
            return;
        QString from = foldedKey(before);
        QString to = foldedKey(after);
        if (from == to)
            return;
        std::vector<int>& old = m_codes[from];
        old.erase(std::find(old.begin(), old.end(), position));
        std::vector<int>& now = m_codes[to];
        now.insert(std::lower_bound(now.begin(), now.end(), position), position);
    }

private:
    QString Entry::*m_code;
    QHash<QStringView, int> m_ids;
    QHash<QString, std::vector<int>> m_codes;
    bool m_codesIndexed = false;
};

// The position of the found or new building or level; a non-empty code or name from the row
// replaces the entry's.
template <typename Entry>
int mergeEntry(QList<Entry>& entries, EntryIndex<Entry>& index, const char* kind, const ProjectStructure& structure,
               const QString& id, const QString& code, const QString& name)
{
    if (const int found = index.find(entries, id, code); found >= 0) {
        // An unchanged entry is only read, so a list shared with the structure before the
        // import stays shared.
        const Entry& current = std::as_const(entries)[found];
        const bool recode = !code.isEmpty() && current.code != code;
        const bool rename = !name.isEmpty() && current.name != name;
        if (recode || rename) {
            Entry& entry = entries[found];
            if (recode) {
                index.recode(found, entry.code, code);
                entry.code = code;
            }
            if (rename)
                entry.name = name;
        }
        return found;
    }
    Entry entry;
    entry.id = id.isEmpty() ? newId(kind, structure) : id;
    entry.code = code.isEmpty() ? name : code;
    entry.name = name.isEmpty() ? code : name;
    const int position = int(entries.size());
    index.add(position, entry);
    entries.append(std::move(entry));
    return position;
}

} // namespace

const QStringList& ProjectStructureExchange::headers()
{
    static const QStringList texts{
        QStringLiteral("Projekt-ID"),  QStringLiteral("Projekt-Nr."),   QStringLiteral("Projektname"),
        QStringLiteral("Haus-ID"),     QStringLiteral("Haus / Objekt"), QStringLiteral("Hausname"),
        QStringLiteral("Geschoss-ID"), QStringLiteral("Geschoss"),      QStringLiteral("Geschossname"),
        QStringLiteral("Raum-ID"),     QStringLiteral("Raumnummer"),    QStringLiteral("Raumname"),
        QStringLiteral("Nutzung"),
    };
    return texts;
}

QList<QStringList> ProjectStructureExchange::exportRows(const ProjectInfo& project, const ProjectStructure& structure)
{
    QList<QStringList> rows{headers()};
    const QStringList projectCells{project.id, project.number, project.name};
    for (const BuildingInfo& building : structure.buildings) {
        const QStringList buildingCells = projectCells + QStringList{building.id, building.code, building.name};
        if (building.levels.isEmpty())
            rows.append(buildingCells + QStringList(7));
        for (const LevelInfo& level : building.levels) {
            const QStringList levelCells = buildingCells + QStringList{level.id, level.code, level.name};
            if (level.rooms.isEmpty())
                rows.append(levelCells + QStringList(4));
            for (const RoomInfo& room : level.rooms)
                rows.append(levelCells + QStringList{room.id, room.number, room.name, room.usage});
        }
    }
    return rows;
}

QString ProjectStructureExchange::suggestedFileName(const ProjectInfo& project, Format format)
{
    return QStringLiteral("ZARNOVA_") + ProjectPackage::safeName(project.number) +
           (format == Format::csv ? QStringLiteral("_Raumliste.csv") : QStringLiteral("_Raumliste.xlsx"));
}

QString ProjectStructureExchange::csvCell(const QString& text)
{
    QString guarded = CsvSafe::text(text);
    guarded.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + guarded + QLatin1Char('"');
}

QByteArray ProjectStructureExchange::csvBytes(const ProjectInfo& project, const ProjectStructure& structure)
{
    QStringList lines;
    for (const QStringList& row : exportRows(project, structure)) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString& cell : row)
            cells.append(csvCell(cell));
        lines.append(cells.join(QLatin1Char(';')));
    }
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray ProjectStructureExchange::xlsxBytes(const ProjectInfo& project, const ProjectStructure& structure)
{
    static const QByteArray contentTypes =
        xmlDeclaration +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>";
    static const QByteArray packageRelations =
        xmlDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                         "Target=\"xl/workbook.xml\"/></Relationships>";
    static const QByteArray workbook =
        xmlDeclaration + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<sheets><sheet name=\"Projektstruktur\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    static const QByteArray workbookRelations =
        xmlDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                         "Target=\"worksheets/sheet1.xml\"/></Relationships>";

    ZipWriter zip;
    zip.addFile(QStringLiteral("[Content_Types].xml"), contentTypes);
    zip.addFile(QStringLiteral("_rels/.rels"), packageRelations);
    zip.addFile(QStringLiteral("xl/workbook.xml"), workbook);
    zip.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelations);
    zip.addFile(QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(exportRows(project, structure)),
                ZipWriter::Method::fastDeflate);
    return zip.finish();
}

QString ProjectStructureExchange::columnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QStringList ProjectStructureExchange::parseCsvRow(QStringView line)
{
    QStringList cells;
    // One buffer for all cells, and each cell copied out at its own length: a list of many rows
    // keeps no spare capacity per cell.
    QString cell;
    cell.reserve(line.size());
    const auto endCell = [&] {
        cells.append(QStringView(cell).trimmed().toString());
        cell.resize(0);
    };
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (ch == QLatin1Char('"')) {
            if (quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cell += ch;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (ch == QLatin1Char(';') && !quoted) {
            endCell();
        } else {
            cell += ch;
        }
    }
    endCell();
    return cells;
}

QList<QStringList> ProjectStructureExchange::csvRows(const QByteArray& bytes)
{
    // The decoder drops a leading byte order mark itself.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw notUtf8();
    CsvRowCollector rows(CsvLimits().cells);
    rows.add(text);
    return rows.finish();
}

QList<QStringList> ProjectStructureExchange::csvRowsOfFile(const QString& path)
{
    return csvRowsOfFile(path, CsvLimits());
}

QList<QStringList> ProjectStructureExchange::csvRowsOfFile(const QString& path, const CsvLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei konnte nicht gelesen werden: ") + file.errorString());
    const auto tooLarge = [&] {
        return ZarnError(QStringLiteral("Die CSV-Datei ist zu groß: Sie umfasst mehr als %1 Byte.")
                             .arg(QLocale(QLocale::German).toString(limits.bytes)));
    };
    if (file.size() > limits.bytes)
        throw tooLarge();
    constexpr qint64 pieceSize = 1 << 20;
    QStringDecoder decoder(QStringDecoder::Utf8);
    CsvRowCollector rows(limits.cells);
    qint64 total = 0;
    for (;;) {
        const QByteArray piece = file.read(pieceSize);
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw ZarnError(QStringLiteral("Die Datei konnte nicht gelesen werden: ") + file.errorString());
            break;
        }
        // A file that grows while it is read, or a device without size, meets the limit here.
        total += piece.size();
        if (total > limits.bytes)
            throw tooLarge();
        const QString text = decoder(piece);
        if (decoder.hasError())
            throw notUtf8();
        rows.add(text);
    }
    return rows.finish();
}

ProjectStructureExchange::Format ProjectStructureExchange::formatOf(const QString& path)
{
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? Format::xlsx : Format::csv;
}

ProjectStructureExchange::Import ProjectStructureExchange::readFile(const QString& path)
{
    const Format format = formatOf(path);
    if (format == Format::xlsx) {
        QList<QStringList> rows = XlsxReader::firstSheetPartRowsOfFile(path);
        // A row element without cells is no line of the list.
        rows.removeIf([](const QStringList& row) { return row.isEmpty(); });
        return prepare(rows, format);
    }
    return prepare(csvRowsOfFile(path), format);
}

ProjectStructureExchange::Import ProjectStructureExchange::prepare(const QList<QStringList>& rows, Format format)
{
    if (rows.size() < 2)
        throw ZarnError(QStringLiteral("Die Datei enthält keine Datenzeilen."));
    QStringList header;
    header.reserve(rows.first().size());
    for (const QString& cell : rows.first())
        header.append(cell.trimmed());
    QList<qsizetype> positions;
    for (const Column& column : importColumns()) {
        const qsizetype at = header.indexOf(column.header);
        if (at < 0)
            throw ZarnError(QStringLiteral("Spalte „") + column.header + QStringLiteral("“ fehlt."));
        positions.append(at);
    }

    Import result;
    result.format = format;
    QSet<QString> buildings;
    QSet<QString> levels;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& cells = rows[r];
        if (std::all_of(cells.begin(), cells.end(), [](const QString& cell) { return cell.trimmed().isEmpty(); }))
            continue;
        Row row;
        for (qsizetype c = 0; c < positions.size(); ++c)
            row.*importColumns()[c].field = cells.value(positions[c]).trimmed();
        result.rows.append(row);

        if (row.buildingId.isEmpty() && row.buildingCode.isEmpty())
            continue;
        const QString buildingKey =
            row.buildingId.isEmpty() ? QStringLiteral("code:") + row.buildingCode : row.buildingId;
        buildings.insert(buildingKey);
        if (!row.levelId.isEmpty() || !row.levelCode.isEmpty())
            levels.insert(buildingKey + QLatin1Char('/') +
                          (row.levelId.isEmpty() ? QStringLiteral("code:") + row.levelCode : row.levelId));
        if (!row.roomId.isEmpty() || !row.roomNumber.isEmpty() || !row.roomName.isEmpty())
            ++result.counts.rooms;
    }
    if (result.rows.isEmpty())
        throw ZarnError(QStringLiteral("Keine importierbaren Zeilen gefunden."));
    result.counts.buildings = int(buildings.size());
    result.counts.levels = int(levels.size());
    return result;
}

QString ProjectStructureExchange::countsText(const Counts& counts)
{
    return QString::number(counts.buildings) + QStringLiteral(" Häuser / Objekte · ") + QString::number(counts.levels) +
           QStringLiteral(" Geschosse · ") + QString::number(counts.rooms) + QStringLiteral(" Räume erkannt.");
}

QString ProjectStructureExchange::formatText(Format format)
{
    return (format == Format::xlsx ? QStringLiteral("XLSX-Datei erkannt.") : QStringLiteral("CSV-Datei erkannt.")) +
           QStringLiteral(" Bestehende Einträge werden über ihre IDs erkannt; neue Einträge werden ergänzt und "
                          "vorhandene aktualisiert.");
}

QString ProjectStructureExchange::importedText(Format format)
{
    return format == Format::xlsx ? QStringLiteral("XLSX-Projektstruktur erfolgreich importiert.")
                                  : QStringLiteral("CSV-Projektstruktur erfolgreich importiert.");
}

void ProjectStructureExchange::merge(ProjectStructure& structure, const QList<Row>& rows)
{
    // Entries keep their positions (nothing is removed or reordered), so the indexes of the
    // levels and rooms are kept by position, each made when a row first reaches its list.
    EntryIndex<BuildingInfo> buildings(structure.buildings, &BuildingInfo::code);
    std::unordered_map<qint64, EntryIndex<LevelInfo>> levels;
    std::unordered_map<qint64, EntryIndex<RoomInfo>> rooms;
    const auto indexOf = [](auto& indexes, qint64 key, const auto& list, auto code) -> auto&
    {
        auto found = indexes.find(key);
        if (found == indexes.end())
            found = indexes.emplace(key, typename std::decay_t<decltype(indexes)>::mapped_type(list, code)).first;
        return found->second;
    };
    // A room list repeats its building and level on every row, and the file's reader lets such
    // cells share the row before's text: a row that repeats the row before's building (or level)
    // finds what that row found, since a look-up by id or code finds the same entry again.
    const Row* before = nullptr;
    int beforeBuilding = -1;
    int beforeLevel = -1;
    for (const Row& row : rows) {
        const Row* last = std::exchange(before, nullptr);
        const int lastBuilding = std::exchange(beforeBuilding, -1);
        const int lastLevel = std::exchange(beforeLevel, -1);
        if (row.buildingId.isEmpty() && row.buildingCode.isEmpty())
            continue;
        const bool sameBuilding = last && lastBuilding >= 0 && row.buildingId == last->buildingId &&
                                  row.buildingCode == last->buildingCode && row.buildingName == last->buildingName;
        const int b = sameBuilding ? lastBuilding
                                   : mergeEntry(structure.buildings, buildings, "building", structure, row.buildingId,
                                                row.buildingCode, row.buildingName);
        before = &row;
        beforeBuilding = b;
        if (row.levelId.isEmpty() && row.levelCode.isEmpty() && row.levelName.isEmpty())
            continue;
        // Lists are taken for writing only where a row adds or changes an entry, so rows that
        // match the structure copy nothing.
        QList<LevelInfo>& levelList = structure.buildings[b].levels;
        // A level with only a name is added anew by every row, so only id or code repeat it.
        const bool sameLevel = sameBuilding && lastLevel >= 0 && (!row.levelId.isEmpty() || !row.levelCode.isEmpty()) &&
                               row.levelId == last->levelId && row.levelCode == last->levelCode &&
                               row.levelName == last->levelName;
        const int l = sameLevel ? lastLevel
                                : mergeEntry(levelList, indexOf(levels, b, std::as_const(levelList), &LevelInfo::code),
                                             "level", structure, row.levelId, row.levelCode, row.levelName);
        beforeLevel = l;
        if (row.roomId.isEmpty() && row.roomNumber.isEmpty() && row.roomName.isEmpty())
            continue;
        const QList<RoomInfo>& roomList = std::as_const(levelList)[l].rooms;
        EntryIndex<RoomInfo>& roomIndex = indexOf(rooms, (qint64(b) << 32) | l, roomList, &RoomInfo::number);
        const int found = roomIndex.find(roomList, row.roomId, row.roomNumber);
        if (found < 0) {
            RoomInfo added;
            added.id = row.roomId.isEmpty() ? newId("room", structure) : row.roomId;
            added.number = row.roomNumber;
            added.name = row.roomName.isEmpty() ? row.roomNumber : row.roomName;
            added.usage = row.usage;
            roomIndex.add(int(roomList.size()), added);
            levelList[l].rooms.append(std::move(added));
            continue;
        }
        const RoomInfo& current = roomList[found];
        const bool renumber = !row.roomNumber.isEmpty() && current.number != row.roomNumber;
        const bool rename = !row.roomName.isEmpty() && current.name != row.roomName;
        const bool reuse = current.usage != row.usage;
        if (!renumber && !rename && !reuse)
            continue;
        RoomInfo& room = levelList[l].rooms[found];
        if (renumber) {
            roomIndex.recode(found, room.number, row.roomNumber);
            room.number = row.roomNumber;
        }
        if (rename)
            room.name = row.roomName;
        if (reuse)
            room.usage = row.usage;
    }
}
