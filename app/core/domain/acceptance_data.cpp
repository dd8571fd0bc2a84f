/*
 * Stores and reads the data of an acceptance protocol as JSON, supplies its German wording and
 * works out when the warranty ends. Enums are saved by the text of name(), and parsing compares
 * against that same function, so both directions use one set of names. Enum names, days and flags
 * that are missing or of the wrong type fall back to a default instead of failing. The basis
 * steers the rest: it selects the words used in labels and titles and the warranty period that
 * applies when none is stored.
 */
#include "core/domain/acceptance_data.h"

#include "core/domain/record_time.h"

#include <algorithm>
#include <limits>

using ZarnJson::Mode;
using ZarnJson::str;

namespace {

// Tries each listed value and compares its name() exactly, including case. A new enum value must
// also be added to its array below, otherwise its stored name reads back as the fallback.
template <class E, std::size_t N> E parseName(const QString& value, const E (&values)[N], E fallback)
{
    for (E candidate : values)
        if (name(candidate) == value)
            return candidate;
    return fallback;
}

constexpr AcceptanceBasis allBases[] = {AcceptanceBasis::vob, AcceptanceBasis::oenorm, AcceptanceBasis::sia,
                                        AcceptanceBasis::contract};
constexpr AcceptanceKind allKinds[] = {AcceptanceKind::full, AcceptanceKind::partial};
constexpr AcceptanceResult allResults[] = {AcceptanceResult::accepted, AcceptanceResult::acceptedWithDefects,
                                           AcceptanceResult::refused};

// An enum stored by name: a value that is no text counts as an unknown name.
QString nameText(const ordered_json& json, const char* key)
{
    // The type check comes before get_ref, which throws when the value is not a string. The empty
    // result matches no name, so the parse functions turn it into their fallback.
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return ZarnJson::toQString(it->get_ref<const std::string&>());
}

// Gives no day for a missing key, a null or any other value that is not text; what counts as a
// valid day text is left to RecordTime.
std::optional<ZarnDateTime> dayOf(const ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return RecordTime::parseDay(ZarnJson::toQString(it->get_ref<const std::string&>()));
}

// A missing day becomes a JSON null, which dayOf reads back as no day, so the absence survives
// saving and loading.
ordered_json dayJson(const std::optional<ZarnDateTime>& day)
{
    return day ? str(RecordTime::dayText(*day)) : ordered_json();
}

// Takes the text by value, so the caller's string stays unchanged. The check is needed because an
// empty string has no first character to replace.
QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

// These texts are the stored form, not wording for the user. Changing one makes records already
// saved with it read back as the fallback.
QString name(AcceptanceBasis basis)
{
    switch (basis) {
    case AcceptanceBasis::vob:
        return QStringLiteral("vob");
    case AcceptanceBasis::oenorm:
        return QStringLiteral("oenorm");
    case AcceptanceBasis::sia:
        return QStringLiteral("sia");
    // The last value leaves the switch and shares the final return, so the function returns a text
    // on every path. Without a default label, compilers can warn about an enum value that is not
    // handled.
    case AcceptanceBasis::contract:
        break;
    }
    return QStringLiteral("contract");
}

QString name(AcceptanceKind kind)
{
    return kind == AcceptanceKind::partial ? QStringLiteral("partial") : QStringLiteral("full");
}

QString name(AcceptanceResult result)
{
    switch (result) {
    case AcceptanceResult::accepted:
        return QStringLiteral("accepted");
    case AcceptanceResult::acceptedWithDefects:
        return QStringLiteral("acceptedWithDefects");
    case AcceptanceResult::refused:
        break;
    }
    return QStringLiteral("refused");
}

namespace AcceptanceBasisText {

// An unknown or empty name gives vob, whereas forCountry answers an unknown country with contract;
// the two fallbacks are not interchangeable.
AcceptanceBasis parse(const QString& value)
{
    return parseName(value, allBases, AcceptanceBasis::vob);
}

// Upper-casing accepts "de" as well as "DE", but spaces are not trimmed. An empty code ends up at
// contract.
AcceptanceBasis forCountry(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    if (code == QLatin1String("DE"))
        return AcceptanceBasis::vob;
    if (code == QLatin1String("AT"))
        return AcceptanceBasis::oenorm;
    if (code == QLatin1String("CH") || code == QLatin1String("LI"))
        return AcceptanceBasis::sia;
    return AcceptanceBasis::contract;
}

QString label(AcceptanceBasis basis)
{
    switch (basis) {
    case AcceptanceBasis::vob:
        return QStringLiteral("VOB/B (Deutschland)");
    case AcceptanceBasis::oenorm:
        return QStringLiteral("ÖNORM B 2110 (Österreich)");
    case AcceptanceBasis::sia:
        return QStringLiteral("SIA 118 (Schweiz / Liechtenstein)");
    case AcceptanceBasis::contract:
        break;
    }
    return QStringLiteral("Werkvertrag / eigene Vereinbarung");
}

QString shortLabel(AcceptanceBasis basis)
{
    switch (basis) {
    case AcceptanceBasis::vob:
        return QStringLiteral("VOB/B");
    case AcceptanceBasis::oenorm:
        return QStringLiteral("ÖNORM B 2110");
    case AcceptanceBasis::sia:
        return QStringLiteral("SIA 118");
    case AcceptanceBasis::contract:
        break;
    }
    return QStringLiteral("Werkvertrag");
}

// Used only while no period is stored, through effectiveWarrantyYears. The sia and contract cases
// share the final 5.
int defaultWarrantyYears(AcceptanceBasis basis)
{
    switch (basis) {
    case AcceptanceBasis::vob:
        return 4;
    case AcceptanceBasis::oenorm:
        return 3;
    case AcceptanceBasis::sia:
    case AcceptanceBasis::contract:
        break;
    }
    return 5;
}

// The root of the wording: titles, kind labels and the refusal label are all composed from this
// word, so a change here shows in each of them.
QString acceptanceWord(AcceptanceBasis basis)
{
    return basis == AcceptanceBasis::oenorm ? QStringLiteral("Übernahme") : QStringLiteral("Abnahme");
}

// Kept in lower case; the result labels capitalise it through upperFirst.
QString participle(AcceptanceBasis basis)
{
    return basis == AcceptanceBasis::oenorm ? QStringLiteral("übernommen") : QStringLiteral("abgenommen");
}

// Gives "Übernahmeprotokoll" for oenorm and "Abnahmeprotokoll" for the others.
QString documentTitle(AcceptanceBasis basis)
{
    return acceptanceWord(basis) + QStringLiteral("protokoll");
}

} // namespace AcceptanceBasisText

namespace AcceptanceKindText {

AcceptanceKind parse(const QString& value)
{
    return parseName(value, allKinds, AcceptanceKind::full);
}

// The word is lower-cased because it becomes the second half of a compound: partial with oenorm
// gives "Teilübernahme", full with vob gives "Gesamtabnahme".
QString label(AcceptanceKind kind, AcceptanceBasis basis)
{
    return (kind == AcceptanceKind::partial ? QStringLiteral("Teil") : QStringLiteral("Gesamt")) +
           AcceptanceBasisText::acceptanceWord(basis).toLower();
}

} // namespace AcceptanceKindText

namespace AcceptanceResultText {

// An unreadable result is taken as accepted with defects, so damaged data becomes neither a clean
// acceptance nor a refusal.
AcceptanceResult parse(const QString& value)
{
    return parseName(value, allResults, AcceptanceResult::acceptedWithDefects);
}

// The two accepted cases use the participle and the refusal uses the noun: "Übernommen – ohne
// Mängel" for oenorm, but "Abnahme verweigert" for vob.
QString label(AcceptanceResult result, AcceptanceBasis basis)
{
    switch (result) {
    case AcceptanceResult::accepted:
        return upperFirst(AcceptanceBasisText::participle(basis)) + QStringLiteral(" – ohne Mängel");
    case AcceptanceResult::acceptedWithDefects:
        return upperFirst(AcceptanceBasisText::participle(basis)) + QStringLiteral(" – mit Mängeln");
    case AcceptanceResult::refused:
        break;
    }
    return AcceptanceBasisText::acceptanceWord(basis) + QStringLiteral(" verweigert");
}

// Only the accepted case depends on the basis; the other two texts are the same for all of them.
QString shortLabel(AcceptanceResult result, AcceptanceBasis basis)
{
    switch (result) {
    case AcceptanceResult::accepted:
        return upperFirst(AcceptanceBasisText::participle(basis));
    case AcceptanceResult::acceptedWithDefects:
        return QStringLiteral("Mit Mängeln");
    case AcceptanceResult::refused:
        break;
    }
    return QStringLiteral("Verweigert");
}

} // namespace AcceptanceResultText

// Writes all keys each time, also for empty fields, and in this order, which ordered_json keeps.
// Each key must match the one fromJson reads, since a mismatch would silently load the default.
ordered_json AcceptanceData::toJson() const
{
    return {
        {"basis", str(name(basis))},
        {"kind", str(name(kind))},
        {"company", str(company)},
        {"trade", str(trade)},
        {"scope", str(scope)},
        {"result", str(name(result))},
        {"refusalReason", str(refusalReason)},
        {"defectDeadline", dayJson(defectDeadline)},
        {"retention", ZarnJson::orNull(retention)},
        {"warrantyStart", dayJson(warrantyStart)},
        {"warrantyYears", ZarnJson::orNull(warrantyYears)},
        {"reservePenalty", reservePenalty},
        {"reserveKnownDefects", reserveKnownDefects},
        {"otherReservations", str(otherReservations)},
        {"documentsHanded", documentsHanded},
        {"documents", str(documents)},
        {"clientSigner", str(clientSigner)},
        {"contractorSigner", str(contractorSigner)},
        {"currency", str(currency)},
    };
}

AcceptanceData AcceptanceData::fromJson(const ordered_json& json)
{
    AcceptanceData data;
    // Anything but an object, such as null or an array, gives a default record rather than an
    // error.
    if (!json.is_object())
        return data;
    const auto text = [&](const char* key, const QString& fallback = {}) {
        return ZarnJson::readString(json, key, fallback, Mode::record);
    };
    // Keeps three cases apart: true, false and not stored. A number or a text such as "true"
    // counts as not stored, and each caller decides what that means.
    const auto flag = [&](const char* key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
    };
    data.basis = AcceptanceBasisText::parse(nameText(json, "basis"));
    data.kind = AcceptanceKindText::parse(nameText(json, "kind"));
    data.company = text("company");
    data.trade = text("trade");
    data.scope = text("scope");
    data.result = AcceptanceResultText::parse(nameText(json, "result"));
    data.refusalReason = text("refusalReason");
    data.defectDeadline = dayOf(json, "defectDeadline");
    data.retention = ZarnJson::readOptNumber(json, "retention", Mode::record);
    data.warrantyStart = dayOf(json, "warrantyStart");
    // The value is read with 64 bits and limited before the cast, because a plain cast would
    // change a number that does not fit: 5000000000 becomes 2147483647. With no number stored the
    // field keeps its default.
    if (const std::optional<qint64> years = ZarnJson::readOptInt(json, "warrantyYears", Mode::record))
        data.warrantyYears = static_cast<int>(
            std::clamp<qint64>(*years, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Only a stored true reserves the penalty; only a stored false gives up the defect rights.
    data.reservePenalty = flag("reservePenalty") == true;
    // An empty optional equals neither true nor false, so a missing flag passes "!= false" here
    // but fails the "== true" used for the other two flags.
    data.reserveKnownDefects = flag("reserveKnownDefects") != false;
    data.otherReservations = text("otherReservations");
    data.documentsHanded = flag("documentsHanded") == true;
    data.documents = text("documents");
    data.clientSigner = text("clientSigner");
    data.contractorSigner = text("contractorSigner");
    data.currency = text("currency", QStringLiteral("€"));
    return data;
}

// Returns a changed copy and leaves this record alone. An empty field in the changes means "keep",
// so an empty text has to be passed as a set value to erase the old one.
AcceptanceData AcceptanceData::copyWith(const AcceptanceDataChanges& changes) const
{
    AcceptanceData copy = *this;
    copy.basis = changes.basis.value_or(basis);
    copy.kind = changes.kind.value_or(kind);
    copy.company = changes.company.value_or(company);
    copy.trade = changes.trade.value_or(trade);
    copy.scope = changes.scope.value_or(scope);
    copy.result = changes.result.value_or(result);
    copy.refusalReason = changes.refusalReason.value_or(refusalReason);
    // For a field that is itself optional, an empty change cannot also mean "remove", hence the
    // separate clear flag. It is tested first and wins even if a new value is given; the retention
    // and warranty fields follow the same order.
    copy.defectDeadline = changes.clearDefectDeadline ? std::nullopt
                          : changes.defectDeadline    ? changes.defectDeadline
                                                      : defectDeadline;
    copy.retention = changes.clearRetention ? std::nullopt : changes.retention ? changes.retention : retention;
    copy.warrantyStart = changes.clearWarrantyStart ? std::nullopt
                         : changes.warrantyStart    ? changes.warrantyStart
                                                    : warrantyStart;
    copy.warrantyYears = changes.clearWarrantyYears ? std::nullopt
                         : changes.warrantyYears    ? changes.warrantyYears
                                                    : warrantyYears;
    copy.reservePenalty = changes.reservePenalty.value_or(reservePenalty);
    copy.reserveKnownDefects = changes.reserveKnownDefects.value_or(reserveKnownDefects);
    copy.otherReservations = changes.otherReservations.value_or(otherReservations);
    copy.documentsHanded = changes.documentsHanded.value_or(documentsHanded);
    copy.documents = changes.documents.value_or(documents);
    copy.clientSigner = changes.clientSigner.value_or(clientSigner);
    copy.contractorSigner = changes.contractorSigner.value_or(contractorSigner);
    copy.currency = changes.currency.value_or(currency);
    return copy;
}

// A stored period wins, even a stored 0. The default is not written back, so changing the basis
// also changes the period as long as none is stored.
int AcceptanceData::effectiveWarrantyYears() const
{
    return warrantyYears.value_or(AcceptanceBasisText::defaultWarrantyYears(basis));
}

ZarnDateTime AcceptanceData::warrantyEndFor(const ProjectProtocol& protocol) const
{
    // Without a warranty start of its own the period runs from the protocol's date. Only the
    // calendar day is used; the time of day is dropped.
    const QDate start = warrantyStart.value_or(protocol.protocolDate).date();
    // Out-of-range days carry over, so 29 February of a common year is 1 March.
    return ZarnDateTime::local(start.year() + effectiveWarrantyYears(), start.month(), start.day());
}
