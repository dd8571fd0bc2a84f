/*
 * Turns the state of the quantities tab into figures, German texts and the yes/no answers behind
 * its buttons. An element's JSON metadata is read into gross figures and opening areas, the
 * deduction settings decide which openings come off, and the text functions format the result.
 * Choosing a position sets the quantity kind from its unit and then lets the norm's rule overwrite
 * the deduction; a later change of the area limit is measured against that rule. The caller owns
 * the state, and it is changed only by the functions that take it by non-const reference.
 */
#include "core/bim/ifc_3d_quantities_rules.h"

#include "core/bim/ifc_3d_page_state.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace Ifc3dQuantityRules {

namespace {

// Slack in m² for the comparison with the area limit, so that an opening of exactly 2.5 m² at a
// limit of 2.5 stays measured over even if its area carries rounding noise.
constexpr double tiny = 1e-9;

// Any count but 1 takes the ending, 0 included: 0 gives "0 Bauteile", 1 gives "1 Bauteil".
QString plural(qsizetype count, const QString& one, const QString& ending)
{
    return QString::number(count) + u' ' + one + (count == 1 ? QString() : ending);
}

QString sumText(BimQuantityKind kind, double sum)
{
    return Ifc3dPageState::fmt(3, sum) + u' ' + BimQuantityKindText::unit(kind);
}

} // namespace

const std::array<double, 6>& areaLimits()
{
    // applyRule looks a rule's limit up here by exact equality, so a value removed or altered
    // makes rules with the old value fall back to 0.
    static const std::array<double, 6> limits{0, 0.1, 0.5, 1.0, 2.5, 4.0};
    return limits;
}

QString areaLimitLabel(double limit)
{
    if (limit == 0)
        return QStringLiteral("keine");
    return Ifc3dPageState::fmt(1, limit) + QStringLiteral(" m²");
}

IfcElementQuantities grossOf(const QJsonObject& element)
{
    const QJsonArray q = element.value(QStringLiteral("q")).toArray();
    IfcElementQuantities out;
    // The order of these pointers is the order of the six numbers in "q"; swapping two of them
    // would silently exchange the figures.
    double* const fields[] = {&out.volume, &out.area, &out.mainArea, &out.length, &out.width, &out.height};
    // Both bounds are needed: a short or missing array leaves the remaining fields at their
    // defaults, and numbers after the sixth are ignored.
    for (int i = 0; i < 6 && i < q.size(); ++i)
        *fields[i] = q.at(i).toDouble(0);
    return out;
}

std::vector<double> openingsOf(const QJsonObject& element)
{
    std::vector<double> out;
    for (const QJsonValue& value : element.value(QStringLiteral("o")).toArray())
        out.push_back(value.toDouble(0));
    return out;
}

IfcElementQuantities tabQuantities(const QJsonObject& element, const Ifc3dDeduction& deduction)
{
    const IfcElementQuantities gross = grossOf(element);
    if (!deduction.on)
        return gross;
    // The recess limit takes part in the net figures only; deductedOpenings selects by the area
    // limit alone.
    return gross.net(openingsOf(element), deduction.volumeLimit, deduction.areaLimit);
}

std::vector<double> deductedOpenings(const QJsonObject& element, const Ifc3dDeduction& deduction)
{
    std::vector<double> out;
    if (!deduction.on)
        return out;
    for (const double area : openingsOf(element))
        if (area > deduction.areaLimit + tiny)
            out.push_back(area);
    return out;
}

double valueOf(const QJsonObject& element, BimQuantityKind kind, const Ifc3dDeduction& deduction)
{
    // The store's own rule, so the tab shows what a take-off will hold.
    const BimQuantitySpec measure{kind, deduction.on ? std::optional<double>(deduction.areaLimit) : std::nullopt,
                                  deduction.on ? deduction.volumeLimit : std::nullopt};
    return measure.valueOf(grossOf(element), openingsOf(element));
}

Ifc3dOpenings openingsOfAll(const QList<QJsonObject>& elements, const Ifc3dDeduction& deduction)
{
    Ifc3dOpenings out;
    for (const QJsonObject& element : elements) {
        // The total counts openings whether or not they come off, while the other two figures stay
        // 0 with the deduction off. At a limit of 2.5, elements with openings {1.0, 3.0} and {4.0}
        // give total 3, deducted 2 and area 7.0.
        out.total += int(openingsOf(element).size());
        for (const double area : deductedOpenings(element, deduction)) {
            ++out.deducted;
            out.area += area;
        }
    }
    return out;
}

QString selectionText(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("Bauteile im 3D anklicken.");
    return plural(count, QStringLiteral("Bauteil"), QStringLiteral("e")) + QStringLiteral(" gewählt");
}

QString kindSum(BimQuantityKind kind, bool selectionEmpty, double sum)
{
    // The dash keeps "nothing selected" apart from a selection whose sum really is 0.
    if (selectionEmpty)
        return QStringLiteral("–");
    return Ifc3dPageState::fmt(kind == BimQuantityKind::count ? 0 : 3, sum) + u' ' + BimQuantityKindText::unit(kind);
}

