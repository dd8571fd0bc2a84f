#include "core/data/site_records/schedule_scope_repository.h"

#include "core/data/zarn_schema_builders.h"

void ScheduleScopeRepository::upgradeSchema(ZarnExecutor& tx)
{
    ZarnSchema::addMissingColumns(tx, QStringLiteral("zarn_entity_links"),
                                  {
                                      {QStringLiteral("updated_at"), QStringLiteral("TEXT")},
                                      {QStringLiteral("deleted_at"), QStringLiteral("TEXT")},
                                  },
                                  true);
}
