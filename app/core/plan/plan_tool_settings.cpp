/*
 * Supplies the choices, German labels and visibility rules for the settings of a plan tool or
 * markup. Callers describe what is active in a Situation, from which barShown, controlsFor and
 * kindChipLabel derive their answers without changing it. The option lists are built once, on
 * first use, and handed out by reference; withCurrent works on a copy when a value outside the
 * list has to appear in it. The remaining functions turn single values into text or compare them
 * for display.
 */
#include "core/plan/plan_tool_settings.h"

#include "core/format/zarn_format.h"
#include "core/plan/plan_labels.h"

#include <algorithm>
#include <cmath>

namespace PlanToolSettings {

namespace {

// Equal option values are written alike in code and presets; a tiny tolerance keeps 1.5 from a
// stored document equal to the option's 1.5.
bool sameValue(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

QString number(double value)
{
    // Four significant digits without trailing zeros: 2.0 gives "2" and 1/3 gives "0.3333", but
    // 12000 gives "1.2e+04".
    return QString::number(value, 'g', 4);
}

// A kind not listed here gets no fill control from its kind, so a new closed shape has to be
// added.
bool isFillKind(PlanMarkupKind kind)
{
    switch (kind) {
    case PlanMarkupKind::rectangle:
    case PlanMarkupKind::ellipse:
    case PlanMarkupKind::triangle:
    case PlanMarkupKind::diamond:
    case PlanMarkupKind::pentagon:
    case PlanMarkupKind::hexagon:
    case PlanMarkupKind::star:
        return true;
    default:
        return false;
    }
}

bool isMeasuringTool(PlanTool tool)
{
    return tool != PlanTool::hand && tool != PlanTool::select;
}

} // namespace

const QList<NumberOption>& strokeWidthOptions()
{
    // Keep the values ascending: withCurrent inserts before the first larger one and relies on
    // that order.
    static const QList<NumberOption> options{{1, QStringLiteral("1 px")}, {1.5, QStringLiteral("1,5 px")},
                                             {2, QStringLiteral("2 px")}, {3, QStringLiteral("3 px")},
                                             {4, QStringLiteral("4 px")}, {6, QStringLiteral("6 px")}};
    return options;
}

const QList<NumberOption>& imageScaleOptions()
{
    static const QList<NumberOption> options{{0.25, QStringLiteral("1:4")},
                                             {0.5, QStringLiteral("1:2")},
                                             {1.0, QStringLiteral("1:1")},
                                             {2.0, QStringLiteral("2:1")},
                                             {4.0, QStringLiteral("4:1")}};
    return options;
}

const QList<NumberOption>& fontSizeOptions()
{
    static const QList<NumberOption> options{{10, QStringLiteral("10")}, {12, QStringLiteral("12")},
                                             {13, QStringLiteral("13")}, {16, QStringLiteral("16")},
                                             {20, QStringLiteral("20")}, {24, QStringLiteral("24")}};
    return options;
}

QString strokeWidthLabel(double width)
{
    return ZarnFormat::compact(width, 2) + QStringLiteral(" px");
}

QString imageScaleLabel(double factor)
{
    // Written as a negation so that NaN lands here too, along with zero and negative factors,
    // which have no ratio to show and would spoil the division below.
    if (!(factor > 0))
        return number(factor);
    // Enlargements put the factor first, reductions its reciprocal last: 2 gives "2:1", 0.25 gives
    // "1:4" through 1 / 0.25.
    return factor >= 1 ? number(factor) + QStringLiteral(":1") : QStringLiteral("1:") + number(1 / factor);
}

QString fontSizeLabel(double size)
{
    return number(size);
}

// Returns the options with the current value among them, so that a stored value outside the
// presets can still be shown. A value already present, or one that is not finite, leaves the list
// unchanged.
QList<NumberOption> withCurrent(const QList<NumberOption>& options, double current, QString (*labelOf)(double))
{
    if (!std::isfinite(current) ||
        std::any_of(options.begin(), options.end(), [&](const NumberOption& o) { return sameValue(o.value, current); }))
        return options;
    QList<NumberOption> all = options;
    // For stroke widths a current 2.5 goes between 2 and 3; for 8 nothing is larger, so the search
    // ends at end() and the value is appended.
    const auto at =
        std::find_if(all.begin(), all.end(), [&](const NumberOption& option) { return option.value > current; });
    all.insert(at, NumberOption{current, labelOf(current)});
    return all;
}

bool barShown(const Situation& situation)
{
    return isMeasuringTool(situation.tool) || situation.markupKind || situation.markupSelected;
}

// The flags are worked out independently, so several can be set at once. Fill, endpoints and the
// count symbol can come from the tool, image scale only from a markup kind.
Controls controlsFor(const Situation& s)
{
    const std::optional<PlanMarkupKind> kind = s.markupKind;
    Controls c;
    c.fill = (kind && isFillKind(*kind)) || s.tool == PlanTool::area;
    c.imageScale = kind && (*kind == PlanMarkupKind::image || *kind == PlanMarkupKind::screenshotRect ||
                            *kind == PlanMarkupKind::screenshotEllipse);
    c.endpoints =
        s.tool == PlanTool::length || (kind && (*kind == PlanMarkupKind::line || *kind == PlanMarkupKind::arrow));
    c.countSymbol = s.tool == PlanTool::count;
    // A markup kind in the situation takes precedence over the selection and hides its actions.
    c.selectionActions = s.markupSelected && !kind;
    return c;
}

QString markupKindLabel(PlanMarkupKind kind)
{
    switch (kind) {
    case PlanMarkupKind::screenshotRect:
        return QStringLiteral("Screenshot Rechteck");
    case PlanMarkupKind::screenshotEllipse:
        return QStringLiteral("Screenshot Rund");
    default:
        return PlanLabels::markupKind(kind);
    }
}

QString kindChipLabel(const Situation& situation)
{
    // The markup kind wins over the tool. Without one, hand and select get the generic word, even
    // while a markup is selected.
    if (situation.markupKind)
        return markupKindLabel(*situation.markupKind);
    return isMeasuringTool(situation.tool) ? PlanLabels::tool(situation.tool) : QStringLiteral("Werkzeug");
}

QString hintText(PlanTool tool)
{
    return tool == PlanTool::count ? QStringLiteral("Weiterzählen") : QStringLiteral("Weiter messen");
}

double clampedOpacity(double opacity)
{
    // Every comparison with NaN is false, so std::clamp would pass it through; it becomes 0
    // instead.
    if (std::isnan(opacity))
        return 0;
    return std::clamp(opacity, 0.0, 1.0);
}

QString percentText(double value)
{
    return QString::number(std::lround(value * 100)) + QStringLiteral(" %");
}

QString quickValueLabel(double quick)
{
    return QString::number(std::lround(quick * 100)) + QLatin1Char('%');
}

bool quickValueMarked(double quick, double value)
{
    // Marks the quick value within half a percentage point: 0.5 is marked for 0.504 but not for
    // 0.51. The tiny addend keeps the edge itself inside despite floating point error.
    return std::abs(quick - value) <= 0.005 + 1e-12;
}

QString endpointSymbolLabel(EndpointSymbol symbol)
{
    // The enum value is the index, so the labels must stand in the enum's order. The assertion
    // below checks only their number, not their order.
    static const std::array<const char*, 12> labels{
        "Kein",    "Punkt", "Kreis",        "Punkt groß",        "Pfeil offen", "Pfeil gefüllt",
        "Quadrat", "Raute", "Schrägstrich", "Architekturstrich", "Messstrich",  "Kreuz"};
    static_assert(labels.size() == PlanEnumTraits<EndpointSymbol>::names.size());
    return QString::fromUtf8(labels[size_t(symbol)]);
}

QString countSymbolLabel(CountSymbol symbol)
{
    static const std::array<const char*, 7> labels{"Punkt",   "Haken",   "Kreis", "Ort / Pin",
                                                   "Quadrat", "Dreieck", "Kreuz"};
    static_assert(labels.size() == PlanEnumTraits<CountSymbol>::names.size());
    // The index is not checked at run time; the symbol must be one of the enum's own values.
    return QString::fromUtf8(labels[size_t(symbol)]);
}

} // namespace PlanToolSettings
