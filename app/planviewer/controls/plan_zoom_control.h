#pragma once

#include <QWidget>

class PlanViewerSession;
class QLabel;
class QToolButton;

// The toolbar's zoom box: one step out, the main view's zoom in per cent, one step in. Follows
// the main view; holds nothing of its own.
class PlanZoomControl : public QWidget {
    Q_OBJECT
public:
    PlanZoomControl(PlanViewerSession& page, QWidget* parent = nullptr);

    // The zoom text: the main view's zoom in whole per cent, 100 while it is not ready.
    static QString zoomText(PlanViewerSession& page);
    // The icon-only fit cell ("Plan einpassen").
    static QToolButton* fitButton(PlanViewerSession& page, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void applyTheme();

    PlanViewerSession& m_page;
    QToolButton* m_out = nullptr;
    QToolButton* m_in = nullptr;
    QLabel* m_text = nullptr;
};
