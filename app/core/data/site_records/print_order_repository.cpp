/*
 * Stores print orders in one table and their sheets in another, and puts the two together again
 * when reading. create() draws a number from a counter per project, fills a draft order and hands
 * it to save(), which writes the order and its items in one transaction. list() reads the orders
 * first and then all of their items, and places each item by its order's id. Items keep their
 * sequence through the order in which save() inserts them, as the tables are read back by rowid.
 */
#include "core/data/site_records/print_order_repository.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_error.h"

#include <QHash>

namespace {

// An absent time becomes an invalid QVariant, meant for the column as NULL; orderOf() reads a NULL
// requested_date back as no date.
QVariant orNull(const std::optional<ZarnDateTime>& value)
{
    return value ? QVariant(value->toIso8601()) : QVariant();
}

// For times an order cannot do without. The exception leaves list() as a whole, so one unreadable
// created_at or updated_at fails the project's list; the message names the order and the column to
// look for.
ZarnDateTime requiredTime(const ZarnRowView& row, const char* column, const QString& orderId)
{
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(row.text(column));
    if (!time)
        throw ZarnError(QStringLiteral("Der Druckauftrag %1 hat einen unlesbaren Zeitpunkt (%2).")
                            .arg(orderId, QString::fromLatin1(column)));
    return *time;
}

// Columns are fetched by name, so a field added here must also be added to the item SELECT in
// list() and to the INSERT in save().
PrintOrderItem itemOf(const ZarnRowView& row)
{
    PrintOrderItem item;
    item.id = row.text("id");
    item.orderId = row.text("order_id");
    item.sourceType = row.text("source_type");
    item.sourceId = row.text("source_id");
    item.revisionId = row.text("revision_id");
    item.title = row.text("title");
    item.revisionLabel = row.text("revision_label");
    item.fileName = row.text("file_name");
    item.localPath = row.text("local_path");
    item.copies = static_cast<int>(row.int64("copies"));
    item.paperFormat = row.text("paper_format");
    item.colorMode = row.text("color_mode");
    item.scaleMode = row.text("scale_mode");
    // The flags are stored as 1 or 0, and any other number reads as false.
    item.folded = row.int64("folded") == 1;
    item.cutToSize = row.int64("cut_to_size") == 1;
    item.includeMarkups = row.int64("include_markups") == 1;
    item.notes = row.text("notes");
    return item;
}

// Fills the order row only. The items list stays empty here and is filled by the second query of
// list().
PrintOrder orderOf(const ZarnRowView& row)
{
    PrintOrder order;
    order.id = row.text("id");
    order.projectId = row.text("project_id");
    order.sequenceNumber = static_cast<int>(row.int64("sequence_number"));
    const QString status = row.text("status");
    order.status = parsePrintOrderStatus(status);
    // One stray name must not make the whole list unreadable; the row keeps it until the
    // user sets a status.
    if (!isPrintOrderStatusName(status))
        ErrorLog::info(QStringLiteral("Druckauftrag %1: unbekannter Status \"%2\" wird als Entwurf gelesen.")
                           .arg(order.id, status));
    order.provider = row.text("provider");
    order.contact = row.text("contact");
    order.deliveryType = row.text("delivery_type");
    order.deliveryAddress = row.text("delivery_address");
    // The wish date is optional: both NULL and a text that does not parse leave it unset, where
    // requiredTime() would throw.
    if (const std::optional<QString> date = row.optText("requested_date"))
        order.requestedDate = ZarnDateTime::parse(*date);
    order.notes = row.text("notes");
    order.createdBy = row.text("created_by");
    order.createdAt = requiredTime(row, "created_at", order.id);
    order.updatedAt = requiredTime(row, "updated_at", order.id);
    return order;
}

} // namespace

PrintOrderRepository::PrintOrderRepository() : m_database(&ZarnDatabase::instance()) {}

PrintOrderRepository::PrintOrderRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& PrintOrderRepository::db()
{
    return m_database->database();
}

// Reads and raises the counter in one transaction, so two callers cannot draw the same number. The
// counter has its own table and does not depend on which orders exist: a number stays used even
// when its order is gone.
int PrintOrderRepository::nextSequenceNumber(const QString& projectId)
{
    return db().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = tx.rawQuery(
            QStringLiteral("SELECT last_number FROM print_order_counters WHERE project_id = ?"), {projectId});
        // A project without a counter row starts from 0, so its first order gets 1 and 1 is
        // stored; the next call reads 1 and gives 2.
        const int next = static_cast<int>((rows.isEmpty() ? 0 : rows.first().int64(QStringLiteral("last_number"))) + 1);
        tx.execute(
            QStringLiteral("INSERT OR REPLACE INTO print_order_counters (project_id, last_number) VALUES (?, ?)"),
            {projectId, next});
        return next;
    });
}

// Id and both times come from the same stamp, so a new order has equal createdAt and updatedAt,
// and its id is "print-" followed by those microseconds.
PrintOrder PrintOrderRepository::create(const NewOrder& draft)
{
    // The stamp never repeats in this process, so two orders of one microsecond keep apart.
    const qint64 micros = ZarnIdFactory::uniqueMicros();
    const ZarnDateTime now = ZarnDateTime::fromMicrosSinceEpoch(micros, true);
    PrintOrder order;
    order.id = QStringLiteral("print-") + QString::number(micros);
    order.projectId = draft.projectId;
    order.sequenceNumber = nextSequenceNumber(draft.projectId);
    order.status = PrintOrderStatus::draft;
    order.provider = draft.provider;
    order.contact = draft.contact;
    order.deliveryType = draft.deliveryType;
    order.deliveryAddress = draft.deliveryAddress;
    order.requestedDate = draft.requestedDate;
    order.notes = draft.notes;
    order.createdBy = draft.createdBy;
    order.createdAt = now;
    order.updatedAt = now;
    // Each item is copied and tied to the new order. Item ids are not made here: save() writes
    // them as they stand, so the draft's items must already carry them.
    for (PrintOrderItem item : draft.items) {
        item.orderId = order.id;
        order.items.append(item);
    }
    save(order);
    return order;
}

