#include "core/pdf/pdf_engine.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <mutex>
#include <poppler-qt6.h>

#include "core/util/zarn_error.h"

struct PdfEngine::State {
    std::unique_ptr<Poppler::Document> document;
    mutable QMutex lock;
};

namespace {

// 2 GiB of 32-bit pixels.
constexpr qint64 maxRasterPixels = qint64(1) << 29;

// A one-page PDF with one line of text in a standard font, built with a correct xref table.
QByteArray warmUpDocument()
{
    const QByteArray content = "BT /F1 12 Tf 10 20 Td (Zarnova) Tj ET 0 0 m 40 40 l S";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 40] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void applyHints(Poppler::Document& document, PdfEngine::Use use)
{
    document.setRenderBackend(Poppler::Document::SplashBackend);
    const bool viewer = use == PdfEngine::Use::viewer;
    document.setRenderHint(Poppler::Document::Antialiasing, viewer);
    document.setRenderHint(Poppler::Document::TextAntialiasing, viewer);
    document.setRenderHint(Poppler::Document::HideAnnotations, !viewer);
}

// What the library's abort query sees of a render's stop; reason stays drawn until it fires.
struct AbortProbe {
    const std::atomic<bool>* cancelled = nullptr;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    PdfRenderOutcome reason = PdfRenderOutcome::drawn;
};

bool shouldAbort(const QVariant& closure)
{
    auto* probe = static_cast<AbortProbe*>(closure.value<void*>());
    if (probe->reason == PdfRenderOutcome::drawn) {
        if (probe->cancelled && probe->cancelled->load(std::memory_order_relaxed))
            probe->reason = PdfRenderOutcome::cancelled;
        else if (probe->deadline.hasExpired())
            probe->reason = PdfRenderOutcome::timedOut;
    }
    return probe->reason != PdfRenderOutcome::drawn;
}

PdfCharBox upwards(const QRectF& box, double pageHeight)
{
    return {box.left(), pageHeight - box.top(), box.right(), pageHeight - box.bottom()};
}

} // namespace

PdfEngine::PdfEngine(QString path, Use use, std::unique_ptr<Poppler::Document> document)
    : m_path(std::move(path)), m_use(use), m_state(std::make_unique<State>())
{
    m_state->document = std::move(document);
    applyHints(*m_state->document, use);
    const int count = m_state->document->numPages();
    m_pageSizes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<Poppler::Page> page = m_state->document->page(i);
        m_pageSizes.append(page ? page->pageSizeF() : QSizeF());
    }
}

PdfEngine::~PdfEngine() = default;

void PdfEngine::warmUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(warmUpDocument());
        if (!document)
            return;
        document->setRenderHint(Poppler::Document::Antialiasing, true);
        document->setRenderHint(Poppler::Document::TextAntialiasing, true);
        if (const std::unique_ptr<Poppler::Page> page = document->page(0)) {
            page->renderToImage(72, 72);
            page->textList();
        }
    });
}

std::unique_ptr<PdfEngine> PdfEngine::open(const QString& path, Use use)
{
    warmUp();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw ZarnError(QStringLiteral("Die PDF-Datei „%1“ wurde nicht gefunden.").arg(path));
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document)
        throw ZarnError(damagedMessage(path));
    if (document->isLocked())
        throw ZarnError(
            QStringLiteral("Die PDF-Datei „%1“ ist kennwortgeschützt und kann nicht geöffnet werden.").arg(path));
    std::unique_ptr<PdfEngine> engine(new PdfEngine(path, use, std::move(document)));
    // A cut-off file can still yield a document object; without a readable page it is damaged.
    for (const QSizeF& size : engine->m_pageSizes) {
        if (!(size.width() > 0 && size.height() > 0))
            throw ZarnError(damagedMessage(path));
    }
    return engine;
}

QString PdfEngine::damagedMessage(const QString& path)
{
    return QStringLiteral("Die PDF-Datei „%1“ ist beschädigt oder keine PDF-Datei.").arg(path);
}

std::unique_ptr<PdfEngine> PdfEngine::reopen(Use use) const
{
    return open(m_path, use);
}

QSizeF PdfEngine::pageSize(int page) const
{
    return page >= 0 && page < m_pageSizes.size() ? m_pageSizes[page] : QSizeF();
}

