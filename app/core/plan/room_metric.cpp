/*
 * Describes a room's quantity figures by key: the list of keys in display order, and for one key
 * its label, measurement rule id, unit and value. The function keeps no state and reads only the
 * room it is given.
 */
#include "core/plan/room_metric.h"

const QStringList& RoomMetrics::keys()
{
    // Built on the first call and then shared, so the returned reference stays valid for later
    // callers.
    static const QStringList list{
        QStringLiteral("floorArea"),     QStringLiteral("ceilingArea"), QStringLiteral("perimeter"),
        QStringLiteral("grossWallArea"), QStringLiteral("netWallArea"), QStringLiteral("grossSkirting"),
        QStringLiteral("netSkirting"),   QStringLiteral("volume"),
    };
    return list;
}

RoomMetricDefinition RoomMetrics::definition(const ZarnRoom& room, const QString& key)
{
    const QString area = QStringLiteral("mr_area_m2");
    const QString perimeter = QStringLiteral("mr_perimeter_m");
    const QString squareMetres = QStringLiteral("m²");
    const QString metres = QStringLiteral("m");
    if (key == QLatin1String("floorArea"))
        return {QStringLiteral("Bodenfläche"), area, squareMetres, room.areaSquareMeters};
    if (key == QLatin1String("perimeter"))
        return {QStringLiteral("Raumumfang"), perimeter, metres, room.perimeterMeters};
    // Takes the measured floor area from the room's method, while floorArea uses the stored
    // member, so the two figures need not be equal.
    if (key == QLatin1String("ceilingArea"))
        return {QStringLiteral("Deckenfläche"), area, squareMetres, room.measuredFloorAreaSquareMeters()};
    // Label, rule and unit are filled even without a value, so callers must test the value itself
    // before calculating.
    if (key == QLatin1String("grossSkirting"))
        return {QStringLiteral("Sockellänge brutto"), perimeter, metres, std::nullopt};
    if (key == QLatin1String("netSkirting"))
        return {QStringLiteral("Sockellänge netto"), perimeter, metres, std::nullopt};
    if (key == QLatin1String("volume"))
        return {QStringLiteral("Raumvolumen"), QStringLiteral("mr_volume_m3"), QStringLiteral("m³"), std::nullopt};
    if (key == QLatin1String("grossWallArea"))
        return {QStringLiteral("Brutto-Wandfläche"), area, squareMetres, std::nullopt};
    if (key == QLatin1String("netWallArea"))
        return {QStringLiteral("Netto-Wandfläche"), area, squareMetres, std::nullopt};
    return {key, QString(), QString(), std::nullopt};
}
