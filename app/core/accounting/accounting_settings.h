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
    // The defaults with the keys of `json` over them (see copyWith).
    static AccountingSettings fromJson(const ordered_json& json);
    // A copy with each key present in `changes` replaced: a text key takes the value's text
    // form, the two whole numbers take JSON integers, an unknown format name is csv. Other keys
    // are ignored; an object or list for a text, or anything but an integer for a number, fails
    // with a ZarnError naming the key.
    AccountingSettings copyWith(const ordered_json& changes) const;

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
