#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QWidget>

class PdfViewerController;
class PlanScaleController;
class QLabel;
class ZarnElidedLabel;

// The thin dark row at the foot of the plan viewer: the active plan's name, scale, revision and
// counts, the last save, the overlay and precision modes and the zoom. Follows the page's
// refreshes and saves; the zoom also follows the viewer between them.
class PlanStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 23;

    PlanStatusBar(const PlanViewerModel& model, const PlanScaleController& scale, PdfViewerController& view,
                  QWidget* parent = nullptr);

    void refreshTexts();
    void refreshZoom();

    // The texts of the segments, for a page in any state.
    static QString scaleText(const PlanDocument& document, const PlanScaleController& scale);
    static QString zoomText(const PdfViewerController& view);
    static QString percentOf(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* segment(const char* name);
    void applyTheme();

    PlanViewerModel m_viewer;
    const PlanScaleController& m_scaleOf;
    PdfViewerController& m_view;
    ZarnElidedLabel* m_name = nullptr;
    QLabel* m_scale = nullptr;
    QLabel* m_revision = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_save = nullptr;
    QLabel* m_overlay = nullptr;
    QLabel* m_precision = nullptr;
    QLabel* m_objects = nullptr;
    QLabel* m_zoom = nullptr;
};
