#pragma once

#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <functional>
#include <optional>

// The price dialog's fields as typed.
struct CostPriceInput {
    QString priceType = QStringLiteral("actual");
    ZarnDateTime priceDate;
    QString supplier;
    QString quantity;
    QString unit;
    QString unitPrice;
    QString note;
};

// What the cost structure page asks of the screen around it: its dialogs and the message bar. The
// widgets answer with the program's dialogs, a test or the probe by script. A cancelled dialog
// answers none.
class CostStructureHost {
public:
    virtual ~CostStructureHost() = default;
    virtual void snack(const QString& text, int milliseconds) = 0;
    // "Preis speichern · <id>" with its defaults; the fields confirmed with "Preis speichern" (the
    // dialog stays open while the unit price cannot be read).
    virtual void editPrice(const ZarnRow& row, const CostPriceInput& defaults,
                           std::function<void(std::optional<CostPriceInput>)> answer) = 0;
    // "<code> festschreiben" with the count of values; the note confirmed.
    virtual void confirmFixing(const QString& code, qint64 count,
                               std::function<void(std::optional<QString>)> answer) = 0;
    // "Kalkulationsstände"; `toAva` creates a tender from the snapshot with the id and then calls
    // `done` with whether it was created.
    using ToAva = std::function<void(const QString& snapshotId, std::function<void(bool created)> done)>;
    virtual void showSnapshots(const ZarnRows& snapshots, ToAva toAva) = 0;
};
