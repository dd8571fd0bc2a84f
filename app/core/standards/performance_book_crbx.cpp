// CRBX containers: the ZIP archive opened with its own walk, XML entries through the small XML
// parser, SIA 451 records by their columns and other record text by NPK numbers.
#include "core/ava/sia451.h"
#include "core/domain/id_factory.h"
#include "core/standards/mini_xml.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <zlib.h>

namespace {

// ZIP stores its numbers with the low byte first, at addresses that need not be aligned;
// qFromLittleEndian copes with both. There is no range check here: the caller must have made sure
// that four bytes lie behind at.
quint32 crbxU32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

quint16 crbxU16(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// The caller must make sure that at + 4 does not pass the end, since sliced does not accept a
// range outside the data.
bool crbxSignature(const QByteArray& bytes, qint64 at, const char* signature)
{
    return QByteArrayView(bytes).sliced(at, 4) == QByteArrayView(signature, 4);
}

ZarnError crbxTooLarge(const QString& name)
{
    return ZarnError(QStringLiteral("Ein Eintrag im Archiv ist zu gross (") + name + QStringLiteral(")."));
}

ZarnError crbxInvalidSize(const QString& name)
{
    return ZarnError(QStringLiteral("ZIP-Eintrag ") + name + QStringLiteral(" hat eine ungültige Größe."));
}

ZarnError crbxTotalTooLarge()
{
    return ZarnError(QStringLiteral("Das Archiv ist entpackt zu gross."));
}

// Raw DEFLATE, fed and drained in pieces. Stops as soon as the output would pass `limit` and
// says so through `exceeded` (the output then holds limit + 1 bytes at most).
QByteArray crbxInflate(QByteArrayView data, qint64 limit, const QString& name, bool& exceeded)
{
    // Set on entry, so the flag has a meaning on every return whatever the caller passed in.
    exceeded = false;
    // The zeroed structure tells zlib to use its own allocators and that no input is there yet.
    // The negative window size selects raw DEFLATE, since entries of a ZIP archive carry no zlib
    // header.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw ZarnError(QStringLiteral("ZIP-Eintrag ") + name + QStringLiteral(" lässt sich nicht entpacken."));
    constexpr qint64 piece = qint64(1) << 16;
    QByteArray out;
    qint64 fed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // New input is handed over only when the last portion is used up, in steps of at most 1
        // MiB (16 times 64 KiB), so the length always fits zlib's uInt.
        if (stream.avail_in == 0 && fed < data.size()) {
            const qint64 n = std::min<qint64>(piece * 16, data.size() - fed);
            // The cast is needed because next_in is not declared const in the default zlib
            // interface; inflate only reads from it.
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
            stream.avail_in = uInt(n);
            fed += n;
        }
        // Leaves room for one byte more than the limit, so a stream of exactly limit bytes can
        // still reach its end mark and does not stall on a full buffer. With a limit of 100 the
        // first round offers 101 bytes.
        const qint64 room = std::min<qint64>(piece, limit + 1 - out.size());
        const qsizetype before = out.size();
        out.resize(before + room);
        // Must be set anew in each round, because resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts the buffer back to what was really written, so out.size() is the true length for
        // the checks below and for the next round.
        out.resize(before + (room - stream.avail_out));
        if (status == Z_STREAM_END)
            break;
        if (out.size() > limit) {
            exceeded = true;
            break;
        }
        // Out of input without the end of the stream, or damaged data.
        if ((status == Z_BUF_ERROR && stream.avail_in == 0 && fed >= data.size()) ||
            (status != Z_OK && status != Z_BUF_ERROR)) {
            // zlib's state is not freed by unwinding, so it has to be released before the
            // exception leaves.
            inflateEnd(&stream);
            throw ZarnError(QStringLiteral("ZIP-Eintrag ") + name + QStringLiteral(" lässt sich nicht entpacken."));
        }
    }
    inflateEnd(&stream);
    return out;
}

// What the payloads of one container add to together. The stamp is drawn once when the object is
// made, and the running number goes on from payload to payload, which keeps the ids of one import
// apart.
struct CrbxReading {
    QString stamp = QString::number(ZarnIdFactory::uniqueMicros());
    int running = 0;
    std::vector<PerformanceBookPosition> positions;
};

// SIA 451 records name the chapter and the position in columns of their own, without the dots
// the line search looks for: they are read by their layout.
std::vector<PerformanceBookPosition> crbxSia451Positions(const QString& text, int first, const QString& stamp)
{
    std::vector<PerformanceBookPosition> positions;
    // Continues the caller's count. Only positions that are kept use up a number, so the caller
    // can advance its own count by the size of the result.
    int running = first;
    for (const Sia451Entry& entry : Sia451::parse(text).entries()) {
        const QString longText = Sia451::joinLines(entry.lines);
        if (entry.shortText.isEmpty() && longText.isEmpty())
            continue;
        PerformanceBookPosition p;
        p.id = QStringLiteral("crbx_") + stamp + QLatin1Char('_') + QString::number(running++);
        p.code = Sia451::oz(entry.chapter, entry.position);
        p.shortText = entry.shortText.isEmpty() ? longText : entry.shortText;
        // Compared with the short text already filled in: an entry that has only a long text shows
        // it as the short text and leaves the long text empty.
        p.longText = longText == p.shortText ? QString() : longText;
        p.unit = entry.unit.isEmpty() ? QStringLiteral("—") : PerformanceBookImporter::normalizeUnit(entry.unit);
        p.chapterCode = entry.chapter;
        p.measurementRuleId = PerformanceBookImporter::measurementRuleFromUnit(p.unit);
        // "W": the position has no quantity, whatever the quantity field holds.
        p.sourceQuantity = entry.quantityKind == u"W" ? std::nullopt : entry.quantity;
        p.sourceUnitPrice = entry.unitPrice;
        positions.push_back(std::move(p));
    }
    return positions;
}

QString crbxText(const std::optional<QString>& text)
{
    return text ? ZarnText::trim(*text) : QString();
}

// The first three digits in a row are the chapter: "123.456" gives "123". A code without three
// adjoining digits gives an empty chapter.
QString crbxChapterOf(const QString& code)
{
    static const QRegularExpression digits = ZarnText::ecmaRegex(QStringLiteral("\\d{3}"));
    const QRegularExpressionMatch match = digits.match(code);
    return match.hasMatch() ? match.captured(0) : QString();
}

// Positions of an XML payload: numbered candidates with a text, each number and short text once.
void crbxXmlPositions(const MiniXmlNode& root, CrbxReading& reading)
{
    // Shared by the passes over the element names. Descendants are matched without regard to case,
    // so "NpkPosition" and "NPKPosition" select the same elements; without this set they would be
    // taken twice.
    QSet<QString> seen;
    for (const QStringView kind :
         {u"Position", u"Item", u"Article", u"ServicePosition", u"NpkPosition", u"NPKPosition", u"StandardPosition"}) {
        for (const MiniXmlNode& candidate : root.descendants(kind)) {
            // The code attribute goes before the number attribute, and the texts of inner elements
            // are asked only when neither attribute is there.
            std::optional<QString> number = candidate.attribute(u"code");
            if (!number)
                number = candidate.attribute(u"number");
            if (!number)
                number = candidate.firstText(
                    {u"PositionCode", u"PositionNumber", u"NpkCode", u"NPKCode", u"Code", u"Number", u"No", u"OZ"});
            const QString code = crbxText(number);
            const QString shortText = crbxText(candidate.firstText(
                {u"ShortText", u"Designation", u"DescriptionShort", u"Keyword", u"Text", u"Description"}));
            const QString longText =
                crbxText(candidate.firstText({u"LongText", u"DescriptionLong", u"FullText", u"DetailText"}));
            const QString unit = crbxText(candidate.firstText({u"Unit", u"QuantityUnit", u"MeasureUnit", u"Einheit"}));
            // A candidate needs both a number and some text; an element that merely shares one of
            // these names but lacks either is passed over.
            if (code.isEmpty() || (shortText.isEmpty() && longText.isEmpty()))
                continue;
            const QString key = code + QLatin1Char('|') + shortText;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            PerformanceBookPosition p;
            p.id = QStringLiteral("crbx_") + reading.stamp + QLatin1Char('_') + QString::number(reading.running++);
            p.code = code;
            p.shortText = shortText.isEmpty() ? longText : shortText;
            p.longText = longText == p.shortText ? QString() : longText;
            p.unit = unit.isEmpty() ? QStringLiteral("—") : PerformanceBookImporter::normalizeUnit(unit);
            p.chapterCode = crbxChapterOf(code);
            p.measurementRuleId = PerformanceBookImporter::measurementRuleFromUnit(unit);
            // A missing element leaves the field without a value instead of 0, so an unknown
            // quantity or price can be told from a real zero.
            p.sourceQuantity =
                PerformanceBookImporter::parseCrbxNumber(candidate.firstText({u"Quantity", u"Qty", u"Menge"}));
            p.sourceUnitPrice = PerformanceBookImporter::parseCrbxNumber(
                candidate.firstText({u"UnitPrice", u"Price", u"UP", u"Einheitspreis"}));
            p.sourceTotalPrice = PerformanceBookImporter::parseCrbxNumber(
                candidate.firstText({u"TotalPrice", u"Amount", u"IT", u"Gesamtpreis"}));
            reading.positions.push_back(std::move(p));
        }
    }
}

// Ends a line at "\n", "\r" or the pair "\r\n". The pieces are views, so the text must outlive
// them. The remainder behind the last break is always added, which gives one empty line for an
// empty text.
std::vector<QStringView> crbxLines(QStringView text)
{
    std::vector<QStringView> lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.push_back(text.sliced(begin, i - begin));
        // Steps over the "\n" of a pair: in "a\r\nb" the break at 1 moves i to 2 and begin to 3,
        // so no empty line appears between "a" and "b".
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    lines.push_back(text.sliced(begin));
    return lines;
}

} // namespace

