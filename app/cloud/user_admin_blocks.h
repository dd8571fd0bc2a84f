#pragma once

#include "core/theme/zarn_color.h"

#include <QColor>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

// The small blocks the tabs of "Benutzer & Projekte" share.
namespace UserAdminBlocks {

// A wrapped label in `px` and `weight`, in the colour.
QLabel* label(const QString& text, double px, int weight, const ZarnColor& color, const QString& name = {});
// A small label on the colour at 10 % (the muted text colour without one).
QLabel* pill(const QString& text, const std::optional<QColor>& color);
// A one-pixel line across, in the colour.
QWidget* separator(const ZarnColor& color);
// The red button of a removal: filled, or outlined in red.
QString dangerButtonStyle(bool outlined = false);

} // namespace UserAdminBlocks
