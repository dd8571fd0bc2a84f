// What the plan viewer's settings bar shows for a tool, an armed kind and a selection, and the
// texts and lists of its controls.
#include "core/plan/plan_tool_settings.h"

#include <gtest/gtest.h>

using namespace PlanToolSettings;

namespace {

// Reduces a list of options to its texts in list order, so one comparison checks both the wording
// and the sorting. The number behind each option is dropped here and stays unchecked by the
// callers.
QStringList labelsOf(const QList<NumberOption>& options)
{
    QStringList labels;
    for (const NumberOption& o : options)
        labels << o.label;
    return labels;
}

} // namespace

TEST(PlanToolSettings, ShowRulesFollowToolKindAndSelection)
{
    using K = PlanMarkupKind;
    // One row of the rule table. A row names just the controls it expects, and whatever it leaves
    // out keeps its default.
    struct Case {
        Situation situation;
        bool shown;
        QString chip;
        Controls controls;
    };
    // An armed kind takes over the chip and the controls from the tool: the select tool with a
    // rectangle armed gives "Rechteck" and the fill control. Without a kind, hand and select give
    // the fallback "Werkzeug", and they show the bar only once a markup is selected.
    const Case cases[] = {
        {{PlanTool::hand, {}, false}, false, "Werkzeug", {}},
        {{PlanTool::select, {}, false}, false, "Werkzeug", {}},
        {{PlanTool::area, {}, false}, true, "Fläche", {.fill = true}},
        {{PlanTool::perimeter, {}, false}, true, "Umfang", {}},
        {{PlanTool::polyline, {}, false}, true, "Polylinie", {}},
        {{PlanTool::length, {}, false}, true, "Länge", {.endpoints = true}},
        {{PlanTool::count, {}, false}, true, "Anzahl", {.countSymbol = true}},
        // A selected markup with a measuring tool: the tool's controls plus the two actions.
        {{PlanTool::area, {}, true}, true, "Fläche", {.fill = true, .selectionActions = true}},
        {{PlanTool::hand, {}, true}, true, "Werkzeug", {.selectionActions = true}},
        {{PlanTool::select, {}, true}, true, "Werkzeug", {.selectionActions = true}},
        // An armed kind hides the actions even with a selection.
        {{PlanTool::select, K::rectangle, true}, true, "Rechteck", {.fill = true}},
        {{PlanTool::select, K::star, false}, true, "Stern", {.fill = true}},
        {{PlanTool::select, K::cloud, false}, true, "Wolke", {}},
        {{PlanTool::select, K::line, false}, true, "Linie", {.endpoints = true}},
        {{PlanTool::select, K::arrow, false}, true, "Pfeil", {.endpoints = true}},
        {{PlanTool::select, K::image, false}, true, "Bild", {.imageScale = true}},
        {{PlanTool::select, K::screenshotRect, false}, true, "Screenshot Rechteck", {.imageScale = true}},
        {{PlanTool::select, K::screenshotEllipse, true}, true, "Screenshot Rund", {.imageScale = true}},
        {{PlanTool::select, K::stamp, false}, true, "Stempel", {}},
        {{PlanTool::select, K::note, false}, true, "Textnotiz", {}},
        {{PlanTool::select, K::callout, false}, true, "Callout", {}},
    };
    for (const Case& c : cases) {
        // All rows run through the same three checks, so the trace is what tells a failing row
        // apart. The kind is optional and is read only when set; "-" stands in for it otherwise.
        SCOPED_TRACE(PlanEnum::name(c.situation.tool).toStdString() + " " +
                     (c.situation.markupKind ? PlanEnum::name(*c.situation.markupKind).toStdString() : "-") +
                     (c.situation.markupSelected ? " selected" : ""));
        EXPECT_EQ(barShown(c.situation), c.shown);
        EXPECT_EQ(kindChipLabel(c.situation), c.chip);
        EXPECT_EQ(controlsFor(c.situation), c.controls);
    }
}

