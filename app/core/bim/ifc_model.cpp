/*
 * Builds the summary of an IFC model from a parsed STEP file: project, site, buildings, storeys
 * with their spaces, elements with properties, and counts per type. One Reader serves one read. It
 * first turns the relationship entities into maps keyed by entity number, then fixes the sorted
 * storey list, and then resolves spaces and elements against both, so these steps cannot be
 * swapped. Attributes are fetched by their position in the IFC schema, and a position past the end
 * reads as a null value. readFile runs the same read on the task runner.
 */
#include "core/bim/ifc_model.h"

#include "core/bim/ifc_step.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

// Limits the property map of one space or element, counted over all its sets together.
constexpr int maxProperties = 60;
// Contained elements are visited at depth 0, so their aggregated parts are followed down to depth
// 6.
constexpr int maxWalkDepth = 7;
// Ends the climb to a storey even when containers or parents form a cycle.
constexpr int maxStoreySteps = 30;
// References a material name follows at most; deeper or cyclic definitions give no name.
constexpr int maxMaterialDepth = 8;

const IfcValue& nullValue()
{
    static const IfcValue null;
    return null;
}

// Lets callers name a schema position without checking the length of the list. The reference
// points into that list and is good only while something holds it.
const IfcValue& argAt(const IfcListPtr& args, size_t i)
{
    return i < args->size() ? (*args)[i] : nullValue();
}

// A string trimmed; a typed value's inner text; anything else empty.
QString textOf(const IfcValue& v)
{
    if (v.kind() == IfcValue::Kind::text)
        return v.text().trimmed();
    if (v.kind() == IfcValue::Kind::typed)
        return textOf(v.typed().inner());
    return {};
}

// Unwraps typed values to any depth, so IFCLENGTHMEASURE(2.5) gives 2.5. A text is not parsed as a
// number and gives nullopt.
std::optional<double> numberOf(const IfcValue& v)
{
    if (v.isNumber())
        return v.number();
    if (v.kind() == IfcValue::Kind::typed)
        return numberOf(v.typed().inner());
    return std::nullopt;
}

// Reads a single reference and a list of references alike. A list keeps its order and its
// duplicates, and items that are no reference are dropped.
std::vector<qint64> refsOf(const IfcValue& v)
{
    std::vector<qint64> ids;
    if (v.kind() == IfcValue::Kind::ref)
        ids.push_back(v.ref().id);
    else
        for (const IfcValue& item : v.list())
            if (item.kind() == IfcValue::Kind::ref)
                ids.push_back(item.ref().id);
    return ids;
}

// The comparison is case-sensitive, and a value of another kind is simply no match.
bool isEnum(const IfcValue& v, const char* value)
{
    return v.kind() == IfcValue::Kind::enumeration && v.enumeration().value == QLatin1String(value);
}

// The 45 readable names of more than one word, by their upper-case form without "IFC".
const QHash<QString, QString>& camelNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> table;
        for (const char* name : {"BuildingElementProxy",
                                 "MechanicalFastener",
                                 "DiscreteAccessory",
                                 "ElementAssembly",
                                 "FurnishingElement",
                                 "FlowTerminal",
                                 "FlowSegment",
                                 "FlowFitting",
                                 "FlowController",
                                 "FlowMovingDevice",
                                 "DistributionElement",
                                 "DistributionControlElement",
                                 "WallStandardCase",
                                 "CurtainWall",
                                 "StairFlight",
                                 "RampFlight",
                                 "DuctSegment",
                                 "DuctFitting",
                                 "PipeSegment",
                                 "PipeFitting",
                                 "CableSegment",
                                 "CableCarrierSegment",
                                 "CableCarrierFitting",
                                 "CableFitting",
                                 "LightFixture",
                                 "AirTerminal",
                                 "SanitaryTerminal",
                                 "ElectricAppliance",
                                 "SwitchingDevice",
                                 "ProtectiveDevice",
                                 "BuildingElementPart",
                                 "ReinforcingBar",
                                 "ReinforcingMesh",
                                 "GeographicElement",
                                 "TransportElement",
                                 "ShadingDevice",
                                 "ElectricDistributionBoard",
                                 "DistributionChamberElement",
                                 "ElectricFlowStorageDevice",
                                 "CommunicationsAppliance",
                                 "AudioVisualAppliance",
                                 "FireSuppressionTerminal",
                                 "UnitaryEquipment",
                                 "SpaceHeater",
                                 "JunctionBox"}) {
            const QString camel = QString::fromLatin1(name);
            // Maps "WALLSTANDARDCASE" to "WallStandardCase", the word boundaries that the
            // upper-case form has lost.
            table.insert(camel.toUpper(), camel);
        }
        return table;
    }();
    return names;
}

