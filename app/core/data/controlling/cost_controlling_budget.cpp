// A project's hand-kept cost position values, its budget revisions and controlling snapshots,
// single master items and the controlling tables' layout settings.
#include "core/data/controlling/cost_controlling_repository.h"

#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <QCryptographicHash>

namespace {

// Hashes the UTF-8 bytes and returns 64 hex digits. The result depends on the exact text, so any
// change in how the JSON is written changes the checksum.
QString controllingSha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString controllingNow()
{
    return ZarnClock::nowUtc().toIso8601();
}

// "B-001", from 1000 on four digits.
QString controllingCode(const char* prefix, qint64 number)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(number, 3, 10, QLatin1Char('0'));
}

// Each name is both the key in the caller's map and the column in project_cost_control, so the two
// must stay the same. Being fixed literals, they can be joined into the SQL text, while the values
// are bound.
const char* const keptNumberColumns[] = {
    "budget",    "cost_calculation", "award_amount", "contract_amount", "approved_changes", "open_changes",
    "provision", "invoices_checked", "paid",         "remaining_cost",  "progress"};

} // namespace

// Writes the whole row, not a change to it: a key missing from values is stored as 0 or as empty
// text and overwrites what was kept. Callers that want to alter one figure must pass the others
// along.
void CostControllingRepository::saveProjectCostControl(const QString& zarnId, const QString& projectId,
                                                       const QVariantMap& values)
{
    QStringList columns{QStringLiteral("project_id"), QStringLiteral("zarn_id")};
    QVariantList args{projectId, zarnId};
    for (const char* column : keptNumberColumns) {
        const QVariant value = values.value(QLatin1String(column));
        const double number = value.isNull() ? 0.0 : value.toDouble();
        // Each number is checked before the statement is run, with the column name passed along to
        // identify it.
        ZarnMoney::require(number, QString::fromLatin1(column));
        columns << QLatin1String(column);
        args << number;
    }
    for (const char* column : {"status", "comment"}) {
        const QVariant value = values.value(QLatin1String(column));
        columns << QLatin1String(column);
        args << (value.isNull() ? QString() : value.toString());
    }
    columns << QStringLiteral("updated_at");
    args << controllingNow();
    // One placeholder per column: 2 keys, 11 numbers, 2 texts and the timestamp make 16. Columns
    // and args are filled in step, so a new column must be added to both at the same position.
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    m_database.database().execute(QStringLiteral("INSERT OR REPLACE INTO project_cost_control (%1) VALUES (%2)")
                                      .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                  args);
}

// Freezes the current budgets as the next numbered revision. If revision 1 totalled 1000 and the
// positions now hold 700 and 500, revision 2 gets code B-002, total 1200, previous total 1000 and
// change 200.
QString CostControllingRepository::approveCurrentBudget(const QString& projectId, const QString& reason,
                                                        const QString& title)
{
    const QString cleanTitle = title.trimmed();
    const QString cleanReason = reason.trimmed();
    if (cleanTitle.isEmpty() || cleanReason.isEmpty())
        throw ZarnError(QStringLiteral("Titel und Freigabegrund sind erforderlich."));
    // Reading the budgets, picking the number and inserting share one transaction, so the stored
    // total and items come from the same reading and a failure leaves no revision without its
    // items.
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        QList<std::pair<QString, double>> budgets;
        // Summed as decimals because doubles drift: 0.1 + 0.2 gives 0.30000000000000004.
        ZarnDecimal total;
        // Positions without a budget are left out, while negative ones count. The sort order is
        // part of the result, since the items enter the checksum in this order.
        tx.forEach(QStringLiteral("SELECT zarn_id, budget FROM project_cost_control WHERE project_id = ? "
                                  "AND budget <> 0 ORDER BY zarn_id"),
                   {projectId}, [&](const ZarnRowView& row) {
                       budgets.append({row.text(0), row.real(1)});
                       total += ZarnDecimal::fromDouble(row.real(1));
                   });
        // Tests the list and not the total, so budgets of 500 and -500 can still be approved with
        // a total of 0.
        if (budgets.isEmpty())
            throw ZarnError(QStringLiteral("Es ist noch kein Budget erfasst."));
        const ZarnRows last = tx.rawQuery(QStringLiteral("SELECT revision_no, total_budget FROM "
                                                         "project_budget_revisions WHERE project_id = ? "
                                                         "ORDER BY revision_no DESC LIMIT 1"),
                                          {projectId});
        // The first revision gets number 1 and a previous total of 0, so its change equals its
        // full total.
        const qint64 number = last.isEmpty() ? 1 : last.first().int64(QStringLiteral("revision_no")) + 1;
        const double previous = last.isEmpty() ? 0.0 : last.first().real(QStringLiteral("total_budget"));
        const double totalBudget = total.toDouble();
        ordered_json items = ordered_json::array();
        for (const auto& [zarnId, budget] : budgets)
            items.push_back({{"zarn_id", zarnId.toStdString()}, {"budget", budget}});
        // The text behind the checksum. ordered_json keeps the fields as listed, so adding,
        // renaming or reordering one gives a different checksum for the same budget. Id, code and
        // approval time are not part of it.
        const ordered_json input = {{"project_id", projectId.toStdString()},
                                    {"revision_no", number},
                                    {"title", cleanTitle.toStdString()},
                                    {"reason", cleanReason.toStdString()},
                                    {"total_budget", totalBudget},
                                    {"previous_total", previous},
                                    {"items", items}};
        const QString id =
            QStringLiteral("budget-%1-%2-%3").arg(projectId).arg(number).arg(ZarnIdFactory::uniqueMicros());
        tx.execute(QStringLiteral("INSERT INTO project_budget_revisions (id, project_id, revision_no, revision_code, "
                                  "title, reason, total_budget, previous_total, change_amount, approved_at, checksum) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, projectId, number, controllingCode("B", number), cleanTitle, cleanReason, totalBudget, previous,
                    (total - ZarnDecimal::fromDouble(previous)).toDouble(), controllingNow(),
                    controllingSha256(ZarnJson::writeString(input))});
        // The item id joins revision id and cost position, which keeps the same position apart
        // across revisions.
        for (const auto& [zarnId, budget] : budgets)
            tx.execute(QStringLiteral("INSERT INTO project_budget_revision_items (id, revision_id, zarn_id, budget) "
                                      "VALUES (?, ?, ?, ?)"),
                       {id + QLatin1Char('-') + zarnId, id, zarnId, budget});
        return id;
    });
}

