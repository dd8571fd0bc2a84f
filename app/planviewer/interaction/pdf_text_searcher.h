#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include "core/util/zarn_task.h"
#include "planviewer/interaction/pdf_viewport.h"

class PdfViewerController;
class QPainter;

// A match of the text search: rect in PDF points, y downwards from the page's top-left corner.
struct PdfTextMatch {
    int pageIndex = 0;
    QRectF rect;
    bool operator==(const PdfTextMatch&) const = default;
};

// Searches the viewer's document page by page in a task with a document of its own and paints
// the matches on the pages through a page paint callback.
class PdfTextSearcher : public QObject {
    Q_OBJECT
public:
    explicit PdfTextSearcher(PdfViewerController* controller, QObject* parent = nullptr);
    ~PdfTextSearcher() override;

    void startTextSearch(const QString& query, bool matchCase = false);
    void resetTextSearch();

    const QString& query() const { return m_query; }
    const QList<PdfTextMatch>& matches() const { return m_matches; }
    // -1 without a match.
    int currentIndex() const { return m_current; }
    bool isSearching() const { return m_searching; }
    // Pages searched / page count, 0 … 1.
    double progress() const;

    // Shows the match at the view centre, keeping the zoom.
    void goToMatch(int index);
    void goToNextMatch();
    void goToPreviousMatch();

    void paintPageMatches(QPainter& painter, const QRectF& pageRect, int pageIndex) const;
    // The callback for the viewer's page paint hooks; harmless after the searcher is gone.
    PdfPagePaintCallback pagePaintCallback();

signals:
    void changed();

private:
    void stop();
    void repaint();
    void addPage(int pageIndex, const QList<QRectF>& rects);
    void finish();

    QPointer<PdfViewerController> m_controller;
    QString m_query;
    QList<PdfTextMatch> m_matches;
    int m_current = -1;
    int m_pagesDone = 0;
    int m_pageCount = 0;
    bool m_searching = false;
    // Cancelled when a search starts over: nothing of it arrives from then on.
    ZarnTask::Handle m_task;
};