// Everything one read builds from the file: the relationship maps and the unit.
class Reader {
public:
    // File and token are kept as references and must outlive the Reader.
    Reader(IfcStepFile& file, const ZarnTask::Token& token) : m_file(file), m_token(token) {}

    IfcModelSummary run()
    {
        IfcModelSummary summary;
        summary.schema = m_file.schema();
        summary.application = m_file.application();
        // The unit comes before the other steps because storey elevations and length properties
        // are multiplied by it.
        m_length = ifcModelUnits(m_file).length;
        summary.lengthUnit = m_length;
        relations();
        checkCancel();
        projectAndSite(summary);
        // Attribute 2 is the name of a building and attribute 7 its long name.
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCBUILDING"))) {
            const IfcListPtr args = m_file.args(id);
            summary.buildings.append({textOf(argAt(args, 2)), textOf(argAt(args, 7))});
        }
        // Must run before spaces and elements: both look up storey positions that are assigned
        // here and write into the storey list.
        storeys(summary);
        spaces(summary);
        checkCancel();
        elements(summary);
        m_file.clearCache();
        return summary;
    }

private:
    void checkCancel() const
    {
        if (m_token.cancelled())
            throw ZarnError(IfcStepFile::cancelledMessage());
    }

    // Fills the lookup maps from five kinds of relationship. A relation whose single side is not a
    // reference is skipped whole. Which side is single differs: aggregation has the whole at
    // position 4 and its parts at 5, while the other four have the related objects at 4 and the
    // single entity at 5.
    void relations()
    {
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCRELAGGREGATES"))) {
            const IfcListPtr args = m_file.args(id);
            if (argAt(args, 4).kind() != IfcValue::Kind::ref)
                continue;
            const qint64 whole = argAt(args, 4).ref().id;
            for (qint64 part : refsOf(argAt(args, 5))) {
                // A whole can collect parts from several relations, in file order; a part keeps
                // one parent, the last one read.
                m_children[whole].push_back(part);
                m_parent[part] = whole;
            }
        }
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCRELCONTAINEDINSPATIALSTRUCTURE"))) {
            const IfcListPtr args = m_file.args(id);
            if (argAt(args, 5).kind() != IfcValue::Kind::ref)
                continue;
            const qint64 structure = argAt(args, 5).ref().id;
            for (qint64 element : refsOf(argAt(args, 4))) {
                // The order list takes an element once, at its first appearance, while the map
                // takes the last structure named. An element 50 placed in 10 and later in 20 is
                // listed once and belongs to 20.
                if (!m_container.contains(element))
                    m_containerOrder.push_back(element);
                m_container[element] = structure;
            }
        }
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCRELDEFINESBYPROPERTIES"))) {
            const IfcListPtr args = m_file.args(id);
            if (argAt(args, 5).kind() != IfcValue::Kind::ref)
                continue;
            for (qint64 object : refsOf(argAt(args, 4)))
                m_definitions[object].push_back(argAt(args, 5).ref().id);
        }
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCRELDEFINESBYTYPE"))) {
            const IfcListPtr args = m_file.args(id);
            if (argAt(args, 5).kind() != IfcValue::Kind::ref)
                continue;
            for (qint64 object : refsOf(argAt(args, 4)))
                m_typeObject[object] = argAt(args, 5).ref().id;
        }
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCRELASSOCIATESMATERIAL"))) {
            const IfcListPtr args = m_file.args(id);
            if (argAt(args, 5).kind() != IfcValue::Kind::ref)
                continue;
            std::vector<qint64> path;
            // The name is worked out once per relation and shared by its objects. An empty name is
            // skipped so that it cannot replace one found earlier.
            const QString name = materialName(argAt(args, 5).ref().id, path);
            if (name.isEmpty())
                continue;
            for (qint64 object : refsOf(argAt(args, 4)))
                m_material[object] = name;
        }
    }

    // The name of a material definition; a definition that refers back to one it is part of, or
    // lies deeper than eight references, gives none.
    QString materialName(qint64 id, std::vector<qint64>& path)
    {
        // The path holds the definitions now being resolved. The first call finds it empty, so a
        // definition eight references further down finds eight entries and still passes, and the
        // next one does not.
        if (path.size() > size_t(maxMaterialDepth) || std::find(path.begin(), path.end(), id) != path.end())
            return {};
        path.push_back(id);
        const QString name = materialOf(id, path);
        // Leaving takes the entry off again, so a material used twice side by side is named both
        // times and is not mistaken for a cycle.
        path.pop_back();
        return name;
    }

    QString materialOf(qint64 id, std::vector<qint64>& path)
    {
        const QString& type = m_file.typeOf(id);
        const IfcListPtr args = m_file.args(id);
        // Only a reference leads on, and it goes back through materialName, so the depth and cycle
        // tests also cover indirect steps.
        const auto follow = [&](const IfcValue& v) {
            return v.kind() == IfcValue::Kind::ref ? materialName(v.ref().id, path) : QString();
        };
        // A layer is an entity of its own with its material at position 0, so that reference is
        // followed; an item of a material list is resolved directly. Unnamed parts leave no empty
        // place between the slashes: "Beton", "" and "Putz" give "Beton / Putz".
        const auto joined = [&](const std::vector<qint64>& ids, bool layers) {
            QStringList names;
            for (qint64 item : ids) {
                const QString name = layers ? follow(argAt(m_file.args(item), 0)) : materialName(item, path);
                if (!name.isEmpty())
                    names.append(name);
            }
            return names.join(QStringLiteral(" / "));
        };
        if (type == u"IFCMATERIAL")
            return textOf(argAt(args, 0));
        // A usage only places a set on an element; the set itself is at position 0.
        if (type == u"IFCMATERIALLAYERSETUSAGE" || type == u"IFCMATERIALPROFILESETUSAGE")
            return follow(argAt(args, 0));
        // The set's own name takes precedence, and the materials of its layers are joined only
        // when it has none.
        if (type == u"IFCMATERIALLAYERSET") {
            const QString name = textOf(argAt(args, 1));
            return name.isEmpty() ? joined(refsOf(argAt(args, 0)), true) : name;
        }
        if (type == u"IFCMATERIALLIST")
            return joined(refsOf(argAt(args, 0)), false);
        // Only the set's own name is used here; its members are not followed.
        if (type == u"IFCMATERIALCONSTITUENTSET" || type == u"IFCMATERIALPROFILESET")
            return textOf(argAt(args, 0));
        return {};
    }

    // Takes the first project and the first site in the file. A project without a name falls back
    // to its long name at position 5, and a file without either entity leaves the fields unset.
    void projectAndSite(IfcModelSummary& summary)
    {
        const IfcIdRange projects = m_file.idsOf(QStringLiteral("IFCPROJECT"));
        if (!projects.empty()) {
            const IfcListPtr args = m_file.args(*projects.begin());
            summary.project = textOf(argAt(args, 2));
            if (summary.project.isEmpty())
                summary.project = textOf(argAt(args, 5));
        }
        const IfcIdRange sites = m_file.idsOf(QStringLiteral("IFCSITE"));
        if (!sites.empty())
            summary.site = textOf(argAt(m_file.args(*sites.begin()), 2));
    }

    void storeys(IfcModelSummary& summary)
    {
        std::vector<std::pair<qint64, IfcStoreyInfo>> found;
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCBUILDINGSTOREY"))) {
            const IfcListPtr args = m_file.args(id);
            IfcStoreyInfo storey;
            storey.guid = textOf(argAt(args, 0));
            storey.name = textOf(argAt(args, 2));
            storey.longName = textOf(argAt(args, 7));
            // Converted to metres: 3000 in a millimetre model becomes 3.0. An absent elevation
            // stays unset, which is not the same as 0.
            if (const std::optional<double> elevation = numberOf(argAt(args, 9)))
                storey.elevation = *elevation * m_length;
            found.emplace_back(id, storey);
        }
        // A storey without elevation is sorted as if it lay at 0. The stable sort keeps the order
        // in which the storeys were read where heights are equal.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.second.elevation.value_or(0) < b.second.elevation.value_or(0);
        });
        // Positions are recorded only after sorting. From here on the storey list must not be
        // reordered, as m_storeyIndex holds plain positions in it.
        for (auto& [id, storey] : found) {
            m_storeyIndex[id] = int(summary.storeys.size());
            summary.storeys.append(std::move(storey));
        }
    }

    // The storey of an entity: itself, else up its containers and aggregation parents.
    int storeyOf(qint64 id) const
    {
        // The container is tried before the parent. A beam that is only part of an assembly climbs
        // to the assembly, from there to the assembly's container, and ends at a storey; -1 means
        // that no storey was reached.
        for (int step = 0; step < maxStoreySteps; ++step) {
            if (const auto storey = m_storeyIndex.find(id); storey != m_storeyIndex.end())
                return storey->second;
            if (const auto container = m_container.find(id); container != m_container.end())
                id = container->second;
            else if (const auto parent = m_parent.find(id); parent != m_parent.end())
                id = parent->second;
            else
                return -1;
        }
        return -1;
    }

    // The order of the properties decides, not the order of the names: the first property that
    // bears one of the names and begins with a finite number wins.
    static std::optional<double> firstNumber(const IfcProperties& properties,
                                             std::initializer_list<const char16_t*> names)
    {
        for (const auto& [key, value] : properties) {
            // Drops the set name, so "BaseQuantities.NetFloorArea" is compared as "netfloorarea".
            // A key without a dot gives -1 + 1 = 0 and is used whole.
            const QString name = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1).toLower();
            if (std::none_of(names.begin(), names.end(), [&](const char16_t* n) { return name == QStringView(n); }))
                continue;
            bool ok = false;
            // Values carry their unit after a space, so only the part before it is converted:
            // "24.5 m²" is read as 24.5.
            const double number = value.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
            if (ok && std::isfinite(number))
                return number;
        }
        return std::nullopt;
    }

    void spaces(IfcModelSummary& summary)
    {
        for (qint64 id : m_file.idsOf(QStringLiteral("IFCSPACE"))) {
            const IfcListPtr args = m_file.args(id);
            int storey = storeyOf(id);
            // A space without a storey goes to the first one, the lowest after sorting; in a model
            // without storeys it is left out.
            if (storey < 0) {
                if (summary.storeys.isEmpty())
                    continue;
                storey = 0;
            }
            const IfcProperties properties = propertyMap(id);
            IfcSpaceInfo space;
            space.guid = textOf(argAt(args, 0));
            // The name attribute of a space serves as its number and the long name as its name.
            space.number = textOf(argAt(args, 2));
            space.name = textOf(argAt(args, 7));
            space.storeyGuid = summary.storeys[storey].guid;
            space.area =
                firstNumber(properties, {u"netfloorarea", u"grossfloorarea", u"nettofläche", u"fläche", u"area"});
            // Area and volume come out of the formatted property text, so they have at most three
            // decimals and depend on the property limit.
            space.volume = firstNumber(properties, {u"netvolume", u"grossvolume", u"volumen", u"volume"});
            summary.storeys[storey].spaces.append(space);
        }
        // Numbers are compared as text, so "10" comes before "2"; equal numbers keep the order in
        // which they were read.
        for (IfcStoreyInfo& storey : summary.storeys)
            std::stable_sort(storey.spaces.begin(), storey.spaces.end(),
                             [](const IfcSpaceInfo& a, const IfcSpaceInfo& b) { return a.number < b.number; });
    }

    void elements(IfcModelSummary& summary)
    {
        std::vector<std::pair<QString, int>> counts;
        // Gives the position of a type in the list of counts. The list keeps the order of first
        // appearance, which the stable sort at the end preserves among equal counts.
        QHash<QString, int> countIndex;
        const qint64 total = qint64(m_containerOrder.size());
        qint64 done = 0;
        // A lambda cannot call itself by name, so it receives itself as the last argument.
        const auto visit = [&](qint64 id, int depth, auto&& self) -> void {
            // The entity is marked before anything else is done. This ends cycles in the
            // aggregation, and an element that is both contained and part of another is listed
            // once.
            if (!m_visited.insert(id).second || depth >= maxWalkDepth)
                return;
            const QString& type = m_file.typeOf(id);
            static const QStringList passedOver{QStringLiteral("IFCOPENINGELEMENT"),
                                                QStringLiteral("IFCOPENINGSTANDARDCASE"),
                                                QStringLiteral("IFCSPACE"),
                                                QStringLiteral("IFCBUILDINGSTOREY"),
                                                QStringLiteral("IFCBUILDING"),
                                                QStringLiteral("IFCSITE"),
                                                QStringLiteral("IFCPROJECT"),
                                                QStringLiteral("IFCVIRTUALELEMENT"),
                                                QStringLiteral("IFCANNOTATION"),
                                                QStringLiteral("IFCGRID"),
                                                QStringLiteral("IFCZONE")};
            // Returning here also leaves out the parts below such an entity, unless they are
            // contained in a structure themselves.
            if (type.isEmpty() || passedOver.contains(type))
                return;
            const IfcListPtr args = m_file.args(id);
            IfcElementInfo element;
            element.guid = textOf(argAt(args, 0));
            // An element without a GlobalId is neither counted nor listed, and its parts are not
            // reached through it.
            if (element.guid.isEmpty())
                return;
            const int storey = storeyOf(id);
            element.ifcType = IfcModelReader::pretty(type);
            const auto counted = countIndex.constFind(element.ifcType);
            if (counted == countIndex.constEnd()) {
                countIndex.insert(element.ifcType, int(counts.size()));
                counts.emplace_back(element.ifcType, 1);
            } else {
                ++counts[size_t(*counted)].second;
            }
            // Parts are counted as well as the element they belong to, as both pass through here.
            if (storey >= 0)
                ++summary.storeys[storey].elementCount;
            // The name of the type object is only the default; the element's own object type at
            // position 4 replaces it when it is not empty.
            const auto typeObject = m_typeObject.find(id);
            if (typeObject != m_typeObject.end())
                element.objectType = textOf(argAt(m_file.args(typeObject->second), 2));
            if (const QString own = textOf(argAt(args, 4)); !own.isEmpty())
                element.objectType = own;
            element.name = textOf(argAt(args, 2));
            element.tag = textOf(argAt(args, 7));
            element.storeyGuid = storey >= 0 ? summary.storeys[storey].guid : QString();
            // A material assigned to the element comes before one assigned to its type; without
            // either the field stays empty.
            if (const auto material = m_material.find(id); material != m_material.end())
                element.material = material->second;
            else if (typeObject != m_typeObject.end())
                if (const auto typeMaterial = m_material.find(typeObject->second); typeMaterial != m_material.end())
                    element.material = typeMaterial->second;
            element.properties = propertyMap(id);
            summary.elements.append(std::move(element));
            // The parts follow after the element has been appended, so a whole stands before its
            // parts in the list.
            if (const auto children = m_children.find(id); children != m_children.end())
                for (qint64 child : children->second)
                    self(child, depth + 1, self);
        };
        for (qint64 id : m_containerOrder) {
            checkCancel();
            visit(id, 0, visit);
            ++done;
            // Reports after each 256 contained elements and at the last one: 600 elements give
            // reports at 256, 512 and 600. Parts do not count towards the total.
            if (done % 256 == 0 || done == total)
                m_token.progress(done, total, QStringLiteral("Bauteile lesen …"));
        }
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        summary.typeCounts = std::move(counts);
    }

    // Keeps the keys unique and in order of first appearance: a repeated key gets the new value at
    // its old place. The linear search stays short because addDefinition limits the map.
    static void put(IfcProperties& map, const QString& key, const QString& value)
    {
        for (auto& entry : map)
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        map.emplace_back(key, value);
    }

    QString singleValue(const IfcValue& v) const
    {
        if (v.kind() == IfcValue::Kind::typed) {
            const IfcTyped& typed = v.typed();
            // Truth values are stored as enumerations inside a typed value: T gives "Ja", F gives
            // "Nein" and any other enumeration, such as unknown, a dash. An inner value of another
            // kind gives an empty text, which addDefinition leaves out.
            if (typed.type == u"IFCBOOLEAN" || typed.type == u"IFCLOGICAL") {
                const IfcValue& inner = typed.inner();
                if (inner.kind() != IfcValue::Kind::enumeration)
                    return {};
                if (isEnum(inner, "T"))
                    return QStringLiteral("Ja");
                if (isEnum(inner, "F"))
                    return QStringLiteral("Nein");
                return QStringLiteral("–");
            }
        }
        if (const std::optional<double> number = numberOf(v)) {
            const QString& type = v.typed().type;
            // Only the two length measures are converted and given a unit: IFCLENGTHMEASURE(2500.)
            // in a millimetre model gives 2.5 with " m". Other numbers keep the file's value and
            // carry no unit.
            if (v.kind() == IfcValue::Kind::typed &&
                (type == u"IFCLENGTHMEASURE" || type == u"IFCPOSITIVELENGTHMEASURE"))
                return IfcModelReader::formatNumber(*number * m_length) + QStringLiteral(" m");
            return IfcModelReader::formatNumber(*number);
        }
        return textOf(v);
    }

    // Adds the entries of one property set or one quantity set under keys of the form "set.name";
    // a definition of another type adds nothing.
    void addDefinition(IfcProperties& map, qint64 definition)
    {
        const QString& type = m_file.typeOf(definition);
        const IfcListPtr args = m_file.args(definition);
        const QString setName = textOf(argAt(args, 2));
        if (type == u"IFCPROPERTYSET") {
            for (qint64 property : refsOf(argAt(args, 4))) {
                // The map is shared by all definitions of the entity, so once it is full the rest
                // of this set and the entries of later ones are dropped.
                if (map.size() >= size_t(maxProperties))
                    return;
                const IfcListPtr p = m_file.args(property);
                const QString name = textOf(argAt(p, 0));
                if (name.isEmpty())
                    continue;
                const QString& propertyType = m_file.typeOf(property);
                QString value;
                if (propertyType == u"IFCPROPERTYSINGLEVALUE") {
                    value = singleValue(argAt(p, 2));
                } else if (propertyType == u"IFCPROPERTYENUMERATEDVALUE") {
                    // An enumerated property can hold several values, which are joined with
                    // commas. textOf yields only texts, so numbers in the list are left out.
                    const IfcValue& values = argAt(p, 2);
                    if (values.kind() == IfcValue::Kind::list) {
                        QStringList texts;
                        for (const IfcValue& item : values.list())
                            if (const QString t = textOf(item); !t.isEmpty())
                                texts.append(t);
                        value = texts.join(QStringLiteral(", "));
                    } else {
                        value = textOf(values);
                    }
                } else {
                    // Kinds of property other than single and enumerated values are passed over.
                    continue;
                }
                // An empty value makes no entry, so it also cannot replace an earlier value under
                // the same key.
                if (!value.isEmpty())
                    put(map, setName + QLatin1Char('.') + name, value);
            }
        } else if (type == u"IFCELEMENTQUANTITY") {
            for (qint64 quantity : refsOf(argAt(args, 5))) {
                if (map.size() >= size_t(maxProperties))
                    return;
                const IfcListPtr q = m_file.args(quantity);
                const QString name = textOf(argAt(q, 0));
                // Position 3 holds the value in the simple quantities; an entry without a number
                // there is skipped.
                const std::optional<double> number = numberOf(argAt(q, 3));
                if (name.isEmpty() || !number)
                    continue;
                const QString& quantityType = m_file.typeOf(quantity);
                QString value;
                // Only lengths are multiplied by the model's length unit. Areas, volumes and
                // weights keep the number from the file and get a fixed unit text, and any other
                // quantity gets none.
                if (quantityType == u"IFCQUANTITYLENGTH")
                    value = IfcModelReader::formatNumber(*number * m_length) + QStringLiteral(" m");
                else if (quantityType == u"IFCQUANTITYAREA")
                    value = IfcModelReader::formatNumber(*number) + QStringLiteral(" m²");
                else if (quantityType == u"IFCQUANTITYVOLUME")
                    value = IfcModelReader::formatNumber(*number) + QStringLiteral(" m³");
                else if (quantityType == u"IFCQUANTITYWEIGHT")
                    value = IfcModelReader::formatNumber(*number) + QStringLiteral(" kg");
                else
                    value = IfcModelReader::formatNumber(*number);
                put(map, setName + QLatin1Char('.') + name, value);
            }
        }
    }

    // The entity's own definitions are read before those of its type, so they are the first to
    // take the limited places.
    IfcProperties propertyMap(qint64 id)
    {
        IfcProperties map;
        if (const auto definitions = m_definitions.find(id); definitions != m_definitions.end())
            for (qint64 definition : definitions->second)
                addDefinition(map, definition);
        if (const auto typeObject = m_typeObject.find(id); typeObject != m_typeObject.end())
            for (qint64 definition : refsOf(argAt(m_file.args(typeObject->second), 5)))
                addDefinition(map, definition);
        return map;
    }

    IfcStepFile& m_file;
    const ZarnTask::Token& m_token;
    // Metres per length unit of the file, for example 0.001 for millimetres.
    double m_length = 1.0;
    std::unordered_map<qint64, std::vector<qint64>> m_children;
    std::unordered_map<qint64, qint64> m_parent;
    std::unordered_map<qint64, qint64> m_container;
    // The contained elements in the order they were first met; the hash maps have no order of
    // their own, and the result's order comes from here.
    std::vector<qint64> m_containerOrder;
    std::unordered_map<qint64, std::vector<qint64>> m_definitions;
    std::unordered_map<qint64, qint64> m_typeObject;
    std::unordered_map<qint64, QString> m_material;
    // Storey entity number to its position in the sorted list of the summary.
    std::unordered_map<qint64, int> m_storeyIndex;
    // Shared by the whole walk rather than kept per starting element, so nothing is listed twice
    // across containers.
    std::unordered_set<qint64> m_visited;
};

} // namespace

