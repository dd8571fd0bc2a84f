#pragma once

#include "core/bim/bim_quantities.h"
#include "core/norms/measurement_rules.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>
#include <vector>

// How openings come off an element's main face area and volume in the quantities tab.
struct Ifc3dDeduction {
    bool on = true;
    // m²: openings up to this size are measured over; 0 deducts every opening.
    double areaLimit = 0;
    // m³: the recess limit of the norm's rule, used only while the deduction is on.
    std::optional<double> volumeLimit;
};

// The openings of a selection: how many there are and, while deducting, which come off.
struct Ifc3dOpenings {
    int total = 0;
    int deducted = 0;
    double area = 0; // m² of the deducted ones
};

// The quantities tab's part of the 3D page's state.
struct Ifc3dQuantityState {
    QList<BimLvPosition> positions;
    // Counts the loads, so a view sees a new list without comparing it.
    qint64 loads = 0;
    // Elements of this model with any live take-off, and with one on the chosen position.
    QSet<QString> allAssigned;
    QSet<QString> assigned;
    std::optional<BimLvPosition> chosen;
    std::optional<QString> tender;
    QString search;
    BimQuantityKind kind = BimQuantityKind::volume;
    Ifc3dDeduction deduction;
    bool normKnown = false;
    std::optional<Norms::MeasurementNorm> norm;
    std::optional<Norms::MeasurementRule> rule;
    // The user chose an area limit other than the rule's.
    bool adjusted = false;
    // Element GUIDs of this model's issues that are neither done nor closed, in issue order.
    QStringList openIssues;
};

// The texts and figures of the quantities tab, without widgets or database.
namespace Ifc3dQuantityRules {

// The area limits offered: 0, 0.1, 0.5, 1.0, 2.5 and 4.0 m².
const std::array<double, 6>& areaLimits();
// "keine" for 0, else "2,5 m²".
QString areaLimitLabel(double limit);

// The element's figures from its metadata ("q" six numbers, "o" opening areas); a null object
// (an element not in the model) gives zeros and no openings.
IfcElementQuantities grossOf(const QJsonObject& element);
std::vector<double> openingsOf(const QJsonObject& element);
// The gross figures, or net of the openings while the deduction is on.
IfcElementQuantities tabQuantities(const QJsonObject& element, const Ifc3dDeduction& deduction);
// The openings that come off: above the area limit by more than 1e-9; none while off.
std::vector<double> deductedOpenings(const QJsonObject& element, const Ifc3dDeduction& deduction);
// The tab's value of the kind: 1 for count, else the tab quantity.
double valueOf(const QJsonObject& element, BimQuantityKind kind, const Ifc3dDeduction& deduction);
Ifc3dOpenings openingsOfAll(const QList<QJsonObject>& elements, const Ifc3dDeduction& deduction);

// "Bauteile im 3D anklicken." or "3 Bauteile gewählt".
QString selectionText(qsizetype count);
// "–" for an empty selection, else the sum with 0 decimals for count and 3 otherwise, and the unit.
QString kindSum(BimQuantityKind kind, bool selectionEmpty, double sum);
QString openingsText(const Ifc3dOpenings& openings, bool deducting);

// The line under the openings with the norm's proposal.
struct RuleLine {
    bool shown = false;
    QString text;
    QString tooltip;
    // Confirmed: the rule symbol in the accent colour; otherwise a question symbol in the warning colour.
    bool hasRule = false;
    bool confirmed = true;
};
RuleLine ruleLine(const Ifc3dQuantityState& state);

// The rule for the position, none while the norm is unknown.
std::optional<Norms::MeasurementRule> ruleFor(const Ifc3dQuantityState& state, const BimLvPosition& position);
// The chosen position with its rule applied: kind from the unit, deduction settings from the rule.
void choose(Ifc3dQuantityState& state, const BimLvPosition& position);
void applyRule(Ifc3dQuantityState& state, const BimLvPosition& position);
void setAreaLimit(Ifc3dQuantityState& state, double limit);

// "Achtung: Position in Stk, gewählt ist Volumen in m³." or empty.
QString unitWarning(const Ifc3dQuantityState& state);
QString assignText(const Ifc3dQuantityState& state, bool selectionEmpty, double sum);
bool canAssign(const Ifc3dQuantityState& state, bool selectionEmpty, bool busy);
QString showText(const Ifc3dQuantityState& state);
bool canRemove(const Ifc3dQuantityState& state, const QStringList& selection);
QString applyText(const Ifc3dQuantityState& state);
bool canApply(const Ifc3dQuantityState& state);

// The tenders of the positions in order of first appearance: id and label ("LV" without title).
QList<std::pair<QString, QString>> tenders(const QList<BimLvPosition>& positions);
// The positions of the chosen tender whose number or short text holds the search text.
QList<BimLvPosition> visiblePositions(const Ifc3dQuantityState& state);
// "LV 12,00 m² · Modell 3,00 m² (2 Bauteile)".
QString positionLine(const BimLvPosition& position);

// The take-off's name: "… · netto, 1 Öffnung −3,00 m²" for volume and main face area with
// openings deducted, else the element's name.
QString assignName(const QString& elementName, const std::vector<double>& deducted, BimQuantityKind kind);

QString assignSnack(qsizetype count, const BimLvPosition& position, double sum, BimQuantityKind kind);
QString removeSnack(qint64 count);
QString applySnack(const BimLvPosition& position, double quantity);
QString applyDialogText(const BimLvPosition& position);

} // namespace Ifc3dQuantityRules
