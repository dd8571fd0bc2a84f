/*
 * Chooses the reader for an AVA file by its extension, and for plain XML by words found in the
 * bytes, and holds the helpers the readers share. parse first brings the file to UTF-8, and the
 * readers work on the result. The XML helpers take element indexes and pass XmlDoc::none through
 * as "nothing found", so lookups can be chained without a test at each step. _clean and _numberOf
 * turn raw text into single-spaced strings and doubles, and _validateNodes checks the finished
 * nodes. A file that can't be read ends in an AvaImportException, while doubtful content only adds
 * diagnostics, which validationStatus sums up.
 */
#include "core/ava/ava_import_service.h"

#include "core/ava/sia451.h"
#include "core/ava/xml_doc.h"
#include "core/files/exchange_file.h"
#include "core/util/zarn_text.h"

#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <exception>
#include <map>

namespace {

// Whether the bytes contain the ASCII needle in any case. Full Unicode lower-casing maps no other
// character onto the needles' letters, so this equals the test on the lower-cased decoded text.
bool avaBytesContainNoCase(QByteArrayView bytes, QByteArrayView needle)
{
    // Only the bytes of the file are lowered, not the needle, so the needle has to be given in
    // lower case.
    const auto lowerAscii = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    const auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(),
                                [&](char a, char b) { return lowerAscii(a) == b; });
    return it != bytes.end();
}

QString avaLastSegment(const QString& fileName)
{
    // Both separators count, whatever the platform. With neither present the maximum is -1 and
    // mid(0) returns the whole name.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    return fileName.mid(slash + 1);
}

} // namespace

ZarnRow AvaImportNode::toRow(const QString& id) const
{
    // A missing number becomes a null value in the row, which keeps it apart from a real zero.
    const auto orNull = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    ZarnRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("node_type"), node_type);
    row.insert(QStringLiteral("position_no"), position_no);
    row.insert(QStringLiteral("short_text"), short_text);
    row.insert(QStringLiteral("long_text"), long_text);
    row.insert(QStringLiteral("quantity"), orNull(quantity));
    row.insert(QStringLiteral("unit"), unit);
    row.insert(QStringLiteral("calculation_unit_price"), orNull(calculation_unit_price));
    row.insert(QStringLiteral("hierarchy_level"), QVariant::fromValue<qint64>(hierarchy_level));
    row.insert(QStringLiteral("position_kind"), position_kind);
    return row;
}

// The worst severity decides: one error outweighs any number of warnings, and info findings leave
// the status at "ok".
QString AvaImportResult::validationStatus() const
{
    const auto has = [&](QStringView severity) {
        return std::any_of(diagnostics.begin(), diagnostics.end(),
                           [&](const AvaImportDiagnostic& d) { return d.severity == severity; });
    };
    if (has(u"error"))
        return QStringLiteral("error");
    if (has(u"warning"))
        return QStringLiteral("warning");
    return QStringLiteral("ok");
}

