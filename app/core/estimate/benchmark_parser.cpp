/*
 * Turns a table of text cells into benchmarks in two stages. columns() looks for a header row and
 * maps roles to column indexes, or falls back to a fixed layout; parse() then walks the rows below
 * it. A row passes through code, value, title and unit in turn and is dropped without an error
 * when its code or middle value cannot be had, which is how captions, blank lines and footers
 * disappear. No state is kept between calls.
 */
#include "core/estimate/benchmark_parser.h"

#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

#include <QRegularExpression>

namespace {

// The header words of each role, in the order they are tried.
const QStringList codeWords{QStringLiteral("kg"),     QStringLiteral("kostengruppe"), QStringLiteral("code"),
                            QStringLiteral("nr"),     QStringLiteral("nr."),          QStringLiteral("kb"),
                            QStringLiteral("ebkp-h"), QStringLiteral("ebkp"),         QStringLiteral("bkp")};
// Order is preference: in a header with "Preis" on the left and "Mittel" on the right, "mittel" is
// tried first and wins.
const QStringList midWords{QStringLiteral("mittel"),    QStringLiteral("ø"),   QStringLiteral("mittelwert"),
                           QStringLiteral("mittlerer"), QStringLiteral("mid"), QStringLiteral("durchschnitt"),
                           QStringLiteral("kennwert"),  QStringLiteral("ep"),  QStringLiteral("preis")};
// "kostengruppe" is a code word as well, which is why columns() bars the code column when it looks
// for the title.
const QStringList titleWords{QStringLiteral("bezeichnung"), QStringLiteral("benennung"), QStringLiteral("text"),
                             QStringLiteral("titel"), QStringLiteral("kostengruppe")};
const QStringList unitWords{QStringLiteral("einheit"), QStringLiteral("bezugseinheit"), QStringLiteral("bezug"),
                            QStringLiteral("eh")};
const QStringList lowWords{QStringLiteral("von"), QStringLiteral("min"), QStringLiteral("unterer"),
                           QStringLiteral("low")};
const QStringList highWords{QStringLiteral("bis"), QStringLiteral("max"), QStringLiteral("oberer"),
                            QStringLiteral("high")};

constexpr int headerSearchRows = 15;

// Covers a role without a column (-1) and rows shorter than the header alike; both read as an
// empty cell.
QString cellOf(const QStringList& row, int column)
{
    return column >= 0 && column < row.size() ? row[column] : QString();
}

QString headerCell(const QString& cell)
{
    // Whitespace runs include line breaks, so a header wrapped inside its cell still compares as
    // one line.
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return cell.toLower().replace(runs, QStringLiteral(" ")).trimmed();
}

// A bare prefix is not enough: "kg (din 276)" matches "kg", but "minderung" does not match "min".
bool headerMatches(const QString& cell, const QString& word)
{
    if (cell == word)
        return true;
    if (cell.size() <= word.size() || !cell.startsWith(word))
        return false;
    // The size check above guarantees that a character follows the word.
    const QChar next = cell[word.size()];
    return next == u' ' || next == u'(' || next == u'.' || next == u'/';
}

// A value cell without currency words and without what follows the first "/" (a unit behind
// the value, as in 240 €/m²).
std::optional<double> valueOf(const QString& cell)
{
    QString text = cell;
    // The comparison is case-sensitive, so "EUR" is removed but "eur" stays in the text handed to
    // the number parser.
    for (const char* word : {"€", "EUR", "CHF", "Fr."})
        text.remove(QString::fromUtf8(word));
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    return ZarnFormat::parseNumber(text);
}

// Needs both ends, since one bound says nothing about the middle. The decimals avoid binary
// rounding in the sum: 900 and 1100 give 1000.
std::optional<double> average(std::optional<double> low, std::optional<double> high)
{
    if (!low || !high)
        return std::nullopt;
    return ((ZarnDecimal::fromDouble(*low) + ZarnDecimal::fromDouble(*high)) / ZarnDecimal::fromInt(2)).toDouble();
}

} // namespace

int BenchmarkParser::_col(const QStringList& row, const QStringList& words, const QSet<int>& skip)
{
    QStringList cells;
    cells.reserve(row.size());
    for (const QString& cell : row)
        cells << headerCell(cell);
    for (const QString& word : words) {
        for (int i = 0; i < cells.size(); ++i) {
            if (!skip.contains(i) && headerMatches(cells[i], word))
                return i;
        }
    }
    return -1;
}

