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
#include "core/data/steps/upgrade_steps.h"
#include "core/data/unified_core/unified_core_tables.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/fees/fee_repository.h"
#include "core/plan/plan_room_sync.h"
#include "core/plan/plan_takeoff_tables.h"
#include "core/plans/plan_reading_repository.h"

#include <iterator>
#include <optional>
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
    {"ControllingWorkflowRepository::upgradeActorKeys", &ControllingWorkflowRepository::upgradeActorKeys},
};

// The numbered upgrade steps in the order they run; step N runs for a stored version below N.
// There is no step 37; step 39 runs last, once every table it reads is there.
const std::vector<UpgradeSlot> upgradeOrder = {
    {2, "createDocumentFoldersTable", &createDocumentFoldersTable},
    {3, "createProjectIssuesSchema", &createProjectIssuesSchema},
    {4, "createPrintOrdersSchema", &createPrintOrdersSchema},
    {5, "createDailyReportsSchema", &createDailyReportsSchema},
    {6, "upgradeDailyReportsV2", &upgradeDailyReportsV2},
    {7, "createProjectProtocolsSchema", &createProjectProtocolsSchema},
    {8, "createCostControllingSchema", &createCostControllingSchema},
    {9, "createCostControllingV2Schema", &createCostControllingV2Schema},
    {10, "createCalculationWorkflowSchema", &createCalculationWorkflowSchema},
    {11, "createAvaLvEditorSchema", &createAvaLvEditorSchema},
    {12, "createAvaExchangeSchema", &createAvaExchangeSchema},
    {13, "createAvaLibrarySchema", &createAvaLibrarySchema},
    {14, "createUnifiedCoreLinkSchema", &createUnifiedCoreLinkSchema},
    {15, "createMasterClassificationCoreSchema", &createMasterClassificationCoreSchema},
    {16, "createAvaOfferAwardSchema", &createAvaOfferAwardSchema},
    {17, "createAvaContractSchema", &createAvaContractSchema},
    {18, "createAvaExecutionSchema", &createAvaExecutionSchema},
    {19, "upgradeAvaCashflowSchema", &upgradeAvaCashflowSchema},
    {20, "upgradeAvaInvoiceAccountingSchema", &upgradeAvaInvoiceAccountingSchema},
    {21, "upgradeAvaInvoiceDocumentsSchema", &upgradeAvaInvoiceDocumentsSchema},
    {22, "upgradeAvaInvoiceDeductionBasisSchema", &upgradeAvaInvoiceDeductionBasisSchema},
    {23, "upgradeAvaInvoiceChainSchema", &upgradeAvaInvoiceChainSchema},
    {24, "createAvaInvoiceRevisionSchema", &createAvaInvoiceRevisionSchema},
    {25, "createAvaInvoiceCreditSchema", &createAvaInvoiceCreditSchema},
    {26, "createControllingRevisionSchema", &createControllingRevisionSchema},
    {27, "createProjectScheduleSchema", &createProjectScheduleSchema},
    {28, "createPlanRoomsSchema", &createPlanRoomsSchema},
    {29, "createQuantityItemsSchema, backfillPlanRooms",
     [](ZarnExecutor& tx) {
         // The table step comes first, so the backfill starts on a finished schema. A stored
         // version of 28 runs this step, a stored version of 29 skips both calls.
         createQuantityItemsSchema(tx);
         // Belongs to the upgrade only: the create list has createQuantityItemsSchema but no
         // backfill.
         PlanRoomSync::backfillPlanRooms(tx);
     }},
    {30, "CompanyDirectorySchema::create, importFromProjectData",
     [](ZarnExecutor& tx) {
         // The create list uses this same function, so a change to it reaches both new databases
         // and those that upgrade from below version 30.
         CompanyDirectorySchema::create(tx);
         // Needs the tables of the line above. The create list has no import, so this call is made
         // only on the way up from a version below 30.
         CompanyDirectorySchema::importFromProjectData(tx);
     }},
    {31, "IssueLinker::upgradeSchema, linkAll",
     [](ZarnExecutor& tx) {
         // Also a slot of its own in the create list, there without the linking that follows here.
         IssueLinker::upgradeSchema(tx);
         // Goes over the stored data once the schema is upgraded; swapping the two calls would let
         // it run against the old columns.
         IssueLinker::linkAll(tx);
     }},
    {32, "CompanyDirectorySchema::upgradeSchedule, linkAllScheduleTasks",
     [](ZarnExecutor& tx) {
         // Relies on step 30 having run CompanyDirectorySchema::create, either earlier in this
         // upgrade or in a former one. The create list keeps the same order.
         CompanyDirectorySchema::upgradeSchedule(tx);
         // The data half of step 32, after the schema half for the same reason as in step 31. A
         // stored version of 31 runs both halves, a stored version of 32 neither.
         CompanyDirectorySchema::linkAllScheduleTasks(tx);
     }},
    {33, "ScheduleScopeRepository::upgradeSchema", &ScheduleScopeRepository::upgradeSchema},
    {34, "upgradeProjectProtocolsPayload", &upgradeProjectProtocolsPayload},
    {35, "upgradeProjectProtocolsDeletedAt", &upgradeProjectProtocolsDeletedAt},
    {36, "BimRepository::upgradeSchema", &BimRepository::upgradeSchema},
    {38, "PlanReadingRepository::upgradeSchema", &PlanReadingRepository::upgradeSchema},
    {40, "PlanReadingRepository::upgradeSchema", &PlanReadingRepository::upgradeSchema},
    {41, "CadMarkupRepository::upgradeSchema", &CadMarkupRepository::upgradeSchema},
    {42, "CloudSync::upgradeSchema", &CloudSync::upgradeSchema},
    {43, "ControllingWorkflowRepository::upgradeSchema", &ControllingWorkflowRepository::upgradeSchema},
    {44, "ProjectMailRepository::upgradeSchema", &ProjectMailRepository::upgradeSchema},
    {45, "FeeRepository::upgradeSchema, AccountingRepository::upgradeSchema",
     [](ZarnExecutor& tx) {
         // Two repositories share step 45, so they stand or fall together: a stored version of 45
         // or more skips both, and neither can be repeated alone without a new number.
         FeeRepository::upgradeSchema(tx);
         // Follows the fee step here just as it does in the create list; keep the two lists in the
         // same order when one of them changes.
         AccountingRepository::upgradeSchema(tx);
     }},
    {46, "AvaLvStructureRepository::upgradeSchema", &AvaLvStructureRepository::upgradeSchema},
    {47, "CostEstimateRepository::upgradeSchema", &CostEstimateRepository::upgradeSchema},
    {48, "AvaLvStructureRepository::upgradeSchema, AvaTenderingRepository::upgradeSchema",
     [](ZarnExecutor& tx) {
         // Called in steps 46, 48 and 49. A database at version 45 passes through all three in one
         // upgrade, so this function must cope with tables and columns that it has already made.
         AvaLvStructureRepository::upgradeSchema(tx);
         // Its first call in the upgrade list; step 49 calls it again. A database at version 48
         // therefore only sees the second call.
         AvaTenderingRepository::upgradeSchema(tx);
     }},
    {49, "AvaLvStructureRepository, CostEstimateRepository, AvaTenderingRepository::upgradeSchema",
     [](ZarnExecutor& tx) {
         // Step 49 repeats three repository upgrades under a new number, which is how a database
         // already at version 48 gets to run them again. Changing one of these functions without
         // adding a step would leave databases at the newest version untouched.
         AvaLvStructureRepository::upgradeSchema(tx);
         // Ran in step 47 before, so a database coming from version 46 or lower calls it twice in
         // one upgrade.
         CostEstimateRepository::upgradeSchema(tx);
         // Last of the three, the same relative order as in the create list: structure, estimate,
         // tendering.
         AvaTenderingRepository::upgradeSchema(tx);
     }},
    {50, "ControllingWorkflowRepository::upgradeActorKeys", &ControllingWorkflowRepository::upgradeActorKeys},
    {51, "BimRepository::upgradeSchema", &BimRepository::upgradeSchema},
    {52, "upgradeQuantityItemsLvIndex", &upgradeQuantityItemsLvIndex},
    {39, "relinkIssueLocationRooms", &relinkIssueLocationRooms},
};

