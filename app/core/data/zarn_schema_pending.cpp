// Builders whose tables are not written yet: they create nothing.
#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

// Each empty body has the SchemaStep signature, so a slot can hold it and it counts as a function
// there, unlike a null slot.
void createDocumentFoldersTable(ZarnExecutor&) {}
void createProjectIssuesSchema(ZarnExecutor&) {}
void createPrintOrdersSchema(ZarnExecutor&) {}
void createDailyReportsSchema(ZarnExecutor&) {}
void createProjectProtocolsSchema(ZarnExecutor&) {}
// While these bodies are empty, a table that nothing else creates stays absent: tableColumns gives
// an empty set for it, a guarded addMissingColumns does nothing, and a plain one fails.
void createCostControllingSchema(ZarnExecutor&) {}
void createCostControllingV2Schema(ZarnExecutor&) {}
void createCalculationWorkflowSchema(ZarnExecutor&) {}
void createAvaLvEditorSchema(ZarnExecutor&) {}
void createAvaExchangeSchema(ZarnExecutor&) {}
void createAvaLibrarySchema(ZarnExecutor&) {}
void createUnifiedCoreLinkSchema(ZarnExecutor&) {}
void createMasterClassificationCoreSchema(ZarnExecutor&) {}
void createAvaOfferAwardSchema(ZarnExecutor&) {}
void createAvaContractSchema(ZarnExecutor&) {}
void createAvaExecutionSchema(ZarnExecutor&) {}
void createAvaInvoiceRevisionSchema(ZarnExecutor&) {}
void createAvaInvoiceCreditSchema(ZarnExecutor&) {}
void createControllingRevisionSchema(ZarnExecutor&) {}
void createProjectScheduleSchema(ZarnExecutor&) {}
void createPlanRoomsSchema(ZarnExecutor&) {}
void createQuantityItemsSchema(ZarnExecutor&) {}

}  // namespace ZarnSchema
