/*
 * Collects rows in memory and writes them as an XLSX workbook with a single worksheet, which is a
 * ZIP of XML parts. The constructor fits the sheet name to the format, `add` stores rows with
 * their style names, and `encode` builds the sheet and packs it with the fixed parts made by the
 * functions above the class methods. The parts find each other through paths and relationship ids,
 * so a name changed in one place has to change in the others. Cells refer to their formatting by
 * its position in the style part.
 */
#include "core/ava/xlsx_writer.h"

#include "core/ava/xml_writing.h"
#include "core/files/zip_writer.h"
#include "core/format/zarn_json.h"

#include <QXmlStreamWriter>

namespace {

const QString xlsxMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString xlsxRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// Namespace of the .rels parts themselves. The Type values inside them start with `xlsxRelNs`
// instead, so the two cannot be exchanged.
const QString xlsxPackageRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// The values go into a cell's s attribute and are positions in the cellXfs list of `xlsxStyles`. A
// new style needs its entry at the same position there, and that list's count raised.
enum XlsxStyle { xlsxPlain = 0, xlsxBold = 1, xlsxHead = 2, xlsxNumber = 3 };

// One part: UTF-8 with the declaration "standalone" yes, built by `body`.
template <class Body> QByteArray xlsxPart(Body body)
{
    QByteArray bytes;
    // Writes straight into `bytes`, which is declared first so that it outlives the writer.
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    body(xml);
    // Also closes elements that `body` left open.
    xml.writeEndDocument();
    return bytes;
}

QString xlsxNumberText(double value)
{
    // Cell values and column widths both pass through here, so they share one number format.
    return QString::fromStdString(ZarnJson::formatReal(value));
}

void xlsxRelationship(QXmlStreamWriter& xml, const QString& id, const QString& type, const QString& target)
{
    // The writer keeps an empty element open for attributes until something else is written, so
    // they follow the call directly. The other functions here rely on the same.
    xml.writeEmptyElement(QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), id);
    xml.writeAttribute(QStringLiteral("Type"), xlsxRelNs + u'/' + type);
    xml.writeAttribute(QStringLiteral("Target"), target);
}

// The part name starts with a slash, while the ZIP entry of the same part in `encode` has none;
// apart from that the two must agree.
void xlsxContentType(QXmlStreamWriter& xml, const QString& part, const QString& type)
{
    xml.writeEmptyElement(QStringLiteral("Override"));
    xml.writeAttribute(QStringLiteral("PartName"), part);
    xml.writeAttribute(QStringLiteral("ContentType"),
                       QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.") + type);
}

// The defaults go by file extension and are enough for the .rels parts. The workbook, sheet and
// style parts end in .xml, whose default is only the general type, so each needs its own override.
QByteArray xlsxContentTypes()
{
    return xlsxPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("Types"));
        xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
        for (const auto& [extension, type] :
             {std::pair{QStringLiteral("rels"),
                        QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
              std::pair{QStringLiteral("xml"), QStringLiteral("application/xml")}}) {
            xml.writeEmptyElement(QStringLiteral("Default"));
            xml.writeAttribute(QStringLiteral("Extension"), extension);
            xml.writeAttribute(QStringLiteral("ContentType"), type);
        }
        xlsxContentType(xml, QStringLiteral("/xl/workbook.xml"), QStringLiteral("sheet.main+xml"));
        xlsxContentType(xml, QStringLiteral("/xl/worksheets/sheet1.xml"), QStringLiteral("worksheet+xml"));
        xlsxContentType(xml, QStringLiteral("/xl/styles.xml"), QStringLiteral("styles+xml"));
        xml.writeEndElement();
    });
}

// The entry point of the package: it leads a reader to the workbook. Targets here count from the
// root of the archive.
QByteArray xlsxPackageRels()
{
    return xlsxPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("Relationships"));
        xml.writeDefaultNamespace(xlsxPackageRelNs);
        xlsxRelationship(xml, QStringLiteral("rId1"), QStringLiteral("officeDocument"),
                         QStringLiteral("xl/workbook.xml"));
        xml.writeEndElement();
    });
}

