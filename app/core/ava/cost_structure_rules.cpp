/*
 * Turns classification rows and price entries into what the table and price dialog show: badges,
 * heading levels, counts and short texts, and reads typed numbers back. The functions keep no
 * state and need no order of calls; `isHeading` builds on `displayLevel`, the others stand alone.
 */
#include "core/ava/cost_structure_rules.h"

#include "core/ava/controlling_levels.h"
#include "core/util/zarn_time.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace CostStructureRules {

std::optional<Badge> mappingBadge(const QString& system, const QString& type, std::optional<double> confidence)
{
    if (system == ControllingLevels::zarnova || system == ControllingLevels::oenorm)
        return std::nullopt;
    Badge badge;
    // Tested before rounding: 0.796 is shown as 80 % and still gets orange. A missing confidence
    // is orange too.
    badge.color = confidence && *confidence >= 0.8 ? badgeGreen : badgeOrange;
    if (confidence)
        badge.text = QString::number(static_cast<qint64>(std::round(*confidence * 100.0))) + QStringLiteral(" %");
    else
        badge.text = type.isEmpty() ? QStringLiteral("offen") : type;
    return badge;
}

int displayLevel(const QString& system, const ZarnRow& row)
{
    return ControllingLevels::displayLevel(system, row.text(QStringLiteral("display_code")),
                                           row.optInt64(QStringLiteral("level")));
}

bool isHeading(const QString& system, const ZarnRow& row)
{
    // Judges the display level, not the stored one, so headings match the levels shown.
    return ControllingLevels::isHeading(system, displayLevel(system, row));
}

std::optional<double> readNumber(const QString& text)
{
    QString value = text.trimmed();
    value.remove(QRegularExpression(QStringLiteral("\\s")));
    if (value.isEmpty())
        return std::nullopt;
    // "1.234,50" loses its point here and becomes 1234.50 below. In "1.234" the point stays and is
    // read as the decimal point.
    if (value.contains(QLatin1Char(',')) && value.contains(QLatin1Char('.')))
        value.remove(QLatin1Char('.'));
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString revisionCode(qint64 number)
{
    // 7 gives "K07", 123 gives "K123".
    return QStringLiteral("K") + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

PriceCounts priceCounts(const ZarnRows& prices, const QString& projectId)
{
    QSet<QString> projects;
    PriceCounts counts;
    for (const ZarnRow& price : prices) {
        const QString id = price.text(QStringLiteral("project_id"));
        if (!id.isEmpty())
            projects.insert(id);
        // Stands outside the check for an empty id, so an empty `projectId` counts the entries
        // without a project.
        if (id == projectId)
            ++counts.current;
    }
    counts.projects = projects.size();
    return counts;
}

QString entryProject(const ZarnRow& price)
{
    const QString name = price.text(QStringLiteral("project_name"));
    if (!name.isEmpty())
        return name;
    const QString number = price.text(QStringLiteral("project_number"));
    return number.isEmpty() ? QStringLiteral("Projekt") : number;
}

QString entrySupplier(const ZarnRow& price)
{
    const QString region = price.text(QStringLiteral("region"));
    const QString supplier = price.text(QStringLiteral("supplier"));
    return region.isEmpty() ? supplier : supplier + QStringLiteral(" · ") + region;
}

QString entryUnit(const ZarnRow& price)
{
    const QString unit = price.text(QStringLiteral("unit"));
    return QStringLiteral("/ ") + (unit.isEmpty() ? QStringLiteral("Einheit") : unit);
}

QString localDay(const QString& stored)
{
    const std::optional<ZarnDateTime> point = ZarnDateTime::parse(stored);
    // Text that can't be parsed is cut at the first "T"; without one it stays whole.
    if (!point)
        return stored.section(QLatin1Char('T'), 0, 0);
    // Converted before the date is taken: 23:30 UTC on 5 March is already 6 March one hour further
    // east.
    return point->toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace CostStructureRules
