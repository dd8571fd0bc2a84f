// The menu row's menus and the action words the menu row, the toolbar and the tools drawer send.
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_menu_model.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <iterator>

namespace {

using Run = void (*)(PlanViewerSession&);

// Ties an action word to the call it triggers. Run is a plain function pointer, so the lambdas
// cannot capture anything and get the session as an argument; that lets one constant table serve
// all sessions.
struct ActionWord {
    const char* word;
    Run run;
};

// clang-format off
// Compared exactly, first match wins.
const ActionWord actionWords[] = {
    {"open_pdf", [](PlanViewerSession& s) { s.openPdf(); }},
    {"project_name", [](PlanViewerSession& s) { s.editProjectName(); }},
    {"project_standard", [](PlanViewerSession& s) { s.editProjectStandard(); }},
    {"delete_selection", [](PlanViewerSession& s) { s.deleteSelectedMeasurement(); }},
    {"cancel_action", [](PlanViewerSession& s) { s.cancelCurrentAction(); }},
    {"toggle_left", [](PlanViewerSession& s) { s.navigation().toggleLeftPanel(); }},
    {"toggle_right", [](PlanViewerSession& s) { s.navigation().toggleRightPanel(); }},
    {"focus_mode", [](PlanViewerSession& s) { s.navigation().togglePlanFocusMode(); }},
    {"toggle_quantities", [](PlanViewerSession& s) { s.quantities().toggleBottomPanel(); }},
    {"toggle_labels", [](PlanViewerSession& s) { s.toggleMeasurementLabels(); }},
    {"tool_hand", [](PlanViewerSession& s) { s.setTool(PlanTool::hand); }},
    {"tool_select", [](PlanViewerSession& s) { s.setTool(PlanTool::select); }},
    {"tool_length", [](PlanViewerSession& s) { s.setTool(PlanTool::length); }},
    {"tool_area", [](PlanViewerSession& s) { s.setTool(PlanTool::area); }},
    {"tool_perimeter", [](PlanViewerSession& s) { s.setTool(PlanTool::perimeter); }},
    {"tool_count", [](PlanViewerSession& s) { s.setTool(PlanTool::count); }},
    {"room_capture", [](PlanViewerSession& s) { s.rooms().activateRoomCapture(); }},
    {"calibrate", [](PlanViewerSession& s) { s.startReferenceCalibration(); }},
    {"markup_note", [](PlanViewerSession& s) { s.activateMarkup(PlanMarkupKind::note); }},
    {"markup_arrow", [](PlanViewerSession& s) { s.activateMarkup(PlanMarkupKind::arrow); }},
    {"markup_rectangle", [](PlanViewerSession& s) { s.activateMarkup(PlanMarkupKind::rectangle); }},
    {"markup_cloud", [](PlanViewerSession& s) { s.activateMarkup(PlanMarkupKind::cloud); }},
    {"defect", [](PlanViewerSession& s) { s.projectObjects().activateProjectObjectTool(ProjectObjectType::defect); }},
    {"task", [](PlanViewerSession& s) { s.projectObjects().activateProjectObjectTool(ProjectObjectType::task); }},
    {"rfi", [](PlanViewerSession& s) { s.projectObjects().activateProjectObjectTool(ProjectObjectType::rfi); }},
    {"link_revision", [](PlanViewerSession& s) { s.revisions().linkRevision(); }},
    {"split_view", [](PlanViewerSession& s) { s.chooseSplitView(); }},
    {"overlay", [](PlanViewerSession& s) { s.toggleRevisionOverlay(); }},
};
// clang-format on

} // namespace

// Drops the armed markup kind or object type, the selected measurement and object, and a started
// room trace. The resets written here are fewer than those for Escape in
// PlanInputRouter::handleKeyEvent, which also clears the room and opening selection and first
// leaves focus mode.
void PlanViewerSession::cancelCurrentAction()
{
    PlanViewerPageState& s = m_state;
    s.markupKind.reset();
    s.pendingObjectType.reset();
    s.selectedMeasurementId.reset();
    s.selectedObjectId.reset();
    clearInProgressMeasurement();
    // The two tracing modes, their points and the room being retraced belong together: reset as
    // one, they let the next trace start without points or a target room from this one.
    s.roomTracing = false;
    s.roomAutoDetect = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    // The tool stays armed, and only transient fields changed: nothing is saved.
    refresh();
}

