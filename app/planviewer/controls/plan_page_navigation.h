#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class PlanThumbnailCache;
class PdfViewerController;
class PlanNavigationController;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The page indicator over the plan: the strip toggle, the previous page, "Seite n / m", the next
// page. A view of the fields it is given.
class PlanPageIndicator : public QWidget {
    Q_OBJECT
public:
    PlanPageIndicator(std::function<void()> previous, std::function<void()> next, std::function<void()> toggleStrip,
                      QWidget* parent = nullptr);

    void set(int pageNumber, int pageCount, bool stripOpen);
    static QString text(int pageNumber, int pageCount);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    QToolButton* m_strip = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLabel* m_text = nullptr;
    bool m_stripOpen = false;
};

class PlanPageStripItem;

// The page strip at the left edge: "SEITEN · n", a close button and the page previews; a click
// on a preview chooses its page.
class PlanPageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripWidth = 156;

    PlanPageStrip(PlanThumbnailCache& thumbnails, std::function<void(int)> pageSelected, std::function<void()> close,
                  QWidget* parent = nullptr);

    void set(const QString& path, int pageCount, int pageNumber);
    int itemCount() const { return int(m_items.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    PlanThumbnailCache& m_thumbnails;
    std::function<void(int)> m_pageSelected;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<PlanPageStripItem*> m_items;
    QString m_path;
    int m_current = 0;
};

// The page navigation layer over the PDF area: on a document of more than one page the indicator
// near the lower left corner and, while the strip flag is set, the strip along the left edge.
// Only they take the pointer; the rest of the layer lets it through to the plan.
class PlanPageNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 12;
    static constexpr int besideStrip = 168;

    PlanPageNavigation(PlanNavigationController& navigation, PdfViewerController& view, const PlanViewerModel& model,
                       QWidget* parent = nullptr);

    PlanPageIndicator* indicator() const { return m_indicator; }
    PlanPageStrip* strip() const { return m_strip; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();

    PdfViewerController& m_view;
    const PlanViewerPageState& m_state;
    PlanPageIndicator* m_indicator = nullptr;
    PlanPageStrip* m_strip = nullptr;
};
