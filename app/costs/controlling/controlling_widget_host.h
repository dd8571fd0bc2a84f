#pragma once

#include "costs/controlling/controlling_page_host.h"

#include <QPointer>
#include <QWidget>

// The controlling page's dialogs as the program's dialogs over `dialogParent`, its messages in the
// given snack bar.
class ControllingWidgetHost : public ControllingPageHost {
public:
    using Snack = std::function<void(const QString& text, int milliseconds)>;

    ControllingWidgetHost(QWidget* dialogParent, Snack snack);

    void snack(const QString& text, int milliseconds) override;
    void editVat(const QString& fieldText, std::function<void(std::optional<QString>)> answer) override;
    void createSnapshot(const ControllingSnapshotInput& defaults,
                        std::function<void(std::optional<ControllingSnapshotInput>)> answer) override;
    void approveBudget(const ControllingApprovalInput& defaults,
                       std::function<void(std::optional<ControllingApprovalInput>)> answer) override;
    void showSnapshotList(const ControllingSnapshotList& list) override;

private:
    QPointer<QWidget> m_parent;
    Snack m_snack;
};
