#pragma once

#include "core/security/safe_zip.h"
#include "core/standards/performance_book.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class MiniXmlNode;

// Turns one file into a performance book: the program's own JSON books, delimited text, GAEB DA
// XML, ÖNORM A 2063 books and bills, and CRBX containers. Keeps no state, so imports may run on
// any thread.
class PerformanceBookImporter {
public:
    // The reader is chosen by the file name's ending (".xml" by its content); country is the
    // fallback for formats that do not fix one. Never throws: every failure is the result's error.
    static PerformanceBookImportResult importFile(ProjectCountry country, const QString& path);

    // A ZARNOVA JSON book; throws ZarnError on invalid JSON or a value of the wrong type.
    static PerformanceBookImportResult fromJson(const QString& text, const QString& fileName,
                                                ProjectCountry fallbackCountry);

    // CSV, TSV or TXT: a header row naming the columns, then one position per row.
    static PerformanceBookImportResult fromDelimited(const QString& text, const QString& fileName,
                                                     ProjectCountry country);
    // One line cut at separator outside double quotes; "" inside quotes is one quote. Not trimmed.
    static QStringList splitLine(const QString& line, QChar separator);

    // A GAEB DA XML file of the phases X80 to X87; the book's country is always Germany. Throws
    // ZarnError for a character reference that names no character.
    static PerformanceBookImportResult fromGaebXml(const QString& text, const QString& fileName);
    // The same for a text in pieces (a large file read piece by piece, never held whole): next
    // gives the following piece, none at the end.
    static PerformanceBookImportResult fromGaebXmlPieces(const std::function<std::optional<QString>()>& next,
                                                         const QString& fileName);
    // The version in the GAEB element's "Version", "version" or "xmlns" attribute (3.3 from a
    // namespace ending in it).
    static std::optional<QString> gaebVersionFromRoot(const MiniXmlNode& gaeb);
    // "X83" for a name ending in ".x83" (X80 to X87, any case).
    static std::optional<QString> gaebPhaseFromFileName(const QString& fileName);
    // German or English separators: 1.234,5 and 1,234.5 and 1234,5 are 1234.5; none for no number.
    static std::optional<double> parseGaebNumber(const std::optional<QString>& text);

    // An ÖNORM A 2063 book or bill (.onlb, .onlv, or .xml naming the standard); always Austria.
    static PerformanceBookImportResult fromA2063Xml(const QString& text, const QString& fileName);
    // The whole elements of each name (any prefix, any case, the name ending there) from start
    // tag to the nearest end tag, name by name, each in document order. One pass per name.
    static QStringList xmlBlocks(QStringView text, std::initializer_list<QStringView> names);
    // The plain text of the first element of the first name whose plain text is not empty.
    static std::optional<QString> firstXmlText(QStringView text, std::initializer_list<QStringView> names);
    // Markup to text: line and paragraph breaks kept, other tags a blank, entities decoded.
    static QString plainXmlText(const QString& inner);
    // "2021-03", "2015-07", "2011-05", "2009-06", a year after "A 2063", or "".
    static QString detectA2063Version(const QString& text);

    // A CRBX container (a ZIP archive of XML or record-text entries, or one such file); the
    // country is Liechtenstein for a Liechtenstein project, else Switzerland.
    static PerformanceBookImportResult fromCrbx(const QByteArray& bytes, const QString& fileName,
                                                ProjectCountry country);
    struct CrbxPayload {
        QString name;
        QByteArray bytes;
    };
    // The file entries of a ZIP archive in the order of its central directory, inflated within
    // the limits. Throws ZarnError with the German reason for a damaged or too large archive.
    static std::vector<CrbxPayload> readZipPayloads(const QByteArray& bytes, const SafeZip::Limits& limits = {});
    // UTF-8, or Latin-1 when the bytes are no UTF-8.
    static QString decodeCrbxText(const QByteArray& bytes);
    // Lines with an NPK number as positions, numbered from first on; ids "crbx_", stamp, number.
    static std::vector<PerformanceBookPosition> parseCrbxRecordText(const QString& text, int first,
                                                                    const QString& stamp);
    // Swiss, German or English separators: 1'234.50 and 1.234,50 are 1234.5; none for no number.
    static std::optional<double> parseCrbxNumber(const std::optional<QString>& text);

    // "AT", "DE", "CH", "LI" in any case and with blanks around it; anything else none.
    static std::optional<ProjectCountry> countryFromText(const QString& text);
    // The file name without its last extension, the title of a book that names none.
    static QString fileTitle(const QString& fileName);

    // The canonical form the standards readers give a unit: m², m³ and Stk. for their spellings,
    // anything else trimmed.
    static QString normalizeUnit(const QString& unit);
    // The catalogue rule a unit stands for (length, area, volume, count); none for the others.
    static std::optional<QString> measurementRuleFromUnit(const QString& unit);

    static const QString unsupportedFormatMessage;
};
