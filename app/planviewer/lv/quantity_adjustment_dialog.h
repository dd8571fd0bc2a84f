/*
 * Declares a dialog whose widgets are the store of the typed values: input() reads them afresh on
 * each call, and ask() covers creating, showing and reading it in one step.
 */
#pragma once

#include "core/plan/lv_position.h"
#include "core/plan/quantity_adjustment.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Korrektur erfassen", or "Abzug erfassen" for a deduction: name, quantity, unit, LV position
// and reason of a manual correction.
class QuantityAdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    QuantityAdjustmentDialog(bool subtract, const std::vector<LvPosition>& positions, QWidget* parent = nullptr);

    QuantityAdjustmentInput input() const;

    // The widgets belong to the dialog, so these pointers end with it; a value set through them is
    // what input() returns next.
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* quantityField() const { return m_quantity; }
    QComboBox* unitChoice() const { return m_unit; }
    QComboBox* lvChoice() const { return m_lv; }
    QPlainTextEdit* reasonField() const { return m_reason; }
    QPushButton* applyButton() const { return m_apply; }

    static std::optional<QuantityAdjustmentInput> ask(QWidget* context, bool subtract,
                                                      const std::vector<LvPosition>& positions);

private:
    // Set once by the constructor, which also picks the title, the suggested name and the quantity
    // label from it.
    bool m_subtract = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_quantity = nullptr;
    QComboBox* m_unit = nullptr;
    QComboBox* m_lv = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QPushButton* m_apply = nullptr;
};
