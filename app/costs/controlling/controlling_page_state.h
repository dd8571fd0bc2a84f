#pragma once

#include "core/ava/controlling_records.h"
#include "core/ava/controlling_settings.h"
#include "core/data/controlling/controlling_page_read.h"
#include "core/data/zarn_row.h"
#include "costs/controlling/controlling_page_host.h"

#include <QFlags>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class ZarnDateTime;

// The project the controlling page works on, as the shell gives it.
struct ControllingProject {
    QString id;
    QString name;
    QString number;
};

// What a change of the page state touched.
enum class ControllingChange {
    loading = 0x1,
    rows = 0x2,
    amounts = 0x4,
    tab = 0x8,
    error = 0x10,
    columns = 0x20,
    system = 0x40,
};
Q_DECLARE_FLAGS(ControllingChanges, ControllingChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControllingChanges)

// The state of the controlling workspace without widgets: the cost rows, snapshots and lifecycle
// figures of the last reload, the selection, the active tab, the classification system, the search
// text, the amount basis and the cost table's columns, with the start and reload sequence and the
// flows of the header's actions. Database work runs on the database worker; reloads are numbered
// and only the newest one is applied, none once the page has closed. One change signal tells the
// widgets what changed; dialogs and messages go through the host.
class ControllingPageState : public QObject {
    Q_OBJECT
public:
    using Facts = ControllingPageRead::Facts;

    static inline const QStringList tabs{QStringLiteral("Übersicht"),        QStringLiteral("Kosten"),
                                         QStringLiteral("Budget & Reserve"), QStringLiteral("Vergaben (AVA)"),
                                         QStringLiteral("Nachträge"),        QStringLiteral("Regie"),
                                         QStringLiteral("Rechnungen"),       QStringLiteral("Cashflow"),
                                         QStringLiteral("Abschluss"),        QStringLiteral("Berichte")};
    static constexpr int rowLimit = 1500;
    static constexpr int snackMilliseconds = 4000;
    static inline const QDate firstCutoff{2000, 1, 1};
    static inline const QDate lastCutoff{2100, 1, 1};

    explicit ControllingPageState(ControllingProject project, QObject* parent = nullptr);