void PlanViewerSession::toggleMeasurementLabels()
{
    // A setting of the page state rather than of the document, so the view is refreshed but no
    // save is scheduled. The toolbar labels in the view menu are handled the other way.
    m_state.showMeasurementLabels = !m_state.showMeasurementLabels;
    refresh();
}

void PlanViewerSession::toggleRevisionOverlay()
{
    // Switching on needs a plan to compare with, so the choice is started and the flag is left
    // alone here. Switching off needs no choice and happens at once.
    if (!m_state.revisionOverlayEnabled) {
        revisions().chooseOverlayComparison();
        return;
    }
    m_state.revisionOverlayEnabled = false;
    refresh();
}

void PlanViewerSession::setToolsDrawerOpen(bool open)
{
    m_state.toolsDrawerOpen = open;
    // Announces a change of the tool kind instead of calling refresh, as the drawer's state is all
    // that changed.
    notify(PlanChange::tool);
}

// Looks the word up from the top of the table and runs the first match. Upper and lower case
// count, and an unknown word does nothing and reports nothing, so a misspelt word in a menu entry
// shows up only as an entry without effect.
void PlanViewerSession::handleTopMenuAction(const QString& action)
{
    for (const ActionWord& word : actionWords) {
        if (action == QLatin1String(word.word)) {
            word.run(*this);
            return;
        }
    }
}

