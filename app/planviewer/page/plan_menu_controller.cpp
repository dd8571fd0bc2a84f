// The menu row's menus and the action words the menu row, the toolbar and the tools drawer send.
#include "planviewer/page/plan_menu_controller.h"

#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_menu_model.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <iterator>

namespace {

using Run = void (*)(PlanViewerSession&);

struct ActionWord {
    const char* word;
    Run run;
};

// clang-format off
// Compared exactly, first match wins.
const ActionWord actionWords[] = {
    {"open_pdf", [](PlanViewerSession& s) { s.openPdf(); }},
    {"project_name", [](PlanViewerSession& s) { s.lv().editProjectName(); }},
    {"project_standard", [](PlanViewerSession& s) { s.lv().editProjectStandard(); }},
    {"delete_selection", [](PlanViewerSession& s) { s.quantities().deleteSelectedMeasurement(); }},
    {"cancel_action", [](PlanViewerSession& s) { s.menu().cancelCurrentAction(); }},
    {"toggle_left", [](PlanViewerSession& s) { s.navigation().toggleLeftPanel(); }},
    {"toggle_right", [](PlanViewerSession& s) { s.navigation().toggleRightPanel(); }},
    {"focus_mode", [](PlanViewerSession& s) { s.navigation().togglePlanFocusMode(); }},
    {"toggle_quantities", [](PlanViewerSession& s) { s.quantities().toggleBottomPanel(); }},
    {"toggle_labels", [](PlanViewerSession& s) { s.menu().toggleMeasurementLabels(); }},
    {"tool_hand", [](PlanViewerSession& s) { s.setTool(PlanTool::hand); }},
    {"tool_select", [](PlanViewerSession& s) { s.setTool(PlanTool::select); }},
    {"tool_length", [](PlanViewerSession& s) { s.setTool(PlanTool::length); }},
    {"tool_area", [](PlanViewerSession& s) { s.setTool(PlanTool::area); }},
    {"tool_perimeter", [](PlanViewerSession& s) { s.setTool(PlanTool::perimeter); }},
    {"tool_count", [](PlanViewerSession& s) { s.setTool(PlanTool::count); }},
    {"room_capture", [](PlanViewerSession& s) { s.rooms().activateRoomCapture(); }},
    {"calibrate", [](PlanViewerSession& s) { s.startReferenceCalibration(); }},
    {"markup_note", [](PlanViewerSession& s) { s.markups().activateMarkup(PlanMarkupKind::note); }},
    {"markup_arrow", [](PlanViewerSession& s) { s.markups().activateMarkup(PlanMarkupKind::arrow); }},
    {"markup_rectangle", [](PlanViewerSession& s) { s.markups().activateMarkup(PlanMarkupKind::rectangle); }},
    {"markup_cloud", [](PlanViewerSession& s) { s.markups().activateMarkup(PlanMarkupKind::cloud); }},
    {"defect", [](PlanViewerSession& s) { s.projectObjects().activateProjectObjectTool(ProjectObjectType::defect); }},
    {"task", [](PlanViewerSession& s) { s.projectObjects().activateProjectObjectTool(ProjectObjectType::task); }},
    {"rfi", [](PlanViewerSession& s) { s.projectObjects().activateProjectObjectTool(ProjectObjectType::rfi); }},
    {"link_revision", [](PlanViewerSession& s) { s.revisions().linkRevision(); }},
    {"split_view", [](PlanViewerSession& s) { s.navigation().chooseSplitView(); }},
    {"overlay", [](PlanViewerSession& s) { s.menu().toggleRevisionOverlay(); }},
};
// clang-format on

} // namespace

void PlanMenuController::cancelCurrentAction()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    sel.markupKind.reset();
    sel.pendingObjectType.reset();
    sel.selectedMeasurementId.reset();
    sel.selectedObjectId.reset();
    m_parts.state.clearInProgressMeasurement();
    s.roomTracing = false;
    s.roomAutoDetect = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    // The tool stays armed, and only transient fields changed: nothing is saved.
    m_parts.viewer.refresh();
}

void PlanMenuController::toggleMeasurementLabels()
{
    state().showMeasurementLabels = !state().showMeasurementLabels;
    m_parts.viewer.refresh();
}

void PlanMenuController::toggleRevisionOverlay()
{
    if (!state().revisionOverlayEnabled) {
        m_session.revisions().chooseOverlayComparison();
        return;
    }
    state().revisionOverlayEnabled = false;
    m_parts.viewer.refresh();
}

void PlanMenuController::setToolsDrawerOpen(bool open)
{
    state().toolsDrawerOpen = open;
    m_parts.viewer.notify(PlanChange::tool);
}

