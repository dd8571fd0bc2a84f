// The style pickers of the settings bar: their palette, menus and opacity popup, and what a pick
// reports.
#include "core/plan/plan_labels.h"
#include "core/plan/plan_tool_settings.h"
#include "planviewer/controls/style_picker_widget.h"
#include "planviewer/plan_style_palette.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// The texts keep the menu's action order, so comparing them with a list checks the order of the
// entries as well as their wording.
QStringList entryTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Collects each checked entry rather than the first, so equality with a one-item list proves that
// the expected entry is checked and that no other one is.
QStringList checkedTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (action->isChecked())
            texts << action->text();
    return texts;
}

// The palette is the default widget of the menu's first action. On an empty menu value(0) gives
// null, the cast passes it on, and the result is an empty list instead of a crash.
QList<PlanColorSwatch*> swatches(QMenu* menu)
{
    auto* action = qobject_cast<QWidgetAction*>(menu->actions().value(0));
    return action ? action->defaultWidget()->findChildren<PlanColorSwatch*>() : QList<PlanColorSwatch*>();
}

} // namespace

TEST(StylePickers, PaletteHasSixtyColoursInRowsOfTenAndMarksOnlyAnExactMatch)
{
    // Stays empty until the picker reports a pick, so a missing report fails the comparison with
    // the red value below.
    std::optional<qint64> picked;
    PlanColorPicker picker(QStringLiteral("Füllfarbe"), 0xFF90CAF9, [&](qint64 v) { picked = v; });
    EXPECT_EQ(picker.toolTip(), "Füllfarbe");
    picker.openMenu();
    ASSERT_EQ(picker.menu()->actions().size(), 1);
    const QList<PlanColorSwatch*> all = swatches(picker.menu());
    ASSERT_EQ(all.size(), 60);
    auto* grid = qobject_cast<QGridLayout*>(all.first()->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnCount(), 10);
    EXPECT_EQ(grid->rowCount(), 6);
    // The palette fills the grid row by row: index 11 belongs at row 11 / 10 = 1 and column 11 %
    // 10 = 1.
    for (size_t i = 0; i < PlanStylePalette::colors.size(); ++i) {
        QLayoutItem* item = grid->itemAtPosition(int(i) / 10, int(i) % 10);
        ASSERT_NE(item, nullptr);
        // The cast is unchecked, so each grid cell must hold a PlanColorSwatch and nothing else.
        auto* swatch = static_cast<PlanColorSwatch*>(item->widget());
        EXPECT_EQ(swatch->colorValue(), PlanStylePalette::colors[i]);
        // The default fill colour is not in the palette.
        EXPECT_FALSE(swatch->marked()) << i;
    }
    // The swatches are fetched again after reopening, so no pointer from the first opening is used
    // once the menu has closed.
    picker.menu()->close();

    picker.setValue(0xFF1565C0);
    picker.openMenu();
    int marked = 0;
    for (PlanColorSwatch* swatch : swatches(picker.menu()))
        marked += swatch->marked() ? 1 : 0;
    // One mark in total shows that the new value matches a single swatch and that similar blues
    // stay unmarked.
    EXPECT_EQ(marked, 1);
    // A tap closes the menu with that colour.
    PlanColorSwatch* red = swatches(picker.menu()).at(11);
    QTest::mouseClick(red, Qt::LeftButton);
    // Index 11 is the second swatch of the second row, provided that findChildren gives the
    // swatches in palette order.
    EXPECT_EQ(picked, 0xFFD32F2F);
    EXPECT_FALSE(picker.menu()->isVisible());
}

TEST(StylePickers, OpacityPopupShowsClampedValueAndReportsEveryChange)
{
    QList<double> reported;
    PlanOpacityPicker picker(
        QStringLiteral("Linie"), [&](double v) { reported << v; }, 1.3);
    // The start value 1.3 lies above the full opacity of 1.0 and is shown as 100 %, not 130 %.
    EXPECT_EQ(picker.shownText(), "100 %");
    picker.openMenu();
    QMenu* menu = picker.menu();
    auto* title = menu->findChild<QLabel*>(QStringLiteral("pv.opacity.title"));
    auto* value = menu->findChild<QLabel*>(QStringLiteral("pv.opacity.value"));
    auto* slider = menu->findChild<QSlider*>(QStringLiteral("pv.opacity.slider"));
    auto* quick0 = menu->findChild<QPushButton*>(QStringLiteral("pv.opacity.quick.0"));
    auto* quick100 = menu->findChild<QPushButton*>(QStringLiteral("pv.opacity.quick.100"));
    // All five are checked together before the first one is dereferenced; a renamed object name
    // ends the test here.
    ASSERT_TRUE(title && value && slider && quick0 && quick100);
    EXPECT_EQ(title->text(), "Linie-Deckkraft");
    EXPECT_EQ(value->text(), "100 %");
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(quick0->text(), "0%");
    EXPECT_TRUE(quick100->property("pvMarked").toBool());
    // Opening reports nothing.
    EXPECT_TRUE(reported.isEmpty());

    quick0->click();
    // The click also moves the slider to 0, yet a single report arrives, so the slider's own
    // change must not report a second time.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.last(), 0.0);
    // The value label has a space before the percent sign, the quick button "0%" has none; both
    // texts are compared exactly.
    EXPECT_EQ(value->text(), "0 %");
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(quick0->property("pvMarked").toBool());
    EXPECT_FALSE(quick100->property("pvMarked").toBool());

    // Every hundredth is reachable.
    slider->setValue(37);
    // The slider counts whole percent and the report is a fraction: 37 becomes 0.37.
    EXPECT_DOUBLE_EQ(reported.last(), 0.37);
    EXPECT_EQ(value->text(), "37 %");
    slider->setValue(1);
    EXPECT_DOUBLE_EQ(reported.last(), 0.01);
    // Unlike a tap on a colour, a change of opacity leaves the popup open, so that the slider can
    // be moved on.
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    // The control shows what the bar gives it; a popup opens on the present value.
    picker.setValue(-0.5);
    // The lower end is clamped too: -0.5 becomes 0 %.
    EXPECT_EQ(picker.shownText(), "0 %");
    picker.openMenu();
    EXPECT_EQ(picker.menu()->findChild<QSlider*>(QStringLiteral("pv.opacity.slider"))->value(), 0);
}