AvaImportResult AvaImportService::parse(const QByteArray& file, const QString& fileName)
{
    // Every reader takes UTF-8: a file in UTF-16 says so by its byte-order mark.
    const QByteArray bytes = ExchangeFile::utf8(file);
    const QString extension = _extension(fileName);
    if (extension == u"crbx" || extension == u"crb") {
        // Whatever keeps the SIA 451 text from being found, the container may still hold XML.
        std::optional<QString> text;
        // Only the extraction stands inside the try. Errors of parseSia451 itself pass on to the
        // caller and don't lead to the XML attempt.
        try {
            text = Sia451::fromCrbx(bytes);
        } catch (const std::exception&) {
            text.reset();
        }
        if (text)
            return parseSia451(fileName, *text, QStringLiteral("CRBX / SIA 451"));
        return _parseCrbx(fileName, bytes);
    }
    if (Sia451::isExtension(extension))
        return parseSia451(fileName, Sia451::decode(bytes), QStringLiteral("SIA 451"));
    // Accepts x80 to x87. The size test must come first: it keeps index 2 within the string and
    // turns away "x8" and "x831".
    if (extension.size() == 3 && extension.startsWith(u"x8") && extension[2] >= u'0' && extension[2] <= u'7')
        return _parseGaeb(fileName, bytes);
    if (extension == u"onlv" || extension == u"onlb" || extension == u"onpr" || extension == u"onre")
        return _parseA2063(fileName, bytes);
    if (extension == u"xml") {
        // GAEB needs both words and is tested first, so a file that also contains one of the A
        // 2063 words still goes to the GAEB reader. For A 2063 one word is enough.
        if (avaBytesContainNoCase(bytes, "gaeb") && avaBytesContainNoCase(bytes, "<item"))
            return _parseGaeb(fileName, bytes);
        if (avaBytesContainNoCase(bytes, "a2063") || avaBytesContainNoCase(bytes, "onlv") ||
            avaBytesContainNoCase(bytes, "leistungsverzeichnis"))
            return _parseA2063(fileName, bytes);
        throw AvaImportException(
            QStringLiteral("XML-Datei erkannt, aber das AVA-Format konnte nicht eindeutig bestimmt werden."));
    }
    // The old format gets its own message, which names the format to use instead of calling the
    // extension unknown.
    if (extension == u"dta")
        throw AvaImportException(QStringLiteral("Das alte ÖNORM-B2063-DTA-Format ist in dieser Version noch nicht "
                                                "aktiviert. Bitte A2063/ONLV verwenden."));
    throw AvaImportException(QStringLiteral("Nicht unterstütztes Format .") + extension +
                             QStringLiteral(". Unterstützt: ONLV/XML (ÖNORM A 2063), X80–X87 (GAEB DA XML) und CRBX."));
}

// Returns the extension in lower case and without the dot, which is the form parse compares with.
// Dots in folder names don't count, since only the last segment is searched: "v1.2/LV.X83" gives
// "x83".
QString AvaImportService::_extension(const QString& fileName)
{
    const QString last = ZarnText::lower(avaLastSegment(fileName));
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1);
}

QString AvaImportService::_decodeText(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.size() >= 3 && data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    return QString::fromUtf8(data);
}

// Turns a failed parse into an exception, so the readers never receive a null document and need no
// test of their own. The overload for bytes does the same.
XmlDoc AvaImportService::_xml(QStringView text)
{
    QString error;
    QString detail;
    XmlDoc doc = XmlDoc::parse(text, &error, &detail);
    if (doc.isNull())
        throw AvaImportException(error, detail);
    return doc;
}

XmlDoc AvaImportService::_xml(QByteArrayView bytes)
{
    QString error;
    QString detail;
    XmlDoc doc = XmlDoc::parseUtf8(bytes, &error, &detail);
    if (doc.isNull())
        throw AvaImportException(error, detail);
    return doc;
}

QString AvaImportService::_stem(const QString& fileName)
{
    const QString last = avaLastSegment(fileName);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A dot at the very start doesn't split the name, so ".xml" stays whole and the title isn't
    // empty. "LV.2024.onlv" gives "LV.2024".
    return dot > 0 ? last.left(dot) : last;
}

