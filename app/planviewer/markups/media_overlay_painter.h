#pragma once

#include "core/plan/plan_markup.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>
#include <vector>

class QPainter;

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
    // How many files were decoded so far.
    int decodeCount() const { return m_decodes; }

    static bool isLocalPath(const QString& path);

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
        QList<QImage> halvings; // image halved once, twice, …
        QImage fitted;          // scaled to the size last drawn
        bool fittedRound = false;
    };
    QHash<QString, Entry> m_entries;
    int m_decodes = 0;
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
