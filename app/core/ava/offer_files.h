#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

struct Sia451Document;

namespace Ava {

// The first worksheet of a workbook: cell texts as stored, and each row's outline level.
struct XlsxSheet {
    QList<QStringList> rows;
    QList<int> outlineLevels;
};

// The first-sheet reader of the LV model (offers, the structure import, cost benchmarks): columns
// from capital letters only, rows as they stand in the file, each with its outline level. Apart
// from the foundation's `::XlsxReader`, which lists and reads any sheet.
class XlsxReader {
public:
    // Throws "Kein Tabellenblatt gefunden.", and the errors of SafeZip and of the XML reading.
    static XlsxSheet read(const QByteArray& bytes);
    // A cell's column stops at XFD: one further out is appended where the row ends.
    static constexpr int maxColumns = 16384;
};

} // namespace Ava

// Unit prices of an offer, keyed by OZ key (no white space, no ".", upper case).
struct OfferPrices {
    QMap<QString, double> unitPrices;
    QString bidder;
    QString fileName;

    // The OZ key of an ordinal number.
    static QString key(const QString& oz);
    // The prices below the header row (among the first 30) with an "OZ" and an "EP" column.
    static OfferPrices fromRows(const QList<QStringList>& rows, const QString& fileName);
    static OfferPrices fromXlsx(const QByteArray& bytes, const QString& fileName);
};

struct OfferAttachment {
    QByteArray bytes;
    // A safe file name.
    QString name;
};

// What a bidder's offer file says.
struct OfferFile {
    OfferPrices prices;
    QString bidder;
    std::optional<double> discountPercent;
    // One line of totals and conditions; empty for most formats.
    QString summary;
    QList<OfferAttachment> attachments;
    // "Excel", "CSV", "ANKX", "CRBX / SIA 451" or the LV import's label.
    QString formatLabel;
};

// Reads offers: Excel workbooks, CSV, ANKX packages, SIA 451 files and CRBX containers, and every
// LV exchange format of the LV import.
class OfferFiles {
public:
    // Throws a ZarnError with a German sentence (the LV import's refusals among them).
    static OfferFile read(const QString& fileName, const QByteArray& bytes);

    static OfferFile _sia(const QString& fileName, const Sia451Document& doc);
    static OfferFile _ankx(const QString& fileName, const QByteArray& bytes);
};
