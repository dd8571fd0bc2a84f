// The menu row's menus and the action words the menu row, the toolbar and the tools drawer send.
#include "planviewer/page/plan_menu_controller.h"

#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_menu_model.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <iterator>

namespace {

// What an action word runs on.
struct Targets {
    // Holds references only. It is built afresh for each action and must not be kept beyond that
    // call.
    PlanMenuController& menu;
    const PlanViewerControllers& c;
    const PlanMenuController::Links& links;
    PlanViewerServices& viewer;
};

using Run = void (*)(const Targets&);

// A plain function pointer is enough because the lambdas in the table capture nothing; all they
// need reaches them through Targets.
struct ActionWord {
    const char* word;
    Run run;
};

// clang-format off
// Compared exactly, first match wins.
const ActionWord actionWords[] = {
    {"open_pdf", [](const Targets& t) { t.links.openPdf(); }},
    {"project_name", [](const Targets& t) { t.c.lv.editProjectName(); }},
    {"project_standard", [](const Targets& t) { t.c.lv.editProjectStandard(); }},
    {"delete_selection", [](const Targets& t) { t.c.quantities.deleteSelectedMeasurement(); }},
    {"cancel_action", [](const Targets& t) { t.menu.cancelCurrentAction(); }},
    {"toggle_left", [](const Targets& t) { t.c.navigation.toggleLeftPanel(); }},
    {"toggle_right", [](const Targets& t) { t.c.navigation.toggleRightPanel(); }},
    {"focus_mode", [](const Targets& t) { t.c.navigation.togglePlanFocusMode(); }},
    {"toggle_quantities", [](const Targets& t) { t.c.quantities.toggleBottomPanel(); }},
    {"toggle_labels", [](const Targets& t) { t.menu.toggleMeasurementLabels(); }},
    {"tool_hand", [](const Targets& t) { t.viewer.setTool(PlanTool::hand); }},
    {"tool_select", [](const Targets& t) { t.viewer.setTool(PlanTool::select); }},
    {"tool_length", [](const Targets& t) { t.viewer.setTool(PlanTool::length); }},
    {"tool_area", [](const Targets& t) { t.viewer.setTool(PlanTool::area); }},
    {"tool_perimeter", [](const Targets& t) { t.viewer.setTool(PlanTool::perimeter); }},
    {"tool_count", [](const Targets& t) { t.viewer.setTool(PlanTool::count); }},
    {"room_capture", [](const Targets& t) { t.c.rooms.activateRoomCapture(); }},
    {"calibrate", [](const Targets& t) { t.links.startReferenceCalibration(); }},
    {"markup_note", [](const Targets& t) { t.c.markups.activateMarkup(PlanMarkupKind::note); }},
    {"markup_arrow", [](const Targets& t) { t.c.markups.activateMarkup(PlanMarkupKind::arrow); }},
    {"markup_rectangle", [](const Targets& t) { t.c.markups.activateMarkup(PlanMarkupKind::rectangle); }},
    {"markup_cloud", [](const Targets& t) { t.c.markups.activateMarkup(PlanMarkupKind::cloud); }},
    {"defect", [](const Targets& t) { t.c.projectObjects.activateProjectObjectTool(ProjectObjectType::defect); }},
    {"task", [](const Targets& t) { t.c.projectObjects.activateProjectObjectTool(ProjectObjectType::task); }},
    {"rfi", [](const Targets& t) { t.c.projectObjects.activateProjectObjectTool(ProjectObjectType::rfi); }},
    {"link_revision", [](const Targets& t) { t.c.revisions.linkRevision(); }},
    {"split_view", [](const Targets& t) { t.c.navigation.chooseSplitView(); }},
    {"overlay", [](const Targets& t) { t.menu.toggleRevisionOverlay(); }},
};
// clang-format on

} // namespace

