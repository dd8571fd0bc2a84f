/*
 * Stores manual quantity corrections as JSON and turns the dialog's raw text into such a
 * correction. value() does the number parsing and the sign, and toAdjustment() builds on it, so an
 * unreadable quantity yields no adjustment at all.
 */
#include "core/plan/quantity_adjustment.h"

#include "core/plan/plan_json.h"

#include <cmath>

using ZarnJson::Mode;

ordered_json QuantityAdjustment::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["planPath"] = ZarnJson::str(planPath);
    j["name"] = ZarnJson::str(name);
    j["value"] = value;
    j["unit"] = ZarnJson::str(unit);
    j["reason"] = ZarnJson::str(reason);
    j["lvPositionId"] = ZarnJson::orNull(lvPositionId);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

QuantityAdjustment QuantityAdjustment::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    QuantityAdjustment a;
    a.id = PlanJson::requireString(v, "id");
    a.planPath = PlanJson::requireString(v, "planPath");
    // Name, unit and reason have fallbacks here; the fields read through the require functions
    // have none.
    a.name = ZarnJson::readString(v, "name", QStringLiteral("Korrektur"), Mode::record);
    a.value = PlanJson::requireNumber(v, "value");
    a.unit = ZarnJson::readString(v, "unit", QStringLiteral("m²"), Mode::record);
    a.reason = ZarnJson::readString(v, "reason", {}, Mode::record);
    a.lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    a.createdAt = PlanJson::requireTime(v, "createdAt");
    return a;
}

QStringList QuantityAdjustmentInput::units()
{
    return {QStringLiteral("m²"), QStringLiteral("m"), QStringLiteral("Stk."), QStringLiteral("m³")};
}

std::optional<double> QuantityAdjustmentInput::value() const
{
    QString text = quantityText;
    // The comma is always a decimal sign: "12,5" gives 12.5 and "1,250" gives 1.25.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale's reading: no group separators, so "1.250.5" is no number.
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Taking the absolute value first keeps a typed minus from turning a deduction into an
    // addition: "5" and "-5" both give -5. Without subtract, "-5" stays -5.
    return subtract ? -std::abs(parsed) : parsed;
}

std::optional<QuantityAdjustment> QuantityAdjustmentInput::toAdjustment(const QString& id, const QString& planPath,
                                                                        const ZarnDateTime& createdAt) const
{
    const std::optional<double> v = value();
    if (!v)
        return std::nullopt;
    QuantityAdjustment a;
    a.id = id;
    a.planPath = planPath;
    const QString trimmed = name.trimmed();
    // A name of blanks alone counts as empty and gets the same default as a stored record without
    // a name.
    a.name = trimmed.isEmpty() ? QStringLiteral("Korrektur") : trimmed;
    a.value = *v;
    a.unit = unit;
    a.reason = reason.trimmed();
    a.lvPositionId = lvPositionId;
    a.createdAt = createdAt;
    return a;
}
