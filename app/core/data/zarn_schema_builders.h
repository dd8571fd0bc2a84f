#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <QSet>
#include <QString>

// What the rooms' table builders share: column look-ups and additions, write-once triggers.
// Each is given the executor of the running transaction.
namespace ZarnSchema {

// A column a builder adds when the table lacks it: its name and its definition
// after the name ("TEXT NOT NULL DEFAULT ''").
struct ZarnColumn {
    QString name;
    QString definition;
};

// The names of the table's columns (empty when the table does not exist).
QSet<QString> tableColumns(ZarnExecutor& tx, const QString& table);

// Adds each listed column the table lacks, in the order given. The column set is read
// once before the first addition. Guarded: nothing happens when the table does not
// exist; plain: an addition to a missing table fails.
void addMissingColumns(ZarnExecutor& tx, const QString& table, const QList<ZarnColumn>& columns, bool guarded);

// The two triggers that make a table write-once: every update and every delete aborts
// with `message`, which reaches the caller as the statement's error text.
void createWriteOnceTriggers(ZarnExecutor& tx, const QString& table, const QString& updateTrigger,
                             const QString& deleteTrigger, const QString& message);

} // namespace ZarnSchema
