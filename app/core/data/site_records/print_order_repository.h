#pragma once

#include "core/domain/print_order.h"

#include <QList>
#include <QString>
#include <optional>

class ZarnConnection;
class ZarnDatabase;
class ZarnExecutor;

// The print orders of the projects with their sheets. Synchronous and throwing; screens call it
// through ZarnAsync.
class PrintOrderRepository {
public:
    // What the module's form gives for a new order.
    struct NewOrder {
        QString projectId;
        QString provider;
        QString contact;
        QString deliveryType = QStringLiteral("pickup");
        QString deliveryAddress;
        std::optional<ZarnDateTime> requestedDate;
        QString notes;
        QString createdBy;
        QList<PrintOrderItem> items;
    };

    PrintOrderRepository();
    explicit PrintOrderRepository(ZarnDatabase& database);

    // A new draft with the project's next number, stored and given back. The number is drawn in a
    // transaction of its own, so a failed store leaves a gap and never hands a number out twice.
    PrintOrder create(const NewOrder& order);
    // Writes the order row and replaces all of its items, in one transaction.
    void save(const PrintOrder& order);
    // The project's orders with their items, the highest number first.
    QList<PrintOrder> list(const QString& projectId);

private:
    ZarnConnection& db();
    int nextSequenceNumber(const QString& projectId);

    ZarnDatabase* m_database;
};
