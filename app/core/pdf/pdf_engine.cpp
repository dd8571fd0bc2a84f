#include "core/pdf/pdf_engine.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <mutex>

#include <Annot.h>
#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include "core/util/zarn_error.h"
#include "core/util/zarn_font_lock.h"

namespace {

// 2 GiB of 32-bit pixels.
constexpr qint64 maxRasterPixels = qint64(1) << 29;

// The library reports through one process-wide callback; its messages go where Qt's go.
void libraryMessage(ErrorCategory, Goffset position, const char* message)
{
    const QString text = QString::fromLatin1(message);
    if (position >= 0)
        qDebug().noquote() << QStringLiteral("Error (%1): %2").arg(position).arg(text);
    else
        qDebug().noquote() << QStringLiteral("Error: %1").arg(text);
}

// The library's global parameters exist once per process before any document and are not reset
// while the program runs, so no thread outlives them.
void ensureLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
        globalParams->setTextEncoding("UTF-8");
        setErrorCallback(libraryMessage);
    });
}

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

// viewer: smoothed text and paths; reader: hard pixel edges.
std::unique_ptr<SplashOutputDev> rasterDevice(PDFDoc& document, PdfEngine::Use use)
{
    SplashColor white{255, 255, 255};
    auto device = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, white);
    const bool viewer = use == PdfEngine::Use::viewer;
    device->setFontAntialias(viewer);
    device->setVectorAntialias(viewer);
    device->setFreeTypeHinting(false, false);
    // The font engine is made here, with the antialiasing set above.
    device->startDoc(&document);
    return device;
}

// The reader leaves annotations out, all but form fields.
bool onlyFormFields(Annot* annot, void*)
{
    return annot->getType() == Annot::typeWidget;
}

// What the library's abort query sees of a render's stop; reason stays drawn until it fires.
struct AbortProbe {
    const std::atomic<bool>* cancelled = nullptr;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    PdfRenderOutcome reason = PdfRenderOutcome::drawn;
};

bool shouldAbort(void* data)
{
    auto* probe = static_cast<AbortProbe*>(data);
    if (probe->reason == PdfRenderOutcome::drawn) {
        if (probe->cancelled && probe->cancelled->load(std::memory_order_relaxed))
            probe->reason = PdfRenderOutcome::cancelled;
        else if (probe->deadline.hasExpired())
            probe->reason = PdfRenderOutcome::timedOut;
    }
    return probe->reason != PdfRenderOutcome::drawn;
}

// The device's raster while an image handed out reads it in place. When the image goes first,
// the device draws the next page of that size into the same memory; when the engine needs the
// device again first, the image takes the raster with it and the device makes a new one.
struct LentRaster {
    QMutex lock;
    bool released = false;
    SplashBitmap* taken = nullptr;
};

void releaseRaster(void* info)
{
    auto* lent = static_cast<std::shared_ptr<LentRaster>*>(info);
    SplashBitmap* taken = nullptr;
    {
        QMutexLocker locker(&(*lent)->lock);
        (*lent)->released = true;
        taken = std::exchange((*lent)->taken, nullptr);
    }
    delete taken;
    delete lent;
}

// The device's raster as an ARGB32 image over its memory (no copy); lent stays with the engine.
QImage lendImage(SplashOutputDev& device, std::shared_ptr<LentRaster>& lent)
{
    SplashBitmap* bitmap = device.getBitmap();
    if (!bitmap || bitmap->getMode() != splashModeXBGR8 || !bitmap->getDataPtr() || bitmap->getRowSize() <= 0)
        return {};
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const int stride = bitmap->getRowSize();
    // Bytes blue, green, red, unused: ARGB32 on this platform once the unused byte is opaque.
    uchar* data = bitmap->getDataPtr();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(data + qsizetype(y) * stride);
        for (int x = 0; x < width; ++x)
            line[x] |= 0xFF000000u;
    }
    auto shared = std::make_shared<LentRaster>();
    auto* info = new std::shared_ptr<LentRaster>(shared);
    QImage image(data, width, height, stride, QImage::Format_ARGB32, releaseRaster, info);
    if (image.isNull()) {
        delete info;
        return {};
    }
    lent = std::move(shared);
    return image;
}

PdfCharBox upwards(const QRectF& box, double pageHeight)
{
    return {box.left(), pageHeight - box.top(), box.right(), pageHeight - box.bottom()};
}

