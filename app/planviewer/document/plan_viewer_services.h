#pragma once

#include "core/plan/plan_enums.h"
#include "planviewer/document/plan_changes.h"

#include <QPointF>
#include <functional>
#include <optional>

class PdfViewerController;
class PlanViewerEvents;
class PlanScaleController;
class PlanViewerSessionHost;
class QObject;
class QRectF;
class QString;
struct PlanViewerParams;

// What the viewer offers each feature besides the records: telling the views, scheduling the save,
// the messages, the host's questions, the plan's viewers and its view, the scale, the history's
// undo and redo, and the tool.
// The session provides it.
class PlanViewerServices {
public:
    // Tells the views what changed; refresh() names everything.
    virtual void notify(PlanChanges changes) = 0;
    // A change confined to a document area, which views may repaint alone; what is drawn there
    // reaches up to viewMargin view pixels beyond it (half a stroke's width).
    virtual void notify(PlanChanges changes, const QRectF& documentArea, double viewMargin) = 0;
    void refresh() { notify(PlanChange::all); }
    virtual void scheduleSave() = 0;

    virtual void showSnack(const QString& text, int milliseconds = 4000) = 0;
    virtual void hideSnack() = 0;
    // A message with an action for the given time; the action runs only while the viewer is open.
    virtual void showActionSnack(const QString& text, const QString& actionLabel, std::function<void()> onAction,
                                 int milliseconds = 4000) = 0;
    // A short information message of 1.8 s; nothing once the viewer is closed.
    virtual void showInfo(const QString& text) = 0;

    // Null until the embedding page sets it; its questions may close the viewer meanwhile.
    virtual PlanViewerSessionHost* host() const = 0;
    virtual bool closed() const = 0;
    // What the widgets follow; the same object as lifetime().
    virtual PlanViewerEvents& events() = 0;
    // What timers, background runs and the guards of dialogs are tied to: gone with the viewer.
    virtual QObject* lifetime() = 0;
    virtual const PlanViewerParams& params() const = 0;
    virtual PdfViewerController& pdfController() = 0;
    // The old revision's viewer of the comparison.
    virtual PdfViewerController& comparisonPdfController() = 0;

    // ---- The view of the active plan ----
    virtual void captureActiveViewState() = 0;
    virtual void restoreActiveViewState() = 0;
    // Before a rebuild that makes a new viewer: its first layout is not stored over the plan's
    // view until restoreActiveViewState re-applies it.
    virtual void holdViewForRestore() = 0;
    // While the comparison is on and both viewers are ready, the old revision's viewer takes the
    // centre and zoom of the main one.
    virtual void syncOverlayView() = 0;
    virtual void activatePdfIndex(int index) = 0;
    // Forgets the cached availability of the PDF path, so the next build tests the file again.
    virtual void recheckPdf(const QString& path) = 0;

    // The scale of the active plan and its factors.
    virtual PlanScaleController& scale() = 0;
    // Runs the newest undo or redo command and schedules the save.
    virtual void undo() = 0;
    virtual void redo() = 0;
    // Ends what is drawn, disarms the markup kind and the object type, and focuses the plan.
    virtual void setTool(PlanTool tool) = 0;
    // Where the pointer is over the plan, in document points.
    virtual std::optional<QPointF> pointerDocument() const = 0;

protected:
    ~PlanViewerServices() = default;
};
