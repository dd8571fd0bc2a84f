/*
 * Turns a position on a plan into a framed JPEG strip with a pin. render first looks for the
 * finished excerpt on disk; failing that it opens the plan, lets place choose page and crop, gets
 * the raster from pageImage and draws frame and pin over it. Opened documents and a few page
 * images are kept between calls until dispose, so several pins on one plan share the work. The
 * disk files outlast the renderer, and pruneCache trims them on its own.
 */
#include "core/reports/plan_excerpt_renderer.h"

#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_layout.h"
#include "core/platform/durable_file.h"
#include "core/reports/pdf_fonts.h"
#include "core/util/fnv64.h"
#include "core/util/zarn_path.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor frameColour(0xC7, 0xCF, 0xD7);

// The plan file's modification time in milliseconds and its size, as the cache keys carry them.
std::optional<QString> fileStamp(const QString& path)
{
    // Both values go into the key so that a plan saved again gets new cache names, and files made
    // from the older state are no longer found.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return QString::number(modified.toMSecsSinceEpoch()) + QLatin1Char('|') + QString::number(info.size());
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Replaces the file in one step, so a run that reads it meanwhile never sees half of it.
void writeQuietly(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZarnPlatform::writeFileAtomically(path, bytes);
}

// Gives empty bytes when the format cannot be written, which callers must test. A quality of -1
// leaves the choice to Qt.
QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality))
        return {};
    buffer.close();
    // A report holds every excerpt until it is written: without the buffer's growth room.
    bytes.squeeze();
    return bytes;
}

// Newest keep files stay; the rest go, oldest first.
void prune(QFileInfoList files, qsizetype keep)
{
    if (files.size() <= keep)
        return;
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    // With 253 files and a limit of 250, the three at the front are removed; the ascending sort
    // has put the oldest there.
    const qsizetype remove = files.size() - keep;
    for (qsizetype i = 0; i < remove; ++i)
        QFile::remove(files[i].absoluteFilePath());
}

QFont pinFont()
{
    QFont font = PdfFonts::family(QStringLiteral("Inter")).bold.font(20);
    // The size is fixed in pixels because the pin is drawn in canvas pixels, whatever the
    // resolution of the paint device.
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

PlanExcerptRenderer::PlanExcerptRenderer(std::optional<QString> cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
}

PlanExcerptRenderer::~PlanExcerptRenderer() = default;

QColor PlanExcerptRenderer::pinColor(bool completed)
{
    return completed ? QColor(0x2E, 0x9D, 0x59) : QColor(0xC9, 0x3C, 0x3C);
}

QString PlanExcerptRenderer::pageCacheName(const QString& key, int pixelWidth)
{
    // The key's length stands beside the 32-bit hash, so two keys with equal hashes still get
    // different names unless their lengths match too.
    return fnv1a32Hex(key) + QLatin1Char('_') + QString::number(key.size()) + QLatin1Char('_') +
           QString::number(pixelWidth) + QStringLiteral(".png");
}

QString PlanExcerptRenderer::excerptCacheName(const QString& key)
{
    return QStringLiteral("ex_") + fnv1a32Hex(key) + QLatin1Char('_') + QString::number(key.size()) +
           QStringLiteral(".jpg");
}

std::optional<QString> PlanExcerptRenderer::cacheFile(const QString& name) const
{
    // A blank folder counts as none; QDir would take an empty path for the working directory.
    if (!m_cacheDirectory || m_cacheDirectory->trimmed().isEmpty())
        return std::nullopt;
    // The name is hexadecimal digits and numbers only, so it stays inside the folder.
    return QDir(*m_cacheDirectory).filePath(name);
}

std::optional<PlanExcerptRenderer::Placement> PlanExcerptRenderer::place(const QList<QSizeF>& pageSizes, double x,
                                                                         double y)
{
    if (pageSizes.isEmpty())
        return std::nullopt;
    const QList<QRectF> rects = PdfPageLayout::pageRects(pageSizes);
    // A pin in the gap just below a page still belongs to it.
    qsizetype index = rects.size() - 1;
    // The first page whose bottom edge plus 4 reaches y wins: a page ending at 842 takes y up to
    // 846. A y below every page keeps the last one, and the clamp further down puts the pin on its
    // edge.
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].bottom() + 4 >= y) {
            index = i;
            break;
        }
    }
    const QRectF page = rects[index];
    const double width = page.width();
    const double height = page.height();
    // Written as a negation so that a NaN size is refused too.
    if (!(width > 0 && height > 0))
        return std::nullopt;
    const double px = std::clamp(x - page.left(), 0.0, width);
    const double py = std::clamp(y - page.top(), 0.0, height);
    // The crop is 42 % of the page width, at least 220 points, but never wider than the page. A
    // width of 595 gives 249.9, 400 gives 220, and 150 gives the full 150. The height follows at
    // 2.6 to 1, limited by the page.
    const double cw = std::min(width, std::max(0.42 * width, 220.0));
    const double ch = std::min(height, cw / 2.6);
    // Near an edge the crop slides inwards and the pin leaves its centre. On a 595-point page with
    // a 249.9-point crop, px 100 gives left 0 and px 500 gives 345.1. As cw and ch never exceed
    // the page, the upper limits cannot turn negative.
    const double left = std::clamp(px - cw / 2, 0.0, width - cw);
    const double top = std::clamp(py - ch / 2, 0.0, height - ch);
    Placement placement;
    placement.page = int(index);
    placement.pin = QPointF(px, py);
    placement.crop = QRectF(left, top, cw, ch);
    // Pixels per point: 1200 / 249.9 is about 4.8. The strip is 1200 / 2.6, rounded to 462 pixels
    // high, unless the page is lower than the crop.
    placement.scale = outputWidth / cw;
    placement.height = int(std::lround(ch * placement.scale));
    return placement;
}

