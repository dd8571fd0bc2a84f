#pragma once

#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <optional>

// Where a print order stands; stored by name. Any status may follow any other.
enum class PrintOrderStatus { draft, requested, offered, ordered, production, ready, shipped, delivered, cancelled };

QString name(PrintOrderStatus status);
// The German label the print orders module shows.
QString label(PrintOrderStatus status);
// An unknown name reads as draft.
PrintOrderStatus parsePrintOrderStatus(const QString& name);
// True when the name is one of the nine.
bool isPrintOrderStatusName(const QString& name);
// The nine in declaration order.
const QList<PrintOrderStatus>& allPrintOrderStatuses();

// One sheet of a print order; the defaults are the ones the module preselects.
struct PrintOrderItem {
    QString id;
    QString orderId;
    QString sourceType; // "plan" or "document"
    QString sourceId;
    QString revisionId;
    QString title;
    QString revisionLabel;
    QString fileName;
    QString localPath;
    int copies = 1;
    QString paperFormat = QStringLiteral("Originalformat");
    QString colorMode = QStringLiteral("Farbe");
    QString scaleMode = QStringLiteral("Originalgröße");
    bool folded = false;
    bool cutToSize = false;
    bool includeMarkups = true;
    QString notes;
};

// Plan revisions and documents a print shop is to print, numbered per project.
struct PrintOrder {
    QString id;
    QString projectId;
    int sequenceNumber = 0;
    PrintOrderStatus status = PrintOrderStatus::draft;
    QString provider;
    QString contact;
    QString deliveryType = QStringLiteral("pickup");
    QString deliveryAddress;
    std::optional<ZarnDateTime> requestedDate;
    QString notes;
    QString createdBy;
    ZarnDateTime createdAt;
    ZarnDateTime updatedAt;
    QList<PrintOrderItem> items;

    // The same order, items included, with the status and the change time replaced.
    PrintOrder copyWith(PrintOrderStatus newStatus, const ZarnDateTime& newUpdatedAt) const;
    // "PLT-" and the number, at least four digits.
    QString displayId() const;
    int totalCopies() const;
};
