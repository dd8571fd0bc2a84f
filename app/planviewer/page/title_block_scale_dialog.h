#pragma once

#include <QList>
#include <optional>

class QWidget;

// "Maßstab für diesen Plan": one option "1:N" per candidate, named "pv.scale.pick.N"; choosing
// one closes it with N, closing it otherwise gives nothing.
class TitleBlockScaleDialog {
public:
    static std::optional<int> ask(QWidget* context, const QList<int>& candidates);
};
