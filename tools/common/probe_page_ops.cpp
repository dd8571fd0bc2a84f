// The table of page operations: one line adds one. A record argument is the selected record, a
// plan's the active plan.
#include "probe_page_ops.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/plan/markup_list.h"
#include "core/plan/plan_enums.h"
#include "core/plans/door_schedule_import.h"
#include "core/util/zarn_error.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace {

// Runs one operation of the plan page from a text of the form "member" or "member:argument". The
// text is split at its first colon, the member is looked up in a constant table, and the entry
// found gets the page and the rest of the text. The entries turn that rest, or the current
// selection, into the enum, number, point or record the page's controllers take; the helpers for
// this throw a ZarnError when nothing fits, so a failed lookup ends the operation before its
// controller is called. Replacing one key of the saved state is a separate path past the table.
// Nothing is remembered here between calls.
struct Op {
    // The name as it stands before the colon of a call. It is compared and listed as Latin-1, so
    // an entry's name has to stay within that character set.
    const char* member;
    // The argument is the text after the first colon, or an empty string when the call has none;
    // entries without a use for it leave the parameter unnamed. It is a temporary that lives until
    // the entry returns, so work that goes on later needs its own copy.
    std::function<void(PlanViewerPage& page, const QString& argument)> run;
};

// Hands out a reference, so what the helpers and entries do through it acts on the page's own
// session and not on a copy.
PlanViewerSession& session(PlanViewerPage& page)
{
    return page.session();
}

// Turns "no active plan" into an error, so an entry can pass the result straight on without a
// check. The record is returned by value: it stays usable if the operation changes the document's
// plans, but changing it changes nothing in the document.
PlanRecord activePlan(PlanViewerPage& page)
{
    const std::optional<PlanRecord> record = session(page).document().activePlanRecord();
    if (!record)
        throw ZarnError(QStringLiteral("Es ist kein Plan geöffnet."));
    return *record;
}

// The result is never null, which lets callers dereference it at once. It is a shared pointer, so
// the measurement stays alive while the caller holds it; in a table entry the temporary lasts
// until the whole call expression is done.
PlanMeasurementPtr selectedMeasurement(PlanViewerPage& page)
{
    PlanMeasurementPtr measurement = session(page).selectedMeasurement();
    if (!measurement)
        throw ZarnError(QStringLiteral("Es ist keine Messung ausgewählt."));
    return measurement;
}

// Held by the caller while the operation runs, which may replace the record in its list.
std::shared_ptr<AreaMeasurement> selectedArea(PlanViewerPage& page)
{
    // selectedMeasurement has already thrown when nothing is selected, so a null here can only
    // mean that the selected measurement is of another kind. The cast shares ownership with the
    // original pointer, which keeps the area alive for callers that pass it on as a reference.
    auto area = std::dynamic_pointer_cast<AreaMeasurement>(selectedMeasurement(page));
    if (!area)
        throw ZarnError(QStringLiteral("Die ausgewählte Messung ist keine Fläche."));
    return area;
}

// Returns a copy of the id, so the text stays valid even if the operation it is passed to changes
// the selection.
QString selectedMarkupId(PlanViewerPage& page)
{
    const std::optional<QString> id = session(page).selection().selectedMarkupId;
    if (!id)
        throw ZarnError(QStringLiteral("Es ist kein Markup ausgewählt."));
    return *id;
}

// Returns the object by value, or throws when none is selected. Editing, deleting, commenting and
// attaching all start from this copy, so these operations need a selection first, for example
// through selectProjectObject.
PlanProjectObject selectedObject(PlanViewerPage& page)
{
    const std::optional<PlanProjectObject> object = session(page).selectedProjectObject();
    if (!object)
        throw ZarnError(QStringLiteral("Es ist kein Vorgang ausgewählt."));
    return *object;
}

// The object of any plan by its display id ("M-0007").
PlanProjectObject objectByDisplayId(PlanViewerPage& page, const QString& displayId)
{
    // The display id is asked from the document for each object and compared exactly, so "m-0007"
    // does not find "M-0007". The first match is returned as a copy, whichever plan it lies on.
    for (const PlanProjectObject& object : session(page).document().allProjectObjects())
        if (session(page).document().objectDisplayId(object) == displayId)
            return object;
    throw ZarnError(QStringLiteral("Es gibt keinen Vorgang „%1“.").arg(displayId));
}

// Returns a copy of the selected room or throws, so the room operations built on it run with a
// room at hand. The capture and recognition entries do not come through here, as they need no
// selection.
ZarnRoom selectedRoom(PlanViewerPage& page)
{
    const std::optional<ZarnRoom> room = session(page).selectedRoom();
    if (!room)
        throw ZarnError(QStringLiteral("Es ist kein Raum ausgewählt."));
    return *room;
}

// Gives the argument back unchanged when it is one of the known section keys. The comparison is
// exact: "rooms" passes, while "Rooms" or an empty text throws before the section is set.
QString quantitySection(const QString& argument)
{
    // Built once, on the first call. The same list checks the argument and fills the error
    // message, so a section added here is accepted and named in the message at once.
    static const QStringList keys{QStringLiteral("measurements"), QStringLiteral("rooms"), QStringLiteral("lv"),
                                  QStringLiteral("markups")};
    if (!keys.contains(argument))
        throw ZarnError(
            QStringLiteral("„%1“ ist kein Bereich der Mengen (%2).").arg(argument, keys.join(QStringLiteral(", "))));
    return argument;
}

