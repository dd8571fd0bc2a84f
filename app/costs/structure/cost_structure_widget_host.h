#pragma once

#include "costs/structure/cost_structure_host.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// The cost structure page's dialogs as the program's windows (window-modal, answered when they
// close), messages through the shell. Dialog names: "calc.priceDialog", "calc.fixDialog",
// "calc.snapshotDialog".
class CostStructureWidgetHost : public CostStructureHost {
public:
    using Snack = std::function<void(const QString& text, int milliseconds)>;
    CostStructureWidgetHost(QWidget* parent, Snack snack) : m_parent(parent), m_snack(std::move(snack)) {}

    void snack(const QString& text, int milliseconds) override;
    void editPrice(const ZarnRow& row, const CostPriceInput& defaults,
                   std::function<void(std::optional<CostPriceInput>)> answer) override;
    void confirmFixing(const QString& code, qint64 count, std::function<void(std::optional<QString>)> answer) override;
    void showSnapshots(const ZarnRows& snapshots, ToAva toAva) override;

private:
    QPointer<QWidget> m_parent;
    Snack m_snack;
};
