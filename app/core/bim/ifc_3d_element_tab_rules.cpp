/*
 * Turns the metadata of one model element into the label and value rows of a side panel, and words
 * the messages about assigning elements to rooms. The element functions look up the GUID through
 * metaOf() and give an empty or neutral result when the model does not have it. quantityRows()
 * brings the figures together: gross() and openings() read the raw values, deducted() decides
 * whether the labels say net, and shown() supplies the values to print. Nothing is kept between
 * calls.
 */
#include "core/bim/ifc_3d_element_tab_rules.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/bim/ifc_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace {

const QString elementDash = QStringLiteral("–");

// The pointer refers into the model's element list, so it is valid just as long as that list is
// not changed. The index is checked against the list before use, and null means that the element
// is unknown.
const QJsonObject* metaOf(const Ifc3dModelData& model, const QString& guid)
{
    const auto found = model.indexByGuid.constFind(guid);
    if (found == model.indexByGuid.cend() || *found < 0 || *found >= model.elements.size())
        return nullptr;
    return &model.elements.at(*found);
}

QString orDash(const QString& value)
{
    return value.isEmpty() ? elementDash : value;
}

} // namespace

namespace Ifc3dElementFigures {

QString elementName(const Ifc3dModelData& model, const QString& guid)
{
    const QJsonObject* meta = metaOf(model, guid);
    if (!meta)
        return guid;
    const QString name = meta->value(QStringLiteral("n")).toString();
    // A name made of blanks counts as missing and gives way to the type's label. A real name is
    // returned untrimmed.
    return name.trimmed().isEmpty() ? Ifc3dPageState::typeName(meta->value(QStringLiteral("t")).toString()) : name;
}

QString storeyName(const Ifc3dModelData& model, const QString& guid)
{
    const QJsonObject* meta = metaOf(model, guid);
    if (!meta)
        return {};
    const QString storey = meta->value(QStringLiteral("s")).toString();
    // An empty reference must stop here, or it would match a storey entry that has no "g".
    if (storey.isEmpty())
        return {};
    for (const QJsonObject& entry : model.storeys)
        if (entry.value(QStringLiteral("g")).toString() == storey)
            return entry.value(QStringLiteral("n")).toString();
    return {};
}

IfcElementQuantities gross(const Ifc3dModelData& model, const QString& guid)
{
    const QJsonObject* meta = metaOf(model, guid);
    if (!meta)
        return {};
    // The values are copied into the other JSON library's array because fromList() reads that
    // type. A non-numeric entry becomes 0 instead of being skipped, since skipping would shift the
    // later quantities to wrong places.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QJsonValue& value : meta->value(QStringLiteral("q")).toArray())
        list.push_back(value.toDouble(0));
    return IfcElementQuantities::fromList(list);
}

std::vector<double> openings(const Ifc3dModelData& model, const QString& guid)
{
    const QJsonObject* meta = metaOf(model, guid);
    std::vector<double> areas;
    if (!meta)
        return areas;
    for (const QJsonValue& value : meta->value(QStringLiteral("o")).toArray())
        areas.push_back(value.toDouble(0));
    return areas;
}

std::vector<double> deducted(const std::vector<double>& openings, const Ifc3dOpeningsRule& rule)
{
    std::vector<double> taken;
    if (!rule.deduct)
        return taken;
    for (const double area : openings)
        if (area > rule.areaLimit + 1e-9)
            taken.push_back(area);
    return taken;
}

IfcElementQuantities shown(const IfcElementQuantities& gross, const std::vector<double>& openings,
                           const Ifc3dOpeningsRule& rule)
{
    // The net calculation takes the volume limit before the area limit; swapping the two would
    // still compile where the types allow it.
    return rule.deduct ? gross.net(openings, rule.volumeLimit, rule.areaLimit) : gross;
}

QList<Ifc3dTabRow> identityRows(const Ifc3dModelData& model, const QString& guid, const IfcElementInfo* info)
{
    const QJsonObject* meta = metaOf(model, guid);
    if (!meta)
        return {};
    QList<Ifc3dTabRow> rows;
    rows.append(
        {QStringLiteral("Bauteilart"), orDash(Ifc3dPageState::typeName(meta->value(QStringLiteral("t")).toString()))});
    // Material and type are optional rows, whereas type of element and storey are present for each
    // known element, with a dash if need be. The info pointer may be null, which just drops the
    // "Typ" row.
    const QString material = meta->value(QStringLiteral("m")).toString();
    if (!material.isEmpty())
        rows.append({QStringLiteral("Material"), material});
    if (info && !info->objectType.isEmpty())
        rows.append({QStringLiteral("Typ"), info->objectType});
    rows.append({QStringLiteral("Geschoss"), orDash(storeyName(model, guid))});
    return rows;
}

QList<Ifc3dTabRow> quantityRows(const Ifc3dPageState& state, const QString& guid)
{
    const Ifc3dOpeningsRule& rule = state.openingsRule();
    const IfcElementQuantities all = gross(state.model(), guid);
    const std::vector<double> areas = openings(state.model(), guid);
    // The net labels appear when at least one opening lies above the area limit, not merely
    // because deduction is switched on.
    const bool net = !deducted(areas, rule).empty();
    const IfcElementQuantities q = shown(all, areas, rule);
    const auto fmt = &Ifc3dPageState::fmt;
    QList<Ifc3dTabRow> rows;
    // The openings and the gross figures are listed whenever the element has openings, even if
    // none is deducted. Two openings read "2 · 1,50 m², 3,20 m²".
    if (!areas.empty()) {
        QStringList each;
        for (const double area : areas)
            each << fmt(2, area) + QStringLiteral(" m²");
        rows.append({QStringLiteral("Öffnungen"),
                     QString::number(areas.size()) + QStringLiteral(" · ") + each.join(QStringLiteral(", "))});
        rows.append({QStringLiteral("Brutto"),
                     fmt(3, all.volume) + QStringLiteral(" m³ · ") + fmt(3, all.mainArea) + QStringLiteral(" m²")});
    }
    rows.append(
        {net ? QStringLiteral("Volumen netto") : QStringLiteral("Volumen"), fmt(3, q.volume) + QStringLiteral(" m³")});
    rows.append({net ? QStringLiteral("Ansichtsfl. netto") : QStringLiteral("Ansichtsfläche"),
                 fmt(3, q.mainArea) + QStringLiteral(" m²")});
    rows.append({QStringLiteral("Oberfläche"), fmt(3, q.area) + QStringLiteral(" m²")});
    rows.append({QStringLiteral("Länge × Breite"),
                 fmt(3, q.length) + QStringLiteral(" × ") + fmt(3, q.width) + QStringLiteral(" m")});
    rows.append({QStringLiteral("Höhe"), fmt(3, q.height) + QStringLiteral(" m")});
    // Looks in the assignments of all positions, not just those of the position chosen at the
    // moment.
    if (state.allAssigned().contains(guid))
        rows.append({QStringLiteral("LV"), QStringLiteral("einer LV-Position zugeordnet")});
    return rows;
}

QList<Ifc3dTabRow> propertyRows(const IfcElementInfo& info)
{
    QList<Ifc3dTabRow> rows;
    for (const auto& [key, value] : info.properties) {
        // The limit is tested before appending, so exactly propertyLimit rows can come out and the
        // remaining properties are not read.
        if (rows.size() >= propertyLimit)
            break;
        // Just the part up to the first dot is cut: "Pset_WallCommon.IsExternal" becomes
        // "IsExternal" and "A.b.c" becomes "b.c". A key without a dot stays whole.
        const qsizetype dot = key.indexOf(u'.');
        rows.append({dot < 0 ? key : key.mid(dot + 1), orDash(value)});
    }
    return rows;
}

QString pickerTitle(qsizetype n)
{
    return n == 1 ? QStringLiteral("Raum zuweisen") : QStringLiteral("%1 Bauteile einem Raum zuweisen").arg(n);
}

QString assignedMessage(qsizetype n, const QString& roomLabel)
{
    // Word and label go in through one call with two arguments, so a room label that itself
    // contains "%1" or "%2" is not taken for a placeholder.
    return QStringLiteral("%1 %2 → Raum %3")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("Bauteil") : QStringLiteral("Bauteile"), roomLabel);
}

QString autoRoomsMessage(qint64 assigned, qint64 spaces, qint64 withoutRoom, qint64 kept)
{
    // The first part is present even with zero counts, the other two just when they have something
    // to report. With 12 elements, 4 spaces, none without a room and 2 kept, the text has two
    // parts.
    QStringList parts{QStringLiteral("%1 Bauteile über %2 Räume im Modell zugeordnet").arg(assigned).arg(spaces)};
    if (withoutRoom > 0)
        parts << QStringLiteral("%1 Räume noch ohne Raum der Projektstruktur („In Projektstruktur übernehmen“)")
                     .arg(withoutRoom);
    if (kept > 0)
        parts << QStringLiteral("%1 von Hand zugewiesene bleiben").arg(kept);
    return parts.join(QStringLiteral(" · "));
}

QString linkedText(qsizetype n)
{
    return QStringLiteral("%1 Bauteile mit Raum").arg(n);
}

QString noRoomsText()
{
    return QStringLiteral(
        "Im Projekt sind noch keine Räume angelegt – zuerst „Pläne lesen“ und das Raumbuch übernehmen.");
}

} // namespace Ifc3dElementFigures
