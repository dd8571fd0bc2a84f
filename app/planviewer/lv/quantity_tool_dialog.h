/*
 * Lets the user edit a quantity tool as a separate QuantityToolEdit value, so that the tool itself
 * stays untouched until a caller applies the result. ask() takes the start value and the positions
 * to choose from, and returns an optional edit.
 */
#pragma once

#include "core/plan/lv_position.h"
#include "core/plan/lv_quantity_tools.h"

#include <QDialog>
#include <QList>
#include <optional>
#include <vector>

// Forward declarations are enough because the class holds these widgets by pointer; code that
// calls into a returned field needs that widget's own header.
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "Mengenwerkzeug bearbeiten": name, group, kind, LV link, colour and, for areas, the fill pattern.
class QuantityToolDialog : public QDialog {
    Q_OBJECT
public:
    QuantityToolDialog(const QuantityToolEdit& start, const std::vector<LvPosition>& positions,
                       QWidget* parent = nullptr);

    QuantityToolEdit edit() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* groupField() const { return m_group; }
    QComboBox* kindChoice() const { return m_kind; }
    QComboBox* lvChoice() const { return m_lv; }
    QComboBox* patternChoice() const { return m_pattern; }
    // In palette order.
    const QList<QPushButton*>& swatches() const { return m_swatches; }
    QPushButton* saveButton() const { return m_save; }

    // An empty result means there is no edit to apply, so callers have to test it first.
    static std::optional<QuantityToolEdit> ask(QWidget* context, const QuantityToolEdit& start,
                                               const std::vector<LvPosition>& positions);

private:
    void chooseColor(qint64 color);
    void showKind();

    QuantityToolEdit m_edit;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_group = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_lv = nullptr;
    QComboBox* m_pattern = nullptr;
    QWidget* m_patternRow = nullptr;
    QList<QPushButton*> m_swatches;
    QPushButton* m_save = nullptr;
};
