#pragma once

#include "core/bim/ifc_quantities.h"

#include <QList>
#include <QString>
#include <vector>

struct Ifc3dModelData;
struct Ifc3dOpeningsRule;
struct IfcElementInfo;
class Ifc3dPageState;

// One label–value row of the side panel.
struct Ifc3dTabRow {
    QString label;
    QString value;

    friend bool operator==(const Ifc3dTabRow&, const Ifc3dTabRow&) = default;
};

// What the element tab and the quantities tab read of one element of the mesh metadata, and the
// element tab's texts that need no database.
namespace Ifc3dElementFigures {

inline constexpr int propertyLimit = 60;

// Its "n", else its type label; the GUID itself when the element is not in the metadata.
QString elementName(const Ifc3dModelData& model, const QString& guid);
// The name of the element's storey; empty when the element, its storey or the name is missing.
QString storeyName(const Ifc3dModelData& model, const QString& guid);
// The six quantities of its "q", a missing or non-numeric entry as 0; all 0 when not in the model.
IfcElementQuantities gross(const Ifc3dModelData& model, const QString& guid);
// The opening areas of its "o" in m²; empty when missing or not a list.
std::vector<double> openings(const Ifc3dModelData& model, const QString& guid);
// The openings the rule takes off: none without deduction, else those above the area limit.
std::vector<double> deducted(const std::vector<double>& openings, const Ifc3dOpeningsRule& rule);
// The gross figures without deduction, else the net ones by the rule's limits.
IfcElementQuantities shown(const IfcElementQuantities& gross, const std::vector<double>& openings,
                           const Ifc3dOpeningsRule& rule);

// "Bauteilart", "Material" (only with one), "Typ" (only when the summary has one), "Geschoss";
// an empty value as "–".
QList<Ifc3dTabRow> identityRows(const Ifc3dModelData& model, const QString& guid, const IfcElementInfo* info);
// The rows under "MENGEN (GEOMETRIE)" by the page's openings rule and take-offs.
QList<Ifc3dTabRow> quantityRows(const Ifc3dPageState& state, const QString& guid);
// The first 60 properties, each labelled without its property set's name.
QList<Ifc3dTabRow> propertyRows(const IfcElementInfo& info);

// The picker's title for n elements.
QString pickerTitle(qsizetype n);
// "<n> Bauteil(e) → Raum <label>".
QString assignedMessage(qsizetype n, const QString& roomLabel);
// What the automatic assignment did, its parts joined with " · ".
QString autoRoomsMessage(qint64 assigned, qint64 spaces, qint64 withoutRoom, qint64 kept);
// "<n> Bauteile mit Raum".
QString linkedText(qsizetype n);
// Shown when the project has no rooms to pick from.
QString noRoomsText();

} // namespace Ifc3dElementFigures
