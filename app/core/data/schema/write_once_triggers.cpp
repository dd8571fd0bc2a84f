#include "core/data/schema/write_once_triggers.h"

namespace ZarnSchema {

void createWriteOnceTriggers(ZarnExecutor& tx, const QString& table, const QString& updateTrigger,
                             const QString& deleteTrigger, const QString& message)
{
    // The messages are fixed German texts without quotes, so they can stand in the SQL.
    tx.execute(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE UPDATE ON %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
            .arg(updateTrigger, table, message));
    tx.execute(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE DELETE ON %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
            .arg(deleteTrigger, table, message));
}

} // namespace ZarnSchema
