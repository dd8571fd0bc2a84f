#include "core/ava/price_comparison.h"

#include "core/ava/ava_page_rules.h"

#include <cmath>
#include <limits>

namespace {

QList<AvaComparisonOffer> offersOf(const ZarnRows& rows)
{
    QList<AvaComparisonOffer> offers;
    offers.reserve(rows.size());
    for (const ZarnRow& row : rows) {
        AvaComparisonOffer offer{row.text(QStringLiteral("id")),
                                 row.text(QStringLiteral("bidder_name")),
                                 row.real(QStringLiteral("offer_total")),
                                 {}};
        const QVariantList items = row.value(QStringLiteral("items")).toList();
        offer.items.reserve(items.size());
        for (const QVariant& value : items) {
            const ZarnRow item(value.toMap());
            offer.items.append({item.text(QStringLiteral("lv_node_id")), item.text(QStringLiteral("position_no")),
                                item.text(QStringLiteral("short_text")), item.real(QStringLiteral("calculation_total")),
                                item.real(QStringLiteral("total_price"))});
        }
        offers.append(std::move(offer));
    }
    return offers;
}

} // namespace

AvaPriceComparison::AvaPriceComparison(const ZarnRows& offers) : AvaPriceComparison(offersOf(offers)) {}

AvaPriceComparison::AvaPriceComparison(const QList<AvaComparisonOffer>& offers)
{
    m_offers.reserve(offers.size());
    m_prices.reserve(offers.size());
    for (const AvaComparisonOffer& offer : offers) {
        m_offers.append({offer.id, offer.bidder, offer.total});
        if (m_prices.isEmpty()) {
            m_rows.reserve(offer.items.size());
            m_rowOf.reserve(offer.items.size());
            for (const AvaComparisonItem& item : offer.items) {
                // The first item of a position counts, as a lookup by position finds it.
                if (m_rowOf.contains(item.lvNodeId))
                    continue;
                m_rowOf.insert(item.lvNodeId, static_cast<int>(m_rows.size()));
                m_rows.append({item.lvNodeId, item.positionNo, item.shortText, item.calculationTotal});
            }
        }
        QList<double> prices(m_rows.size(), std::numeric_limits<double>::quiet_NaN());
        for (const AvaComparisonItem& item : offer.items) {
            const auto row = m_rowOf.constFind(item.lvNodeId);
            if (row != m_rowOf.cend() && std::isnan(prices[*row]))
                prices[*row] = item.total;
        }
        m_prices.append(std::move(prices));
    }
}

int AvaPriceComparison::width() const
{
    return 2 * sideMargin + positionNoWidth + shortTextWidth + calculationWidth +
           offerWidth * static_cast<int>(m_offers.size());
}

int AvaPriceComparison::columnWidth(int column)
{
    switch (column) {
    case 0:
        return positionNoWidth;
    case 1:
        return shortTextWidth;
    case 2:
        return calculationWidth;
    default:
        return offerWidth;
    }
}

std::optional<double> AvaPriceComparison::price(int offer, int row) const
{
    if (offer < 0 || offer >= m_prices.size() || row < 0 || row >= m_rows.size())
        return std::nullopt;
    const double price = m_prices[offer][row];
    if (std::isnan(price))
        return std::nullopt;
    return price;
}

QString AvaPriceComparison::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    const int offer = column - fixedColumns;
    if (isTotalRow(row)) {
        if (column == 0)
            return QStringLiteral("Gesamt");
        if (column < fixedColumns)
            return {};
        return AvaPageRules::money(m_offers[offer].total);
    }
    const Row& shown = m_rows[row];
    switch (column) {
    case 0:
        return shown.positionNo;
    case 1:
        return shown.shortText;
    case 2:
        return AvaPageRules::money(shown.calculationTotal);
    default:
        return AvaPageRules::money(price(offer, row).value_or(0.0));
    }
}

QString AvaPriceComparison::headText(int column) const
{
    switch (column) {
    case 0:
        return QStringLiteral("OZ");
    case 1:
        return QStringLiteral("Position");
    case 2:
        return QStringLiteral("Kalk.-GP");
    default:
        return column - fixedColumns < m_offers.size() ? m_offers[column - fixedColumns].bidder : QString();
    }
}
