#include "core/files/xlsx_reader.h"

#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUtf8StringView>
#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include <expat.h>

namespace {

// XFD, the last column a workbook can have; cells beyond it would only blow up a row.
const int columnCount = 16384;

const QString firstSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
const QString noFirstSheet = QStringLiteral("Die XLSX-Datei enthält kein lesbares erstes Tabellenblatt.");
const QString noSheet = QStringLiteral("Die Excel-Datei enthält kein lesbares Tabellenblatt.");

const QString prefix = QStringLiteral("(?:[A-Za-z_][A-Za-z0-9_.\\-]*:)?");

// The value of attribute `name` (double quotes) in an element's attribute text.
std::optional<QString> attribute(const QRegularExpression& pattern, QStringView attributes)
{
    const QRegularExpressionMatch match = pattern.match(attributes);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QRegularExpression attributePattern(const QString& name)
{
    return QRegularExpression(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(name) +
                              QStringLiteral("\\s*=\\s*\"([^\"]*)\""));
}

char32_t unitAt(QByteArrayView text, qsizetype i)
{
    return uchar(text[i]);
}

char32_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

struct CharacterReference {
    char32_t code = 0;
    qsizetype length = 0; // from "#" to ";" inclusive
};

// A character reference ("#252;" or "#xFC;", the text after its "&") naming a character XML
// allows. Writers store non-ASCII text this way; it is plain XML, no declared entity.
template <typename View> std::optional<CharacterReference> characterReference(View rest)
{
    // More digits than U+10FFFF needs, leading zeros included, are no reference worth reading.
    constexpr qsizetype maxDigits = 10;
    if (rest.size() < 3 || unitAt(rest, 0) != u'#')
        return std::nullopt;
    const bool hex = unitAt(rest, 1) == u'x';
    const int base = hex ? 16 : 10;
    qsizetype i = hex ? 2 : 1;
    const qsizetype firstDigit = i;
    char32_t code = 0;
    for (; i < rest.size() && i - firstDigit <= maxDigits; ++i) {
        const char32_t c = unitAt(rest, i);
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = int(c - u'0');
        else if (hex && c >= u'a' && c <= u'f')
            digit = int(c - u'a' + 10);
        else if (hex && c >= u'A' && c <= u'F')
            digit = int(c - u'A' + 10);
        if (digit < 0)
            break;
        // Saturates past U+10FFFF, so that no long reference wraps round to an allowed one.
        code = std::min<char32_t>(code * base + char32_t(digit), 0x110000);
    }
    const qsizetype digits = i - firstDigit;
    if (digits == 0 || digits > maxDigits || i >= rest.size() || unitAt(rest, i) != u';')
        return std::nullopt;
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed)
        return std::nullopt;
    return CharacterReference{code, i + 1};
}

// Gives a package part to the XML parser chunk by chunk, read as UTF-8 whatever the part
// declares. Only the five predefined entities and character references of allowed characters
// stay references: any other "&" (an undeclared or declared entity, a reference to a character
// XML forbids, a bare ampersand) is passed on as "&amp;" and so stays text as stored, which
// keeps entities the file declares from being expanded and a forbidden character from ending
// the part.
class XmlFeed {
public:
    explicit XmlFeed(QByteArrayView part)
        : m_part(part), m_ampersand(part.indexOf('&')), m_cdata(part.indexOf(cdataStart))
    {
    }

    // The next chunk, or a null array when all is given.
    QByteArray next() { return m_at < m_part.size() ? nextBytes() : QByteArray(); }

private:
    static constexpr qsizetype chunkSize = 1 << 16;
    static constexpr QByteArrayView cdataStart{"<![CDATA["};
    static constexpr QByteArrayView cdataEnd{"]]>"};
    static constexpr QByteArrayView entities[] = {QByteArrayView("lt;"), QByteArrayView("gt;"), QByteArrayView("quot;"),
                                                  QByteArrayView("apos;"), QByteArrayView("amp;")};