// Finds the end record, follows the central directory it points to, and takes each entry's bytes
// from behind its local header. The payloads come in directory order; folders and entries packed
// by other methods are left out. Damage to the structure or a passed limit throws ZarnError, and
// then no payload is returned, not even those already unpacked.
std::vector<PerformanceBookImporter::CrbxPayload>
PerformanceBookImporter::readZipPayloads(const QByteArray& bytes, const SafeZip::Limits& limits)
{
    const qint64 size = bytes.size();
    qint64 record = -1;
    // The end record takes 22 bytes and may be followed by a comment of up to 65535 bytes, hence
    // 65557. The search runs backwards and takes the last signature in the file. Data shorter than
    // 22 bytes never enters the loop.
    for (qint64 at = size - 22; at >= 0 && at >= size - 65557; --at) {
        if (crbxSignature(bytes, at, "PK\x05\x06")) {
            record = at;
            break;
        }
    }
    if (record < 0)
        throw ZarnError(QStringLiteral("ZIP-Endverzeichnis fehlt."));
    const qint64 entries = crbxU16(bytes, record + 10);
    if (entries > limits.maxEntries)
        throw ZarnError(QStringLiteral("Das Archiv enthält zu viele Einträge."));
    qint64 at = crbxU32(bytes, record + 16);
    qint64 total = 0;
    std::vector<CrbxPayload> payloads;
    for (qint64 e = 0; e < entries; ++e) {
        // The fixed part of a directory header is 46 bytes long, so this one test covers the
        // numbers read below, the last of which ends at offset 46. Positions are kept in 64 bits,
        // so adding to a 32-bit offset cannot wrap round.
        if (at + 46 > size || !crbxSignature(bytes, at, "PK\x01\x02"))
            throw ZarnError(QStringLiteral("ZIP-Zentralverzeichnis ist beschädigt."));
        const quint16 method = crbxU16(bytes, at + 10);
        const qint64 packed = crbxU32(bytes, at + 20);
        const qint64 declared = crbxU32(bytes, at + 24);
        const qint64 nameLength = crbxU16(bytes, at + 28);
        const qint64 extraLength = crbxU16(bytes, at + 30);
        const qint64 commentLength = crbxU16(bytes, at + 32);
        const qint64 local = crbxU32(bytes, at + 42);
        if (at + 46 + nameLength > size)
            throw ZarnError(QStringLiteral("ZIP-Dateiname ist beschädigt."));
        const QString name = QString::fromUtf8(bytes.constData() + at + 46, nameLength);
        // Moves on before any of the continue statements below, so a skipped entry still leads to
        // the next header. An extra field or comment reaching past the end is caught by the test
        // at the start of the next round.
        at += 46 + nameLength + extraLength + commentLength;
        if (name.endsWith(QLatin1Char('/')))
            continue;
        if (local + 30 > size || !crbxSignature(bytes, local, "PK\x03\x04"))
            throw ZarnError(QStringLiteral("ZIP-Lokaleintrag ist beschädigt."));
        // The local header has name and extra lengths of its own, which may differ from those in
        // the directory; the data begins behind the local ones. The packed size still comes from
        // the directory.
        const qint64 data = local + 30 + crbxU16(bytes, local + 26) + crbxU16(bytes, local + 28);
        if (data + packed > size)
            throw ZarnError(QStringLiteral("ZIP-Nutzdaten sind unvollständig."));
        // 0 means stored and 8 means DEFLATE. An entry packed in another way is passed over
        // without an error, so the rest of the container can still be read.
        if (method != 0 && method != 8)
            continue;
        // The limits hold before anything is inflated and while it is.
        if (declared > limits.maxEntrySize)
            throw crbxTooLarge(name);
        QByteArray content;
        if (method == 0) {
            // For a stored entry the packed size is the number of bytes copied, so it is held
            // against the limits itself and not only through the declared size.
            if (packed > limits.maxEntrySize)
                throw crbxTooLarge(name);
            if (total + packed > limits.maxTotalSize)
                throw crbxTotalTooLarge();
            content = bytes.mid(data, packed);
        } else {
            // A declared size of 0 is taken as not stated, and the general entry limit applies.
            // Otherwise the declared size is the bound; it was already held against the entry
            // limit above.
            const qint64 entryLimit = declared > 0 ? declared : limits.maxEntrySize;
            const qint64 left = limits.maxTotalSize - total;
            bool exceeded = false;
            content =
                crbxInflate(QByteArrayView(bytes).sliced(data, packed), std::min(entryLimit, left), name, exceeded);
            // The smaller bound decides the message. With 500 bytes declared and 200 left in
            // total, the total is exceeded. With 800 left, passing 500 means the declared size is
            // wrong. With none declared, the entry is too large.
            if (exceeded) {
                if (left < entryLimit)
                    throw crbxTotalTooLarge();
                throw declared > 0 ? crbxInvalidSize(name) : crbxTooLarge(name);
            }
        }
        if (declared != 0 && declared != content.size())
            throw crbxInvalidSize(name);
        total += content.size();
        payloads.push_back({name, std::move(content)});
    }
    return payloads;
}