QString openingsText(const Ifc3dOpenings& openings, bool deducting)
{
    if (openings.total == 0)
        return QStringLiteral("Mengen aus der Geometrie des Modells. Oberfläche brutto.");
    const QString head = plural(openings.total, QStringLiteral("Öffnung"), QStringLiteral("en"));
    if (!deducting)
        return head + QStringLiteral(" in der Auswahl – nicht abgezogen.");
    return head + QStringLiteral(" in der Auswahl, %1 abgezogen (−%2 m² Ansichtsfläche). Oberfläche brutto.")
                      .arg(openings.deducted)
                      .arg(Ifc3dPageState::fmt(2, openings.area));
}

RuleLine ruleLine(const Ifc3dQuantityState& state)
{
    RuleLine line;
    // Without a chosen position or a norm the line stays hidden, which is the default of RuleLine.
    if (!state.chosen || !state.norm)
        return line;
    line.shown = true;
    // The line is shown here with hasRule still false, so the user learns that the limit has to be
    // set by hand.
    if (!state.rule) {
        line.text = QStringLiteral("Kein Normvorschlag für diese Position – Grenze von Hand wählen.");
        return line;
    }
    const Norms::MeasurementRule& rule = *state.rule;
    line.hasRule = true;
    line.confirmed = rule.confirmed;
    line.text = (state.adjusted ? QStringLiteral("Angepasst – Vorschlag") : QStringLiteral("Nach")) + u' ' +
                rule.title() + QStringLiteral(": ") + rule.summary();
    if (!rule.confirmed)
        line.text += QStringLiteral(" (Wert in der Norm prüfen)");
    QStringList tip;
    if (!rule.remark.isEmpty())
        tip << rule.remark;
    tip << QStringLiteral("Kurzfassung mit Quelle: ") + rule.source;
    tip << QStringLiteral("Vorschlag – Vertrag und Norm gehen vor.");
    line.tooltip = tip.join(u'\n');
    return line;
}

std::optional<Norms::MeasurementRule> ruleFor(const Ifc3dQuantityState& state, const BimLvPosition& position)
{
    // Title and short text are searched as one string, so a keyword in either can lead to a rule.
    // A null pointer means no suggestion; a hit is copied, so the state does not hold on to the
    // pointer.
    const Norms::MeasurementRule* rule =
        Norms::MeasurementRules::suggest(state.norm, position.tenderTitle + u' ' + position.shortText);
    return rule ? std::optional<Norms::MeasurementRule>(*rule) : std::nullopt;
}

void applyRule(Ifc3dQuantityState& state, const BimLvPosition& position)
{
    state.rule = ruleFor(state, position);
    state.adjusted = false;
    if (!state.rule) {
        // The recess limit came from the previous position's rule and must not outlive it. The on
        // switch and the area limit stay as they were, so a choice made by hand carries over.
        state.deduction.volumeLimit.reset();
        return;
    }
    state.deduction.on = true;
    const double limit = state.rule->openingLimit;
    const auto& offered = areaLimits();
    // Only an offered limit can be taken over: 2.5 is kept, while a rule with 3.0 would set 0, at
    // which every opening comes off.
    state.deduction.areaLimit = std::find(offered.begin(), offered.end(), limit) != offered.end() ? limit : 0;
    state.deduction.volumeLimit = state.rule->recessLimit;
}

void choose(Ifc3dQuantityState& state, const BimLvPosition& position)
{
    // Choosing the chosen position again deselects it. Only the choice is cleared; kind, rule and
    // deduction keep their values.
    if (state.chosen && state.chosen->id == position.id) {
        state.chosen.reset();
        return;
    }
    state.chosen = position;
    state.kind = bimKindForUnit(position.unit);
    applyRule(state, position);
}

void setAreaLimit(Ifc3dQuantityState& state, double limit)
{
    state.deduction.areaLimit = limit;
    // Going back to the rule's own limit clears the mark again, and without a rule it is never
    // set. The recess limit is left alone.
    state.adjusted = state.rule && limit != state.rule->openingLimit;
}

QString unitWarning(const Ifc3dQuantityState& state)
{
    if (!state.chosen)
        return {};
    const QString wanted = BimQuantityKindText::unit(bimKindForUnit(state.chosen->unit));
    // Units are compared, not kinds, so switching between kinds that share a unit raises no
    // warning.
    if (wanted == BimQuantityKindText::unit(state.kind))
        return {};
    return QStringLiteral("Achtung: Position in %1, gewählt ist %2 in %3.")
        .arg(state.chosen->unit, BimQuantityKindText::label(state.kind), BimQuantityKindText::unit(state.kind));
}

QString assignText(const Ifc3dQuantityState& state, bool selectionEmpty, double sum)
{
    // The button names the first step still to do: the position comes before the elements.
    if (!state.chosen)
        return QStringLiteral("Position wählen");
    if (selectionEmpty)
        return QStringLiteral("Bauteile wählen");
    return sumText(state.kind, sum) + QStringLiteral(" → ") + state.chosen->positionNo + QStringLiteral(" zuordnen");
}

