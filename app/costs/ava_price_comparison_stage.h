#pragma once

#include "core/ava/price_comparison.h"

#include <QAbstractTableModel>
#include <QWidget>

class AvaPageState;
class QVBoxLayout;
class ZarnTableView;

// The price comparison as a table model: the rows of the first offer and the total row; each
// cell is a lookup in the comparison's index, made only when the view paints it.
class AvaPriceComparisonModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AvaPriceComparisonModel(AvaPriceComparison comparison, QObject* parent = nullptr);

    const AvaPriceComparison& comparison() const { return m_comparison; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The total cell of an offer that lacks a price.
    bool incompleteTotal(int row, int column) const;

    AvaPriceComparison m_comparison;
};

// Stage 5's body for one tender: a bordered panel with "Noch keine Angebote für den
// Preisspiegel." or the table with a fixed head that scrolls sideways when it does not fit.
class AvaPriceComparisonStage : public QWidget {
    Q_OBJECT
public:
    AvaPriceComparisonStage(AvaPageState& state, const QString& tenderId, QWidget* parent = nullptr);

    // Null while loading and without offers.
    AvaPriceComparisonModel* model() const { return m_model; }
    ZarnTableView* table() const { return m_table; }

private:
    void show(AvaPriceComparison comparison);

    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    AvaPriceComparisonModel* m_model = nullptr;
    ZarnTableView* m_table = nullptr;
};
