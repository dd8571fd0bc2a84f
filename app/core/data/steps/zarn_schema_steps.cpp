// The rooms' schema steps in the order they run: the one file that knows every room's tables.
#include "core/data/zarn_schema.h"

#include "core/accounting/accounting_repository.h"
#include "core/cad/cad_markup_repository.h"
#include "core/cloud/cloud_sync.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/ava/ava_tendering_repository.h"
#include "core/data/ava/contract_execution_tables.h"
#include "core/data/ava/tendering_tables.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_tables.h"
#include "core/data/issues/issue_linker.h"
#include "core/data/issues/issue_tables.h"
#include "core/data/site_records/company_directory_schema.h"
#include "core/data/site_records/project_mail_repository.h"
#include "core/data/site_records/schedule_scope_repository.h"
#include "core/data/site_records/site_record_tables.h"
#include "core/data/unified_core/unified_core_tables.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/fees/fee_repository.h"
#include "core/plan/plan_takeoff_tables.h"
#include "core/plans/plan_reading_repository.h"

#include <iterator>
#include <vector>

namespace ZarnSchema {

namespace {

// The create step after the base tables, in this exact order: the module builders,
// then the table steps of the repositories. A slot whose owner is not built yet has no function.
const CreateSlot createOrder[] = {
    {"createDocumentFoldersTable", &createDocumentFoldersTable},
    {"createProjectIssuesSchema", &createProjectIssuesSchema},
    {"createPrintOrdersSchema", &createPrintOrdersSchema},
    {"createDailyReportsSchema", &createDailyReportsSchema},
    {"createProjectProtocolsSchema", &createProjectProtocolsSchema},
    {"createCostControllingSchema", &createCostControllingSchema},
    {"createCostControllingV2Schema", &createCostControllingV2Schema},
    {"createCalculationWorkflowSchema", &createCalculationWorkflowSchema},
    {"createAvaLvEditorSchema", &createAvaLvEditorSchema},
    {"createAvaExchangeSchema", &createAvaExchangeSchema},
    {"createAvaLibrarySchema", &createAvaLibrarySchema},
    {"createUnifiedCoreLinkSchema", &createUnifiedCoreLinkSchema},
    {"createMasterClassificationCoreSchema", &createMasterClassificationCoreSchema},
    {"createAvaOfferAwardSchema", &createAvaOfferAwardSchema},
    {"createAvaContractSchema", &createAvaContractSchema},
    {"createAvaExecutionSchema", &createAvaExecutionSchema},
    {"createAvaInvoiceRevisionSchema", &createAvaInvoiceRevisionSchema},
    {"createAvaInvoiceCreditSchema", &createAvaInvoiceCreditSchema},
    {"createControllingRevisionSchema", &createControllingRevisionSchema},
    {"createProjectScheduleSchema", &createProjectScheduleSchema},
    {"createPlanRoomsSchema", &createPlanRoomsSchema},
    {"createQuantityItemsSchema", &createQuantityItemsSchema},

    {"CompanyDirectorySchema::create", &CompanyDirectorySchema::create},
    {"IssueLinker::upgradeSchema", &IssueLinker::upgradeSchema},
    {"CompanyDirectorySchema::upgradeSchedule", &CompanyDirectorySchema::upgradeSchedule},
    {"ScheduleScopeRepository::upgradeSchema", &ScheduleScopeRepository::upgradeSchema},
    {"upgradeProjectProtocolsPayload", &upgradeProjectProtocolsPayload},
    {"upgradeProjectProtocolsDeletedAt", &upgradeProjectProtocolsDeletedAt},
    {"BimRepository::upgradeSchema", &BimRepository::upgradeSchema},
    {"PlanReadingRepository::upgradeSchema", &PlanReadingRepository::upgradeSchema},
    {"CadMarkupRepository::upgradeSchema", &CadMarkupRepository::upgradeSchema},
    {"CloudSync::upgradeSchema", &CloudSync::upgradeSchema},
    {"ControllingWorkflowRepository::upgradeSchema", &ControllingWorkflowRepository::upgradeSchema},
    {"ProjectMailRepository::upgradeSchema", &ProjectMailRepository::upgradeSchema},
    {"FeeRepository::upgradeSchema", &FeeRepository::upgradeSchema},
    {"AccountingRepository::upgradeSchema", &AccountingRepository::upgradeSchema},
    {"AvaLvStructureRepository::upgradeSchema", &AvaLvStructureRepository::upgradeSchema},
    {"CostEstimateRepository::upgradeSchema", &CostEstimateRepository::upgradeSchema},
    {"AvaTenderingRepository::upgradeSchema", &AvaTenderingRepository::upgradeSchema},
};

// The numbered upgrade steps in order; step N runs for a stored version below N.
const std::vector<UpgradeSlot> upgradeOrder = {};

} // namespace

QList<CreateSlot> createSlots()
{
    return QList<CreateSlot>(std::begin(createOrder), std::end(createOrder));
}

QList<UpgradeSlot> upgradeSlots()
{
    return QList<UpgradeSlot>(upgradeOrder.begin(), upgradeOrder.end());
}

} // namespace ZarnSchema
