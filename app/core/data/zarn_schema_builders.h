#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <QSet>
#include <QString>

// The module table builders of the create step and of the upgrade, each given the
// executor of the running transaction.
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

void createDocumentFoldersTable(ZarnExecutor& tx);
void createProjectIssuesSchema(ZarnExecutor& tx);
void createPrintOrdersSchema(ZarnExecutor& tx);
void createDailyReportsSchema(ZarnExecutor& tx);
void createProjectProtocolsSchema(ZarnExecutor& tx);
void createCostControllingSchema(ZarnExecutor& tx);
void createCostControllingV2Schema(ZarnExecutor& tx);
void createCalculationWorkflowSchema(ZarnExecutor& tx);
void createAvaLvEditorSchema(ZarnExecutor& tx);
void createAvaExchangeSchema(ZarnExecutor& tx);
void createAvaLibrarySchema(ZarnExecutor& tx);
void createUnifiedCoreLinkSchema(ZarnExecutor& tx);
void createMasterClassificationCoreSchema(ZarnExecutor& tx);
void createAvaOfferAwardSchema(ZarnExecutor& tx);
void createAvaContractSchema(ZarnExecutor& tx);
void createAvaExecutionSchema(ZarnExecutor& tx);
void createAvaInvoiceRevisionSchema(ZarnExecutor& tx);
void createAvaInvoiceCreditSchema(ZarnExecutor& tx);
void createControllingRevisionSchema(ZarnExecutor& tx);
void createProjectScheduleSchema(ZarnExecutor& tx);
void createPlanRoomsSchema(ZarnExecutor& tx);
void createQuantityItemsSchema(ZarnExecutor& tx);

}  // namespace ZarnSchema
