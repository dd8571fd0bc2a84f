#pragma once

#include "core/ava/budget_transfer_rules.h"
#include "core/ava/controlling_records.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QFrame;
class QLabel;
class QStackedLayout;
class ZarnSnackBar;
class ZarnTableView;
template <typename Row, typename Role> class ZarnListModel;
enum class ZarnNoRole;

// The budget reserve and the budget transfers of one project: four figure tiles, the title row
// with "Reserve festlegen" and "Verschiebung beantragen", and the list of transfers with their
// decision buttons while requested. The host gives the cost positions to choose from, the money
// formatter and the change callback (run after each decision). Every database job makes its own
// ControllingWorkflowRepository; the acting person requests, decides and sets the reserve.
// Failures of the actions show in the panel's red snack bar.
class BudgetReservePanel : public QWidget {
    Q_OBJECT
public:
    using Entry = BudgetTransferRules::BudgetTransferEntry;
    using PanelRead = std::pair<ReserveStatus, ZarnRows>;

    BudgetReservePanel(QString projectId, QList<CostPositionOption> options, BudgetTransferRules::MoneyFormatter money,
                       std::function<void()> changed, QWidget* parent = nullptr);

    // What the last load gave: none before the first one.
    const std::optional<ReserveStatus>& status() const { return m_status; }
    const ZarnRows& transfers() const { return m_transfers; }
    // The listed entries in their order.
    const std::vector<Entry>& entries() const;
    ZarnSnackBar* snackBar() const { return m_snack; }

    // Reads the reserve and the transfers again.
    void reload() { load({}); }

signals:
    // After each load has been shown.
    void loaded();

private:
    // Reads the reserve and the transfers; `then` runs once they are shown.
    void load(std::function<void()> then, bool first = false);
    void rebuild();
    void applyTheme();
    void request();
    void decide(const Entry& entry, bool approve);
    void editReserve();
    void fail(std::exception_ptr error);
    QWidget* tile(const QString& name, const QString& label, const QString& line, QLabel** value);
    void placeDecisionButtons();

    QString m_projectId;
    QList<CostPositionOption> m_options;
    BudgetTransferRules::MoneyFormatter m_money;
    std::function<void()> m_changed;

    std::optional<ReserveStatus> m_status;
    ZarnRows m_transfers;

    QLabel* m_reserve = nullptr;
    QLabel* m_movedOut = nullptr;
    QLabel* m_available = nullptr;
    QLabel* m_open = nullptr;
    QStackedLayout* m_listStack = nullptr;
    ZarnTableView* m_table = nullptr;
    ZarnListModel<Entry, ZarnNoRole>* m_model = nullptr;
    ZarnSnackBar* m_snack = nullptr;
};
