/*
 * Loads execution data by kind, and the cashflow, for one page state and keeps the results until
 * they are out of date. Reads carry the state they were asked for: a generation that rises when a
 * reload ends and, for the kinds, the execution version too. A request number lets a newer read
 * displace an older one, whose late answer is dropped. Approving an invoice or allocating damage
 * goes through the page host, and a completed action reloads the page and raises the version,
 * which makes the held data stale.
 */
#include "costs/controlling/controlling_execution_store.h"

#include "core/data/controlling/controlling_execution_read.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "costs/controlling/controlling_page_state.h"

#include <QPointer>

// There is one store per page state, found as its direct child and created on first use. The state
// is its parent and deletes it, so the reference must not be kept longer than the state.
ControllingExecutionStore& ControllingExecutionStore::of(ControllingPageState& state)
{
    if (auto* store = state.findChild<ControllingExecutionStore*>(QString(), Qt::FindDirectChildrenOnly))
        return *store;
    return *new ControllingExecutionStore(state);
}

ControllingExecutionStore::ControllingExecutionStore(ControllingPageState& state)
    : QObject(&state), m_state(state), m_wasLoading(state.loading())
{
    connect(&state, &ControllingPageState::changed, this, &ControllingExecutionStore::changed);
}

// Reacts only to the step from loading to not loading. Signals that arrive during a reload or
// outside one leave the generation alone, so unrelated changes cause no new reads.
void ControllingExecutionStore::changed()
{
    // A reload has ended: what was read before it is old.
    if (m_wasLoading && !m_state.loading())
        ++m_generation;
    m_wasLoading = m_state.loading();
}

// Compares only the version, not the generation, so after a plain reload the earlier data stays
// available while it is read again. The pointer leads into the held entries and must not be kept
// across a request or a finished read.
const ControllingExecution::Data* ControllingExecutionStore::data(const QString& kind) const
{
    const auto it = m_held.constFind(kind);
    if (it == m_held.constEnd() || !it->data || it->version != m_state.executionVersion())
        return nullptr;
    return &*it->data;
}

bool ControllingExecutionStore::pending(const QString& kind) const
{
    const auto it = m_held.constFind(kind);
    return it != m_held.constEnd() && it->pending;
}

void ControllingExecutionStore::request(const QString& kind)
{
    // The end of a running reload asks again.
    if (m_state.loading() || m_state.closed())
        return;
    const int version = m_state.executionVersion();
    const int generation = m_generation;
    Held& held = m_held[kind];
    // While a read runs, its key decides; otherwise the key of the last finished one. With a read
    // pending for (3, 5) another request at (3, 5) does nothing, but at (3, 6) it starts a second
    // read. A failed read leaves its key too, so it is not tried again until a reload ends or the
    // version changes.
    if (held.pending ? held.pendingKey == std::pair(version, generation)
                     : held.version == version && held.generation == generation)
        return;
    // Data of another version is dropped at once; data of the same version stays until the new
    // answer replaces it.
    if (held.version != version)
        held.data.reset();
    const int number = ++held.request;
    held.pending = true;
    held.pendingKey = {version, generation};
    ++m_reads;
    const QPointer<ControllingPageState> state(&m_state);
    auto taken = [this, kind, number, version, generation](std::optional<ControllingExecution::Data> data) {
        // Looks the entry up again instead of keeping the reference from above, because requests
        // for other kinds may have moved it inside the hash.
        Held& held = m_held[kind];
        // A newer request has taken over, so this answer is dropped and the entry stays pending
        // for the newer one.
        if (number != held.request)
            return false;
        held.pending = false;
        held.data = std::move(data);
        // Stamped with the version at the time of the request. If it has been raised since, data()
        // rejects the result and the next request reads again.
        held.version = version;
        held.generation = generation;
        return true;
    };
    ZarnAsync::run(
        this,
        [projectId = m_state.project().id, kind] {
            return ControllingExecutionRead::load(ZarnDatabase::instance(), projectId, kind);
        },
        [this, kind, taken](ControllingExecution::Data data) {
            if (taken(std::move(data)))
                emit updated(kind);
        },
        [this, kind, taken, state](std::exception_ptr error) {
            // Storing no data clears an earlier result, so after a failure data() returns null and
            // pending() false. Listeners are told of this as well.
            if (!taken(std::nullopt))
                return;
            const std::optional<ControllingExecution::Kind> info = ControllingExecution::kindOf(kind);
            ZarnFailure::report((info ? info->title : kind) + QStringLiteral(" laden"), error,
                                [state](const QString& text) {
                                    // The report may call this after the page is gone, so the
                                    // state, its closed flag and its host are checked at that
                                    // moment.
                                    if (state && !state->closed() && state->host())
                                        state->host()->snack(text, ControllingPageState::snackMilliseconds);
                                });
            emit updated(kind);
        });
}