QString PerformanceBookImporter::decodeCrbxText(const QByteArray& bytes)
{
    return ZarnText::decodeUtf8OrLatin1(bytes);
}

// Removes the marks that group thousands before the GAEB number reader sees the text: "1'250.50"
// becomes "1250.50", with the straight or the typographic apostrophe. A missing text, or one with
// nothing left after this, gives no number.
std::optional<double> PerformanceBookImporter::parseCrbxNumber(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString number = ZarnText::trim(*text);
    number.remove(QLatin1Char('\'')).remove(QChar(0x2019)).remove(QLatin1Char(' '));
    if (number.isEmpty())
        return std::nullopt;
    return parseGaebNumber(number);
}

// Each line gives at most one position, and lines without an NPK number are passed over. The
// remaining fields are told apart by their form, not by their column: units, numbers, and the
// longest other field as the text. In "123.456;Mauerwerk 25 cm;12;80" the quantity is 12 and the
// unit price 80.
std::vector<PerformanceBookPosition> PerformanceBookImporter::parseCrbxRecordText(const QString& text, int first,
                                                                                  const QString& stamp)
{
    // Accepts three digits followed by three more and an optional third group, or three groups
    // whose last two are shorter: "123.456", "123 456.12" and "123.4.5" match. "123.45" does not,
    // so a plain amount with two decimals is not taken for a position.
    static const QRegularExpression npk =
        ZarnText::ecmaRegex(QStringLiteral("\\b(\\d{3}[. ]\\d{3}(?:[. ]\\d{1,3})?|\\d{3}[. ]\\d{1,3}[. ]\\d{1,3})\\b"));
    // A field that consists wholly of a capital letter with four or five digits is a record mark
    // and is not used as text.
    static const QRegularExpression reference = ZarnText::ecmaRegex(QStringLiteral("^[A-Z]\\d{4,5}$"));
    static const QRegularExpression numeric = ZarnText::ecmaRegex(QStringLiteral("^[-+0-9., ]+$"));
    static const QRegularExpression edges = ZarnText::ecmaRegex(QStringLiteral("^[;|\\t ]+|[;|\\t ]+$"));
    // Compared after normalizeUnit, so these must be the spellings it returns. A field counts as a
    // unit only when it ends up as one of these four.
    static const QStringList lineUnits = {QStringLiteral("m"), QStringLiteral("m²"), QStringLiteral("m³"),
                                          QStringLiteral("Stk.")};
    std::vector<PerformanceBookPosition> positions;
    int running = first;
    for (const QStringView raw : crbxLines(text)) {
        const QString line = ZarnText::trim(raw.toString());
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = npk.match(line);
        if (!match.hasMatch())
            continue;
        // Kept as written beside the dotted code, because the fallback below has to find and cut
        // out exactly this piece of the line.
        const QString written = match.captured(1);
        const QString code = QString(written).replace(QLatin1Char(' '), QLatin1Char('.'));
        // The tab goes before the semicolon and the semicolon before the bar. A line with none of
        // them stays one field.
        const QChar separator = line.contains(u'\t')  ? QLatin1Char('\t')
                                : line.contains(u';') ? QLatin1Char(';')
                                                      : QLatin1Char('|');
        QString unit;
        std::optional<double> quantity;
        std::optional<double> unitPrice;
        QString candidate;
        for (const QString& rawField : line.split(separator)) {
            const QString field = ZarnText::trim(rawField);
            if (field.isEmpty() || field.contains(code) || reference.match(field).hasMatch())
                continue;
            const QString canonical = normalizeUnit(field);
            if (lineUnits.contains(canonical)) {
                unit = canonical;
                continue;
            }
            const std::optional<double> number = parseCrbxNumber(field);
            if (number && numeric.match(field).hasMatch()) {
                // The first number is the quantity, the next one that differs from it the unit
                // price. In "12;12;80" the repeated 12 is passed over and 80 becomes the price;
                // further numbers are ignored.
                if (!quantity)
                    quantity = number;
                else if (!unitPrice && *number != *quantity)
                    unitPrice = number;
                continue;
            }
            // The longest field of at least four characters wins. The comparison is strict, so of
            // two equally long fields the earlier one stays.
            if (ZarnText::charCount(field) >= 4 && !field.startsWith(QLatin1String("A0905")) &&
                ZarnText::charCount(field) > ZarnText::charCount(candidate))
                candidate = field;
        }
        QString shortText = candidate;
        // When no field served as text, the line without its number does. "123.456 Mauerwerk" is a
        // single field holding the code and so is skipped above; cutting out the number leaves
        // "Mauerwerk". The edges pattern removes separators left at either end.
        if (shortText.isEmpty()) {
            QString rest = line;
            rest.remove(rest.indexOf(written), written.size());
            shortText = ZarnText::trim(rest.remove(edges));
        }
        if (shortText.isEmpty())
            continue;
        PerformanceBookPosition p;
        p.id = QStringLiteral("crbx_") + stamp + QLatin1Char('_') + QString::number(running++);
        p.code = code;
        p.shortText = shortText;
        p.longText = QString();
        p.unit = unit.isEmpty() ? QStringLiteral("—") : unit;
        // Both forms of the number begin with three digits, so this is always the whole first
        // group.
        p.chapterCode = code.left(3);
        p.measurementRuleId = measurementRuleFromUnit(p.unit);
        p.sourceQuantity = quantity;
        p.sourceUnitPrice = unitPrice;
        positions.push_back(std::move(p));
    }
    return positions;
}

