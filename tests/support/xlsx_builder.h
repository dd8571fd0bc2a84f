#pragma once

#include "support/zip_builder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// Workbooks for tests, written with the program's ZIP writer: each sheet's rows as inline
// strings, empty cells left out.
namespace XlsxBuilder {

using Rows = QList<QStringList>;
using Sheets = QList<std::pair<QString, Rows>>;

inline QByteArray columnName(qsizetype column)
{
    QByteArray name;
    for (qsizetype c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

inline QByteArray sheetXml(const Rows& rows)
{
    QByteArray sheet = "<worksheet><sheetData>";
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QByteArray row = QByteArray::number(r + 1);
        sheet += "<row r=\"" + row + "\">";
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                sheet += "<c r=\"" + columnName(c) + row + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                         rows[r][c].toHtmlEscaped().toUtf8() + "</t></is></c>";
        sheet += "</row>";
    }
    return sheet + "</sheetData></worksheet>";
}

// A workbook naming its sheets in the given order.
inline QByteArray workbook(const Sheets& sheets)
{
    QByteArray names;
    QByteArray relations;
    ZipBuilder zip;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        names += "<sheet name=\"" + sheets[i].first.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" +
                 n + "\"/>";
        relations += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(sheets[i].second));
    }
    zip.add(QStringLiteral("xl/workbook.xml"),
            "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                names + "</sheets></workbook>");
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), "<Relationships>" + relations + "</Relationships>");
    return zip.finish();
}

// A workbook of one sheet.
inline QByteArray workbook(const Rows& rows)
{
    return workbook(Sheets{{QStringLiteral("Tabelle1"), rows}});
}

// Writes the bytes to the path, making its folder; false when that failed.
inline bool save(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace XlsxBuilder
