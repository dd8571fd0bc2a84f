/*
 * Computes the figures, texts and colours of the controlling overview from loaded cost rows.
 * `overview` is the main path: it reads each row once into a `Figures` array, adds the array to
 * `Sums`, builds the cards and stages from the resulting `Totals`, and picks the table and top
 * rows from the arrays it kept. The places in `Figures` follow `summedKeys` and several functions
 * address them by number, so moving or inserting a key means changing those numbers too. The
 * smaller functions apply the same rules to rows read through `num` and can be called alone.
 */
#include "core/ava/controlling_totals.h"

#include "core/ava/controlling_levels.h"
#include "core/data/zarn_executor.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QHash>

namespace ControllingTotals {

namespace {

const QString budgetKey = QStringLiteral("budget");
const QString forecastKey = QStringLiteral("forecast");

// The summed keys in the order of the fields of `Totals`.
const std::array<QString, 11>& summedKeys()
{
    // The budget has to stay first and the forecast last: `tableFigures` leaves out the last
    // entry, `markFigures` removes the first, and `Sums::totals` takes the variance as place 10
    // minus place 0.
    static const std::array<QString, 11> keys{
        budgetKey,
        QStringLiteral("cost_calculation"),
        QStringLiteral("lv_amount"),
        QStringLiteral("award_amount"),
        QStringLiteral("contract_amount"),
        QStringLiteral("approved_changes"),
        QStringLiteral("open_changes"),
        QStringLiteral("daywork_amount"),
        QStringLiteral("invoices_checked"),
        QStringLiteral("paid"),
        forecastKey,
    };
    return keys;
}

// The ten figures of the table's row filter: the summed keys without the forecast.
const QStringList& tableFigures()
{
    static const QStringList keys = [] {
        QStringList list;
        // Stops one short of the end, so places 0 to 9 are taken and the forecast at place 10 is
        // left out.
        for (size_t i = 0; i + 1 < summedKeys().size(); ++i)
            list << summedKeys()[i];
        return list;
    }();
    return keys;
}

// The figures of the status mark: the ten of the table without the budget, with the forecast.
const QStringList& markFigures()
{
    static const QStringList keys = [] {
        QStringList list = tableFigures();
        // The budget leads the copied list, so nine keys remain and the forecast makes ten again.
        // A row that has nothing but a budget therefore has no figure for the mark.
        list.removeFirst();
        list << forecastKey;
        return list;
    }();
    return keys;
}

bool anyFigure(const ControllingRow& row, const QStringList& keys, const Num& num)
{
    // Ends at the first hit, so `num` is not called for the remaining keys. Negative amounts count
    // as figures too.
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) { return num(row, key) != 0.0; });
}

// The row's forecast − budget, decimal.
double rowVariance(const ControllingRow& row, const Num& num)
{
    // The sign of this result decides the colour in `rowCells` as well as the mark in
    // `statusMark`; both have to keep using it to agree.
    return (ZarnDecimal::fromDouble(num(row, forecastKey)) - ZarnDecimal::fromDouble(num(row, budgetKey))).toDouble();
}

QString share(double total, double budget)
{
    return ZarnFormat::percent(budgetShare(total, budget), 1);
}

KpiFigure card(QString title, double value, QString subtitle, quint32 accent, QString icon,
               std::optional<double> progress = std::nullopt)
{
    KpiFigure figure{std::move(title), ZarnFormat::money(value), std::move(subtitle), std::move(icon), accent,
                     progress};
    // Has to come after the construction, because `shownAccent` is asked of the figure once its
    // formatted value is in place.
    figure.accent = figure.shownAccent();
    return figure;
}

KpiFigure shareCard(QString title, double value, double budget, quint32 accent, QString icon)
{
    // The subtitle takes the share in percent and the progress takes it as a fraction: 50 of a
    // budget of 200 gives 25 and 0.25. Both come from `budgetShare`, so the progress ends at 9.99
    // and is 0 without a budget.
    return card(std::move(title), value, share(value, budget), accent, std::move(icon),
                budgetShare(value, budget) / 100.0);
}

