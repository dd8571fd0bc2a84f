#pragma once

#include "core/ava/controlling_row.h"
#include "core/data/zarn_row.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class ZarnTableView;
class CostPositionPickerModel;

// "Kostenposition wählen": the candidate cost rows, filtered as the user types (code and title
// in lower case, the first 200); a tapped line closes the dialog with its row.
class CostPositionPicker : public QDialog {
    Q_OBJECT
public:
    explicit CostPositionPicker(ControllingRows candidates, QWidget* parent = nullptr);
    ~CostPositionPicker() override;

    // Opens the picker window-modal; `picked` gets the chosen row, or none when cancelled.
    static void open(QWidget* parent, ControllingRows candidates,
                     std::function<void(std::optional<ControllingRow>)> picked);

    const ControllingRows& matches() const { return m_matches; }
    const std::optional<ControllingRow>& chosen() const { return m_chosen; }
    QLineEdit* searchField() const { return m_field; }
    ZarnTableView* list() const { return m_list; }
    void choose(int row);

private:
    void filter(const QString& text);

    ControllingRows m_candidates;
    ControllingRows m_matches;
    std::optional<ControllingRow> m_chosen;
    QLineEdit* m_field = nullptr;
    ZarnTableView* m_list = nullptr;
    CostPositionPickerModel* m_model = nullptr;
};
