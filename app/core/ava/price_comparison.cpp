#include "core/ava/price_comparison.h"

#include "core/ava/ava_page_rules.h"

AvaPriceComparison::AvaPriceComparison(const ZarnRows& offers)
{
    m_offers.reserve(offers.size());
    m_prices.reserve(offers.size());
    for (const ZarnRow& offer : offers) {
        m_offers.append({offer.text(QStringLiteral("id")), offer.text(QStringLiteral("bidder_name")),
                         offer.real(QStringLiteral("offer_total"))});
        const QVariantList items = offer.value(QStringLiteral("items")).toList();
        QHash<QString, double> prices;
        prices.reserve(items.size());
        const bool first = m_rows.isEmpty() && m_prices.isEmpty();
        if (first)
            m_rows.reserve(items.size());
        for (const QVariant& value : items) {
            const ZarnRow item(value.toMap());
            const QString node = item.text(QStringLiteral("lv_node_id"));
            // The first item of a position counts, as a lookup by position finds it.
            prices.insert(node, item.real(QStringLiteral("total_price")));
            if (first)
                m_rows.append({node, item.text(QStringLiteral("position_no")), item.text(QStringLiteral("short_text")),
                               item.real(QStringLiteral("calculation_total"))});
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

std::optional<double> AvaPriceComparison::price(int offer, const QString& lvNodeId) const
{
    if (offer < 0 || offer >= m_prices.size())
        return std::nullopt;
    const QHash<QString, double>& prices = m_prices[offer];
    const auto it = prices.constFind(lvNodeId);
    if (it == prices.cend())
        return std::nullopt;
    return *it;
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
        return AvaPageRules::money(price(offer, shown.lvNodeId).value_or(0.0));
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
