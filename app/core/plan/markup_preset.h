#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"

#include <QList>
#include <QString>
#include <optional>

struct PlanMarkup;

// A named, reusable markup style; never changes after construction.
struct MarkupPreset {
    QString id;
    QString name;
    QString group;
    PlanMarkupKind kind = PlanMarkupKind::note;
    QString text;
    qint64 colorValue = 0xFFF57C00;
    qint64 fillColorValue = 0xFFF57C00;
    double lineWidth = 2;
    double opacity = 1;
    double fillOpacity = 0.22;
    MeasurementLineStyle lineStyle = MeasurementLineStyle::solid;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    EndpointSymbol startSymbol = EndpointSymbol::none;
    EndpointSymbol endSymbol = EndpointSymbol::none;

    // The six built-in presets, as a new list.
    static QList<MarkupPreset> defaults();
    // False only for the image and screenshot kinds.
    static bool supports(PlanMarkupKind kind);
    // A preset in "Meine Vorlagen" that reproduces the style of the markup.
    static MarkupPreset fromMarkup(const PlanMarkup& markup, const QString& id, const QString& name);
    // Whether a preset of this kind carries its text.
    static bool carriesText(PlanMarkupKind kind);

    ordered_json toJson() const;
    // Nothing when the value cannot make a preset; a present non-text name, group or text throws.
    static std::optional<MarkupPreset> fromJson(const ordered_json& value);

    // {"version":1,"presets":[…]}, compact.
    static QString encodeList(const QList<MarkupPreset>& presets);
    // Never throws: blank or unreadable text gives an empty list.
    static QList<MarkupPreset> decodeList(const QString& text);

    bool operator==(const MarkupPreset&) const = default;
};
