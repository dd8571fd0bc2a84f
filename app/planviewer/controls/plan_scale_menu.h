#pragma once

#include <QToolButton>

class PlanViewerSession;
class QLabel;
class QMenu;

// The toolbar's scale button: the active plan's scale with the icon of its source, and a menu to
// set the scale by hand, read it from the title block, calibrate or add a detail region.
class PlanScaleMenu : public QToolButton {
    Q_OBJECT
public:
    explicit PlanScaleMenu(PlanViewerSession& page, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    // Runs the entry of the given value ("1:50", "titleblock", "reference", …).
    void choose(const QString& value);
    void refreshFace();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void applyTheme();
    void drawIcon(bool plankopf);

    PlanViewerSession& m_page;
    QMenu* m_menu = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_arrow = nullptr;
    bool m_plankopf = false;
};