// Works like request() but is keyed by the generation alone: raising the execution version does
// not read the cashflow again, only the end of a reload does.
void ControllingExecutionStore::requestCashflow()
{
    if (m_state.loading() || m_state.closed())
        return;
    const int generation = m_generation;
    if (m_cashflow.pending ? m_cashflow.pendingGeneration == generation : m_cashflow.generation == generation)
        return;
    const int number = ++m_cashflow.request;
    m_cashflow.pending = true;
    m_cashflow.pendingGeneration = generation;
    ++m_reads;
    auto taken = [this, number, generation] {
        if (number != m_cashflow.request)
            return false;
        m_cashflow.pending = false;
        m_cashflow.generation = generation;
        return true;
    };
    ZarnAsync::run(
        this,
        [projectId = m_state.project().id] {
            return ControllingCashflow::Stored::fromRows(
                CostControllingRepository(ZarnDatabase::instance()).avaInvoiceCashflow(projectId));
        },
        [this, taken](std::vector<ControllingCashflow::Stored> rows) {
            if (!taken())
                return;
            // Rows and error exclude each other: a success clears the error, and a failure clears
            // the rows.
            m_cashflow.rows = std::move(rows);
            m_cashflow.error.reset();
            emit cashflowUpdated();
        },
        [this, taken](std::exception_ptr error) {
            if (!taken())
                return;
            ZarnFailure::report(QStringLiteral("Cashflow laden"), error);
            m_cashflow.rows.reset();
            m_cashflow.error = ZarnFailure::message(error);
            emit cashflowUpdated();
        });
}

void ControllingExecutionStore::afterChange()
{
    // The reload first, so the raised version reads once, when the reload has ended.
    m_state.reload();
    m_state.raiseExecutionVersion();
}

void ControllingExecutionStore::approveInvoice(const ControllingExecution::Entry& entry, const QString& kind)
{
    ControllingPageHost* host = m_state.host();
    if (!host)
        return;
    const QString amount =
        ZarnFormat::money(ControllingExecution::amount(entry, kind, m_state.gross(), m_state.vatPct()));
    const InvoiceApprovalRequest request{entry.id, m_state.project().id,
                                         ControllingExecution::approvalDetail(entry, amount),
                                         ControllingExecution::approvalSuffix(entry)};
    // The answer can come after the store has been destroyed, hence the guarded pointer. Without a
    // decision nothing is reloaded.
    host->approveInvoice(request, [guard = QPointer<ControllingExecutionStore>(this)](bool decided) {
        if (guard && decided)
            guard->afterChange();
    });
}

void ControllingExecutionStore::showNotices()
{
    if (ControllingPageHost* host = m_state.host())
        host->showNotices(m_state.project().id);
}

void ControllingExecutionStore::allocateDamage()
{
    ControllingPageHost* host = m_state.host();
    if (!host)
        return;
    const QPointer<ControllingExecutionStore> guard(this);
    host->allocateDamage(
        DamageProject{m_state.project().id, m_state.project().name, m_state.projectNumber()},
        [guard](std::function<void(std::optional<CostPositionOption>)> picked) {
            // The host's callback gets an answer in either case. If the store is gone it is told
            // that nothing was picked, so it is not left waiting.
            if (guard)
                guard->pickCostPosition([picked = std::move(picked)](std::optional<ControllingRow> row) {
                    picked(row ? std::optional(CostPositionOption::fromRow(*row)) : std::nullopt);
                });
            else
                picked(std::nullopt);
        },
        [guard](bool attempted) {
            if (guard && attempted)
                guard->afterChange();
        });
}

void ControllingExecutionStore::pickCostPosition(std::function<void(std::optional<ControllingRow>)> picked)
{
    ControllingPageHost* host = m_state.host();
    if (!host) {
        picked(std::nullopt);
        return;
    }
    ControllingRows candidates;
    // Headings are left out, so only rows below them can be picked; the order of the page is kept.
    for (const ControllingRow& row : m_state.rows())
        if (!m_state.isHeading(row))
            candidates.append(row);
    host->pickCostPosition(candidates, std::move(picked));
}
