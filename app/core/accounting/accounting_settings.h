#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

// The target programs of the accounting export, in this order.
enum class AccountingFormat { csv, datev, bmd, banana, abacus };

struct AccountingFormatInfo {
    static QString name(AccountingFormat format);
    // The format of exactly that name; any other text is csv.
    static AccountingFormat parse(const QString& name);
    // What the panel shows: "Allgemein (CSV für Excel)", "DATEV Buchungsstapel (Deutschland)" ….
    static QString label(AccountingFormat format);
};

// The fields AccountingSettings::copyWith replaces; fiscalYearStartMonth has none, so no screen
// changes it.
struct AccountingSettingsChanges {
    std::optional<AccountingFormat> format;
    std::optional<QString> debtorAccount;
    std::optional<QString> revenueAccount;
    std::optional<QString> taxCodeOut;
    std::optional<QString> creditorAccount;
    std::optional<QString> expenseAccount;
    std::optional<QString> taxCodeIn;
    std::optional<QString> datevAdvisor;
    std::optional<QString> datevClient;
    std::optional<int> datevAccountLength;
};

// The accounts and options of the accounting export. The JSON keys are the field names.
struct AccountingSettings {
    AccountingFormat format = AccountingFormat::csv;
    QString debtorAccount = QStringLiteral("1100");
    QString revenueAccount = QStringLiteral("3400");
    QString taxCodeOut;
    QString creditorAccount = QStringLiteral("2000");
    QString expenseAccount = QStringLiteral("4000");
    QString taxCodeIn;
    QString datevAdvisor;
    QString datevClient;
    int datevAccountLength = 4;
    int fiscalYearStartMonth = 1;

    // The eleven keys in field order.
    ordered_json toJson() const;
    // The defaults with the object's keys over them; a missing or null key keeps its default. A
    // text field takes the text form of any JSON value (the number 1100 gives "1100"); the two
    // whole numbers take JSON numbers only, truncated. Anything but an object, or another kind
    // of value (or one out of range) for a whole number, fails with a ZarnError naming the key.
    static AccountingSettings fromJson(const ordered_json& json);
    // A copy with each given field replaced; fiscalYearStartMonth is always kept.
    AccountingSettings copyWith(const AccountingSettingsChanges& changes) const;

    bool operator==(const AccountingSettings&) const = default;
};

// App setting "accounting.settings" as the JSON text of toJson. Blank or unreadable text reads as
// nothing, so the store's read gives the defaults.
template <> struct ZarnSettingText<AccountingSettings> {
    static QString write(const AccountingSettings& value);
    static std::optional<AccountingSettings> read(const QString& text);
};

namespace AccountingSettingKeys {
inline const ZarnSetting<AccountingSettings> settings{QStringLiteral("accounting.settings"), {}};
}