// Builds the whole row from the state at this moment. Which entries are disabled and what the
// changing labels say is fixed here, so the row has to be built again after such a state changes.
// The operations capture the session by pointer and must not be run after it is gone.
std::vector<PlanMenu> PlanViewerSession::buildMenuRow()
{
    // Read once and copied into the helper below; entries wrapped by it do not notice a plan
    // opened or closed after the build.
    const bool planOpen = activePlanPath().has_value();
    // An operation only while a plan is open; otherwise the entry is disabled.
    const auto whenOpen = [planOpen](std::function<void()> run) { return planOpen ? run : std::function<void()>(); };
    // Sends an entry through the same table as the toolbar, so both do the same thing. Only the
    // pointer to the word is captured, not its text, so callers have to pass a string literal or
    // something that lives as long as the menu.
    const auto word = [this](const char* action) {
        return [this, action] { handleTopMenuAction(QString::fromLatin1(action)); };
    };
    // For markup kinds and tools chosen directly, without an action word; the value is copied into
    // the operation.
    const auto markup = [this](PlanMarkupKind kind) { return [this, kind] { activateMarkup(kind); }; };
    const auto tool = [this](PlanTool planTool) { return [this, planTool] { setTool(planTool); }; };
    // Fitting, zooming and paging do nothing while no plan is shown in the viewer.
    const auto inView = [this](void (PlanNavigationController::*run)()) {
        // Takes a navigation method without arguments, which is why paging, with its step, has a
        // helper of its own below.
        return [this, run] {
            // Tested when the entry is chosen, not when the menu is built: the viewer may become
            // ready in between, and the entry then works without a new row. In return these
            // entries are never shown as disabled.
            if (activePlanPath() && m_pdfController.isReady())
                (navigation().*run)();
        };
    };
    const auto page = [this](int step) {
        // The step is the direction, 1 for the next page and -1 for the previous one, as with the
        // Page Down and Page Up keys.
        return [this, step] {
            if (activePlanPath() && m_pdfController.isReady())
                navigation().stepPlanPage(step);
        };
    };
    // The first entries of "Räume" show the rooms tab of the left sidebar first.
    const auto roomsTab = [this](void (PlanRoomController::*run)()) {
        return [this, run] {
            showRoomsSidebarTab();
            // A null method is allowed and just shows the tab, as the entry for opening the room
            // list does.
            if (run)
                (rooms().*run)();
        };
    };
    // An empty operation alone would mean a disabled entry; the "-" as its label sets the dividing
    // line apart from that.
    const PlanMenuEntry separator{QStringLiteral("-"), {}};
    // True while a single room or all rooms are being recognized; either one disables the entry
    // that starts the recognition of all rooms.
    const bool recognizing = m_state.recognizingRoom || m_state.recognizingAllRooms;

    // The four fixed entries work on the active plan's file and are disabled together when no plan
    // is open.
    PlanMenu file{
        QStringLiteral("Datei"),
        {
            {QStringLiteral("Plan herunterladen"), whenOpen([this] { downloadActivePlan(); })},
            {QStringLiteral("Drucken"), whenOpen([this] { printActivePlan(); })},
            {QStringLiteral("Im Standardprogramm öffnen"), whenOpen([this] { openActivePlanOriginal(); })},
            {QStringLiteral("PDF mit Markups exportieren …"), whenOpen([this] { exportPlanPdfWithMarkups(); })},
        }};
    // Offered only if whoever created the session supplied the callback. It is added at the end
    // and does not depend on an open plan.
    if (m_params.onOpenInOwnWindow)
        file.entries.push_back({QStringLiteral("In eigenem Fenster öffnen"), m_params.onOpenInOwnWindow});

    // The keys named in the labels are just text. The keys themselves are handled in
    // PlanInputRouter::handleKeyEvent, so a changed shortcut has to be changed there, in claimsKey
    // and here. Undo and redo stay enabled even with nothing to step through; the history then
    // reports no step and nothing is saved.
    PlanMenu edit{QStringLiteral("Bearbeiten"),
                  {
                      {QStringLiteral("Rückgängig  (Strg+Z)"), [this] { undo(); }},
                      {QStringLiteral("Wiederholen  (Strg+Y)"), [this] { redo(); }},
                      separator,
                      {QStringLiteral("Im Plan suchen  (Strg+F)"), whenOpen([this] { navigation().openTextSearch(); })},
                      separator,
                      {QStringLiteral("Auswahl löschen  (Entf)"), word("delete_selection")},
                      {QStringLiteral("Letzten Punkt zurücknehmen  (Rücktaste)"),
                       [this] { quantities().undoLastPolygonPointFromMenu(); }},
                      {QStringLiteral("Aktion abbrechen  (Esc)"), word("cancel_action")},
                      separator,
                      {QStringLiteral("Alle Messungen dieses Plans löschen …"),
                       whenOpen([this] { quantities().clearAllMeasurementsForCurrentPlan(); })},
                  }};

    // The label names what a click will do, not the present state: while the labels are shown, it
    // offers to hide them.
    const QString labelsEntry = m_state.document.showToolbarLabels
                                    ? QStringLiteral("Beschriftung der Werkzeuge ausblenden")
                                    : QStringLiteral("Beschriftung der Werkzeuge anzeigen");
    // Fitting, zooming and paging check the viewer when chosen. The switches for panels and focus
    // mode need no plan and stay available without one.
    PlanMenu view{QStringLiteral("Ansicht"),
                  {
                      {QStringLiteral("Plan einpassen"), inView(&PlanNavigationController::fitPlanToView)},
                      {QStringLiteral("Vergrößern"), inView(&PlanNavigationController::zoomPlanIn)},
                      {QStringLiteral("Verkleinern"), inView(&PlanNavigationController::zoomPlanOut)},
                      {QStringLiteral("Nächste Seite  (Bild ab)"), page(1)},
                      {QStringLiteral("Vorherige Seite  (Bild auf)"), page(-1)},
                      {QStringLiteral("Seitenleiste ein/aus"), [this] { navigation().togglePageStrip(); }},
                      {QStringLiteral("Mengenlegende ein/aus"), [this] { navigation().toggleQuantityLegend(); }},
                      separator,
                      {QStringLiteral("Pläne & Revisionen ein/aus"), word("toggle_left")},
                      {QStringLiteral("Inspektor ein/aus"), word("toggle_right")},
                      {QStringLiteral("Mengen / LV / Markups ein/aus"), word("toggle_quantities")},
                      {QStringLiteral("Fokusmodus"), word("focus_mode")},
                      separator,
                      {labelsEntry,
                       [this] {
                           // Kept in the document, so the change is scheduled for saving as well
                           // as shown.
                           m_state.document.showToolbarLabels = !m_state.document.showToolbarLabels;
                           refresh();
                           scheduleSave();
                       }},
                  }};

    // Kinds that have an action word go through the table and the others call activateMarkup
    // directly. Both ways end in the same call, so a new kind needs a word only if the toolbar or
    // the drawer is to send it too.
    PlanMenu markups{QStringLiteral("Markup"),
                     {
                         {QStringLiteral("Als Werkzeug-Vorlage speichern"), [this] { saveCurrentAsTool(); }},
                         {QStringLiteral("Startvorlagen wiederherstellen"), [this] { restoreDefaultMarkupPresets(); }},
                         {QStringLiteral("Mein Name für Markups …"), [this] { editCurrentUserName(); }},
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
                         {QStringLiteral("Bild einfügen"), [this] { chooseImageForPlan(); }},
                     }};

    // Angle and height are listed with the measurements but are markup kinds, so they are armed
    // through activateMarkup and not through setTool. Of the scale entries, only removing a
    // calibration is tied to an open plan here. The legend entry is the same switch as in the view
    // menu.
    PlanMenu measure{
        QStringLiteral("Messen"),
        {
            {QStringLiteral("Länge"), tool(PlanTool::length)},
            {QStringLiteral("Polylinie (Länge über mehrere Punkte)"), tool(PlanTool::polyline)},
            {QStringLiteral("Fläche"), tool(PlanTool::area)},
            {QStringLiteral("Umfang"), tool(PlanTool::perimeter)},
            {QStringLiteral("Anzahl"), tool(PlanTool::count)},
            {QStringLiteral("Mengenlegende im Plan ein/aus"), [this] { navigation().toggleQuantityLegend(); }},
            {QStringLiteral("Winkel"), markup(PlanMarkupKind::angle)},
            {QStringLiteral("Höhe"), markup(PlanMarkupKind::height)},
            separator,
            {QStringLiteral("Maßstab über Referenz kalibrieren …"), [this] { startReferenceCalibration(); }},
            {QStringLiteral("Kalibrierung entfernen"), whenOpen([this] { removeCalibrationForCurrentPlan(); })},
            {QStringLiteral("Bereichsmaßstab …"), [this] { startLocalScaleRegion(); }},
        }};

    // While a recognition runs, the entry for all rooms gets an empty operation, which disables
    // it, so a second run cannot be started from here. The last two entries call the room
    // controller without bringing up the rooms tab first.
    PlanMenu rooms{
        QStringLiteral("Räume"),
        {
            {QStringLiteral("Raum manuell umfahren"), roomsTab(&PlanRoomController::activateRoomCapture)},
            {QStringLiteral("Raum aus Plan übernehmen"), roomsTab(&PlanRoomController::activateRoomAutoDetection)},
            {QStringLiteral("Alle Räume erkennen (Stempel + Kontur)"),
             recognizing ? std::function<void()>() : roomsTab(&PlanRoomController::recognizeAllRoomStamps)},
            {QStringLiteral("Raumliste öffnen"), roomsTab(nullptr)},
            separator,
            {QStringLiteral("Aufmaß nach Ausbau → LV …"), [this] { m_rooms->showRoomFinishQuantities(); }},
            {QStringLiteral("Türliste einlesen (Excel) …"), [this] { m_rooms->importDoorSchedule(); }},
        }};

    // All three words arm the same project object tool and differ in the type they hand over.
    PlanMenu content{QStringLiteral("Planinhalt"),
                     {
                         {QStringLiteral("Mangel erfassen"), word("defect")},
                         {QStringLiteral("Aufgabe erfassen"), word("task")},
                         {QStringLiteral("RFI erfassen"), word("rfi")},
                     }};

    // The overlay entry opens the choice of a comparison directly. The action word "overlay" would
    // instead switch off an overlay that is already shown, so it cannot stand in for this call.
    PlanMenu compare{QStringLiteral("Vergleich"),
                     {
                         {QStringLiteral("Revisions-Overlay …"), [this] { revisions().chooseOverlayComparison(); }},
                         {QStringLiteral("Split View / Planvergleich …"), [this] { chooseSplitView(); }},
                     }};

    // The order here is the order of the menus in the row. The local menus are moved from and must
    // not be used after this point.
    return {std::move(file),    std::move(edit),  std::move(view),    std::move(markups),
            std::move(measure), std::move(rooms), std::move(content), std::move(compare)};
}
