#pragma once

#include "core/bim/ifc_quantities.h"

#include <QString>
#include <optional>
#include <vector>

// Which quantity of a model element a take-off carries; the order is the kinds' index.
enum class BimQuantityKind { count, volume, mainArea, area, length, height };

namespace BimQuantityKindText {

// The stored name ("count", "mainArea", …).
QString name(BimQuantityKind kind);
// "Stück", "Volumen", "Ansichtsfläche", "Oberfläche", "Länge", "Höhe".
QString label(BimQuantityKind kind);
// "Stk", "m³", "m²", "m²", "m", "m".
QString unit(BimQuantityKind kind);
// The kind whose stored name equals the text exactly; none otherwise.
std::optional<BimQuantityKind> parse(const QString& text);

} // namespace BimQuantityKindText

// The kind that suits an LV unit: m³/cbm volume, m²/qm main face area, m/lfm/lm/mtr length, any
// other unit count. Blanks, points and letter case do not matter.
BimQuantityKind bimKindForUnit(const QString& unit);

// A quantity kind with its opening deduction: openings above `deductOver` m² come off volume and
// main face area; `volumeOver` m³ is a separate limit for the volume (recesses).
struct BimQuantitySpec {
    BimQuantityKind kind = BimQuantityKind::count;
    std::optional<double> deductOver;
    std::optional<double> volumeOver;

    // The text stored in a take-off's kind column: "count", "mainArea|net:0.0",
    // "volume|net:2.5|vol:0.5"; the limits only where the kind uses them.
    QString dbName() const;
    // The text form back: an empty text or an unknown kind gives count; a "net:" or "vol:" piece
    // sets its limit (the later one wins), other pieces are passed over. A malformed number
    // throws ZarnError.
    static BimQuantitySpec parse(const std::optional<QString>& text);
    // The element's value under this quantity rule: 1 for count; volume and main face area net of the
    // openings when a deduction limit is set; the others always gross.
    double valueOf(const IfcElementQuantities& quantities, const std::vector<double>& openings) const;

    friend bool operator==(const BimQuantitySpec&, const BimQuantitySpec&) = default;
};

// One element of an assignment: its GUID, the take-off's name, its value in the kind's unit and
// its storey's name (written as the take-off's comment).
struct BimQuantityInput {
    QString guid;
    QString name;
    double value = 0;
    QString storey;
};

// An LV position of a project with its LV quantity and the sums of its live take-offs.
struct BimLvPosition {
    QString id;
    QString tenderId;
    QString tenderTitle; // the tender code when the title is empty
    QString positionNo;
    QString shortText;
    QString unit;
    std::optional<double> quantity;
    double modelQty = 0; // take-offs from models (of every model)
    qint64 modelCount = 0;
    double allQty = 0; // take-offs of every source, plans included
};

// A live take-off from a model with the current data of its LV position.
struct BimModelItem {
    QString id;
    QString projectId;
    QString lvNodeId;
    QString positionNo;
    QString shortText;
    QString unit;
    double unitPrice = 0;
    QString guid;
    BimQuantitySpec spec;
    double value = 0;
    QString name;
    QString comment;
};

namespace BimQuantityRounding {

// Halves away from zero, in decimal: take-off values to 4 places, LV quantities to 3.
double value(double v);
double lvQuantity(double v);

} // namespace BimQuantityRounding
