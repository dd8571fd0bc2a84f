#include "core/ava/price_comparison.h"

#include "core/ava/ava_page_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

struct ComparedItem {
    QString node;
    QString positionNo;
    QString shortText;
    double calculationTotal = 0;
    double total = 0;
    // No unit price where the position has a quantity, as the offer check counts it.
    bool unpriced = false;
};

struct ComparedOffer {
    AvaPriceComparison::Offer offer;
    QList<ComparedItem> items;
};

} // namespace

AvaPriceComparison::AvaPriceComparison(const ZarnRows& offers)
{
    QList<ComparedOffer> read;
    read.reserve(offers.size());
    // Every position some offer has: an offer without one of them lacks its price.
    QSet<QString> positions;
    for (const ZarnRow& row : offers) {
        ComparedOffer compared{{row.text(QStringLiteral("id")), row.text(QStringLiteral("bidder_name")),
                                row.real(QStringLiteral("offer_total"))},
                               {}};
        const QVariantList items = row.value(QStringLiteral("items")).toList();
        compared.items.reserve(items.size());
        for (const QVariant& value : items) {
            const ZarnRow item(value.toMap());
            const bool unpriced = !item.optReal(QStringLiteral("unit_price")).has_value() &&
                                  item.optReal(QStringLiteral("quantity")).value_or(0.0) != 0;
            compared.items.append({item.text(QStringLiteral("lv_node_id")), item.text(QStringLiteral("position_no")),
                                   item.text(QStringLiteral("short_text")),
                                   item.real(QStringLiteral("calculation_total")),
                                   item.real(QStringLiteral("total_price")), unpriced});
            positions.insert(compared.items.back().node);
            compared.offer.incomplete = compared.offer.incomplete || unpriced;
        }
        read.append(std::move(compared));
    }
    for (ComparedOffer& compared : read) {
        if (compared.offer.incomplete)
            continue;
        QSet<QString> own;
        own.reserve(compared.items.size());
        for (const ComparedItem& item : compared.items)
            own.insert(item.node);
        compared.offer.incomplete = own.size() < positions.size();
    }
    std::stable_partition(read.begin(), read.end(), [](const ComparedOffer& o) { return !o.offer.incomplete; });

    m_offers.reserve(read.size());
    m_prices.reserve(read.size());
    for (const ComparedOffer& compared : read) {
        m_offers.append(compared.offer);
        if (m_prices.isEmpty()) {
            m_rows.reserve(compared.items.size());
            m_rowOf.reserve(compared.items.size());
            for (const ComparedItem& item : compared.items) {
                // The first item of a position counts, as a lookup by position finds it.
                if (m_rowOf.contains(item.node))
                    continue;
                m_rowOf.insert(item.node, static_cast<int>(m_rows.size()));
                m_rows.append({item.node, item.positionNo, item.shortText, item.calculationTotal});
            }
        }
        constexpr double missing = std::numeric_limits<double>::quiet_NaN();
        QList<double> prices(m_rows.size(), missing);
        QList<bool> seen(m_rows.size(), false);
        for (const ComparedItem& item : compared.items) {
            const auto row = m_rowOf.constFind(item.node);
            if (row == m_rowOf.cend() || std::exchange(seen[*row], true))
                continue;
            prices[*row] = item.unpriced ? missing : item.total;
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