    const ControllingProject& project() const { return m_project; }
    const QString& system() const { return m_system; }
    const QString& tab() const { return m_tab; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const ControllingRows& rows() const { return m_rows; }
    const ZarnRows& snapshots() const { return m_snapshots; }
    const Facts& lifecycleFacts() const { return m_facts; }
    const std::optional<ControllingRow>& selected() const { return m_selected; }
    const QStringList& order() const { return m_columns.order; }
    const QStringList& visible() const { return m_columns.visible; }
    bool gross() const { return m_amounts.gross; }
    double vatPct() const { return m_amounts.vatPct; }
    const QString& search() const { return m_search; }
    int executionVersion() const { return m_executionVersion; }
    // Whether the start sequence has ended (loaded or failed).
    bool started() const { return m_started; }

    // Null: dialogs count as cancelled, messages are only logged.
    void setHost(ControllingPageHost* host) { m_host = host; }
    ControllingPageHost* host() const { return m_host; }

    // The start sequence: cost structure, profile, amount settings, column preferences, reload.
    void initialize();
    // Rows (limit 1500, the system and search text), then snapshots, then lifecycle figures, in one
    // database job. A failure after the start keeps the rows, ends the loading state and says so
    // in the snack bar.
    void reload();
    // A reload's result taken over: rows, snapshots, figures and the kept selection.
    void applyReload(ControllingPageRead read);
    // The page is gone: no result is applied and no message shown from now on.
    void close();
    bool closed() const { return m_closed; }

    void setTab(const QString& label);
    void setSystem(const QString& system);
    void setSearch(const QString& text);
    void select(const ControllingRow& row);
    // The amount toggle: rebuilds and stores the amount settings.
    void setGross(bool gross);
    // The VAT dialog; a rate 0 <= v < 100 is taken and stored, anything else ignored silently.
    void editVat();
    void raiseExecutionVersion();

    // A figure for display: a number of the row as floating point, else 0; money keys of a cost row
    // times the gross factor while gross.
    double num(const ControllingRow& row, const QString& key) const;
    // The figures of several keys at once, as `num` gives them: `sortedKeys` ascending, `out` as long.
    void nums(const ControllingRow& row, const QStringList& sortedKeys, double* out) const;
    // The same for the row at `index` of `rows()`: the overview's keys from the figures read with
    // the rows.
    void nums(qsizetype index, const ControllingRow& row, const QStringList& sortedKeys, double* out) const;
    double grossFactor() const { return m_amounts.gross ? 1.0 + m_amounts.vatPct / 100.0 : 1.0; }
    // An amount as money in the page's amount basis.
    QString money(double net) const;
    int displayLevel(const ControllingRow& row) const;
    bool isHeading(const ControllingRow& row) const;
    QString amountBasis() const;
    // "Beträge " and the amount basis.
    QString badgeText() const { return QStringLiteral("Beträge ") + amountBasis(); }
    // "USt " and the rate.
    QString vatButtonText() const;
    QString projectNumber() const;
    static QString uiSystemForClassification(const QString& code);
    // "Datenstand: aktuell", or "Stichtage: " and their number.
    QString snapshotsLabel() const;
    // The reserve panel's choices: one per row, net.
    QList<CostPositionOption> reserveOptions() const;

    // The selection after a reload: kept while a new row has its zarn_id, else the first row.
    static std::optional<ControllingRow> keptSelection(const std::optional<ControllingRow>& selected,
                                                       const ControllingRows& rows);

    // The header's actions.
    void showSnapshots();
    void createSnapshot();
    void approveBudget();
    void exportData();
    // Today as 05.03.2025.
    static QString todayLabel();
    static ControllingSnapshotInput snapshotDefaults();
    static ControllingApprovalInput approvalDefaults();
    // The list dialog's content; amounts net.
    static ControllingSnapshotList snapshotList(const ZarnRows& revisions, const ZarnRows& snapshots);

    // The cost table's column dialog saved: takes order and shown keys, rebuilds, stores them;
    // `done` runs once stored (or failed).
    void saveColumns(const QStringList& order, const QStringList& visible, std::function<void()> done = {});
    // The row editor's save: false (and the snack "Bitte nur gültige Zahlen eingeben.") when a
    // text is no number; else reads the kept row, stores the values and reloads.
    bool saveRow(const ControllingRow& row, const QStringList& texts, const std::optional<QString>& chosen,
                 const QString& comment);
    // Whether the last row save has ended (stored and reloaded, or failed).
    int rowSaves() const { return m_rowSaves; }

signals:
    void changed(ControllingChanges changes);

private:
    void change(ControllingChanges changes, const std::function<void()>& apply);
    // A stored value of a key for display (the rule of `num`).
    double shown(const QString& key, const QVariant& value) const;
    void saveAmountSettings();
    // The results of a confirmed dialog's store call: a success shows `done` and reloads, a
    // refusal shows the store's sentence.
    std::function<void(const QString&)> stored(const QString& done);
    std::function<void(std::exception_ptr)> refused();
    void snack(const QString& text) const;
    void failed(const QString& action, std::exception_ptr error) const;

    ControllingProject m_project;
    ControllingPageHost* m_host = nullptr;
    QString m_system = QStringLiteral("ZARNOVA");
    QString m_tab = tabs.first();
    bool m_loading = true;
    std::optional<QString> m_error;
    ControllingRows m_rows;
    // The overview's figures of each of m_rows.
    std::vector<ControllingTotals::StoredFigures> m_figures;
    ZarnRows m_snapshots;
    Facts m_facts;
    std::optional<ControllingRow> m_selected;
    ControllingSettings::ColumnPreferences m_columns;
    ControllingSettings::AmountSettings m_amounts;
    QString m_search;
    int m_executionVersion = 0;
    int m_reloads = 0;
    bool m_started = false;
    bool m_closed = false;
    int m_rowSaves = 0;
};