// A record named by its id in the argument.
LvPosition lvPosition(PlanViewerPage& page, const QString& id)
{
    // The document hands out a pointer to its own position, null for an unknown id. The position
    // is copied on return, so an operation that edits or deletes it does not work on a reference
    // into the list it is changing.
    const LvPosition* position = session(page).document().lvById(id);
    if (!position)
        throw ZarnError(QStringLiteral("Es gibt keine LV-Position „%1“.").arg(id));
    return *position;
}

// Looks in the presets of the page state, not in the document's data. The match is returned by
// value, so renaming or deleting the preset cannot pull it away from under the caller.
MarkupPreset markupPreset(PlanViewerPage& page, const QString& id)
{
    for (const MarkupPreset& preset : session(page).state().markupPresets)
        if (preset.id == id)
            return preset;
    throw ZarnError(QStringLiteral("Es gibt keine Vorlage „%1“.").arg(id));
}

// The counterpart of markupPreset for the tools stored in the document's data. It also matches the
// id exactly and returns a copy, which editing, duplicating, deleting and activating a tool then
// receive.
QuantityTool quantityTool(PlanViewerPage& page, const QString& id)
{
    for (const QuantityTool& tool : session(page).document().data().quantityTools)
        if (tool.id == id)
            return tool;
    throw ZarnError(QStringLiteral("Es gibt kein Mengenwerkzeug „%1“.").arg(id));
}

// An empty argument means false, so "addQuantityAdjustment" passes false and
// "addQuantityAdjustment:subtract" passes true. Any other text throws; a misspelt word would
// otherwise count as false and give an adjustment of the wrong kind.
bool subtractFlag(const QString& argument)
{
    if (argument.isEmpty())
        return false;
    if (argument == QLatin1String("subtract"))
        return true;
    throw ZarnError(QStringLiteral("„%1“ ist nicht „subtract“.").arg(argument));
}

// Reads a decimal integer. An empty text, "1.5" and a value too large for an int all clear ok and
// throw, so a 0 returned here was really given as 0. The range is not checked: "-1" is returned as
// -1.
int number(const QString& argument)
{
    bool ok = false;
    const int value = argument.toInt(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("„%1“ ist keine ganze Zahl.").arg(argument));
    return value;
}

// The markup list row of the active plan with the id.
MarkupListEntry markupListEntry(PlanViewerPage& page, const QString& id)
{
    // Searches the rows that exportMarkupList is given as well, so an id counts only while the
    // list has a row for it. The row is copied, because the list belongs to this loop and the
    // caller uses the row after it.
    for (const MarkupListEntry& entry : session(page).markups().markupListEntries())
        if (entry.id == id)
            return entry;
    throw ZarnError(QStringLiteral("Die Markup-Liste hat keine Zeile „%1“.").arg(id));
}

// The enum type is deduced from the parser: passing parsePlanTool alone decides what E is, so a
// call names no type. An enum used here needs a parser that returns an optional and a
// PlanEnumTraits entry with its type name, or the call does not compile.
template <class E> E enumValue(const QString& argument, std::optional<E> (*parse)(const QString&))
{
    const std::optional<E> value = parse(argument);
    // The type name is passed with its length, so the conversion does not rely on a terminating
    // zero behind it.
    if (!value)
        throw ZarnError(QStringLiteral("„%1“ ist kein Wert von %2.")
                            .arg(argument, QString::fromLatin1(PlanEnumTraits<E>::typeName.data(),
                                                               qsizetype(PlanEnumTraits<E>::typeName.size()))));
    return *value;
}

