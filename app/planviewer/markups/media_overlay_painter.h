#pragma once

#include "core/plan/plan_markup.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>
#include <vector>

// The pictures of image and screenshot markups, each file decoded once and kept until its
// modification time changes. Paths come from a state that may arrive from another computer, so
// only local absolute paths are read: no URL, no network share.
class MediaPictureCache {
public:
    // The decoded picture; null for a path that is not local, a missing file or one that does not
    // decode (a broken file is not decoded again until it changes).
    const QImage* picture(const QString& path);
    // The same picture made for drawing at `pixels` device pixels, kept until another size is
    // asked for (a zoom): scaled from the smallest of its halvings (each made once) that is still
    // at least that large, and with `round` cut to the inscribed ellipse. Its device pixel ratio
    // is pixelRatio.
    const QImage* picture(const QString& path, const QSizeF& pixels, double pixelRatio, bool round = false);
    // The fitted picture drawn into rect through the painter's device transform (which turns it)
    // at opacity, rendered once into device pixels and kept until any of these changes: drawn at
    // *at with no transform and full opacity it gives the pixels of drawing it turned directly.
    // Null where that cannot hold (not a raster painter, another composition mode); the caller
    // then draws the picture turned.
    const QImage* turned(const QString& path, const QImage& fitted, const QRectF& rect, const QPainter& painter,
                         double opacity, QPoint* at);
    // How many files were decoded so far.
    int decodeCount() const { return m_decodes; }
    // How many turned pictures were rendered so far.
    int turnCount() const { return m_turns; }

    static bool isLocalPath(const QString& path);

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
        QList<QImage> halvings; // image halved once, twice, …
        QImage fitted;          // scaled to the size last drawn
        bool fittedRound = false;
        // fitted turned and blended as last drawn, in device pixels
        QImage turned;
        qint64 turnedFrom = 0; // cache key of the fitted picture it was made from
        QRectF turnedRect;
        QTransform turnedTransform; // device transform less the whole pixels it is placed at
        double turnedOpacity = -1;
        QPainter::RenderHints turnedHints;
    };
    QHash<QString, Entry> m_entries;
    int m_decodes = 0;
    int m_turns = 0;
};

// Draws the media markups of one plan (inserted images, plan screenshots and stamps) over the
// PDF view, which the markup overlay painter leaves out. Stamps keep their size on screen;
// pictures span the view rectangle of their two corners.
class MediaOverlayPainter {
public:
    struct Inputs {
        QList<PlanMarkup> markups; // any kinds; only the media kinds are drawn, later ones on top
        std::optional<QString> selectedMarkupId;
    };

    MediaOverlayPainter(Inputs inputs, const QTransform& toView, MediaPictureCache& pictures);

    // Draws what reaches into the exposed rectangle (everything for an empty one).
    void paint(QPainter& painter, const QRectF& exposed = QRectF()) const;

    static bool isMediaKind(PlanMarkupKind kind);
    static bool isPictureKind(PlanMarkupKind kind);
    // A picture with both corners and a path: drawn, and taken by the layer's pointer handling.
    static bool showsPicture(const PlanMarkup& markup);
    // The picture's unturned view rectangle, normalised.
    static QRectF pictureRect(const PlanMarkup& markup, const QTransform& toView);
    // The turn about the rectangle's centre that the picture is drawn with.
    static QTransform pictureTurn(const PlanMarkup& markup, const QRectF& rect);
    // The picture's outline in view coordinates, turned.
    static QPolygonF pictureOutline(const PlanMarkup& markup, const QTransform& toView);
    // The centre of the resize handle at the turned bottom-right corner.
    static QPointF resizeHandleCenter(const PlanMarkup& markup, const QTransform& toView);
    // The topmost shown picture under a view point.
    static std::optional<size_t> pictureAt(const std::vector<PlanMarkup>& markups, const QTransform& toView,
                                           const QPointF& viewPoint);
    // The stamp's turned outline in view coordinates, for the painter's extent.
    static QRectF stampBox(const PlanMarkup& stamp, const QTransform& toView);

    static constexpr qint64 selectionColor = 0xFF1477D4;
    static constexpr double resizeHandleDiameter = 18;
    static constexpr double stampTurn = -0.08;

private:
    void drawStamp(QPainter& painter, const PlanMarkup& stamp) const;
    void drawPicture(QPainter& painter, const PlanMarkup& markup) const;

    Inputs m_inputs;
    QTransform m_toView;
    MediaPictureCache& m_pictures;
};