    // Markup is ASCII and never part of a multi-byte sequence, so the bytes can be scanned.
    QByteArray nextBytes()
    {
        const qsizetype size = m_part.size();
        const qsizetype end = std::min(size, m_at + chunkSize);
        QByteArray chunk;
        chunk.reserve(end - m_at);
        const auto copyTo = [&](qsizetype stop) {
            chunk += m_part.sliced(m_at, stop - m_at);
            m_at = stop;
        };
        while (m_at < end) {
            if (m_at < m_verbatimEnd) {
                copyTo(std::min(end, m_verbatimEnd));
                continue;
            }
            if (m_ampersand >= 0 && m_ampersand < m_at)
                m_ampersand = m_part.indexOf('&', m_at);
            if (m_cdata >= 0 && m_cdata < m_at)
                m_cdata = m_part.indexOf(cdataStart, m_at);
            if (m_cdata >= 0 && m_cdata < end && (m_ampersand < 0 || m_cdata < m_ampersand)) {
                // An ampersand inside a CDATA section is text already.
                copyTo(m_cdata);
                const qsizetype close = m_part.indexOf(cdataEnd, m_cdata + cdataStart.size());
                m_verbatimEnd = close < 0 ? size : close + cdataEnd.size();
                continue;
            }
            if (m_ampersand < 0 || m_ampersand >= end) {
                copyTo(end);
                continue;
            }
            copyTo(m_ampersand + 1);
            const QByteArrayView rest = m_part.sliced(m_at);
            if (std::none_of(std::begin(entities), std::end(entities),
                             [&](QByteArrayView entity) { return rest.startsWith(entity); }) &&
                !characterReference(rest))
                chunk += "amp;";
        }
        return chunk;
    }

    QByteArrayView m_part;
    qsizetype m_at = 0;
    qsizetype m_ampersand;
    qsizetype m_cdata;
    qsizetype m_verbatimEnd = 0;
};

// The column of a cell reference such as "AB12"; letters of either case, up to the first
// other character.
template <typename View> int columnOf(View reference)
{
    qint64 value = 0;
    for (qsizetype i = 0; i < reference.size(); ++i) {
        const char32_t unit = unitAt(reference, i);
        const char32_t c = unit >= U'a' && unit <= U'z' ? unit - (U'a' - U'A') : unit;
        if (c < U'A' || c > U'Z')
            break;
        // Saturate: anything this far beyond XFD is simply "too far".
        if (value <= columnCount)
            value = value * 26 + (c - U'A' + 1);
    }
    return value == 0 ? 0 : int(value - 1);
}

// Element names with any namespace prefix, so both t and x:t are t.
QByteArrayView localName(const char* name)
{
    const QByteArrayView qualified(name);
    return qualified.sliced(qualified.lastIndexOf(':') + 1);
}

// The attributes of a start tag as the parser gives them: name, value, name, value, …, null.
class XmlAttributes {
public:
    explicit XmlAttributes(const char** pairs) : m_pairs(pairs) {}

