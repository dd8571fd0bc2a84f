#pragma once

#include "core/data/zarn_row.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class ZarnTableView;
class MasterCostItemModel;

// The one chooser of a master cost item: the items of one classification system, searched as
// the user types; a tapped row is the answer. Each keystroke queries the database worker; an
// answer older than the newest keystroke is dropped.
class MasterCostItemPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int rowLimit = 300;

    MasterCostItemPicker(const QString& system, const QString& initialSearch, QWidget* parent = nullptr);
    ~MasterCostItemPicker() override;

    // Opens the picker window-modal; `picked` gets the chosen row, or none when cancelled.
    static void open(QWidget* parent, const QString& system, const QString& initialSearch,
                     std::function<void(std::optional<ZarnRow>)> picked);

    QString system() const { return m_system; }
    QString searchText() const { return m_search; }
    const ZarnRows& rows() const { return m_rows; }
    // Whether an answer has arrived (the loading placeholder is gone).
    bool loaded() const { return m_loaded; }
    const std::optional<ZarnRow>& chosen() const { return m_chosen; }

private:
    void query();
    void showRows(ZarnRows rows);
    void choose(int row);

    QString m_system;
    QString m_search;
    int m_query = 0;
    bool m_loaded = false;
    ZarnRows m_rows;
    std::optional<ZarnRow> m_chosen;
    QLineEdit* m_field = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    ZarnTableView* m_table = nullptr;
    MasterCostItemModel* m_model = nullptr;
};
