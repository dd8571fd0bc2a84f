#pragma once

#include <QFile>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>
#include <functional>

// Writes small PDFs for tests: pages of exact sizes in points, drawn in points (y downwards).
namespace ZarnPdfFixture {

struct Page {
    QSizeF size;
    std::function<void(QPainter&)> draw;
};

inline QPageSize exactSize(const QSizeF& points)
{
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

inline bool write(const QString& path, const QList<Page>& pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(exactSize(pages.value(0).size));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(exactSize(pages[i].size));
            writer.newPage();
        } else if (!painter.begin(&writer)) {
            return false;
        }
        if (pages[i].draw)
            pages[i].draw(painter);
    }
    return painter.end();
}

// Draws text with its baseline start at (x, y) in a sans font of the given size in points.
inline void text(QPainter& painter, double x, double y, const QString& text, double pointSize = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x, y), text);
}

// A copy of the file cut off after the given share of its bytes.
inline bool truncatedCopy(const QString& from, const QString& to, double share)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    QFile target(to);
    return target.open(QIODevice::WriteOnly) && target.write(bytes.left(qsizetype(bytes.size() * share))) >= 0;
}

} // namespace ZarnPdfFixture
