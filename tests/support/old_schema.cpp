/*
 * Builds a database in the shape of an older schema by running the upgrade steps forward to a
 * chosen version and stopping there. One transaction creates the base tables, runs the steps in
 * version order and puts the daily report or invoice tables back to an earlier shape right after
 * the step concerned. Rows follow only then, because the reshaping drops tables, and the project
 * goes in before the issues, bidder and task that carry its id. The version number is recorded
 * last.
 */
#include "support/old_schema.h"

#include "core/data/workspace/workspace_document.h"
#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_schema.h"
#include "core/data/zarn_schema_builders.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace {

// Shared by the rows inserted here and the normalized workspace, so none of these times depends on
// the clock.
const QString stamp = QStringLiteral("2019-06-03T08:00:00.000Z");

// The daily report table before its four columns of step 6.
void dailyReportsAsOfStep5(ZarnExecutor& tx)
{
    // The drop loses no rows, since write() reshapes before it inserts anything.
    tx.execute(QStringLiteral("DROP TABLE daily_reports"));
    tx.execute(QStringLiteral(R"(CREATE TABLE daily_reports (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        report_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'Entwurf',
        weather_json TEXT,
        work_performed TEXT NOT NULL DEFAULT '',
        workforce TEXT NOT NULL DEFAULT '',
        incidents TEXT NOT NULL DEFAULT '',
        notes TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(project_id, report_date)))"));
    // SQLite drops a table's indexes along with it, so this one has to be created again.
    tx.execute(
        QStringLiteral("CREATE INDEX idx_daily_reports_project_date ON daily_reports(project_id, report_date DESC)"));
}

// The invoice table of step 18, before the columns and tables of steps 19 to 23.
void invoicesAsOfStep18(ZarnExecutor& tx)
{
    // There is no IF EXISTS, so all four tables must be present once step 18 has run, or the whole
    // write fails. ava_invoices goes last, so a foreign key from the other three would not be left
    // pointing at a dropped table.
    for (const char* table :
         {"ava_invoice_documents", "ava_invoice_deduction_templates", "ava_invoice_deductions", "ava_invoices"})
        tx.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    // Only this table comes back. The other three stay absent, so for versions 19 to 22 the later
    // steps start from a database without them.
    tx.execute(QStringLiteral(R"(CREATE TABLE ava_invoices (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        contract_id TEXT NOT NULL REFERENCES ava_contracts(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        invoice_no TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL,
        invoice_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'received',
        amount REAL NOT NULL DEFAULT 0,
        paid_amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
}

ProjectInfo oldProject()
{
    ProjectInfo project;
    project.id = ZarnOldSchema::projectId;
    project.number = QStringLiteral("2019-001");
    project.name = QStringLiteral("Altbau Musterstrasse");
    return project;
}

// One envelope feeds both the normalized tables and the JSON snapshot, so the two hold the same
// project.
void writeWorkspace(ZarnExecutor& tx)
{
    ShellWorkspace workspace;
    workspace.projects = {oldProject()};
    workspace.activeProjectId = ZarnOldSchema::projectId;
    const ordered_json envelope = WorkspaceDocument::buildEnvelope(workspace, QStringLiteral("2019-06-03T10:00:00"));
    WorkspaceTables::replaceNormalizedWorkspace(tx, envelope, stamp);
    tx.insert(QStringLiteral("workspace_snapshots"),
              {{QStringLiteral("id"), 1},
               {QStringLiteral("state_json"), QString::fromStdString(envelope.dump())},
               {QStringLiteral("updated_at"), stamp}});
}

// The firm is stored only inside payload_json, while the trade has its own column. The title reads
// "Mangel" plus the number whatever the kind, so tests should tell issues apart by id or kind.
void insertIssue(ZarnExecutor& tx, const QString& id, const QString& kind, int number, const QString& status,
                 const QString& trade, const QString& company)
{
    ordered_json payload = ordered_json::object();
    payload["company"] = company.toStdString();
    tx.insert(QStringLiteral("project_issues"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("project_id"), ZarnOldSchema::projectId},
               {QStringLiteral("kind"), kind},
               {QStringLiteral("sequence_number"), number},
               {QStringLiteral("title"), QStringLiteral("Mangel %1").arg(number)},
               {QStringLiteral("status"), status},
               {QStringLiteral("trade"), trade},
               {QStringLiteral("created_at"), stamp},
               {QStringLiteral("updated_at"), stamp},
               {QStringLiteral("payload_json"), QString::fromStdString(payload.dump())}});
}

void writeSample(ZarnExecutor& tx, bool sample, int issues)
{
    // An empty column set is taken to mean that this version does not have the table yet, and its
    // rows are then skipped.
    const QSet<QString> issueColumns = ZarnSchema::tableColumns(tx, QStringLiteral("project_issues"));
    if (!issueColumns.isEmpty()) {
        if (sample) {
            insertIssue(tx, QStringLiteral("issue-muster-1"), QStringLiteral("defect"), 1, QStringLiteral("open"),
                        QStringLiteral("Trockenbau"), QStringLiteral("Muster Bau AG"));
            // Lower case, a leading space and a double space make this differ from the first
            // spelling as plain text, though both name the same firm. It may also use number 1
            // because its kind is different.
            insertIssue(tx, QStringLiteral("issue-muster-2"), QStringLiteral("task"), 1, QStringLiteral("open"),
                        QString(), QStringLiteral(" muster  bau ag"));
        }
        // The kind "rfi" keeps these numbers apart from the sample's defect and task. Each index
        // divisible by 3 is done: with 7 issues, 0, 3 and 6 are done and the other four open. Zero
        // or a negative count writes none.
        for (int i = 0; i < issues; ++i)
            insertIssue(tx, QStringLiteral("issue-bulk-%1").arg(i), QStringLiteral("rfi"), i + 1,
                        i % 3 ? QStringLiteral("open") : QStringLiteral("done"), QStringLiteral("Maler"),
                        QStringLiteral("Muster Bau AG"));
    }
    // The bulk issues above do not depend on the sample flag, so this exit has to come after them.
    if (!sample)
        return;
    if (!ZarnSchema::tableColumns(tx, QStringLiteral("ava_bidders")).isEmpty())
        tx.insert(QStringLiteral("ava_bidders"), {{QStringLiteral("id"), QStringLiteral("bidder-muster")},
                                                  {QStringLiteral("project_id"), ZarnOldSchema::projectId},
                                                  {QStringLiteral("name"), QStringLiteral("Muster Bau AG")},
                                                  {QStringLiteral("email"), QStringLiteral("info@muster-bau.example")},
                                                  {QStringLiteral("created_at"), stamp}});
    // The columns are kept, not just tested for emptiness, because they also decide below where
    // the firm goes.
    const QSet<QString> taskColumns = ZarnSchema::tableColumns(tx, QStringLiteral("schedule_tasks"));
    if (!taskColumns.isEmpty()) {
        QVariantMap task = {{QStringLiteral("id"), QStringLiteral("task-muster")},
                            {QStringLiteral("project_id"), ZarnOldSchema::projectId},
                            {QStringLiteral("code"), QStringLiteral("T-100")},
                            {QStringLiteral("title"), QStringLiteral("Trockenbauwände EG")},
                            {QStringLiteral("trade"), QStringLiteral("Trockenbau")},
                            {QStringLiteral("start_date"), QStringLiteral("2019-07-01")},
                            {QStringLiteral("end_date"), QStringLiteral("2019-07-19")},
                            {QStringLiteral("created_at"), stamp},
                            {QStringLiteral("updated_at"), stamp}};
        // Before the firm column of the tasks, the firm stood in the responsible field.
        task.insert(taskColumns.contains(QStringLiteral("company")) ? QStringLiteral("company")
                                                                    : QStringLiteral("responsible"),
                    QStringLiteral("Muster Bau AG"));
        tx.insert(QStringLiteral("schedule_tasks"), task);
    }
}

} // namespace

