/*
 * Reads and writes the method, phases and calculation inputs of a fee agreement as JSON and holds
 * the rounding the fee module shares. Reading first checks the outer shape, then fetches each
 * field through small helpers that put in a default for what is missing, so older documents with
 * fewer keys still load. Writing names each key again by hand, so a new field has to be added to
 * the reader, the writer and, if it may be edited, to the copy function.
 */
#include "core/fees/fee_parameters.h"

#include "core/fees/fee_names.h"
#include "core/util/zarn_error.h"

#include <array>
#include <utility>

namespace {

using ZarnJson::Mode;

struct MethodName {
    FeeMethod value;
    const char* name;
    const char* label;
    const char* editorLabel;
};

// The `name` column is what gets stored, so renaming an entry makes documents with the old name
// read as time. The first row is also what the lookup by value returns when nothing matches.
constexpr std::array<MethodName, 4> methods{{
    {FeeMethod::costSia, "costSia", "Nach Baukosten (SIA-Formel)", "Baukosten (SIA)"},
    {FeeMethod::costPercent, "costPercent", "Nach Baukosten (% der Baukosten)", "% der Baukosten"},
    {FeeMethod::time, "time", "Nach Zeitaufwand und km", "Zeitaufwand + km"},
    {FeeMethod::lump, "lump", "Pauschal", "Pauschal"},
}};

// A code or name: a text as it is, a number in its shortest form, missing or null empty.
QString textOf(const ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return {};
    return ZarnJson::textForm(*it);
}

double numberOf(const ordered_json& json, const char* key, double fallback)
{
    return ZarnJson::readNumber(json, key, fallback, Mode::record);
}

// Needed before fields are read: find() on a list or a plain number just reports "not found", so
// code and name would silently come out empty. `what` must be a plural, because the message goes
// on with "sind".
void requireObject(const ordered_json& json, const char* what)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("%1 sind kein JSON-Objekt.").arg(QString::fromUtf8(what)));
}

} // namespace

QString FeeMethodLabel::name(FeeMethod method)
{
    return QString::fromLatin1(feeEntryOf(methods, method).name);
}

QString FeeMethodLabel::label(FeeMethod method)
{
    return QString::fromUtf8(feeEntryOf(methods, method).label);
}

QString FeeMethodLabel::editorLabel(FeeMethod method)
{
    return QString::fromUtf8(feeEntryOf(methods, method).editorLabel);
}

QString FeeMethodLabel::text(FeeMethod method)
{
    return QStringLiteral("FeeMethod.") + name(method);
}

// The comparison is case-sensitive: "costsia" does not match and gives time.
FeeMethod FeeMethodLabel::parse(const QString& value)
{
    return feeValueNamed(methods, value, FeeMethod::time);
}

ZarnDecimal feeCents(const ZarnDecimal& amount)
{
    return amount.roundTo(2);
}

// Goes through the decimal type because rounding the double itself would work on its binary value,
// which for many amounts lies just beside the half cent.
double feeCents(double amount)
{
    return ZarnDecimal(amount).roundTo(2).toDouble();
}

// For example 1.25 h becomes 1.3 h.
double feeTenths(double hours)
{
    return ZarnDecimal(hours).roundTo(1).toDouble();
}

// Only an unset option keeps the old value. A set 0 or false is a real change, so hours = 0 clears
// the hours.
FeePhase FeePhase::copyWith(const FeePhaseChanges& changes) const
{
    FeePhase copy = *this;
    copy.share = changes.share.value_or(share);
    copy.selected = changes.selected.value_or(selected);
    copy.hours = changes.hours.value_or(hours);
    copy.amount = changes.amount.value_or(amount);
    return copy;
}

FeePhase FeePhase::fromJson(const ordered_json& json)
{
    requireObject(json, "Die Angaben einer Phase");
    FeePhase phase;
    phase.code = textOf(json, "code");
    phase.name = textOf(json, "name");
    phase.share = numberOf(json, "share", 0);
    const auto selected = json.find("selected");
    // Only an explicit JSON false deselects the phase. A missing key, null, 0 or the text "false"
    // leaves it selected.
    phase.selected = !(selected != json.end() && selected->is_boolean() && !selected->get<bool>());
    phase.hours = numberOf(json, "hours", 0);
    phase.amount = numberOf(json, "amount", 0);
    return phase;
}