KpiFigure varianceCard(const Totals& t)
{
    const QString title = QStringLiteral("Abweichung zum Budget");
    const QString icon = QStringLiteral("autorenew");
    // There is nothing to divide by without a budget, so this card is built directly, with a dash,
    // its own grey and no progress, and does not pass through `card`.
    if (t.budget == 0.0)
        return {title, QStringLiteral("–"), QStringLiteral("kein Budget"), icon, 0xFF71808F, std::nullopt};
    // Not clamped, unlike `budgetShare`: a variance of −50 on a budget of 200 gives −25 for the
    // subtitle and, without its sign, 0.25 for the progress.
    const double p = t.variance / t.budget * 100.0;
    const QString subtitle = p >= 0 ? QStringLiteral("+") + ZarnFormat::percent(p, 1) : ZarnFormat::percent(p, 1);
    return card(title, t.variance, subtitle, t.variance > 0 ? red : green, icon, std::abs(p) / 100.0);
}

Cell amountCell(double value, quint32 color)
{
    const QString text = ZarnFormat::money(value, QString(), true);
    // The formatted text decides about the grey, not the number, so the colour follows the dash
    // whatever amounts the formatter shows that way.
    return {text, text == QStringLiteral("–") ? dashGrey : color, false, true};
}

Cell totalCell(double value, quint32 color)
{
    // Tests the number itself, where `amountCell` tests the text: a total of exactly 0 turns grey.
    return {ZarnFormat::money(value), value == 0.0 ? dashGrey : color, true, true};
}

QString unitLabel(double scaled, int decimals, const QString& unit)
{
    return ZarnFormat::number(scaled, decimals) + QLatin1Char(' ') + unit;
}

// A row's figures as `num` reads them: the eleven summed keys in the order of `Totals`, then the
// LV position count.
using Figures = std::array<double, 12>;

const QString countKey = QStringLiteral("lv_position_count");

// The twelve keys sorted, each with its place in `Figures`.
const std::pair<QStringList, std::array<size_t, 12>>& sortedFigureKeys()
{
    // `ReadMany` is promised ascending keys, while `Figures` keeps the order of `summedKeys`.
    // Sorting the pairs once carries each key's place along, so the values can be put back without
    // a lookup by name.
    static const auto sorted = [] {
        std::vector<std::pair<QString, size_t>> keys;
        for (size_t i = 0; i < summedKeys().size(); ++i)
            keys.emplace_back(summedKeys()[i], i);
        keys.emplace_back(countKey, 11);
        std::sort(keys.begin(), keys.end());
        std::pair<QStringList, std::array<size_t, 12>> result;
        for (size_t i = 0; i < keys.size(); ++i) {
            result.first << keys[i].first;
            // Entry i tells where the i-th sorted key belongs: "approved_changes" sorts first and
            // goes to place 5, "award_amount" to 3, "budget" to 0.
            result.second[i] = keys[i].second;
        }
        return result;
    }();
    return sorted;
}

// Fills a row's twelve places either with one call of `many` or with twelve calls of `num`. The
// index is only handed on to `many`; callers without it pass −1 and an empty function.
Figures readFigures(qsizetype index, const ControllingRow& row, const Num& num, const ReadMany& many)
{
    Figures f;
    if (many) {
        const auto& [keys, places] = sortedFigureKeys();
        // Not initialised, so `many` has to write all twelve values, including zeros for missing
        // ones.
        std::array<double, 12> read;
        many(index, row, keys, read.data());
        // The values arrive in sorted key order and are put back to the places the rest of the
        // code counts on.
        for (size_t i = 0; i < read.size(); ++i)
            f[places[i]] = read[i];
        return f;
    }
    for (size_t i = 0; i < summedKeys().size(); ++i)
        f[i] = num(row, summedKeys()[i]);
    f[11] = num(row, countKey);
    return f;
}