// Looks for a title in the first BoQInfo, then under general title names anywhere below the root.
// The comparisons are case-sensitive. A text counts only with 1 to 160 characters, which keeps
// long descriptions from becoming the title.
std::optional<QString> AvaImportService::_titleFromDocument(const XmlDoc& doc)
{
    const int root = doc.root();
    if (root == XmlDoc::none)
        return std::nullopt;
    const auto fits = [](const QString& trimmed) {
        const qsizetype length = ZarnText::charCount(trimmed);
        return length >= 1 && length <= 160;
    };
    for (int i = root + 1; i < doc.end(root); ++i) {
        if (doc.localName(i) != u"BoQInfo")
            continue;
        // Files of version 3.3 carry the title in LblBoQ; Name is a short code there.
        for (const QStringView name : {u"LblTx", u"LblBoQ", u"Name"}) {
            for (int child = doc.firstChild(i); child != XmlDoc::none; child = doc.nextSibling(child)) {
                if (doc.localName(child) != name)
                    continue;
                const QString text = ZarnText::trim(doc.text(child));
                if (fits(text))
                    return _clean(text);
                // Only the first child of each name is tried. If its text is empty or too long,
                // the next name has its turn.
                break;
            }
        }
        // Later BoQInfo elements are not searched; the general names below take over.
        break;
    }
    // One name per call makes the order of this list decide, not the order in the document. If the
    // first text found for a name is too long, the search moves on to the next name.
    for (const QString& name : {QStringLiteral("PrjName"), QStringLiteral("ProjectName"), QStringLiteral("Bezeichnung"),
                                QStringLiteral("Titel"), QStringLiteral("Title")}) {
        const std::optional<QString> text = _textOfFirst(doc, root, {name});
        if (text && fits(*text))
            return _clean(*text);
    }
    return std::nullopt;
}

// Returns the first direct child with that name in any case. XmlDoc::none as the element gives
// XmlDoc::none back, which is what makes nested calls work.
int AvaImportService::_directChild(const XmlDoc& doc, int element, QStringView name)
{
    if (element == XmlDoc::none)
        return XmlDoc::none;
    // The readers ask for lower-case ASCII names: those need no case mapping.
    const bool plain =
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80 && !c.isUpper(); });
    const QString mapped = plain ? QString() : ZarnText::lower(name.toString());
    const QStringView lowered = plain ? name : QStringView(mapped);
    for (int child = doc.firstChild(element); child != XmlDoc::none; child = doc.nextSibling(child))
        if (doc.lowerLocalName(child) == lowered)
            return child;
    return XmlDoc::none;
}

// A missing child and an empty one look the same here; _directText tells them apart.
QString AvaImportService::_directChildText(const XmlDoc& doc, int element, QStringView name)
{
    const int child = _directChild(doc, element, name);
    return child == XmlDoc::none ? QString() : _clean(doc.text(child));
}

// Matches the exact case and keeps inner line breaks, since it trims without collapsing. An empty
// child gives an empty string, a missing one nullopt.
std::optional<QString> AvaImportService::_directText(const XmlDoc& doc, int element, QStringView name)
{
    if (element == XmlDoc::none)
        return std::nullopt;
    for (int child = doc.firstChild(element); child != XmlDoc::none; child = doc.nextSibling(child))
        if (doc.localName(child) == name)
            return ZarnText::trim(doc.text(child));
    return std::nullopt;
}

