#pragma once

#include "core/ava/controlling_row.h"
#include "core/ava/controlling_settings.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The cost table of the controlling page without widgets: the column groups and their runs over the
// shown columns, the status pill, a cell's text and colour, and the column dialog's list rules.
// Pure functions; figures are read through the page's `num` (gross factor on money keys).
namespace ControllingColumns {

using ControlColumn = ControllingSettings::Column;
// A row's figure for display: the page's `num`.
using Num = std::function<double(const ControllingRow& row, const QString& key)>;

inline constexpr quint32 textColor = 0xFF263B4D;
inline constexpr quint32 red = 0xFFC84D4D;
inline constexpr quint32 amber = 0xFFD39725;
inline constexpr quint32 green = 0xFF2F8D52;
inline constexpr quint32 grey = 0xFF8A96A3;
inline constexpr quint32 plainBand = 0xFFF2F5F8;

// A column group: "Soll", "Vergabe & Vertrag", "Nachträge & Regie", "Ist", "Prognose".
struct ColumnGroup {
    QString label;
    quint32 color = 0;
    // The group of a column key, or none.
    static std::optional<ColumnGroup> of(const QString& key);
    bool operator==(const ColumnGroup&) const = default;
};

// One cell of the group band: adjacent shown columns of the same group (or of none).
struct ColumnRun {
    std::optional<ColumnGroup> group;
    int first = 0;
    int count = 0;
    double width = 0;
};

// The definitions of the keys of `order` that are in `visible`, in the order of `order`.
std::vector<ControlColumn> shownColumns(const QStringList& order, const QStringList& visible);
// The shown columns cut into runs; a group split by other columns gives one run on each side.
std::vector<ColumnRun> runs(const std::vector<ControlColumn>& shown);
// The sum of the widths.
double tableWidth(const std::vector<ControlColumn>& shown);

// The status pill: the label ("–" for a row without status and without figures) and its tone.
struct StatusPill {
    QString label;
    quint32 tone = grey;
};
StatusPill statusPill(const ControllingRow& row, const Num& num);

// One line of a cell (not the status column): money, percent with one decimal, or the row's text.
QString cellText(const ControlColumn& column, const ControllingRow& row, const Num& num);
// The text colour: `variance` red above 0, green below 0; else the normal colour.
quint32 cellColor(const ControlColumn& column, const ControllingRow& row, const Num& num);

// The column dialog: `visible` with `key` checked or unchecked; the last shown key stays.
QStringList toggled(QStringList visible, const QString& key, bool checked);
// `order` with the entry at `from` dragged to `to` (a move down counts the taken-out entry).
QStringList moved(QStringList order, int from, int to);

// The row editor's eleven figures in field order, with their labels.
const std::vector<std::pair<QString, QString>>& editorFields();
// A figure as its field shows it: empty for 0, else two decimals (`progress` one) with a comma.
QString fieldText(const QString& key, double value);
// A typed amount: "€", "CHF", blanks and "." removed, "," read as "."; empty is 0; none when no number.
std::optional<double> parseAmount(const QString& text);
// What the row editor stores for `row` (net figures) from the eleven typed texts in field order:
// a figure whose text still reads as the shown one keeps the position's kept value (0 without a
// kept row), so a figure taken from a contract, change order or invoice does not become a kept
// value; a changed figure is the typed number. "status" is `chosen`, else the row's earlier
// status; "comment" is trimmed. None when a text is no number.
std::optional<QVariantMap> editorValues(const ControllingRow& row, const std::optional<ZarnRow>& kept,
                                        const QStringList& texts, const std::optional<QString>& chosen,
                                        const QString& comment);
// The editor's drop-down "Status".
inline const QStringList& statusChoices()
{
    static const QStringList choices{QStringLiteral("Grün"), QStringLiteral("Gelb"), QStringLiteral("Rot")};
    return choices;
}
inline const QString invalidNumbers = QStringLiteral("Bitte nur gültige Zahlen eingeben.");

} // namespace ControllingColumns