// Drops the armed markup kind, the pending object, the selected measurement and object, and any
// measurement or room trace in progress. It works by resetting fields directly, so a new transient
// mode that Esc should end needs its own reset here.
void PlanMenuController::cancelCurrentAction()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    sel.markupKind.reset();
    sel.pendingObjectType.reset();
    sel.selectedMeasurementId.reset();
    sel.selectedObjectId.reset();
    m_parts.state.clearInProgressMeasurement();
    // Both ways of capturing a room are switched off along with the points collected so far. If
    // the points stayed, the next trace would start with leftovers of this one.
    s.roomTracing = false;
    s.roomAutoDetect = false;
    s.tracePoints.clear();
    // Forgets which room was being traced again, so that a later trace is not taken as a new
    // outline for that room.
    s.retraceRoomId.reset();
    // The tool stays armed, and only transient fields changed: nothing is saved.
    m_parts.viewer.refresh();
}

// Flips a flag of the page state and redraws. Nothing is scheduled for saving, unlike the toolbar
// label switch in buildMenuRow(), which edits the document data.
void PlanMenuController::toggleMeasurementLabels()
{
    state().showMeasurementLabels = !state().showMeasurementLabels;
    m_parts.viewer.refresh();
}

// Not a plain flip: switching off happens at once, while switching on needs a comparison plan
// first and is therefore left to the revision controller's choice. Cancelling that choice needs no
// undoing here, as this method has not touched the flag by then.
void PlanMenuController::toggleRevisionOverlay()
{
    if (!state().revisionOverlayEnabled) {
        m_controllers.revisions.chooseOverlayComparison();
        return;
    }
    state().revisionOverlayEnabled = false;
    m_parts.viewer.refresh();
}

// Tells listeners of a tool change instead of asking for the full refresh that the other switches
// use. The state is set first, so whoever reacts to the notice reads the new value.
void PlanMenuController::setToolsDrawerOpen(bool open)
{
    state().toolsDrawerOpen = open;
    m_parts.viewer.notify(PlanChange::tool);
}

// Looks the word up in the table and runs its function. For example, "defect" passes over the
// entries before it, matches exactly and ends in
// activateProjectObjectTool(ProjectObjectType::defect). An unknown word, or one in different case
// such as "Defect", falls through the loop and does nothing.
void PlanMenuController::handleTopMenuAction(const QString& action)
{
    for (const ActionWord& word : actionWords) {
        if (action == QLatin1String(word.word)) {
            word.run({*this, m_controllers, m_links, m_parts.viewer});
            return;
        }
    }
}

