#pragma once

#include "core/data/zarn_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One item of an offer as the comparison reads it: its LV position's number, short text, quantity
// and calculation total, and the offer's unit price and item total.
struct AvaComparisonItem {
    QString lvNodeId;
    QString positionNo;
    QString shortText;
    double calculationTotal = 0;
    double total = 0;
    std::optional<double> unitPrice;
    std::optional<double> quantity;

    // No unit price where the position has a quantity, as the offer check counts it.
    bool unpriced() const { return !unitPrice && quantity.value_or(0.0) != 0; }
};

// One offer of the comparison list with its items in LV order.
struct AvaComparisonOffer {
    QString id;
    QString bidder;
    double total = 0;
    QList<AvaComparisonItem> items;
};

// The price comparison of one tender without widgets: one row per item of the first offer, one
// column per offer, each cell the item total of that offer for the same LV position, and a last
// row with every offer's net total. The complete offers come first and the incomplete ones after
// them, each group in the order of the comparison list (net total), so a missing price never
// makes an offer look cheapest. The items of every offer are indexed once, so each cell is a
// lookup.
class AvaPriceComparison {
public:
    static constexpr int positionNoWidth = 90;
    static constexpr int shortTextWidth = 300;
    static constexpr int calculationWidth = 110;
    static constexpr int offerWidth = 180;
    // The table's margin on either side of its columns.
    static constexpr int sideMargin = 20;
    // The columns before the offers.
    static constexpr int fixedColumns = 3;

    struct Offer {
        QString id;
        QString bidder;
        double total = 0;
        // A price is missing: an item without unit price (and a quantity) or a position that
        // another offer has and this one lacks.
        bool incomplete = false;
    };
    struct Row {
        QString lvNodeId;
        QString positionNo;
        QString shortText;
        double calculationTotal = 0;
    };

    AvaPriceComparison() = default;
    // `offers` in the order of the comparison list, the cheapest first.
    explicit AvaPriceComparison(const QList<AvaComparisonOffer>& offers);
    // `offers` as the store's comparison rows give them: offer rows, each with its "items".
    explicit AvaPriceComparison(const ZarnRows& offers);

    bool isEmpty() const { return m_offers.isEmpty(); }
    const QList<Offer>& offers() const { return m_offers; }
    const QList<Row>& rows() const { return m_rows; }
    // The rows plus the total row.
    int rowCount() const { return m_offers.isEmpty() ? 0 : static_cast<int>(m_rows.size()) + 1; }
    int columnCount() const { return fixedColumns + static_cast<int>(m_offers.size()); }
    // 540 + 180 per offer.
    int width() const;
    static int columnWidth(int column);

    // The item total of the offer for the position of a row; none when its price is missing.
    std::optional<double> price(int offer, int row) const;
    // An offer's cell of a position row whose price is missing: shown as "–" with the marker.
    bool isMissing(int row, int column) const;
    // A cell as shown: the money texts, "–" for a missing price, "Gesamt" and the empty
    // calculation cell of the total row.
    QString cellText(int row, int column) const;
    // The head: "OZ", "Position", "Kalk.-GP" and the bidders.
    QString headText(int column) const;
    bool isTotalRow(int row) const { return row == static_cast<int>(m_rows.size()); }

private:
    QList<Offer> m_offers;
    QList<Row> m_rows;
    // The row of each LV position id, made from the first offer.
    QHash<QString, int> m_rowOf;
    // Per offer (in table order), per row: the item total, NaN where its price is missing.
    QList<QList<double>> m_prices;
};
