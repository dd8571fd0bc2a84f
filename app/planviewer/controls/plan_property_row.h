#pragma once

#include <QWidget>

class QLabel;

// One row of a property list such as the inspector's: the grey label in a fixed column, the
// value in bold in the rest of the width, and a gap below.
class PlanPropertyRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 82;
    static constexpr int gapBelow = 10;

    PlanPropertyRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QLabel* value() const { return m_value; }

private:
    QLabel* m_label = nullptr;
    QLabel* m_value = nullptr;
};