// Tests only: a list that stands in for the real one.
std::optional<QList<UpgradeSlot>> upgradeOverride;

} // namespace

// Gives the create steps as a list in table order. Only the upgrade list can be replaced for
// tests; this one is the same in every call.
QList<CreateSlot> createSlots()
{
    // std::begin and std::end take the bounds from the array itself, so a new slot needs no count
    // to be adjusted. The result is a separate list, and changing it does not touch createOrder.
    return QList<CreateSlot>(std::begin(createOrder), std::end(createOrder));
}

// Gives the upgrade steps in the order of their position, not of their number. From a stored
// version of 38 the steps run as 40, 41 and so on up to 52, and then 39. Sorting the result by
// number would move the room relinking ahead of the steps it has to wait for, and taking the last
// entry as the highest version would give 39 in place of 52.
QList<UpgradeSlot> upgradeSlots()
{
    // Tests whether a replacement is set, not whether it has entries: an empty replacement list
    // gives no upgrade steps at all and does not fall back to the real ones.
    if (upgradeOverride)
        return *upgradeOverride;
    return QList<UpgradeSlot>(upgradeOrder.begin(), upgradeOrder.end());
}

// The replacement is state of the whole process and stays in force for later upgradeSlots calls. A
// test that sets it has to pass std::nullopt when done, or the tests after it see its list.
void setUpgradeSlotsForTests(std::optional<QList<UpgradeSlot>> replacement)
{
    // The parameter is taken by value, so the list can be moved into place. Lists handed out
    // earlier by upgradeSlots are separate and keep their content.
    upgradeOverride = std::move(replacement);
}

} // namespace ZarnSchema
