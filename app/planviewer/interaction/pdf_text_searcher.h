#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include "core/util/zarn_task.h"
#include "planviewer/interaction/pdf_viewport.h"

class PdfEngine;
class PdfViewerController;
class QPainter;
class QTimer;

// A match of the text search: rect in PDF points, y downwards from the page's top-left corner.
struct PdfTextMatch {
    int pageIndex = 0;
    QRectF rect;
    bool operator==(const PdfTextMatch&) const = default;
};

// Searches the viewer's document page by page in a task with a document of its own and paints
// the matches on the pages through a page paint callback. Matching is caseless on the pages'
// text layer, as the plan readers read it.
class PdfTextSearcher : public QObject {
    Q_OBJECT
public:
    // A search started from typing waits this long for the next keystroke.
    static constexpr int typingDelayMs = 500;

    explicit PdfTextSearcher(PdfViewerController* controller, QObject* parent = nullptr);
    ~PdfTextSearcher() override;

    // Starts a search for the text, after the typing delay or at once. The text of the last
    // search (running, pending or ended) changes nothing; a reset forgets it.
    void startTextSearch(const QString& query, bool immediately = false);
    void resetTextSearch();

    // The text of the last search; empty after a reset.
    const QString& query() const { return m_query; }
    const QList<PdfTextMatch>& matches() const { return m_matches; }
    // -1 without a current match.
    int currentIndex() const { return m_current; }
    // From the call until the last page has been scanned.
    bool isSearching() const { return m_searching; }
    // The page being scanned and the page count; 0 while not known.
    int pagesScanned() const { return m_pagesDone; }
    int pageCount() const { return m_pageCount; }
    // Pages scanned / page count, 0 … 1.
    double progress() const;

    // Shows the match at the view centre, keeping the zoom.
    void goToMatch(int index);
    // No wrap-around: the last match stays for next, the first for previous.
    void goToNextMatch();
    void goToPreviousMatch();

    // The matches of the lower-cased query on one page's lower-cased text layer, non-overlapping,
    // in text order.
    static QList<QRectF> pageMatches(const PdfEngine& engine, int page, const QString& loweredQuery);

    void paintPageMatches(QPainter& painter, const QRectF& pageRect, int pageIndex) const;
    // The callback for the viewer's page paint hooks; harmless after the searcher is gone.
    PdfPagePaintCallback pagePaintCallback();

signals:
    void changed();

private:
    void stop();
    void begin();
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
    QTimer* m_delay = nullptr;
    // Cancelled when a search starts over: nothing of it arrives from then on.
    ZarnTask::Handle m_task;
};
