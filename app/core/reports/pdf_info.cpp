/*
 * Writes a new information dictionary behind a finished PDF instead of rebuilding it. pdfSetInfo
 * finds the last trailer by byte search, takes the values it needs from it, then appends an
 * object, a one-entry xref section and a trailer. The original bytes stay unchanged, so the
 * offsets in the old table keep their meaning and /Prev links back to it. The helpers encode new
 * strings and copy old ones exactly as the file wrote them.
 */
#include "core/reports/pdf_info.h"

#include "core/util/zarn_error.h"

#include <QRegularExpression>

namespace {

ZarnError unreadable()
{
    return ZarnError(QStringLiteral("Die PDF-Datei hat keinen lesbaren Trailer."));
}

// A PDF text string: a literal for printable ASCII, else UTF-16BE with its byte order mark.
QByteArray textString(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        QByteArray literal = "(";
        for (const char c : text.toLatin1()) {
            // Parentheses and backslashes would otherwise end or alter the literal: "Plan (A)"
            // becomes (Plan \(A\)).
            if (c == '(' || c == ')' || c == '\\')
                literal += '\\';
            literal += c;
        }
        return literal + ')';
    }
    // Written as hexadecimal with the high byte first, so "Ü" (U+00DC) becomes <FEFF00DC>. A
    // character outside the basic plane goes out as its two surrogate units.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

// The string value after key in a dictionary's text, as written there: (…) with nesting and
// escapes, or <…>; empty when the key is missing.
QByteArray stringValue(const QByteArray& dictionary, const QByteArray& key)
{
    const qsizetype at = dictionary.indexOf(key);
    if (at < 0)
        return {};
    qsizetype i = at + key.size();
    while (i < dictionary.size() && QChar::isSpace(uchar(dictionary[i])))
        ++i;
    if (i >= dictionary.size())
        return {};
    if (dictionary[i] == '<') {
        const qsizetype end = dictionary.indexOf('>', i);
        return end < 0 ? QByteArray() : dictionary.mid(i, end - i + 1);
    }
    if (dictionary[i] != '(')
        return {};
    int depth = 0;
    for (qsizetype j = i; j < dictionary.size(); ++j) {
        const char c = dictionary[j];
        // An escaped character is skipped, so it cannot change the depth. For (a(b)\)c) the depth
        // runs 1, 2, 1, passes over the escaped parenthesis and reaches 0 at the last one.
        if (c == '\\') {
            ++j;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return dictionary.mid(i, j - i + 1);
        }
    }
    return {};
}

QByteArray match(const QByteArray& text, const char* pattern)
{
    // Latin-1 maps each byte to one character and back, so binary content survives the conversion.
    // The pattern must have a capture group, since group 1 is the result.
    const QRegularExpressionMatch found = QRegularExpression(QLatin1String(pattern)).match(QLatin1String(text));
    return found.hasMatch() ? found.captured(1).toLatin1() : QByteArray();
}

} // namespace

QByteArray pdfSetInfo(QByteArray pdf, const QString& title, const QString& author, const QString& creator)
{
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailerAt = pdf.lastIndexOf("trailer", startxref);
    if (startxref < 0 || trailerAt < 0)
        throw unreadable();
    const QByteArray trailer = pdf.mid(trailerAt, startxref - trailerAt);
    const QByteArray previous = match(pdf.mid(startxref, 40), R"(startxref\s+(\d+))");
    const QByteArray size = match(trailer, R"(/Size\s+(\d+))");
    const QByteArray root = match(trailer, R"(/Root\s+(\d+\s+\d+\s+R))");
    if (previous.isEmpty() || size.isEmpty() || root.isEmpty())
        throw unreadable();
    const QByteArray id = match(trailer, R"((/ID\s*\[[^\]]*\]))");

    QByteArray oldInfo;
    const QByteArray infoNumber = match(trailer, R"(/Info\s+(\d+)\s+0\s+R)");
    if (!infoNumber.isEmpty()) {
        const QByteArray header = infoNumber + " 0 obj";
        // The line-start test keeps "7 0 obj" from matching inside "17 0 obj".
        for (qsizetype at = pdf.indexOf(header); at >= 0; at = pdf.indexOf(header, at + 1)) {
            if (at == 0 || pdf.at(at - 1) == '\n' || pdf.at(at - 1) == '\r') {
                const qsizetype start = at + header.size();
                const qsizetype end = pdf.indexOf("endobj", start);
                oldInfo = pdf.mid(start, end < 0 ? -1 : end - start);
                break;
            }
        }
    }

    // /Size is one above the highest object number, so it is the next free number. With /Size 25
    // the new object is 25 and the new trailer says 26.
    const int number = size.toInt();
    QByteArray update = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    const qsizetype objectAt = pdf.size() + update.size();
    update += QByteArray::number(number) + " 0 obj\n<<\n";
    update += "/Title " + textString(title) + "\n";
    update += "/Author " + textString(author) + "\n";
    update += "/Creator " + textString(creator) + "\n";
    for (const char* key : {"/Producer", "/CreationDate"}) {
        const QByteArray value = stringValue(oldInfo, key);
        if (!value.isEmpty())
            update += QByteArray(key) + ' ' + value + '\n';
    }
    update += ">>\nendobj\n";
    // Offsets count from the start of the finished file, hence the old size plus what has been
    // gathered so far, including the line break that may lead the update.
    const qsizetype xrefAt = pdf.size() + update.size();
    update += "xref\n" + QByteArray::number(number) + " 1\n";
    // An xref entry is exactly 20 bytes, which is why a space precedes the line break. Offset
    // 48213 becomes 0000048213.
    update += QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<\n/Size " + QByteArray::number(number + 1) + "\n/Root " + root + "\n/Info " +
              QByteArray::number(number) + " 0 R\n";
    if (!id.isEmpty())
        update += id + '\n';
    update += "/Prev " + previous + "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    // Appended in place: a moved-in document of a hundred megabytes is not copied.
    pdf += update;
    return pdf;
}
