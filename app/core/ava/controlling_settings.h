#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The controlling workspace's per-project screen settings and the fixed facts they rest on: the
// 21 columns of the cost table, the money keys, the amount basis (net or gross with a VAT rate)
// and the two stored JSON texts "controlling_settings_v1" and "controlling_main_v1". Pure
// functions: reading and writing the texts is the caller's.
namespace ControllingSettings {

inline const QString amountKey = QStringLiteral("controlling_settings_v1");
inline const QString columnsKey = QStringLiteral("controlling_main_v1");

enum class ColumnKind { text, money, percent, status };

// One column of the cost table.
struct Column {
    QString key;
    QString label;
    double width = 0;
    bool defaultVisible = false;
    ColumnKind kind = ColumnKind::text;
};

// The 21 columns in their default order.
const std::vector<Column>& columns();
// The definition of a key; none for a key that is no column.
std::optional<Column> column(const QString& key);
// The 21 keys in default order, and those shown by default (in that order).
QStringList defaultOrder();
QStringList defaultVisible();
// The money columns' keys with `forecast` and `variance`: multiplied by the gross factor.
const QSet<QString>& moneyKeys();

// The amount basis.
struct AmountSettings {
    bool gross = false;
    double vatPct = 20.0;
};

// The VAT rate of a project's country code, in any case: AT 20, DE 19, CH and LI 8.1, else 20.
double vatForCountry(const QString& countryCode);
// `settings` after the stored text: no text, an empty text or one that is no JSON object change
// nothing; else "gross" is true exactly when it is the JSON true, and a numeric "vat_pct" v with
// 0 <= v < 100 becomes the rate.
AmountSettings readAmountSettings(const std::optional<QString>& stored, AmountSettings settings);
// {"gross":…,"vat_pct":…}
QString writeAmountSettings(const AmountSettings& settings);
// A usable rate: 0 <= v < 100 and a number.
bool acceptsVat(double value);
// The rate as the VAT field shows it: a floating-point number with a comma (20,0; 8,1).
QString vatFieldText(double vatPct);
// The field's text read back: trimmed, "," made ".", a number in the range; else none.
std::optional<double> parseVatField(const QString& text);
// "netto", or "brutto inkl. 20,0 % USt".
QString amountBasis(const AmountSettings& settings);

// The cost table's shown columns.
struct ColumnPreferences {
    QStringList order = defaultOrder();
    QStringList visible = defaultVisible();
};
// `preferences` after the stored text: "order" keeps the known keys in stored order and appends
// the missing ones; "visible" keeps the known keys and always adds the five execution columns;
// no text, an empty one or one that is no object leave the defaults.
ColumnPreferences readColumnPreferences(const std::optional<QString>& stored, ColumnPreferences preferences);
// {"order":[…],"visible":[…]}
QString writeColumnPreferences(const ColumnPreferences& preferences);

} // namespace ControllingSettings