    // The value of the attribute of exactly that name; empty where there is none.
    QByteArrayView value(QByteArrayView name) const
    {
        for (const char** pair = m_pairs; *pair; pair += 2) {
            if (name == QByteArrayView(pair[0]))
                return QByteArrayView(pair[1]);
        }
        return {};
    }

private:
    const char** m_pairs;
};

// A well-formed sheet nests a handful of elements; a damaged one whose rows lack their end
// tags nests one level a row. Deeper than a sheet can have rows is no sheet.
const int maxDepth = 1048576 + 64;

// The state of one walk, which the parser's handlers get back as their user data.
template <typename Reader> struct XmlWalk {
    Reader& reader;
    XML_Parser parser;
    int depth = 0;
    std::exception_ptr failure;

    // Nothing may unwind through the parser's own frames.
    template <typename Step> static void guarded(void* data, Step step)
    {
        auto* walk = static_cast<XmlWalk*>(data);
        if (walk->failure)
            return;
        try {
            step(*walk);
        } catch (...) {
            walk->failure = std::current_exception();
            XML_StopParser(walk->parser, XML_FALSE);
        }
    }
};

// Walks the elements and texts of a part in one pass and stops quietly where the part stops
// being well-formed, so a damaged part gives what stands before the damage. The readers close
// an element left open (a row or string without its end tag) when the next one of its kind
// starts. A `Reader` has start(name, attributes, depth), end(name, depth) and text(bytes), all
// in UTF-8; an exception of a reader ends the walk and is thrown on.
template <typename Reader> void walk(QByteArrayView part, Reader& reader)
{
    // Invalid sequences become U+FFFD, as a text decoder gives them, instead of ending the part.
    QByteArray repaired;
    if (!QUtf8StringView(part.data(), part.size()).isValidUtf8()) {
        repaired = QString::fromUtf8(part).toUtf8();
        part = repaired;
    }
    using Walk = XmlWalk<Reader>;
    // The parser reads the chunks as UTF-8 whatever the part declares.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    Walk state{reader, parser.get()};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            Walk::guarded(data, [&](Walk& walk) {
                if (++walk.depth > maxDepth) {
                    XML_StopParser(walk.parser, XML_FALSE);
                    return;
                }
                walk.reader.start(localName(name), XmlAttributes(attributes), walk.depth);
            });
        },
        [](void* data, const XML_Char* name) {
            Walk::guarded(data, [&](Walk& walk) { walk.reader.end(localName(name), walk.depth--); });
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
        Walk::guarded(data, [&](Walk& walk) { walk.reader.text(QByteArrayView(text, length)); });
    });
    XmlFeed feed(part);
    for (;;) {
        const QByteArray chunk = feed.next();
        const bool last = chunk.isNull();
        const XML_Status status = XML_Parse(parser.get(), chunk.constData(), int(chunk.size()), last);
        if (state.failure)
            std::rethrow_exception(state.failure);
        if (status != XML_STATUS_OK || last)
            return;
    }
}

// Shared strings: the t texts of each si joined, rich-text runs included.
class SharedStringsReader {
public:
    void start(QByteArrayView name, const XmlAttributes&, int depth)
    {
        if (name == "si") {
            finishItem();
            m_inItem = true;
        } else if (name == "t" && m_inItem && m_textDepth == 0) {
            m_textDepth = depth;
        }
    }
    void end(QByteArrayView name, int depth)
    {
        if (depth == m_textDepth)
            m_textDepth = 0;
        if (name == "si")
            finishItem();
    }
    void text(QByteArrayView text)
    {
        if (m_textDepth > 0)
            m_item += text;
    }
    QStringList finish()
    {
        // A part cut off inside a text would give a shortened string: that one is left out.
        if (m_textDepth == 0)
            finishItem();
        return std::move(m_strings);
    }

private:
    void finishItem()
    {
        if (m_inItem)
            m_strings.append(QString::fromUtf8(std::exchange(m_item, QByteArray())));
        m_inItem = false;
        m_textDepth = 0;
    }

    QStringList m_strings;
    bool m_inItem = false;
    QByteArray m_item;
    int m_textDepth = 0;
};

// The rows of a worksheet: every c of every row, self-closing or with content. Rows stay
// sparse until the whole sheet is read and known to fit under the cell limit.
class SheetReader {
public:
    // `used` cells of earlier sheets count against the limit too.
    explicit SheetReader(const QStringList& shared, qint64 used = 0) : m_shared(shared), m_cells(used) {}

    qint64 cells() const { return m_cells; }