// The ten figures of the table's filter are the first ten.
bool hasTableFigure(const Figures& f)
{
    // Covers budget to paid. The forecast at 10 and the position count at 11 stay outside, so a
    // row with just these two does not qualify for the table.
    return std::any_of(f.begin(), f.begin() + 10, [](double v) { return v != 0.0; });
}

// An exact decimal sum: amounts that are whole cents are added as integers, any other amount as a
// decimal.
class DecimalSum {
public:
    void add(double value)
    {
        if (value == 0.0)
            return;
        // Below this limit the cents stay under 1e15, where a double still holds whole numbers
        // exactly, and a qint64 has room for more than 9,000 amounts of that size. Infinity and
        // NaN fail the comparison and go to the decimal sum.
        if (std::abs(value) < 1e13) {
            const double cents = std::round(value * 100.0);
            // Dividing back shows whether rounding changed the amount. 12.34 becomes 1234 cents
            // and returns as 12.34, so it is added as an integer; 0.125 rounds to 13 cents,
            // returns as 0.13 and goes to `m_rest` unrounded.
            if (cents / 100.0 == value) {
                m_cents += static_cast<qint64>(cents);
                return;
            }
        }
        m_rest += ZarnDecimal::fromDouble(value);
    }
    // Brings both parts together in decimal: 1234 cents count as 12.34 before the rest is added.
    ZarnDecimal value() const { return ZarnDecimal::fromInt(m_cents).scaledByPowerOfTen(-2) + m_rest; }

private:
    qint64 m_cents = 0;
    ZarnDecimal m_rest;
};

// The running totals of rows' figures.
class Sums {
public:
    void add(const Figures& f)
    {
        for (size_t i = 0; i < m_sums.size(); ++i)
            m_sums[i].add(f[i]);
        // Converting NaN or infinity to an integer is undefined, so such counts are skipped.
        // Others lose their fraction row by row: two rows of 1.6 add up to 2, not 3.
        if (std::isfinite(f[11]))
            m_positions += static_cast<qint64>(std::trunc(f[11]));
    }
    Totals totals() const
    {
        std::array<ZarnDecimal, 11> v;
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = m_sums[i].value();
        Totals t;
        // The pointers stand in the order of `summedKeys`, which is what ties each sum to its
        // field. A swap here would compile and silently exchange two totals.
        double* fields[] = {&t.budget,      &t.calculation, &t.lv,      &t.award, &t.contract, &t.approvedChanges,
                            &t.openChanges, &t.daywork,     &t.invoice, &t.paid,  &t.forecast};
        for (size_t i = 0; i < v.size(); ++i)
            *fields[i] = v[i].toDouble();
        // Taken from the decimal sums, not from the doubles just written, so the variance is
        // rounded once, at the end.
        t.variance = (v[10] - v[0]).toDouble();
        t.positions = m_positions;
        return t;
    }

private:
    std::array<DecimalSum, 11> m_sums;
    qint64 m_positions = 0;
};

// The top rows from the rows' figures: a figure among budget, calculation, LV, award, contract
// and invoices; sized by the largest absolute budget, calculation, LV, contract, changes,
// daywork, invoices and paid.
ControllingRows topOf(const ControllingRows& rows, const std::vector<Figures>& figures)
{
    // Places in `Figures`. A row needs one of these six to be a candidate; changes, daywork or
    // paid amounts alone do not bring it in.
    constexpr size_t shownFigures[] = {0, 1, 2, 3, 4, 8};
    // Place 3, the award, is missing here although it admits a row above. A row with nothing but
    // an award is thus a candidate of size 0 and sorts behind those with a size.
    constexpr size_t sized[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    std::vector<std::pair<double, qsizetype>> candidates;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Figures& f = figures[size_t(r)];
        if (std::none_of(std::begin(shownFigures), std::end(shownFigures), [&](size_t i) { return f[i] != 0.0; }))
            continue;
        double size = 0;
        // The larger absolute amount wins: invoices of 100 and a paid amount of 900 give 900.
        // `size` stays the first argument because `std::max` then keeps it when the other is NaN,
        // and the sort below needs comparable sizes.
        for (size_t i : sized)
            size = std::max(size, std::abs(f[i]));
        candidates.emplace_back(size, r);
    }
    // The stable sort keeps rows of equal size in loaded order; a plain sort could reorder them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    ControllingRows result;
    for (size_t i = 0; i < candidates.size() && i < static_cast<size_t>(topRowLimit); ++i)
        result.push_back(rows[candidates[i].second]);
    return result;
}

} // namespace

