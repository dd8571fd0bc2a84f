/*
 * Holds the values of a fee agreement while it is edited and converts them between numbers and
 * field texts. One table ties each parameter key to the member it reads, the change it writes and
 * the methods that show it; keys starting with "share." or "hours." reach into the phase list
 * instead. forNew or forAgreement sets the start values, the setters alter them, and saveInput
 * gathers them into one agreement. Totals are calculated afresh from method, parameters and phases
 * on each call, so no stored result can go stale.
 */
#include "core/fees/fee_editor_state.h"

#include "core/fees/fee_documents.h"

#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_decimal.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

namespace {

// The shortest decimal form with the German decimal comma and no grouping, so that the field reads
// back as typed (a grouping point would read as a decimal point there).
QString decimalComma(double value)
{
    return QString::fromStdString(ZarnJson::formatReal(value)).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The kind of unit only; suffixText adds the currency, which is not known when the table is built.
enum class Suffix { none, currency, percent, perKm };

// One number field: where its value lives and for which methods it shows.
struct FieldDef {
    const char* key;
    const char* label;
    double FeeParameters::*value;
    // Must name the same parameter as the value pointer above, or setText would write one
    // parameter while value reads another.
    std::optional<double> FeeParameterChanges::*change;
    Suffix suffix;
    // The methods it shows for, one bit each.
    unsigned methods;
};

// The enum value is the bit position, so a method with value 2 gets the mask 4. The values must
// stay distinct and below the bit width of unsigned.
constexpr unsigned bit(FeeMethod method)
{
    return 1u << unsigned(method);
}

constexpr unsigned onSia = bit(FeeMethod::costSia);
constexpr unsigned onPercent = bit(FeeMethod::costPercent);
constexpr unsigned onTime = bit(FeeMethod::time);
constexpr unsigned onLump = bit(FeeMethod::lump);
// Lists the methods by hand: a new method shows none of the common fields until its bit is added
// here.
constexpr unsigned onEvery = onSia | onPercent | onTime | onLump;

// The row order is the order on screen. For costPercent the masks leave costBase, percent, km, exp
// and disc; for time they leave rate, km, exp and disc. A new field needs a row and a larger array
// size in both places.
const std::array<FieldDef, 14>& fieldDefs()
{
    static const std::array<FieldDef, 14> defs{{
        {"costBase", "Baukosten netto", &FeeParameters::costBase, &FeeParameterChanges::costBase, Suffix::currency,
         onSia | onPercent},
        {"z1", "Z1", &FeeParameters::z1, &FeeParameterChanges::z1, Suffix::none, onSia},
        {"z2", "Z2", &FeeParameters::z2, &FeeParameterChanges::z2, Suffix::none, onSia},
        {"n", "n Schwierigkeit", &FeeParameters::n, &FeeParameterChanges::n, Suffix::none, onSia},
        {"r", "r Anpassung", &FeeParameters::r, &FeeParameterChanges::r, Suffix::none, onSia},
        {"i", "i Team", &FeeParameters::i, &FeeParameterChanges::i, Suffix::none, onSia},
        {"s", "s Sonderl.", &FeeParameters::s, &FeeParameterChanges::s, Suffix::none, onSia},
        {"u", "u Umbau", &FeeParameters::u, &FeeParameterChanges::u, Suffix::none, onSia},
        {"percent", "Honorarsatz", &FeeParameters::percent, &FeeParameterChanges::percent, Suffix::percent, onPercent},
        {"lump", "Pauschale netto", &FeeParameters::lumpSum, &FeeParameterChanges::lumpSum, Suffix::currency, onLump},
        {"rate", "Stundenansatz", &FeeParameters::hourlyRate, &FeeParameterChanges::hourlyRate, Suffix::currency,
         onSia | onTime},
        {"km", "km-Ansatz", &FeeParameters::kmRate, &FeeParameterChanges::kmRate, Suffix::perKm, onEvery},
        {"exp", "Nebenkosten", &FeeParameters::expensesPercent, &FeeParameterChanges::expensesPercent, Suffix::percent,
         onEvery},
        {"disc", "Rabatt", &FeeParameters::discountPercent, &FeeParameterChanges::discountPercent, Suffix::percent,
         onEvery},
    }};
    return defs;
}

// Null means that the key is no parameter, which value and setText take as the cue to try the
// phase keys. The pointer stays valid because the table is static.
const FieldDef* specOf(const QString& key)
{
    for (const FieldDef& def : fieldDefs())
        if (key == QLatin1String(def.key))
            return &def;
    return nullptr;
}

// What follows the prefix is the phase code: "share.52" is the share of phase 52.
const QString sharePrefix = QStringLiteral("share.");
const QString hoursPrefix = QStringLiteral("hours.");

// Thirty days of 86,400 s.
constexpr qint64 validityMicros = qint64(2'592'000) * 1'000'000;

QString suffixText(Suffix suffix, const QString& currency)
{
    switch (suffix) {
    case Suffix::none:
        return {};
    case Suffix::currency:
        return currency;
    case Suffix::percent:
        return QStringLiteral("%");
    case Suffix::perKm:
        return currency + QStringLiteral("/km");
    }
    return {};
}

FeeNumberField fieldOf(const FieldDef& def, const QString& currency)
{
    return {QLatin1String(def.key), QString::fromUtf8(def.label), suffixText(def.suffix, currency)};
}

} // namespace

// Fee, net and gross are always present, so there are three to six lines.
QStringList FeeEditorTotals::lines() const
{
    QStringList shown;
    if (hours)
        shown << *hours;
    shown << fee;
    if (discount)
        shown << *discount;
    if (expenses)
        shown << *expenses;
    shown << net << gross;
    return shown;
}

FeeEditorState FeeEditorState::forNew(double proposedVat, const ZarnDateTime& now)
{
    // Method and parameters are not touched below and so keep their member defaults.
    FeeEditorState state;
    state.m_phases = FeeCalculator::siaSiteManagement();
    state.title = QStringLiteral("Bauleitung");
    // The rate is held as text, 8.1 as "8,1", and vatPercent parses it again at each use.
    state.vat = vatText(proposedVat);
    state.days = QStringLiteral("30");
    state.validUntil = now.toLocal().addMicros(validityMicros);
    return state;
}

FeeEditorState FeeEditorState::forAgreement(const FeeAgreement& agreement, const ZarnDateTime& now)
{
    FeeEditorState state;
    // Keeping the whole agreement makes isNew false and supplies the code for the title and the id
    // for saving.
    state.m_agreement = agreement;
    state.m_method = agreement.method;
    state.m_parameters = agreement.parameters;
    state.m_phases = agreement.phases.isEmpty() ? FeeCalculator::siaSiteManagement() : agreement.phases;
    state.title = agreement.title;
    state.client = agreement.clientName;
    state.street = agreement.clientStreet;
    state.zipCity = agreement.clientZipCity;
    state.country = agreement.clientCountry;
    state.email = agreement.clientEmail;
    state.vat = vatText(agreement.vatPercent);
    state.days = QString::number(agreement.paymentDays);
    state.validUntil = agreement.validUntil ? agreement.validUntil->toLocal() : now.toLocal().addMicros(validityMicros);
    return state;
}

double FeeEditorState::proposedVat(const QString& countryProfile, const QString& companyCountry)
{
    // A country profile of nothing but blanks counts as none.
    return FeeCalculator::vatFor(countryProfile.trimmed().isEmpty() ? companyCountry : countryProfile);
}

// Unreadable text and a typed 0 give the same result, so a caller cannot tell them apart.
double FeeEditorState::parseNumber(const QString& text)
{
    return FeeDocuments::parse(text).value_or(0);
}

QString FeeEditorState::numberText(double value)
{
    // Nothing is lost by showing 0 as an empty field, as parseNumber reads empty text as 0 again.
    if (value == 0)
        return {};
    // Below 1e15 a whole double is exact and fits qint64, so 1250.0 shows as "1250". Larger values
    // take the general form.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return decimalComma(value);
}

// Unlike numberText this shows a rate of 0 as "0,0", so the VAT field is not left empty.
QString FeeEditorState::vatText(double value)
{
    return decimalComma(value);
}

int FeeEditorState::paymentDays(const QString& text)
{
    bool ok = false;
    // "14" gives 14, while "14 Tage", "14,5" and empty text give 30. Zero and negative whole
    // numbers pass unchanged.
    const int days = text.trimmed().toInt(&ok);
    return ok ? days : 30;
}

QString FeeEditorState::validityText(const ZarnDateTime& day)
{
    const QDate date = day.toLocal().date();
    return QStringLiteral("Angebot gültig bis %1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QList<FeeNumberField> FeeEditorState::fields(FeeMethod method, const QString& currency)
{
    QList<FeeNumberField> shown;
    for (const FieldDef& def : fieldDefs())
        if (def.methods & bit(method))
            shown.append(fieldOf(def, currency));
    return shown;
}

QList<FeeNumberField> FeeEditorState::allFields(const QString& currency)
{
    QList<FeeNumberField> shown;
    for (const FieldDef& def : fieldDefs())
        shown.append(fieldOf(def, currency));
    return shown;
}

QList<ProjectCompany> FeeEditorState::clientsOf(const QList<ProjectCompany>& participants)
{
    QList<ProjectCompany> clients;
    for (const ProjectCompany& participant : participants)
        if (participant.role == ProjectCompanyRole::client)
            clients.append(participant);
    return clients;
}

QList<ProjectCompany> FeeEditorState::offered(const QList<ProjectCompany>& clients, const QString& typed)
{
    // Both sides are lowered, so "bau" finds "Hochbauamt". The typed text is not trimmed, so a
    // blank in it has to match as well.
    const QString wanted = typed.toLower();
    QList<ProjectCompany> matches;
    for (const ProjectCompany& participant : clients)
        if (participant.company.name.toLower().contains(wanted))
            matches.append(participant);
    return matches;
}

QString FeeEditorState::dialogTitle() const
{
    return m_agreement ? QStringLiteral("Honorar ") + m_agreement->code : QStringLiteral("Honorar berechnen");
}

// Replaces the whole list, so shares, hours and ticks entered before are gone.
void FeeEditorState::applyPreset(FeePhasePreset preset)
{
    m_phases =
        preset == FeePhasePreset::siteManagement ? FeeCalculator::siaSiteManagement() : FeeCalculator::siaPhases();
}

// Tries the parameter table first, then the phase keys; none comes back for a key of neither kind
// and for a phase code not in the list.
std::optional<double> FeeEditorState::value(const QString& key) const
{
    if (const FieldDef* def = specOf(key))
        return m_parameters.*(def->value);
    const bool share = key.startsWith(sharePrefix);
    if (!share && !key.startsWith(hoursPrefix))
        return std::nullopt;
    const QString code = key.mid(share ? sharePrefix.size() : hoursPrefix.size());
    for (const FeePhase& phase : m_phases)
        if (phase.code == code)
            return share ? phase.share : phase.hours;
    return std::nullopt;
}

// Empty text can stand for the value 0 as well as for an unknown key.
QString FeeEditorState::firstText(const QString& key) const
{
    const std::optional<double> current = value(key);
    return current ? numberText(*current) : QString();
}

// Unreadable or cleared text is stored as 0 and still returns true; false speaks only of the key.
bool FeeEditorState::setText(const QString& key, const QString& text)
{
    const double number = parseNumber(text);
    if (const FieldDef* def = specOf(key)) {
        // Just the one member is set, reached through the table's change pointer; the other
        // changes stay unset.
        FeeParameterChanges changes;
        changes.*(def->change) = number;
        m_parameters = m_parameters.copyWith(changes);
        return true;
    }
    const bool share = key.startsWith(sharePrefix);
    if (!share && !key.startsWith(hoursPrefix))
        return false;
    const QString code = key.mid(share ? sharePrefix.size() : hoursPrefix.size());
    bool found = false;
    // Runs through the whole list without stopping, so if a code occurs twice both phases are
    // changed, whereas value reads the first.
    for (FeePhase& phase : m_phases) {
        if (phase.code != code)
            continue;
        FeePhaseChanges changes;
        (share ? changes.share : changes.hours) = number;
        phase = phase.copyWith(changes);
        found = true;
    }
    return found;
}

// True means that the phase exists, even if it already had that state.
bool FeeEditorState::setSelected(const QString& code, bool selected)
{
    bool found = false;
    for (FeePhase& phase : m_phases) {
        if (phase.code != code)
            continue;
        phase = phase.copyWith({.selected = selected});
        found = true;
    }
    return found;
}

void FeeEditorState::chooseClient(const ProjectCompany& participant)
{
    client = participant.company.name;
    // Overwrites the typed e-mail even when contact and company both have none.
    email = participant.contactEmail.isEmpty() ? participant.company.email : participant.contactEmail;
    // "\r\n" counts as two separators, and the empty part between them is dropped below. "A\r\nB,
    // C" therefore gives A as street and B as zip and city, with C unused.
    static const QRegularExpression separators(QStringLiteral("[\\r\\n,]"));
    QStringList parts;
    for (const QString& part : participant.company.address.split(separators))
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    // A company without an address leaves the typed street and zip and city alone, and one with a
    // single part replaces only the street. Name, e-mail and country are replaced in each case.
    if (!parts.isEmpty())
        street = parts.at(0);
    if (parts.size() >= 2)
        zipCity = parts.at(1);
    country = participant.company.countryCode;
}

std::optional<double> FeeEditorState::takeCostBase(const FeeCostBase& suggestion)
{
    const double proposed = suggestion.budget > 0 ? suggestion.budget : suggestion.calculation;
    // Written as a negated comparison so that NaN is turned away along with 0 and negative
    // amounts. With a budget of 0 and a calculation of 480000, the cost base becomes 480000.
    if (!(proposed > 0))
        return std::nullopt;
    m_parameters = m_parameters.copyWith({.costBase = proposed});
    return proposed;
}

// Calculates anew on each call. totals and siaLine call it separately, so both follow the latest
// entry.
FeeResult FeeEditorState::result() const
{
    return FeeCalculator::calculate(m_method, m_parameters, m_phases);
}

FeeEditorTotals FeeEditorState::totals(const QString& currency) const
{
    const FeeResult calculated = result();
    const auto money = [&currency](double amount) { return ZarnFormat::money(amount, currency); };
    FeeEditorTotals totals;
    // The percentage and lump methods report 0 hours, so their totals have no hours line.
    if (calculated.hours > 0)
        totals.hours = ZarnFormat::number(calculated.hours, 1) + QStringLiteral(" Stunden");
    totals.fee = (m_method == FeeMethod::time ? QStringLiteral("Honorar (Schätzung)") : QStringLiteral("Honorar")) +
                 QStringLiteral(": ") + money(calculated.fee);
    // The minus sign is part of the text; the amount itself is positive.
    if (calculated.discount > 0)
        totals.discount = QStringLiteral("Rabatt: – ") + money(calculated.discount);
    if (calculated.expenses > 0)
        totals.expenses = QStringLiteral("Nebenkosten: ") + money(calculated.expenses);
    const double net = calculated.net();
    totals.net = QStringLiteral("Netto: ") + money(net);
    // Worked in ZarnDecimal from the net already rounded to cents: 1000 at 8.1 percent is 1000 ×
    // (1 + 0.081) = 1081.
    const ZarnDecimal gross =
        ZarnDecimal(net) * (ZarnDecimal::fromInt(1) + ZarnDecimal(vatPercent()) / ZarnDecimal::fromInt(100));
    totals.gross = QStringLiteral("Inkl. MWST: ") + money(gross.toDouble());
    return totals;
}

// Expects a phase from result(); the hours in m_phases are the entered ones, not the calculated
// effort.
QString FeeEditorState::effortText(const FeePhase& calculated) const
{
    if (m_method != FeeMethod::costSia || !calculated.selected)
        return {};
    return ZarnFormat::number(calculated.hours, 1) + QStringLiteral(" h");
}

QString FeeEditorState::amountText(const FeePhase& calculated, const QString& currency)
{
    return calculated.selected ? ZarnFormat::money(calculated.amount, currency) : QStringLiteral("–");
}

// By the printed formula, Z1 = 0.06, Z2 = 10 and B = 1,000,000 give p = 0.06 + 10/100 = 0.16. For
// the other methods p is 0, so the line makes sense only with costSia.
QString FeeEditorState::siaLine() const
{
    return QStringLiteral("Zeitaufwand = Baukosten × p/100 × n × q × r × i × s × u, p = Z1 + Z2/∛B (hier p = ") +
           ZarnFormat::number(result().p, 4) +
           QStringLiteral("). Z1/Z2 sind Werte aus Lehrunterlagen (2015) – seit 2020 gibt es keine offiziellen "
                          "Werte mehr; bitte im Vertrag vereinbaren.");
}

FeeAgreement FeeEditorState::saveInput(const QString& projectId, const QString& currency) const
{
    FeeAgreement input;
    // Of the opened agreement only the id is carried over; a new one keeps the default id. Other
    // members not set below, such as the code, stay at their defaults.
    if (m_agreement)
        input.id = m_agreement->id;
    input.projectId = projectId;
    input.title = title;
    input.clientName = client;
    input.clientStreet = street;
    input.clientZipCity = zipCity;
    input.clientCountry = country;
    input.clientEmail = email;
    input.method = m_method;
    input.parameters = m_parameters;
    // These are the phases as entered, not those of result(), so calculated hours and amounts are
    // not part of the input.
    input.phases = m_phases;
    // Here the VAT and payment texts finally become numbers: unreadable VAT text is saved as 0, an
    // unreadable term as 30 days.
    input.vatPercent = vatPercent();
    input.currency = currency;
    input.paymentDays = paymentDays(days);
    input.validUntil = validUntil;
    return input;
}
