#pragma once

#include "core/ava/lv_norm.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The rules of a quantity take-off ("Mengenermittlung"): each line's formula value, which lines are
// broken, their sum and how the sum becomes the LV quantity. Without widgets or storage.
class LvTakeoff {
public:
    struct Line {
        QString label;
        QString formula;
    };

    // The formula's value; none for an empty or unreadable one. The minus sign "−" counts as "-",
    // as the dialog's own hint writes it; the formula is stored as typed.
    static std::optional<double> value(const QString& formula);
    // Not empty when trimmed and without a value; an empty formula is never broken.
    static bool broken(const QString& formula);
    static bool anyBroken(const QList<Line>& lines);
    // The values added as decimals, a line without value counting 0; not rounded.
    static double sum(const QList<Line>& lines);
    // How the stored quantity is rounded: none in the neutral profile, else the profile's quantity
    // decimals.
    static std::function<double(double)> rounding(const LvNorm& norm);
};