// Reads (and draws) the built-in page, so that the library builds its lazy global state here.
void readTinyPage(bool draw)
{
    static const QByteArray bytes = warmUpDocument();
    PDFDoc document(new MemStream(bytes.constData(), 0, bytes.size(), Object(objNull)));
    if (!document.isOk() || document.getNumPages() < 1)
        return;
    if (draw) {
        const std::unique_ptr<SplashOutputDev> raster = rasterDevice(document, PdfEngine::Use::viewer);
        const std::shared_lock fonts(ZarnFontLock::mutex());
        document.displayPage(raster.get(), 1, 72, 72, 0, false, true, false);
    }
    TextOutputDev text(nullptr, false, 0, false, false);
    document.displayPage(&text, 1, 72, 72, 0, false, false, false);
    text.makeWordList();
}

// What reading needs (colour profiles, character maps) exists before any document is opened;
// the fonts follow with the first render, which a text-only process never pays for.
void warmUpText()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ensureLibrary();
        readTinyPage(false);
    });
}

} // namespace

// The devices live as long as the engine: the raster device keeps its font engine, glyph cache
// and ICC colour spaces, the text device its colour spaces, from one call to the next.
struct PdfEngine::State {
    // The bytes a document in memory reads; they outlive the document.
    QByteArray bytes;
    std::unique_ptr<PDFDoc> document;
    std::unique_ptr<SplashOutputDev> raster;
    std::unique_ptr<TextOutputDev> text;
    std::shared_ptr<LentRaster> lent;
    QMutex lock;

    ~State() { reclaim(); }

    // The device's raster is the engine's again, or goes with the image still reading it.
    void reclaim()
    {
        if (!lent)
            return;
        QMutexLocker locker(&lent->lock);
        if (!lent->released)
            lent->taken = raster->takeBitmap();
        locker.unlock();
        lent.reset();
    }

    // The slice of the page at the resolutions; with a probe the render stops when it fires.
    QImage draw(Use use, int page, double xres, double yres, const QRect& slice, QRgb background, AbortProbe* probe)
    {
        if (!raster) {
            PdfEngine::warmUp();
            raster = rasterDevice(*document, use);
        }
        reclaim();
        SplashColor paper{};
        paper[0] = uchar(qBlue(background));
        paper[1] = uchar(qGreen(background));
        paper[2] = uchar(qRed(background));
        raster->setPaperColor(paper);
        std::shared_lock fonts(ZarnFontLock::mutex());
        document->displayPageSlice(raster.get(), page + 1, xres, yres, 0, false, true, false, slice.x(), slice.y(),
                                   slice.width(), slice.height(), probe ? shouldAbort : nullptr, probe,
                                   use == Use::reader ? onlyFormFields : nullptr);
        fonts.unlock();
        // The library asks only every few operators; a stop that fired by the end still counts.
        if (probe && shouldAbort(probe)) {
            // Nothing of a stopped render is kept.
            delete raster->takeBitmap();
            return {};
        }
        return lendImage(*raster, lent);
    }
};

PdfEngine::PdfEngine(QString path, Use use, std::unique_ptr<State> state)
    : m_path(std::move(path)), m_use(use), m_state(std::move(state))
{
    PDFDoc& document = *m_state->document;
    const int count = document.getNumPages();
    m_pageSizes.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const Page* page = document.getPage(i);
        if (!page) {
            m_pageSizes.append(QSizeF());
            continue;
        }
        const int rotation = page->getRotate();
        const bool sideways = rotation == 90 || rotation == 270;
        m_pageSizes.append(sideways ? QSizeF(page->getCropHeight(), page->getCropWidth())
                                    : QSizeF(page->getCropWidth(), page->getCropHeight()));
    }
}

PdfEngine::~PdfEngine() = default;

void PdfEngine::warmUp()
{
    warmUpText();
    static std::once_flag once;
    std::call_once(once, [] { readTinyPage(true); });
}

std::unique_ptr<PdfEngine> PdfEngine::open(const QString& path, Use use)
{
    warmUpText();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw ZarnError(QStringLiteral("Die PDF-Datei „%1“ wurde nicht gefunden.").arg(path));
    auto state = std::make_unique<State>();
    state->document = std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
    return checked(path, use, std::move(state));
}

std::unique_ptr<PdfEngine> PdfEngine::openBytes(const QByteArray& bytes, const QString& name, Use use)
{
    warmUpText();
    if (bytes.isEmpty())
        throw ZarnError(damagedMessage(name));
    auto state = std::make_unique<State>();
    state->bytes = bytes;
    // The stream only reads the bytes, which the state keeps.
    state->document =
        std::make_unique<PDFDoc>(new MemStream(state->bytes.constData(), 0, state->bytes.size(), Object(objNull)));
    std::unique_ptr<PdfEngine> engine = checked(name, use, std::move(state));
    engine->m_bytes = bytes;
    return engine;
}

