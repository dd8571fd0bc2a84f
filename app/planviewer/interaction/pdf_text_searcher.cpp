#include "planviewer/interaction/pdf_text_searcher.h"

#include <QPainter>

#include "core/pdf/pdf_engine.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/pdf_viewport.h"

namespace {

const QColor matchFill(255, 235, 59, 110);
const QColor currentFill(255, 152, 0, 150);

} // namespace

PdfTextSearcher::PdfTextSearcher(PdfViewerController* controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
}

PdfTextSearcher::~PdfTextSearcher()
{
    stop();
}

void PdfTextSearcher::stop()
{
    // The job stops between pages; what it still finds is not delivered.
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
    return m_pageCount > 0 ? double(m_pagesDone) / m_pageCount : 0.0;
}

void PdfTextSearcher::startTextSearch(const QString& query, bool matchCase)
{
    resetTextSearch();
    m_query = query;
    const PdfEngine* document = m_controller ? m_controller->document() : nullptr;
    if (query.trimmed().isEmpty() || !document) {
        emit changed();
        return;
    }
    m_pageCount = document->pageCount();
    m_searching = true;
    const QString path = document->path();
    const int pageCount = m_pageCount;
    // The job only hands the pointer back to deliveries, which run while the searcher lives.
    PdfTextSearcher* receiver = this;
    m_task = ZarnTask::run(
        this,
        [path, pageCount, query, matchCase, receiver](const ZarnTask::Token& token) {
            std::unique_ptr<PdfEngine> engine;
            try {
                engine = PdfEngine::open(path, PdfEngine::Use::reader);
            } catch (...) {
                // The viewer shows the document; a second copy that cannot be opened finds nothing.
            }
            for (int page = 0; engine && page < pageCount && !token.cancelled(); ++page) {
                const QList<QRectF> rects = engine->search(page, query, matchCase);
                token.deliver([receiver, page, rects] { receiver->addPage(page, rects); });
            }
        },
        [this] { finish(); });
    emit changed();
}

void PdfTextSearcher::addPage(int pageIndex, const QList<QRectF>& rects)
{
    for (const QRectF& rect : rects)
        m_matches.append({pageIndex, rect});
    ++m_pagesDone;
    if (m_current < 0 && !m_matches.isEmpty())
        goToMatch(0);
    repaint();
    emit changed();
}

void PdfTextSearcher::finish()
{
    m_searching = false;
    m_pagesDone = m_pageCount;
    emit changed();
}

void PdfTextSearcher::goToMatch(int index)
{
    if (index < 0 || index >= m_matches.size())
        return;
    m_current = index;
    if (m_controller && m_controller->isReady()) {
        const QList<QRectF> pages = m_controller->pageRects();
        const PdfTextMatch& match = m_matches[index];
        if (match.pageIndex < pages.size())
            m_controller->showPoint(pages[match.pageIndex].topLeft() + match.rect.center(), m_controller->zoom());
    }
    repaint();
    emit changed();
}

void PdfTextSearcher::goToNextMatch()
{
    if (!m_matches.isEmpty())
        goToMatch((m_current + 1) % int(m_matches.size()));
}

void PdfTextSearcher::goToPreviousMatch()
{
    if (!m_matches.isEmpty())
        goToMatch((m_current - 1 + int(m_matches.size())) % int(m_matches.size()));
}

void PdfTextSearcher::paintPageMatches(QPainter& painter, const QRectF& pageRect, int pageIndex) const
{
    if (!m_controller || !m_controller->document())
        return;
    const QSizeF pageSize = m_controller->document()->pageSize(pageIndex);
    if (pageSize.isEmpty())
        return;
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