Totals totals(const ControllingRows& rows, const Num& num)
{
    // Without rows the sums stay at their starting value and all totals are 0.
    Sums sums;
    for (const ControllingRow& row : rows)
        sums.add(readFigures(-1, row, num, {}));
    return sums.totals();
}

double budgetShare(double total, double budget)
{
    // Besides the zero budget, a total of NaN or infinity is caught here, since clamping would let
    // NaN through.
    if (budget == 0.0 || !std::isfinite(total))
        return 0.0;
    // A total of 50 on a budget of 200 gives 25, −20 gives 0, and 3,000 would be 1,500 and is cut
    // to 999.
    return std::clamp(total / budget * 100.0, 0.0, 999.0);
}

std::vector<KpiFigure> cards(const Totals& t, bool gross)
{
    // The order matters: `firstRowCards` cuts the list after the variance card. `gross` changes
    // nothing but the subtitle of the last card, as the totals passed in are shown as they are.
    return {
        card(QStringLiteral("Budget"), t.budget, QStringLiteral("Soll"), 0xFF607D8B,
             QStringLiteral("account_balance_wallet")),
        card(QStringLiteral("Kalkulation"), t.calculation, QStringLiteral("festgeschriebener Stand"), 0xFF6F7B86,
             QStringLiteral("calculate")),
        card(QStringLiteral("LV-Wert"), t.lv, QString::number(t.positions) + QStringLiteral(" Positionen"), 0xFF1682C4,
             QStringLiteral("description")),
        shareCard(QStringLiteral("Vergabesumme"), t.award, t.budget, 0xFF1769AA, QStringLiteral("handshake")),
        shareCard(QStringLiteral("Auftragssumme"), t.contract, t.budget, 0xFF1769AA, QStringLiteral("description")),
        shareCard(QStringLiteral("Kostenprognose"), t.forecast, t.budget, 0xFF35924C, QStringLiteral("trending_up")),
        varianceCard(t),
        card(QStringLiteral("Genehmigte Nachträge"), t.approvedChanges, QStringLiteral("wirksam in der Prognose"),
             0xFF3B9B52, QStringLiteral("check_circle")),
        card(QStringLiteral("Offene Nachträge"), t.openChanges, QStringLiteral("noch nicht freigegeben"), 0xFFF07A19,
             QStringLiteral("pending_actions")),
        card(QStringLiteral("Regie"), t.daywork, QStringLiteral("erfasste Regieleistungen"), 0xFFF0A126,
             QStringLiteral("construction")),
        card(QStringLiteral("Geprüfte Rechnungen"), t.invoice, QStringLiteral("im Ist-Kostenstand"), 0xFFD96B32,
             QStringLiteral("receipt_long")),
        card(QStringLiteral("Bezahlt"), t.paid,
             gross ? QStringLiteral("Kostenstand brutto (hochgerechnet)")
                   : QStringLiteral("Kostenstand ohne Umsatzsteuer"),
             0xFF2D964D, QStringLiteral("payments")),
    };
}

const SideList& openChanges()
{
    static const SideList list{QStringLiteral("Offene Nachträge"), QStringLiteral("open_changes"), 0xFFF07A19,
                               QStringLiteral("Offen")};
    return list;
}

const SideList& approvedChanges()
{
    static const SideList list{QStringLiteral("Genehmigte Nachträge"), QStringLiteral("approved_changes"), 0xFF3B9B52,
                               QStringLiteral("Freigegeben")};
    return list;
}

ControllingRows sideRows(const ControllingRows& rows, const SideList& list, const Num& num)
{
    ControllingRows result;
    for (const ControllingRow& row : rows) {
        // Checked before the row is read, so `num` is not called any more once the list is full.
        if (static_cast<int>(result.size()) == sideListLimit)
            break;
        if (num(row, list.key) != 0.0)
            result.push_back(row);
    }
    return result;
}

