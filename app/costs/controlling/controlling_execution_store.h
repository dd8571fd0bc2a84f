#pragma once

#include "core/ava/controlling_cashflow.h"
#include "core/ava/controlling_execution.h"
#include "core/data/zarn_row.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ControllingPageState;

// What the controlling page's execution lists and its cashflow have read, kept per kind without
// widgets. A list is read when its tab asks, again after each reload of the page and whenever the
// execution version rises; a rebuild or the amount toggle in between reuses what was read. A
// raised version drops the old list at once (the view shows itself empty until the new one
// arrives); a read for the same version keeps the old list on show while it runs. Only the
// newest read of a kind is taken. The store lives as a child of the page state.
class ControllingExecutionStore : public QObject {
    Q_OBJECT
public:
    // The page state's store, made on first use.
    static ControllingExecutionStore& of(ControllingPageState& state);

    explicit ControllingExecutionStore(ControllingPageState& state);

    // The list of the kind for the present version; none while nothing was read for it (loading,
    // failed).
    const ControllingExecution::Data* data(const QString& kind) const;
    // Reads the kind unless what is held is current.
    void request(const QString& kind);
    // Whether a read of the kind is running.
    bool pending(const QString& kind) const;

    // The project's released invoices (as CostControllingRepository::avaInvoiceCashflow returns
    // them, read into their amounts and days on the worker); none while loading or failed, with
    // the failure's text.
    const std::optional<std::vector<ControllingCashflow::Stored>>& cashflow() const { return m_cashflow.rows; }
    const std::optional<QString>& cashflowError() const { return m_cashflow.error; }
    bool cashflowPending() const { return m_cashflow.pending; }
    void requestCashflow();

    // The flows of the list's buttons. A recorded decision or a made allocation raises the
    // execution version and reloads the page.
    void approveInvoice(const ControllingExecution::Entry& entry, const QString& kind);
    void showNotices();
    void allocateDamage();
    // "Kostenposition wählen" over the page's rows that are not headings.
    void pickCostPosition(std::function<void(std::optional<ControllingRow>)> picked);

    // Reads started so far (tests).
    int reads() const { return m_reads; }

signals:
    void updated(const QString& kind);
    void cashflowUpdated();

private:
    struct Held {
        std::optional<ControllingExecution::Data> data;
        int version = -1;
        int generation = -1;
        int request = 0;
        bool pending = false;
        // The version and generation the running read is for.
        std::pair<int, int> pendingKey{-1, -1};
    };
    struct Cashflow {
        std::optional<std::vector<ControllingCashflow::Stored>> rows;
        std::optional<QString> error;
        int generation = -1;
        int request = 0;
        bool pending = false;
        int pendingGeneration = -1;
    };

    void changed();
    // A recorded decision or allocation: reload, and the lists read again.
    void afterChange();

    ControllingPageState& m_state;
    QHash<QString, Held> m_held;
    Cashflow m_cashflow;
    // Raised each time a reload of the page has ended.
    int m_generation = 0;
    bool m_wasLoading = true;
    int m_reads = 0;
};
