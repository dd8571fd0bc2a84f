#pragma once

#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QTimer;

// One cell of a companies list: empty shows "–" in the muted colour.
struct CompaniesCell {
    QString text;
    bool bold = false;
    bool muted = false;
    bool operator==(const CompaniesCell&) const = default;
};

struct CompaniesTableRow {
    QString id;
    QList<CompaniesCell> cells;
    bool operator==(const CompaniesTableRow&) const = default;
};

enum class CompaniesCellRole { bold, muted, key };

// The rows of one view: its columns with their weights, then the action column.
class CompaniesTableModel : public ZarnListModel<CompaniesTableRow, CompaniesCellRole> {
public:
    CompaniesTableModel(const QList<std::pair<QString, int>>& columns, QString deleteTooltip,
                        QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int actionColumn() const { return m_actionColumn; }
    const QString& deleteTooltip() const { return m_deleteTooltip; }

private:
    static std::vector<Column> columnsOf(const QList<std::pair<QString, int>>& columns);
    int m_actionColumn;
    QString m_deleteTooltip;
};

// A companies list: the band of column labels, rows of at least 40, the edit and delete buttons
// at the row's end, and a tooltip with the whole text of long cells after half a second.
class CompaniesTable : public ZarnTableView {
    Q_OBJECT
public:
    static constexpr int actionWidth = 72;

    explicit CompaniesTable(CompaniesTableModel* model, QWidget* parent = nullptr);

    CompaniesTableModel* companiesModel() const { return m_model; }
    // "edit", "delete" or empty for a point of the viewport.
    QString actionAt(const QPoint& viewportPos) const;
    // The tooltip a pointer resting there gets (empty: none).
    QString tooltipAt(const QPoint& viewportPos) const;
    // The row keyed "companies.row.<id>", or −1.
    int rowOfKey(const QString& key) const;
    // The viewport centre of a row's cell, or of its edit or delete button.
    QPoint pointOf(int row, int column) const;
    QPoint pointOfAction(int row, const QString& action) const;
    QTimer* tooltipTimer() const { return m_tipTimer; }

signals:
    void editRequested(const QString& id);
    void deleteRequested(const QString& id);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    CompaniesTableModel* m_model;
    QTimer* m_tipTimer;
    QPoint m_tipPos;
};