ZarnRows CostControllingRepository::budgetRevisions(const QString& projectId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM project_budget_revisions WHERE project_id = ? ORDER BY revision_no DESC"),
        {projectId});
}

// Stores the controlling rows as JSON together with their totals. The cutoff is kept as a label
// and sort key; it is not passed to controllingRows, so the figures are those at the time of the
// call.
QString CostControllingRepository::createControllingSnapshot(const ZarnDateTime& cutoff, const QString& note,
                                                             const QString& projectId, const QString& title)
{
    const QString cleanTitle = title.trimmed();
    if (cleanTitle.isEmpty())
        throw ZarnError(QStringLiteral("Eine Bezeichnung für den Stichtag ist erforderlich."));
    const QString cleanNote = note.trimmed();
    const QString cutoffDate = cutoff.toIso8601();
    // The rows are read inside the transaction that numbers and stores them, so that the frozen
    // figures are those of one moment.
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ControllingRows rows = controllingRows(5000, projectId, QStringLiteral("ZARNOVA"));
        // An empty snapshot is refused, and as this happens before the insert no number is used
        // up.
        if (rows.isEmpty())
            throw ZarnError(QStringLiteral("Es sind noch keine Controlling-Daten vorhanden."));
        ZarnDecimal budget, contract, invoices, paid, forecast;
        ordered_json list = ordered_json::array();
        for (const ControllingRow& row : rows) {
            budget += ZarnDecimal::fromDouble(row.budget);
            contract += ZarnDecimal::fromDouble(row.contractAmount);
            invoices += ZarnDecimal::fromDouble(row.invoicesChecked);
            paid += ZarnDecimal::fromDouble(row.paid);
            forecast += ZarnDecimal::fromDouble(row.forecast);
            ordered_json item = ordered_json::object();
            // The row itself decides which values it hands over, so a field added to forEachValue
            // appears in new snapshots without a change here. Older snapshots keep the fields they
            // were stored with.
            row.forEachValue([&](const QString& key, const QVariant& value) {
                item[key.toStdString()] = ZarnJson::fromCell(value);
            });
            list.push_back(std::move(item));
        }
        // The list is moved into the snapshot and must not be used afterwards; the row count below
        // is therefore taken from rows.
        const ordered_json snapshot = {{"project_id", projectId.toStdString()},
                                       {"cutoff_date", cutoffDate.toStdString()},
                                       {"title", cleanTitle.toStdString()},
                                       {"note", cleanNote.toStdString()},
                                       {"rows", std::move(list)}};
        // The same string is stored and hashed, so the checksum can be recomputed from
        // snapshot_json alone.
        const QString json = ZarnJson::writeString(snapshot);
        // MAX over no rows gives NULL, which COALESCE turns into 0, so the first snapshot gets
        // number 1. An aggregate query returns one row even then, so first() has something to
        // read. With numbers 1, 2 and 4 present the next is 5, and the gap stays.
        const qint64 number = tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(snapshot_no), 0) + 1 AS next FROM "
                                                         "project_controlling_snapshots WHERE project_id = ?"),
                                          {projectId})
                                  .first()
                                  .int64(QStringLiteral("next"));
        const QString id =
            QStringLiteral("control-snapshot-%1-%2-%3").arg(projectId).arg(number).arg(ZarnIdFactory::uniqueMicros());
        // The variance is forecast minus budget: a budget of 1000 and a forecast of 1150 store
        // 150. With a total budget of 0 the variance is stored as 0, whatever the forecast says.
        tx.execute(QStringLiteral("INSERT INTO project_controlling_snapshots (id, project_id, snapshot_no, "
                                  "snapshot_code, title, cutoff_date, note, budget_total, contract_total, "
                                  "invoice_total, paid_total, forecast_total, variance_total, row_count, "
                                  "snapshot_json, checksum, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, projectId, number, controllingCode("KS", number), cleanTitle, cutoffDate, cleanNote,
                    budget.toDouble(), contract.toDouble(), invoices.toDouble(), paid.toDouble(), forecast.toDouble(),
                    budget.isZero() ? 0.0 : (forecast - budget).toDouble(), qint64(rows.size()), json,
                    controllingSha256(json), controllingNow()});
        return id;
    });
}

