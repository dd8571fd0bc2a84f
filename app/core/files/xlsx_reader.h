#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

class SafeZipArchive;

// One worksheet: the rows as `XlsxReader::rows` gives them and each row's outline level (its
// `outlineLevel`, 0 when missing).
struct XlsxSheet {
    QList<QStringList> rows;
    QList<int> outlineLevels;
};

// One sheet of a whole workbook: its name as its tab shows it and its rows.
struct XlsxNamedSheet {
    QString name;
    QList<QStringList> rows;

    bool operator==(const XlsxNamedSheet&) const = default;
};

// Reads the cell texts of one worksheet of an XLSX workbook: no styles, formats or formulas,
// only the values as the file stores them. Sheet and shared strings are read in one pass of
// a streaming XML reader; a damaged part gives what stands before the damage.
class XlsxReader {
public:
    // Rows are padded to their last cell, so one cell at XFD costs 16,384 texts; a sheet
    // whose padded rows hold more cells than this is refused.
    static constexpr qint64 cellLimit = 4'000'000;
    // Why a table past `limit` cells is refused; other readers of tables give the same reason.
    static QString cellLimitMessage(qint64 limit = cellLimit);

    // The sheet names in workbook order (only sheets whose relationship resolves).
    static QStringList sheetNames(const QByteArray& bytes);
    // The rows of the named sheet (the first sheet when `sheet` is unset or names none),
    // each row indexed by zero-based column with "" in the gaps. A sheet past `cellLimit`
    // raises a ZarnError.
    static QList<QStringList> rows(const QByteArray& bytes, const std::optional<QString>& sheet = std::nullopt);
    // The first sheet with the outline level of each row.
    static XlsxSheet read(const QByteArray& bytes);
    // The same for a workbook file, read part by part from the disk.
    static QStringList sheetNamesOfFile(const QString& file);
    static QList<QStringList> rowsOfFile(const QString& file, const std::optional<QString>& sheet = std::nullopt);
    // The same for an archive already open, so that several sheets are read from one opening.
    static QStringList sheetNames(SafeZipArchive& archive);
    static QList<QStringList> rows(SafeZipArchive& archive, const std::optional<QString>& sheet);
    // The rows of the part "xl/worksheets/sheet1.xml" whatever the workbook lists, for lists
    // this program writes itself. A missing or empty part raises a ZarnError.
    static QList<QStringList> firstSheetPartRows(const QByteArray& bytes);
    static QList<QStringList> firstSheetPartRowsOfFile(const QString& file);
    // Every readable sheet in workbook order: a sheet without a name is "Tabelle <n>" by the
    // sheets read so far, a sheet whose part is missing or empty is left out, and without any the
    // part "xl/worksheets/sheet1.xml" is "Tabelle 1". Raises a ZarnError "Keine lesbaren
    // Tabellenblätter." when nothing is readable, and for the cell limit over all sheets.
    static QList<XlsxNamedSheet> readXlsxSheets(const QByteArray& bytes);
    static QList<XlsxNamedSheet> readXlsxSheetsOfFile(const QString& file);
    static QList<XlsxNamedSheet> readXlsxSheets(SafeZipArchive& archive);
    // The rows of one worksheet part, with the shared strings of its workbook.
    static QList<QStringList> readXlsxSheetRows(const QByteArray& sheetXml, const QStringList& sharedStrings);
    // The package path of a workbook relationship's target: "\" as "/", one leading "/" dropped,
    // under "xl/", each "<segment>/../" taken out.
    static QString sheetTargetPath(QString target);
    // Zero-based column of a cell reference: A1 gives 0, AA3 gives 26.
    static int column(QStringView reference);

private:
    struct SheetEntry {
        QString name; // null when the sheet has none
        QString path;
    };
    static QList<QStringList> partRows(SafeZipArchive& archive, const QString& path, const QString& missing);
    static XlsxSheet partSheet(SafeZipArchive& archive, const QString& path, const QString& missing);
    static QString sheetPath(SafeZipArchive& archive, const std::optional<QString>& sheet);
    static QList<SheetEntry> sheets(const std::function<QString(const QString&)>& read);
    static QStringList sharedStrings(SafeZipArchive& archive);
    static QString decode(const QString& text);
};