bool canAssign(const Ifc3dQuantityState& state, bool selectionEmpty, bool busy)
{
    return state.chosen && !selectionEmpty && !busy;
}

QString showText(const Ifc3dQuantityState& state)
{
    return QStringLiteral("Zugeordnete zeigen (%1)").arg(state.assigned.size());
}

bool canRemove(const Ifc3dQuantityState& state, const QStringList& selection)
{
    if (!state.chosen)
        return false;
    // One assigned element in the selection is enough; the others need not be assigned.
    for (const QString& guid : selection)
        if (state.assigned.contains(guid))
            return true;
    return false;
}

QString applyText(const Ifc3dQuantityState& state)
{
    if (!state.chosen)
        return QStringLiteral("Als LV-Menge übernehmen");
    return QStringLiteral("Als LV-Menge übernehmen (%1 %2)")
        .arg(Ifc3dPageState::fmt(2, state.chosen->allQty), state.chosen->unit);
}

bool canApply(const Ifc3dQuantityState& state)
{
    return state.chosen && state.chosen->allQty != 0;
}

QList<std::pair<QString, QString>> tenders(const QList<BimLvPosition>& positions)
{
    QList<std::pair<QString, QString>> out;
    QSet<QString> seen;
    for (const BimLvPosition& position : positions) {
        // The first position of a tender fixes its place in the list and its label.
        if (seen.contains(position.tenderId))
            continue;
        seen.insert(position.tenderId);
        out.append({position.tenderId, position.tenderTitle.isEmpty() ? QStringLiteral("LV") : position.tenderTitle});
    }
    return out;
}

QList<BimLvPosition> visiblePositions(const Ifc3dQuantityState& state)
{
    // Trimmed and lowercased once, as are the fields below, so case does not matter. A search of
    // blanks only becomes empty and filters nothing.
    const QString needle = state.search.trimmed().toLower();
    QList<BimLvPosition> out;
    for (const BimLvPosition& position : state.positions) {
        // No tender set means the positions of all tenders pass.
        if (state.tender && position.tenderId != *state.tender)
            continue;
        if (!needle.isEmpty() && !position.positionNo.toLower().contains(needle) &&
            !position.shortText.toLower().contains(needle))
            continue;
        out.append(position);
    }
    return out;
}

QString positionLine(const BimLvPosition& position)
{
    QString line = QStringLiteral("LV ") +
                   (position.quantity ? Ifc3dPageState::fmt(2, *position.quantity) : QStringLiteral("–")) + u' ' +
                   position.unit;
    // The model part appears only if at least one element stands behind it, so a position without
    // any does not read as a quantity of 0.
    if (position.modelCount >= 1)
        line += QStringLiteral(" · Modell %1 %2 (%3 Bauteile)")
                    .arg(Ifc3dPageState::fmt(2, position.modelQty), position.unit)
                    .arg(position.modelCount);
    return line;
}

QString assignName(const QString& elementName, const std::vector<double>& deducted, BimQuantityKind kind)
{
    // Openings are named only for the two kinds they reduce; a length or a count would otherwise
    // claim to be net.
    if (deducted.empty() || (kind != BimQuantityKind::volume && kind != BimQuantityKind::mainArea))
        return elementName;
    double area = 0;
    for (const double a : deducted)
        area += a;
    return elementName + QStringLiteral(" · netto, ") +
           plural(qsizetype(deducted.size()), QStringLiteral("Öffnung"), QStringLiteral("en")) + QStringLiteral(" −") +
           Ifc3dPageState::fmt(2, area) + QStringLiteral(" m²");
}

QString assignSnack(qsizetype count, const BimLvPosition& position, double sum, BimQuantityKind kind)
{
    return plural(count, QStringLiteral("Bauteil"), QStringLiteral("e")) + QStringLiteral(" → ") + position.positionNo +
           u' ' + position.shortText + QStringLiteral(": ") + sumText(kind, sum) + QStringLiteral(" als Mengenansatz");
}

QString removeSnack(qint64 count)
{
    return plural(qsizetype(count), QStringLiteral("Zuordnung"), QStringLiteral("en")) + QStringLiteral(" entfernt.");
}

QString applySnack(const BimLvPosition& position, double quantity)
{
    return QStringLiteral("LV-Menge %1: %2 %3")
        .arg(position.positionNo, Ifc3dPageState::fmt(3, quantity), position.unit);
}

QString applyDialogText(const BimLvPosition& position)
{
    // Shows the present quantity and the one that replaces it, with a dash if the position has
    // none yet.
    return position.positionNo + u' ' + position.shortText + QStringLiteral("\n\nLV-Menge ") +
           (position.quantity ? Ifc3dPageState::fmt(3, *position.quantity) : QStringLiteral("–")) +
           QStringLiteral(" → ") + Ifc3dPageState::fmt(3, position.allQty) + u' ' + position.unit +
           QStringLiteral("\n(Summe aller Mengenansätze aus Plänen und Modellen)");
}

} // namespace Ifc3dQuantityRules