// "member=value": one member of the current drawing style, set as the settings bar sets it.
void setDrawingStyle(PlanViewerPage& page, const QString& argument)
{
    // The split is at the first "=", and spaces around both sides are dropped: "lineWidth = 2.5"
    // gives "lineWidth" and "2.5". Later "=" signs stay in the value. Without any "=" the whole
    // text is the member and the value is empty, so "snapEnabled" alone switches snapping on, as
    // its value is not "false".
    const QString member = argument.section(QLatin1Char('='), 0, 0).trimmed();
    const QString text = argument.section(QLatin1Char('='), 1).trimmed();
    // Parses the value only when a branch below calls it, so a text that is no number matters only
    // to members that need one. The decimal sign is the point in any locale; "2,5" throws. The
    // size of the number is not checked.
    auto real = [&] {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("„%1“ ist keine Zahl.").arg(text));
        return value;
    };
    // Accepts a hex text with "0x" or "0X" in front, or a plain decimal number. Other notations
    // such as "#1565C0" throw.
    auto color = [&] {
        bool ok = false;
        const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        // The prefix is cut off before reading with base 16. The result has 64 bits because a
        // colour with its top byte set does not fit a signed int: 0xFF1565C0 is 4279592384, above
        // the limit of 2147483647.
        const qint64 value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("„%1“ ist keine Farbe wie 0xFF1565C0.").arg(text));
        return value;
    };
    // Holds the setter the chosen branch builds; each lambda has its own type, so a std::function
    // is needed to carry any of them. The values are parsed in the captures, that is when the
    // branch is taken and not when the setter runs later. The last branch throws, so the setter is
    // never empty after the chain. A new style member needs a branch here.
    std::function<void(PlanViewerPageState&)> change;
    if (member == QLatin1String("colorValue"))
        change = [v = color()](PlanViewerPageState& s) { s.colorValue = v; };
    else if (member == QLatin1String("fillColorValue"))
        change = [v = color()](PlanViewerPageState& s) { s.fillColorValue = v; };
    else if (member == QLatin1String("lineStyle"))
        change = [v = enumValue(text, parseMeasurementLineStyle)](PlanViewerPageState& s) { s.lineStyle = v; };
    else if (member == QLatin1String("fillPattern"))
        change = [v = enumValue(text, parseAreaFillPattern)](PlanViewerPageState& s) { s.fillPattern = v; };
    else if (member == QLatin1String("lineWidth"))
        change = [v = real()](PlanViewerPageState& s) { s.lineWidth = v; };
    else if (member == QLatin1String("labelFontSize"))
        change = [v = real()](PlanViewerPageState& s) { s.labelFontSize = v; };
    else if (member == QLatin1String("strokeOpacity"))
        change = [v = real()](PlanViewerPageState& s) { s.strokeOpacity = v; };
    else if (member == QLatin1String("fillOpacity"))
        change = [v = real()](PlanViewerPageState& s) { s.fillOpacity = v; };
    else if (member == QLatin1String("imageScale"))
        change = [v = real()](PlanViewerPageState& s) { s.imageScale = v; };
    else if (member == QLatin1String("startSymbol"))
        change = [v = enumValue(text, parseEndpointSymbol)](PlanViewerPageState& s) { s.startSymbol = v; };
    else if (member == QLatin1String("endSymbol"))
        change = [v = enumValue(text, parseEndpointSymbol)](PlanViewerPageState& s) { s.endSymbol = v; };
    else if (member == QLatin1String("countSymbol"))
        change = [v = enumValue(text, parseCountSymbol)](PlanViewerPageState& s) { s.countSymbol = v; };
    else if (member == QLatin1String("snapEnabled"))
        change = [v = text != QLatin1String("false")](PlanViewerPageState& s) { s.snapEnabled = v; };
    else
        throw ZarnError(QStringLiteral("„%1“ ist kein Wert des Zeichenstils.").arg(member));
    // Reached only with a known member and a value that was read without error, so a rejected
    // argument leaves the drawing style as it was.
    session(page).changeDrawingStyle(change);
}

// Comma-separated numbers, at least `count` of them; what follows them is returned as the rest.
QList<double> numbers(const QString& argument, int count, QString* rest = nullptr)
{
    // Empty parts keep their place, so the first count parts are the number positions and whatever
    // lies behind them is the rest, even where two commas follow each other.
    const QStringList parts = argument.split(QLatin1Char(','));
    QList<double> values;
    for (int i = 0; i < count && i < parts.size(); ++i) {
        bool ok = false;
        values.append(parts[i].trimmed().toDouble(&ok));
        if (!ok)
            break;
    }
    // Too few parts throw for every caller. Surplus parts throw only when the caller passes no
    // rest: "1,2,3" is refused by documentPoint, while createObject takes the third part as the
    // type.
    if (values.size() != count || (!rest && parts.size() > count))
        throw ZarnError(QStringLiteral("„%1“ sind nicht %2 Zahlen, durch Kommas getrennt.").arg(argument).arg(count));
    // The remaining parts are joined with commas again, so a rest that contains commas comes back
    // whole. For "10,20,defect" and a count of 2 it is "defect"; with exactly count parts it is
    // empty, which capture reads as "no kind given".
    if (rest)
        *rest = parts.mid(count).join(QLatin1Char(','));
    return values;
}

// "x,y" in document units.
QPointF documentPoint(const QString& argument)
{
    // numbers returns exactly two values or throws, so both indexes exist. As the comma separates
    // the coordinates, fractions are written with a point: "10.5,20" is the point (10.5, 20).
    const QList<double> v = numbers(argument, 2);
    return QPointF(v[0], v[1]);
}

// The active plan's path.
QString activePlanPath(PlanViewerPage& page)
{
    // The title block operations take the plan by its path instead of its record. The path is
    // copied, so it stays the same for the operation even if another plan becomes active
    // meanwhile.
    const std::optional<QString> path = session(page).document().activePlanPath();
    if (!path)
        throw ZarnError(QStringLiteral("Es ist kein Plan geöffnet."));
    return *path;
}

// "50,100": the candidate denominators of a scale choice.
QList<int> scaleCandidates(const QString& argument)
{
    // Keeps the order and any duplicates of the argument. An empty argument gives an empty list
    // and no error.
    QList<int> candidates;
    // Empty parts are skipped, so "50,,100" and "50,100," both give 50 and 100. Each remaining
    // part is trimmed and has to be a whole number; a single bad one throws and no list is
    // returned.
    for (const QString& part : argument.split(QLatin1Char(','), Qt::SkipEmptyParts))
        candidates << number(part.trimmed());
    return candidates;
}

