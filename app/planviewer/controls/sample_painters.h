#pragma once

#include "core/plan/plan_enums.h"

#include <QSizeF>
#include <QtGlobal>

class QPainter;

// The small samples of the style pickers and the inspector: a line style, a fill pattern or a line
// end symbol drawn into a control or a menu entry. No widget code; a view holds one and asks the
// next one whether it draws anything different.
class PlanSamplePainter {
public:
    virtual ~PlanSamplePainter() = default;
    virtual void paint(QPainter& painter, const QSizeF& size) const = 0;
    // True when this painter draws differently from previous (always for another kind of sample).
    virtual bool shouldRepaint(const PlanSamplePainter& previous) const = 0;
};

// A sample of one style value in one colour; Self is the painter, so another kind never matches.
template <class Self, class Value> class PlanValueSamplePainter : public PlanSamplePainter {
public:
    PlanValueSamplePainter(Value value, qint64 colorValue) : m_value(value), m_colorValue(colorValue) {}
    bool shouldRepaint(const PlanSamplePainter& previous) const override
    {
        const auto* other = dynamic_cast<const Self*>(&previous);
        return !other || other->m_value != m_value || other->m_colorValue != m_colorValue;
    }

protected:
    Value m_value;
    qint64 m_colorValue;
};

// A horizontal line through the middle, 1.7 wide with round caps, dashed as the markup overlays
// dash the style, walked from the left edge and cut at the right one.
class PlanViewerLineStyleSamplePainter
    : public PlanValueSamplePainter<PlanViewerLineStyleSamplePainter, MeasurementLineStyle> {
public:
    using PlanValueSamplePainter::PlanValueSamplePainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
};

// The pattern at opacity 0.45 on a light ground with a thin grey border: the picker's own control.
class PlanViewerFillPatternSamplePainter
    : public PlanValueSamplePainter<PlanViewerFillPatternSamplePainter, AreaFillPattern> {
public:
    using PlanValueSamplePainter::PlanValueSamplePainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
};

// The pattern at opacity 0.75 on a light ground without a border: the menu entries and the inspector.
class PlanViewerFillPatternPreviewPainter
    : public PlanValueSamplePainter<PlanViewerFillPatternPreviewPainter, AreaFillPattern> {
public:
    using PlanValueSamplePainter::PlanValueSamplePainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
};

// A line end with its symbol 18 from the left edge (atStart) or from the right one, the line
// running into the area.
class PlanViewerEndpointSymbolPreviewPainter : public PlanSamplePainter {
public:
    PlanViewerEndpointSymbolPreviewPainter(EndpointSymbol symbol, bool atStart, qint64 colorValue)
        : m_symbol(symbol), m_atStart(atStart), m_colorValue(colorValue)
    {
    }
    void paint(QPainter& painter, const QSizeF& size) const override;
    bool shouldRepaint(const PlanSamplePainter& previous) const override;

private:
    EndpointSymbol m_symbol;
    bool m_atStart;
    qint64 m_colorValue;
};

// The colours the callers pass to the samples.
namespace PlanSampleColors {
inline constexpr qint64 lineStyle = 0xFF243746;
inline constexpr qint64 fillPreview = 0xFF243746;
inline constexpr qint64 endpoint = 0xFF173B59;
} // namespace PlanSampleColors
