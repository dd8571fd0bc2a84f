/*
 * Leaves comparing markups and measuring where records draw to the painters, and finds which
 * records kept their drawing order.
 */
#include "planviewer/page/overlay_shown_records.h"

#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/measurements/plan_overlay_painter.h"

namespace OverlayRecords {

bool same(const PlanMarkup& a, const PlanMarkup& b)
{
    return MarkupOverlayPainter::drawsAlike(a, b);
}

OverlayExtent extentOf(const PlanMarkup& m)
{
    return MarkupOverlayPainter::extent(m);
}

OverlayExtent extentOf(const PlanMeasurementPtr& m)
{
    return PlanOverlayPainter::extent(*m);
}

QList<bool> longestRising(const QList<int>& values)
{
    // Patience sorting: tails[k] is the position ending the best run of length k + 1 found so far.
    QList<qsizetype> tails;
    QList<qsizetype> previous(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i] < 0)
            continue;
        // An equal value replaces a tail and does not extend the run, which keeps it strictly
        // rising. For 2, 0, 1, -1, 3 the tails end as positions 1, 2, 4.
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), values[i], [&](qsizetype p, int v) { return values[p] < v; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> in(values.size(), false);
    // Walks back from the end of the longest run through previous; in that example 4, 2, 1 are
    // marked. Without a value of at least 0, nothing is.
    for (qsizetype p = tails.isEmpty() ? -1 : tails.last(); p >= 0; p = previous[p])
        in[p] = true;
    return in;
}

} // namespace OverlayRecords
