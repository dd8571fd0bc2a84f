#pragma once

#include "core/util/zarn_time.h"

#include <QWidget>
#include <optional>

class QLabel;

// One row of a property list such as the inspector's: the grey label in a fixed column, the
// value in bold in the rest of the width, wrapping, both at the top, and a gap below. The cards'
// own rows (markups, openings) have a wider label column and a small gap above and below.
class PlanPropertyRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 82;
    static constexpr int gapBelow = 10;
    static constexpr int cardLabelWidth = 92;
    static constexpr int cardGap = 5;

    PlanPropertyRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    PlanPropertyRow(const QString& label, const QString& value, int labelColumn, int above, int below,
                    QWidget* parent = nullptr);
    // A row of a card: the label column 92 wide, 5 above and below.
    static PlanPropertyRow* cardRow(const QString& label, const QString& value, QWidget* parent);
    // A record's day as the viewer shows it: "05.03.2024", "—" for none.
    static QString date(const std::optional<ZarnDateTime>& date);

    QLabel* label() const { return m_label; }
    QLabel* value() const { return m_value; }

private:
    QLabel* m_label = nullptr;
    QLabel* m_value = nullptr;
};