// Searches all descendants in document order for any of the names and skips matches without text,
// so an empty element doesn't hide a filled one further down.
std::optional<QString> AvaImportService::_textOfFirst(const XmlDoc& doc, int element, const QStringList& names)
{
    if (element == XmlDoc::none)
        return std::nullopt;
    for (int i = element + 1; i < doc.end(element); ++i) {
        if (!names.contains(doc.localName(i)))
            continue;
        const QString text = ZarnText::trim(doc.text(i));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// Reads a formatted text as lines, one for each p, li or td. White space within a paragraph is
// collapsed by _clean; the breaks between paragraphs are the only ones left.
QString AvaImportService::_directChildRichText(const XmlDoc& doc, int element, QStringView name)
{
    const int child = _directChild(doc, element, name);
    if (child == XmlDoc::none)
        return {};
    QStringList paragraphs;
    int keptEnd = child;
    for (int i = child + 1; i < doc.end(child); ++i) {
        if (i < keptEnd)
            continue; // inside a kept paragraph: only the outermost count
        const QString& local = doc.localName(i);
        if (local != u"p" && local != u"li" && local != u"td")
            continue;
        paragraphs.append(_clean(doc.text(i)));
        // The text of this element already covers its descendants. Without the skip a p inside an
        // li would appear twice.
        keptEnd = doc.end(i);
    }
    // Text without paragraph elements is taken as a whole and becomes a single line.
    if (paragraphs.isEmpty())
        return _clean(doc.text(child));
    // Empty paragraphs leave at most one blank line.
    QString joined;
    int breaks = 0;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // At most two breaks may follow each other: the paragraphs "A", "", "", "B" become
        // "A\n\nB". The counter starts again after each paragraph with text.
        if (i > 0 && breaks < 2) {
            joined.append(u'\n');
            ++breaks;
        }
        if (!paragraphs[i].isEmpty()) {
            joined.append(paragraphs[i]);
            breaks = 0;
        }
    }
    return ZarnText::trim(joined);
}

namespace {

// Printable ASCII and most letters are no white space: the common case needs no table.
bool avaWhiteSpace(char16_t c)
{
    // The bounds are exclusive because U+0085, U+00A0 and U+1680 are themselves white space and
    // have to reach the table.
    if ((c > 0x20 && c < 0x85) || (c > 0xA0 && c < 0x1680))
        return false;
    return ZarnText::isWhiteSpace(c);
}

bool avaDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the text is a decimal number: [+-]? (digits [.] digits* | . digits) ([eE] [+-]? digits)?.
bool avaDecimal(const char* s, qsizetype n)
{
    qsizetype i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    if (i < n && avaDigit(s[i])) {
        while (i < n && avaDigit(s[i]))
            ++i;
        // Digits after the point are optional when some stand before it: "5." passes, a lone "."
        // does not.
        if (i < n && s[i] == '.')
            ++i;
        while (i < n && avaDigit(s[i]))
            ++i;
    } else if (i + 1 < n && s[i] == '.' && avaDigit(s[i + 1])) {
        ++i;
        while (i < n && avaDigit(s[i]))
            ++i;
    } else {
        return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        // An exponent mark needs at least one digit, so "1e" and "1e+" are refused.
        if (i >= n || !avaDigit(s[i]))
            return false;
        while (i < n && avaDigit(s[i]))
            ++i;
    }
    // The number must fill the whole text; "12m" fails here.
    return i == n;
}

} // namespace

// Collapses each run of white space, line breaks included, into one blank and drops it at both
// ends: "  a \n b " becomes "a b". The result is never longer than the input, so one buffer of
// that size is enough.
QString AvaImportService::_clean(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype length = 0;
    bool gap = false;
    // Every white-space character lies in the basic plane, so code units do.
    for (const QChar c : text) {
        if (avaWhiteSpace(c.unicode())) {
            // White space is only noted here and written before the next character. Nothing has
            // been kept yet at the start, and nothing follows at the end, so neither leaves a
            // blank.
            gap = length > 0;
            continue;
        }
        if (gap)
            to[length++] = u' ';
        gap = false;
        to[length++] = c;
    }
    out.truncate(length);
    return out;
}

std::optional<double> AvaImportService::_number(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return _numberOf(*text);
}

// Reads a number in German or English notation. Empty text, or anything that isn't a complete
// decimal number, gives nullopt and never zero.
std::optional<double> AvaImportService::_numberOf(QStringView text)
{
    // The text without any white space; a number is ASCII throughout.
    QVarLengthArray<char, 64> value;
    for (const QChar c : text) {
        if (avaWhiteSpace(c.unicode()))
            continue;
        if (c.unicode() >= 0x80)
            return std::nullopt;
        value.append(char(c.unicode()));
    }
    if (value.isEmpty())
        return std::nullopt;
    const auto begin = value.begin();
    const auto end = value.end();
    // The search runs backwards to find the last mark. base() points just behind it, so it equals
    // begin only when there is no such mark.
    const auto lastComma = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), ',');
    const auto lastDot = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), '.');
    const bool comma = lastComma.base() != begin;
    const bool dot = lastDot.base() != begin;
    // With both marks the last one is the decimal mark; a lone comma is one.
    if (comma && dot) {
        // The mark that comes earlier separates thousands and is removed: "1.234,50" becomes
        // "1234,50" and then "1234.50", while "1,234.50" loses its comma. A lone dot stays the
        // decimal mark, so "1.234" is read as 1.234.
        const char thousands = lastDot.base() > lastComma.base() ? ',' : '.';
        value.erase(std::remove(value.begin(), value.end(), thousands), value.end());
    }
    // Several commas without a dot all become dots, so "1,234,567" fails the check below and gives
    // no number.
    if (comma)
        std::replace(value.begin(), value.end(), ',', '.');
    // This check also keeps out words such as "inf" and "nan", which std::from_chars would accept.
    if (!avaDecimal(value.data(), value.size()))
        return std::nullopt;
    // Rounded to the nearest double as QString::toDouble does, without a string per number.
    const char* first = value.data() + (value.front() == '+' ? 1 : 0);
    const char* last = value.data() + value.size();
    double number = 0;
    const auto [stop, error] = std::from_chars(first, last, number);
    if (error == std::errc() && stop == last)
        return number;
    // At the edges of the range (too large, too small, subnormal) the reader's rule holds.
    bool ok = false;
    number = QString::fromLatin1(value.data(), value.size()).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// Counts the faults over all positions and reports each kind once with its total. Headings are