    void start(QByteArrayView name, const XmlAttributes& attributes, int depth)
    {
        if (name == "row") {
            finishRow();
            m_inRow = true;
            bool ok = false;
            const int level = attributes.value("outlineLevel").toInt(&ok);
            m_row.outlineLevel = ok ? level : 0;
        } else if (name == "c" && m_inRow) {
            finishCell();
            m_inCell = true;
            // The reference is optional: a cell without one follows the cell before it.
            const QByteArrayView reference = attributes.value("r");
            m_cell = {reference.isEmpty() ? m_nextColumn : columnOf(reference), attributes.value("t").toByteArray(),
                      QByteArray(), false};
        } else if (m_inCell && m_textDepth == 0) {
            // An inline string joins all its t texts; any other cell takes its first v.
            const bool inlineString = m_cell.type == "inlineStr";
            if (inlineString ? name == "t" : (name == "v" && !m_cell.valueSeen)) {
                m_cell.valueSeen = true;
                m_textDepth = depth;
            }
        }
    }
    void end(QByteArrayView name, int depth)
    {
        if (depth == m_textDepth)
            m_textDepth = 0;
        if (name == "c")
            finishCell();
        else if (name == "row")
            finishRow();
    }
    void text(QByteArrayView text)
    {
        if (m_textDepth > 0)
            m_cell.raw += text;
    }
    XlsxSheet finish()
    {
        // A part cut off inside a value would give a shortened text: that cell is left out.
        if (m_textDepth > 0)
            m_inCell = false;
        finishRow();
        XlsxSheet result;
        result.rows.reserve(m_rows.size());
        result.outlineLevels.reserve(m_rows.size());
        for (Row& row : m_rows) {
            QStringList texts(row.width);
            // Document order, so a later cell of the same column replaces an earlier one.
            for (auto& [column, text] : row.cells)
                texts[column] = std::move(text);
            row.cells = {};
            result.rows.append(std::move(texts));
            result.outlineLevels.append(row.outlineLevel);
        }
        return result;
    }

private:
    struct Cell {
        int column = 0;
        QByteArray type;
        QByteArray raw;
        bool valueSeen = false;
    };
    struct Row {
        qsizetype width = 0;
        int outlineLevel = 0;
        QList<std::pair<int, QString>> cells;
    };

    void finishCell()
    {
        m_textDepth = 0;
        if (!m_inCell)
            return;
        m_inCell = false;
        const Cell cell = std::exchange(m_cell, Cell());
        m_nextColumn = std::min(cell.column, columnCount) + 1;
        if (cell.column >= columnCount)
            return;
        // A shared-string number that names no string shows as the number it is.
        QString value;
        bool shared = false;
        if (cell.type == "s" && !cell.raw.isEmpty()) {
            bool ok = false;
            const qlonglong index = cell.raw.toLongLong(&ok);
            if (ok && index >= 0 && index < m_shared.size()) {
                value = m_shared[qsizetype(index)];
                shared = true;
            }
        }
        if (!shared)
            value = QString::fromUtf8(cell.raw);
        m_row.width = std::max<qsizetype>(m_row.width, cell.column + 1);
        m_row.cells.append({cell.column, value.trimmed()});
    }

    void finishRow()
    {
        if (!m_inRow)
            return;
        finishCell();
        m_inRow = false;
        m_nextColumn = 0;
        m_cells += m_row.width;
        if (m_cells > XlsxReader::cellLimit)
            throw ZarnError(XlsxReader::cellLimitMessage());
        m_rows.append(std::exchange(m_row, Row()));
    }

    const QStringList& m_shared;
    QList<Row> m_rows;
    qint64 m_cells;
    bool m_inRow = false;
    Row m_row;
    bool m_inCell = false;
    Cell m_cell;
    // Where a cell without reference goes.
    int m_nextColumn = 0;
    int m_textDepth = 0;
};

bool emptyPart(const QByteArray& xml)
{
    return xml.isEmpty() || xml == "\xEF\xBB\xBF";
}

} // namespace

QString XlsxReader::decode(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const std::pair<QStringView, QChar> predefined[] = {
        {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''}, {u"amp;", u'&'}};
    // One pass, so that "&amp;lt;" gives "&lt;" and is not decoded twice.
    const QStringView view(text);
    QString result;
    result.reserve(view.size());
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i] != u'&') {
            result += view[i];
            continue;
        }
        const QStringView rest = view.sliced(i + 1);
        const auto entity = std::find_if(std::begin(predefined), std::end(predefined),
                                         [&](const auto& named) { return rest.startsWith(named.first); });
        if (entity != std::end(predefined)) {
            result += entity->second;
            i += entity->first.size();
        } else if (const std::optional<CharacterReference> reference = characterReference(rest)) {
            result += QString::fromUcs4(&reference->code, 1);
            i += reference->length;
        } else {
            result += view[i];
        }
    }
    return result;
}

