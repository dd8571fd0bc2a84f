#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

struct Sia451Document;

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
