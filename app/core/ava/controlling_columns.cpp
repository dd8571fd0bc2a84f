/*
 * Works out what the cost table and its row editor show, and turns the editor's texts back into
 * values to store. The ordered and visible key lists become column definitions in shownColumns,
 * and that one list feeds both the group band and the table width, so the widths of the runs add
 * up to the table's. Money, percent and status cells read figures through the caller's num, while
 * the editor reads the row directly and so bypasses any factor num applies. Nothing is kept
 * between calls except constant tables built on first use.
 */
#include "core/ava/controlling_columns.h"

#include "core/format/zarn_format.h"

#include <algorithm>
#include <cmath>

#include <QHash>

namespace ControllingColumns {

namespace {

const QHash<QString, ColumnGroup>& groups()
{
    // Built on the first call and then shared. A key absent from these lists has no group, which
    // runs() treats as a group of its own kind.
    static const QHash<QString, ColumnGroup> table = [] {
        QHash<QString, ColumnGroup> result;
        const auto add = [&result](const QString& label, quint32 color, const QStringList& keys) {
            for (const QString& key : keys)
                result.insert(key, ColumnGroup{label, color});
        };
        add(QStringLiteral("Soll"), 0xFF5B6B88, {QStringLiteral("budget"), QStringLiteral("cost_calculation")});
        add(QStringLiteral("Vergabe & Vertrag"), 0xFF1769AA,
            {QStringLiteral("lv_amount"), QStringLiteral("award_amount"), QStringLiteral("contract_amount")});
        add(QStringLiteral("Nachträge & Regie"), 0xFFD9781E,
            {QStringLiteral("approved_changes"), QStringLiteral("open_changes"), QStringLiteral("daywork_amount")});
        add(QStringLiteral("Ist"), 0xFF2D8A57,
            {QStringLiteral("provision"), QStringLiteral("invoices_checked"), QStringLiteral("paid")});
        add(QStringLiteral("Prognose"), 0xFF7A4FB0,
            {QStringLiteral("remaining_cost"), QStringLiteral("forecast"), QStringLiteral("variance"),
             QStringLiteral("variance_pct"), QStringLiteral("progress")});
        return result;
    }();
    return table;
}

} // namespace

std::optional<ColumnGroup> ColumnGroup::of(const QString& key)
{
    const auto it = groups().constFind(key);
    if (it == groups().constEnd())
        return std::nullopt;
    return *it;
}

std::vector<ControlColumn> shownColumns(const QStringList& order, const QStringList& visible)
{
    std::vector<ControlColumn> shown;
    for (const QString& key : order) {
        if (!visible.contains(key))
            continue;
        // A key in both lists but without a definition in the settings is left out, so the result
        // can be shorter than visible.
        if (std::optional<ControlColumn> column = ControllingSettings::column(key))
            shown.push_back(std::move(*column));
    }
    return shown;
}

std::vector<ColumnRun> runs(const std::vector<ControlColumn>& shown)
{
    std::vector<ColumnRun> result;
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        const ControlColumn& column = shown[static_cast<size_t>(i)];
        std::optional<ColumnGroup> group = ColumnGroup::of(column.key);
        // Two neighbours without a group compare equal and share a run. For budget, lv_amount,
        // contract_amount, cost_calculation the runs start at 0, 1 and 3 with counts 1, 2 and 1,
        // so "Soll" appears twice. A new run starts with count and width 0 because the lines below
        // add the current column in either case.
        if (result.empty() || result.back().group != group)
            result.push_back(ColumnRun{std::move(group), i, 0, 0});
        result.back().count += 1;
        result.back().width += column.width;
    }
    return result;
}

double tableWidth(const std::vector<ControlColumn>& shown)
{
    double width = 0;
    for (const ControlColumn& column : shown)
        width += column.width;
    return width;
}

StatusPill statusPill(const ControllingRow& row, const Num& num)
{
    const QString status = row.value(QStringLiteral("status")).toString().trimmed();
    if (status.isEmpty()) {
        // Only these keys decide whether the row counts as empty, and each must be exactly 0.
        // Without this test a blank row would have a variance of 0 and show as "Grün".
        static const QStringList figures{
            QStringLiteral("budget"),       QStringLiteral("contract_amount"), QStringLiteral("approved_changes"),
            QStringLiteral("open_changes"), QStringLiteral("provision"),       QStringLiteral("invoices_checked"),
            QStringLiteral("paid"),         QStringLiteral("remaining_cost")};
        const bool empty =
            std::all_of(figures.begin(), figures.end(), [&](const QString& key) { return num(row, key) == 0.0; });
        if (empty)
            return {QStringLiteral("–"), grey};
        const double pct = num(row, QStringLiteral("variance_pct"));
        // Without a stored status the variance percentage decides: 0 or less is green, above 0 up
        // to and including 3 is amber, so 3.0 gives "Gelb" and 3.1 gives "Rot".
        if (pct <= 0)
            return {QStringLiteral("Grün"), green};
        if (pct <= 3)
            return {QStringLiteral("Gelb"), amber};
        return {QStringLiteral("Rot"), red};
    }
    const QString lower = status.toLower();
    // A stored status keeps its own wording as the label; only the tone is derived. Red is tested
    // first, so a text naming both colours turns red, and a text naming neither turns green.
    if (lower.contains(QStringLiteral("rot")))
        return {status, red};
    if (lower.contains(QStringLiteral("gelb")))
        return {status, amber};
    return {status, green};
}