TEST(StylePickers, MenusListTheirChoicesInOrderAndCheckThePresentOne)
{
    std::optional<MeasurementLineStyle> style;
    PlanLineStylePicker lines(MeasurementLineStyle::dashDot, [&](MeasurementLineStyle v) { style = v; });
    EXPECT_EQ(lines.toolTip(), "Linienart auswählen");
    lines.openMenu();
    QStringList expected;
    // Entry i has to stand for enum value i, so the expected texts are built by counting through
    // the enum.
    for (int i = 0; i < PlanEnum::count<MeasurementLineStyle>(); ++i)
        expected << PlanLabels::lineStyle(static_cast<MeasurementLineStyle>(i));
    EXPECT_EQ(entryTexts(lines.menu()), expected);
    EXPECT_EQ(checkedTexts(lines.menu()), QStringList{"Strich-Punkt"});
    // Positions count from zero, so 12 is the thirteenth entry; the enum value border must stand
    // at that place.
    lines.menu()->actions().at(12)->trigger();
    EXPECT_EQ(style, MeasurementLineStyle::border);
    EXPECT_FALSE(lines.menu()->isVisible());

    std::optional<AreaFillPattern> pattern;
    PlanFillPatternPicker fills(AreaFillPattern::transparent, 0xFF90CAF9, [&](AreaFillPattern v) { pattern = v; });
    fills.openMenu();
    EXPECT_EQ(fills.menu()->actions().size(), 30);
    EXPECT_EQ(entryTexts(fills.menu()).first(), "Keine");
    EXPECT_EQ(entryTexts(fills.menu()).last(), "Konstruktion");
    EXPECT_EQ(checkedTexts(fills.menu()), QStringList{"Keine"});
    // Entry 19 must report brick; a pattern inserted before it shifts this index and the count of
    // 30.
    fills.menu()->actions().at(19)->trigger();
    EXPECT_EQ(pattern, AreaFillPattern::brick);

    std::optional<EndpointSymbol> symbol;
    PlanEndpointSymbolPicker end(
        QStringLiteral("Ende"), [&](EndpointSymbol v) { symbol = v; }, EndpointSymbol::none);
    EXPECT_EQ(end.toolTip(), "Ende-Zeichen auswählen");
    // This picker and the one below differ in label and callback but not in the present symbol, so
    // the side follows from the label "Start" or "Ende".
    EXPECT_FALSE(end.atStart());
    EXPECT_TRUE(PlanEndpointSymbolPicker(
                    QStringLiteral("Start"), [](EndpointSymbol) {}, EndpointSymbol::none)
                    .atStart());
    end.openMenu();
    // These texts are written out and not taken from the labels' own table, so a changed wording
    // or order shows up here.
    EXPECT_EQ(entryTexts(end.menu()),
              QStringList({"Kein", "Punkt", "Kreis", "Punkt groß", "Pfeil offen", "Pfeil gefüllt", "Quadrat", "Raute",
                           "Schrägstrich", "Architekturstrich", "Messstrich", "Kreuz"}));
    EXPECT_EQ(checkedTexts(end.menu()), QStringList{"Kein"});
    // Entry 4 is "Pfeil offen", which must report arrow; the filled arrow follows at 5.
    end.menu()->actions().at(4)->trigger();
    EXPECT_EQ(symbol, EndpointSymbol::arrow);

    std::optional<CountSymbol> count;
    PlanCountSymbolPicker counts(CountSymbol::circle, [&](CountSymbol v) { count = v; });
    counts.openMenu();
    EXPECT_EQ(entryTexts(counts.menu()),
              QStringList({"Punkt", "Haken", "Kreis", "Ort / Pin", "Quadrat", "Dreieck", "Kreuz"}));
    EXPECT_EQ(checkedTexts(counts.menu()), QStringList{"Kreis"});
    // Entry 3 is "Ort / Pin"; a report of any other symbol would mean that the menu order and the
    // enum values have come apart.
    counts.menu()->actions().at(3)->trigger();
    EXPECT_EQ(count, CountSymbol::pin);
}
