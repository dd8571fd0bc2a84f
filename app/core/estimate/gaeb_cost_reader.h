#pragma once

#include "core/estimate/cost_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class XmlDoc;

// One cost item of a GAEB cost file.
struct GaebCostItem {
    QString code; // normalised
    QString title;
    std::optional<double> quantity;
    QString unit; // empty when none
    std::optional<double> unitPrice;
    std::optional<double> total;
};

// GAEB DA XML files of the cost exchange phases (X50, X51, X52) read into cost items and into a
// table for the benchmark parser. Static and pure.
class GaebCostReader {
public:
    // The text names GAEB and holds an element that starts GAEB, ElmtCost, ElementalCosting or
    // ECBody, or the exchange phase 50, 51 or 52.
    static bool looksLike(const QString& text);
    // The cost items in document order. Throws a ZarnError with the reader's message when the
    // XML does not parse (or nests too deep); fetches no external entity.
    static QList<GaebCostItem> read(const QString& xml, CostSystem system);
    // Header "KG", "Bezeichnung", "Einheit", "von", "Mittel", "bis", then one row per item with
    // a unit price (its own, else total ÷ quantity) written with two decimals and ".".
    static QList<QStringList> asTable(const QList<GaebCostItem>& items);
    // The whitespace-collapsed inner text of the element's first direct child whose local name
    // is one of `names` and whose text is not empty; none without one.
    static std::optional<QString> _direct(const XmlDoc& doc, int element, const QStringList& names);
};
