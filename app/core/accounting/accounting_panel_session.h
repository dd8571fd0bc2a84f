#pragma once

#include "core/accounting/accounting_repository.h"

#include <QObject>
#include <optional>

// What the accounting panel shows and the steps behind its controls: the settings (none until
// loaded), the period, the three switches and the collected lines. Every step runs through
// ZarnAsync; only the answer of the newest collection is kept, and none once the session is
// closed.
class AccountingPanelSession : public QObject {
    Q_OBJECT
public:
    // The period runs from 1 January of the current year, 00:00, to now (local time).
    explicit AccountingPanelSession(AccountingRepository repository, QObject* parent = nullptr);

    const std::optional<AccountingSettings>& settings() const { return m_settings; }
    const ZarnDateTime& from() const { return m_from; }
    const ZarnDateTime& to() const { return m_to; }
    const AccountingSelection& selection() const { return m_selection; }
    const QList<CollectedBooking>& lines() const { return m_lines; }
    bool isClosed() const { return m_closed; }

    // Loads the stored settings, then refreshes.
    void load();
    // Takes the settings at once, stores them, then refreshes so the lines carry them.
    void save(const AccountingSettings& settings);
    // Collects the lines anew; nothing happens before the settings are loaded.
    void refresh();
    // Each change refreshes.
    void setPeriod(const ZarnDateTime& from, const ZarnDateTime& to);
    void setSelection(const AccountingSelection& selection);
    // No answer is taken any more.
    void close();

signals:
    // The settings, the period, the switches or the lines changed.
    void changed();
    // A step ended with this error.
    void failed(const QString& message);

private:
    void fail(std::exception_ptr error);

    AccountingRepository m_repository;
    std::optional<AccountingSettings> m_settings;
    ZarnDateTime m_from;
    ZarnDateTime m_to;
    AccountingSelection m_selection;
    QList<CollectedBooking> m_lines;
    quint64 m_lastRequest = 0;
    bool m_closed = false;
};
