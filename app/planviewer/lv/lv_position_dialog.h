#pragma once

#include "core/plan/lv_position_form.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "LV-Position anlegen" or "LV-Position bearbeiten" after the form's mode: the working values
// change with each choice, the position only on the confirming button.
class LvPositionDialog : public QDialog {
    Q_OBJECT
public:
    explicit LvPositionDialog(const LvPositionForm& start, QWidget* parent = nullptr);

    // The working values with the texts as typed.
    LvPositionForm form() const;

    QLineEdit* numberField() const { return m_number; }
    QLineEdit* titleField() const { return m_title; }
    QComboBox* tradeChoice() const { return m_trade; }
    QComboBox* serviceChoice() const { return m_service; }
    QComboBox* ruleChoice() const { return m_rule; }
    QLineEdit* unitField() const { return m_unit; }
    // Null in the edit dialog.
    QLabel* infoBox() const { return m_info; }
    QPushButton* confirmButton() const { return m_confirm; }

    // Modal over the context; the confirmed form, none when cancelled or closed otherwise.
    static std::optional<LvPositionForm> ask(QWidget* context, const LvPositionForm& start);

private:
    void rebuild();

    LvPositionForm m_form;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_trade = nullptr;
    QComboBox* m_service = nullptr;
    QComboBox* m_rule = nullptr;
    QLineEdit* m_unit = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_rebuilding = false;
};
