#pragma once

#include "core/plan/markup_list.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class PlanMarkupController;
struct PlanViewerModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

// The rows of the markup list as a table: the colour mark and the seven columns.
class MarkupListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colour, type, content, status, value, lv, author, created, columnCount_ };
    // The entry of a row, for the delegate.
    static constexpr int entryRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<MarkupListEntry> rows, std::optional<QString> selectedId);
    void setSort(MarkupListSort sort, bool ascending);
    const QList<MarkupListEntry>& rows() const { return m_rows; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }

    // The sort column a column shows; none for the colour mark.
    static std::optional<MarkupListSort> sortOf(int column);
    // The creation day as dd.MM.yy.
    static QString dayText(const ZarnDateTime& time);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<MarkupListEntry> m_rows;
    std::optional<QString> m_selectedId;
    MarkupListSort m_sort = MarkupListSort::created;
    bool m_ascending = false;
};

// The markup list of the quantity panel: search, kind and status filters, sortable columns, a
// status menu per markup row and the CSV export of the shown rows. Its filters and sort live as
// long as the panel.
class MarkupListPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<QList<MarkupListEntry>()> entries;
        std::function<std::optional<QString>()> selectedId;
        std::function<void(const MarkupListEntry&)> select;
        std::function<void(const MarkupListEntry&, MarkupReviewStatus)> changeStatus;
        std::function<void(const QList<MarkupListEntry>&)> exportRows;
    };
    static constexpr int rowHeight = 30;

    explicit MarkupListPanel(Inputs inputs, QWidget* parent = nullptr);
    // The list of the viewer's active plan, following its changes.
    static MarkupListPanel* following(PlanMarkupController& markups, const PlanViewerModel& model,
                                      QWidget* parent = nullptr);

    // Reads the entries and the selection again.
    void refresh();
    // The same column reverses the order; another starts ascending, "Erstellt" newest first.
    void sortBy(MarkupListSort column);
    void setKindFilter(const QString& kind);
    void setStatusFilter(std::optional<MarkupReviewStatus> status);
    // Opens the status menu of a markup row at the cell.
    void openStatusMenu(const MarkupListEntry& entry, const QPoint& globalPosition);

    MarkupListSort sortColumn() const { return m_sort; }
    bool ascending() const { return m_ascending; }
    QString kindFilter() const { return m_kind; }
    std::optional<MarkupReviewStatus> statusFilter() const { return m_status; }
    const QList<MarkupListEntry>& shownRows() const { return m_model->rows(); }
    QLineEdit* searchField() const { return m_search; }
    QTableView* table() const { return m_table; }
    QPushButton* exportButton() const { return m_export; }
    QToolButton* statusButton() const { return m_statusButton; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }

protected:
    // The columns share the table's width whenever its viewport is resized.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolLine(QWidget* line);
    void showRows();
    void showStatusButton();
    void fitColumns();
    void cellClicked(const QModelIndex& index);

    Inputs m_inputs;
    QList<MarkupListEntry> m_entries;
    QString m_kind = QString::fromLatin1(MarkupListLogic::allKinds);
    MarkupListSort m_sort = MarkupListSort::created;
    bool m_ascending = false;
    std::optional<MarkupReviewStatus> m_status;

    MarkupListModel* m_model = nullptr;
    QLineEdit* m_search = nullptr;
    QList<QToolButton*> m_kindChips;
    QToolButton* m_statusButton = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_export = nullptr;
    QStackedWidget* m_body = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
};
