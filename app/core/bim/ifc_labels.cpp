/*
 * Turns IFC entity names into German display labels from one constant table. The two lookups share
 * that table: one scans it in order for the mixed-case spelling, the other searches a hash keyed
 * by the upper-case spelling, filled from the table on first use. A name the table lacks is no
 * error; either function then derives its answer from the name itself.
 */
#include "core/bim/ifc_labels.h"

#include <QHash>
#include <array>
#include <utility>

namespace {

// Both pointers refer to UTF-16 literals of static lifetime, which is what lets the table be
// constexpr; a QString is made when a label is handed out.
struct Label {
    const char16_t* type;
    const char16_t* label;
};

// clang-format off
constexpr std::array<Label, 64> labels{{
    {u"IfcWall", u"Wand"},
    {u"IfcWallStandardCase", u"Wand"},
    {u"IfcCurtainWall", u"Vorhangfassade"},
    {u"IfcSlab", u"Decke / Platte"},
    {u"IfcRoof", u"Dach"},
    {u"IfcBeam", u"Träger"},
    {u"IfcColumn", u"Stütze"},
    {u"IfcDoor", u"Tür"},
    {u"IfcWindow", u"Fenster"},
    {u"IfcStair", u"Treppe"},
    {u"IfcStairFlight", u"Treppenlauf"},
    {u"IfcRamp", u"Rampe"},
    {u"IfcRampFlight", u"Rampenlauf"},
    {u"IfcRailing", u"Geländer"},
    {u"IfcCovering", u"Belag / Bekleidung"},
    {u"IfcPlate", u"Platte"},
    {u"IfcMember", u"Stab / Bauglied"},
    {u"IfcFooting", u"Fundament"},
    {u"IfcPile", u"Pfahl"},
    {u"IfcChimney", u"Kamin"},
    {u"IfcBuildingElementProxy", u"Sonstiges Bauteil"},
    {u"IfcBuildingElementPart", u"Bauteil-Teil"},
    {u"IfcElementAssembly", u"Baugruppe"},
    {u"IfcMechanicalFastener", u"Verbindungsmittel"},
    {u"IfcDiscreteAccessory", u"Zubehör"},
    {u"IfcFurnishingElement", u"Einrichtung"},
    {u"IfcReinforcingBar", u"Bewehrungsstab"},
    {u"IfcReinforcingMesh", u"Bewehrungsmatte"},
    {u"IfcDuctSegment", u"Lüftungskanal"},
    {u"IfcDuctFitting", u"Kanal-Formteil"},
    {u"IfcPipeSegment", u"Rohr"},
    {u"IfcPipeFitting", u"Rohr-Formteil"},
    {u"IfcFlowSegment", u"Leitung"},
    {u"IfcFlowFitting", u"Formteil"},
    {u"IfcFlowTerminal", u"Endgerät"},
    {u"IfcFlowController", u"Regler / Armatur"},
    {u"IfcFlowMovingDevice", u"Pumpe / Ventilator"},
    {u"IfcAirTerminal", u"Luftauslass"},
    {u"IfcSanitaryTerminal", u"Sanitärobjekt"},
    {u"IfcValve", u"Ventil"},
    {u"IfcPump", u"Pumpe"},
    {u"IfcFan", u"Ventilator"},
    {u"IfcDamper", u"Klappe"},
    {u"IfcTank", u"Behälter"},
    {u"IfcCableSegment", u"Kabel"},
    {u"IfcCableCarrierSegment", u"Kabeltrasse"},
    {u"IfcCableCarrierFitting", u"Trassen-Formteil"},
    {u"IfcCableFitting", u"Kabel-Formteil"},
    {u"IfcLightFixture", u"Leuchte"},
    {u"IfcElectricAppliance", u"Elektrogerät"},
    {u"IfcElectricDistributionBoard", u"Verteiler"},
    {u"IfcOutlet", u"Steckdose / Anschluss"},
    {u"IfcSwitchingDevice", u"Schalter"},
    {u"IfcProtectiveDevice", u"Schutzeinrichtung"},
    {u"IfcJunctionBox", u"Abzweigdose"},
    {u"IfcDistributionChamberElement", u"Schacht"},
    {u"IfcDistributionElement", u"Haustechnik-Element"},
    {u"IfcSensor", u"Sensor"},
    {u"IfcAlarm", u"Melder"},
    {u"IfcSpaceHeater", u"Heizkörper"},
    {u"IfcShadingDevice", u"Sonnenschutz"},
    {u"IfcTransportElement", u"Aufzug / Förderanlage"},
    {u"IfcGeographicElement", u"Gelände"},
    {u"IfcProxy", u"Platzhalter"},
}};
// clang-format on

} // namespace

QString ifcTypeLabel(const QString& typeName)
{
    // The comparison is case-sensitive, so "IFCWALL" matches no row here and, lacking "Ifc" in
    // that spelling, comes back unchanged.
    for (const Label& entry : labels)
        if (typeName == QStringView(entry.type))
            return QString::fromUtf16(entry.label);
    QString rest = typeName;
    // The search covers the whole name, not only its start: "MyIfcPart" becomes "MyPart". Without
    // a match the position is -1 and nothing may be removed.
    const qsizetype at = rest.indexOf(QStringLiteral("Ifc"));
    if (at >= 0)
        rest.remove(at, 3);
    return rest;
}

QString ifcTypeLabelUpper(const QString& typeName)
{
    // Built once, on first use; a function-local static is initialised thread-safely.
    static const QHash<QString, QString> upper = [] {
        QHash<QString, QString> table;
        for (const Label& entry : labels)
            table.insert(QString::fromUtf16(entry.type).toUpper(), QString::fromUtf16(entry.label));
        return table;
    }();
    // The argument is raised to upper case like the keys, so "IfcWall" and "IFCWALL" find the same
    // row.
    const auto found = upper.constFind(typeName.toUpper());
    if (found != upper.constEnd())
        return *found;
    // The length test makes sure there is a fourth character to raise; "IFC" alone falls through
    // and is returned as given. Word boundaries are lost on this path: "IFCFLOWMETER" gives "F"
    // plus "lowmeter", so "Flowmeter".
    if (typeName.size() >= 4 && typeName.toLower().startsWith(QStringLiteral("ifc")))
        return typeName.mid(3, 1).toUpper() + typeName.mid(4).toLower();
    return typeName;
}
