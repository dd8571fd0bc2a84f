#pragma once

#include "core/data/zarn_row.h"

#include <QRgb>
#include <QString>
#include <optional>

// The display rules of the cost structure page's table and price dialog. Pure functions.
namespace CostStructureRules {

// A mapping badge: its text and colour; none in "ZARNOVA" and "OENORM".
struct Badge {
    QString text;
    QRgb color = 0;
};
inline constexpr QRgb badgeGreen = 0xFF2F8D52;
inline constexpr QRgb badgeOrange = 0xFFE09120;

// Green from a confidence of 0.8, else orange; the confidence in whole percent (halves away
// from zero), else the mapping type, else "offen".
std::optional<Badge> mappingBadge(const QString& system, const QString& type, std::optional<double> confidence);

// The display level of a classification row in the system (from "display_code" and "level").
int displayLevel(const QString& system, const ZarnRow& row);
bool isHeading(const QString& system, const ZarnRow& row);

// The price dialog's own number reading: blanks removed; with "," and "." every "." goes and the
// "," is the decimal point; "," alone is the decimal point; nothing for an empty or unreadable text.
std::optional<double> readNumber(const QString& text);

// "K" and the number, at least two digits: "K01".
QString revisionCode(qint64 number);

// The figures of the key figure tiles over the loaded price memory entries.
struct PriceCounts {
    qint64 projects = 0;
    qint64 current = 0;
};
PriceCounts priceCounts(const ZarnRows& prices, const QString& projectId);

// An entry's lines in the price list: the project ("Projekt" without name and number), the
// supplier with its region, and the unit ("Einheit" when empty).
QString entryProject(const ZarnRow& price);
QString entrySupplier(const ZarnRow& price);
QString entryUnit(const ZarnRow& price);
// The local calendar day of a stored UTC point in time as 2025-03-05; the text as given when it
// is no point in time.
QString localDay(const QString& stored);

} // namespace CostStructureRules
