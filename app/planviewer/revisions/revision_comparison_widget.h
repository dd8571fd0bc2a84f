#pragma once

#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class PdfViewerController;
class PlanRevisionController;
class PdfViewerWidget;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;

// The main area of the plan viewer: the plan area and, while the revision comparison is on, the
// old revision over it or in its place, the change markings, the prompt of the alignment and the
// control panel. In the overlay the plan area's own viewer shows the new revision tinted green
// from the tiles it holds, and a second viewer on the comparison controller lays the old one over
// it in red.
class RevisionComparisonWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;
    static constexpr int panelMargin = 12;
    inline static const QColor newTint = QColor::fromRgba(0xFF20A060);
    inline static const QColor oldTint = QColor::fromRgba(0xFFD43C3C);

    // The two plan viewers of the comparison and what the page does with their files.
    struct Viewers {
        PdfViewerController& current;
        PdfViewerController& old;
        std::function<PdfAvailability(const QString& path)> availability;
        // The card in place of a file that cannot be shown.
        std::function<QWidget*(const QString& path, PdfAvailability availability, QWidget* parent)> unavailableCard;
        // Reports the pages the viewer gave up drawing.
        std::function<void(PdfViewerWidget& viewer, const QString& path)> followDamage;
        std::function<void()> syncOverlayView;
    };

    RevisionComparisonWidget(PlanRevisionController& revisions, const PlanViewerModel& model, Viewers viewers,
                             QWidget* parent = nullptr);
    ~RevisionComparisonWidget() override;

    // The plan area lies under everything; the view takes it as its child.
    void setPlanArea(QWidget* area);

    // The old revision's viewer while the comparison is on and its file can be shown.
    PdfViewerWidget* oldViewer() const { return m_old; }
    QWidget* panel() const { return m_panel; }
    // True while the picture of new change regions is drawn on a worker.
    bool changeMarkingsPending() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    void follow();
    void followOldViewer(const QString& oldPath);
    void clearOldViewer();
    void followAlignment();
    void followPanel();
    void place();

    PlanRevisionController& m_revisions;
    PlanViewerModel m_viewer;
    Viewers m_viewers;
    QList<QMetaObject::Connection> m_connections;
    QPointer<QWidget> m_area;
    QPointer<PdfViewerWidget> m_old;
    QPointer<QWidget> m_oldUnavailable;
    QString m_oldKey;
    QWidget* m_markings = nullptr;
    QLabel* m_prompt = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_oldLine = nullptr;
    QLabel* m_newLine = nullptr;
    QPushButton* m_modeButtons[3] = {};
    QWidget* m_opacityRow = nullptr;
    QSlider* m_opacity = nullptr;
    QLabel* m_opacityValue = nullptr;
    QPushButton* m_align = nullptr;
    QPushButton* m_detect = nullptr;
    QProgressBar* m_detecting = nullptr;
    QToolButton* m_clearMarks = nullptr;
};
