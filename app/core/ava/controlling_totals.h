#pragma once

#include "core/ava/controlling_columns.h"
#include "core/ava/kpi_figure.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>
#include <vector>

// The controlling overview without widgets: the project totals over the loaded cost rows, the
// budget share, the twelve key-figure cards, the two change-order lists, the compact table's rows,
// cells, status marks and total row, the ten stage totals of the chart and the rows of the
// per-position chart with the two charts' short money labels. Figures are read through the page's
// `num` (gross factor on money keys); sums are decimal and handed out as doubles.
namespace ControllingTotals {

using Num = ControllingColumns::Num;

// The sums over all rows (heading rows included).
struct Totals {
    double budget = 0;
    double calculation = 0;
    double lv = 0;
    double award = 0;
    double contract = 0;
    double approvedChanges = 0;
    double openChanges = 0;
    double daywork = 0;
    double invoice = 0;
    double paid = 0;
    double forecast = 0;
    // Forecast − budget.
    double variance = 0;
    // The sum of `lv_position_count`, each cut to a whole number (never multiplied).
    qint64 positions = 0;
};
Totals totals(const ControllingRows& rows, const Num& num);

// X ÷ budget × 100 clamped to 0 … 999; 0 while the budget is 0.
double budgetShare(double total, double budget);

// The seven cards of the first row, then the five of the second; a value that reads as zero
// money already carries the grey accent.
std::vector<KpiFigure> cards(const Totals& totals, bool gross);
inline constexpr int firstRowCards = 7;

// A side list: its title, the row key whose amount it shows, its accent and its chip.
struct SideList {
    QString title;
    QString key;
    quint32 accent = 0;
    QString chip;
};
const SideList& openChanges();
const SideList& approvedChanges();
inline constexpr int sideListLimit = 5;
// The first five rows whose amount of the list's key is not 0, in loaded order.
ControllingRows sideRows(const ControllingRows& rows, const SideList& list, const Num& num);
// "01" … "05".
QString runningNumber(int index);
inline const QString noEntries = QStringLiteral("Keine Einträge");

// The compact table's rows: those with a figure other than 0 among the ten figures, all rows when
// none has one, in loaded order, at most twelve.
ControllingRows tableRows(const ControllingRows& rows, const Num& num);
inline constexpr int tableLimit = 12;
inline const QString noPositions = QStringLiteral("Noch keine Positionen vorhanden.");
// "Kosten nach " and the name of the system ("ÖNORM", "DIN 276", other codes unchanged).
QString tableTitle(const QString& system);

// One column of the compact table: a fixed width in pixels or a flex share.
struct TableColumn {
    QString head;
    QString key;
    int width = 0;
    int flex = 0;
    quint32 color = 0;
};
const std::vector<TableColumn>& tableColumns();

// One cell as drawn: text, colour, weight and whether it is right-aligned.
struct Cell {
    QString text;
    quint32 color = 0;
    bool bold = false;
    bool right = false;
};
inline constexpr quint32 dashGrey = 0xFFA3AEB8;
inline constexpr quint32 dark = 0xFF263B4D;
inline constexpr quint32 red = 0xFFD43D3D;
inline constexpr quint32 green = 0xFF2D964D;
// The twelve cells of a row before the status column.
std::vector<Cell> rowCells(const ControllingRow& row, const Num& num, double budgetTotal, bool heading);
// The total row's twelve cells: "Gesamt", "", the ten totals, the variance ("–" while the budget
// total is 0); bold; an amount of exactly 0 in light grey.
std::vector<Cell> totalCells(const Totals& totals);

// The traffic-light mark of a row.
enum class StatusMark { noFigures, noBudget, over, within };
StatusMark statusMark(const ControllingRow& row, const Num& num, double budgetTotal);
// The mark's colour and its name ("keine Werte", "kein Budget", "über Budget", "im Budget").
quint32 markColor(StatusMark mark);
QString markName(StatusMark mark);

// The ten pairs of the stage chart in display order.
std::vector<std::pair<QString, double>> stages(const Totals& totals);
quint32 stageColor(const QString& label);

// The rows of the per-position chart: those with a figure other than 0 among budget, calculation,
// LV, award, contract and invoices; largest first by the largest absolute figure (award left
// out), equal sizes in loaded order; at most six.
ControllingRows topRows(const ControllingRows& rows, const Num& num);
inline constexpr int topRowLimit = 6;
// A stored figure of a row, 0 when missing or no number (no gross factor).
double stored(const ControllingRow& row, const QString& key);

// The stage chart's label: "Mio." from 1,000,000, the thousand symbol with one decimal below
// 10,000 and none above, the plain amount with the currency below 1,000; the sign kept.
QString compactMoney(double value);
// The per-position chart's label, tested on the signed value: "Mio." from 1,000,000, the thousand
// symbol without decimals from 1,000, else the amount without decimals and the currency.
QString shortMoney(double value);

// Everything the overview shows, from the loaded rows in one pass of each rule.
struct Overview {
    Totals totals;
    std::vector<KpiFigure> cards;
    ControllingRows open;
    ControllingRows approved;
    ControllingRows table;
    std::vector<std::pair<QString, double>> stages;
    ControllingRows top;
};
// Reads the figures of several keys of the row at `index` at once (`sortedKeys` ascending, `out` as
// long), as `num` reads each; the overview's figures are then read in one pass per row.
using ReadMany =
    std::function<void(qsizetype index, const ControllingRow& row, const QStringList& sortedKeys, double* out)>;

// The keys the overview reads of every row, ascending: the eleven summed keys and the LV position
// count.
const QStringList& figureKeys();
// A row's figures of `figureKeys` as stored, in that order (0 where missing or not a number): read
// once where the rows are read, so the overview need not look up twelve keys by name in every row
// each time it is drawn.
struct StoredFigures {
    std::array<double, 12> values{};
};
StoredFigures storedFigures(const ControllingRow& row);
std::vector<StoredFigures> storedFigures(const ControllingRows& rows);
Overview overview(const ControllingRows& rows, const Num& num, bool gross, const ReadMany& many = {});

} // namespace ControllingTotals