QImage PdfEngine::render(int page, int width, int height, QRgb background) const
{
    const QSizeF size = pageSize(page);
    if (width <= 0 || height <= 0 || !(size.width() > 0 && size.height() > 0))
        return {};
    // The library aborts rather than fail on a raster it cannot allocate.
    if (qint64(width) * height > maxRasterPixels)
        return {};
    QMutexLocker locker(&m_state->lock);
    const std::unique_ptr<Poppler::Page> pdfPage = m_state->document->page(page);
    if (!pdfPage)
        return {};
    m_state->document->setPaperColor(QColor::fromRgba(background));
    const double xres = width * 72.0 / size.width();
    const double yres = height * 72.0 / size.height();
    QImage image = pdfPage->renderToImage(xres, yres, 0, 0, width, height);
    locker.unlock();
    if (image.isNull())
        return {};
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.width() == width && image.height() == height)
        return image;
    // The library sizes the raster itself; fit it to the exact size asked for.
    QImage exact(width, height, QImage::Format_ARGB32);
    if (exact.isNull())
        return {};
    exact.fill(background);
    QPainter painter(&exact);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), image);
    painter.end();
    return exact;
}

PdfRendered PdfEngine::renderRegion(int page, int width, int height, const QRect& region, const PdfRenderStop& stop,
                                    QRgb background) const
{
    const QSizeF size = pageSize(page);
    const QRect part = region.intersected(QRect(0, 0, width, height));
    if (width <= 0 || height <= 0 || part.isEmpty() || !(size.width() > 0 && size.height() > 0))
        return {};
    QMutexLocker locker(&m_state->lock);
    const std::unique_ptr<Poppler::Page> pdfPage = m_state->document->page(page);
    if (!pdfPage)
        return {};
    m_state->document->setPaperColor(QColor::fromRgba(background));
    // A hostile content stream can take minutes; the library asks between operators whether to go on.
    AbortProbe probe{stop.cancelled, stop.timeLimit.count() > 0 ? QDeadlineTimer(stop.timeLimit)
                                                                : QDeadlineTimer(QDeadlineTimer::Forever)};
    QImage image = pdfPage->renderToImage(width * 72.0 / size.width(), height * 72.0 / size.height(), part.x(),
                                          part.y(), part.width(), part.height(), Poppler::Page::Rotate0, nullptr,
                                          nullptr, shouldAbort, QVariant::fromValue(static_cast<void*>(&probe)));
    locker.unlock();
    // An aborted render may still hand back what it drew so far.
    if (probe.reason != PdfRenderOutcome::drawn)
        return {{}, probe.reason};
    if (image.isNull())
        return {};
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.size() == part.size())
        return {image, PdfRenderOutcome::drawn};
    QImage exact(part.size(), QImage::Format_ARGB32);
    if (exact.isNull())
        return {};
    exact.fill(background);
    QPainter painter(&exact);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return {exact, PdfRenderOutcome::drawn};
}

PdfPageText PdfEngine::pageText(int page) const
{
    PdfPageText result;
    const QSizeF size = pageSize(page);
    if (size.isEmpty())
        return result;
    QMutexLocker locker(&m_state->lock);
    const std::unique_ptr<Poppler::Page> pdfPage = m_state->document->page(page);
    if (!pdfPage)
        return result;
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = pdfPage->textList();
    locker.unlock();

    const double pageHeight = size.height();
    for (size_t w = 0; w < words.size(); ++w) {
        const Poppler::TextBox& word = *words[w];
        const QString text = word.text();
        int glyph = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++glyph) {
            const QRectF box = word.charBoundingBox(glyph);
            const PdfCharBox charBox = box.isNull() ? PdfCharBox{} : upwards(box, pageHeight);
            result.text.append(text[i]);
            result.boxes.append(charBox);
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                result.text.append(text[++i]);
                result.boxes.append(charBox);
            }
        }
        if (w + 1 == words.size())
            break;
        if (!word.nextWord()) {
            result.text.append(QLatin1Char('\n'));
            result.boxes.append(PdfCharBox{});
        } else if (word.hasSpaceAfter()) {
            result.text.append(QLatin1Char(' '));
            result.boxes.append(PdfCharBox{});
        }
    }
    return result;
}

QList<QRectF> PdfEngine::search(int page, const QString& text, bool matchCase) const
{
    if (text.isEmpty() || pageSize(page).isEmpty())
        return {};
    QMutexLocker locker(&m_state->lock);
    const std::unique_ptr<Poppler::Page> pdfPage = m_state->document->page(page);
    if (!pdfPage)
        return {};
    return pdfPage->search(text, matchCase ? Poppler::Page::NoSearchFlags : Poppler::Page::IgnoreCase);
}
