/*
 * Converts the plan viewer state between its in-memory lists and maps and a JSON document. apply
 * decodes the keys into a copy through readers that throw on a wrong container type, then fills in
 * defaults and derived entries and takes the copy over at the end; toJson and write go the other
 * way. The per-plan lists are shared objects, so apply refills existing ones in place while
 * snapshot gives its copy lists of its own. Performance books are handled apart from the rest:
 * apply can be handed a finished shelf, and write asks the shelf for its text.
 */
#include "core/plan/plan_state_document.h"

#include "core/plan/lv_quantity_tools.h"
#include "core/plan/plan_json.h"
#include "core/util/zarn_error.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// Callers pass the top-level key, so a bad value inside a per-plan map is reported under the map's
// name and not under the plan path.
[[noreturn]] void wrongType(std::string_view key)
{
    throw ZarnError(QStringLiteral("Der Planviewer-Zustand enthält unter „%1“ einen Wert des falschen Typs.")
                        .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
}

// The value under key; nullptr when it is absent or null.
const ordered_json* presentValue(const ordered_json& doc, std::string_view key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Absent and null both come back as nullptr, which callers treat as nothing stored; any other
// non-object throws.
const ordered_json* objectAt(const ordered_json& doc, std::string_view key)
{
    const ordered_json* v = presentValue(doc, key);
    if (v && !v->is_object())
        wrongType(key);
    return v;
}

const ordered_json* arrayAt(const ordered_json& doc, std::string_view key)
{
    const ordered_json* v = presentValue(doc, key);
    if (v && !v->is_array())
        wrongType(key);
    return v;
}

QString keyText(const std::string& key)
{
    return ZarnJson::toQString(key);
}

using PlanJson::objectOf;

// The JSON type has no reserve of its own, so the space is reserved on the vector inside it.
ordered_json arrayOf(size_t items)
{
    ordered_json arr = ordered_json::array();
    arr.get_ref<ordered_json::array_t&>().reserve(items);
    return arr;
}

// Each element goes to read, null ones included, and an exception from read abandons the whole
// list.
template <class T, class Read> std::vector<T> readItems(const ordered_json& doc, std::string_view key, Read read)
{
    std::vector<T> items;
    if (const ordered_json* arr = arrayAt(doc, key)) {
        items.reserve(arr->size());
        for (const auto& item : *arr)
            items.push_back(read(item));
    }
    return items;
}

// An object of plan path -> array; a null array is an empty list, every other non-array throws.
template <class T, class Read>
PlanPathMap<PlanList<T>> readListsByPlan(const ordered_json& doc, std::string_view key, Read read)
{
    PlanPathMap<PlanList<T>> map;
    const ordered_json* obj = objectAt(doc, key);
    if (!obj)
        return map;
    for (const auto& [path, value] : obj->items()) {
        // Created before the null check, so a path with a null value still gets an entry holding
        // an empty list.
        PlanList<T> list = makePlanList<T>();
        if (!value.is_null()) {
            if (!value.is_array())
                wrongType(key);
            list->reserve(value.size());
            // read appends to the list itself instead of returning a value, which lets it leave an
            // item out.
            for (const auto& item : value)
                read(*list, item);
        }
        map.insert(keyText(path), std::move(list));
    }
    return map;
}

template <class T> void appendRecord(std::vector<T>& list, const ordered_json& item)
{
    list.push_back(T::fromJson(item));
}

// Undo entries and drags hold the list objects of the maps; a list already stored under a path
// takes the decoded contents in place, so those holders keep acting on the plan's records.
template <class T> void keepListObjects(PlanPathMap<PlanList<T>>& decoded, const PlanPathMap<PlanList<T>>& current)
{
    // Runs over the decoded paths only: a new path keeps its fresh list, and a path found only in
    // current is not carried over.
    for (auto& [path, list] : decoded) {
        const PlanList<T>* existing = current.find(path);
        if (!existing || !*existing || !list || *existing == list)
            continue;
        **existing = std::move(*list);
        // The contents have just been moved out of the decoded list, so the map must now point at
        // the existing object that received them.
        list = *existing;
    }
}

template <class T> ordered_json itemsToJson(const std::vector<T>& items)
{
    ordered_json arr = arrayOf(items.size());
    for (const T& item : items)
        arr.push_back(item.toJson());
    return arr;
}

// Measurements are held by pointer. An empty pointer becomes JSON null, which listsToJson then
// leaves out of the array.
ordered_json itemToJson(const PlanMeasurementPtr& m)
{
    return m ? m->toJson() : ordered_json(nullptr);
}

template <class T> ordered_json itemToJson(const T& record)
{
    return record.toJson();
}

template <class T> ordered_json listsToJson(const PlanPathMap<PlanList<T>>& map)
{
    ordered_json obj = objectOf(map.size());
    for (const auto& [path, list] : map) {
        // A missing list is written as an empty array, so its path survives being saved and read
        // again.
        ordered_json arr = arrayOf(list ? list->size() : 0);
        if (list) {
            for (const T& item : *list) {
                ordered_json j = itemToJson(item);
                if (!j.is_null())
                    arr.push_back(std::move(j));
            }
        }
        obj[ZarnJson::toStd(path)] = std::move(arr);
    }
    return obj;
}

ordered_json textsToJson(const QStringList& texts)
{
    ordered_json arr = arrayOf(size_t(texts.size()));
    for (const QString& t : texts)
        arr.push_back(ZarnJson::str(t));
    return arr;
}

ordered_json textMapToJson(const PlanPathMap<QString>& map)
{
    ordered_json obj = objectOf(map.size());
    for (const auto& [path, text] : map)
        obj[ZarnJson::toStd(path)] = ZarnJson::str(text);
    return obj;
}

QStringList readTexts(const ordered_json& doc, std::string_view key)
{
    QStringList texts;
    // Elements that are not text are skipped without an error: ["a", 3] yields just "a". Only a
    // wrong type of the list itself throws.
    if (const ordered_json* arr = arrayAt(doc, key))
        for (const auto& item : *arr)
            if (item.is_string())
                texts << ZarnJson::toQString(item.get_ref<const std::string&>());
    return texts;
}

// Every JSON value as text: texts as they are, anything else in its JSON form.
QString anyText(const ordered_json& value)
{
    if (value.is_string())
        return ZarnJson::toQString(value.get_ref<const std::string&>());
    return ZarnJson::writeString(value);
}

// A bool, real or text under key; nullopt when absent or null, any other type throws.
template <class T> std::optional<T> readScalar(const ordered_json& doc, std::string_view key)
{
    const ordered_json* v = presentValue(doc, key);
    if (!v)
        return std::nullopt;
    // Decided at compile time, so each instance holds just the return that fits T. A type other
    // than bool or double lands in the text branch.
    if constexpr (std::is_same_v<T, bool>) {
        if (!v->is_boolean())
            wrongType(key);
        return v->get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        // Whole numbers pass as well, so a stored 5 reads as 5.0.
        if (!v->is_number())
            wrongType(key);
        return v->get<double>();
    } else {
        if (!v->is_string())
            wrongType(key);
        return ZarnJson::toQString(v->get_ref<const std::string&>());
    }
}

std::optional<bool> readFlag(const ordered_json& doc, std::string_view key)
{
    return readScalar<bool>(doc, key);
}

// The colour is a qint64 because values such as 0xFFC58A4A lie above the signed 32-bit range. The
// same colour serves both colour fields.
QuantityTool tool(QString id, QString name, PlanTool kind, QString unit, QString group, qint64 color,
                  AreaFillPattern pattern)
{
    QuantityTool t;
    t.id = std::move(id);
    t.name = std::move(name);
    t.tool = kind;
    t.unit = std::move(unit);
    t.group = std::move(group);
    t.colorValue = color;
    t.fillColorValue = color;
    t.fillPattern = pattern;
    return t;
}

} // namespace

std::vector<QuantityTool> PlanStateDocument::defaultQuantityTools()
{
    const QString floors = QStringLiteral("Bodenbeläge");
    return {
        tool(QStringLiteral("floor_parquet"), QStringLiteral("Parkett"), PlanTool::area, QStringLiteral("m²"), floors,
             0xFFC58A4A, AreaFillPattern::diagonal),
        tool(QStringLiteral("floor_tiles"), QStringLiteral("Fliesen"), PlanTool::area, QStringLiteral("m²"), floors,
             0xFF4F81BD, AreaFillPattern::cross),
        tool(QStringLiteral("floor_carpet"), QStringLiteral("Teppich"), PlanTool::area, QStringLiteral("m²"), floors,
             0xFF8E6BBE, AreaFillPattern::dots),
        tool(QStringLiteral("drywall_wall"), QStringLiteral("GK-Wand"), PlanTool::length, QStringLiteral("m"),
             QStringLiteral("Trockenbau"), 0xFF2E7D32, AreaFillPattern::transparent),
        tool(QStringLiteral("doors"), QStringLiteral("Türen"), PlanTool::count, QStringLiteral("Stk."),
             QStringLiteral("Bauteile"), 0xFFD32F2F, AreaFillPattern::transparent),
    };
}

QString PlanStateDocument::activeSelectedScale() const
{
    // The index is -1 while no plan is open, so the range is tested before the path is looked up.
    // Without an open plan or a stored scale the fallback below applies.
    if (activePdfIndex >= 0 && activePdfIndex < openPdfPaths.size())
        if (const QString* scale = selectedScaleByPlan.find(openPdfPaths[activePdfIndex]))
            return *scale;
    return QStringLiteral("1:100");
}

// Returns true only when the number was added. A blank number, or one already listed for the plan,
// leaves the state unchanged.
bool PlanStateDocument::markStampRoomTaken(const QString& planPath, const QString& number)
{
    // The trimmed lower-case form is also what gets stored: " A12 " is listed as "a12".
    const QString key = number.trimmed().toLower();
    if (key.isEmpty())
        return false;
    // The stored contours find a plan's numbers the same way, ignoring case and slash direction.
    const auto samePlan = [](QString a, QString b) {
        // Both paths are taken by value because replace changes the string it is called on.
        return a.replace(QLatin1Char('/'), QLatin1Char('\\'))
                   .compare(b.replace(QLatin1Char('/'), QLatin1Char('\\')), Qt::CaseInsensitive) == 0;
    };
    // The exact path is tried first; the loop then looks for another spelling of it and ends
    // through its own condition once one is found.
    QStringList* numbers = importedStampRoomsByPlan.find(planPath);
    for (auto it = importedStampRoomsByPlan.begin(); !numbers && it != importedStampRoomsByPlan.end(); ++it)
        if (samePlan(it->first, planPath))
            numbers = &it->second;
    // A new entry is created only when no spelling matched, so one plan does not end up with two
    // lists.
    if (!numbers)
        numbers = &importedStampRoomsByPlan[planPath];
    // Listed numbers are lowered before comparing because apply takes them over as stored,
    // capitals included. That is also why this is a full scan and not a binary search.
    for (const QString& listed : *numbers)
        if (listed.toLower() == key)
            return false;
    // The list is kept in ascending order, as the import writes it.
    numbers->insert(std::lower_bound(numbers->begin(), numbers->end(), key), key);
    return true;
}

ordered_json PlanStateDocument::toJson() const
{
    ordered_json j = toJsonWithoutBooks();
    // Replaces the empty array set by toJsonWithoutBooks; the key keeps its place in the output
    // because the JSON object is ordered.
    j["performanceBooks"] = itemsToJson(performanceBooks.books());
    return j;
}

PlanStateWrite PlanStateWrite::of(ordered_json document)
{
    PlanStateWrite w;
    // Both texts have to be written before the document is moved into the result.
    w.compact = ZarnJson::writeUtf8(document);
    w.indented = ZarnJson::writeUtf8(document, ZarnJson::Style::indented);
    w.document = std::move(document);
    return w;
}

PlanStateWrite PlanStateDocument::write() const
{
    PlanStateWrite w;
    w.document = toJsonWithoutBooks();
    // The callback supplies the shelf's text for performanceBooks, so the books are not turned
    // into JSON values here. The document member keeps its empty performanceBooks array; the books
    // go into the two texts alone.
    const auto text = [this, &w](ZarnJson::Style style) {
        const std::string written =
            ZarnJson::writeObject(w.document, style, [this, style](const std::string& key) -> const std::string* {
                return key == "performanceBooks" ? &performanceBooks.written(style) : nullptr;
            });
        return QByteArray(written.data(), qsizetype(written.size()));
    };
    w.compact = text(ZarnJson::Style::compact);
    w.indented = text(ZarnJson::Style::indented);
    return w;
}

namespace {

template <class T> void copyLists(PlanPathMap<PlanList<T>>& map)
{
    for (auto& [path, list] : map) {
        if (!list)
            continue;
        // The new list still holds the same measurement pointers as the old one, so measurements
        // need the extra copy below. Other records are copied by value with the list.
        list = makePlanList<T>(*list);
        if constexpr (std::is_same_v<T, PlanMeasurementPtr>)
            for (PlanMeasurementPtr& m : *list)
                if (m)
                    m = m->copy();
    }
}

} // namespace

PlanStateDocument PlanStateDocument::snapshot() const
{
    // A plain copy still shares the list objects, so an edit in one document would show in the
    // other. Each map of shared lists has to pass through copyLists; a new map of that kind must
    // be added here and to the keepListObjects calls in apply.
    PlanStateDocument copy = *this;
    copyLists(copy.measurementsByPlan);
    copyLists(copy.localScaleRegionsByPlan);
    copyLists(copy.markupsByPlan);
    copyLists(copy.adjustmentsByPlan);
    copyLists(copy.projectObjectsByPlan);
    copyLists(copy.roomsByPlan);
    return copy;
}

ordered_json PlanStateDocument::toJsonWithoutBooks() const
{
    // 39 is the number of keys set below. They appear in the output in the order they are first
    // set.
    ordered_json j = objectOf(39);
    j["version"] = version;
    j["schemaVersion"] = schemaVersion;
    j["constructionCoreVersion"] = constructionCoreVersion;
    j["roomCoreVersion"] = roomCoreVersion;
    j["performanceBookCoreVersion"] = performanceBookCoreVersion;
    j["projectDisplayName"] = ZarnJson::str(projectDisplayName);
    j["projectStandardProfile"] = projectStandardProfile.toJson();
    // Derived from the active plan and not stored as a field. On reading, apply uses it as the
    // scale for open plans that have none of their own.
    j["selectedScale"] = ZarnJson::str(activeSelectedScale());
    j["selectedScaleByPlan"] = textMapToJson(selectedScaleByPlan);
    j["scaleSourceByPlan"] = textMapToJson(scaleSourceByPlan);
    j["leftPanelVisible"] = leftPanelVisible;
    j["showToolbarLabels"] = showToolbarLabels;
    j["showQuantityLegend"] = showQuantityLegend;
    j["rightPanelVisible"] = rightPanelVisible;
    j["bottomPanelVisible"] = bottomPanelVisible;
    j["bottomPanelHeight"] = bottomPanelHeight;
    j["planFocusMode"] = planFocusMode;
    j["focusRestoreLeftPanel"] = focusRestoreLeftPanel;
    j["focusRestoreRightPanel"] = focusRestoreRightPanel;
    j["openPdfPaths"] = textsToJson(openPdfPaths);
    j["openPdfNames"] = textsToJson(openPdfNames);
    j["activePdfIndex"] = activePdfIndex;

    // The sum is an upper bound, since a path may have both a zoom and a centre. A path with only
    // one of them gets a partial object, which apply accepts.
    ordered_json views = objectOf(zoomByPlan.size() + centerByPlan.size());
    for (const auto& [path, zoom] : zoomByPlan)
        views[ZarnJson::toStd(path)]["zoom"] = zoom;
    for (const auto& [path, center] : centerByPlan) {
        ordered_json& view = views[ZarnJson::toStd(path)];
        view["centerX"] = center.x();
        view["centerY"] = center.y();
    }
    j["planViewStates"] = std::move(views);

    j["quantityTools"] = itemsToJson(quantityTools);
    // The map's path is not written beside the record, because apply takes the key from the
    // record's own path.
    ordered_json records = arrayOf(planRecords.size());
    for (const auto& [path, record] : planRecords)
        records.push_back(record.toJson());
    j["planRecords"] = std::move(records);
    j["lvPositions"] = itemsToJson(lvPositions);
    // Holds the key's place in the order: toJson overwrites it and write substitutes the shelf's
    // text for it.
    j["performanceBooks"] = ordered_json::array();
    j["measurementsByPlan"] = listsToJson(measurementsByPlan);
    // calibratedScaleByPlan is not written, as apply rebuilds it from the scale factors in these
    // calibrations.
    ordered_json calibrations = objectOf(calibrationsByPlan.size());
    for (const auto& [path, calibration] : calibrationsByPlan)
        calibrations[ZarnJson::toStd(path)] = calibration.toJson();
    j["calibrations"] = std::move(calibrations);
    j["localScaleRegionsByPlan"] = listsToJson(localScaleRegionsByPlan);
    j["markupsByPlan"] = listsToJson(markupsByPlan);
    j["adjustmentsByPlan"] = listsToJson(adjustmentsByPlan);
    j["revisionLinks"] = itemsToJson(revisionLinks);
    j["projectObjectsByPlan"] = listsToJson(projectObjectsByPlan);
    j["quantityTransfers"] = itemsToJson(quantityTransfers);
    j["quantitySourceLinks"] = itemsToJson(quantitySourceLinks);
    j["roomLvAssignments"] = itemsToJson(roomLvAssignments);
    j["roomsByPlan"] = listsToJson(roomsByPlan);
    ordered_json stamps = objectOf(importedStampRoomsByPlan.size());
    for (const auto& [path, keys] : importedStampRoomsByPlan)
        stamps[ZarnJson::toStd(path)] = textsToJson(keys);
    j["importedStampRoomsByPlan"] = std::move(stamps);
    return j;
}

// Adds an assignment for each room link that has none for the same room, metric and position. The
// links stay as they are, and the result is the number of assignments added.
int PlanStateDocument::migrateRoomLvAssignments(std::vector<RoomLvAssignment>& assignments,
                                                const std::vector<QuantitySourceLink>& links)
{
    const auto keyOf = [](const QString& room, const QString& metric, const QString& lv) {
        return room + QStringLiteral("::") + metric + QStringLiteral("::") + lv;
    };
    QSet<QString> known;
    for (const RoomLvAssignment& a : assignments)
        known.insert(keyOf(a.roomId, a.metric, a.lvPositionId));

    int migrated = 0;
    for (const QuantitySourceLink& link : links) {
        if (link.sourceKind != QuantitySourceKind::room)
            continue;
        // The source id splits at its first bar: "r1|area" gives room "r1" and metric "area". Ids
        // without a bar, or with nothing before or after it, such as "|area" and "r1|", are
        // skipped.
        const qsizetype bar = link.sourceId.indexOf(QLatin1Char('|'));
        if (bar <= 0 || bar >= link.sourceId.size() - 1)
            continue;
        const QString room = link.sourceId.left(bar);
        const QString metric = link.sourceId.mid(bar + 1);
        const QString key = keyOf(room, metric, link.lvPositionId);
        if (known.contains(key))
            continue;
        // Remembered at once, so a second link for the same three values adds nothing, and a
        // repeated run over the result finds nothing left to migrate.
        known.insert(key);
        RoomLvAssignment a;
        // The running count keeps ids apart when several links share a creation time: they end in
        // _0, _1 and so on.
        a.id = QStringLiteral("rlv_migrated_%1_%2").arg(link.createdAt.microsSinceEpoch()).arg(migrated);
        a.roomId = room;
        a.metric = metric;
        a.lvPositionId = link.lvPositionId;
        a.createdAt = link.createdAt;
        assignments.push_back(std::move(a));
        ++migrated;
    }
    return migrated;
}

PerformanceBookShelf PlanStateDocument::readBooks(const ordered_json& doc)
{
    return PerformanceBookShelf(readItems<PerformanceBook>(doc, "performanceBooks", PerformanceBook::fromJson));
}

// Returns the number of migrated room assignments. When a shelf is passed in, the document's own
// performanceBooks are neither read nor checked.
int PlanStateDocument::apply(const ordered_json& doc, const PerformanceBookShelf* books)
{
    if (!doc.is_object())
        throw ZarnError(QStringLiteral("Der Planviewer-Zustand ist kein JSON-Objekt."));

    // Everything is decoded into a copy first, so a failure changes no field.
    PlanStateDocument next = *this;

    next.openPdfPaths = readTexts(doc, "openPdfPaths");
    next.openPdfNames = readTexts(doc, "openPdfNames");
    // Tools and records wait in local variables: an empty tool list must not replace the current
    // tools, and the records are filed by path further down.
    auto tools = readItems<QuantityTool>(doc, "quantityTools", QuantityTool::fromJson);
    auto records = readItems<PlanRecord>(doc, "planRecords", PlanRecord::fromJson);
    next.lvPositions = readItems<LvPosition>(doc, "lvPositions", LvPosition::fromJson);

    next.measurementsByPlan =
        readListsByPlan<PlanMeasurementPtr>(doc, "measurementsByPlan", [](auto& list, const ordered_json& item) {
            // A null result from fromJson drops the item, so no empty pointer enters the list.
            if (PlanMeasurementPtr m = PlanMeasurement::fromJson(item))
                list.push_back(std::move(m));
        });
    // The copy still holds the current entries, so maps filled one entry at a time are cleared
    // first. Otherwise plans absent from the document would linger.
    next.calibrationsByPlan.clear();
    next.calibratedScaleByPlan.clear();
    if (const ordered_json* obj = objectAt(doc, "calibrations")) {
        for (const auto& [path, value] : obj->items()) {
            PlanCalibration c = PlanCalibration::fromJson(value);
            // The scale factor is read before the calibration is moved into its map on the next
            // line.
            next.calibratedScaleByPlan.insert(keyText(path), c.scaleFactor);
            next.calibrationsByPlan.insert(keyText(path), std::move(c));
        }
    }
    next.localScaleRegionsByPlan =
        readListsByPlan<LocalScaleRegion>(doc, "localScaleRegionsByPlan", appendRecord<LocalScaleRegion>);

    // Values that are not text starting with "1:" are ignored. An open plan without an accepted
    // scale then gets the general selectedScale further down.
    next.selectedScaleByPlan.clear();
    if (const ordered_json* obj = objectAt(doc, "selectedScaleByPlan"))
        for (const auto& [path, value] : obj->items())
            if (value.is_string() && value.get_ref<const std::string&>().starts_with("1:"))
                next.selectedScaleByPlan.insert(keyText(path),
                                                ZarnJson::toQString(value.get_ref<const std::string&>()));
    next.scaleSourceByPlan.clear();
    if (const ordered_json* obj = objectAt(doc, "scaleSourceByPlan"))
        for (const auto& [path, value] : obj->items())
            if (value.is_string())
                next.scaleSourceByPlan.insert(keyText(path), ZarnJson::toQString(value.get_ref<const std::string&>()));

    next.zoomByPlan.clear();
    next.centerByPlan.clear();
    if (const ordered_json* obj = objectAt(doc, "planViewStates")) {
        for (const auto& [path, view] : obj->items()) {
            if (view.is_null())
                continue;
            // A view that is not an object throws, but a bad zoom or centre inside it is just
            // ignored. A zoom must be above zero, and a centre needs both coordinates.
            if (!view.is_object())
                wrongType("planViewStates");
            const auto zoom = view.find("zoom");
            if (zoom != view.end() && zoom->is_number() && zoom->get<double>() > 0)
                next.zoomByPlan.insert(keyText(path), zoom->get<double>());
            const auto x = view.find("centerX");
            const auto y = view.find("centerY");
            if (x != view.end() && y != view.end() && x->is_number() && y->is_number())
                next.centerByPlan.insert(keyText(path), QPointF(x->get<double>(), y->get<double>()));
        }
    }

    next.markupsByPlan = readListsByPlan<PlanMarkup>(doc, "markupsByPlan", appendRecord<PlanMarkup>);
    next.adjustmentsByPlan =
        readListsByPlan<QuantityAdjustment>(doc, "adjustmentsByPlan", appendRecord<QuantityAdjustment>);
    next.revisionLinks = readItems<PlanRevisionLink>(doc, "revisionLinks", PlanRevisionLink::fromJson);
    next.projectObjectsByPlan =
        readListsByPlan<PlanProjectObject>(doc, "projectObjectsByPlan", appendRecord<PlanProjectObject>);
    next.quantityTransfers =
        readItems<QuantityTransferRecord>(doc, "quantityTransfers", QuantityTransferRecord::fromJson);
    next.quantitySourceLinks = readItems<QuantitySourceLink>(doc, "quantitySourceLinks", QuantitySourceLink::fromJson);
    next.roomLvAssignments = readItems<RoomLvAssignment>(doc, "roomLvAssignments", RoomLvAssignment::fromJson);
    // Needs both lists decoded, because it compares the links with the assignments already
    // present.
    const int migrated = migrateRoomLvAssignments(next.roomLvAssignments, next.quantitySourceLinks);

    next.roomsByPlan = readListsByPlan<ZarnRoom>(doc, "roomsByPlan", appendRecord<ZarnRoom>);
    next.performanceBooks = books ? *books : readBooks(doc);
    const ordered_json* profile = presentValue(doc, "projectStandardProfile");
    // A document without a profile resets it to the default instead of keeping the current one.
    next.projectStandardProfile = profile ? ProjectStandardProfile::fromJson(*profile) : ProjectStandardProfile{};

    if (const auto name = readScalar<QString>(doc, "projectDisplayName"))
        next.projectDisplayName = *name;
    // Panel settings missing from the document keep their current values, whereas the three focus
    // settings below fall back to fixed defaults.
    next.leftPanelVisible = readFlag(doc, "leftPanelVisible").value_or(leftPanelVisible);
    next.showToolbarLabels = readFlag(doc, "showToolbarLabels").value_or(showToolbarLabels);
    next.showQuantityLegend = readFlag(doc, "showQuantityLegend").value_or(showQuantityLegend);
    next.rightPanelVisible = readFlag(doc, "rightPanelVisible").value_or(rightPanelVisible);
    next.bottomPanelVisible = readFlag(doc, "bottomPanelVisible").value_or(bottomPanelVisible);
    next.bottomPanelHeight = readScalar<double>(doc, "bottomPanelHeight").value_or(bottomPanelHeight);
    next.planFocusMode = readFlag(doc, "planFocusMode").value_or(false);
    next.focusRestoreLeftPanel = readFlag(doc, "focusRestoreLeftPanel").value_or(true);
    next.focusRestoreRightPanel = readFlag(doc, "focusRestoreRightPanel").value_or(true);

    const std::optional<double> index = readScalar<double>(doc, "activePdfIndex");
    if (next.openPdfPaths.isEmpty()) {
        next.activePdfIndex = -1;
    } else {
        const double last = static_cast<double>(next.openPdfPaths.size() - 1);
        // Clamped while still a double, so a huge index cannot overflow the cast. With three plans
        // open, 7.9 becomes 2, -4 becomes 0, and a missing index becomes 0.
        next.activePdfIndex = static_cast<int>(std::clamp(std::trunc(index.value_or(0)), 0.0, last));
    }

    // Runs after the stored scales and open paths are read, so it fills gaps only and does not
    // override a plan's own scale.
    const QString selectedScale = readScalar<QString>(doc, "selectedScale").value_or(QStringLiteral("1:100"));
    for (const QString& path : next.openPdfPaths)
        if (!next.selectedScaleByPlan.contains(path))
            next.selectedScaleByPlan.insert(path, selectedScale);

    if (!tools.empty())
        next.quantityTools = std::move(tools);
    next.planRecords.clear();
    for (PlanRecord& r : records) {
        // The path is copied first because the record is moved away in the insert that uses it as
        // key.
        const QString path = r.path;
        next.planRecords.insert(path, std::move(r));
    }
    // Has to follow the replacement of quantityTools, which would otherwise discard what the sync
    // did to the tools.
    for (const LvPosition& p : next.lvPositions)
        next.syncLvQuantityTool(p);

    next.importedStampRoomsByPlan.clear();
    if (const ordered_json* obj = objectAt(doc, "importedStampRoomsByPlan")) {
        for (const auto& [path, keys] : obj->items()) {
            QStringList texts;
            if (!keys.is_null()) {
                if (!keys.is_array())
                    wrongType("importedStampRoomsByPlan");
                // Values that are not text are kept here, unlike in readTexts: the number 12
                // becomes "12".
                for (const auto& k : keys)
                    texts << anyText(k);
            }
            next.importedStampRoomsByPlan.insert(keyText(path), std::move(texts));
        }
    }

    // From here on the current lists are changed in place through the shared objects. Decoding
    // that can reject the document must stay above this point, or a failure would leave the state
    // half replaced.
    keepListObjects(next.measurementsByPlan, measurementsByPlan);
    keepListObjects(next.localScaleRegionsByPlan, localScaleRegionsByPlan);
    keepListObjects(next.markupsByPlan, markupsByPlan);
    keepListObjects(next.adjustmentsByPlan, adjustmentsByPlan);
    keepListObjects(next.projectObjectsByPlan, projectObjectsByPlan);
    keepListObjects(next.roomsByPlan, roomsByPlan);
    *this = std::move(next);
    return migrated;
}

PlanStateDocument PlanStateDocument::fromJson(const ordered_json& document)
{
    // Starts from a default document, so settings missing from the JSON keep their initial values.
    // The migration count is dropped.
    PlanStateDocument d;
    d.apply(document);
    return d;
}

void PlanStateDocument::syncLvQuantityTool(const LvPosition& position)
{
    LvQuantityTools::sync(quantityTools, position);
}
