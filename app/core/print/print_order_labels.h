#pragma once

#include "core/domain/print_order.h"

#include <QString>
#include <QtGlobal>

// The words and colours an order shows on its card and its order sheet.
namespace PrintOrderLabels {

// The colour of the status on the order's card (ARGB).
quint32 statusColor(PrintOrderStatus status);
// "Abholung", "Baustelle", else "Versand".
QString cardDelivery(const QString& deliveryType);
// "Abholung", "Baustellenlieferung", else "Zuschicken".
QString sheetDelivery(const QString& deliveryType);
// The provider, or "Plotterfirma noch offen" while there is none.
QString cardProvider(const PrintOrder& order);
// "3 Positionen · 6 Ausdrucke".
QString cardSummary(const PrintOrder& order);

} // namespace PrintOrderLabels
