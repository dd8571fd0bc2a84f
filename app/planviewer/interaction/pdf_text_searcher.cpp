/*
 * Searches the text of the viewer's PDF in a task and highlights the hits on the painted pages.
 * startTextSearch clears the previous result and leads to begin, at once or when the typing timer
 * fires; the task then opens its own engine and hands each page's rectangles to addPage, and
 * finish closes the search. Starting over and resetting both go through stop first, which keeps
 * results of an older query out of the new list.
 */
#include "planviewer/interaction/pdf_text_searcher.h"

#include <QPainter>
#include <QTimer>

#include "core/pdf/pdf_engine.h"
#include "core/plans/plan_text_word.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/pdf_viewport.h"

namespace {

// Yellow and orange at half opacity.
const QColor matchFill(255, 235, 59, 128);
const QColor currentFill(255, 152, 0, 128);

} // namespace

PdfTextSearcher::PdfTextSearcher(PdfViewerController* controller, QObject* parent)
    : QObject(parent), m_controller(controller), m_delay(new QTimer(this))
{
    m_delay->setSingleShot(true);
    m_delay->setInterval(typingDelayMs);
    connect(m_delay, &QTimer::timeout, this, &PdfTextSearcher::begin);
}

PdfTextSearcher::~PdfTextSearcher()
{
    // The task's deliveries hold a bare pointer to this object, so they must be cancelled before
    // it goes.
    stop();
}

// Leaves the query and matches alone and emits nothing; startTextSearch and resetTextSearch clear
// them and announce the change afterwards.
void PdfTextSearcher::stop()
{
    // The job stops between pages; what it still finds is not delivered.
    m_delay->stop();
    m_task.cancel();
    m_task = {};
    m_searching = false;
}

void PdfTextSearcher::resetTextSearch()
{
    stop();
    m_query.clear();
    m_matches.clear();
    m_current = -1;
    m_pagesDone = 0;
    m_pageCount = 0;
    repaint();
    emit changed();
}

void PdfTextSearcher::repaint()
{
    if (m_controller && m_controller->viewer())
        m_controller->viewer()->requestRepaint();
}

double PdfTextSearcher::progress() const
{
    // 3 of 12 pages give 0.25; the test avoids dividing by zero before begin has set the page
    // count.
    return m_pageCount > 0 ? double(m_pagesDone) / m_pageCount : 0.0;
}

void PdfTextSearcher::startTextSearch(const QString& query, bool immediately)
{
    // A page count above 0 marks a search that ended without hits, so repeating its text does not
    // scan again. If begin found no document the count is still 0, and the same text may be tried
    // once more.
    if (query == m_query && (m_searching || !m_matches.isEmpty() || m_pageCount > 0))
        return;
    stop();
    m_query = query;
    m_matches.clear();
    m_current = -1;
    m_pagesDone = 0;
    m_pageCount = 0;
    repaint();
    // Trimming serves this test only: a query with spaces around it is searched with them.
    if (query.trimmed().isEmpty()) {
        emit changed();
        return;
    }
    // Set before the delay, so a search waiting for the timer already counts as running.
    m_searching = true;
    if (immediately)
        begin();
    else
        m_delay->start();
    emit changed();
}

void PdfTextSearcher::begin()
{
    // Looked up only now, because the viewer may have changed during the typing delay.
    const PdfEngine* document = m_controller ? m_controller->document() : nullptr;
    if (!document) {
        m_searching = false;
        emit changed();
        return;
    }
    m_pageCount = document->pageCount();
    // The task works on copies, so it touches neither the members nor the viewer's own engine.
    const QString path = document->path();
    const int pageCount = m_pageCount;
    const QString lowered = planTextLowered(m_query);
    // The job only hands the pointer back to deliveries, which run while the searcher lives.
    PdfTextSearcher* receiver = this;
    m_task = ZarnTask::run(
        this,
        [path, pageCount, lowered, receiver](const ZarnTask::Token& token) {
            std::unique_ptr<PdfEngine> engine;
            try {
                engine = PdfEngine::open(path, PdfEngine::Use::reader);
            } catch (...) {
                // The viewer shows the document; a second copy that cannot be opened finds nothing.
            }
            for (int page = 0; engine && page < pageCount && !token.cancelled(); ++page) {
                const QList<QRectF> rects = pageMatches(*engine, page, lowered);
                // Pages without hits are delivered too, since addPage also advances the progress.
                token.deliver([receiver, page, rects] { receiver->addPage(page, rects); });
            }
        },
        [this] { finish(); });
    emit changed();
}

