#pragma once

#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

enum class OfferFindingKind { arithmetic, high, low, missing };

struct OfferFinding {
    QString positionNo;
    QString shortText;
    OfferFindingKind kind = OfferFindingKind::arithmetic;
    // A German sentence.
    QString message;

    bool operator==(const OfferFinding&) const = default;
};

// The check of one offer; totals in whole cents.
struct OfferCheckResult {
    // The offered total prices of the positions that count.
    double offeredTotal = 0;
    // Quantity × unit price of the positions that count and have a unit price.
    double recomputedTotal = 0;
    // In item order.
    QList<OfferFinding> findings;

    int count(OfferFindingKind kind) const;
};

// One offer item as the check reads it: the LV position's number, texts, quantity and kind with
// the offered prices.
struct OfferCheckItem {
    QString nodeId;
    QString positionNo;
    QString shortText;
    double quantity = 0;
    std::optional<double> unitPrice;
    double totalPrice = 0;
    std::optional<double> calculationUnitPrice;
    // Neither an eventual nor an alternative position.
    bool counts = true;
};

// The formal check of all offers for one LV: arithmetic, missing unit prices, and unit prices far
// from the other offers' (with one offer, from the planner's calculation).
class OfferCheck {
public:
    // A unit price this far from its reference (as a share of the reference) or further is conspicuous.
    static constexpr double outlierThreshold = 0.30;
    // Offer id -> its item rows (offer items joined with their LV positions) in LV order; the
    // results in the same order.
    static QList<std::pair<QString, OfferCheckResult>> run(const QList<std::pair<QString, ZarnRows>>& offers);
    // The same over items already read (a long LV is read without a row map per item).
    static QList<std::pair<QString, OfferCheckResult>>
    run(const QList<std::pair<QString, QList<OfferCheckItem>>>& offers);
    // An item row (keys lv_node_id, position_no, short_text, quantity, unit_price, total_price,
    // calculation_unit_price, position_kind) as the check reads it.
    static OfferCheckItem item(const ZarnRow& row);
    // Of a non-empty list.
    static double _median(QList<double> values);
};
