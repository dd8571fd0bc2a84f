/*
 * Turns measurements into display texts and makes changed copies of them. valueParts,
 * quantityValue and cloneTranslated find the concrete type by dynamic_cast, while typeLabel
 * switches on the kind, so a new measurement type needs a branch in all four. Inputs stay
 * unchanged, and copies come back as new shared objects. withCutout works through copyArea, so the
 * depth and other fields it does not set carry over.
 */
#include "core/plan/measurement_service.h"

#include "core/format/zarn_format.h"
#include "core/util/zarn_error.h"

namespace {

QList<QPointF> moved(const QList<QPointF>& points, const QPointF& delta)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.push_back(p + delta);
    return out;
}

} // namespace

std::pair<QString, QString> MeasurementService::valueParts(const PlanMeasurement& m)
{
    if (const auto* c = dynamic_cast<const CountMeasurement*>(&m))
        return {QString::number(c->count), QStringLiteral("Stk.")};
    if (const auto* a = dynamic_cast<const AreaMeasurement*>(&m))
        return {ZarnFormat::number(a->areaSquareMeters, 2), QStringLiteral("m²")};
    if (const auto* l = dynamic_cast<const LengthMeasurement*>(&m))
        return {ZarnFormat::number(l->lengthMeters, 2), QStringLiteral("m")};
    if (const auto* p = dynamic_cast<const PerimeterMeasurement*>(&m))
        return {ZarnFormat::number(p->perimeterMeters, 2), QStringLiteral("m")};
    // A dash without a unit stands for a record that none of the casts matched; quantityValue
    // gives no value there.
    return {QStringLiteral("—"), QString()};
}

// Returns the stored figure unrounded, whereas the text from valueParts is formatted with two
// decimals, so calculations should start from this one.
std::optional<double> MeasurementService::quantityValue(const PlanMeasurement& m)
{
    if (const auto* c = dynamic_cast<const CountMeasurement*>(&m))
        return double(c->count);
    if (const auto* a = dynamic_cast<const AreaMeasurement*>(&m))
        return a->areaSquareMeters;
    if (const auto* l = dynamic_cast<const LengthMeasurement*>(&m))
        return l->lengthMeters;
    if (const auto* p = dynamic_cast<const PerimeterMeasurement*>(&m))
        return p->perimeterMeters;
    return std::nullopt;
}

QString MeasurementService::typeLabel(const PlanMeasurement& m)
{
    switch (m.kind()) {
    case MeasurementKind::length:
        return QStringLiteral("Länge");
    case MeasurementKind::area:
        return QStringLiteral("Fläche");
    // The kind alone does not tell an open line from a closed one, so the record itself is read.
    // If the cast fails, the label is "Umfang".
    case MeasurementKind::perimeter: {
        const auto* p = dynamic_cast<const PerimeterMeasurement*>(&m);
        return p && !p->closed ? QStringLiteral("Polylinie") : QStringLiteral("Umfang");
    }
    case MeasurementKind::count:
        return QStringLiteral("Anzahl");
    }
    return {};
}

// Copies the concrete record first and then shifts its positions. The measured figures are carried
// over without recalculation, since moving a shape changes neither its length nor its area.
PlanMeasurementPtr MeasurementService::cloneTranslated(const PlanMeasurement& m, const ZarnDateTime& createdAt,
                                                       const QString& id)
{
    const QPointF d(18, 18);
    PlanMeasurementPtr out;
    if (const auto* l = dynamic_cast<const LengthMeasurement*>(&m)) {
        auto c = std::make_shared<LengthMeasurement>(*l);
        c->start += d;
        c->end += d;
        out = c;
    } else if (const auto* a = dynamic_cast<const AreaMeasurement*>(&m)) {
        auto c = std::make_shared<AreaMeasurement>(*a);
        c->points = moved(a->points, d);
        // Holes have point lists of their own and must move with the outline, or the cut-outs
        // would stay at the old place.
        QList<QList<QPointF>> holes;
        for (const auto& hole : a->holes)
            holes.push_back(moved(hole, d));
        c->holes = std::move(holes);
        out = c;
    } else if (const auto* p = dynamic_cast<const PerimeterMeasurement*>(&m)) {
        auto c = std::make_shared<PerimeterMeasurement>(*p);
        c->points = moved(p->points, d);
        out = c;
    } else if (const auto* n = dynamic_cast<const CountMeasurement*>(&m)) {
        auto c = std::make_shared<CountMeasurement>(*n);
        c->position += d;
        out = c;
    } else {
        // Throws here because out is still null and the lines below write through it.
        throw ZarnError(QStringLiteral("Nicht unterstützter Messtyp"));
    }
    out->id = id;
    out->createdAt = createdAt;
    return out;
}

