/*
 * Reads a file from disk into a PerformanceBook, or gives a failure with a message in German.
 * importFile checks that the file exists and turns exceptions from the steps below it into
 * failures. dispatch picks a reader by the file's extension, and for .xml by words found in the
 * text. Text is decoded as UTF-8 in pieces, which a GAEB book with a phase extension hands to its
 * reader one by one and other text formats join into one string. The JSON and delimited readers
 * collect positions first, fail if none is left, and only then fill the book.
 */
#include "core/standards/performance_book_importer.h"

#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/files/exchange_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <exception>

// Keep this list in step with the branches of dispatch, which returns it for a name that it cannot
// route.
const QString PerformanceBookImporter::unsupportedFormatMessage =
    QStringLiteral("Dieses Dateiformat wird noch nicht unterstützt. Unterstützt: ZARNOVA-JSON, CSV/TSV, ÖNORM A 2063 "
                   ".onlb/.onlv, GAEB DA XML X80–X87 sowie CRBX/IfA18-Container.");

namespace {

// The length of a UTF-8 chunk without a sequence cut off at its end.
qsizetype completeUtf8Length(const QByteArray& chunk)
{
    const qsizetype n = chunk.size();
    // Steps back over continuation bytes to the byte that starts the last sequence. An unfinished
    // sequence has at most three bytes, so three steps are enough. For a chunk ending in E2 82,
    // the second step finds E2, which needs three bytes but has two, and the result is n - 2.
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = uchar(chunk[n - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        const int need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    // Reached for an empty chunk or when only continuation bytes were seen. The last sequence is
    // then either a whole one of four bytes or malformed, and the decoder is left to tell which.
    return n;
}

// A UTF-8 file decoded piece by piece, so that a large book is never held as bytes and text at
// once. Throws ZarnError for a read failure and for bytes that are no UTF-8.
class BookTextPieces {
public:
    explicit BookTextPieces(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw ZarnError(m_file.errorString());
    }

    qint64 size() const { return m_file.size(); }

    // Gives the next piece of text, or none at the end. A piece can be empty without being the
    // last, for instance when the bytes read hold only the start of a sequence, so callers must
    // test for none and not for emptiness.
    std::optional<QString> next()
    {
        if (m_done)
            return std::nullopt;
        QByteArray chunk = m_file.read(qint64(1) << 20);
        if (m_file.error() != QFileDevice::NoError)
            throw ZarnError(m_file.errorString());
        if (chunk.isEmpty()) {
            // Set before the carry is checked, so that a call after the end, or after the
            // exception below, returns none without reading again. The draining in
            // fromGaebXmlPieces depends on this.
            m_done = true;
            if (m_carry.isEmpty())
                return std::nullopt;
            // A sequence cut off by the end of the file.
            QStringDecoder last(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // A decoder that keeps state would wait for the missing bytes without complaint; the
            // stateless one reports the unfinished sequence as an error.
            QString rest = last.decode(m_carry);
            if (last.hasError())
                throw invalid();
            return rest;
        }
        if (!m_carry.isEmpty())
            chunk.prepend(m_carry);
        // The cut-off tail, at most three bytes, is held back and put in front of the next chunk,
        // so m_decoder is given whole sequences unless the bytes are malformed.
        const qsizetype complete = completeUtf8Length(chunk);
        m_carry = chunk.mid(complete);
        QString piece = m_decoder.decode(QByteArrayView(chunk).first(complete));
        if (m_decoder.hasError())
            throw invalid();
        return piece;
    }

private:
    static ZarnError invalid() { return ZarnError(QStringLiteral("Die Datei ist kein gültiger UTF-8-Text.")); }

    QFile m_file;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QByteArray m_carry;
    bool m_done = false;
};

QString readBookText(const QString& path)
{
    BookTextPieces pieces(path);
    QString text;
    // UTF-16 never needs more units than UTF-8 has bytes.
    text.reserve(qsizetype(pieces.size()));
    while (const std::optional<QString> piece = pieces.next())
        text += *piece;
    return text;
}

// The text form of the first of keys that is present and not null, trimmed; none when all are missing.
std::optional<QString> firstText(const ordered_json& entry, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const auto it = entry.find(key);
        // An empty string counts as present: with an empty "code" the key "position" is not tried,
        // whereas a null "code" passes the turn on.
        if (it != entry.end() && !it->is_null())
            return ZarnText::trim(ZarnJson::textForm(*it));
    }
    return std::nullopt;
}

std::optional<QString> idText(const ordered_json& entry, std::string_view key)
{
    return ZarnJson::readOptString(entry, key, ZarnJson::Mode::record);
}

// For .crbx containers, whose bytes are not text and so must not go through the UTF-8 check of
// readBookText.
QByteArray readBookBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(file.errorString());
    return file.readAll();
}

PerformanceBookImportResult dispatch(ProjectCountry country, const QString& path, const QString& fileName)
{
    // Before a byte is read: a book is held whole in memory.
    ExchangeFile::checkSize(fileName, QFileInfo(path).size());
    // Only the lower-cased copy is compared, so "LV.CSV" is routed like "lv.csv", while the
    // readers get the name as it was written.
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".json"))
        return PerformanceBookImporter::fromJson(readBookText(path), fileName, country);
    if (lower.endsWith(u".csv") || lower.endsWith(u".txt") || lower.endsWith(u".tsv"))
        return PerformanceBookImporter::fromDelimited(readBookText(path), fileName, country);
    if (lower.endsWith(u".onlb") || lower.endsWith(u".onlv"))
        return PerformanceBookImporter::fromA2063Xml(readBookText(path), fileName);
    if (lower.endsWith(u".onpr") || lower.endsWith(u".onre") || lower.endsWith(u".onix"))
        return PerformanceBookImportResult::failure(
            QStringLiteral("ÖNORM-A-2063-Datei erkannt, aber dieser Datenträgertyp ist kein Leistungsbuch/LV. Für den "
                           "Leistungsbuch-Manager bitte .onlb oder .onlv verwenden."));
    if (PerformanceBookImporter::gaebPhaseFromFileName(fileName)) {
        // The reader pulls from pieces through a reference and is finished when it returns, so the
        // local object lives long enough. The file is decoded as the parser asks for it and not
        // joined into one string first.
        BookTextPieces pieces(path);
        return PerformanceBookImporter::fromGaebXmlPieces([&pieces] { return pieces.next(); }, fileName);
    }
    if (lower.endsWith(u".crbx"))
        return PerformanceBookImporter::fromCrbx(readBookBytes(path), fileName, country);
    if (lower.endsWith(u".xml")) {
        const QString content = readBookText(path);
        // Compared without a lower-cased copy of a large file.
        const auto mentions = [&content](QStringView word) { return content.contains(word, Qt::CaseInsensitive); };
        // The extension .xml does not tell the format, so the content decides. The A 2063 words
        // are tested first, and a text that mentions both formats goes to that reader. "<gaeb"
        // finds a plain element name and ":gaeb" one with a namespace prefix.
        if (mentions(u"a2063") || mentions(u"oenorm") || mentions(u"onlb") || mentions(u"onlv"))
            return PerformanceBookImporter::fromA2063Xml(content, fileName);
        if (mentions(u"<gaeb") || mentions(u":gaeb"))
            return PerformanceBookImporter::fromGaebXml(content, fileName);
        return PerformanceBookImportResult::failure(
            QStringLiteral("XML erkannt, aber kein unterstütztes ZARNOVA-/ÖNORM-A-2063-Leistungsbuch."));
    }
    return PerformanceBookImportResult::failure(PerformanceBookImporter::unsupportedFormatMessage);
}

