#include "core/ava/price_comparison.h"

#include "core/ava/ava_page_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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
                                item.real(QStringLiteral("total_price")), item.optReal(QStringLiteral("unit_price")),
                                item.optReal(QStringLiteral("quantity"))});
        }
        offers.append(std::move(offer));
    }
    return offers;
}

} // namespace

AvaPriceComparison::AvaPriceComparison(const ZarnRows& offers) : AvaPriceComparison(offersOf(offers)) {}

AvaPriceComparison::AvaPriceComparison(const QList<AvaComparisonOffer>& offers)
{
    // Every position some offer has: an offer without one of them lacks its price.
    QSet<QString> positions;
    QList<const AvaComparisonOffer*> order;
    QList<bool> incomplete;
    order.reserve(offers.size());
    for (const AvaComparisonOffer& offer : offers) {
        bool unpriced = false;
        for (const AvaComparisonItem& item : offer.items) {
            positions.insert(item.lvNodeId);
            unpriced = unpriced || item.unpriced();
        }
        order.append(&offer);
        incomplete.append(unpriced);
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (incomplete[i])
            continue;
        QSet<QString> own;
        own.reserve(order[i]->items.size());
        for (const AvaComparisonItem& item : order[i]->items)
            own.insert(item.lvNodeId);
        incomplete[i] = own.size() < positions.size();
    }
    // The complete offers first, each group in the list's order.
    QList<qsizetype> places;
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < order.size(); ++i)
            if (incomplete[i] == (pass == 1))
                places.append(i);

    m_offers.reserve(offers.size());
    m_prices.reserve(offers.size());
    for (const qsizetype place : places) {
        const AvaComparisonOffer& offer = *order[place];
        m_offers.append({offer.id, offer.bidder, offer.total, incomplete[place]});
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
        constexpr double missing = std::numeric_limits<double>::quiet_NaN();
        QList<double> prices(m_rows.size(), missing);
        QList<bool> seen(m_rows.size(), false);
        for (const AvaComparisonItem& item : offer.items) {
            const auto row = m_rowOf.constFind(item.lvNodeId);
            if (row == m_rowOf.cend() || std::exchange(seen[*row], true))
                continue;
            prices[*row] = item.unpriced() ? missing : item.total;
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
    default: {
        const std::optional<double> total = price(offer, row);
        return total ? AvaPageRules::money(*total) : QStringLiteral("–");
    }
    }
}

bool AvaPriceComparison::isMissing(int row, int column) const
{
    return row >= 0 && row < m_rows.size() && column >= fixedColumns && column < columnCount() &&
           !price(column - fixedColumns, row);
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
