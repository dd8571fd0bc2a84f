#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Norm rules live in their own namespace: the construction catalogue has a measurement rule of its own.
namespace Norms {

enum class MeasurementNorm { vob, oenorm, sia };

// Which openings a national standard measures over ("übermessen") for one trade, in short form.
struct MeasurementRule {
    MeasurementNorm norm = MeasurementNorm::vob;
    QString code;
    QString normTitle;
    // Lower-case fragments of the trade texts the rule fits.
    QStringList keywords;
    // m²: openings up to this size are measured over; 0 deducts every opening.
    double openingLimit = 0;
    std::optional<double> floorOpeningLimit;
    // m³.
    std::optional<double> recessLimit;
    QString revealNote;
    // The web site of the standard's publisher, shown with the rule.
    QString source;
    // False when the limit is assumed and the standard itself has to be consulted.
    bool confirmed = false;
    QString remark;

    // "VOB/C DIN 18352 – Fliesen- und Plattenarbeiten".
    QString title() const;
    // "Öffnungen bis 2,5 m² übermessen · Leibungen gesondert".
    QString summary() const;
};

class MeasurementRules {
public:
    // The built-in rules in the order of suggestion.
    static const QList<MeasurementRule>& all();
    // The first rule of the norm with a keyword inside the lower-cased text; null without a norm or a fit.
    static const MeasurementRule* suggest(std::optional<MeasurementNorm> norm, const QString& text);
};

class MeasurementNormText {
public:
    // "DE" vob, "AT" oenorm, "CH" and "LI" sia, in any case; anything else none.
    static std::optional<MeasurementNorm> forCountry(const std::optional<QString>& countryCode);
    // "VOB/C", "ÖNORM", "SIA".
    static QString prefix(MeasurementNorm norm);
    // The value's name: "vob", "oenorm", "sia".
    static QString name(MeasurementNorm norm);
    static std::optional<MeasurementNorm> fromName(const QString& name);
};

} // namespace Norms