// The lines of a text cut at CR LF, LF or CR, without the blank ones.
std::vector<QStringView> delimitedLines(const QString& text)
{
    // The views point into text, which must outlive them and stay unchanged.
    std::vector<QStringView> lines;
    const QStringView all(text);
    qsizetype begin = 0;
    const qsizetype n = all.size();
    const auto keep = [&](qsizetype end) {
        const QStringView line = all.sliced(begin, end - begin);
        for (const QChar c : line)
            if (!ZarnText::isWhiteSpace(c.unicode())) {
                lines.push_back(line);
                return;
            }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = all[i];
        if (c != u'\n' && c != u'\r')
            continue;
        keep(i);
        if (c == u'\r' && i + 1 < n && all[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    // Takes a last line that has no line break. If the text ends with a break, begin equals n and
    // the empty rest is dropped as blank.
    keep(n);
    return lines;
}

QStringList splitDelimitedLine(QStringView line, QChar separator)
{
    // There is one cell more than there are separators outside quotes, so "a;;b" gives three cells
    // with an empty one in the middle. Cells are not trimmed here; fromDelimited does that.
    QStringList cells;
    // Without quotes the cells are the pieces between separators.
    if (!line.contains(u'"')) {
        qsizetype begin = 0;
        for (qsizetype at = line.indexOf(separator); at >= 0; at = line.indexOf(separator, begin)) {
            cells.append(line.sliced(begin, at - begin).toString());
            begin = at + 1;
        }
        cells.append(line.sliced(begin).toString());
        return cells;
    }
    // Runs of plain characters are taken whole.
    QString cell;
    bool quoted = false;
    const qsizetype n = line.size();
    // run is the start of the plain characters not yet copied into cell. Each branch that handles
    // a quote or a separator must copy up to i and then set run behind it, or characters would be
    // lost or taken twice.
    qsizetype run = 0;
    const auto takeRun = [&](qsizetype end) { cell += line.sliced(run, end - run); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            takeRun(i);
            // Inside quotes a doubled quote stands for one quote character, and the second is
            // skipped so that it does not end the quoting. A single quote only switches the state:
            // a;"b;c" gives the cells a and b;c.
            if (quoted && i + 1 < n && line[i + 1] == u'"') {
                cell += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            run = i + 1;
        } else if (c == separator && !quoted) {
            takeRun(i);
            cells.append(cell);
            cell.clear();
            run = i + 1;
        }
    }
    takeRun(n);
    cells.append(cell);
    return cells;
}

} // namespace

QString PerformanceBookImporter::fileTitle(const QString& fileName)
{
    // Only the last extension goes: "lv.v2.csv" gives "lv.v2". A name without a point stays whole,
    // and ".csv" leaves an empty title.
    static const QRegularExpression extension = ZarnText::ecmaRegex(QStringLiteral("\\.[^.]+$"));
    return QString(fileName).remove(extension);
}

// A directory fails the first test just as a missing file does. Exceptions are logged and returned
// as failures, while a failure that dispatch returns is passed on without a log entry here.
PerformanceBookImportResult PerformanceBookImporter::importFile(ProjectCountry country, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return PerformanceBookImportResult::failure(QStringLiteral("Datei wurde nicht gefunden."));
    try {
        return dispatch(country, path, ZarnPath::fileName(path));
    } catch (const ZarnError& error) {
        ErrorLog::info(QStringLiteral("Leistungsbuch-Import fehlgeschlagen: ") + error.message());
        return PerformanceBookImportResult::failure(QStringLiteral("Import fehlgeschlagen: ") + error.message());
    } catch (const std::exception& error) {
        const QString what = QString::fromUtf8(error.what());
        ErrorLog::info(QStringLiteral("Leistungsbuch-Import fehlgeschlagen: ") + what);
        return PerformanceBookImportResult::failure(QStringLiteral("Import fehlgeschlagen: ") + what);
    }
}

// Entries that are no objects, or that have neither code nor short text, are skipped silently; the
// import fails only if no position remains.
PerformanceBookImportResult PerformanceBookImporter::fromJson(const QString& text, const QString& fileName,
                                                              ProjectCountry fallbackCountry)
{
    const ordered_json root = ZarnJson::parse(text);
    if (!root.is_object())
        return PerformanceBookImportResult::failure(QStringLiteral("JSON-Wurzel muss ein Objekt sein."));
    const auto list = root.find("positions");
    if (list == root.end() || !list->is_array())
        return PerformanceBookImportResult::failure(QStringLiteral("JSON enthält keine Liste \"positions\"."));

    const QString stamp = QString::number(ZarnIdFactory::uniqueMicros());
    std::vector<PerformanceBookPosition> positions;
    for (size_t i = 0; i < list->size(); ++i) {
        const ordered_json& entry = (*list)[i];
        if (!entry.is_object())
            continue;
        PerformanceBookPosition p;
        p.code = firstText(entry, {"code", "position"}).value_or(QString());
        p.shortText = firstText(entry, {"shortText", "title", "text"}).value_or(QString());
        p.longText = firstText(entry, {"longText", "description"}).value_or(QString());
        // The default applies only when the unit is missing or null. A unit from the file is
        // trimmed but not passed through normalizeUnit.
        p.unit = firstText(entry, {"unit"}).value_or(QStringLiteral("m²"));
        p.chapterCode = firstText(entry, {"chapterCode", "chapter"}).value_or(QString());
        p.chapterTitle = firstText(entry, {"chapterTitle"}).value_or(QString());
        p.tradeId = idText(entry, "tradeId");
        p.serviceDefinitionId = idText(entry, "serviceDefinitionId");
        p.measurementRuleId = idText(entry, "measurementRuleId");
        if (p.code.isEmpty() && p.shortText.isEmpty())
            continue;
        // The id uses the place in the JSON list, so skipped entries leave gaps: if entry 1 is
        // dropped, the ids end in "_0" and "_2".
        p.id = stamp + QLatin1Char('_') + QString::number(i);
        positions.push_back(std::move(p));
    }
    if (positions.empty())
        return PerformanceBookImportResult::failure(QStringLiteral("Keine Leistungspositionen im JSON gefunden."));

    PerformanceBook book;
    book.id = PerformanceBook::newId();
    book.title = firstText(root, {"title"}).value_or(ZarnText::trim(fileName));
    book.version = firstText(root, {"version"}).value_or(QString());
    // A missing country and one that countryFromText does not recognise both lead to the caller's
    // country.
    book.country = countryFromText(firstText(root, {"country"}).value_or(QString())).value_or(fallbackCountry);
    book.format = PerformanceBookFormat::zarnJson;
    book.sourceFileName = fileName;
    book.importedAt = ZarnClock::nowLocal();
    book.positions = std::move(positions);
    return PerformanceBookImportResult::success(std::move(book));
}

std::optional<ProjectCountry> PerformanceBookImporter::countryFromText(const QString& text)
{
    // The text is upper-cased and the short codes are not, so a code can match only if shortCode
    // returns it in capitals.
    const QString code = ZarnText::upper(ZarnText::trim(text));
    for (const ProjectCountry country :
         {ProjectCountry::austria, ProjectCountry::germany, ProjectCountry::switzerland, ProjectCountry::liechtenstein})
        if (ProjectCountryX::shortCode(country) == code)
            return country;
    return std::nullopt;
}

QString PerformanceBookImporter::normalizeUnit(const QString& unit)
{
    const QString trimmed = ZarnText::trim(unit);
    // The key serves only for comparing. "M 2" and "qm" both give "m²", but an unknown unit comes
    // back trimmed with its own spelling, so "Std" stays "Std".
    const QString key = ZarnText::lower(trimmed).remove(QLatin1Char(' '));
    if (key == u"m2" || key == u"m²" || key == u"qm")
        return QStringLiteral("m²");
    if (key == u"m3" || key == u"m³" || key == u"cbm")
        return QStringLiteral("m³");
    if (key == u"stk" || key == u"st" || key == u"stück" || key == u"stueck")
        return QStringLiteral("Stk.");
    return trimmed;
}

std::optional<QString> PerformanceBookImporter::measurementRuleFromUnit(const QString& unit)
{
    // Lower case is needed again because normalizeUnit returns "Stk." with a capital and leaves
    // unknown units as written. "ST" becomes "Stk.", then "stk.", and gives mr_count_pc; a unit
    // outside these four gives none.
    const QString canonical = ZarnText::lower(normalizeUnit(unit));
    if (canonical == u"m")
        return QStringLiteral("mr_length_m");
    if (canonical == u"m²")
        return QStringLiteral("mr_area_m2");
    if (canonical == u"m³")
        return QStringLiteral("mr_volume_m3");
    if (canonical == u"stk.")
        return QStringLiteral("mr_count_pc");
    return std::nullopt;
}

QStringList PerformanceBookImporter::splitLine(const QString& line, QChar separator)
{
    return splitDelimitedLine(line, separator);
}

PerformanceBookImportResult PerformanceBookImporter::fromDelimited(const QString& text, const QString& fileName,
                                                                   ProjectCountry country)
{
    const std::vector<QStringView> lines = delimitedLines(text);
    // At least a header and one row are needed. The check also keeps lines.front() valid and the
    // subtraction in the reserve below from wrapping.
    if (lines.size() < 2)
        return PerformanceBookImportResult::failure(QStringLiteral("CSV/TSV enthält keine Positionen."));
    const QStringView headerLine = lines.front();
    // The header alone chooses the separator for the whole file, with semicolon before tab before
    // comma. A header "Position;Kurztext, kurz" is therefore cut only at the semicolon.
    const QChar separator = headerLine.contains(u';')    ? QLatin1Char(';')
                            : headerLine.contains(u'\t') ? QLatin1Char('\t')
                                                         : QLatin1Char(',');
    QStringList header = splitDelimitedLine(headerLine, separator);
    for (QString& cell : header)
        cell = ZarnText::lower(ZarnText::trim(cell));
    // The order of the names decides, not the order of the columns.
    const auto column = [&header](std::initializer_list<QStringView> names) -> qsizetype {
        // With the header "text;kurztext" the short text comes from the second column, because
        // "kurztext" stands earlier in the names. A column that is absent gives -1, which the cell
        // lookup below turns into an empty text.
        for (const QStringView name : names)
            for (qsizetype i = 0; i < header.size(); ++i)
                if (header[i] == name)
                    return i;
        return -1;
    };
    const qsizetype codeColumn = column({u"position", u"code", u"positionscode", u"pos"});
    const qsizetype shortColumn = column({u"kurztext", u"shorttext", u"bezeichnung", u"title", u"text"});
    const qsizetype longColumn = column({u"langtext", u"longtext", u"beschreibung", u"description"});
    const qsizetype unitColumn = column({u"einheit", u"unit", u"eh"});
    const qsizetype chapterColumn = column({u"kapitel", u"chapter", u"kapitelcode"});
    const qsizetype chapterTitleColumn = column({u"kapiteltitel", u"chaptertitle"});
    if (codeColumn < 0 && shortColumn < 0)
        return PerformanceBookImportResult::failure(
            QStringLiteral("CSV braucht mindestens eine Spalte Position/Code oder Kurztext/Bezeichnung."));

    const QString stamp = QString::number(ZarnIdFactory::uniqueMicros());
    std::vector<PerformanceBookPosition> positions;
    positions.reserve(lines.size() - 1);
    for (size_t r = 1; r < lines.size(); ++r) {
        const QStringList cells = splitDelimitedLine(lines[r], separator);
        const auto cell = [&cells](qsizetype index) {
            // Rows may be shorter than the header; their missing cells read as empty.
            return index >= 0 && index < cells.size() ? ZarnText::trim(cells[index]) : QString();
        };
        PerformanceBookPosition p;
        p.code = cell(codeColumn);
        p.shortText = cell(shortColumn);
        // This also drops rows made only of separators, which delimitedLines keeps because they
        // are not blank.
        if (p.code.isEmpty() && p.shortText.isEmpty())
            continue;
        // r counts the non-blank lines with the header as 0, so the first row ends in "_1" and
        // skipped rows leave gaps.
        p.id = stamp + QLatin1Char('_') + QString::number(r);
        p.longText = cell(longColumn);
        const QString unit = cell(unitColumn);
        p.unit = unit.isEmpty() ? QStringLiteral("m²") : unit;
        p.chapterCode = cell(chapterColumn);
        p.chapterTitle = cell(chapterTitleColumn);
        positions.push_back(std::move(p));
    }
    if (positions.empty())
        return PerformanceBookImportResult::failure(QStringLiteral("Keine gültigen Positionen gefunden."));

    PerformanceBook book;
    book.id = PerformanceBook::newId();
    book.title = fileTitle(fileName);
    book.country = country;
    book.format = PerformanceBookFormat::csv;
    book.sourceFileName = fileName;
    book.importedAt = ZarnClock::nowLocal();
    book.positions = std::move(positions);
    // The text must be built before the book is moved into the result.
    const QString info = QString::number(book.positions.size()) + QStringLiteral(" Positionen eingelesen.");
    return PerformanceBookImportResult::success(std::move(book), info);
}