// "x1,y1,x2,y2[,kind]": the two corners of a capture and its kind, rectangular when not given.
void capture(PlanViewerPage& page, const QString& argument)
{
    // Stays empty when the argument ends after the fourth number. The default is then chosen
    // without asking the parser, so only a kind that was really given can be refused.
    QString kind;
    const QList<double> v = numbers(argument, 4, &kind);
    session(page).markups().capturePlanSelection(QPointF(v[0], v[1]), QPointF(v[2], v[3]),
                                                 kind.isEmpty() ? PlanMarkupKind::screenshotRect
                                                                : enumValue(kind, parsePlanMarkupKind));
}

// "x,y,type": a new object of the type (defect, task, rfi) at the document point.
void createObject(PlanViewerPage& page, const QString& argument)
{
    // Takes what follows the two coordinates: "120,80,defect" gives the point (120, 80) and the
    // type text "defect". Unlike in capture there is no default. The type is parsed while the
    // call's arguments are evaluated, so an unknown one throws before an object is created.
    QString type;
    const QList<double> v = numbers(argument, 2, &type);
    session(page).projectObjects().createProjectObjectAt(QPointF(v[0], v[1]), enumValue(type, parseProjectObjectType));
}

// The argument as one of the markup kinds an arming operation accepts.
PlanMarkupKind kindAmong(const QString& argument, std::initializer_list<PlanMarkupKind> kinds)
{
    // Two checks with two messages: a text that is no markup kind at all fails in enumValue, a
    // real kind that is not in the list fails below. This keeps armShape to its shapes and
    // armScreenshot to the two screenshot kinds, although both share one enum.
    const PlanMarkupKind kind = enumValue(argument, parsePlanMarkupKind);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        throw ZarnError(QStringLiteral("„%1“ ist hier keine mögliche Art.").arg(argument));
    return kind;
}

// The door lists the import would offer, printed when the search is done.
void findDoorScheduleFiles(PlanViewerPage& page)
{
    // The callback captures nothing, so it does not depend on the page or on this function still
    // being there when the controller calls it with the files.
    session(page).rooms().findDoorScheduleFiles([](const QStringList& files) {
        // Made an array from the start, because a default JSON value is null; a search without a
        // result therefore prints an empty array and not null.
        ordered_json list = ordered_json::array();
        for (const QString& file : files)
            list.push_back(ZarnJson::str(file));
        ZarnTool::printJsonLine({{"doorScheduleFiles", list}});
    });
}

// The list of the workbook at the path written into the rooms and saved, with its counts.
void applyDoorSchedule(PlanViewerPage& page, const QString& path)
{
    // The workbook is read completely before a room is touched. When it holds no usable list, the
    // error is thrown here and neither the rooms nor the saved state change.
    const std::optional<DoorSchedule> schedule = DoorScheduleImport::readWorkbook(path);
    if (!schedule)
        throw ZarnError(DoorScheduleImport::noListMessage());
    // Besides the schedule, the controller gets the name that planFileName makes of the path, not
    // the path itself. The returned counts describe what the schedule met in the rooms.
    const DoorScheduleCounts counts =
        session(page).rooms().applyDoorSchedule(*schedule, MarkupListLogic::planFileName(path));
    // Asked for after the schedule has been applied, so that the save covers the changed rooms.
    session(page).scheduleSave();
    // Two sources meet in this line: the entries and those without a size are counted in the list
    // as read, the other numbers come from applying it to the rooms. The number of entries is
    // therefore no measure of how many were matched.
    ZarnTool::printJsonLine({{"doorSchedule",
                              {{"entries", schedule->entries.size()},
                               {"doors", counts.doors},
                               {"rooms", counts.rooms},
                               {"unmatched", counts.unmatched},
                               {"windows", counts.windows},
                               {"withoutSize", schedule->withoutSize()}}}});
}