std::unique_ptr<PdfEngine> PdfEngine::checked(QString path, Use use, std::unique_ptr<State> state)
{
    if (!state->document->isOk()) {
        if (state->document->getErrorCode() == errEncrypted)
            throw ZarnError(
                QStringLiteral("Die PDF-Datei „%1“ ist kennwortgeschützt und kann nicht geöffnet werden.").arg(path));
        throw ZarnError(damagedMessage(path));
    }
    std::unique_ptr<PdfEngine> engine(new PdfEngine(path, use, std::move(state)));
    // A cut-off file can still yield a document object; without a readable page it is damaged.
    for (const QSizeF& size : engine->m_pageSizes) {
        if (!(size.width() > 0 && size.height() > 0))
            throw ZarnError(damagedMessage(engine->m_path));
    }
    return engine;
}

QString PdfEngine::damagedMessage(const QString& path)
{
    return QStringLiteral("Die PDF-Datei „%1“ ist beschädigt oder keine PDF-Datei.").arg(path);
}

std::unique_ptr<PdfEngine> PdfEngine::reopen(Use use) const
{
    return m_bytes.isEmpty() ? open(m_path, use) : openBytes(m_bytes, m_path, use);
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
    QImage image = m_state->draw(m_use, page, width * 72.0 / size.width(), height * 72.0 / size.height(),
                                 QRect(0, 0, width, height), background, nullptr);
    locker.unlock();
    if (image.isNull())
        return {};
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
    if (qint64(part.width()) * part.height() > maxRasterPixels)
        return {};
    // A hostile content stream can take minutes; the library asks between operators whether to go on.
    AbortProbe probe{stop.cancelled, stop.timeLimit.count() > 0 ? QDeadlineTimer(stop.timeLimit)
                                                                : QDeadlineTimer(QDeadlineTimer::Forever)};
    QMutexLocker locker(&m_state->lock);
    QImage image = m_state->draw(m_use, page, width * 72.0 / size.width(), height * 72.0 / size.height(), part,
                                 background, &probe);
    locker.unlock();
    // An aborted render may still hand back what it drew so far.
    if (probe.reason != PdfRenderOutcome::drawn)
        return {{}, probe.reason};
    if (image.isNull())
        return {};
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
    State& state = *m_state;
    if (!state.text)
        state.text = std::make_unique<TextOutputDev>(nullptr, false, 0, false, false);
    state.document->displayPageSlice(state.text.get(), page + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1);
    // The words belong to the device's current page: read them before the lock goes.
    const std::unique_ptr<TextWordList> words = state.text->makeWordList();
    const int count = words ? words->getLength() : 0;
    qsizetype units = 0;
    for (int w = 0; w < count; ++w)
        units += words->get(w)->getLength() + 1;
    result.text.reserve(units);
    result.boxes.reserve(units);

    const double pageHeight = size.height();
    for (int w = 0; w < count; ++w) {
        const TextWord* word = words->get(w);
        const std::unique_ptr<GooString> utf8(word->getText());
        const QString text = QString::fromUtf8(utf8->c_str(), utf8->getLength());
        const int glyphs = word->getLength();
        int glyph = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++glyph) {
            PdfCharBox charBox;
            if (glyph < glyphs) {
                double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
                word->getCharBBox(glyph, &xMin, &yMin, &xMax, &yMax);
                const QRectF box(xMin, yMin, xMax - xMin, yMax - yMin);
                if (!box.isNull())
                    charBox = upwards(box, pageHeight);
            }
            result.text.append(text[i]);
            result.boxes.append(charBox);
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                result.text.append(text[++i]);
                result.boxes.append(charBox);
            }
        }
        if (w + 1 == count)
            break;
        if (!word->nextWord()) {
            result.text.append(QLatin1Char('\n'));
            result.boxes.append(PdfCharBox{});
        } else if (word->hasSpaceAfter()) {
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
    QList<uint> units = text.toUcs4();
    QList<QRectF> matches;
    QMutexLocker locker(&m_state->lock);
    // A device of its own: the page keeps where the last match was, and a search starts afresh.
    TextOutputDev device(nullptr, true, 0, false, false);
    m_state->document->displayPage(&device, page + 1, 72, 72, 0, false, true, false);
    double left = 0, top = 0, right = 0, bottom = 0;
    while (device.findText(units.data(), int(units.size()), false, true, true, false, matchCase, false, false, &left,
                           &top, &right, &bottom)) {
        QRectF match;
        match.setLeft(left);
        match.setTop(top);
        match.setRight(right);
        match.setBottom(bottom);
        matches.append(match);
    }
    return matches;
}
