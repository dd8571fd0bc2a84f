/*
 * Turns the stored values of an order into colours and German words, without any state. Card and
 * sheet have separate delivery texts because their wording differs.
 */
#include "core/print/print_order_labels.h"

namespace PrintOrderLabels {

quint32 statusColor(PrintOrderStatus status)
{
    // Without a default the compiler can warn about a status that has no case. The return below
    // serves values outside the enum and gives the draft colour.
    switch (status) {
    case PrintOrderStatus::draft:
        return 0xFF667085u;
    case PrintOrderStatus::requested:
        return 0xFF0875D1u;
    case PrintOrderStatus::offered:
        return 0xFF8A5BD1u;
    case PrintOrderStatus::ordered:
    case PrintOrderStatus::production:
        return 0xFFE5A323u;
    case PrintOrderStatus::ready:
    case PrintOrderStatus::shipped:
        return 0xFF1490A3u;
    case PrintOrderStatus::delivered:
        return 0xFF14804Au;
    case PrintOrderStatus::cancelled:
        return 0xFFD94A4Au;
    }
    return 0xFF667085u;
}

QString cardDelivery(const QString& deliveryType)
{
    if (deliveryType == QLatin1String("pickup"))
        return QStringLiteral("Abholung");
    if (deliveryType == QLatin1String("site"))
        return QStringLiteral("Baustelle");
    // "shipping" ends here, and so does any unknown value.
    return QStringLiteral("Versand");
}

// Uses the same words as PrintOrderDraft::deliveryTypes(), so the sheet repeats what the dialog
// offers.
QString sheetDelivery(const QString& deliveryType)
{
    if (deliveryType == QLatin1String("pickup"))
        return QStringLiteral("Abholung");
    if (deliveryType == QLatin1String("site"))
        return QStringLiteral("Baustellenlieferung");
    return QStringLiteral("Zuschicken");
}

QString cardProvider(const PrintOrder& order)
{
    // Tests for empty only; PrintOrderDraft::newOrder() has already trimmed blanks away.
    return order.provider.isEmpty() ? QStringLiteral("Plotterfirma noch offen") : order.provider;
}

QString cardSummary(const PrintOrder& order)
{
    return QString::number(order.items.size()) + QStringLiteral(" Positionen · ") +
           QString::number(order.totalCopies()) + QStringLiteral(" Ausdrucke");
}

} // namespace PrintOrderLabels
