/*
 * One table ties each print order status to its name and its German label. The two text lookups,
 * the parser, the name check and the status list all read it, so they agree as long as every enum
 * value has a row. The order's own methods leave the order unchanged and work out a modified copy,
 * a display number or a sum.
 */
#include "core/domain/print_order.h"

namespace {

struct StatusEntry {
    PrintOrderStatus status;
    const char* name;
    const char* label;
};

// Row order counts: entryOf falls back to the first row, and allPrintOrderStatuses hands the rows
// out as they stand.
const StatusEntry statuses[] = {
    {PrintOrderStatus::draft, "draft", "Entwurf"},
    {PrintOrderStatus::requested, "requested", "Preisanfrage"},
    {PrintOrderStatus::offered, "offered", "Angebot"},
    {PrintOrderStatus::ordered, "ordered", "Beauftragt"},
    {PrintOrderStatus::production, "production", "In Produktion"},
    {PrintOrderStatus::ready, "ready", "Abholbereit"},
    {PrintOrderStatus::shipped, "shipped", "Versendet"},
    {PrintOrderStatus::delivered, "delivered", "Geliefert"},
    {PrintOrderStatus::cancelled, "cancelled", "Storniert"},
};

const StatusEntry& entryOf(PrintOrderStatus status)
{
    for (const StatusEntry& entry : statuses) {
        if (entry.status == status)
            return entry;
    }
    return statuses[0];
}

const StatusEntry* entryNamed(const QString& name)
{
    for (const StatusEntry& entry : statuses) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString name(PrintOrderStatus status)
{
    return QString::fromLatin1(entryOf(status).name);
}

QString label(PrintOrderStatus status)
{
    return QString::fromUtf8(entryOf(status).label);
}

PrintOrderStatus parsePrintOrderStatus(const QString& name)
{
    const StatusEntry* entry = entryNamed(name);
    return entry ? entry->status : PrintOrderStatus::draft;
}

// Tells an unknown name from a real "draft", which parsePrintOrderStatus reads alike.
bool isPrintOrderStatusName(const QString& name)
{
    return entryNamed(name) != nullptr;
}

const QList<PrintOrderStatus>& allPrintOrderStatuses()
{
    static const QList<PrintOrderStatus> all = [] {
        QList<PrintOrderStatus> list;
        for (const StatusEntry& entry : statuses)
            list.append(entry.status);
        return list;
    }();
    return all;
}

PrintOrder PrintOrder::copyWith(PrintOrderStatus newStatus, const ZarnDateTime& newUpdatedAt) const
{
    PrintOrder copy = *this;
    copy.status = newStatus;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

QString PrintOrder::displayId() const
{
    // Pads with zeros but does not cut: 7 gives "PLT-0007", 12345 gives "PLT-12345".
    return QStringLiteral("PLT-") + QStringLiteral("%1").arg(sequenceNumber, 4, 10, QLatin1Char('0'));
}

int PrintOrder::totalCopies() const
{
    int total = 0;
    for (const PrintOrderItem& item : items)
        total += item.copies;
    return total;
}