// The long name is added only when it says more than the name: "EG" with "Erdgeschoss" gives "EG ·
// Erdgeschoss", while equal names are shown once.
QString IfcStoreyInfo::label() const
{
    if (longName.isEmpty() || longName == name)
        return name;
    return name + QStringLiteral(" · ") + longName;
}

int IfcModelSummary::spaceCount() const
{
    int count = 0;
    for (const IfcStoreyInfo& storey : storeys)
        count += int(storey.spaces.size());
    return count;
}

// Finds the scale of lengths and of plane angles. Units named by the project's unit assignment are
// preferred, because a file can contain further unit entities that do not apply to the model.
IfcModelUnits ifcModelUnits(IfcStepFile& file)
{
    std::vector<qint64> si;
    std::vector<qint64> converted;
    bool assigned = false;
    const IfcIdRange projects = file.idsOf(QStringLiteral("IFCPROJECT"));
    if (!projects.empty()) {
        const IfcValue& units = argAt(file.args(*projects.begin()), 8);
        if (units.kind() == IfcValue::Kind::ref && file.typeOf(units.ref().id) == u"IFCUNITASSIGNMENT") {
            // Set as soon as an assignment exists, even if it lists no unit of the two kinds; the
            // search over the whole file is only for files without one.
            assigned = true;
            for (qint64 unit : refsOf(argAt(file.args(units.ref().id), 0))) {
                if (file.typeOf(unit) == u"IFCSIUNIT")
                    si.push_back(unit);
                else if (file.typeOf(unit) == u"IFCCONVERSIONBASEDUNIT")
                    converted.push_back(unit);
            }
            // The rules below go by entity number, as over the whole file.
            std::sort(si.begin(), si.end());
            std::sort(converted.begin(), converted.end());
        }
    }
    if (!assigned) {
        for (qint64 unit : file.idsOf(QStringLiteral("IFCSIUNIT")))
            si.push_back(unit);
        for (qint64 unit : file.idsOf(QStringLiteral("IFCCONVERSIONBASEDUNIT")))
            converted.push_back(unit);
    }
    IfcModelUnits result;
    // The first SI length unit decides, and the loop ends there. A prefix other than the four
    // named, or none, means metres.
    for (qint64 unit : si) {
        const IfcListPtr args = file.args(unit);
        if (!isEnum(argAt(args, 1), "LENGTHUNIT"))
            continue;
        const IfcValue& prefix = argAt(args, 2);
        result.length = isEnum(prefix, "MILLI")   ? 0.001
                        : isEnum(prefix, "CENTI") ? 0.01
                        : isEnum(prefix, "DECI")  ? 0.1
                        : isEnum(prefix, "KILO")  ? 1000.0
                                                  : 1.0;
        break;
    }
    // Runs after the SI units so that a foot or inch unit replaces the length found there, for
    // instance a metre listed beside it. The unit is recognised by its name, the conversion factor
    // in the file is not read, and with several matches the last one stands.
    for (qint64 unit : converted) {
        const IfcListPtr args = file.args(unit);
        const QString name = textOf(argAt(args, 2)).toUpper();
        if (isEnum(argAt(args, 1), "PLANEANGLEUNIT") && name.contains(QStringLiteral("DEGREE")))
            result.planeAngle = 0.017453292519943295;
        if (isEnum(argAt(args, 1), "LENGTHUNIT")) {
            if (name.contains(QStringLiteral("FOOT")))
                result.length = 0.3048;
            if (name.contains(QStringLiteral("INCH")))
                result.length = 0.0254;
        }
    }
    return result;
}

