#pragma once

#include <QString>
#include <optional>

// Which scale factor applies to a plan, and the factor a reference line gives.
class CalibrationService {
public:
    // The calibrated factor when above 0, else N of a "1:N" scale text, else 100.
    static double resolveScaleFactor(std::optional<double> calibratedFactor, const QString& scaleText);
    // Throws ZarnError when the line or the reference length is not positive.
    static double scaleFactorFromReference(double documentLength, double referenceMeters);
};
