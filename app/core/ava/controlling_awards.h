#pragma once

#include "core/ava/controlling_columns.h"
#include "core/ava/controlling_totals.h"
#include "core/ava/kpi_figure.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// The controlling page's awards tab without widgets: the cost rows with an award, the two cards,
// the banner about the budget, the table's lines and its total band over all rows. Figures are
// read through the page's `num`, so they follow its amount basis.
namespace ControllingAwards {

using Num = ControllingColumns::Num;

// The rows whose award read through `num` is not 0, in loaded order.
ControllingRows awardRows(const ControllingRows& rows, const Num& num);

// "Vergabesumme" and "LV-Wert".
std::vector<KpiFigure> cards(const ControllingTotals::Totals& totals, int awardRowCount);

// The banner: red while the forecast exceeds a budget, amber while there is no budget.
struct Banner {
    bool over = false;
    QString text;
};
std::optional<Banner> banner(const ControllingTotals::Totals& totals);

// One line of the table: code, title, LV value, award and difference as money texts.
struct Line {
    QString code;
    QString title;
    QString lv;
    QString award;
    QString difference;
};
Line line(const ControllingRow& row, const Num& num);
// "Gesamt" over all rows: LV total, award total and their difference.
Line total(const ControllingTotals::Totals& totals);

inline const QString emptyText = QStringLiteral("Noch keine Vergaben aus AVA vorhanden.");

} // namespace ControllingAwards