IfcModelSummary IfcModelReader::read(const QByteArray& bytes)
{
    IfcStepFile file = IfcStepFile::parse(bytes);
    return read(file);
}

IfcModelSummary IfcModelReader::read(IfcStepFile& file, const ZarnTask::Token& token)
{
    return Reader(file, token).run();
}

ZarnTask::Handle IfcModelReader::readFile(const QString& path, QObject* receiver,
                                          std::function<void(IfcModelSummary)> onResult,
                                          std::function<void(const QString& message)> onError, QString tempoLabel)
{
    return ZarnTask::run(
        receiver,
        [path, tempoLabel = std::move(tempoLabel)](const ZarnTask::Token& token) {
            // The parsed file lives only inside this function and is gone once the summary is
            // made. Parsing and reading are timed together, and only when a label was given.
            const auto parse = [&] {
                IfcStepFile file = IfcStepFile::parseFile(path, token);
                return read(file, token);
            };
            return tempoLabel.isEmpty() ? parse() : ErrorLog::measure(tempoLabel, parse);
        },
        [onResult = std::move(onResult)](IfcModelSummary summary) { onResult(std::move(summary)); },
        [onError = std::move(onError)](std::exception_ptr error) { onError(ErrorLog::describe(error)); });
}

// Listed names get their word boundaries back: "IFCWALLSTANDARDCASE" gives "IfcWallStandardCase".
// Any other name is treated as one word, so "IFCWALL" gives "IfcWall" and "IFCSOLARDEVICE" gives
// "IfcSolardevice". The prefix is recognised in upper case only.
QString IfcModelReader::pretty(const QString& upperName)
{
    const QString rest = upperName.startsWith(QStringLiteral("IFC")) ? upperName.mid(3) : upperName;
    const auto camel = camelNames().constFind(rest);
    if (camel != camelNames().constEnd())
        return QStringLiteral("Ifc") + *camel;
    // Reached for an empty name and for "IFC" alone.
    if (rest.isEmpty())
        return QStringLiteral("Ifc");
    return QStringLiteral("Ifc") + rest.left(1) + rest.mid(1).toLower();
}

// Zero is tested after rounding, so 0.0004, which rounds to nothing at three decimals, is shown as
// a plain "0".
QString IfcModelReader::formatNumber(double value)
{
    const ZarnDecimal rounded = ZarnDecimal(value).roundTo(3);
    return rounded.isZero() ? QStringLiteral("0") : rounded.toText();
}
