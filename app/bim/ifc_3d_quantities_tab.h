#pragma once

#include "core/bim/ifc_3d_page_state.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

// One row of the position list.
struct Ifc3dPositionRow {
    QString id;
    QString positionNo;
    QString shortText;
    QString line;
    bool fromModel = false;
    friend bool operator==(const Ifc3dPositionRow&, const Ifc3dPositionRow&) = default;
};

// The LV positions of the quantities tab; rows keyed "bimq.pos.<no>", the chosen one on the soft
// accent colour.
class ZARN_APP_EXPORT Ifc3dPositionTable : public ZarnTableView {
    Q_OBJECT
public:
    using Model = ZarnListModel<Ifc3dPositionRow>;

    explicit Ifc3dPositionTable(QWidget* parent = nullptr);

    Model& positions() { return *m_model; }
    void setRows(std::vector<Ifc3dPositionRow> rows);
    // The chosen position's row on the soft accent colour.
    void setChosen(const std::optional<QString>& chosenId);
    std::optional<QRect> hitRect(const QString& key) const;
    bool press(const QString& key);

signals:
    void positionClicked(const QString& id);

private:
    std::optional<int> rowOf(const QString& key) const;

    Model* m_model;
};

// The tab "Mengen" of the 3D page: selection by rule, the quantity kinds with their sums, the
// opening deduction with the norm's proposal, the LV positions and the take-off actions. The
// store is reached through ZarnAsync; results land in the page's state, which outlives the tab.
class ZARN_APP_EXPORT Ifc3dQuantitiesTab : public QWidget {
    Q_OBJECT
public:
    using Snack = std::function<void(const QString& text)>;

    Ifc3dQuantitiesTab(std::shared_ptr<Ifc3dPageState> state, Snack snack, QWidget* parent = nullptr);

    // The norm while unknown, the positions, the all-assigned set and the open issues, then the
    // marks. `done` gets the failure (empty on success).
    static void loadPositions(Ifc3dPageState& state, std::function<void(const QString& failure)> done = {});
    void assign();
    void removeSelected();
    void applyToLv();

    // Sets the marks reader of the state (the assigned set of a position from the store).
    static void connectStore(const std::shared_ptr<Ifc3dPageState>& state);

private:
    void build();
    void refresh();

    std::shared_ptr<Ifc3dPageState> m_state;
    Snack m_snack;
    QLabel* m_count = nullptr;
    QCheckBox* m_multi = nullptr;
    QPushButton* m_sameType = nullptr;
    QPushButton* m_sameMaterial = nullptr;
    QPushButton* m_sameName = nullptr;
    QPushButton* m_issues = nullptr;
    QPushButton* m_clear = nullptr;
    QList<QPushButton*> m_kindRows;
    QList<QLabel*> m_kindMarks;
    QList<QLabel*> m_kindSums;
    QCheckBox* m_deduct = nullptr;
    QComboBox* m_over = nullptr;
    QLabel* m_openings = nullptr;
    QLabel* m_rule = nullptr;
    QLabel* m_noLv = nullptr;
    QWidget* m_lvArea = nullptr;
    QComboBox* m_tender = nullptr;
    QLineEdit* m_search = nullptr;
    Ifc3dPositionTable* m_table = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_assign = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_refreshing = false;
    // What the position list was last built for: the load, the tender and the search.
    qint64 m_rowsLoad = -1;
    std::optional<QString> m_rowsTender;
    QString m_rowsSearch;
};