QString XlsxReader::cellLimitMessage(qint64 limit)
{
    return QStringLiteral("Die Tabelle ist zu groß: Ihre Zeilen umfassen bis zur jeweils letzten Zelle mehr als %1 "
                          "Zellen.")
        .arg(QLocale(QLocale::German).toString(limit));
}

int XlsxReader::column(QStringView reference)
{
    return columnOf(reference);
}

QList<XlsxReader::SheetEntry> XlsxReader::sheets(const std::function<QString(const QString&)>& read)
{
    const QString workbook = read(QStringLiteral("xl/workbook.xml"));
    const QString relations = read(QStringLiteral("xl/_rels/workbook.xml.rels"));

    static const QRegularExpression relationship(QStringLiteral("<Relationship\\b([^>]*)>"));
    static const QRegularExpression idAttribute = attributePattern(QStringLiteral("Id"));
    static const QRegularExpression targetAttribute = attributePattern(QStringLiteral("Target"));
    QHash<QString, QString> pathById;
    for (const QRegularExpressionMatch& match : relationship.globalMatch(relations)) {
        const QStringView attributes = match.capturedView(1);
        const std::optional<QString> id = attribute(idAttribute, attributes);
        const std::optional<QString> target = attribute(targetAttribute, attributes);
        if (!id || !target)
            continue;
        // A later relationship of the same id wins.
        pathById.insert(*id, sheetTargetPath(*target));
    }

    static const QRegularExpression sheet(QStringLiteral("<") + prefix + QStringLiteral("sheet\\b([^>]*)>"));
    static const QRegularExpression nameAttribute = attributePattern(QStringLiteral("name"));
    // The relationship id with any prefix ("r:id") or none.
    static const QRegularExpression relationAttribute(QStringLiteral("(?:^|\\s)") + prefix +
                                                      QStringLiteral("id\\s*=\\s*\"([^\"]*)\""));
    QList<SheetEntry> result;
    for (const QRegularExpressionMatch& match : sheet.globalMatch(workbook)) {
        const QStringView attributes = match.capturedView(1);
        const std::optional<QString> id = attribute(relationAttribute, attributes);
        if (!id)
            continue;
        const auto path = pathById.constFind(*id);
        if (path == pathById.constEnd())
            continue;
        const std::optional<QString> name = attribute(nameAttribute, attributes);
        result.append({name ? decode(*name) : QString(), *path});
    }
    return result;
}

QStringList XlsxReader::sheetNames(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    return sheetNames(archive);
}

QStringList XlsxReader::sheetNamesOfFile(const QString& file)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(file);
    return sheetNames(archive);
}

QList<QStringList> XlsxReader::rows(const QByteArray& bytes, const std::optional<QString>& sheet)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    return rows(archive, sheet);
}

QList<QStringList> XlsxReader::rowsOfFile(const QString& file, const std::optional<QString>& sheet)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(file);
    return rows(archive, sheet);
}

QStringList XlsxReader::sheetNames(SafeZipArchive& archive)
{
    const auto read = [&](const QString& path) { return QString::fromUtf8(archive.read(path)); };
    QStringList names;
    for (const SheetEntry& entry : sheets(read))
        names.append(entry.name.isNull() ? QStringLiteral("") : entry.name);
    return names;
}

QList<QStringList> XlsxReader::firstSheetPartRows(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    return partRows(archive, firstSheetPart, noFirstSheet);
}

QList<QStringList> XlsxReader::firstSheetPartRowsOfFile(const QString& file)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(file);
    return partRows(archive, firstSheetPart, noFirstSheet);
}

QList<QStringList> XlsxReader::rows(SafeZipArchive& archive, const std::optional<QString>& sheet)
{
    return partRows(archive, sheetPath(archive, sheet), noSheet);
}

