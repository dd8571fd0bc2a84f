/*
 * Converts the accounting settings to and from the JSON text in which they are stored, and gives
 * each export format its stored name and its label. Reading is lenient about absent values, which
 * take their defaults, but a number that is not usable makes fromJson throw. ZarnSettingText turns
 * such an error into "no value", so broken text never reaches its caller as an exception derived
 * from std::exception.
 */
#include "core/accounting/accounting_settings.h"

#include "core/util/zarn_error.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Serves both directions, name and parse, so the two cannot drift apart. The texts are what stored
// settings contain: after renaming one, settings saved under the old text would be read as csv.
constexpr std::array formats{std::pair{AccountingFormat::csv, "csv"}, std::pair{AccountingFormat::datev, "datev"},
                             std::pair{AccountingFormat::bmd, "bmd"}, std::pair{AccountingFormat::banana, "banana"},
                             std::pair{AccountingFormat::abacus, "abacus"}};

QString textOf(const ordered_json& json, const char* key, const QString& fallback)
{
    const auto it = json.find(key);
    // A key that is absent and one that is null are treated alike, so settings stored before a key
    // existed still load.
    return it == json.end() || it->is_null() ? fallback : ZarnJson::textForm(*it);
}

int wholeOf(const ordered_json& json, const char* key, int fallback)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return fallback;
    // Fractions are cut towards zero, so 4.9 becomes 4. Anything that is not a number, even the
    // text "4", becomes NaN and is refused below.
    const double value = it->is_number() ? std::trunc(it->get<double>()) : std::nan("");
    // Written as a negated range check because NaN fails every comparison and so ends up in the
    // throw. It has to come before the cast, as converting a double outside the range of int, such
    // as 3e9, is undefined.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        throw ZarnError(
            QStringLiteral("Die Buchhaltungseinstellung „%1“ ist keine ganze Zahl.").arg(QLatin1String(key)));
    return int(value);
}

} // namespace

QString AccountingFormatInfo::name(AccountingFormat format)
{
    for (const auto& [value, text] : formats)
        if (value == format)
            return QLatin1String(text);
    return QStringLiteral("csv");
}

AccountingFormat AccountingFormatInfo::parse(const QString& name)
{
    // The match is exact and case-sensitive: "datev" is found, while "DATEV" falls through to csv.
    for (const auto& [value, text] : formats)
        if (name == QLatin1String(text))
            return value;
    return AccountingFormat::csv;
}

ordered_json AccountingSettings::toJson() const
{
    using ZarnJson::toStd;
    // The keys have to stay the same as those in fromJson, which replaces a key it does not find
    // with the default without any error.
    return {{"format", toStd(AccountingFormatInfo::name(format))},
            {"debtorAccount", toStd(debtorAccount)},
            {"revenueAccount", toStd(revenueAccount)},
            {"taxCodeOut", toStd(taxCodeOut)},
            {"creditorAccount", toStd(creditorAccount)},
            {"expenseAccount", toStd(expenseAccount)},
            {"taxCodeIn", toStd(taxCodeIn)},
            {"datevAdvisor", toStd(datevAdvisor)},
            {"datevClient", toStd(datevClient)},
            {"datevAccountLength", datevAccountLength},
            {"fiscalYearStartMonth", fiscalYearStartMonth}};
}

AccountingSettings AccountingSettings::fromJson(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Buchhaltungseinstellungen sind kein JSON-Objekt."));
    // An untouched object supplies the fallback for each key, so the default values are defined
    // only in the type itself.
    const AccountingSettings defaults;
    AccountingSettings settings;
    // An absent or unknown format does not throw but ends as csv through parse.
    settings.format = AccountingFormatInfo::parse(textOf(json, "format", QString()));
    settings.debtorAccount = textOf(json, "debtorAccount", defaults.debtorAccount);
    settings.revenueAccount = textOf(json, "revenueAccount", defaults.revenueAccount);
    settings.taxCodeOut = textOf(json, "taxCodeOut", defaults.taxCodeOut);
    settings.creditorAccount = textOf(json, "creditorAccount", defaults.creditorAccount);
    settings.expenseAccount = textOf(json, "expenseAccount", defaults.expenseAccount);
    settings.taxCodeIn = textOf(json, "taxCodeIn", defaults.taxCodeIn);
    settings.datevAdvisor = textOf(json, "datevAdvisor", defaults.datevAdvisor);
    settings.datevClient = textOf(json, "datevClient", defaults.datevClient);
    settings.datevAccountLength = wholeOf(json, "datevAccountLength", defaults.datevAccountLength);
    settings.fiscalYearStartMonth = wholeOf(json, "fiscalYearStartMonth", defaults.fiscalYearStartMonth);
    return settings;
}

AccountingSettings AccountingSettings::copyWith(const AccountingSettingsChanges& changes) const
{
    AccountingSettings copy = *this;
    // Each change is optional, so an unset one keeps the present value, while one set to an empty
    // text does clear the field.
    copy.format = changes.format.value_or(format);
    copy.debtorAccount = changes.debtorAccount.value_or(debtorAccount);
    copy.revenueAccount = changes.revenueAccount.value_or(revenueAccount);
    copy.taxCodeOut = changes.taxCodeOut.value_or(taxCodeOut);
    copy.creditorAccount = changes.creditorAccount.value_or(creditorAccount);
    copy.expenseAccount = changes.expenseAccount.value_or(expenseAccount);
    copy.taxCodeIn = changes.taxCodeIn.value_or(taxCodeIn);
    copy.datevAdvisor = changes.datevAdvisor.value_or(datevAdvisor);
    copy.datevClient = changes.datevClient.value_or(datevClient);
    copy.datevAccountLength = changes.datevAccountLength.value_or(datevAccountLength);
    return copy;
}

QString ZarnSettingText<AccountingSettings>::write(const AccountingSettings& value)
{
    return ZarnJson::writeString(value.toJson());
}

std::optional<AccountingSettings> ZarnSettingText<AccountingSettings>::read(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        // One unusable value drops the whole text: if datevAccountLength is not a number, the
        // accounts stored beside it are not taken over either.
        return AccountingSettings::fromJson(ZarnJson::parse(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString AccountingFormatInfo::label(AccountingFormat format)
{
    // Without a default branch, compilers can warn when a new format has no label here. The return
    // after the switch is reached only by a value outside the listed ones.
    switch (format) {
    case AccountingFormat::csv:
        return QString::fromUtf8("Allgemein (CSV für Excel)");
    case AccountingFormat::datev:
        return QStringLiteral("DATEV Buchungsstapel (Deutschland)");
    case AccountingFormat::bmd:
        return QString::fromUtf8("BMD (Österreich)");
    case AccountingFormat::banana:
        return QStringLiteral("Banana Buchhaltung (Schweiz/Liechtenstein)");
    case AccountingFormat::abacus:
        return QString::fromUtf8("Abacus (CSV für AbaConnect)");
    }
    return {};
}
