#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

class PdfEngine;
class QPainter;

// Turns an issue pin on a plan into the 1200-pixel-wide JPEG strip the reports embed under
// "Planausschnitt". One renderer serves one report run and lives on the worker that runs it:
// the documents it opens and its page images belong to that thread. Calls are synchronous and
// one at a time; nothing here is guarded.
class PlanExcerptRenderer {
public:
    static constexpr int outputWidth = 1200;
    static constexpr int maxPageImages = 2;
    // Above this a page is not rastered whole: only the crop is drawn and no page file kept.
    static constexpr qint64 maxPagePixels = 40'000'000;

    // Where a pin lands: the page, the pin on it and the crop around it, in points.
    struct Placement {
        int page = 0;
        QPointF pin;
        QRectF crop;
        double scale = 1;
        int height = 0;
    };

    // Without a cache folder nothing is read from or written to disk.
    explicit PlanExcerptRenderer(std::optional<QString> cacheDirectory = std::nullopt);
    ~PlanExcerptRenderer();
    PlanExcerptRenderer(const PlanExcerptRenderer&) = delete;
    PlanExcerptRenderer& operator=(const PlanExcerptRenderer&) = delete;

    // The JPEG of the excerpt, or nothing when none can be made (blank path, missing or broken
    // plan, page-less PDF, failed rendering). Never throws and logs nothing but its TEMPO line.
    std::optional<QByteArray> render(const QString& planPath, double x, double y, const QString& label,
                                     const QColor& color);
    // Releases the page images and closes every opened document.
    void dispose();

    // Trims the folder to the newest 3000 excerpts ("ex_*.jpg") and 250 page images; other
    // files and sub-folders stay. Never fails.
    static void pruneCache(const QString& folder);

    int renderedPages() const { return m_renderedPages; }
    int cacheHits() const { return m_cacheHits; }
    const std::optional<QString>& cacheDirectory() const { return m_cacheDirectory; }

    // #2E9D59 for a completed issue, else #C93C3C.
    static QColor pinColor(bool completed);
    // The page under the pin (x, y in the viewer's document coordinates) and the crop around it;
    // nothing for no pages.
    static std::optional<Placement> place(const QList<QSizeF>& pageSizes, double x, double y);
    static void drawPin(QPainter& painter, const QPointF& centre, const QString& label, const QColor& color);
    // "<hash>_<len>_<width>.png" and "ex_<hash>_<len>.jpg".
    static QString pageCacheName(const QString& key, int pixelWidth);
    static QString excerptCacheName(const QString& key);

private:
    struct PageImage {
        QImage image;
        // The crop alone (page too large to raster whole); never cached.
        bool cropOnly = false;
    };

    std::optional<PageImage> pageImage(const QString& planPath, const PdfEngine& document, int page,
                                       const Placement& placement);
    // The data folder's file for the name, when there is a cache folder.
    std::optional<QString> cacheFile(const QString& name) const;

    std::optional<QString> m_cacheDirectory;
    std::map<QString, std::unique_ptr<PdfEngine>> m_openDocuments;
    QHash<QString, QImage> m_pageImages;
    QStringList m_pageOrder;
    int m_renderedPages = 0;
    int m_cacheHits = 0;
};
