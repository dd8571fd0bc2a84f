#pragma once

#include "core/ava/controlling_lifecycle.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// The eight lifecycle steps side by side in one framed row, each an equal share of the width: a
// marker (green with a check when done, the primary colour with the number when current, light
// grey otherwise), the title over the subtitle, and a chevron between neighbours.
class ControllingLifecycleStripPainter {
public:
    static constexpr int height = 60;
    static constexpr qreal markerRadius = 11;

    static void paint(QPainter& painter, const QRectF& rect, const QList<ControllingLifecycleStep>& steps,
                      const QFont& font);
    // The index of the step under the point; none outside the steps.
    static std::optional<qsizetype> stepAt(const QRectF& rect, qsizetype count, const QPointF& point);
};

// The strip as a widget (key "controlling.lifecycle"): a tap anywhere on a step hands the step's
// tab name to the open callback.
class ControllingLifecycleStrip : public QWidget {
public:
    using OpenTab = std::function<void(const QString& tab)>;

    ControllingLifecycleStrip(const ControllingLifecycleFacts& facts, OpenTab open, QWidget* parent = nullptr);

    // The facts of the host's last reload.
    void setFacts(const ControllingLifecycleFacts& facts);
    const QList<ControllingLifecycleStep>& steps() const { return m_steps; }

    QSize sizeHint() const override { return {960, ControllingLifecycleStripPainter::height}; }
    QSize minimumSizeHint() const override { return {480, ControllingLifecycleStripPainter::height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<ControllingLifecycleStep> m_steps;
    OpenTab m_open;
};