XlsxSheet XlsxReader::read(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    return partSheet(archive, sheetPath(archive, std::nullopt), noSheet);
}

QString XlsxReader::sheetPath(SafeZipArchive& archive, const std::optional<QString>& sheet)
{
    const auto read = [&](const QString& path) { return QString::fromUtf8(archive.read(path)); };
    const QList<SheetEntry> entries = sheets(read);
    QString path = entries.isEmpty() ? firstSheetPart : entries.first().path;
    if (sheet) {
        for (const SheetEntry& entry : entries) {
            if (entry.name == *sheet)
                path = entry.path;
        }
    }
    return path;
}

QList<QStringList> XlsxReader::partRows(SafeZipArchive& archive, const QString& path, const QString& missing)
{
    return partSheet(archive, path, missing).rows;
}

QStringList XlsxReader::sharedStrings(SafeZipArchive& archive)
{
    SharedStringsReader sharedReader;
    walk(archive.read(QStringLiteral("xl/sharedStrings.xml")), sharedReader);
    return sharedReader.finish();
}

XlsxSheet XlsxReader::partSheet(SafeZipArchive& archive, const QString& path, const QString& missing)
{
    // The decoder drops a byte order mark; a part of nothing else is empty.
    const QByteArray xml = archive.read(path);
    if (emptyPart(xml))
        throw ZarnError(missing);

    const QStringList shared = sharedStrings(archive);
    SheetReader sheetReader(shared);
    walk(xml, sheetReader);
    return sheetReader.finish();
}

QString XlsxReader::sheetTargetPath(QString target)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target.startsWith(QLatin1Char('/')))
        target.remove(0, 1);
    if (!target.startsWith(QLatin1String("xl/")))
        target.prepend(QLatin1String("xl/"));
    // "a/../" goes; what climbs above the package ("../" at the start) stays and names no part.
    static const QRegularExpression up(QStringLiteral("[^/]+/\\.\\./"));
    while (target.contains(QLatin1String("../"))) {
        const QRegularExpressionMatch match = up.match(target);
        if (!match.hasMatch() || match.captured(0) == QLatin1String("../../"))
            break;
        target.remove(match.capturedStart(0), match.capturedLength(0));
    }
    return target;
}

QList<QStringList> XlsxReader::readXlsxSheetRows(const QByteArray& sheetXml, const QStringList& sharedStrings)
{
    SheetReader reader(sharedStrings);
    walk(sheetXml, reader);
    return reader.finish().rows;
}

QList<XlsxNamedSheet> XlsxReader::readXlsxSheets(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    return readXlsxSheets(archive);
}

QList<XlsxNamedSheet> XlsxReader::readXlsxSheetsOfFile(const QString& file)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(file);
    return readXlsxSheets(archive);
}

QList<XlsxNamedSheet> XlsxReader::readXlsxSheets(SafeZipArchive& archive)
{
    const auto read = [&](const QString& path) { return QString::fromUtf8(archive.read(path)); };
    const QList<SheetEntry> entries = sheets(read);
    const QStringList shared = sharedStrings(archive);
    QList<XlsxNamedSheet> result;
    qint64 cells = 0;
    const auto add = [&](const QString& name, const QByteArray& xml) {
        SheetReader reader(shared, cells);
        walk(xml, reader);
        QList<QStringList> rows = reader.finish().rows;
        cells = reader.cells();
        result.append({name, std::move(rows)});
    };
    for (const SheetEntry& entry : entries) {
        const QByteArray xml = archive.read(entry.path);
        if (emptyPart(xml))
            continue;
        add(entry.name.isNull() ? QStringLiteral("Tabelle %1").arg(result.size() + 1) : entry.name, xml);
    }
    if (result.isEmpty()) {
        const QByteArray xml = archive.read(firstSheetPart);
        if (!emptyPart(xml))
            add(QStringLiteral("Tabelle 1"), xml);
    }
    if (result.isEmpty())
        throw ZarnError(QStringLiteral("Keine lesbaren Tabellenblätter."));
    return result;
}
