// The labels of the plan enumerations: one per value, in declaration order.
#include "core/plan/plan_labels.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The enum type is deduced from the label function passed in, so a caller names just the function.
template <class E> QStringList allLabels(QString (*label)(E))
{
    QStringList labels;
    // Casting the index works because the values run from 0 without gaps, which PlanEnum::count
    // relies on as well.
    for (int i = 0; i < PlanEnum::count<E>(); ++i)
        labels << label(static_cast<E>(i));
    return labels;
}

} // namespace

TEST(PlanLabels, NameEveryValueInDeclarationOrder)
{
    // Comparing whole lists catches a label that is missing, swapped or added, and the failure
    // prints both lists.
    EXPECT_EQ(allLabels(PlanLabels::markupKind),
              QStringList({"Textnotiz", "Text",    "Pfeil",    "Linie",      "Rechteck",        "Ellipse", "Dreieck",
                           "Raute",     "Fünfeck", "Sechseck", "Stern",      "Wolke",           "Stift",   "Marker",
                           "Winkel",    "Höhe",    "Bild",     "Screenshot", "Screenshot rund", "Stempel", "Callout"}));
    EXPECT_EQ(allLabels(PlanLabels::tool),
              QStringList({"Hand", "Auswahl", "Länge", "Fläche", "Umfang", "Anzahl", "Polylinie"}));
    EXPECT_EQ(allLabels(PlanLabels::lineStyle),
              QStringList({"Durchgezogen", "Gestrichelt", "Gepunktet", "Strich-Punkt", "Lang gestrichelt",
                           "Kurz gestrichelt", "Strich-Punkt-Punkt", "Lang-Strich-Punkt", "Fein gepunktet",
                           "Weit gepunktet", "Mittellinie", "Verdeckt", "Grenzlinie", "Kettenlinie", "Phantomlinie"}));
    // Of the 30 patterns, both ends and three named ones in between are compared, enough to notice
    // labels that have shifted against the enum.
    const QStringList patterns = allLabels(PlanLabels::fillPattern);
    // Must hold before the lookups below, as at() does not allow an index past the end.
    ASSERT_EQ(patterns.size(), 30);
    EXPECT_EQ(patterns.first(), "Keine");
    EXPECT_EQ(patterns.at(int(AreaFillPattern::diagonalReverse)), "Diagonal rückwärts");
    EXPECT_EQ(patterns.at(int(AreaFillPattern::cross)), "Kreuzschraffur");
    EXPECT_EQ(patterns.at(int(AreaFillPattern::hexagons)), "Waben");
    EXPECT_EQ(patterns.last(), "Konstruktion");
}
