/*
 * Settles the denominator N of a plan's 1:N scale, or derives it from a line drawn over a known
 * length.
 */
#include "core/plan/calibration_service.h"

#include "core/util/zarn_error.h"

#include <QStringList>

double CalibrationService::resolveScaleFactor(std::optional<double> calibratedFactor, const QString& scaleText)
{
    if (calibratedFactor && *calibratedFactor > 0)
        return *calibratedFactor;
    const QStringList parts = scaleText.split(QLatin1Char(':'));
    if (parts.size() == 2) {
        bool ok = false;
        const double n = parts[1].trimmed().toDouble(&ok);
        if (ok)
            return n;
    }
    return 100;
}

double CalibrationService::scaleFactorFromReference(double documentLength, double referenceMeters)
{
    // 72 points are 25.4 mm, so 144 points are 50.8 mm on paper; for 5.08 m this gives 5080 / 50.8
    // = 100.
    const double paper = documentLength * 25.4 / 72;
    // The negated comparisons also refuse NaN.
    if (!(paper > 0) || !(referenceMeters > 0))
        throw ZarnError(QStringLiteral("Referenzlänge und Dokumentlänge müssen positiv sein."));
    return referenceMeters * 1000 / paper;
}