// clang-format off
const Op ops[] = {
    {"undo", [](PlanViewerPage& p, const QString&) { session(p).undo(); }},
    {"redo", [](PlanViewerPage& p, const QString&) { session(p).redo(); }},
    {"setTool", [](PlanViewerPage& p, const QString& a) { session(p).setTool(enumValue(a, parsePlanTool)); }},
    {"goToPlanPage", [](PlanViewerPage& p, const QString& a) { session(p).navigation().goToPlanPage(number(a)); }},
    {"fitPlanToView", [](PlanViewerPage& p, const QString&) { session(p).navigation().fitPlanToView(); }},
    {"zoomPlanIn", [](PlanViewerPage& p, const QString&) { session(p).navigation().zoomPlanIn(); }},
    {"zoomPlanOut", [](PlanViewerPage& p, const QString&) { session(p).navigation().zoomPlanOut(); }},
    {"togglePageStrip", [](PlanViewerPage& p, const QString&) { session(p).navigation().togglePageStrip(); }},
    {"openTextSearch", [](PlanViewerPage& p, const QString&) { session(p).navigation().openTextSearch(); }},
    {"closeTextSearch", [](PlanViewerPage& p, const QString&) { session(p).navigation().closeTextSearch(); }},
    {"onTextSearchChanged", [](PlanViewerPage& p, const QString& a) { session(p).navigation().onTextSearchChanged(a); }},
    {"activatePdfIndex", [](PlanViewerPage& p, const QString& a) { session(p).activatePdfIndex(number(a)); }},
    {"closePlan", [](PlanViewerPage& p, const QString& a) { session(p).closePlan(number(a)); }},
    {"openPdf", [](PlanViewerPage& p, const QString&) { session(p).openPdf(); }},
    {"showPerformanceBookManager", [](PlanViewerPage& p, const QString&) { session(p).lv().showPerformanceBookManager(); }},
    {"importPerformanceBook", [](PlanViewerPage& p, const QString&) { session(p).lv().importPerformanceBook(); }},
    {"reloadPdfViewer", [](PlanViewerPage& p, const QString&) { session(p).reloadPdfViewer(); }},
    {"downloadActivePlan", [](PlanViewerPage& p, const QString&) { session(p).exports().downloadActivePlan(); }},
    {"setScaleByHand", [](PlanViewerPage& p, const QString& a) { session(p).scale().setScaleByHand(a); }},
    {"togglePlanFocusMode", [](PlanViewerPage& p, const QString&) { session(p).navigation().togglePlanFocusMode(); }},
    {"exitPlanFocusMode", [](PlanViewerPage& p, const QString&) { session(p).navigation().exitPlanFocusMode(); }},
    {"toggleLeftPanel", [](PlanViewerPage& p, const QString&) { session(p).navigation().toggleLeftPanel(); }},
    {"toggleRightPanel", [](PlanViewerPage& p, const QString&) { session(p).navigation().toggleRightPanel(); }},
    {"toggleQuantityLegend", [](PlanViewerPage& p, const QString&) { session(p).navigation().toggleQuantityLegend(); }},
    {"openProjectPlan", [](PlanViewerPage& p, const QString&) { session(p).openProjectPlan(); }},
    {"openActivePlanOriginal", [](PlanViewerPage& p, const QString&) { session(p).exports().openActivePlanOriginal(); }},
    {"printActivePlan", [](PlanViewerPage& p, const QString&) { session(p).exports().printActivePlan(); }},
    {"finishReferenceCalibration", [](PlanViewerPage& p, const QString&) { session(p).quantities().finishReferenceCalibration(); }},
    {"togglePrecisionZoom", [](PlanViewerPage& p, const QString&) { session(p).input().togglePrecisionZoom(); }},
    {"openTextSearch", [](PlanViewerPage& p, const QString&) { session(p).navigation().openTextSearch(); }},
    {"startReferenceCalibration", [](PlanViewerPage& p, const QString&) { session(p).startReferenceCalibration(); }},
    {"removeCalibrationForCurrentPlan", [](PlanViewerPage& p, const QString&) { session(p).removeCalibrationForCurrentPlan(); }},
    {"startLocalScaleRegion", [](PlanViewerPage& p, const QString&) { session(p).startLocalScaleRegion(); }},
    {"finishPolygonMeasurement", [](PlanViewerPage& p, const QString&) { session(p).quantities().finishPolygonMeasurement(); }},
    {"undoLastPolygonPointFromMenu", [](PlanViewerPage& p, const QString&) { session(p).quantities().undoLastPolygonPointFromMenu(); }},
    {"deleteSelectedMeasurement", [](PlanViewerPage& p, const QString&) { session(p).quantities().deleteSelectedMeasurement(); }},
    {"duplicateSelectedMeasurement", [](PlanViewerPage& p, const QString&) { session(p).quantities().duplicateSelectedMeasurement(); }},
    {"renameMeasurement", [](PlanViewerPage& p, const QString&) { session(p).quantities().renameMeasurement(selectedMeasurement(p)); }},
    {"startCutout", [](PlanViewerPage& p, const QString&) { session(p).quantities().startCutout(*selectedArea(p)); }},
    {"removeCutouts", [](PlanViewerPage& p, const QString&) { session(p).quantities().removeCutouts(*selectedArea(p)); }},
    {"submitAreaDepth", [](PlanViewerPage& p, const QString& a) { session(p).quantities().submitAreaDepth(*selectedArea(p), a); }},
    {"clearAllMeasurementsForCurrentPlan", [](PlanViewerPage& p, const QString&) { session(p).quantities().clearAllMeasurementsForCurrentPlan(); }},
    {"duplicateSelectedMarkup", [](PlanViewerPage& p, const QString&) { session(p).markups().duplicateSelectedMarkup(); }},
    {"deleteSelectedMedia", [](PlanViewerPage& p, const QString&) { session(p).deleteSelectedMedia(); }},
    {"chooseImageForPlan", [](PlanViewerPage& p, const QString&) { session(p).markups().chooseImageForPlan(); }},
    {"assignSelectedScreenshotToLv", [](PlanViewerPage& p, const QString&) { session(p).markups().assignSelectedScreenshotToLv(); }},
    {"placeStampAt", [](PlanViewerPage& p, const QString& a) { session(p).markups().placeStampAt(documentPoint(a)); }},
    {"capturePlanSelection", [](PlanViewerPage& p, const QString& a) { capture(p, a); }},
    {"setMarkupStatus", [](PlanViewerPage& p, const QString& a) { session(p).markups().setMarkupStatus(selectedMarkupId(p), enumValue(a, parseMarkupReviewStatus)); }},
    {"setPropertiesEditsFill", [](PlanViewerPage& p, const QString& a) { session(p).setPropertiesEditsFill(a != QLatin1String("false")); }},
    {"editMarkupText", [](PlanViewerPage& p, const QString&) { session(p).markups().editMarkupText(selectedMarkupId(p)); }},
    {"exportMarkupList", [](PlanViewerPage& p, const QString&) { session(p).markups().exportMarkupList(session(p).markups().markupListEntries()); }},
    {"selectFromMarkupList", [](PlanViewerPage& p, const QString& a) { session(p).markups().selectFromMarkupList(markupListEntry(p, a)); }},
    {"finishRoomCapture", [](PlanViewerPage& p, const QString&) { session(p).rooms().finishRoomCapture(); }},
    {"deleteSelectedRoom", [](PlanViewerPage& p, const QString&) { session(p).rooms().deleteSelectedRoom(); }},
    {"deleteSelectedRoomVertex", [](PlanViewerPage& p, const QString&) { session(p).rooms().deleteSelectedRoomVertex(); }},
    {"deleteSelectedOpening", [](PlanViewerPage& p, const QString&) { session(p).rooms().deleteSelectedOpening(); }},
    {"showRoomOpeningsDialog", [](PlanViewerPage& p, const QString&) { session(p).rooms().showRoomOpeningsDialog(selectedRoom(p)); }},
    {"startOpeningPlacement", [](PlanViewerPage& p, const QString& a) { session(p).rooms().startOpeningPlacement(selectedRoom(p), a.isEmpty() ? QStringLiteral("Tür") : a); }},
    {"handleOpeningPlacementTap", [](PlanViewerPage& p, const QString& a) { session(p).rooms().handleOpeningPlacementTap(documentPoint(a)); }},
    {"startSelectedRoomManualTrace", [](PlanViewerPage& p, const QString&) { session(p).rooms().startSelectedRoomManualTrace(); }},
    {"toggleSelectedRoomBoundaryEdit", [](PlanViewerPage& p, const QString&) { session(p).rooms().toggleSelectedRoomBoundaryEdit(); }},
    {"insertRoomVertexAt", [](PlanViewerPage& p, const QString& a) { session(p).rooms().insertRoomVertexAt(documentPoint(a)); }},
    {"editRoomDialog", [](PlanViewerPage& p, const QString&) { ZarnRoom room = selectedRoom(p); session(p).rooms().editRoomDialog(room); }},
    {"selectRoomFromList", [](PlanViewerPage& p, const QString& a) { session(p).rooms().selectRoomFromList(a); }},
    {"editPlanMetadata", [](PlanViewerPage& p, const QString&) { session(p).navigation().editPlanMetadata(activePlan(p)); }},
    {"chooseSplitView", [](PlanViewerPage& p, const QString&) { session(p).navigation().chooseSplitView(); }},
    {"activateMarkup", [](PlanViewerPage& p, const QString& a) { session(p).markups().activateMarkup(enumValue(a, parsePlanMarkupKind)); }},
    {"setDrawingStyle", [](PlanViewerPage& p, const QString& a) { setDrawingStyle(p, a); }},
    {"createLvPosition", [](PlanViewerPage& p, const QString&) { session(p).lv().createLvPosition(); }},
    {"editLvPosition", [](PlanViewerPage& p, const QString& a) { session(p).lv().editLvPosition(lvPosition(p, a)); }},
    {"deleteLvPosition", [](PlanViewerPage& p, const QString& a) { session(p).lv().deleteLvPosition(lvPosition(p, a)); }},
    {"highlightLv", [](PlanViewerPage& p, const QString& a) { session(p).lv().highlightLv(lvPosition(p, a)); }},
    {"addQuantityAdjustment", [](PlanViewerPage& p, const QString& a) { session(p).lv().addQuantityAdjustment(subtractFlag(a)); }},
    {"createQuantityTool", [](PlanViewerPage& p, const QString&) { session(p).lv().createQuantityTool(); }},
    {"editQuantityTool", [](PlanViewerPage& p, const QString& a) { session(p).lv().editQuantityTool(quantityTool(p, a)); }},
    {"duplicateQuantityTool", [](PlanViewerPage& p, const QString& a) { session(p).lv().duplicateQuantityTool(quantityTool(p, a)); }},
    {"deleteQuantityTool", [](PlanViewerPage& p, const QString& a) { session(p).lv().deleteQuantityTool(quantityTool(p, a)); }},
    {"activateQuantityTool", [](PlanViewerPage& p, const QString& a) { session(p).activateQuantityTool(quantityTool(p, a)); }},
    {"linkRevision", [](PlanViewerPage& p, const QString&) { session(p).revisions().linkRevision(); }},
    {"editProjectStandard", [](PlanViewerPage& p, const QString&) { session(p).lv().editProjectStandard(); }},
    {"editProjectName", [](PlanViewerPage& p, const QString&) { session(p).lv().editProjectName(); }},
    {"toggleBottomPanel", [](PlanViewerPage& p, const QString&) { session(p).quantities().toggleBottomPanel(); }},
    {"collapseBottomPanel", [](PlanViewerPage& p, const QString&) { session(p).quantities().collapseBottomPanel(); }},
    {"setQuantitySection", [](PlanViewerPage& p, const QString& a) { session(p).quantities().setQuantitySection(quantitySection(a)); }},
    {"resetQuantityFilters", [](PlanViewerPage& p, const QString&) { session(p).quantities().resetQuantityFilters(); }},
    {"selectAllFilteredQuantities", [](PlanViewerPage& p, const QString& a) { session(p).quantities().selectAllFilteredQuantities(a != QLatin1String("false")); }},
    {"focusQuantityMeasurement", [](PlanViewerPage& p, const QString&) { session(p).quantities().focusQuantityMeasurement(*selectedMeasurement(p)); }},
    {"focusRoomQuantity", [](PlanViewerPage& p, const QString&) { session(p).quantities().focusRoomQuantity(selectedRoom(p)); }},
    {"exportFilteredQuantitiesCsv", [](PlanViewerPage& p, const QString&) { session(p).quantities().exportFilteredQuantitiesCsv(); }},
    {"exportPlanPdfWithMarkups", [](PlanViewerPage& p, const QString&) { session(p).exports().exportPlanPdfWithMarkups(); }},
    {"assignSelectedQuantitiesToLv", [](PlanViewerPage& p, const QString&) { session(p).quantities().assignSelectedQuantitiesToLv(); }},
    {"markSelectedQuantitiesTransferred", [](PlanViewerPage& p, const QString&) { session(p).quantities().markSelectedQuantitiesTransferred(); }},
    {"setRoomQuantitiesSelected", [](PlanViewerPage& p, const QString& a) { session(p).quantities().setRoomQuantitiesSelected(a.split(QLatin1Char(',')), true); }},
    {"syncLvFromAva", [](PlanViewerPage& p, const QString& a) { session(p).lv().syncLvFromAva(a == QLatin1String("silent")); }},
    {"armStamp", [](PlanViewerPage& p, const QString& a) { session(p).menu().armStamp(a); }},
    {"armShape", [](PlanViewerPage& p, const QString& a) { session(p).markups().activateMarkup(kindAmong(a, {PlanMarkupKind::rectangle, PlanMarkupKind::ellipse, PlanMarkupKind::triangle, PlanMarkupKind::diamond, PlanMarkupKind::pentagon, PlanMarkupKind::hexagon, PlanMarkupKind::star})); }},
    {"armScreenshot", [](PlanViewerPage& p, const QString& a) { session(p).menu().armScreenshot(kindAmong(a, {PlanMarkupKind::screenshotRect, PlanMarkupKind::screenshotEllipse})); }},
    {"activateToolFromOverflow", [](PlanViewerPage& p, const QString& a) { session(p).menu().activateToolFromOverflow(a); }},
    {"toggleToolbarLabels", [](PlanViewerPage& p, const QString&) { session(p).menu().toggleToolbarLabels(); }},
    {"handleTopMenuAction", [](PlanViewerPage& p, const QString& a) { session(p).menu().handleTopMenuAction(a); }},
    {"activateRoomCapture", [](PlanViewerPage& p, const QString&) { session(p).rooms().activateRoomCapture(); }},
    {"activateRoomAutoDetection", [](PlanViewerPage& p, const QString&) { session(p).rooms().activateRoomAutoDetection(); }},
    {"recognizeAllRoomStamps", [](PlanViewerPage& p, const QString&) { session(p).rooms().recognizeAllRoomStamps(); }},
    {"recognizeRoomAt", [](PlanViewerPage& p, const QString& a) { session(p).rooms().recognizeRoomAt(documentPoint(a)); }},
    {"readTitleBlockScale", [](PlanViewerPage& p, const QString& a) { session(p).scale().readTitleBlockScale(activePlanPath(p), a != QLatin1String("auto")); }},
    {"chooseTitleBlockScale", [](PlanViewerPage& p, const QString& a) { session(p).scale().chooseTitleBlockScale(activePlanPath(p), scaleCandidates(a)); }},
    {"showRoomFinishQuantities", [](PlanViewerPage& p, const QString&) { session(p).rooms().showRoomFinishQuantities(); }},
    {"showRoomToLvDialog", [](PlanViewerPage& p, const QString&) { session(p).rooms().showRoomToLvDialog(selectedRoom(p)); }},
    {"syncRoomLvQuantities", [](PlanViewerPage& p, const QString&) { session(p).rooms().syncRoomLvQuantities(selectedRoom(p)); }},
    {"importDoorSchedule", [](PlanViewerPage& p, const QString&) { session(p).rooms().importDoorSchedule(); }},
    {"findDoorScheduleFiles", [](PlanViewerPage& p, const QString&) { findDoorScheduleFiles(p); }},
    {"applyDoorSchedule", [](PlanViewerPage& p, const QString& a) { applyDoorSchedule(p, a); }},
    {"activateProjectObjectTool", [](PlanViewerPage& p, const QString& a) { session(p).projectObjects().activateProjectObjectTool(enumValue(a, parseProjectObjectType)); }},
    {"createProjectObjectAt", [](PlanViewerPage& p, const QString& a) { createObject(p, a); }},
    {"selectProjectObject", [](PlanViewerPage& p, const QString& a) { session(p).projectObjects().selectProjectObject(objectByDisplayId(p, a)); }},
    {"editProjectObject", [](PlanViewerPage& p, const QString&) { session(p).projectObjects().editProjectObject(selectedObject(p)); }},
    {"deleteProjectObject", [](PlanViewerPage& p, const QString&) { session(p).projectObjects().deleteProjectObject(selectedObject(p)); }},
    {"addProjectObjectComment", [](PlanViewerPage& p, const QString&) { session(p).projectObjects().addProjectObjectComment(selectedObject(p)); }},
    {"addProjectObjectAttachment", [](PlanViewerPage& p, const QString&) { session(p).projectObjects().addProjectObjectAttachment(selectedObject(p)); }},
    {"saveCurrentAsTool", [](PlanViewerPage& p, const QString&) { session(p).saveCurrentAsTool(); }},
    {"restoreDefaultMarkupPresets", [](PlanViewerPage& p, const QString&) { session(p).toolChest().restoreDefaultMarkupPresets(); }},
    {"editCurrentUserName", [](PlanViewerPage& p, const QString&) { session(p).editCurrentUserName(); }},
    {"activateMarkupPreset", [](PlanViewerPage& p, const QString& a) { session(p).activateMarkupPreset(markupPreset(p, a)); }},
    {"renameMarkupPreset", [](PlanViewerPage& p, const QString& a) { session(p).toolChest().renameMarkupPreset(markupPreset(p, a)); }},
    {"deleteMarkupPreset", [](PlanViewerPage& p, const QString& a) { session(p).toolChest().deleteMarkupPreset(markupPreset(p, a)); }},
    {"chooseOverlayComparison", [](PlanViewerPage& p, const QString&) { session(p).revisions().chooseOverlayComparison(); }},
    {"startRevisionAlignment", [](PlanViewerPage& p, const QString&) { session(p).revisions().startRevisionAlignment(); }},
    {"detectRevisionChanges", [](PlanViewerPage& p, const QString&) { session(p).revisions().detectRevisionChanges(); }},
};
// clang-format on