TEST(PlanToolSettings, KindChipNamesEveryMarkupKind)
{
    QStringList labels;
    // The cast from a running index needs enumerators numbered from 0 without gaps. The expected
    // list therefore pins the declaration order too: a kind added or moved in the enumeration has
    // to be added or moved here.
    for (int i = 0; i < PlanEnum::count<PlanMarkupKind>(); ++i)
        labels << kindChipLabel({PlanTool::select, static_cast<PlanMarkupKind>(i), false});
    EXPECT_EQ(labels,
              QStringList({"Textnotiz",       "Text",    "Pfeil",   "Linie",    "Rechteck", "Ellipse",
                           "Dreieck",         "Raute",   "Fünfeck", "Sechseck", "Stern",    "Wolke",
                           "Stift",           "Marker",  "Winkel",  "Höhe",     "Bild",     "Screenshot Rechteck",
                           "Screenshot Rund", "Stempel", "Callout"}));
    EXPECT_EQ(hintText(PlanTool::count), "Weiterzählen");
    EXPECT_EQ(hintText(PlanTool::area), "Weiter messen");
}

TEST(PlanToolSettings, DropdownShowsAValueOutsideItsOptionsInOrder)
{
    // 1.5 is already an option, so the list comes back without a duplicate. 2.5 is none and is
    // sorted in between 2 and 3, while 0.5 goes to the front and 8 to the end.
    EXPECT_EQ(labelsOf(withCurrent(strokeWidthOptions(), 1.5, strokeWidthLabel)),
              QStringList({"1 px", "1,5 px", "2 px", "3 px", "4 px", "6 px"}));
    EXPECT_EQ(labelsOf(withCurrent(strokeWidthOptions(), 2.5, strokeWidthLabel)),
              QStringList({"1 px", "1,5 px", "2 px", "2,5 px", "3 px", "4 px", "6 px"}));
    EXPECT_EQ(labelsOf(withCurrent(strokeWidthOptions(), 0.5, strokeWidthLabel)).first(), "0,5 px");
    EXPECT_EQ(labelsOf(withCurrent(strokeWidthOptions(), 8, strokeWidthLabel)).last(), "8 px");
    EXPECT_EQ(labelsOf(withCurrent(imageScaleOptions(), 3, imageScaleLabel)),
              QStringList({"1:4", "1:2", "1:1", "2:1", "3:1", "4:1"}));
    // Below 1 the label turns the ratio round: 1 / 0.2 = 5 gives "1:5", where a factor of 3 gives
    // "3:1".
    EXPECT_EQ(imageScaleLabel(0.2), "1:5");
    EXPECT_EQ(labelsOf(fontSizeOptions()), QStringList({"10", "12", "13", "16", "20", "24"}));
}

TEST(PlanToolSettings, OpacityIsShownClampedAsAPercentage)
{
    // Clamping comes before formatting: 1.3 becomes 1 and -0.4 becomes 0 before either is turned
    // into text.
    EXPECT_EQ(percentText(clampedOpacity(1.3)), "100 %");
    EXPECT_EQ(percentText(clampedOpacity(-0.4)), "0 %");
    EXPECT_EQ(percentText(clampedOpacity(0.22)), "22 %");
    // 0.226 is 22.6 percent and rounds up to 23 rather than being cut to 22.
    EXPECT_EQ(percentText(0.226), "23 %");
    EXPECT_EQ(quickValueLabel(0.25), "25%");
    // A quick value is marked when it matches the shown percentage, not the exact number: 0.254
    // still counts as 25 percent, 0.256 is already nearer to 26.
    EXPECT_TRUE(quickValueMarked(0.25, 0.254));
    EXPECT_FALSE(quickValueMarked(0.25, 0.256));
    EXPECT_TRUE(quickValueMarked(0, clampedOpacity(-1)));
}

TEST(PlanToolSettings, MenuLabelsFollowTheEnumerations)
{
    QStringList ends;
    // The same walk by index as for the markup kinds, so this list also fixes the order in which
    // the endpoint symbols are declared.
    for (int i = 0; i < PlanEnum::count<EndpointSymbol>(); ++i)
        ends << endpointSymbolLabel(static_cast<EndpointSymbol>(i));
    EXPECT_EQ(ends, QStringList({"Kein", "Punkt", "Kreis", "Punkt groß", "Pfeil offen", "Pfeil gefüllt", "Quadrat",
                                 "Raute", "Schrägstrich", "Architekturstrich", "Messstrich", "Kreuz"}));
    EXPECT_EQ(countSymbolLabel(CountSymbol::pin), "Ort / Pin");
}