// An unset option keeps the copied value. A hole list that is set but empty does replace the old
// one and so removes the holes.
std::shared_ptr<AreaMeasurement> MeasurementService::copyArea(const AreaMeasurement& area, const AreaChanges& changes)
{
    auto copy = std::make_shared<AreaMeasurement>(area);
    if (changes.areaSquareMeters)
        copy->areaSquareMeters = *changes.areaSquareMeters;
    if (changes.holes)
        copy->holes = *changes.holes;
    if (changes.holeAreaSquareMeters)
        copy->holeAreaSquareMeters = *changes.holeAreaSquareMeters;
    // An unset depthMeters means "keep", so removing the depth needs its own flag. The flag wins
    // when both are given.
    if (changes.clearDepth)
        copy->depthMeters.reset();
    else if (changes.depthMeters)
        copy->depthMeters = changes.depthMeters;
    return copy;
}

// Moves the same amount from the net area to the hole total: 20 m² net with 2 m² of holes and a
// new cut-out of 1.5 m² becomes 18.5 and 3.5, and the sum stays 22.
std::shared_ptr<AreaMeasurement> MeasurementService::withCutout(const AreaMeasurement& area,
                                                                const QList<QPointF>& cutout, double cutoutSquareMeters)
{
    AreaChanges changes;
    changes.holes = area.holes;
    // Adds the outline as one more hole to the copied list; the area's own list is not touched.
    changes.holes->append(cutout);
    changes.holeAreaSquareMeters = area.holeAreaSquareMeters + cutoutSquareMeters;
    changes.areaSquareMeters = area.areaSquareMeters - cutoutSquareMeters;
    return copyArea(area, changes);
}

namespace {

// Two decimals and a decimal comma, without group separators.
QString plainTwoDecimals(double value)
{
    // QString::number writes a dot whatever the system locale is, so one replacement is enough:
    // 1234.5 becomes "1234,50".
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString MeasurementService::cutoutSummary(const AreaMeasurement& area)
{
    const qsizetype count = area.holes.size();
    if (count == 0)
        return QString();
    // For a gross area of 22, two holes of 2 in total and a net area of 20 this gives "Brutto
    // 22,00 m² − 2 Aussparungen 2,00 m² = Netto 20,00 m²". Only the plural adds "en".
    return QStringLiteral("Brutto ") + plainTwoDecimals(area.grossAreaSquareMeters()) + QStringLiteral(" m² − ") +
           QString::number(count) + QStringLiteral(" Aussparung") + (count > 1 ? QStringLiteral("en") : QString()) +
           QLatin1Char(' ') + plainTwoDecimals(area.holeAreaSquareMeters) + QStringLiteral(" m² = Netto ") +
           plainTwoDecimals(area.netAreaSquareMeters()) + QStringLiteral(" m²");
}

QString MeasurementService::volumeSummary(const AreaMeasurement& area)
{
    const std::optional<double> volume = area.volumeCubicMeters();
    return volume ? QStringLiteral("Volumen: ") + plainTwoDecimals(*volume) + QStringLiteral(" m³") : QString();
}

// Returns the bare number without a unit, unlike the two summaries above.
QString MeasurementService::depthText(const AreaMeasurement& area)
{
    return area.depthMeters ? plainTwoDecimals(*area.depthMeters) : QString();
}
