/*
 * Declares the host that puts real dialogs behind the page's host interface. Questions to the user
 * are answered through callbacks and not through return values, so callers must not expect a
 * result when a method returns.
 */
#pragma once

#include "costs/controlling/controlling_page_host.h"

#include <QPointer>
#include <QWidget>

// The controlling page's dialogs as the program's dialogs over `dialogParent`, its messages in the
// given snack bar.
class ControllingWidgetHost : public ControllingPageHost {
public:
    using Snack = std::function<void(const QString& text, int milliseconds)>;

    // `snack` may be empty; messages are then dropped.
    ControllingWidgetHost(QWidget* dialogParent, Snack snack);

    void snack(const QString& text, int milliseconds) override;
    void editVat(const QString& fieldText, std::function<void(std::optional<QString>)> answer) override;
    void createSnapshot(const ControllingSnapshotInput& defaults,
                        std::function<void(std::optional<ControllingSnapshotInput>)> answer) override;
    void approveBudget(const ControllingApprovalInput& defaults,
                       std::function<void(std::optional<ControllingApprovalInput>)> answer) override;
    void showSnapshotList(const ControllingSnapshotList& list) override;

    // The execution lists' dialogs (controlling_widget_host_execution.cpp).
    void approveInvoice(const InvoiceApprovalRequest& request, std::function<void(bool decided)> closed) override;
    // `attempted` is false when the allocation was never submitted, and true once it was, even if
    // saving it failed.
    void allocateDamage(const DamageProject& project, DamageCostPicker picker,
                        std::function<void(bool attempted)> done) override;
    void showNotices(const QString& projectId) override;
    void pickCostPosition(const ControllingRows& candidates,
                          std::function<void(std::optional<ControllingRow>)> picked) override;

private:
    // Turns null by itself when the widget is destroyed, so the host never holds a dangling
    // parent.
    QPointer<QWidget> m_parent;
    Snack m_snack;
};