namespace ZarnOldSchema {

// The current version itself is refused, as a file at that version would have nothing left to
// upgrade. The check stands before the removal, so a bad version leaves an existing file
// untouched.
void write(const QString& file, int version, bool sample, int issues)
{
    if (version < 2 || version >= ZarnSchema::currentVersion)
        throw ZarnError(
            QStringLiteral("Die Version muss zwischen 2 und %1 liegen.").arg(ZarnSchema::currentVersion - 1));
    // The write-ahead log and shared memory files go too, since SQLite could otherwise apply a
    // leftover log to the new database.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);

    // The loop below needs ascending versions. The stable sort keeps steps that share a version in
    // the order the schema lists them.
    QList<ZarnSchema::UpgradeSlot> steps = ZarnSchema::upgradeSlots();
    std::stable_sort(
        steps.begin(), steps.end(),
        [](const ZarnSchema::UpgradeSlot& a, const ZarnSchema::UpgradeSlot& b) { return a.version < b.version; });
    ZarnConnection connection(file);
    // Tables, rows and version number share one transaction, so a failure in any step does not
    // commit a half-built schema.
    connection.transaction([&](ZarnExecutor& tx) {
        ZarnSchema::createBaseTables(tx);
        for (const ZarnSchema::UpgradeSlot& step : steps) {
            // Steps above the target version are passed over, as are slots without a function to
            // run.
            if (step.version > version || !step.run)
                continue;
            step.run(tx);
            // This applies to version 5 alone. From version 6 on, the table keeps the shape the
            // steps give it.
            if (step.version == 5 && version < 6)
                dailyReportsAsOfStep5(tx);
            // Reshaping inside the loop matters here: for version 20, step 18 runs, the invoices
            // go back to their earlier shape, and steps 19 and 20 then upgrade that shape. Doing
            // it after the loop would undo their work. From version 23 on, nothing is put back.
            if (step.version == 18 && version < 23)
                invoicesAsOfStep18(tx);
        }
        writeWorkspace(tx);
        writeSample(tx, sample, issues);
        // The version is kept both here and in user_version, and the two must agree. Replacing
        // covers a row for this key that a step may already have written.
        tx.insert(QStringLiteral("app_metadata"),
                  {{QStringLiteral("key"), QStringLiteral("schema_version")},
                   {QStringLiteral("value"), QString::number(version)}},
                  ZarnConflict::replace);
        tx.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
    });
    connection.close();
}

} // namespace ZarnOldSchema