// passed over, so a title without a number raises no warning.
QList<AvaImportDiagnostic> AvaImportService::_validateNodes(const QList<AvaImportNode>& nodes, const QString& tag)
{
    int positions = 0;
    int missingOz = 0;
    int missingText = 0;
    int negative = 0;
    std::map<QString, int> ozCounts;
    for (const AvaImportNode& node : nodes) {
        if (node.node_type != u"position")
            continue;
        ++positions;
        const QString oz = ZarnText::trim(node.position_no);
        // Positions without a number stay out of the map; otherwise they would also be reported as
        // duplicates of each other.
        if (oz.isEmpty())
            ++missingOz;
        else
            ++ozCounts[oz];
        if (ZarnText::trim(node.short_text).isEmpty())
            ++missingText;
        // A missing quantity is not counted as negative.
        if (node.quantity && *node.quantity < 0)
            ++negative;
    }
    // Without positions the other checks have nothing to say, so the error is the only finding.
    if (positions == 0)
        return {{QStringLiteral("error"), QStringLiteral("NO_POSITIONS"),
                 QStringLiteral("Keine Leistungspositionen erkannt.")}};
    // Counts the numbers that occur more than once, not the positions that carry them: "01.01"
    // three times and "01.02" twice gives 2.
    const int duplicates =
        int(std::count_if(ozCounts.begin(), ozCounts.end(), [](const auto& entry) { return entry.second > 1; }));
    QList<AvaImportDiagnostic> findings;
    const auto warn = [&](int count, const char* code, const char* text) {
        if (count > 0)
            findings.append({QStringLiteral("warning"), QString::fromLatin1(code),
                             QString::number(count) + QString::fromUtf8(text)});
    };
    warn(missingOz, "MISSING_OZ", " Position(en) ohne OZ/Positionsnummer.");
    warn(missingText, "MISSING_TEXT", " Position(en) ohne Kurztext.");
    warn(duplicates, "DUPLICATE_OZ", " doppelte OZ/Positionsnummer(n) erkannt.");
    warn(negative, "NEGATIVE_QTY", " Position(en) mit negativer Menge.");
    findings.append({QStringLiteral("info"), QStringLiteral("STRUCTURAL_CHECK"),
                     tag + QStringLiteral(": strukturelle ZARNOVA-Prüfung bestanden. Offizielle "
                                          "XSD-/Zertifizierungsprüfung folgt separat.")});
    return findings;
}