const Op* find(const QString& member)
{
    // Compares the whole name with regard to case and takes the first entry that matches. The
    // pointer leads into the constant table and so stays valid for as long as the program runs;
    // null means there is no such operation.
    for (const Op& op : ops)
        if (member == QLatin1String(op.member))
            return &op;
    return nullptr;
}

} // namespace

namespace ProbePageOps {

// Expects the bare name, without a colon and argument: "setTool" is known, "setTool:" with
// anything behind it is not. A caller with a whole call has to cut it at the first colon, as run
// does.
bool known(const QString& member)
{
    return find(member) != nullptr;
}

// Lists the names in table order, converted in the same way as find compares them, so each name
// returned here is accepted by known and run.
QStringList names()
{
    QStringList list;
    for (const Op& op : ops)
        list << QString::fromLatin1(op.member);
    return list;
}

// Throws a ZarnError for an unknown name, and lets errors from the helpers and controllers through
// to the caller. Names are not trimmed, so a space before the colon makes the name unknown.
void run(PlanViewerPage& page, const QString& call)
{
    // Only the first colon separates, so the argument may contain more of them:
    // "applyDoorSchedule:C:/lists/doors.xlsx" gives the member "applyDoorSchedule" and the
    // argument "C:/lists/doors.xlsx". Without a colon the whole text is the name.
    const qsizetype colon = call.indexOf(QLatin1Char(':'));
    const QString member = colon < 0 ? call : call.left(colon);
    const Op* op = find(member);
    if (!op)
        throw ZarnError(QStringLiteral("Unbekannte Seitenoperation: %1").arg(member));
    // "member" and "member:" come to the same here, as both hand over an empty argument.
    // Operations with an optional argument, such as startOpeningPlacement, take that as their
    // default.
    op->run(page, colon < 0 ? QString() : call.mid(colon + 1));
}

// Swaps one top-level key and then applies the whole state again, instead of changing the part in
// place. This way the new value takes the same path through applyStateData as the rest of the
// state.
void setStateKey(PlanViewerPage& page, const QString& key, const ordered_json& value)
{
    PlanViewerSession& s = session(page);
    // Starts from the current state, so the keys that are not named are applied again with the
    // values they have now.
    ordered_json document = s.persistence().currentProjectStateData();
    const std::string name = ZarnJson::toStd(key);
    // Assigning through the index operator would create a missing key, so a misspelt name would be
    // added without notice. The check keeps the set of keys as it is and throws before anything
    // has been applied.
    if (!document.contains(name))
        throw ZarnError(QStringLiteral("Der Planviewer-Zustand hat keinen Schlüssel „%1“.").arg(key));
    // The old value is replaced as a whole and not merged: for a key that holds a list, the value
    // has to be the complete list.
    document[name] = value;
    s.persistence().applyStateData(document);
    // A load starts without history; entries of the lists just replaced would act on nothing.
    s.clearHistory();
    // Follows the applied state, since the view has to be restored from the new data and not from
    // the old. The refresh comes after it, so the page is drawn with both in place, and the save
    // is requested last.
    s.restoreActiveViewState();
    s.refresh();
    s.scheduleSave();
}

} // namespace ProbePageOps
