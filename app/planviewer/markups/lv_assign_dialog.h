#pragma once

#include "core/plan/lv_position.h"

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QPushButton;

// "Screenshot einer LV-Position zuordnen": the plan's LV positions as a scrolling list of rows
// (number and title over trade and unit); a click on a row chooses it, "Abbrechen" chooses none.
class LvAssignDialog : public QDialog {
    Q_OBJECT
public:
    LvAssignDialog(const std::vector<LvPosition>& positions, QWidget* parent = nullptr);

    std::optional<QString> choice() const { return m_choice; }
    // The row of the position at the index; rows are named "lvAssign.row.<id>".
    QPushButton* row(int index) const;

    static std::optional<QString> ask(QWidget* context, const std::vector<LvPosition>& positions);

private:
    QList<QPushButton*> m_rows;
    std::optional<QString> m_choice;
};
