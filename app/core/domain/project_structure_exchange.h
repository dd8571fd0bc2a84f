#pragma once

#include "core/domain/workspace_records.h"
#include "core/files/xlsx_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A project's building structure as a room list for spreadsheets: one row per room with its
// building and level repeated, written as CSV or as an XLSX workbook of our own making, and
// read back from either and merged into the structure by the entries' ids.
class ProjectStructureExchange {
public:
    enum class Format { csv, xlsx };

    // One data row of an import: the trimmed texts of the columns the import reads.
    struct Row {
        QString buildingId;
        QString buildingCode;
        QString buildingName;
        QString levelId;
        QString levelCode;
        QString levelName;
        QString roomId;
        QString roomNumber;
        QString roomName;
        QString usage;
    };

    // What the confirmation shows: distinct building and level keys and the room rows.
    struct Counts {
        int buildings = 0;
        int levels = 0;
        int rooms = 0;
    };

    struct Import {
        Format format = Format::csv;
        QList<Row> rows;
        Counts counts;
    };

    // The 13 header texts of an export, in column order.
    static const QStringList& headers();
    // The header and one row per room, per level without rooms and per building without
    // levels, in the structure's order.
    static QList<QStringList> exportRows(const ProjectInfo& project, const ProjectStructure& structure);

    // "ZARNOVA_" + the number made safe + "_Raumliste.csv" or ".xlsx".
    static QString suggestedFileName(const ProjectInfo& project, Format format);
    // The quoted cell with the formula guard applied.
    static QString csvCell(const QString& text);
    // Byte order mark, then the lines joined by CR LF, none after the last.
    static QByteArray csvBytes(const ProjectInfo& project, const ProjectStructure& structure);
    // The workbook: one sheet "Projektstruktur" of inline strings, no styles.
    static QByteArray xlsxBytes(const ProjectInfo& project, const ProjectStructure& structure);
    // Bijective base-26 letters of a one-based column: 1 is A, 27 is AA.
    static QString columnLetters(int column);

    // What a CSV import reads at most. The cells are those of the spreadsheet reader; the bytes
    // leave room for that many cells of an export (about 20 bytes each), so a file past them is
    // refused before it is read.
    struct CsvLimits {
        qint64 bytes = XlsxReader::cellLimit * 32;
        qint64 cells = XlsxReader::cellLimit;
    };

    // The trimmed cells of one CSV line; a trailing ";" gives an empty last cell.
    static QStringList parseCsvRow(QStringView line);
    // The rows of a CSV file's bytes: byte order mark dropped, blank lines skipped. Text that
    // is not UTF-8, and rows of more cells than the limit together, raise a ZarnError.
    static QList<QStringList> csvRows(const QByteArray& bytes);
    // The same for a file, read piece by piece; a file past the limits raises a ZarnError.
    static QList<QStringList> csvRowsOfFile(const QString& path);
    static QList<QStringList> csvRowsOfFile(const QString& path, const CsvLimits& limits);
    // XLSX when the name ends in ".xlsx" (any case), else CSV.
    static Format formatOf(const QString& path);
    // Reads the file and checks it as `prepare` does; every failure raises a ZarnError with
    // the text to show.
    static Import readFile(const QString& path);
    // Header check, data rows and counts of the rows of a file.
    static Import prepare(const QList<QStringList>& rows, Format format);

    // "n Häuser / Objekte · n Geschosse · n Räume erkannt."
    static QString countsText(const Counts& counts);
    // The sentence under the counts, naming the kind of file.
    static QString formatText(Format format);
    // The snack after a successful import.
    static QString importedText(Format format);

    // Adds and updates the import's entries in file order; removes and reorders nothing.
    static void merge(ProjectStructure& structure, const QList<Row>& rows);
};