void PlanExcerptRenderer::drawPin(QPainter& painter, const QPointF& centre, const QString& label, const QColor& color)
{
    // The caller's pen, brush and font come back at restore. Radii are in the painter's own units,
    // so on the excerpt the pin has the same size whatever the plan's scale.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor halo = color;
    halo.setAlphaF(0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, 58, 58);
    QColor ring = color;
    ring.setAlphaF(0.70f);
    painter.setPen(QPen(ring, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 58, 58);
    painter.setPen(Qt::NoPen);
    // The white disc is 4 units larger than the coloured one and remains as a rim around it.
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 24, 24);
    painter.setBrush(color);
    painter.drawEllipse(centre, 20, 20);
    painter.setPen(Qt::white);
    painter.setFont(pinFont());
    // The text box is much larger than the disc and centred on the pin, so a longer label stays
    // centred as it runs over the edge.
    painter.drawText(QRectF(centre.x() - 100, centre.y() - 50, 200, 100), Qt::AlignCenter | Qt::TextSingleLine, label);
    painter.restore();
}

std::optional<QByteArray> PlanExcerptRenderer::render(const QString& planPath, double x, double y, const QString& label,
                                                      const QColor& color)
{
    if (planPath.trimmed().isEmpty())
        return std::nullopt;
    try {
        std::optional<QString> excerptFile;
        if (m_cacheDirectory) {
            if (const std::optional<QString> stamp = fileStamp(planPath)) {
                // Everything that changes the picture belongs in this key; a new drawing option
                // has to be added or old excerpts would be returned. Positions are rounded to one
                // decimal, so x 12.34 and 12.31 share a file.
                const QString key = QStringLiteral("excerpt|") + planPath + QLatin1Char('|') + *stamp +
                                    QLatin1Char('|') + QString::number(x, 'f', 1) + QLatin1Char('|') +
                                    QString::number(y, 'f', 1) + QLatin1Char('|') + label + QLatin1Char('|') +
                                    QString::number(color.rgba()) + QLatin1Char('|') + QString::number(outputWidth);
                excerptFile = cacheFile(excerptCacheName(key));
                if (excerptFile && QFileInfo(*excerptFile).isFile()) {
                    if (const std::optional<QByteArray> bytes = readFile(*excerptFile)) {
                        ++m_cacheHits;
                        return bytes;
                    }
                    // An unreadable file is treated as a miss, and clearing the path also keeps
                    // the new JPEG from being written there.
                    excerptFile.reset();
                }
            }
        }

        // Each plan is opened once and kept. When opening throws, nothing has been inserted, so a
        // later pin on the same plan tries again.
        auto found = m_openDocuments.find(planPath);
        if (found == m_openDocuments.end()) {
            if (!QFileInfo(planPath).isFile())
                return std::nullopt;
            found = m_openDocuments.emplace(planPath, PdfEngine::open(planPath, PdfEngine::Use::reader)).first;
        }
        const PdfEngine& document = *found->second;
        const std::optional<Placement> placement = place(document.pageSizes(), x, y);
        if (!placement || placement->height <= 0)
            return std::nullopt;
        const std::optional<PageImage> page = pageImage(planPath, document, placement->page, *placement);
        if (!page)
            return std::nullopt;

        const double s = placement->scale;
        // A crop-only raster already starts at the crop's corner. In a whole page the corner is
        // rounded to full pixels, so the strip is copied one to one without resampling. pageImage
        // rounds its region the same way; the two must stay in step.
        const QPointF source =
            page->cropOnly ? QPointF(0, 0)
                           : QPointF(std::round(placement->crop.left() * s), std::round(placement->crop.top() * s));
        QImage canvas(outputWidth, placement->height, QImage::Format_RGB32);
        if (canvas.isNull())
            return std::nullopt;
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.drawImage(QRectF(0, 0, outputWidth, placement->height), page->image,
                          QRectF(source, QSizeF(outputWidth, placement->height)));
        // The pen is centred on the canvas edge, so only the inner half of its 2 pixels shows.
        painter.setPen(QPen(frameColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(0, 0, outputWidth, placement->height));
        // The pin is moved from page to crop coordinates, then scaled: 100 points from the crop's
        // left edge land at about pixel 480.
        drawPin(painter, (placement->pin - placement->crop.topLeft()) * s, label, color);
        painter.end();

        const QByteArray jpeg = encode(canvas, "JPG", 88);
        if (jpeg.isEmpty())
            return std::nullopt;
        if (excerptFile)
            writeQuietly(*excerptFile, jpeg);
        return jpeg;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<PlanExcerptRenderer::PageImage>
PlanExcerptRenderer::pageImage(const QString& planPath, const PdfEngine& document, int page, const Placement& placement)
{
    // The scale is not part of the key because it depends only on the page width, so one raster
    // serves every pin on the page.
    const QString key = planPath + QLatin1Char('#') + QString::number(page);
    if (const auto held = m_pageImages.constFind(key); held != m_pageImages.constEnd()) {
        // Moving the key to the end marks the page as most recently used; eviction takes from the
        // front.
        m_pageOrder.removeOne(key);
        m_pageOrder.append(key);
        return PageImage{*held, false};
    }
    const QSizeF size = document.pageSize(page);
    const double s = placement.scale;
    // For pages wider than about 524 points this is always 1200 / 0.42, or 2857 pixels, so the
    // height decides whether maxPagePixels is passed. A4 comes to 2857 × 4043, about 11.6 million,
    // and is drawn whole.
    const int width = int(std::lround(size.width() * s));
    const int height = int(std::lround(size.height() * s));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const auto logRender = [&](const QElapsedTimer& timer) {
        ErrorLog::tempo(QStringLiteral("Planausschnitt: Seite %1×%2 px gerendert in %3 ms (%4)")
                            .arg(width)
                            .arg(height)
                            .arg(timer.elapsed())
                            .arg(ZarnPath::fileName(planPath)));
    };

    // A tall or huge page at this scale would need a raster of hundreds of megabytes: draw only
    // the crop, which gives the same picture.
    if (qint64(width) * height > maxPagePixels) {
        QElapsedTimer timer;
        timer.start();
        // The region is given in pixels of the whole page at this scale. The result fits this one
        // pin, so it returns before the code that stores pages in memory and on disk.
        const QRect region(int(std::round(placement.crop.left() * s)), int(std::round(placement.crop.top() * s)),
                           outputWidth, placement.height);
        const PdfRendered drawn = document.renderRegion(page, width, height, region);
        if (drawn.outcome != PdfRenderOutcome::drawn || drawn.image.isNull())
            return std::nullopt;
        ++m_renderedPages;
        logRender(timer);
        return PageImage{drawn.image, true};
    }

    QImage image;
    std::optional<QString> pageFile;
    if (m_cacheDirectory) {
        if (const std::optional<QString> stamp = fileStamp(planPath)) {
            const QString fileKey = planPath + QLatin1Char('|') + *stamp + QLatin1Char('|') + QString::number(page) +
                                    QLatin1Char('|') + QString::number(width);
            pageFile = cacheFile(pageCacheName(fileKey, width));
        }
        if (pageFile && QFileInfo(*pageFile).isFile()) {
            // A damaged file leaves the image null; the page is then rendered and the file
            // replaced.
            image.load(*pageFile, "PNG");
            if (!image.isNull())
                ++m_cacheHits;
        }
    }
    if (image.isNull()) {
        QElapsedTimer timer;
        timer.start();
        image = document.render(page, width, height);
        if (image.isNull())
            return std::nullopt;
        ++m_renderedPages;
        logRender(timer);
        if (pageFile) {
            const QByteArray png = encode(image, "PNG", -1);
            if (!png.isEmpty())
                writeQuietly(*pageFile, png);
        }
    }

    // The key cannot be in the list yet, since a held page returned at the top. Hash and list
    // therefore keep the same keys, and with a limit of 2 a third page drops the one unused
    // longest.
    m_pageImages.insert(key, image);
    m_pageOrder.append(key);
    while (m_pageOrder.size() > maxPageImages)
        m_pageImages.remove(m_pageOrder.takeFirst());
    return PageImage{image, false};
}

void PlanExcerptRenderer::dispose()
{
    // The counters and the cache folder stay, and a later render opens its plan afresh.
    m_pageImages.clear();
    m_pageOrder.clear();
    m_openDocuments.clear();
}

void PlanExcerptRenderer::pruneCache(const QString& folder)
{
    try {
        const QDir dir(folder);
        // The blank test comes first because an empty path would mean the working directory, whose
        // images would then be trimmed.
        if (folder.trimmed().isEmpty() || !dir.exists())
            return;
        QFileInfoList pages;
        QFileInfoList excerpts;
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString name = info.fileName();
            if (!name.endsWith(QLatin1String(".png")) && !name.endsWith(QLatin1String(".jpg")))
                continue;
            (name.startsWith(QLatin1String("ex_")) ? excerpts : pages).append(info);
        }
        // The groups have separate limits, so a run with many excerpts does not push out page
        // images.
        prune(pages, 250);
        prune(excerpts, 3000);
    } catch (...) {
    }
}