ordered_json FeePhase::toJson() const
{
    // Reals stay reals in the text ("100.0"), as the stored documents have them.
    return {{"code", ZarnJson::str(code)},
            {"name", ZarnJson::str(name)},
            {"share", share},
            {"selected", selected},
            {"hours", hours},
            {"amount", amount}};
}

// One element that fails to read throws out of the loop, so the caller gets the complete list or
// none. An empty array gives an empty list.
QList<FeePhase> FeePhase::listFromJson(const ordered_json& json)
{
    if (!json.is_array())
        throw ZarnError(QStringLiteral("Die Phasen sind keine JSON-Liste."));
    QList<FeePhase> phases;
    phases.reserve(qsizetype(json.size()));
    for (const ordered_json& element : json)
        phases.append(fromJson(element));
    return phases;
}

ordered_json FeePhase::listToJson(const QList<FeePhase>& phases)
{
    ordered_json list = ordered_json::array();
    for (const FeePhase& phase : phases)
        list.push_back(phase.toJson());
    return list;
}

FeeParameters FeeParameters::fromJson(const ordered_json& json)
{
    requireObject(json, "Die Honorarparameter");
    // An untouched instance supplies the fallbacks, so the default values stand only in the
    // struct: a document without "z1" gets 0.062 from here.
    FeeParameters defaults;
    FeeParameters read;
    read.costBase = numberOf(json, "costBase", defaults.costBase);
    read.z1 = numberOf(json, "z1", defaults.z1);
    read.z2 = numberOf(json, "z2", defaults.z2);
    // p has no default number, so its absence has to survive as an empty option instead of
    // becoming 0.
    read.p = ZarnJson::readOptNumber(json, "p", Mode::record);
    read.n = numberOf(json, "n", defaults.n);
    read.r = numberOf(json, "r", defaults.r);
    read.i = numberOf(json, "i", defaults.i);
    read.s = numberOf(json, "s", defaults.s);
    read.u = numberOf(json, "u", defaults.u);
    read.hourlyRate = numberOf(json, "hourlyRate", defaults.hourlyRate);
    read.percent = numberOf(json, "percent", defaults.percent);
    read.lumpSum = numberOf(json, "lumpSum", defaults.lumpSum);
    read.expensesPercent = numberOf(json, "expensesPercent", defaults.expensesPercent);
    read.kmRate = numberOf(json, "kmRate", defaults.kmRate);
    read.discountPercent = numberOf(json, "discountPercent", defaults.discountPercent);
    return read;
}

// Starting from a full copy is what carries p over, since the changes have no field for it.
FeeParameters FeeParameters::copyWith(const FeeParameterChanges& changes) const
{
    FeeParameters copy = *this;
    copy.costBase = changes.costBase.value_or(costBase);
    copy.z1 = changes.z1.value_or(z1);
    copy.z2 = changes.z2.value_or(z2);
    copy.n = changes.n.value_or(n);
    copy.r = changes.r.value_or(r);
    copy.i = changes.i.value_or(i);
    copy.s = changes.s.value_or(s);
    copy.u = changes.u.value_or(u);
    copy.hourlyRate = changes.hourlyRate.value_or(hourlyRate);
    copy.percent = changes.percent.value_or(percent);
    copy.lumpSum = changes.lumpSum.value_or(lumpSum);
    copy.expensesPercent = changes.expensesPercent.value_or(expensesPercent);
    copy.kmRate = changes.kmRate.value_or(kmRate);
    copy.discountPercent = changes.discountPercent.value_or(discountPercent);
    return copy;
}

// An empty p is written as an explicit null so that the key is still there. Both branches of that
// choice are wrapped in ordered_json because they need one common type.
ordered_json FeeParameters::toJson() const
{
    return {{"costBase", costBase},
            {"z1", z1},
            {"z2", z2},
            {"p", p ? ordered_json(*p) : ordered_json(nullptr)},
            {"n", n},
            {"r", r},
            {"i", i},
            {"s", s},
            {"u", u},
            {"hourlyRate", hourlyRate},
            {"percent", percent},
            {"lumpSum", lumpSum},
            {"expensesPercent", expensesPercent},
            {"kmRate", kmRate},
            {"discountPercent", discountPercent}};
}