QString runningNumber(int index)
{
    // The index counts from 0: 0 gives "01" and 9 gives "10". Two digits are the minimum, not a
    // limit.
    return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

ControllingRows tableRows(const ControllingRows& rows, const Num& num)
{
    ControllingRows result;
    for (const ControllingRow& row : rows) {
        if (static_cast<int>(result.size()) == tableLimit)
            break;
        if (anyFigure(row, tableFigures(), num))
            result.push_back(row);
    }
    // When no row has a figure, the table shows the first rows instead of staying empty. `first`
    // must not be asked for more rows than there are, hence the minimum. `overview` repeats this
    // rule on figures it has already read, so a change belongs in both places.
    if (result.empty())
        result = rows.first(std::min<qsizetype>(rows.size(), tableLimit));
    return result;
}

QString tableTitle(const QString& system)
{
    return QStringLiteral("Kosten nach ") + ControllingLevels::label(system);
}

const std::vector<TableColumn>& tableColumns()
{
    // `rowCells` and `totalCells` rely on the places: two text columns, nine amounts at 2 to 10,
    // the variance at 11 and the status last. A new amount column also needs its value in
    // `totalCells`, at the matching place. Each column sets either the width or the flex share and
    // leaves the other at 0.
    static const std::vector<TableColumn> columns{
        {QStringLiteral("Code"), QStringLiteral("display_code"), 68, 0, 0},
        {QStringLiteral("Bezeichnung"), QStringLiteral("display_title"), 0, 2, dark},
        {QStringLiteral("Kalk."), QStringLiteral("cost_calculation"), 0, 1, dark},
        {QStringLiteral("LV"), QStringLiteral("lv_amount"), 0, 1, 0xFF1769AA},
        {QStringLiteral("Vergabe"), QStringLiteral("award_amount"), 0, 1, 0xFF1769AA},
        {QStringLiteral("Auftrag"), QStringLiteral("contract_amount"), 0, 1, 0xFF1769AA},
        {QStringLiteral("Nachtrag"), QStringLiteral("approved_changes"), 0, 1, 0xFFD9781E},
        {QStringLiteral("Regie"), QStringLiteral("daywork_amount"), 0, 1, 0xFFD9781E},
        {QStringLiteral("Rechnung"), QStringLiteral("invoices_checked"), 0, 1, 0xFF2D8A57},
        {QStringLiteral("Bezahlt"), QStringLiteral("paid"), 0, 1, 0xFF2D8A57},
        {QStringLiteral("Prognose"), forecastKey, 0, 1, 0xFF7A4FB0},
        {QStringLiteral("Abweichung"), QStringLiteral("variance"), 0, 1, 0},
        {QStringLiteral("Status"), QStringLiteral("status"), 54, 0, 0},
    };
    return columns;
}

std::vector<Cell> rowCells(const ControllingRow& row, const Num& num, double budgetTotal, bool heading)
{
    const auto& columns = tableColumns();
    std::vector<Cell> cells;
    // One cell less than there are columns, because the status is not a text cell; `statusMark`
    // supplies it.
    cells.reserve(columns.size() - 1);
    cells.push_back({ZarnValue::text(row.value(columns[0].key)), 0, heading, false});
    cells.push_back({ZarnValue::text(row.value(columns[1].key)), dark, heading, false});
    // With thirteen columns this runs from 2 to 10 and leaves out the variance and the status,
    // which do not come straight from one key.
    for (size_t i = 2; i + 2 < columns.size(); ++i)
        cells.push_back(amountCell(num(row, columns[i].key), columns[i].color));
    // This is the budget of the whole project, not of the row. Once the project has one, a row
    // without its own budget and with a forecast of 500 shows 500 in red.
    if (budgetTotal == 0.0) {
        cells.push_back({QStringLiteral("–"), dashGrey, false, true});
    } else {
        const double difference = rowVariance(row, num);
        cells.push_back({ZarnFormat::money(difference), difference > 0 ? red : green, false, true});
    }
    return cells;
}

std::vector<Cell> totalCells(const Totals& t)
{
    const auto& columns = tableColumns();
    // Nine values in the order of columns 2 to 10; the loop below takes each colour from the
    // column two places further on.
    const double values[] = {t.calculation, t.lv,      t.award, t.contract, t.approvedChanges,
                             t.daywork,     t.invoice, t.paid,  t.forecast};
    std::vector<Cell> cells{{QStringLiteral("Gesamt"), dark, true, false}, {QString(), dark, true, false}};
    for (size_t i = 0; i < std::size(values); ++i)
        cells.push_back(totalCell(values[i], columns[i + 2].color));
    if (t.budget == 0.0)
        cells.push_back({QStringLiteral("–"), dashGrey, true, true});
    else
        cells.push_back(totalCell(t.variance, t.variance > 0 ? red : green));
    return cells;
}

StatusMark statusMark(const ControllingRow& row, const Num& num, double budgetTotal)
{
    // Tested first, so a row without figures gets this mark even when the project has no budget.
    // The row's own budget is not among the keys asked.
    if (!anyFigure(row, markFigures(), num))
        return StatusMark::noFigures;
    if (budgetTotal == 0.0)
        return StatusMark::noBudget;
    // A forecast equal to the budget counts as within.
    return rowVariance(row, num) > 0 ? StatusMark::over : StatusMark::within;
}

quint32 markColor(StatusMark mark)
{
    switch (mark) {
    case StatusMark::noFigures:
        return 0xFF9AA6B2;
    case StatusMark::noBudget:
        return 0xFF1769AA;
    case StatusMark::over:
        return red;
    case StatusMark::within:
        // Leaves the switch for the return below, so the function also has a result for a value
        // outside the enumeration.
        break;
    }
    return green;
}

QString markName(StatusMark mark)
{
    switch (mark) {
    case StatusMark::noFigures:
        return QStringLiteral("keine Werte");
    case StatusMark::noBudget:
        return QStringLiteral("kein Budget");
    case StatusMark::over:
        return QStringLiteral("über Budget");
    case StatusMark::within:
        break;
    }
    return QStringLiteral("im Budget");
}

std::vector<std::pair<QString, double>> stages(const Totals& t)
{
    // The chart has one bar for both kinds of change orders, while the cards show them apart.
    const double changes =
        (ZarnDecimal::fromDouble(t.approvedChanges) + ZarnDecimal::fromDouble(t.openChanges)).toDouble();
    // The labels double as keys of `stageColor`; renaming one here alone would give its bar the
    // fallback colour.
    return {
        {QStringLiteral("Budget"), t.budget},
        {QStringLiteral("Kalk."), t.calculation},
        {QStringLiteral("LV"), t.lv},
        {QStringLiteral("Vergabe"), t.award},
        {QStringLiteral("Auftrag"), t.contract},
        {QStringLiteral("Nachträge"), changes},
        {QStringLiteral("Regie"), t.daywork},
        {QStringLiteral("Prognose"), t.forecast},
        {QStringLiteral("Rechnung"), t.invoice},
        {QStringLiteral("Bezahlt"), t.paid},
    };
}

quint32 stageColor(const QString& label)
{
    static const QHash<QString, quint32> colors{
        {QStringLiteral("Budget"), 0xFF7B8791},   {QStringLiteral("Kalk."), 0xFF7B8791},
        {QStringLiteral("LV"), 0xFF1682C4},       {QStringLiteral("Vergabe"), 0xFF1769AA},
        {QStringLiteral("Auftrag"), 0xFF1769AA},  {QStringLiteral("Nachträge"), 0xFFF09A28},
        {QStringLiteral("Regie"), 0xFF8A6FD1},    {QStringLiteral("Prognose"), 0xFF35924C},
        {QStringLiteral("Rechnung"), 0xFF3E9A53}, {QStringLiteral("Bezahlt"), 0xFF3E9A53},
    };
    // An unknown label gets a neutral grey and no error.
    return colors.value(label, 0xFF71808F);
}

const QStringList& figureKeys()
{
    return sortedFigureKeys().first;
}

StoredFigures storedFigures(const ControllingRow& row)
{
    StoredFigures stored;
    const QStringList& keys = figureKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The array starts with zeros, so a value that `isSqlNumber` rejects simply leaves its 0
        // in place.
        const QVariant value = row.value(keys[i]);
        if (isSqlNumber(value))
            stored.values[size_t(i)] = value.toDouble();
    }
    return stored;
}

