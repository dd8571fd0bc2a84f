#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include "core/util/zarn_task.h"

// The page previews of the page strip, per document: drawn on a worker with a document of its
// own, page after page, and kept until the file changes or the cache goes.
class PlanThumbnailCache : public QObject {
    Q_OBJECT
public:
    // Logical pixels of a preview's height; its width follows the page.
    static constexpr int thumbnailHeight = 100;
    static constexpr int thumbnailMaxWidth = 132;

    explicit PlanThumbnailCache(QObject* parent = nullptr);
    ~PlanThumbnailCache() override;

    // The preview of the page (0-based) at the device pixel ratio; a null image until it is
    // drawn. Asking starts the drawing of the document's previews once.
    QImage thumbnail(const QString& path, int pageIndex, qreal devicePixelRatio = 1.0);
    // Starts drawing every page of the document unless that is done or under way.
    void prepare(const QString& path, qreal devicePixelRatio = 1.0);
    // The previews drawn so far of the document.
    int drawnCount(const QString& path) const;
    // The drawing of the document runs.
    bool drawing(const QString& path) const;

    // The size of a preview in device pixels for a page of the size in points.
    static QSize thumbnailPixels(const QSizeF& pagePoints, qreal devicePixelRatio);

signals:
    void thumbnailReady(const QString& path, int pageIndex);

private:
    struct Document {
        QDateTime modified;
        qreal devicePixelRatio = 1.0;
        QHash<int, QImage> images;
        ZarnTask::Handle task;
        bool running = false;
    };
    void store(const QString& path, quint64 serial, int pageIndex, const QImage& image);

    QHash<QString, Document> m_documents;
    QHash<QString, quint64> m_serials;
    quint64 m_nextSerial = 0;
};
