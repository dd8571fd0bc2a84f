#pragma once

#include <QWidget>

class PdfViewerController;
class PlanNavigationController;
class QLabel;
class QToolButton;

// The toolbar's zoom box: one step out, the main view's zoom in per cent, one step in. Follows
// the main view; holds nothing of its own.
class PlanZoomControl : public QWidget {
    Q_OBJECT
public:
    PlanZoomControl(PlanNavigationController& navigation, PdfViewerController& view, QWidget* parent = nullptr);

    // The zoom text: the main view's zoom in whole per cent, 100 while it is not ready.
    static QString zoomText(const PdfViewerController& view);
    // The icon-only fit cell ("Plan einpassen").
    static QToolButton* fitButton(PlanNavigationController& navigation, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void applyTheme();

    PlanNavigationController& m_navigation;
    PdfViewerController& m_view;
    QToolButton* m_out = nullptr;
    QToolButton* m_in = nullptr;
    QLabel* m_text = nullptr;
};
