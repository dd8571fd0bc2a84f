#pragma once

#include "core/plan/plan_enums.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// What the settings bar of the plan viewer shows for the tool and markup kind about to draw, and
// the texts and value lists of its controls; no widgets.
namespace PlanToolSettings {

struct NumberOption {
    double value = 0;
    QString label;
    bool operator==(const NumberOption&) const = default;
};

// "Stärke": 1 "1 px" … 6 "6 px".
const QList<NumberOption>& strokeWidthOptions();
// "Größe": 0.25 "1:4" … 4 "4:1".
const QList<NumberOption>& imageScaleOptions();
// "Schrift": 10 … 24.
const QList<NumberOption>& fontSizeOptions();

QString strokeWidthLabel(double width);
QString imageScaleLabel(double factor);
QString fontSizeLabel(double size);

// The options of a dropdown; a current value that is none of them (a preset may set one) is one
// more entry in ascending place, labelled by labelOf.
QList<NumberOption> withCurrent(const QList<NumberOption>& options, double current, QString (*labelOf)(double));

// What decides the bar's content.
struct Situation {
    PlanTool tool = PlanTool::hand;
    std::optional<PlanMarkupKind> markupKind;
    bool markupSelected = false;
};

// The bar is shown for a measuring tool other than hand and select, an armed markup kind or a
// selected markup.
bool barShown(const Situation& situation);

// The controls that appear only now and then; the others are always there.
struct Controls {
    bool fill = false;             // "Füllfarbe", "Füllung" and the fill opacity
    bool imageScale = false;       // "Größe"
    bool endpoints = false;        // "Start" and "Ende"
    bool countSymbol = false;      // "Symbol"
    bool selectionActions = false; // "LV-Position zuordnen" and "Löschen"
    bool operator==(const Controls&) const = default;
};
Controls controlsFor(const Situation& situation);

// The kind chip: the armed kind's label, else the measuring tool's, else "Werkzeug".
QString kindChipLabel(const Situation& situation);
// A markup kind as the toolbar and the kind chip name it: the screenshot shapes in full, the rest
// as PlanLabels does.
QString markupKindLabel(PlanMarkupKind kind);
// "Weiterzählen" for the count tool, otherwise "Weiter messen".
QString hintText(PlanTool tool);

// Opacities are shown and offered within 0..1; the stored value stays as it is.
double clampedOpacity(double opacity);
// The value times 100, rounded, a blank and "%".
QString percentText(double value);
inline constexpr std::array<double, 5> opacityQuickValues{0, 0.25, 0.5, 0.75, 1};
// "25%": the quick value's own label.
QString quickValueLabel(double quick);
// The quick value within 0.005 of the shown value is highlighted.
bool quickValueMarked(double quick, double value);

// The menus' labels, in the order of the enumerations (line styles and fill patterns: PlanLabels).
QString endpointSymbolLabel(EndpointSymbol symbol);
QString countSymbolLabel(CountSymbol symbol);

} // namespace PlanToolSettings