QString cellText(const ControlColumn& column, const ControllingRow& row, const Num& num)
{
    switch (column.kind) {
    case ControllingSettings::ColumnKind::money:
        return ZarnFormat::money(num(row, column.key));
    case ControllingSettings::ColumnKind::percent:
        return ZarnFormat::percent(num(row, column.key), 1);
    case ControllingSettings::ColumnKind::status:
        return statusPill(row, num).label;
    case ControllingSettings::ColumnKind::text:
        // Leaves the switch for the return below, which shows the stored value without going
        // through num.
        break;
    }
    return row.value(column.key).toString();
}

quint32 cellColor(const ControlColumn& column, const ControllingRow& row, const Num& num)
{
    if (column.key != QStringLiteral("variance"))
        return textColor;
    const double value = num(row, column.key);
    if (value > 0)
        return red;
    if (value < 0)
        return green;
    return textColor;
}

QStringList toggled(QStringList visible, const QString& key, bool checked)
{
    // A newly checked key goes to the end. That doesn't affect its place in the table, because
    // shownColumns takes the sequence from order.
    if (checked) {
        if (!visible.contains(key))
            visible << key;
    } else if (visible.size() > 1) {
        visible.removeAll(key);
    }
    return visible;
}

QStringList moved(QStringList order, int from, int to)
{
    if (from < 0 || from >= order.size())
        return order;
    // The target counts positions before the entry is taken out, so a move down shifts by one.
    // With A, B, C, D, from 0 and to 3, the target becomes 2 and the result is B, C, A, D. The
    // clamp below runs after the removal and therefore uses the shortened list.
    if (to > from)
        to -= 1;
    const QString key = order.takeAt(from);
    order.insert(std::clamp(to, 0, static_cast<int>(order.size())), key);
    return order;
}

const std::vector<std::pair<QString, QString>>& editorFields()
{
    // The sequence is a contract: editorValues pairs the typed texts with these keys by index, so
    // reordering or inserting a field must be matched by whoever supplies the texts.
    static const std::vector<std::pair<QString, QString>> fields{
        {QStringLiteral("budget"), QStringLiteral("Budget")},
        {QStringLiteral("cost_calculation"), QStringLiteral("Kostenberechnung")},
        {QStringLiteral("award_amount"), QStringLiteral("Vergabe")},
        {QStringLiteral("contract_amount"), QStringLiteral("Auftrag")},
        {QStringLiteral("approved_changes"), QStringLiteral("Nachträge genehmigt")},
        {QStringLiteral("open_changes"), QStringLiteral("Nachträge offen")},
        {QStringLiteral("provision"), QStringLiteral("Rückstellung")},
        {QStringLiteral("invoices_checked"), QStringLiteral("Rechnungen geprüft")},
        {QStringLiteral("paid"), QStringLiteral("Bezahlt")},
        {QStringLiteral("remaining_cost"), QStringLiteral("Restkosten")},
        {QStringLiteral("progress"), QStringLiteral("Fortschritt %")},
    };
    return fields;
}

QString fieldText(const QString& key, double value)
{
    // Only an exact 0 gives an empty field; 0.004 shows as "0,00".
    if (value == 0.0)
        return {};
    const int decimals = key == QStringLiteral("progress") ? 1 : 2;
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> parseAmount(const QString& text)
{
    QString cleaned = text.trimmed();
    // Points count as thousands separators and go before the comma becomes the decimal point.
    // "1.234,50 €" therefore reads as 1234.5, while "12.5" reads as 125. Swapping the two steps
    // would delete the decimal point as well.
    cleaned.remove(QStringLiteral("€")).remove(QStringLiteral("CHF")).remove(QLatin1Char('.'));
    cleaned.removeIf([](QChar c) { return c.isSpace(); });
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty())
        return 0.0;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QVariantMap> editorValues(const ControllingRow& row, const std::optional<ZarnRow>& kept,
                                        const QStringList& texts, const std::optional<QString>& chosen,
                                        const QString& comment)
{
    QVariantMap values;
    const auto& fields = editorFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString& key = fields[i].first;
        // A missing text reads as empty and so counts as a typed 0.
        const QString text = texts.value(static_cast<qsizetype>(i));
        const std::optional<double> typed = parseAmount(text);
        // One unreadable text discards the whole result, so the caller never gets a partly filled
        // map.
        if (!typed)
            return std::nullopt;
        const double shown = row.value(key).toDouble();
        // The shown figure takes the same trip through text as the typed one, because the field
        // rounds. 1234.567 shows as "1234,57", and compared directly with 1234.57 an untouched
        // field would look changed and its rounded figure would be stored.
        if (parseAmount(fieldText(key, shown)) == typed)
            values.insert(key, kept ? kept->value(key).toDouble() : 0.0);
        else
            values.insert(key, *typed);
    }
    values.insert(QStringLiteral("status"), chosen ? *chosen : row.value(QStringLiteral("status")).toString());
    values.insert(QStringLiteral("comment"), comment.trimmed());
    return values;
}

} // namespace ControllingColumns