QByteArray xlsxWorkbook(const QString& sheetName)
{
    return xlsxPart([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("workbook"));
        xml.writeDefaultNamespace(xlsxMainNs);
        // Declares the prefix r before it is used, so that the sheet's id attribute below comes
        // out as r:id.
        xml.writeNamespace(xlsxRelNs, QStringLiteral("r"));
        xml.writeStartElement(QStringLiteral("sheets"));
        xml.writeEmptyElement(QStringLiteral("sheet"));
        xml.writeAttribute(QStringLiteral("name"), AvaXmlWriter::clean(sheetName));
        xml.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
        // Has to be the id that `xlsxWorkbookRels` gives the worksheet.
        xml.writeAttribute(xlsxRelNs, QStringLiteral("id"), QStringLiteral("rId1"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// Targets here count from the folder of the workbook, xl, so the sheet is "worksheets/sheet1.xml"
// without that folder.
QByteArray xlsxWorkbookRels()
{
    return xlsxPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("Relationships"));
        xml.writeDefaultNamespace(xlsxPackageRelNs);
        xlsxRelationship(xml, QStringLiteral("rId1"), QStringLiteral("worksheet"),
                         QStringLiteral("worksheets/sheet1.xml"));
        xlsxRelationship(xml, QStringLiteral("rId2"), QStringLiteral("styles"), QStringLiteral("styles.xml"));
        xml.writeEndElement();
    });
}

// Belongs directly after the start of an element, before any content. Names and values are read as
// Latin-1, so only such literals may be passed.
void xlsxAttributes(QXmlStreamWriter& xml, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    for (const auto& [name, value] : attributes)
        xml.writeAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
}

void xlsxFont(QXmlStreamWriter& xml, bool bold)
{
    xml.writeStartElement(QStringLiteral("font"));
    if (bold)
        xml.writeEmptyElement(QStringLiteral("b"));
    xml.writeEmptyElement(QStringLiteral("sz"));
    xml.writeAttribute(QStringLiteral("val"), QStringLiteral("10"));
    xml.writeEmptyElement(QStringLiteral("name"));
    xml.writeAttribute(QStringLiteral("val"), QStringLiteral("Calibri"));
    xml.writeEndElement();
}

// The format fixes the order of the sections: number formats, fonts, fills, borders, base formats,
// cell formats. Entries are referred to by position and the counts are written by hand, so an
// added entry belongs at the end of its list with the count adjusted.
QByteArray xlsxStyles()
{
    return xlsxPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("styleSheet"));
        xml.writeDefaultNamespace(xlsxMainNs);
        xml.writeStartElement(QStringLiteral("numFmts"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        xml.writeEmptyElement(QStringLiteral("numFmt"));
        // Lower ids belong to built-in formats; 164 is the first one free for a format of one's
        // own. The last cell format below refers to it.
        xlsxAttributes(xml, {{"numFmtId", "164"}, {"formatCode", "#,##0.00"}});
        xml.writeEndElement();

        xml.writeStartElement(QStringLiteral("fonts"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
        // Font 0 is the plain one, font 1 the bold one that the bold and head styles use.
        xlsxFont(xml, false);
        xlsxFont(xml, true);
        xml.writeEndElement();

        xml.writeStartElement(QStringLiteral("fills"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("3"));
        // Spreadsheet programs reserve the first two fills for these patterns, so the fill for
        // head rows has to come third, as fill 2.
        for (const char* pattern : {"none", "gray125"}) {
            xml.writeStartElement(QStringLiteral("fill"));
            xml.writeEmptyElement(QStringLiteral("patternFill"));
            xml.writeAttribute(QStringLiteral("patternType"), QString::fromLatin1(pattern));
            xml.writeEndElement();
        }
        xml.writeStartElement(QStringLiteral("fill"));
        xml.writeStartElement(QStringLiteral("patternFill"));
        xml.writeAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
        // In a solid pattern the foreground colour is the one that fills the cell.
        xml.writeEmptyElement(QStringLiteral("fgColor"));
        xml.writeAttribute(QStringLiteral("rgb"), QStringLiteral("FFE3ECF4"));
        xml.writeEmptyElement(QStringLiteral("bgColor"));
        xml.writeAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();

        xml.writeStartElement(QStringLiteral("borders"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        xml.writeEmptyElement(QStringLiteral("border"));
        xml.writeEndElement();

        xml.writeStartElement(QStringLiteral("cellStyleXfs"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        xml.writeEmptyElement(QStringLiteral("xf"));
        // The one base format, which the xfId 0 of the cell formats below points to.
        xlsxAttributes(xml, {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}});
        xml.writeEndElement();

        // Four entries in the order of `XlsxStyle`: plain, bold, head (bold on fill 2) and number
        // (format 164). Another order would give cells the wrong look without any error here.
        xml.writeStartElement(QStringLiteral("cellXfs"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("4"));
        xml.writeEmptyElement(QStringLiteral("xf"));
        xlsxAttributes(xml, {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}, {"xfId", "0"}});
        xml.writeEmptyElement(QStringLiteral("xf"));
        xlsxAttributes(xml, {{"numFmtId", "0"},
                             {"fontId", "1"},
                             {"fillId", "0"},
                             {"borderId", "0"},
                             {"xfId", "0"},
                             {"applyFont", "1"}});
        xml.writeEmptyElement(QStringLiteral("xf"));
        xlsxAttributes(xml, {{"numFmtId", "0"},
                             {"fontId", "1"},
                             {"fillId", "2"},
                             {"borderId", "0"},
                             {"xfId", "0"},
                             {"applyFont", "1"},
                             {"applyFill", "1"}});
        xml.writeEmptyElement(QStringLiteral("xf"));
        xlsxAttributes(xml, {{"numFmtId", "164"},
                             {"fontId", "0"},
                             {"fillId", "0"},
                             {"borderId", "0"},
                             {"xfId", "0"},
                             {"applyNumberFormat", "1"}});
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

} // namespace

// Replaces the characters a sheet name may not contain, so "Costs/Plan" becomes "Costs_Plan", and
// keeps to the limit of 31 characters.
XlsxWriter::XlsxWriter(const QString& name)
{
    static const QString refused = QStringLiteral("[]:*?/\\");
    for (const QChar c : name)
        sheetName.append(refused.contains(c) ? QChar(u'_') : c);
    // Index 30 is the last character kept; if it is the first half of a surrogate pair, the cut
    // goes before it and 30 remain.
    if (sheetName.size() > 31)
        sheetName.truncate(sheetName[30].isHighSurrogate() ? 30 : 31);
}

void XlsxWriter::add(const Row& row, const QString& style)
{
    // The size before the append is the index the new row will get, so this has to come first. An
    // empty style is not stored, and `encode` treats a missing entry as plain.
    if (!style.isEmpty())
        styles.insert(int(rows.size()), style);
    rows.append(row);
}

// The number of rows to freeze: one past the last head row, or 0 without one. Rows between head
// rows count too, so head rows at index 0 and 3 give 4.
int XlsxWriter::_headerRows() const
{
    int last = 0;
    for (auto it = styles.begin(); it != styles.end(); ++it)
        if (it.value() == u"head")
            last = std::max(last, it.key() + 1);
    return last;
}

QString XlsxWriter::_column(int index)
{
    QString letters;
    // Letters have no zero, hence the n - 1 in both places: index 25 gives "Z" and 26 gives "AA".
    // For index 27, n is 28 and yields B, then n is 1 and yields A, so the result is "AB".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// Builds the sheet in the order the format demands: views, column widths, then rows. The stored
// rows are not changed, so it can be called again after further `add` calls.
QByteArray XlsxWriter::encode() const
{
    const QByteArray sheet = xlsxPart([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("worksheet"));
        xml.writeDefaultNamespace(xlsxMainNs);
        xml.writeNamespace(xlsxRelNs, QStringLiteral("r"));
        const int split = _headerRows();
        xml.writeStartElement(QStringLiteral("sheetViews"));
        xml.writeStartElement(QStringLiteral("sheetView"));
        xml.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        xml.writeEmptyElement(QStringLiteral("pane"));
        // ySplit is the number of frozen rows and topLeftCell the first cell below them: two
        // header rows give 2 and "A3".
        xml.writeAttribute(QStringLiteral("ySplit"), QString::number(split));
        xml.writeAttribute(QStringLiteral("topLeftCell"), QStringLiteral("A%1").arg(split + 1));
        xml.writeAttribute(QStringLiteral("activePane"), QStringLiteral("bottomLeft"));
        xml.writeAttribute(QStringLiteral("state"), QStringLiteral("frozen"));
        xml.writeEndElement();
        xml.writeEndElement();
        // The format does not allow a cols element without entries, so it is left out when no
        // widths are set.
        if (!widths.isEmpty()) {
            xml.writeStartElement(QStringLiteral("cols"));
            for (qsizetype i = 0; i < widths.size(); ++i) {
                xml.writeEmptyElement(QStringLiteral("col"));
                // Columns count from 1 here, and equal min and max make an entry apply to a single
                // column.
                xml.writeAttribute(QStringLiteral("min"), QString::number(i + 1));
                xml.writeAttribute(QStringLiteral("max"), QString::number(i + 1));
                xml.writeAttribute(QStringLiteral("width"), xlsxNumberText(widths[i]));
                xml.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            }
            xml.writeEndElement();
        }
        xml.writeStartElement(QStringLiteral("sheetData"));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QString rowNumber = QString::number(r + 1);
            const QString style = styles.value(int(r));
            // Style names other than "head" and "bold" give a plain row.
            const int rowStyle = style == u"head" ? xlsxHead : style == u"bold" ? xlsxBold : xlsxPlain;
            xml.writeStartElement(QStringLiteral("row"));
            xml.writeAttribute(QStringLiteral("r"), rowNumber);
            for (qsizetype c = 0; c < rows[r].size(); ++c) {
                const XlsxValue& value = rows[r][c];
                const bool none = std::holds_alternative<std::monostate>(value);
                // An empty cell is left out of a plain row, and its neighbours keep their places
                // because cells carry their own address. In a head or bold row it is written
                // without a value, so the formatting runs on without gaps.
                if (none && rowStyle == xlsxPlain)
                    continue;
                const bool text = std::holds_alternative<QString>(value);
                // The row's style wins: a number or formula gets the two-decimal format only in a
                // plain row.
                const int cellStyle = rowStyle != xlsxPlain ? rowStyle : (none || text) ? xlsxPlain : xlsxNumber;
                xml.writeStartElement(QStringLiteral("c"));
                xml.writeAttribute(QStringLiteral("r"), _column(int(c)) + rowNumber);
                if (cellStyle != xlsxPlain)
                    xml.writeAttribute(QStringLiteral("s"), QString::number(cellStyle));
                if (const double* number = std::get_if<double>(&value)) {
                    xml.writeTextElement(QStringLiteral("v"), xlsxNumberText(*number));
                } else if (const XlsxFormula* formula = std::get_if<XlsxFormula>(&value)) {
                    // Only the formula is written, with no stored result; the program that opens
                    // the file has to calculate it.
                    xml.writeTextElement(QStringLiteral("f"), AvaXmlWriter::clean(formula->formula));
                } else if (const QString* string = std::get_if<QString>(&value)) {
                    // The text stands in the cell itself, so no shared string part is needed. The
                    // attribute must be written before the child element, which closes the cell's
                    // start tag.
                    xml.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                    xml.writeStartElement(QStringLiteral("is"));
                    xml.writeStartElement(QStringLiteral("t"));
                    // Without this, blanks at the start or end of a text may be dropped on
                    // reading.
                    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                    xml.writeCharacters(AvaXmlWriter::clean(*string));
                    xml.writeEndElement();
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
    ZipWriter zip;
    // Entry names must match the part names in `xlsxContentTypes` and the targets in the two
    // relationship parts.
    zip.addFile(QStringLiteral("[Content_Types].xml"), xlsxContentTypes());
    zip.addFile(QStringLiteral("_rels/.rels"), xlsxPackageRels());
    zip.addFile(QStringLiteral("xl/workbook.xml"), xlsxWorkbook(sheetName));
    zip.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"), xlsxWorkbookRels());
    zip.addFile(QStringLiteral("xl/styles.xml"), xlsxStyles());
    // The sheet of a large LV is megabytes of repetitive markup: fast deflate keeps writing quick.
    zip.addFile(QStringLiteral("xl/worksheets/sheet1.xml"), sheet, ZipWriter::Method::fastDeflate);
    return zip.finish();
}
