/*
 * Builds .docx and .xlsx packages in memory by gluing XML strings together and handing each part
 * to a ZipBuilder, whose finished bytes are returned. Both builders turn their input into XML
 * fragments first and then add the fixed parts around them: content types, package relationships
 * and the main part. Caller text reaches the XML only through the shared escaping helper, and no
 * state outlives a call. Part names, content types and relationship targets repeat the same paths
 * as literals, so a renamed part has to be changed in each of them.
 */
#pragma once

#include "support/zip_builder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// Word documents and workbooks that an office suite opens: the package parts it needs and
// nothing more.
namespace OfficeFixture {

// Works for element text and for double-quoted attribute values, since toHtmlEscaped also replaces
// the quote. "a<b" becomes "a&lt;b".
inline QByteArray escaped(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        // A tab goes out as a character reference because an XML parser turns a literal tab inside
        // an attribute value, such as a sheet name, into a space.
        if (c == QLatin1Char('\t'))
            out += "&#9;";
        else
            out += QString(c).toHtmlEscaped().toUtf8();
    }
    return out;
}

// One paragraph per text; an empty text starts a new page.
inline QByteArray docx(const QStringList& paragraphs)
{
    QByteArray body;
    // {"A", "", "B"} gives three w:p elements, the middle one holding only the page break, so B
    // starts on page two. xml:space="preserve" keeps leading and trailing blanks of a text.
    for (const QString& text : paragraphs) {
        if (text.isEmpty())
            body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        else
            body += "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r></w:p>";
    }
    ZipBuilder zip;
    zip.add(
        QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    // The entry point of the package: the target is relative to the package root and must match
    // the name of the document part added below.
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>");
    zip.add(QStringLiteral("word/document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                body + "</w:body></w:document>");
    return zip.finish();
}

using Sheet = std::pair<QString, QList<QStringList>>;

// The sheets in order, each with its rows of text cells.
inline QByteArray xlsx(const QList<Sheet>& sheets)
{
    ZipBuilder zip;
    QByteArray overrides;
    QByteArray names;
    QByteArray relations;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // This 1-based number ties a sheet's pieces together: for i = 1 the part is sheet2.xml,
        // the sheetId 2 and the relationship rId2, in the override, the workbook entry and the
        // relation alike.
        const QByteArray n = QByteArray::number(i + 1);
        overrides +=
            "<Override PartName=\"/xl/worksheets/sheet" + n +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        names += "<sheet name=\"" + escaped(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        relations += "<Relationship Id=\"rId" + n +
                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"worksheets/sheet" +
                     n + ".xml\"/>";
        QByteArray rows;
        // Row numbers start at 1, and an empty row still gets its element, so later rows keep
        // their position.
        for (qsizetype r = 0; r < sheets[i].second.size(); ++r) {
            const QByteArray row = QByteArray::number(r + 1);
            rows += "<row r=\"" + row + "\">";
            // The column is a single letter, so cells after the 26th (Z) are dropped. r = 0, c = 2
            // gives the reference C1. With inlineStr the text sits in the cell itself, which
            // spares a shared strings part, and "12" stays text.
            for (qsizetype c = 0; c < sheets[i].second[r].size() && c < 26; ++c)
                rows += "<c r=\"" + QByteArray(1, char('A' + c)) + row + "\" t=\"inlineStr\"><is><t>" +
                        escaped(sheets[i].second[r][c]) + "</t></is></c>";
            rows += "</row>";
        }
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                    rows + "</sheetData></worksheet>");
    }
    // Added after the loop because the overrides are complete only then; each worksheet needs its
    // own, as the default for xml is just the general type.
    zip.add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
            "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>" +
                overrides + "</Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                names + "</sheets></workbook>");
    // Resolves the r:id values of the workbook's sheet list. The targets are relative to xl/, so
    // worksheets/sheet1.xml means xl/worksheets/sheet1.xml.
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                relations + "</Relationships>");
    return zip.finish();
}

} // namespace OfficeFixture