QList<QRectF> PdfTextSearcher::pageMatches(const PdfEngine& engine, int page, const QString& loweredQuery)
{
    QList<QRectF> rects;
    // An empty query would match without moving the search position forward, and the loop below
    // would not end.
    if (loweredQuery.isEmpty())
        return rects;
    const PdfPageText text = engine.pageText(page);
    // An index into the lowered text also serves as index into the boxes, so lowering has to keep
    // the character count.
    const QString lowered = planTextLowered(text.text);
    const double height = engine.pageSize(page).height();
    // Continues behind the whole match: "aa" in "aaaa" is found at 0 and 2, not at 1.
    for (qsizetype at = lowered.indexOf(loweredQuery); at >= 0;
         at = lowered.indexOf(loweredQuery, at + loweredQuery.size())) {
        // Grows to enclose the boxes of the match, so one broken over two lines yields a single
        // rectangle around both parts. On a page 800 high, a box with top 700 and bottom 690
        // becomes y 100 to 110.
        QRectF rect;
        for (qsizetype i = at; i < at + loweredQuery.size() && i < text.boxes.size(); ++i) {
            const PdfCharBox& box = text.boxes[i];
            if (box.isZero())
                continue;
            // The boxes count upwards from the page's foot.
            rect = rect.united(
                QRectF(QPointF(box.left, height - box.top), QPointF(box.right, height - box.bottom)).normalized());
        }
        // A match whose characters have no usable box cannot be shown and is left out of the list.
        if (!rect.isNull())
            rects.append(rect);
    }
    return rects;
}

void PdfTextSearcher::addPage(int pageIndex, const QList<QRectF>& rects)
{
    for (const QRectF& rect : rects)
        m_matches.append({pageIndex, rect});
    m_pagesDone = pageIndex + 1;
    // The first hit is shown while later pages are still being scanned; their hits do not move the
    // current match.
    if (m_current < 0 && !m_matches.isEmpty())
        goToMatch(0);
    repaint();
    emit changed();
}

void PdfTextSearcher::finish()
{
    m_searching = false;
    m_pagesDone = m_pageCount;
    m_task = {};
    emit changed();
}

void PdfTextSearcher::goToMatch(int index)
{
    if (index < 0 || index >= m_matches.size())
        return;
    // Set even when the viewer is not ready; only the scrolling is skipped then.
    m_current = index;
    if (m_controller && m_controller->isReady()) {
        const QList<QRectF> pages = m_controller->pageRects();
        const PdfTextMatch& match = m_matches[index];
        // Match rectangles are relative to their page and added unscaled: a page at (0, 850) and a
        // match centre at (100, 50) give the document point (100, 900).
        if (match.pageIndex < pages.size())
            m_controller->showPoint(pages[match.pageIndex].topLeft() + match.rect.center(), m_controller->zoom());
    }
    repaint();
    emit changed();
}

void PdfTextSearcher::goToNextMatch()
{
    // With no current match the index is -1, so this goes to match 0.
    if (m_current + 1 < m_matches.size())
        goToMatch(m_current + 1);
}

void PdfTextSearcher::goToPreviousMatch()
{
    if (m_matches.isEmpty())
        return;
    if (m_current < 0)
        goToMatch(int(m_matches.size()) - 1);
    else if (m_current > 0)
        goToMatch(m_current - 1);
}

void PdfTextSearcher::paintPageMatches(QPainter& painter, const QRectF& pageRect, int pageIndex) const
{
    if (!m_controller || !m_controller->document())
        return;
    const QSizeF pageSize = m_controller->document()->pageSize(pageIndex);
    // Guards the divisions below.
    if (pageSize.isEmpty())
        return;
    // Scales page points to the painted size: a page 600 wide painted 1200 wide gives 2, so a
    // match at x 50 starts 100 right of the page's left edge.
    const double sx = pageRect.width() / pageSize.width();
    const double sy = pageRect.height() / pageSize.height();
    for (int i = 0; i < m_matches.size(); ++i) {
        const PdfTextMatch& match = m_matches[i];
        if (match.pageIndex != pageIndex)
            continue;
        const QRectF r(pageRect.left() + match.rect.left() * sx, pageRect.top() + match.rect.top() * sy,
                       match.rect.width() * sx, match.rect.height() * sy);
        painter.fillRect(r, i == m_current ? currentFill : matchFill);
    }
}

PdfPagePaintCallback PdfTextSearcher::pagePaintCallback()
{
    const QPointer<PdfTextSearcher> self(this);
    return [self](QPainter& painter, const QRectF& pageRect, int pageIndex) {
        if (self)
            self->paintPageMatches(painter, pageRect, pageIndex);
    };
}