// Opens the container, or takes the bytes as one record file, and reads each payload by its
// content: XML, SIA 451 records, or lines with NPK numbers. The positions are collected in one
// reading, rid of duplicates at the end, and put into a book. An empty file, a container that
// cannot be opened and a file without positions come back as failures with a message of their own.
PerformanceBookImportResult PerformanceBookImporter::fromCrbx(const QByteArray& bytes, const QString& fileName,
                                                              ProjectCountry country)
{
    if (bytes.isEmpty())
        return PerformanceBookImportResult::failure(QStringLiteral("Die CRBX-Datei ist leer."));
    std::vector<CrbxPayload> payloads;
    // The signature of a local file header marks a ZIP archive. Other bytes become a single
    // payload under the file's own name, so the loop below treats both cases alike.
    if (bytes.size() >= 4 && bytes.startsWith(QByteArrayView("PK\x03\x04", 4))) {
        try {
            payloads = readZipPayloads(bytes);
        } catch (const ZarnError& error) {
            return PerformanceBookImportResult::failure(
                QStringLiteral("CRBX-Container erkannt, konnte aber nicht sicher geöffnet werden: ") + error.message());
        }
    } else {
        payloads.push_back({fileName, bytes});
    }
    if (payloads.empty())
        return PerformanceBookImportResult::failure(
            QStringLiteral("CRBX erkannt, aber der Container enthält keine lesbaren Nutzdaten."));

    // Finds the version record at the start of any line, not just the first; the multiline option
    // is needed for that. The number is then looked for in this line alone and must contain a dot:
    // "Version: 18.1" gives "18.1", while "V 18" gives nothing.
    static const QRegularExpression versionLine =
        ZarnText::ecmaRegex(QStringLiteral("^A0905[^\\r\\n]*"),
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression versionNumber =
        ZarnText::ecmaRegex(QStringLiteral("\\b(?:IfA|Version|V)\\s*[:= ]\\s*([0-9]+(?:\\.[0-9]+)+)"),
                            QRegularExpression::CaseInsensitiveOption);
    QString title = fileTitle(fileName);
    QString version;
    std::optional<QString> documentType;
    CrbxReading reading;
    for (const CrbxPayload& payload : payloads) {
        const QString lower = payload.name.toLower();
        if (!(lower.endsWith(u".xml") || lower.endsWith(u".e1s") || lower.endsWith(u".e2s") ||
              lower.endsWith(u".txt") || lower.endsWith(u".dat") || lower.endsWith(u".json")))
            continue;
        const QString text = ZarnText::trim(decodeCrbxText(payload.bytes));
        if (text.isEmpty())
            continue;
        if (text.startsWith(QLatin1Char('<'))) {
            const std::optional<MiniXmlNode> root = MiniXmlParser::parse(text);
            if (!root)
                continue;
            // The title so far is the fallback, beginning with the one made from the file name. Of
            // several XML payloads the last one that names a title therefore wins, and the version
            // goes the same way.
            const QString titleCandidate =
                ZarnText::trim(root->firstText({u"DocumentTitle", u"ProjectName", u"ProjectDescription", u"Description",
                                                u"Title", u"Name"})
                                   .value_or(title));
            const QString versionCandidate = ZarnText::trim(
                root->firstText({u"IfAVersion", u"FormatVersion", u"Version", u"SchemaVersion"}).value_or(version));
            // Here the first payload that names a type wins; later ones are not asked.
            if (!documentType)
                documentType = root->firstText({u"DocumentType", u"ExchangeType", u"Type"});
            crbxXmlPositions(*root, reading);
            title = titleCandidate;
            version = versionCandidate;
            continue;
        }
        // Sia451 decides by the content whether the column layout applies. Both readers start from
        // the running number given to them and return a finished list.
        std::vector<PerformanceBookPosition> found = Sia451::looksLike(text)
                                                         ? crbxSia451Positions(text, reading.running, reading.stamp)
                                                         : parseCrbxRecordText(text, reading.running, reading.stamp);
        // Both readers use one number for each position they return, so the size of the list is
        // exactly how far the count has moved on.
        reading.running += int(found.size());
        for (PerformanceBookPosition& p : found)
            reading.positions.push_back(std::move(p));
        // Record text supplies a version only while none is known; it does not replace one found
        // in an earlier payload.
        if (version.isEmpty()) {
            const QRegularExpressionMatch line = versionLine.match(text);
            if (line.hasMatch()) {
                const QRegularExpressionMatch number = versionNumber.match(line.captured(0));
                if (number.hasMatch())
                    version = number.captured(1);
            }
        }
    }

    // The same position often stands in several payloads of a container. Number, short text and
    // unit together decide, so the same text with another unit stays. The first one is kept with
    // its own quantity and prices, and the ids may show gaps where later ones were dropped.
    std::vector<PerformanceBookPosition> positions;
    QSet<QString> seen;
    for (PerformanceBookPosition& p : reading.positions) {
        const QString key = p.code + QLatin1Char('|') + p.shortText + QLatin1Char('|') + p.unit;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        positions.push_back(std::move(p));
    }
    if (positions.empty())
        return PerformanceBookImportResult::failure(QStringLiteral(
            "CRBX/IfA18 erkannt, aber keine sicher lesbaren NPK-Leistungspositionen gefunden. ZARNOVA übernimmt keine "
            "geratenen Positionen. Für vollständige IfA18-Konformität ist die CRB-Spezifikation/Zertifizierung "
            "erforderlich."));

    PerformanceBook book;
    book.id = PerformanceBook::newId();
    book.title = title.isEmpty() ? fileName : title;
    book.version = version;
    // Only Liechtenstein is taken over from the caller; any other country, the default austria
    // included, gives Switzerland.
    book.country =
        country == ProjectCountry::liechtenstein ? ProjectCountry::liechtenstein : ProjectCountry::switzerland;
    book.format = PerformanceBookFormat::crbx;
    book.sourceFileName = fileName;
    book.importedAt = ZarnClock::nowLocal();
    // The document type comes from XML payloads only, so a container of plain records gets "CRBX".
    book.exchangePhase = documentType ? ZarnText::trim(*documentType) : QStringLiteral("CRBX");
    book.positions = std::move(positions);
    const QString info = QString::number(book.positions.size()) +
                         QStringLiteral(" NPK-Positionen aus CRBX/IfA18 eingelesen. Importstruktur gelesen; keine "
                                        "CRB-Zertifizierung behauptet.");
    return PerformanceBookImportResult::success(std::move(book), info);
}
