#include "core/accounting/accounting_settings.h"

#include "core/util/zarn_error.h"

#include <array>
#include <utility>

namespace {

using ZarnJson::Mode;

constexpr std::array formats{std::pair{AccountingFormat::csv, "csv"}, std::pair{AccountingFormat::datev, "datev"},
                             std::pair{AccountingFormat::bmd, "bmd"}, std::pair{AccountingFormat::banana, "banana"},
                             std::pair{AccountingFormat::abacus, "abacus"}};

QString textOf(const ordered_json& changes, const char* key, const QString& current)
{
    try {
        return ZarnJson::readText(changes, key, current, Mode::record);
    } catch (const std::exception&) {
        throw ZarnError(QStringLiteral("Die Buchhaltungseinstellung „%1“ ist kein Text.").arg(QLatin1String(key)));
    }
}

int wholeOf(const ordered_json& changes, const char* key, int current)
{
    try {
        return int(ZarnJson::readWholeInt(changes, key, current, Mode::record));
    } catch (const std::exception&) {
        throw ZarnError(
            QStringLiteral("Die Buchhaltungseinstellung „%1“ ist keine ganze Zahl.").arg(QLatin1String(key)));
    }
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
    for (const auto& [value, text] : formats)
        if (name == QLatin1String(text))
            return value;
    return AccountingFormat::csv;
}

ordered_json AccountingSettings::toJson() const
{
    using ZarnJson::toStd;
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
    return AccountingSettings().copyWith(json);
}

AccountingSettings AccountingSettings::copyWith(const ordered_json& changes) const
{
    if (!changes.is_object())
        throw ZarnError(QStringLiteral("Die Buchhaltungseinstellungen sind kein JSON-Objekt."));
    AccountingSettings copy = *this;
    copy.format = AccountingFormatInfo::parse(textOf(changes, "format", AccountingFormatInfo::name(format)));
    copy.debtorAccount = textOf(changes, "debtorAccount", debtorAccount);
    copy.revenueAccount = textOf(changes, "revenueAccount", revenueAccount);
    copy.taxCodeOut = textOf(changes, "taxCodeOut", taxCodeOut);
    copy.creditorAccount = textOf(changes, "creditorAccount", creditorAccount);
    copy.expenseAccount = textOf(changes, "expenseAccount", expenseAccount);
    copy.taxCodeIn = textOf(changes, "taxCodeIn", taxCodeIn);
    copy.datevAdvisor = textOf(changes, "datevAdvisor", datevAdvisor);
    copy.datevClient = textOf(changes, "datevClient", datevClient);
    copy.datevAccountLength = wholeOf(changes, "datevAccountLength", datevAccountLength);
    copy.fiscalYearStartMonth = wholeOf(changes, "fiscalYearStartMonth", fiscalYearStartMonth);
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
        return AccountingSettings::fromJson(ZarnJson::parse(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
