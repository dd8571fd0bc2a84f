#pragma once

#include "core/plan/quantity_list.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QSet>
#include <QWidget>
#include <vector>

class PlanViewerSession;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

// The measured quantities table: one row per filtered measurement.
class QuantityTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        select,
        color,
        name,
        type,
        value,
        unit,
        plan,
        planNumber,
        revision,
        scale,
        lv,
        transfer,
        date,
        creator,
        columns
    };
    // Measurements carry no author, so every row shows the same creator text.
    static inline const QString creatorText = QStringLiteral("—");

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<QuantityListRow> rows, QSet<QString> selectedIds);
    const std::vector<QuantityListRow>& rows() const { return m_rows; }
    // Every row's measurement is selected (false without rows).
    bool allSelected() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<QuantityListRow> m_rows;
    QSet<QString> m_selected;
};

// The table's header with the select-all box drawn in its first section.
class QuantityTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit QuantityTableHeader(QWidget* parent = nullptr);
    void setChecked(bool checked);
    bool checked() const { return m_checked; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    bool m_checked = false;
};

// The bottom panel "MENGEN / LV" with its resize handle above it: the measured quantities of all
// plans with filters and sums, the room quantities, the LV positions and the active plan's markups.
class QuantityPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleHeight = 7;

    explicit QuantityPanelWidget(PlanViewerSession& session, QWidget* parent = nullptr);

    QuantityTableModel* tableModel() const { return m_model; }
    // Sets the drawn height from the stored one.
    void applyHeight();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildSections(QVBoxLayout* column);
    void buildFilters(QVBoxLayout* column);
    QWidget* buildMeasurementsPage();
    QWidget* buildRoomsPage();
    void follow();
    void refresh();
    void refreshFilters();
    void refreshSums(const std::vector<QuantityListRow>& rows);
    void refreshRoomCards();
    QWidget* roomCard(const ZarnRoom& room, QWidget* parent);
    void tableClicked(const QModelIndex& index);
    void applyColumnWidths();
    void writeFilter(const std::function<void(QuantityListFilter&)>& change);
    void restyle();

    PlanViewerSession& m_session;
    bool m_dirty = true;
    QWidget* m_handle = nullptr;
    QFrame* m_body = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_badge = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_assign = nullptr;
    QToolButton* m_transfer = nullptr;
    QToolButton* m_more = nullptr;
    QToolButton* m_collapse = nullptr;
    std::vector<std::pair<QString, QToolButton*>> m_sectionButtons;
    QLabel* m_sectionDescription = nullptr;
    QWidget* m_filterRow = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_planFilter = nullptr;
    QComboBox* m_kindFilter = nullptr;
    QComboBox* m_lvFilter = nullptr;
    QComboBox* m_statusFilter = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_measurementsPage = nullptr;
    QWidget* m_roomsPage = nullptr;
    QWidget* m_lvPage = nullptr;
    QWidget* m_markupsPage = nullptr;
    QStackedWidget* m_measurementStack = nullptr;
    QLabel* m_measurementsEmpty = nullptr;
    QTableView* m_table = nullptr;
    QuantityTableModel* m_model = nullptr;
    QuantityTableHeader* m_header = nullptr;
    QWidget* m_sums = nullptr;
    QLabel* m_roomsEmpty = nullptr;
    QLabel* m_roomsCaption = nullptr;
    QScrollArea* m_roomScroll = nullptr;
};