void PlanMenuController::handleTopMenuAction(const QString& action)
{
    for (const ActionWord& word : actionWords) {
        if (action == QLatin1String(word.word)) {
            word.run(m_session);
            return;
        }
    }
}

std::vector<PlanMenu> PlanMenuController::buildMenuRow()
{
    const bool planOpen = m_parts.document.activePlanPath().has_value();
    // An operation only while a plan is open; otherwise the entry is disabled.
    const auto whenOpen = [planOpen](std::function<void()> run) { return planOpen ? run : std::function<void()>(); };
    const auto word = [this](const char* action) {
        return [this, action] { handleTopMenuAction(QString::fromLatin1(action)); };
    };
    const auto markup = [this](PlanMarkupKind kind) {
        return [this, kind] { m_session.markups().activateMarkup(kind); };
    };
    const auto tool = [this](PlanTool planTool) { return [this, planTool] { m_session.setTool(planTool); }; };
    // Fitting, zooming and paging do nothing while no plan is shown in the viewer.
    const auto inView = [this](void (PlanNavigationController::*run)()) {
        return [this, run] {
            if (m_parts.document.activePlanPath() && m_parts.viewer.pdfController().isReady())
                (m_session.navigation().*run)();
        };
    };
    const auto page = [this](int step) {
        return [this, step] {
            if (m_parts.document.activePlanPath() && m_parts.viewer.pdfController().isReady())
                m_session.navigation().stepPlanPage(step);
        };
    };
    // The first entries of "Räume" show the rooms tab of the left sidebar first.
    const auto roomsTab = [this](void (PlanRoomController::*run)()) {
        return [this, run] {
            m_session.navigation().showRoomsSidebarTab();
            if (run)
                (m_session.rooms().*run)();
        };
    };
    const PlanMenuEntry separator{QStringLiteral("-"), {}};
    const bool recognizing = state().recognizingRoom || state().recognizingAllRooms;

    PlanMenu file{
        QStringLiteral("Datei"),
        {
            {QStringLiteral("Plan herunterladen"), whenOpen([this] { m_session.exports().downloadActivePlan(); })},
            {QStringLiteral("Drucken"), whenOpen([this] { m_session.exports().printActivePlan(); })},
            {QStringLiteral("Im Standardprogramm öffnen"),
             whenOpen([this] { m_session.exports().openActivePlanOriginal(); })},
            {QStringLiteral("PDF mit Markups exportieren …"),
             whenOpen([this] { m_session.exports().exportPlanPdfWithMarkups(); })},
        }};
    if (m_parts.viewer.params().onOpenInOwnWindow)
        file.entries.push_back(
            {QStringLiteral("In eigenem Fenster öffnen"), m_parts.viewer.params().onOpenInOwnWindow});

    PlanMenu edit{
        QStringLiteral("Bearbeiten"),
        {
            {QStringLiteral("Rückgängig  (Strg+Z)"), [this] { m_session.undo(); }},
            {QStringLiteral("Wiederholen  (Strg+Y)"), [this] { m_session.redo(); }},
            separator,
            {QStringLiteral("Im Plan suchen  (Strg+F)"), whenOpen([this] { m_session.navigation().openTextSearch(); })},
            separator,
            {QStringLiteral("Auswahl löschen  (Entf)"), word("delete_selection")},
            {QStringLiteral("Letzten Punkt zurücknehmen  (Rücktaste)"),
             [this] { m_session.quantities().undoLastPolygonPointFromMenu(); }},
            {QStringLiteral("Aktion abbrechen  (Esc)"), word("cancel_action")},
            separator,
            {QStringLiteral("Alle Messungen dieses Plans löschen …"),
             whenOpen([this] { m_session.quantities().clearAllMeasurementsForCurrentPlan(); })},
        }};

    const QString labelsEntry = m_parts.document.data().showToolbarLabels
                                    ? QStringLiteral("Beschriftung der Werkzeuge ausblenden")
                                    : QStringLiteral("Beschriftung der Werkzeuge anzeigen");
    PlanMenu view{
        QStringLiteral("Ansicht"),
        {
            {QStringLiteral("Plan einpassen"), inView(&PlanNavigationController::fitPlanToView)},
            {QStringLiteral("Vergrößern"), inView(&PlanNavigationController::zoomPlanIn)},
            {QStringLiteral("Verkleinern"), inView(&PlanNavigationController::zoomPlanOut)},
            {QStringLiteral("Nächste Seite  (Bild ab)"), page(1)},
            {QStringLiteral("Vorherige Seite  (Bild auf)"), page(-1)},
            {QStringLiteral("Seitenleiste ein/aus"), [this] { m_session.navigation().togglePageStrip(); }},
            {QStringLiteral("Mengenlegende ein/aus"), [this] { m_session.navigation().toggleQuantityLegend(); }},
            separator,
            {QStringLiteral("Pläne & Revisionen ein/aus"), word("toggle_left")},
            {QStringLiteral("Inspektor ein/aus"), word("toggle_right")},
            {QStringLiteral("Mengen / LV / Markups ein/aus"), word("toggle_quantities")},
            {QStringLiteral("Fokusmodus"), word("focus_mode")},
            separator,
            {labelsEntry,
             [this] {
                 m_parts.document.edit().showToolbarLabels = !m_parts.document.edit().showToolbarLabels;
                 m_parts.viewer.refresh();
                 m_parts.viewer.scheduleSave();
             }},
        }};

    PlanMenu markups{QStringLiteral("Markup"),
                     {
                         {QStringLiteral("Als Werkzeug-Vorlage speichern"), [this] { m_session.saveCurrentAsTool(); }},
                         {QStringLiteral("Startvorlagen wiederherstellen"),
                          [this] { m_session.toolChest().restoreDefaultMarkupPresets(); }},
                         {QStringLiteral("Mein Name für Markups …"), [this] { m_session.editCurrentUserName(); }},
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
                         {QStringLiteral("Bild einfügen"), [this] { m_session.markups().chooseImageForPlan(); }},
                     }};

    PlanMenu measure{
        QStringLiteral("Messen"),
        {
            {QStringLiteral("Länge"), tool(PlanTool::length)},
            {QStringLiteral("Polylinie (Länge über mehrere Punkte)"), tool(PlanTool::polyline)},
            {QStringLiteral("Fläche"), tool(PlanTool::area)},
            {QStringLiteral("Umfang"), tool(PlanTool::perimeter)},
            {QStringLiteral("Anzahl"), tool(PlanTool::count)},
            {QStringLiteral("Mengenlegende im Plan ein/aus"),
             [this] { m_session.navigation().toggleQuantityLegend(); }},
            {QStringLiteral("Winkel"), markup(PlanMarkupKind::angle)},
            {QStringLiteral("Höhe"), markup(PlanMarkupKind::height)},
            separator,
            {QStringLiteral("Maßstab über Referenz kalibrieren …"), [this] { m_session.startReferenceCalibration(); }},
            {QStringLiteral("Kalibrierung entfernen"),
             whenOpen([this] { m_session.removeCalibrationForCurrentPlan(); })},
            {QStringLiteral("Bereichsmaßstab …"), [this] { m_session.startLocalScaleRegion(); }},
        }};

    PlanMenu rooms{
        QStringLiteral("Räume"),
        {
            {QStringLiteral("Raum manuell umfahren"), roomsTab(&PlanRoomController::activateRoomCapture)},
            {QStringLiteral("Raum aus Plan übernehmen"), roomsTab(&PlanRoomController::activateRoomAutoDetection)},
            {QStringLiteral("Alle Räume erkennen (Stempel + Kontur)"),
             recognizing ? std::function<void()>() : roomsTab(&PlanRoomController::recognizeAllRoomStamps)},
            {QStringLiteral("Raumliste öffnen"), roomsTab(nullptr)},
            separator,
            {QStringLiteral("Aufmaß nach Ausbau → LV …"), [this] { m_session.rooms().showRoomFinishQuantities(); }},
            {QStringLiteral("Türliste einlesen (Excel) …"), [this] { m_session.rooms().importDoorSchedule(); }},
        }};

    PlanMenu content{QStringLiteral("Planinhalt"),
                     {
                         {QStringLiteral("Mangel erfassen"), word("defect")},
                         {QStringLiteral("Aufgabe erfassen"), word("task")},
                         {QStringLiteral("RFI erfassen"), word("rfi")},
                     }};

    PlanMenu compare{
        QStringLiteral("Vergleich"),
        {
            {QStringLiteral("Revisions-Overlay …"), [this] { m_session.revisions().chooseOverlayComparison(); }},
            {QStringLiteral("Split View / Planvergleich …"), [this] { m_session.navigation().chooseSplitView(); }},
        }};

    return {std::move(file),    std::move(edit),  std::move(view),    std::move(markups),
            std::move(measure), std::move(rooms), std::move(content), std::move(compare)};
}

PlanMenuController::PlanMenuController(PlanViewerSession& session, PlanViewerParts parts)
    : m_session(session), m_parts(parts)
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

const PlanViewerPageState& PlanMenuController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanMenuController::selection() const
{
    return m_parts.selection;
}
