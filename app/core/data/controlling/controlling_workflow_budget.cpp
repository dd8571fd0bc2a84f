// The budget reserve and the budget transfers of a project's controlling, under the four-eyes
// rule: a transfer moves budget only once a second person approves it, and every approval leaves
// a budget revision.
#include "core/data/controlling/controlling_workflow_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <cmath>

namespace {

// decideBudgetTransfer recognises the missing budget by this text alone, so it has to equal the
// message thrown by approveCurrentBudget.
const QString noBudgetYet = QStringLiteral("Es ist noch kein Budget erfasst.");
// Amounts within this of each other count as equal.
constexpr double tolerance = 0.005;

// Counts approved transfers only, so open requests do not lower the reserve. An empty from_zarn_id
// means the money left the reserve, an empty to_zarn_id that it went back. Approved transfers of
// 3000 out and 500 back give released 3000 and returned 500; the two are kept apart, not netted.
ReserveStatus reserveStatusOf(ZarnExecutor& executor, const QString& projectId)
{
    const ZarnRows rows = executor.rawQuery(
        QStringLiteral("SELECT (SELECT amount FROM controlling_reserve WHERE project_id = ?1) AS reserve, "
                       "SUM(CASE WHEN from_zarn_id = '' THEN amount END) AS released, "
                       "SUM(CASE WHEN to_zarn_id = '' THEN amount END) AS returned "
                       "FROM controlling_budget_transfers WHERE project_id = ?1 AND status = 'approved'"),
        {projectId});
    // An aggregate query without GROUP BY yields one row even when no transfer matches, so front()
    // is valid. The sums, and a reserve not yet set, are then NULL and read as 0.
    const ZarnRow& row = rows.front();
    return {row.optReal(QStringLiteral("reserve")).value_or(0.0), row.optReal(QStringLiteral("released")).value_or(0.0),
            row.optReal(QStringLiteral("returned")).value_or(0.0)};
}

// One position's budget; 0 without a row.
double budgetOf(ZarnExecutor& executor, const QString& projectId, const QString& zarnId)
{
    const ZarnRows rows = executor.rawQuery(
        QStringLiteral("SELECT budget FROM project_cost_control WHERE project_id = ? AND zarn_id = ?"),
        {projectId, zarnId});
    return rows.isEmpty() ? 0.0 : rows.front().real(QStringLiteral("budget"));
}

// Adds a signed amount to one position's budget; a position without a row gets one.
void addBudget(ZarnExecutor& tx, const QString& projectId, const QString& zarnId, double amount)
{
    // The sum goes through ZarnDecimal because plain double addition drifts: 0.1 + 0.2 is not
    // exactly 0.3 there.
    const double budget =
        (ZarnDecimal::fromDouble(budgetOf(tx, projectId, zarnId)) + ZarnDecimal::fromDouble(amount)).toDouble();
    // Writes the finished budget, not a difference, so the read above and this write must share
    // one transaction or a change in between would be lost. On a conflict only budget and
    // updated_at change; the other columns of the row stay.
    tx.execute(QStringLiteral("INSERT INTO project_cost_control (project_id, zarn_id, budget, updated_at) "
                              "VALUES (?, ?, ?, ?) ON CONFLICT(project_id, zarn_id) DO UPDATE SET "
                              "budget = excluded.budget, updated_at = excluded.updated_at"),
               {projectId, zarnId, budget, ZarnClock::nowUtcIso()});
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// Reads outside a transaction. setReserve and decideBudgetTransfer therefore read the figures
// again inside their own before they rely on them.
ReserveStatus ControllingWorkflowRepository::reserveStatus(const QString& projectId)
{
    return reserveStatusOf(m_database.database(), projectId);
}

// Replaces the reserve with an absolute amount. Earlier approved transfers still count against the
// new amount, which is why it can be refused as too small.
void ControllingWorkflowRepository::setReserve(const QString& projectId, double amount, const QString& note,
                                               const ControllingActor& actor)
{
    if (!ZarnMoney::valid(amount))
        throw ZarnError(QStringLiteral("Bitte einen gültigen Betrag eingeben."));
    if (amount < 0)
        throw ZarnError(QStringLiteral("Die Reserve kann nicht negativ sein."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ReserveStatus status = reserveStatusOf(tx, projectId);
        // Tries the new amount against the movements so far. An availability of -0.004 still
        // passes as zero, -0.01 is refused.
        const ReserveStatus next{amount, status.released, status.returned};
        if (next.available() < -tolerance) {
            throw ZarnError(
                QStringLiteral("Aus der Reserve wurden bereits %1 verschoben – sie kann nicht kleiner werden.")
                    .arg(QString::fromStdString(ZarnJson::formatReal(status.movedOut()))));
        }
        // The conflict on project_id turns a later call into an update, so a project keeps one
        // reserve row and only the latest note and person.
        tx.execute(QStringLiteral("INSERT INTO controlling_reserve (project_id, amount, note, updated_by, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?) ON CONFLICT(project_id) DO UPDATE SET "
                                  "amount = excluded.amount, note = excluded.note, updated_by = excluded.updated_by, "
                                  "updated_at = excluded.updated_at"),
                   {projectId, amount, note.trimmed(), actor.name, ZarnClock::nowUtcIso()});
    });
}

// Only records the request and returns its id. No budget moves, and whether the source can cover
// the amount is checked when decideBudgetTransfer approves it. An empty source or target stands
// for the reserve.
QString ControllingWorkflowRepository::requestBudgetTransfer(const QString& projectId, const QString& source,
                                                             const QString& target, double amount,
                                                             const QString& reason, const ControllingActor& actor)
{
    if (!ZarnMoney::valid(amount))
        throw ZarnError(QStringLiteral("Bitte einen gültigen Betrag eingeben."));
    if (amount <= 0)
        throw ZarnError(QStringLiteral("Der Betrag muss größer als 0 sein."));
    // Also refuses a transfer from the reserve to itself, since both sides are empty then.
    if (source == target)
        throw ZarnError(QStringLiteral("Herkunft und Ziel müssen verschieden sein."));
    const QString why = reason.trimmed();
    // Measured after trimming, so blanks do not count towards the five characters.
    if (why.size() < 5)
        throw ZarnError(QStringLiteral("Bitte die Verschiebung begründen."));
    // An empty requester would pass the four-eyes test for anyone.
    const QString requester = actor.name.trimmed();
    if (requester.isEmpty())
        throw ZarnError(QStringLiteral("Name der beantragenden Person fehlt."));
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const qint64 count =
            tx.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM controlling_budget_transfers WHERE project_id = ?"),
                        {projectId})
                .front()
                .int64(QStringLiteral("n"));
        const QString id = QStringLiteral("budget-transfer-%1-%2").arg(projectId).arg(ZarnIdFactory::uniqueMicros());
        // The count covers transfers of any status, so a rejected one keeps its number. With 4 on
        // file the next code is BV-005; above 999 the code simply grows longer.
        const QString code = QStringLiteral("BV-%1").arg(count + 1, 3, 10, QLatin1Char('0'));
        // The status is not written here, so the row starts with the table's default.
        // decideBudgetTransfer accepts a transfer only while its status is 'requested'.
        tx.execute(QStringLiteral("INSERT INTO controlling_budget_transfers (id, project_id, code, from_zarn_id, "
                                  "to_zarn_id, amount, reason, requested_by, requested_by_key, requested_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, projectId, code, source, target, amount, why, requester, actor.key, ZarnClock::nowUtcIso()});
        return id;
    });
}

// Decides a request in one transaction: four-eyes check, budget movement, decision record and, for
// an approval, the budget revision. An error that leaves the transaction undoes all of it, so the
// transfer stays open and can be decided again.
void ControllingWorkflowRepository::decideBudgetTransfer(const QString& transferId, bool approve,
                                                         const ControllingActor& actor, bool deputy,
                                                         const QString& note)
{
    const QString decider = actor.name.trimmed();
    const QString remark = note.trimmed();
    if (decider.isEmpty())
        throw ZarnError(QStringLiteral("Name der freigebenden Person fehlt."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = tx.rawQuery(
            QStringLiteral("SELECT project_id, code, from_zarn_id, to_zarn_id, amount, status, requested_by, "
                           "requested_by_key FROM controlling_budget_transfers WHERE id = ?"),
            {transferId});
        if (rows.isEmpty())
            throw ZarnError(QStringLiteral("Budgetverschiebung nicht gefunden."));
        const ZarnRow& row = rows.front();
        // A transfer is decided once. Without this check a second approval would move the same
        // amount again.
        if (row.text(QStringLiteral("status")) != u"requested")
            throw ZarnError(QStringLiteral("Die Budgetverschiebung ist bereits entschieden."));
        // The same person: the same name, or the same account under whatever name it shows.
        const QString requester = row.text(QStringLiteral("requested_by")).trimmed().toLower();
        const QString requesterKey = row.text(QStringLiteral("requested_by_key"));
        const bool sameName = !requester.isEmpty() && requester == decider.toLower();
        // An empty stored key matches nobody; otherwise a request without a key would block every
        // decider who has none either.
        const bool sameAccount = !requesterKey.isEmpty() && requesterKey == actor.key;
        // Whoever made the request can decide it only as deputy and with a remark; being deputy
        // alone is not enough.
        if ((sameName || sameAccount) && !(deputy && !remark.isEmpty()))
            throw ZarnError(QStringLiteral(
                "Vier-Augen-Prinzip: Die Freigabe muss eine andere Person erteilen als die, die beantragt hat."));
        if (!approve && remark.isEmpty())
            throw ZarnError(QStringLiteral("Bitte die Ablehnung begründen."));
        const QString projectId = row.text(QStringLiteral("project_id"));
        const QString code = row.text(QStringLiteral("code"));
        const QString source = row.text(QStringLiteral("from_zarn_id"));
        const QString target = row.text(QStringLiteral("to_zarn_id"));
        const double amount = row.real(QStringLiteral("amount"));
        if (approve) {
            // Taking from the reserve needs no write of its own: once this transfer is stored as
            // approved, reserveStatusOf adds it to the released sum. At this point it is still
            // 'requested' and so not yet part of the available figure.
            if (source.isEmpty()) {
                const double available = reserveStatusOf(tx, projectId).available();
                // With 1000.00 available, 1000.004 passes and 1000.01 is refused.
                if (amount > available + tolerance)
                    throw ZarnError(
                        QStringLiteral("Die Reserve reicht nicht: verfügbar %1.").arg(twoDecimals(available)));
            } else {
                // The budget is read now because it may have changed since the request. The check
                // must precede the subtraction; within the tolerance the position can end a
                // fraction of a cent below zero.
                const double budget = budgetOf(tx, projectId, source);
                if (amount > budget + tolerance)
                    throw ZarnError(QStringLiteral("Das Budget der Herkunftsposition reicht nicht: verfügbar %1.")
                                        .arg(twoDecimals(budget)));
                addBudget(tx, projectId, source, -amount);
            }
            // An empty target gives the money back to the reserve, again without a write: the
            // approved row counts towards the returned sum.
            if (!target.isEmpty())
                addBudget(tx, projectId, target, amount);
        }
        // The deputy mark is stored whenever deputy is set, even if the decider is another person
        // and the rule needed no exception.
        tx.execute(QStringLiteral("UPDATE controlling_budget_transfers SET status = ?, decided_by = ?, "
                                  "decided_by_key = ?, decided_at = ?, decision_note = ? WHERE id = ?"),
                   {approve ? QStringLiteral("approved") : QStringLiteral("rejected"), decider, actor.key,
                    ZarnClock::nowUtcIso(), (deputy ? QStringLiteral("[Vertretung] ") : QString()) + remark,
                    transferId});
        // A rejection has moved nothing, so it leaves no revision.
        if (!approve)
            return;
        QString reason = QStringLiteral("Freigegeben von ") + actor.name;
        if (!remark.isEmpty())
            reason += QStringLiteral(": ") + remark;
        // Comes after addBudget so that the revision sees the budgets as already moved.
        try {
            // Its own savepoint: without any budget only the revision is left out.
            m_costs.approveCurrentBudget(projectId, reason, QStringLiteral("Budgetverschiebung ") + code);
        } catch (const ZarnError& e) {
            // Any other error is passed on and takes the whole decision back with it.
            if (e.message() != noBudgetYet)
                throw;
        }
    });
}

ZarnRows ControllingWorkflowRepository::budgetTransfers(const QString& projectId)
{
    // rowid settles the order of requests with the same time stamp, the later row first.
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM controlling_budget_transfers "
                                                         "WHERE project_id = ? ORDER BY requested_at DESC, rowid DESC"),
                                          {projectId});
}