void PrintOrderRepository::save(const PrintOrder& order)
{
    db().transaction([&](ZarnExecutor& tx) {
        // One list serves both statements below. The id stands last because the UPDATE needs it
        // for its WHERE, and the INSERT names its columns in the same order to match. A new column
        // has to go into the list and both statements at the same place, before the id. updatedAt
        // is written as given, so a caller changing an order sets the new time itself.
        const QVariantList values{
            order.projectId, order.sequenceNumber, name(order.status),          order.provider,
            order.contact,   order.deliveryType,   order.deliveryAddress,       orNull(order.requestedDate),
            order.notes,     order.createdBy,      order.createdAt.toIso8601(), order.updatedAt.toIso8601(),
            order.id};
        // The look-up chooses between INSERT and UPDATE. An UPDATE changes the row in place, where
        // INSERT OR REPLACE would delete it and insert it anew.
        const ZarnRows existing =
            tx.rawQuery(QStringLiteral("SELECT 1 AS found FROM print_orders WHERE id = ?"), {order.id});
        if (existing.isEmpty())
            tx.execute(QStringLiteral("INSERT INTO print_orders (project_id, sequence_number, status, provider, "
                                      "contact, delivery_type, delivery_address, requested_date, notes, created_by, "
                                      "created_at, updated_at, id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       values);
        else
            tx.execute(QStringLiteral("UPDATE print_orders SET project_id = ?, sequence_number = ?, status = ?, "
                                      "provider = ?, contact = ?, delivery_type = ?, delivery_address = ?, "
                                      "requested_date = ?, notes = ?, created_by = ?, created_at = ?, updated_at = ? "
                                      "WHERE id = ?"),
                       values);
        // Items are not compared with the stored ones: all go and the current list is inserted
        // again. A sheet taken off the order thus disappears, an empty list leaves none, and the
        // fresh rowids follow the list, which is the order list() sorts by. The surrounding
        // transaction keeps the old items if an insert fails.
        tx.execute(QStringLiteral("DELETE FROM print_order_items WHERE order_id = ?"), {order.id});
        // The order's own id is written, not item.orderId, so an item copied from another order
        // still lands in this one.
        for (const PrintOrderItem& item : order.items)
            tx.execute(QStringLiteral("INSERT INTO print_order_items (id, order_id, source_type, source_id, "
                                      "revision_id, title, revision_label, file_name, local_path, copies, "
                                      "paper_format, color_mode, scale_mode, folded, cut_to_size, include_markups, "
                                      "notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {item.id, order.id, item.sourceType, item.sourceId, item.revisionId, item.title,
                        item.revisionLabel, item.fileName, item.localPath, item.copies, item.paperFormat,
                        item.colorMode, item.scaleMode, item.folded ? 1 : 0, item.cutToSize ? 1 : 0,
                        item.includeMarkups ? 1 : 0, item.notes});
    });
}

QList<PrintOrder> PrintOrderRepository::list(const QString& projectId)
{
    ZarnConnection& database = db();
    QList<PrintOrder> orders;
    QHash<QString, qsizetype> indexById;
    // Orders and their items are read while one transaction holds the connection, so a save of
    // another thread cannot fall between the two reads.
    database.transaction([&](ZarnExecutor& tx) {
        tx.forEach(QStringLiteral("SELECT id, project_id, sequence_number, status, provider, contact, delivery_type, "
                                  "delivery_address, requested_date, notes, created_by, created_at, updated_at "
                                  "FROM print_orders WHERE project_id = ? ORDER BY sequence_number DESC"),
                   {projectId}, [&](const ZarnRowView& row) {
                       orders.append(orderOf(row));
                       // Positions are kept instead of pointers, because the list may move its
                       // elements while it grows. The order was just appended, so the first one
                       // gets 0 and the second 1.
                       indexById.insert(orders.last().id, orders.size() - 1);
                   });
        // Leaves only the lambda: a project without orders skips the item query and gets the empty
        // list.
        if (orders.isEmpty())
            return;
        // All items of the project's orders in one query, in stored order.
        tx.forEach(QStringLiteral("SELECT i.id, i.order_id, i.source_type, i.source_id, i.revision_id, i.title, "
                                  "i.revision_label, i.file_name, i.local_path, i.copies, i.paper_format, "
                                  "i.color_mode, i.scale_mode, i.folded, i.cut_to_size, i.include_markups, i.notes "
                                  "FROM print_order_items i JOIN print_orders o ON o.id = i.order_id "
                                  "WHERE o.project_id = ? ORDER BY i.rowid"),
                   {projectId}, [&](const ZarnRowView& row) {
                       PrintOrderItem item = itemOf(row);
                       const auto found = indexById.constFind(item.orderId);
                       // An item whose order is not in the result is passed over.
                       if (found != indexById.constEnd())
                           orders[*found].items.append(std::move(item));
                   });
    });
    return orders;
}
