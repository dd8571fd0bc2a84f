#include "planviewer/project_objects/project_object_painter.h"

#include "core/ui/zarn_icons.h"
#include "planviewer/controls/overlay_shapes.h"
#include "planviewer/controls/overlay_text.h"

#include <QPainter>

using OverlayShapes::fillCircle;
using OverlayShapes::ring;

namespace {

constexpr QRgb defectColor = 0xFFD94A4A;
constexpr QRgb taskColor = 0xFF0875D1;
constexpr QRgb rfiColor = 0xFFE5A323;
constexpr QRgb doneColor = 0xFF36A269;
constexpr QRgb haloColor = 0xFF8FE3B1;
constexpr double haloOpacity = 0.3;
constexpr QRgb selectionColor = 0xFF0875D1;
constexpr int symbolSize = 15;

QString symbolName(ProjectObjectType type)
{
    switch (type) {
    case ProjectObjectType::task:
        return QStringLiteral("task_alt");
    case ProjectObjectType::defect:
        return QStringLiteral("warning");
    case ProjectObjectType::rfi:
        return QStringLiteral("contact_support");
    }
    return {};
}

// The icon glyph centred on c by its laid-out box; nothing without the icon font, whose
// ligature would otherwise show as a word.
void symbol(QPainter& painter, const QPointF& c, ProjectObjectType type)
{
    if (!ZarnIcons::available())
        return;
    QFont font = ZarnIcons::font(symbolSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF box(c - QPointF(symbolSize, symbolSize), QSizeF(2 * symbolSize, 2 * symbolSize));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, symbolName(type));
}

} // namespace

PlanViewerProjectObjectPainter::PlanViewerProjectObjectPainter(Inputs inputs, const QTransform& toCanvas)
    : m_inputs(std::move(inputs)), m_toCanvas(toCanvas)
{
}

bool PlanViewerProjectObjectPainter::finished(ProjectObjectStatus status)
{
    return status == ProjectObjectStatus::done || status == ProjectObjectStatus::closed;
}

QColor PlanViewerProjectObjectPainter::color(const PlanProjectObject& object)
{
    if (finished(object.status))
        return QColor::fromRgba(doneColor);
    switch (object.type) {
    case ProjectObjectType::defect:
        return QColor::fromRgba(defectColor);
    case ProjectObjectType::task:
        return QColor::fromRgba(taskColor);
    case ProjectObjectType::rfi:
        return QColor::fromRgba(rfiColor);
    }
    return QColor::fromRgba(taskColor);
}

int PlanViewerProjectObjectPainter::badgeNumber(const QString& displayId)
{
    bool ok = false;
    const int number = displayId.split(QLatin1Char('-')).last().toInt(&ok);
    return ok ? number : 0;
}

void PlanViewerProjectObjectPainter::paint(QPainter& painter, const QSizeF&) const
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (const PlanProjectObject& object : m_inputs.objects)
        drawPin(painter, object);
    painter.restore();
}

void PlanViewerProjectObjectPainter::drawPin(QPainter& painter, const PlanProjectObject& object) const
{
    const QPointF c = m_toCanvas.map(object.position);
    const QColor k = color(object);
    if (finished(object.status)) {
        QColor halo = QColor::fromRgba(haloColor);
        halo.setAlphaF(haloOpacity);
        fillCircle(painter, c, haloRadius, halo);
    }
    fillCircle(painter, c, discRadius, k);
    ring(painter, c, discRadius, Qt::white, 2);
    symbol(painter, c, object.type);

    const QPointF badge = c + badgeOffset;
    fillCircle(painter, badge, badgeRadius, Qt::white);
    ring(painter, badge, badgeRadius, k, 1.5);
    const QString id = m_inputs.displayId ? m_inputs.displayId(object) : QString();
    OverlayText::Style style;
    style.color = k;
    style.size = 8.5;
    style.weight = 900;
    style.maxWidth = 13;
    style.centred = true;
    const OverlayText number(QString::number(badgeNumber(id)), style, painter);
    number.draw(painter, badge - QPointF(number.width() / 2, number.height() / 2));

    if (m_inputs.selectedId && object.id == *m_inputs.selectedId) {
        const QRectF frame(c - QPointF(frameHalf, frameHalf), c + QPointF(frameHalf, frameHalf));
        painter.setPen(QPen(QColor::fromRgba(selectionColor), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        for (const QPointF& corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
            fillCircle(painter, corner, 3.5, QColor::fromRgba(selectionColor));
    }
}