BenchmarkColumns BenchmarkParser::columns(const QList<QStringList>& table)
{
    const int rows = int(std::min<qsizetype>(table.size(), headerSearchRows));
    for (int r = 0; r < rows; ++r) {
        const QStringList& row = table[r];
        const int code = _col(row, codeWords);
        const int mid = _col(row, midWords);
        // Both roles are required so that a caption or data row that happens to match one word is
        // not taken for the header.
        if (code < 0 || mid < 0)
            continue;
        // Under "KG | Kostengruppe | Mittel" the code is column 0 and the title column 1. Under
        // "Kostengruppe | Mittel" the code takes column 0, the title becomes -1 and parse() falls
        // back to the catalogue.
        return {
            code, _col(row, titleWords, {code}), _col(row, unitWords), _col(row, lowWords), mid, _col(row, highWords),
            r};
    }
    // The defaults carry headerRow -1, so parse() starts at row 0 and loses no data row.
    return {};
}

QList<CostBenchmark> BenchmarkParser::parse(const QList<QStringList>& table, const QString& buildingType,
                                            const QString& currency, const QString& priceDate, const QString& source,
                                            CostSystem system, double vatIncludedPct)
{
    // Accepts a hyphen or an en dash between two groups of digits, dots and commas; a cell with a
    // currency word does not match.
    static const QRegularExpression range(QStringLiteral("^\\s*([\\d.,]+)\\s*[-–]\\s*([\\d.,]+)\\s*$"));
    const BenchmarkColumns columns = BenchmarkParser::columns(table);
    QList<CostBenchmark> benchmarks;
    QSet<QString> keys;
    for (qsizetype r = columns.headerRow + 1; r < table.size(); ++r) {
        const QStringList& row = table[r];
        // Normalising comes before the check, so that "KG 330" is accepted as "330".
        const QString code = CostCatalog::normalize(system, cellOf(row, columns.code).trimmed());
        if (!CostCatalog::isValidCode(system, code))
            continue;
        std::optional<double> low = columns.low >= 0 ? valueOf(cellOf(row, columns.low)) : std::nullopt;
        const QString midCell = cellOf(row, columns.mid).trimmed();
        std::optional<double> mid = valueOf(midCell);
        std::optional<double> high = columns.high >= 0 ? valueOf(cellOf(row, columns.high)) : std::nullopt;
        // A range in the middle cell overrides the separate low and high columns: "900-1100" gives
        // low 900, high 1100 and mid 1000.
        if (const QRegularExpressionMatch both = range.match(midCell); both.hasMatch()) {
            low = ZarnFormat::parseNumber(both.captured(1));
            high = ZarnFormat::parseNumber(both.captured(2));
            mid = average(low, high);
        }
        // An empty or unreadable middle cell can still be made up from the low and high columns.
        if (!mid)
            mid = average(low, high);
        if (!mid)
            continue;
        QString title = cellOf(row, columns.title).trimmed();
        // A title that only repeats the code is replaced by the catalogue's name; "331" has none
        // there and keeps the code as its title.
        if (title.isEmpty() || title == code)
            title = CostCatalog::titleOf(system, code).value_or(code);
        QString unit = cellOf(row, columns.unit).trimmed();
        // The default must be set before the key is built, so that a blank unit and a written "m²
        // BGF" count as the same entry.
        if (unit.isEmpty())
            unit = QStringLiteral("m² BGF");
        const QString key = code + u'|' + unit;
        // The first row wins. Keys are recorded only for rows with a value, so an earlier row
        // without one does not block a later row of the same code and unit.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        CostBenchmark benchmark;
        benchmark.source = source;
        benchmark.code = code;
        benchmark.title = title;
        benchmark.unit = unit;
        benchmark.low = low;
        benchmark.mid = mid;
        benchmark.high = high;
        benchmark.buildingType = buildingType;
        benchmark.priceDate = priceDate;
        benchmark.currency = currency;
        benchmark.vatIncludedPct = vatIncludedPct;
        benchmarks.append(std::move(benchmark));
    }
    return benchmarks;
}
