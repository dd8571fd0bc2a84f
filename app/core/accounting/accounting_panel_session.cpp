/*
 * Holds the accounting panel's state and runs its database work through ZarnAsync, announcing each
 * new state with changed() and errors with failed(). Loading or saving the settings and changing
 * the period or the selection all lead to refresh, which collects the lines with the current
 * values. Each task works on its own copies, so later changes to the session do not reach it.
 */
#include "core/accounting/accounting_panel_session.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_clock.h"

AccountingPanelSession::AccountingPanelSession(AccountingRepository repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_to(ZarnClock::nowLocal())
{
    m_from = ZarnDateTime::local(m_to.year(), 1, 1);
}

void AccountingPanelSession::load()
{
    ZarnAsync::run(
        this, [repository = m_repository]() mutable { return repository.loadSettings(); },
        [this](AccountingSettings settings) {
            if (m_closed)
                return;
            m_settings = std::move(settings);
            emit changed();
            refresh();
        },
        [this](std::exception_ptr error) { fail(error); });
}

void AccountingPanelSession::save(const AccountingSettings& settings)
{
    if (m_closed)
        return;
    // Taken before the storing, so the panel shows the new settings even while the write runs; the
    // lines follow only once it has succeeded.
    m_settings = settings;
    emit changed();
    ZarnAsync::run(
        this, [repository = m_repository, settings]() mutable { repository.saveSettings(settings); },
        [this] { refresh(); }, [this](std::exception_ptr error) { fail(error); });
}

void AccountingPanelSession::refresh()
{
    if (m_closed || !m_settings)
        return;
    // Numbers the request so that late answers can be told apart: after two quick changes,
    // requests 1 and 2 run, and the lines or error of 1 are dropped because 1 is no longer
    // m_lastRequest.
    const quint64 request = ++m_lastRequest;
    ZarnAsync::run(
        this,
        [repository = m_repository, from = m_from, to = m_to, selection = m_selection,
         settings = *m_settings]() mutable { return repository.collect(from, to, selection, settings); },
        [this, request](QList<CollectedBooking> lines) {
            if (m_closed || request != m_lastRequest)
                return;
            m_lines = std::move(lines);
            emit changed();
        },
        [this, request](std::exception_ptr error) {
            if (request == m_lastRequest)
                fail(error);
        });
}

void AccountingPanelSession::setPeriod(const ZarnDateTime& from, const ZarnDateTime& to)
{
    m_from = from;
    m_to = to;
    emit changed();
    refresh();
}

void AccountingPanelSession::setSelection(const AccountingSelection& selection)
{
    m_selection = selection;
    emit changed();
    refresh();
}

void AccountingPanelSession::close()
{
    // Does not stop running tasks; their callbacks see the flag and drop the result.
    m_closed = true;
}

void AccountingPanelSession::fail(std::exception_ptr error)
{
    if (m_closed)
        return;
    emit failed(ZarnFailure::message(error));
}
