#pragma once

#include "core/ava/offer_check.h"
#include "core/data/zarn_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// What the offer check stage shows of the check's results, without widgets: the summary table's
// order, ranks and cells, the findings of one offer under the kind filter, and the texts.
namespace OfferCheckSummary {

// The colour a cell is drawn in.
enum class Tone { plain, muted, danger, warning, success };

struct Cell {
    QString text;
    Tone tone = Tone::plain;

    bool operator==(const Cell&) const = default;
};

// One row of the summary table.
struct Row {
    QString offerId;
    QString bidder;
    // The row's place counted from 1 over all rows.
    int rank = 0;
    // The offer lacks at least one price: shown with the warning icon instead of its rank.
    bool incomplete = false;
    double offered = 0;
    double recomputed = 0;
    double discount = 0;
    double net = 0;
    int arithmetic = 0;
    int missing = 0;
    // High and low together.
    int conspicuous = 0;
};

// "Rechnerische Prüfung (Menge × EP), …" with the check's threshold in whole percent.
QString explanation();
inline const QString noOffers = QStringLiteral("Für dieses LV sind noch keine Angebote erfasst.");
inline const QString incompleteTip = QStringLiteral("Unvollständig: nicht alle Preise angeboten");

// The row's "discount_pct" as a number, missing as 0.
double discount(const ZarnRow& offer);
// The recomputed total less the discount; 0 without a result.
double net(const ZarnRow& offer, const OfferCheckResult* result);

// The offers in table order: complete ones first, then the incomplete, each group by net
// ascending (ties keep the list's order).
QList<Row> rows(const ZarnRows& offers, const QHash<QString, OfferCheckResult>& results);

// "1." and so on; empty for an incomplete offer (its icon stands there).
QString rankText(const Row& row);
// Recomputed − offered: "–" below a cent, else with a "+" before a positive amount; danger from
// 0.10 on, else muted.
Cell difference(double recomputed, double offered);
// "–" muted for 0, else "5,00 %".
Cell discountCell(double discount);
// The count in bold in its tone; 0 is a muted "–".
Cell countCell(int count, Tone tone);

// The kind's label in the findings list and its colour.
QString kindLabel(OfferFindingKind kind);
Tone kindTone(OfferFindingKind kind);

// A filter chip: its label and the kind it shows (none: all).
struct Chip {
    QString label;
    std::optional<OfferFindingKind> kind;
};
// "Alle", "Rechenfehler", "Preis fehlt", "Auffällige Preise".
const QList<Chip>& chips();
// The findings the filter lets through, in their order; the filter "high" also lets "low" through.
QList<OfferFinding> filtered(const QList<OfferFinding>& findings, std::optional<OfferFindingKind> filter);
// What the empty findings list says: nothing at all found, or only the filter left nothing.
QString emptyFindings(const OfferCheckResult* result);
// "Auffälligkeiten · " + bidder.
QString findingsHead(const QString& bidder);

// The selected offer after a load: the previous one while it is listed, else the first offer of
// the list (the lowest offered net total), none without offers.
std::optional<QString> selectedAfterLoad(const ZarnRows& offers, const std::optional<QString>& previous);

} // namespace OfferCheckSummary
