#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QToolButton>
#include <functional>

class PlanScaleController;
class QLabel;
class QMenu;

// The toolbar's scale button: the active plan's scale with the icon of its source, and a menu to
// set the scale by hand, read it from the title block, calibrate or add a detail region.
class PlanScaleMenu : public QToolButton {
    Q_OBJECT
public:
    // The calibration entries, which the measurements carry out; the page wires them.
    struct Calibration {
        std::function<void()> startReference;
        std::function<void()> remove;
        std::function<void()> startLocalRegion;
    };

    PlanScaleMenu(PlanScaleController& scale, const PlanViewerModel& model, Calibration calibration,
                  QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    // Runs the entry of the given value ("1:50", "titleblock", "reference", …).
    void choose(const QString& value);
    void refreshFace();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void applyTheme();
    void drawIcon(bool plankopf);

    PlanScaleController& m_scaleOf;
    PlanDocument& m_document;
    Calibration m_calibration;
    QMenu* m_menu = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_arrow = nullptr;
    bool m_plankopf = false;
};