// Builds the whole row from the state at the time of the call. Enabled entries, the label text and
// the optional window entry are fixed then, so the row has to be built again to show a change. The
// actions run later and hold this controller by pointer, so it must outlive every menu made here.
std::vector<PlanMenu> PlanMenuController::buildMenuRow()
{
    // Evaluated once for the whole row; the entries wrapped in whenOpen carry this answer and do
    // not ask again when clicked.
    const bool planOpen = m_parts.document.activePlanPath().has_value();
    // An operation only while a plan is open; otherwise the entry is disabled.
    const auto whenOpen = [planOpen](std::function<void()> run) { return planOpen ? run : std::function<void()>(); };
    // Captures the bare pointer, not a copy of the text, so pass string literals only; a temporary
    // buffer would be gone by the time of the click. The lookup in the action table also happens
    // at the click, so a misspelt word shows up as an entry that does nothing.
    const auto word = [this](const char* action) {
        return [this, action] { handleTopMenuAction(QString::fromLatin1(action)); };
    };
    // The kind is captured by value because the returned action outlives this call. The same goes
    // for the tool, step and method pointers in the helpers that follow.
    const auto markup = [this](PlanMarkupKind kind) {
        return [this, kind] { m_controllers.markups.activateMarkup(kind); };
    };
    const auto tool = [this](PlanTool planTool) { return [this, planTool] { m_parts.viewer.setTool(planTool); }; };
    // Fitting, zooming and paging do nothing while no plan is shown in the viewer.
    const auto inView = [this](void (PlanNavigationController::*run)()) {
        // Unlike whenOpen, this tests at the click and leaves the entry enabled. Both tests are
        // needed: a plan can be active while the viewer is still loading it and not ready yet.
        return [this, run] {
            if (m_parts.document.activePlanPath() && m_parts.viewer.pdfController().isReady())
                (m_controllers.navigation.*run)();
        };
    };
    // Same test as inView, but with an argument: step 1 goes one page forward, -1 one page back.
    const auto page = [this](int step) {
        return [this, step] {
            if (m_parts.document.activePlanPath() && m_parts.viewer.pdfController().isReady())
                m_controllers.navigation.stepPlanPage(step);
        };
    };
    // The first entries of "Räume" show the rooms tab of the left sidebar first.
    const auto roomsTab = [this](void (PlanRoomController::*run)()) {
        // The tab is shown before the room action starts. A null method pointer is allowed and
        // means that showing the tab is all there is to do, as for "Raumliste öffnen".
        return [this, run] {
            m_controllers.navigation.showRoomsSidebarTab();
            if (run)
                (m_controllers.rooms.*run)();
        };
    };
    // An entry with the text "-" and no action stands for a dividing line; it is copied into each
    // menu that needs one.
    const PlanMenuEntry separator{QStringLiteral("-"), {}};
    // Either kind of recognition counts, so recognizing all rooms cannot be started from this menu
    // while a single room is still being recognized.
    const bool recognizing = state().recognizingRoom || state().recognizingAllRooms;

    PlanMenu file{
        QStringLiteral("Datei"),
        {
            {QStringLiteral("Plan herunterladen"), whenOpen([this] { m_controllers.exports.downloadActivePlan(); })},
            {QStringLiteral("Drucken"), whenOpen([this] { m_controllers.exports.printActivePlan(); })},
            {QStringLiteral("Im Standardprogramm öffnen"),
             whenOpen([this] { m_controllers.exports.openActivePlanOriginal(); })},
            {QStringLiteral("PDF mit Markups exportieren …"),
             whenOpen([this] { m_controllers.exports.exportPlanPdfWithMarkups(); })},
        }};
    // The entry is left out altogether when the host gave no callback, rather than shown disabled.
    // It is appended last, so the entries above keep their places.
    if (m_parts.viewer.params().onOpenInOwnWindow)
        file.entries.push_back(
            {QStringLiteral("In eigenem Fenster öffnen"), m_parts.viewer.params().onOpenInOwnWindow});

    // Undo, redo and taking back a point stay enabled even without an open plan, and their actions
    // decide what there is to do. Only searching and clearing all measurements are tied to one.
    PlanMenu edit{QStringLiteral("Bearbeiten"),
                  {
                      {QStringLiteral("Rückgängig  (Strg+Z)"), [this] { m_parts.viewer.undo(); }},
                      {QStringLiteral("Wiederholen  (Strg+Y)"), [this] { m_parts.viewer.redo(); }},
                      separator,
                      {QStringLiteral("Im Plan suchen  (Strg+F)"),
                       whenOpen([this] { m_controllers.navigation.openTextSearch(); })},
                      separator,
                      {QStringLiteral("Auswahl löschen  (Entf)"), word("delete_selection")},
                      {QStringLiteral("Letzten Punkt zurücknehmen  (Rücktaste)"),
                       [this] { m_controllers.quantities.undoLastPolygonPointFromMenu(); }},
                      {QStringLiteral("Aktion abbrechen  (Esc)"), word("cancel_action")},
                      separator,
                      {QStringLiteral("Alle Messungen dieses Plans löschen …"),
                       whenOpen([this] { m_controllers.quantities.clearAllMeasurementsForCurrentPlan(); })},
                  }};

    // The text names what a click will do, not the present setting: labels that are shown now give
    // the entry that hides them.
    const QString labelsEntry = m_parts.document.data().showToolbarLabels
                                    ? QStringLiteral("Beschriftung der Werkzeuge ausblenden")
                                    : QStringLiteral("Beschriftung der Werkzeuge anzeigen");
    // Fitting, zooming and paging test the viewer at the click, while the panel switches work with
    // no plan open. Four of those go through action words, so they behave exactly as the same
    // words sent by the toolbar or the drawer.
    PlanMenu view{
        QStringLiteral("Ansicht"),
        {
            {QStringLiteral("Plan einpassen"), inView(&PlanNavigationController::fitPlanToView)},
            {QStringLiteral("Vergrößern"), inView(&PlanNavigationController::zoomPlanIn)},
            {QStringLiteral("Verkleinern"), inView(&PlanNavigationController::zoomPlanOut)},
            {QStringLiteral("Nächste Seite  (Bild ab)"), page(1)},
            {QStringLiteral("Vorherige Seite  (Bild auf)"), page(-1)},
            {QStringLiteral("Seitenleiste ein/aus"), [this] { m_controllers.navigation.togglePageStrip(); }},
            {QStringLiteral("Mengenlegende ein/aus"), [this] { m_controllers.navigation.toggleQuantityLegend(); }},
            separator,
            {QStringLiteral("Pläne & Revisionen ein/aus"), word("toggle_left")},
            {QStringLiteral("Inspektor ein/aus"), word("toggle_right")},
            {QStringLiteral("Mengen / LV / Markups ein/aus"), word("toggle_quantities")},
            {QStringLiteral("Fokusmodus"), word("focus_mode")},
            separator,
            {labelsEntry,
             [this] {
                 // Reads the setting at the click instead of using the value that chose the label,
                 // so a second click on the same menu switches back.
                 m_parts.document.edit().showToolbarLabels = !m_parts.document.edit().showToolbarLabels;
                 m_parts.viewer.refresh();
                 // The setting lives in the document data, so it has to be saved as well as
                 // redrawn; refresh() comes first so the change is seen without waiting for the
                 // save.
                 m_parts.viewer.scheduleSave();
             }},
        }};

    // Entries given as m_links members copy the callback as it is now, so the links must be set
    // before the row is built. Entries made with word() read m_links, where they need it, only at
    // the click.
    PlanMenu markups{QStringLiteral("Markup"),
                     {
                         {QStringLiteral("Als Werkzeug-Vorlage speichern"), m_links.saveCurrentAsTool},
                         {QStringLiteral("Startvorlagen wiederherstellen"),
                          [this] { m_controllers.toolChest.restoreDefaultMarkupPresets(); }},
                         {QStringLiteral("Mein Name für Markups …"), m_links.editCurrentUserName},
                         separator,
                         {QStringLiteral("Stift"), markup(PlanMarkupKind::pen)},
                         {QStringLiteral("Marker"), markup(PlanMarkupKind::marker)},
                         {QStringLiteral("Text"), markup(PlanMarkupKind::text)},
                         {QStringLiteral("Textnotiz"), word("markup_note")},
                         {QStringLiteral("Callout"), markup(PlanMarkupKind::callout)},
                         {QStringLiteral("Pfeil"), word("markup_arrow")},
                         {QStringLiteral("Linie"), markup(PlanMarkupKind::line)},
                         {QStringLiteral("Rechteck"), word("markup_rectangle")},
                         {QStringLiteral("Ellipse"), markup(PlanMarkupKind::ellipse)},
                         {QStringLiteral("Wolke"), word("markup_cloud")},
                         separator,
                         {QStringLiteral("Bild einfügen"), [this] { m_controllers.markups.chooseImageForPlan(); }},
                     }};

    // Angle and height arm a markup kind, not a PlanTool, although they are listed among the
    // measuring tools. A change to setTool() therefore does not reach them. Removing the
    // calibration is the one entry here that is disabled without an open plan.
    PlanMenu measure{QStringLiteral("Messen"),
                     {
                         {QStringLiteral("Länge"), tool(PlanTool::length)},
                         {QStringLiteral("Polylinie (Länge über mehrere Punkte)"), tool(PlanTool::polyline)},
                         {QStringLiteral("Fläche"), tool(PlanTool::area)},
                         {QStringLiteral("Umfang"), tool(PlanTool::perimeter)},
                         {QStringLiteral("Anzahl"), tool(PlanTool::count)},
                         {QStringLiteral("Mengenlegende im Plan ein/aus"),
                          [this] { m_controllers.navigation.toggleQuantityLegend(); }},
                         {QStringLiteral("Winkel"), markup(PlanMarkupKind::angle)},
                         {QStringLiteral("Höhe"), markup(PlanMarkupKind::height)},
                         separator,
                         {QStringLiteral("Maßstab über Referenz kalibrieren …"), m_links.startReferenceCalibration},
                         {QStringLiteral("Kalibrierung entfernen"), whenOpen(m_links.removeCalibrationForCurrentPlan)},
                         {QStringLiteral("Bereichsmaßstab …"), m_links.startLocalScaleRegion},
                     }};

    // Recognizing all rooms gets an empty action while a recognition is running, which disables it
    // like the entries of whenOpen. The last two entries skip roomsTab, so they leave the sidebar
    // as it is.
    PlanMenu rooms{
        QStringLiteral("Räume"),
        {
            {QStringLiteral("Raum manuell umfahren"), roomsTab(&PlanRoomController::activateRoomCapture)},
            {QStringLiteral("Raum aus Plan übernehmen"), roomsTab(&PlanRoomController::activateRoomAutoDetection)},
            {QStringLiteral("Alle Räume erkennen (Stempel + Kontur)"),
             recognizing ? std::function<void()>() : roomsTab(&PlanRoomController::recognizeAllRoomStamps)},
            {QStringLiteral("Raumliste öffnen"), roomsTab(nullptr)},
            separator,
            {QStringLiteral("Aufmaß nach Ausbau → LV …"), [this] { m_controllers.rooms.showRoomFinishQuantities(); }},
            {QStringLiteral("Türliste einlesen (Excel) …"), [this] { m_controllers.rooms.importDoorSchedule(); }},
        }};

    // All three go through action words, so the menu and the other senders of these words arm the
    // same object tools.
    PlanMenu content{QStringLiteral("Planinhalt"),
                     {
                         {QStringLiteral("Mangel erfassen"), word("defect")},
                         {QStringLiteral("Aufgabe erfassen"), word("task")},
                         {QStringLiteral("RFI erfassen"), word("rfi")},
                     }};

    // Opens the comparison choice directly, even while an overlay is on. The "overlay" action word
    // goes through toggleRevisionOverlay() instead and would switch it off in that case.
    PlanMenu compare{
        QStringLiteral("Vergleich"),
        {
            {QStringLiteral("Revisions-Overlay …"), [this] { m_controllers.revisions.chooseOverlayComparison(); }},
            {QStringLiteral("Split View / Planvergleich …"), [this] { m_controllers.navigation.chooseSplitView(); }},
        }};

    // The order in this list is the order of the menus in the result. The moves leave the local
    // menus emptied, so nothing may read them afterwards.
    return {std::move(file),    std::move(edit),  std::move(view),    std::move(markups),
            std::move(measure), std::move(rooms), std::move(content), std::move(compare)};
}

// Takes no links: m_links is not filled from these arguments, yet actions such as "open_pdf" and
// "calibrate" call through it.
PlanMenuController::PlanMenuController(PlanViewerParts parts, PlanViewerControllers controllers)
    : m_parts(parts), m_controllers(controllers)
{
}

PlanViewerPageState& PlanMenuController::state()
{
    return m_parts.state;
}

PlanSelection& PlanMenuController::selection()
{
    return m_parts.selection;
}

// Read-only counterpart for const methods; changes have to go through the overload above.
const PlanViewerPageState& PlanMenuController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanMenuController::selection() const
{
    return m_parts.selection;
}