std::vector<StoredFigures> storedFigures(const ControllingRows& rows)
{
    std::vector<StoredFigures> figures;
    // One entry per row in the same order, so a row's index also finds its stored figures.
    figures.reserve(size_t(rows.size()));
    for (const ControllingRow& row : rows)
        figures.push_back(storedFigures(row));
    return figures;
}

ControllingRows topRows(const ControllingRows& rows, const Num& num)
{
    std::vector<Figures> figures;
    figures.reserve(size_t(rows.size()));
    for (const ControllingRow& row : rows)
        figures.push_back(readFigures(-1, row, num, {}));
    // `topOf` pairs rows and figures by index, so the vector has to hold exactly one entry for
    // each row.
    return topOf(rows, figures);
}

double stored(const ControllingRow& row, const QString& key)
{
    const QVariant value = row.value(key);
    return isSqlNumber(value) ? value.toDouble() : 0.0;
}

QString compactMoney(double value)
{
    // The size is tested without the sign, but the signed value is divided: −2,500,000 is written
    // as −2.5 "Mio.". The limits apply before rounding, so 999,999 still goes to the thousands.
    const double a = std::abs(value);
    if (a >= 1'000'000)
        return ZarnFormat::number(value / 1'000'000, 1) + QStringLiteral(" Mio.");
    if (a < 1'000)
        return unitLabel(value, 0, ZarnFormat::currency());
    // 2,500 becomes 2.5 and 25,000 becomes 25 before the symbol is added.
    return unitLabel(value / 1'000, a < 10'000 ? 1 : 0, ZarnFormat::thousandSymbol());
}

QString shortMoney(double value)
{
    // A negative amount fails both tests whatever its size, so −2,500,000 is written in full with
    // the currency.
    if (value >= 1'000'000)
        return ZarnFormat::number(value / 1'000'000, 1) + QStringLiteral(" Mio.");
    if (value >= 1'000)
        return unitLabel(value / 1'000, 0, ZarnFormat::thousandSymbol());
    return unitLabel(value, 0, ZarnFormat::currency());
}

Overview overview(const ControllingRows& rows, const Num& num, bool gross, const ReadMany& many)
{
    // Each row's figures are read once and serve the totals, the table's filter and the top rows.
    std::vector<Figures> figures;
    figures.reserve(size_t(rows.size()));
    Sums sums;
    // `figures` and `rows` share their index from here on; the table filter and `topOf` below
    // depend on it.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        figures.push_back(readFigures(i, rows[i], num, many));
        sums.add(figures.back());
    }
    Overview o;
    // The totals have to be finished first, as the cards and the stages are computed from them.
    o.totals = sums.totals();
    o.cards = cards(o.totals, gross);
    // The side lists ask `num` again for their one key, so `num` has to work even when `many` is
    // given.
    o.open = sideRows(rows, openChanges(), num);
    o.approved = sideRows(rows, approvedChanges(), num);
    // Ends at the table's limit or at the last row, whichever comes first, and tests figures
    // already read instead of calling `num` again.
    for (qsizetype i = 0; i < rows.size() && o.table.size() < tableLimit; ++i)
        if (hasTableFigure(figures[size_t(i)]))
            o.table.push_back(rows[i]);
    if (o.table.isEmpty())
        o.table = rows.first(std::min<qsizetype>(rows.size(), tableLimit));
    o.stages = stages(o.totals);
    o.top = topOf(rows, figures);
    return o;
}

} // namespace ControllingTotals