// Sorted by cutoff date before number, so a snapshot taken later for an earlier date stands below
// the newer date. The number decides between snapshots with the same cutoff.
ZarnRows CostControllingRepository::controllingSnapshots(const QString& projectId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM project_controlling_snapshots WHERE "
                                                         "project_id = ? ORDER BY cutoff_date DESC, snapshot_no DESC"),
                                          {projectId});
}

// Inserting and updating leave the same row behind: saving an existing item also makes it active
// again, sets its sort order to 0 and clears its mapping status, mapping note and master version.
// Without a parent in fields the parent column becomes NULL, which also detaches an item that had
// one.
void CostControllingRepository::upsertCostItem(const QString& zarnId, const QString& name, const CostItemFields& fields)
{
    // An upsert, not INSERT OR REPLACE: a replace deletes the row, and its cascades take the
    // references, kept values and prices with it.
    m_database.database().execute(
        QStringLiteral("INSERT INTO zarn_cost_items (zarn_id, parent_zarn_id, name, unit, level, sort_order, active, "
                       "legacy_id, object_type, mapping_status, mapping_note, master_version) "
                       "VALUES (?, ?, ?, ?, ?, 0, 1, ?, ?, '', '', '') "
                       "ON CONFLICT(zarn_id) DO UPDATE SET parent_zarn_id = excluded.parent_zarn_id, "
                       "name = excluded.name, unit = excluded.unit, level = excluded.level, sort_order = 0, "
                       "active = 1, legacy_id = excluded.legacy_id, object_type = excluded.object_type, "
                       "mapping_status = '', mapping_note = '', master_version = ''"),
        {zarnId, fields.parentZarnId ? QVariant(*fields.parentZarnId) : QVariant(), name, fields.unit, fields.level,
         fields.legacyId, fields.objectType});
}

// Stores the layout text as given, without parsing it, and replaces an earlier row that collides
// on a unique key.
void CostControllingRepository::saveTablePreference(const QString& projectId, const QString& tableKey,
                                                    const QString& configJson)
{
    m_database.database().execute(QStringLiteral("INSERT OR REPLACE INTO ui_table_preferences (project_id, "
                                                 "table_key, config_json, updated_at) VALUES (?, ?, ?, ?)"),
                                  {projectId, tableKey, configJson, controllingNow()});
}

std::optional<QString> CostControllingRepository::loadTablePreference(const QString& projectId, const QString& tableKey)
{
    const QVariant value = m_database.database().scalar(
        QStringLiteral("SELECT config_json FROM ui_table_preferences WHERE project_id = ? AND table_key = ? LIMIT 1"),
        {projectId, tableKey});
    // Null covers both a missing row and a stored NULL, so the caller gets "no preference" in
    // either case.
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// An empty result means nothing was ever kept for this position, which differs from a kept row
// whose figures are all 0, as saveProjectCostControl writes for missing values.
std::optional<ZarnRow> CostControllingRepository::keptCostControl(const QString& zarnId, const QString& projectId)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM project_cost_control WHERE project_id = ? AND zarn_id = ? LIMIT 1"),
        {projectId, zarnId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}
