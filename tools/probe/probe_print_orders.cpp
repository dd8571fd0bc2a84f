// Print orders of a project: create one, change its status, list them.
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/site_records/print_order_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

ordered_json itemJson(const PrintOrderItem& item)
{
    return {{"id", str(item.id)},
            {"orderId", str(item.orderId)},
            {"sourceType", str(item.sourceType)},
            {"sourceId", str(item.sourceId)},
            {"revisionId", str(item.revisionId)},
            {"title", str(item.title)},
            {"revisionLabel", str(item.revisionLabel)},
            {"fileName", str(item.fileName)},
            {"localPath", str(item.localPath)},
            {"copies", item.copies},
            {"paperFormat", str(item.paperFormat)},
            {"colorMode", str(item.colorMode)},
            {"scaleMode", str(item.scaleMode)},
            {"folded", item.folded},
            {"cutToSize", item.cutToSize},
            {"includeMarkups", item.includeMarkups},
            {"notes", str(item.notes)}};
}

ordered_json orderJson(const PrintOrder& order)
{
    ordered_json items = ordered_json::array();
    for (const PrintOrderItem& item : order.items)
        items.push_back(itemJson(item));
    return {{"id", str(order.id)},
            {"displayId", str(order.displayId())},
            {"projectId", str(order.projectId)},
            {"sequenceNumber", order.sequenceNumber},
            {"status", str(name(order.status))},
            {"statusLabel", str(label(order.status))},
            {"provider", str(order.provider)},
            {"contact", str(order.contact)},
            {"deliveryType", str(order.deliveryType)},
            {"deliveryAddress", str(order.deliveryAddress)},
            {"requestedDate", order.requestedDate ? str(order.requestedDate->toIso8601()) : ordered_json()},
            {"notes", str(order.notes)},
            {"createdBy", str(order.createdBy)},
            {"createdAt", str(order.createdAt.toIso8601())},
            {"updatedAt", str(order.updatedAt.toIso8601())},
            {"totalCopies", order.totalCopies()},
            {"items", items}};
}

// "<plan|document>:<source id>:<title>[:<copies>]"
PrintOrderItem itemOf(const QString& text, int position)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3 || (parts[0] != QLatin1String("plan") && parts[0] != QLatin1String("document")))
        throw ZarnError(
            QStringLiteral("Ein Blatt wird als <plan|document>:<id>:<Titel>[:<Anzahl>] angegeben: %1").arg(text));
    PrintOrderItem item;
    item.id = QStringLiteral("printitem-%1-%2").arg(ZarnClock::nowMicros()).arg(position);
    item.sourceType = parts[0];
    item.sourceId = parts[1];
    item.title = parts[2];
    if (parts.size() > 3) {
        bool number = false;
        item.copies = parts[3].toInt(&number);
        if (!number || item.copies < 1)
            throw ZarnError(QStringLiteral("Die Anzahl der Kopien muss eine ganze Zahl ab 1 sein: %1").arg(parts[3]));
    }
    return item;
}

ordered_json printOrder(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("provider"),
                                                              QStringLiteral("contact"), QStringLiteral("delivery"),
                                                              QStringLiteral("address"), QStringLiteral("date"),
                                                              QStringLiteral("notes"), QStringLiteral("by")});
    const QString command = args.positional(0, QStringLiteral("<create|status|list>"));
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    PrintOrderRepository repository;
    if (command == QLatin1String("create")) {
        PrintOrderRepository::NewOrder order;
        order.projectId = projectId;
        order.provider = args.option(QStringLiteral("provider")).value_or(QString()).trimmed();
        order.contact = args.option(QStringLiteral("contact")).value_or(QString()).trimmed();
        order.deliveryType = args.option(QStringLiteral("delivery")).value_or(QStringLiteral("pickup"));
        order.deliveryAddress = args.option(QStringLiteral("address")).value_or(QString()).trimmed();
        if (const std::optional<QString> date = args.option(QStringLiteral("date")))
            order.requestedDate = ZarnDateTime::parse(*date);
        order.notes = args.option(QStringLiteral("notes")).value_or(QString()).trimmed();
        order.createdBy = args.option(QStringLiteral("by")).value_or(QString()).trimmed();
        for (int i = 1; i < args.positional().size(); ++i)
            order.items.append(itemOf(args.positional()[i], i - 1));
        return orderJson(repository.create(order));
    }
    if (command == QLatin1String("status")) {
        const QString orderId = args.positional(1, QStringLiteral("<order id>"));
        const QString status = args.positional(2, QStringLiteral("<status>"));
        if (!isPrintOrderStatusName(status))
            throw ZarnError(QStringLiteral("Unbekannter Status: %1").arg(status));
        for (const PrintOrder& order : repository.list(projectId)) {
            if (order.id != orderId)
                continue;
            const PrintOrder changed = order.copyWith(parsePrintOrderStatus(status), ZarnClock::nowUtc());
            repository.save(changed);
            return orderJson(changed);
        }
        throw ZarnError(QStringLiteral("Den Druckauftrag %1 gibt es in diesem Projekt nicht.").arg(orderId));
    }
    if (command == QLatin1String("list")) {
        ordered_json orders = ordered_json::array();
        for (const PrintOrder& order : repository.list(projectId))
            orders.push_back(orderJson(order));
        return {{"project", str(projectId)}, {"orders", orders}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: print-order %1").arg(command));
}

} // namespace

QList<ZarnToolCommand> probePrintOrderCommands()
{
    return {
        {QStringLiteral("print-order"),
         QStringLiteral("print-order create --project <id> [--provider <text>] [--contact <text>] [--delivery "
                        "<pickup|shipping|site>] [--address <text>] [--date <ISO>] [--notes <text>] [--by <name>] "
                        "[<plan|document>:<id>:<title>[:<copies>] …] | status --project <id> <order id> <status> | "
                        "list --project <id>"),
         QStringLiteral("print orders of a project"), printOrder},
    };
}
