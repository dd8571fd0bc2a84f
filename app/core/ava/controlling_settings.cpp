/*
 * Defines the cost table's columns and converts the two stored screen settings from JSON text and
 * back. The list in columns is the base: the default order, the default visibility, the money keys
 * and the check of stored keys are all derived from it. Both readers take the caller's settings as
 * a starting point and replace what the stored text supplies in usable form. The VAT field and the
 * stored rate pass the same range check, acceptsVat.
 */
#include "core/ava/controlling_settings.h"

#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"

#include <cmath>

namespace ControllingSettings {

namespace {

Column make(const char* key, const char* label, double width, bool shown, ColumnKind kind)
{
    return {QString::fromUtf8(key), QString::fromUtf8(label), width, shown, kind};
}

std::optional<ordered_json> storedObject(const std::optional<QString>& stored)
{
    // Missing, empty, unparsable and non-object texts all end as none, so the readers have a
    // single case to handle before they look up members.
    if (!stored || stored->isEmpty())
        return std::nullopt;
    std::optional<ordered_json> json = ZarnJson::tryParse(stored->toUtf8());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

ordered_json keyArray(const QStringList& keys)
{
    // Started explicitly as an array, so that an empty list is written as [] and not as null,
    // which readColumnPreferences would treat as no list at all.
    ordered_json array = ordered_json::array();
    for (const QString& key : keys)
        array.push_back(ZarnJson::toStd(key));
    return array;
}

} // namespace

const std::vector<Column>& columns()
{
    using K = ColumnKind;
    // The order here is the default order on screen. Each key is also a name in
    // ControllingRow::keyNames, which lets a column's value be fetched by its key, so a key must
    // be changed in both places.
    static const std::vector<Column> list{
        make("display_code", "Code", 125, true, K::text),
        make("display_title", "Bezeichnung", 270, true, K::text),
        make("zarn_id", "ZARNOVA-ID", 118, false, K::text),
        make("budget", "Budget", 120, true, K::money),
        make("cost_calculation", "Kalkulation", 130, true, K::money),
        make("lv_amount", "LV-Wert", 120, true, K::money),
        make("award_amount", "Vergabe", 120, false, K::money),
        make("contract_amount", "Auftrag", 120, true, K::money),
        make("approved_changes", "Nachträge genehmigt", 148, true, K::money),
        make("open_changes", "Nachträge offen", 132, false, K::money),
        make("daywork_amount", "Regie", 120, true, K::money),
        make("provision", "Rückstellung", 120, false, K::money),
        make("invoices_checked", "Rechnungen geprüft", 145, false, K::money),
        make("paid", "Bezahlt", 125, false, K::money),
        make("remaining_cost", "Restkosten", 120, false, K::money),
        make("forecast", "Prognose", 120, true, K::money),
        make("variance", "Abweichung", 125, true, K::money),
        make("variance_pct", "Abweichung %", 115, false, K::percent),
        make("progress", "Fortschritt %", 110, false, K::percent),
        make("status", "Status", 95, true, K::status),
        make("comment", "Kommentar", 260, false, K::text),
    };
    return list;
}

std::optional<Column> column(const QString& key)
{
    for (const Column& c : columns()) {
        if (c.key == key)
            return c;
    }
    return std::nullopt;
}

QStringList defaultOrder()
{
    QStringList keys;
    for (const Column& c : columns())
        keys << c.key;
    return keys;
}

QStringList defaultVisible()
{
    QStringList keys;
    for (const Column& c : columns()) {
        if (c.defaultVisible)
            keys << c.key;
    }
    return keys;
}

const QSet<QString>& moneyKeys()
{
    static const QSet<QString> keys = [] {
        // Both keys are money columns in the table as well; the set absorbs the duplicates.
        // Percent columns stay out, because a ratio must not be multiplied by the gross factor.
        QSet<QString> set{QStringLiteral("forecast"), QStringLiteral("variance")};
        for (const Column& c : columns()) {
            if (c.kind == ColumnKind::money)
                set.insert(c.key);
        }
        return set;
    }();
    return keys;
}

double vatForCountry(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    // The code is not trimmed, and an empty or unknown one gets the closing default of 20.
    if (code == u"DE")
        return 19.0;
    if (code == u"CH" || code == u"LI")
        return 8.1;
    return 20.0;
}

bool acceptsVat(double value)
{
    // A rate of 0 is accepted and 100 is not; NaN and the infinities are refused.
    return std::isfinite(value) && value >= 0 && value < 100;
}

AmountSettings readAmountSettings(const std::optional<QString>& stored, AmountSettings settings)
{
    const std::optional<ordered_json> json = storedObject(stored);
    if (!json)
        return settings;
    const auto gross = json->find("gross");
    // The two members behave differently when they are missing or of the wrong type: gross falls
    // to false even if the caller passed true, while the rate keeps the passed value. For example
    // {"vat_pct":8.1} gives net with a rate of 8.1.
    settings.gross = gross != json->end() && gross->is_boolean() && gross->get<bool>();
    const auto vat = json->find("vat_pct");
    if (vat != json->end() && vat->is_number() && acceptsVat(vat->get<double>()))
        settings.vatPct = vat->get<double>();
    return settings;
}

QString writeAmountSettings(const AmountSettings& settings)
{
    // An ordered_json object keeps the order of insertion, so the text has "gross" first.
    ordered_json json = ordered_json::object();
    json["gross"] = settings.gross;
    json["vat_pct"] = settings.vatPct;
    return ZarnJson::writeString(json);
}

QString vatFieldText(double vatPct)
{
    // A floating-point number's shortest text, with ".0" on whole numbers.
    return QString::fromStdString(ZarnJson::formatReal(vatPct)).replace(u'.', u',');
}

std::optional<double> parseVatField(const QString& text)
{
    bool ok = false;
    // "19,5" gives 19.5. An empty field does not parse, nor does "1.234,5", which turns into
    // "1.234.5".
    const double value = text.trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok || !acceptsVat(value))
        return std::nullopt;
    return value;
}

QString amountBasis(const AmountSettings& settings)
{
    if (!settings.gross)
        return QStringLiteral("netto");
    return QStringLiteral("brutto inkl. ") + ZarnFormat::percent(settings.vatPct, 1) + QStringLiteral(" USt");
}

ColumnPreferences readColumnPreferences(const std::optional<QString>& stored, ColumnPreferences preferences)
{
    const std::optional<ordered_json> json = storedObject(stored);
    if (!json)
        return preferences;
    const QStringList known = defaultOrder();
    // The known keys of a stored list, once each, in stored order, then `added` where missing;
    // none when the list is not there. Both lists are read before anything is applied.
    const auto keysOf = [&](const char* name, const QStringList& added) -> std::optional<QStringList> {
        const auto it = json->find(name);
        if (it == json->end() || !it->is_array())
            return std::nullopt;
        QStringList keys;
        for (const ordered_json& entry : *it) {
            // Entries that are not strings are compared by their text form and drop out unless it
            // is a column key. A stored order of "paid", "xyz", "paid", "budget" keeps paid and
            // budget.
            const QString key = ZarnJson::textForm(entry);
            if (known.contains(key) && !keys.contains(key))
                keys << key;
        }
        // For the order, the added keys are all the known ones, so a column introduced after the
        // text was stored appears at the end instead of being lost.
        for (const QString& key : added) {
            if (!keys.contains(key))
                keys << key;
        }
        return keys;
    };
    const std::optional<QStringList> order = keysOf("order", known);
    // These five are put back on each read, so hiding one of them does not outlast the stored
    // text. An empty stored list shows just these five.
    const std::optional<QStringList> visible = keysOf(
        "visible", {QStringLiteral("approved_changes"), QStringLiteral("open_changes"),
                    QStringLiteral("daywork_amount"), QStringLiteral("invoices_checked"), QStringLiteral("paid")});
    // The lists are applied independently: a text with only a usable "visible" leaves the passed
    // order in place.
    if (order)
        preferences.order = *order;
    if (visible)
        preferences.visible = *visible;
    return preferences;
}

QString writeColumnPreferences(const ColumnPreferences& preferences)
{
    // The keys are written as they are, without a check; unknown and repeated ones are dropped
    // when the text is read again.
    ordered_json json = ordered_json::object();
    json["order"] = keyArray(preferences.order);
    json["visible"] = keyArray(preferences.visible);
    return ZarnJson::writeString(json);
}

} // namespace ControllingSettings
