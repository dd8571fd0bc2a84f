/*
 * Puts markups, measurements and a room into a loaded viewer and checks which card the inspector
 * shows, what it displays and what its controls write back. A test adds an item to the active
 * plan's list, selects it and notifies the session, which brings up the matching card; the
 * controls are then found by object name. An edit may replace the card, so widgets are looked up
 * again afterwards, and turn() runs between an edit and its checks to let rebuilds and deletions
 * happen. The choice between line and fill colour lives in the session, so it carries over from
 * one selected item to the next.
 */
#include "planviewer/page/plan_properties_panel.h"

#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/properties_style_widget.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/markup_text_dialog.h"
#include "planviewer/markups/plan_markup_properties_panel.h"
#include "planviewer/plan_style_palette.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

using namespace ViewerPageEnv;

namespace {

// Widgets dropped with deleteLater() go away when their DeferredDelete event is delivered, and
// outside a running event loop processEvents() doesn't do that by itself. The events are therefore
// sent explicitly first. A deletion posted during processEvents() waits for the next turn().
void turn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A shown viewer on a plan, wide enough for the inspector's full width, with its first save done.
struct PropertiesViewer {
    // Declared before page, so it is ready when the page loads and outlives it on destruction.
    Env env;
    std::unique_ptr<PlanViewerPage> page = loadedPage(twoPagePlan(), QSize(1700, 1000));

    PropertiesViewer()
    {
        // The slider test expects a pending save after its edit, which means something only if
        // none was pending before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session().savePending(); }, 3000));
    }

    PlanViewerSession& session() { return page->session(); }
    PlanPropertiesPanel& properties() { return *page->findChild<PlanPropertiesPanel*>(QStringLiteral("pv.inspector")); }
    // The card now on show. Use it only while the panel is visible, since content() is null once
    // the right panel is toggled off, and don't keep the reference across an edit that rebuilds
    // the card.
    QWidget& body()
    {
        QWidget* content = properties().content();
        EXPECT_NE(content, nullptr);
        return *content;
    }

    // Stores the markup by value, so a test that wants to see edits must use the returned
    // reference or the active list, not the object it passed in. Other selections are left as they
    // are. Changes made through the reference need a notify() before the card shows them.
    PlanMarkup& selectMarkup(PlanMarkup markup)
    {
        const MarkupList list = session().document().activeMarkups();
        list->push_back(std::move(markup));
        arrangeSelection(session()).selectedMarkupId = list->back().id;
        session().notify(PlanChange::selection);
        return list->back();
    }
    // Shorthand for tests in which the kind matters and the position doesn't. Pass a separate id
    // when several markups are added to one viewer.
    PlanMarkup& selectMarkup(PlanMarkupKind kind, const QString& id = QStringLiteral("k1"))
    {
        return selectMarkup(
            PlanMarkup(id, *session().document().activePlanPath(), kind, ZarnClock::nowLocal(), QPointF(80, 80), 1));
    }

    // Stores the shared pointer itself, so edits from the panel are visible through the pointer
    // the test holds. The template hands back the concrete type.
    template <class M> M& selectMeasurement(std::shared_ptr<M> measurement)
    {
        measurement->planPath = *session().document().activePlanPath();
        session().document().activeMeasurements()->push_back(measurement);
        // A markup still selected would win over the measurement and keep its own card up.
        arrangeSelection(session()).selectedMarkupId.reset();
        arrangeSelection(session()).selectedMeasurementId = measurement->id;
        session().notify(PlanChange::selection);
        return *measurement;
    }

    // The caption is part of the object name. Null means that the card has no such slider, which
    // tests use to check for absence.
    PropertiesSlider* slider(const QString& label)
    {
        return body().findChild<PropertiesSlider*>("pv.inspector.slider." + label);
    }
    // Returns a marker text instead of failing when the caption is missing, because hasRow() asks
    // for rows that may rightly be absent.
    QString row(const QString& label)
    {
        for (PlanPropertyRow* row : body().findChildren<PlanPropertyRow*>())
            if (row->label()->text() == label)
                return row->value()->text();
        return QStringLiteral("(keine Zeile)");
    }
    bool hasRow(const QString& label) { return row(label) != QStringLiteral("(keine Zeile)"); }
    // Numbers start at 1; a number past the end of the palette gives null.
    PlanColorSwatch* swatch(int number)
    {
        return body().findChild<PlanColorSwatch*>(QStringLiteral("pv.inspector.swatch.%1").arg(number));
    }
    // Lists the marked swatches among the 60, so a comparison with {12} also proves that no second
    // one is ringed.
    QList<int> ringed()
    {
        QList<int> numbers;
        for (int i = 1; i <= 60; ++i)
            if (swatch(i) && swatch(i)->marked())
                numbers << i;
        return numbers;
    }
    // Searches the whole panel and leaves out empty and hidden labels. isVisibleTo() judges
    // visibility relative to the panel, so it doesn't depend on whether the window is on screen.
    QStringList labelTexts()
    {
        QStringList texts;
        for (QLabel* label : properties().findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisibleTo(&properties()))
                texts << label->text();
        return texts;
    }
};

// A triangle whose area and perimeter are set by hand and not computed from the points, so a row
// reading 12,50 m² shows the stored value.
std::shared_ptr<AreaMeasurement> area(const QString& id)
{
    auto m = std::make_shared<AreaMeasurement>();
    m->id = id;
    m->points = {QPointF(50, 50), QPointF(150, 50), QPointF(150, 150)};
    m->areaSquareMeters = 12.5;
    m->perimeterMeters = 14.25;
    return m;
}

} // namespace

TEST(PlanPropertiesPanelTest, NothingSelectedShowsTheEmptyStateAndAnArmedToolBelowIt)
{
    PropertiesViewer v;
    EXPECT_EQ(v.properties().card(), PlanPropertiesPanel::Card::empty);
    // Comparing the complete list also proves that no tool section is up before a tool is armed.
    EXPECT_EQ(v.labelTexts(), (QStringList{QStringLiteral("INSPEKTOR"), QStringLiteral("Keine Auswahl"),
                                           QStringLiteral("Wähle eine Messung, einen Raum, ein Markup oder einen "
                                                          "Vorgang im Plan aus. Eigenschaften, Zuordnung und Verlauf "
                                                          "erscheinen hier.")}));

    QuantityTool tool;
    tool.id = QStringLiteral("t1");
    tool.name = QStringLiteral("Estrich");
    tool.unit = QStringLiteral("m²");
    tool.group = QStringLiteral("Boden");
    // Nothing is selected yet, so the tool's section joins the empty state and doesn't replace it.
    v.session().activateQuantityTool(tool);
    EXPECT_TRUE(v.labelTexts().contains(QStringLiteral("Aktives Mengenwerkzeug")));
    EXPECT_EQ(v.body().findChild<QLabel*>(QStringLiteral("pv.inspector.tool.name"))->text(), QStringLiteral("Estrich"));
    EXPECT_EQ(v.body().findChild<QLabel*>(QStringLiteral("pv.inspector.tool.detail"))->text(),
              QStringLiteral("m² · Boden"));

    // A measurement takes the place of both.
    v.selectMeasurement(area(QStringLiteral("a1")));
    EXPECT_EQ(v.properties().card(), PlanPropertiesPanel::Card::measurement);
    EXPECT_FALSE(v.labelTexts().contains(QStringLiteral("Keine Auswahl")));
    // Nothing here disarms the tool; selecting a measurement is enough to take its section away.
    EXPECT_FALSE(v.labelTexts().contains(QStringLiteral("Aktives Mengenwerkzeug")));
}

// Goes through the kinds by table, one row for each group of kinds that share a set of controls,
// and checks presence as well as absence.
TEST(PlanPropertiesPanelTest, MarkupCardShowsTheControlsOfItsKind)
{
    struct Row {
        std::vector<PlanMarkupKind> kinds;
        // Stands for three controls that come together: the fill chip, the pattern popup and the
        // "Füllung" slider.
        bool shapeControls;
        // The opacity slider is expected for each kind and just changes its caption: "Linie" where
        // the stroke has a width, "Deckkraft" otherwise.
        const char* opacityLabel;
        bool strokeWidth;
        bool lineStyle;
        // True means two popups, one for the start and one for the end.
        bool ends;
        bool rotation;
        bool editText;
    };
    using K = PlanMarkupKind;
    const std::vector<Row> table{
        {{K::rectangle, K::ellipse, K::triangle, K::diamond, K::pentagon, K::hexagon, K::star, K::cloud},
         true,
         "Linie",
         true,
         true,
         false,
         false,
         false},
        {{K::arrow, K::line}, false, "Linie", true, true, true, false, false},
        {{K::angle, K::height}, false, "Linie", true, true, false, false, false},
        {{K::pen, K::marker}, false, "Linie", true, false, false, false, false},
        {{K::callout}, false, "Linie", true, true, false, false, true},
        {{K::text, K::note}, false, "Deckkraft", false, false, false, false, true},
        {{K::stamp}, false, "Deckkraft", false, false, false, true, true},
        {{K::image}, false, "Deckkraft", false, false, false, true, false},
        {{K::screenshotRect, K::screenshotEllipse}, false, "Deckkraft", false, false, false, true, false},
    };
    PropertiesViewer v;
    int covered = 0;
    for (const Row& row : table) {
        for (const PlanMarkupKind kind : row.kinds) {
            ++covered;
            // An id of its own for each kind: the lookup of "review-" plus this id further down
            // then proves that the card belongs to this markup and not to the one before.
            const QString id = QStringLiteral("k%1").arg(int(kind));
            v.selectMarkup(kind, id);
            // Fetched again in each pass, since the selection brings a new card.
            QWidget& body = v.body();
            const QString title = body.findChild<QLabel*>(QStringLiteral("pv.inspector.markupTitle"))->text();
            // Adds the card's title to failure messages, which otherwise wouldn't tell which kind
            // of the table failed.
            SCOPED_TRACE(title.toStdString());
            EXPECT_NE(body.findChild<QWidget*>("review-" + id), nullptr);
            EXPECT_EQ(body.findChild<QPushButton*>(QStringLiteral("pv.inspector.chip.fill")) != nullptr,
                      row.shapeControls);
            EXPECT_EQ(body.findChild<PropertiesPatternPopup*>() != nullptr, row.shapeControls);
            EXPECT_EQ(v.slider(QStringLiteral("Füllung")) != nullptr, row.shapeControls);
            EXPECT_NE(v.slider(QString::fromUtf8(row.opacityLabel)), nullptr);
            EXPECT_EQ(v.slider(QStringLiteral("Stärke")) != nullptr, row.strokeWidth);
            EXPECT_EQ(body.findChild<PropertiesLineStylePopup*>() != nullptr, row.lineStyle);
            EXPECT_EQ(body.findChildren<PropertiesEndpointPopup*>().size(), row.ends ? 2 : 0);
            EXPECT_EQ(v.slider(QStringLiteral("Drehung")) != nullptr, row.rotation);
            EXPECT_EQ(body.findChild<QPushButton*>(QStringLiteral("pv.inspector.editText")) != nullptr, row.editText);
            // The LV button and the detail source row come with screenshots alone, while the
            // LV-Position row is expected on each card and shows a dash when unassigned.
            const bool screenshot = PlanMarkupProperties::isScreenshot(kind);
            EXPECT_EQ(body.findChild<QPushButton*>(QStringLiteral("pv.inspector.assignLv")) != nullptr, screenshot);
            if (screenshot)
                EXPECT_EQ(v.row(QStringLiteral("Detailquelle")), QStringLiteral("nicht verknüpft"));
            else
                EXPECT_FALSE(v.hasRow(QStringLiteral("Detailquelle")));
            EXPECT_EQ(v.row(QStringLiteral("LV-Position")), QStringLiteral("—"));
            EXPECT_NE(body.findChild<QPushButton*>(QStringLiteral("pv.inspector.duplicate")), nullptr);
            EXPECT_NE(body.findChild<QPushButton*>(QStringLiteral("pv.inspector.delete")), nullptr);
        }
    }
    // The table adds up to 21 kinds (8+2+2+2+1+2+1+1+2). A kind added to the enum without a place
    // in the table makes this fail.
    EXPECT_EQ(covered, PlanEnum::count<PlanMarkupKind>());
    v.selectMarkup(PlanMarkupKind::note, QStringLiteral("n9"));
    EXPECT_EQ(v.body().findChild<QLabel*>(QStringLiteral("pv.inspector.markupTitle"))->text(),
              QStringLiteral("Textnotiz"));
}

// Checks that a stored value outside a slider's range is shown as it is, while the handle stops at
// the end, and how units and numbers are written.
TEST(PlanPropertiesPanelTest, ValuesShowWhatIsStoredWhileSlidersSitInTheirRange)
{
    PropertiesViewer v;
    PlanMarkup rectangle(QStringLiteral("r1"), *v.session().document().activePlanPath(), PlanMarkupKind::rectangle,
                         ZarnDateTime::local(2025, 3, 5, 14, 30), QPointF(80, 80), 1);
    // Beyond the slider's range on purpose: the handle rests at its maximum, yet the text reads
    // 12,0 px and not the clamped value.
    rectangle.lineWidth = 12;
    rectangle.fillOpacity = 0.22;
    rectangle.rotation = 0;
    v.selectMarkup(rectangle);
    EXPECT_EQ(v.slider(QStringLiteral("Stärke"))->slider()->value(),
              v.slider(QStringLiteral("Stärke"))->slider()->maximum());
    EXPECT_EQ(v.slider(QStringLiteral("Stärke"))->valueText(), QStringLiteral("12,0 px"));
    EXPECT_EQ(v.slider(QStringLiteral("Füllung"))->valueText(), QStringLiteral("22%"));
    // The time of 14:30 is left out of the row.
    EXPECT_EQ(v.row(QStringLiteral("Erstellt")), QStringLiteral("05.03.2025"));

    // A stamp's turn is kept in radians and shown in degrees.
    PlanMarkup stamp(QStringLiteral("s1"), *v.session().document().activePlanPath(), PlanMarkupKind::stamp,
                     ZarnClock::nowLocal(), QPointF(80, 80), 1);
    // A quarter turn: pi/2 radians appear as 90°.
    stamp.rotation = std::numbers::pi / 2;
    v.selectMarkup(stamp);
    EXPECT_EQ(v.slider(QStringLiteral("Drehung"))->valueText(), QStringLiteral("90°"));
    v.slider(QStringLiteral("Drehung"))->slider()->setValue(0); // -180°
    // Writing back converts degrees to radians, -180° to -pi, hence a comparison with a small
    // tolerance.
    EXPECT_NEAR(v.session().document().activeMarkups()->back().rotation, -std::numbers::pi, 1e-9);

    auto measured = area(QStringLiteral("a1"));
    measured->fillOpacity = 0.22;
    // Above full opacity: the text says 140 % while the handle stays at 100.
    measured->strokeOpacity = 1.4;
    // Entered before the selection so that the card finds it when it is built. The scale of 87.5
    // is shown as 1:87,5, with a decimal comma.
    arrangeDocument(v.session())
        .calibrationsByPlan.insert(*v.session().document().activePlanPath(),
                                   PlanCalibration{*v.session().document().activePlanPath(), {}, {}, 5, 87.5, {}});
    v.selectMeasurement(measured);
    // Measurement cards put a blank before the percent sign; the markup card above shows the same
    // 0.22 as 22% without one.
    EXPECT_EQ(v.slider(QStringLiteral("Füllung"))->valueText(), QStringLiteral("22 %"));
    EXPECT_EQ(v.slider(QStringLiteral("Linie"))->valueText(), QStringLiteral("140 %"));
    EXPECT_EQ(v.slider(QStringLiteral("Linie"))->slider()->value(), 100);
    EXPECT_EQ(v.row(QStringLiteral("Typ")), QStringLiteral("Fläche"));
    EXPECT_EQ(v.row(QStringLiteral("Fläche")), QStringLiteral("12,50 m²"));
    EXPECT_EQ(v.row(QStringLiteral("Umfang")), QStringLiteral("14,25 m"));
    EXPECT_EQ(v.row(QStringLiteral("Kalibrierung")), QStringLiteral("1:87,5"));
    // area() sets no name, so the card falls back to this word.
    EXPECT_EQ(v.body().findChild<QLabel*>(QStringLiteral("pv.inspector.measurementName"))->text(),
              QStringLiteral("Menge"));
}

// A slider that is being dragged must not lose its card, so its edits are written in place. Edits
// from elsewhere and palette clicks do rebuild, and the test tells the two apart by whether the
// old card widget survives.
TEST(PlanPropertiesPanelTest, ASliderWritesInPlaceWithoutRebuildingItsCardWhileOtherEditsRebuild)
{
    PropertiesViewer v;
    PlanMarkup& markup = v.selectMarkup(PlanMarkupKind::rectangle);
    markup.lineWidth = 12;
    // The width was written past the session, so the card has to be told before the widgets are
    // picked up below.
    v.session().notify(PlanChange::markups);
    // A QPointer turns null when its widget is deleted, which shows whether the card was kept or
    // replaced.
    const QPointer<QWidget> card = &v.body();
    const QPointer<PropertiesSlider> width = v.slider(QStringLiteral("Stärke"));
    // Neither the slider nor the palette click may add an undo entry here, so the count is
    // compared with this one twice.
    const size_t undoBefore = v.session().history().undoEntries().size();

    width->slider()->setValue(29);
    // Gives a queued rebuild the chance to happen; without it the surviving card would prove
    // nothing.
    turn();
    EXPECT_DOUBLE_EQ(v.session().document().activeMarkups()->back().lineWidth, 7.75);
    // The model keeps the exact 7.75, while the text is rounded to one decimal, 7,8.
    EXPECT_EQ(width->valueText(), QStringLiteral("7,8 px"));
    EXPECT_TRUE(card);
    EXPECT_EQ(&v.body(), card.data());
    EXPECT_EQ(v.session().history().undoEntries().size(), undoBefore);
    // The edit is still marked for saving although it left the card and the undo list alone.
    EXPECT_TRUE(v.session().savePending());

    // While it is held, a change from elsewhere waits for its release.
    width->slider()->setSliderDown(true);
    v.session().document().activeMarkups()->back().text = QStringLiteral("von außen");
    v.session().notify(PlanChange::markups);
    // The same notification would rebuild the card if the slider weren't held down.
    EXPECT_EQ(&v.body(), card.data());
    width->slider()->setSliderDown(false);
    // Called twice because a card dropped while the first call processes events is deleted by the
    // second.
    turn();
    turn();
    EXPECT_FALSE(card);

    // The palette scrolled into view stays in place when its tap rebuilds the card.
    v.page->resize(1700, 500);
    // The lower page makes the panel scroll, and the new layout must be in place before the scroll
    // bar's maximum is read.
    turn();
    QScrollBar* scroll = v.page->findChild<QScrollArea*>(QStringLiteral("pv.rightPanel.scroll"))->verticalScrollBar();
    // With a shorter range, setting 100 would be clamped and the check of the kept position would
    // be worthless.
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    // Number 12 of the palette is D32F2F, which arrives in the model with full alpha as
    // 0xFFD32F2F.
    v.swatch(12)->click();
    turn();
    EXPECT_EQ(v.session().document().activeMarkups()->back().colorValue, 0xFFD32F2F);
    EXPECT_EQ(v.ringed(), QList<int>{12});
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_EQ(v.session().history().undoEntries().size(), undoBefore);
}

// Follows the line and fill switch through a shape, a line, an area and a length measurement in
// one session, because the switch outlasts the selection.
TEST(PlanPropertiesPanelTest, PaletteEditsTheFillOfShapesAndAreasOnlyAndRingsOnlyItsOwnColour)
{
    // The palette as the inspector lists it, row by row.
    const QStringList expected =
        QStringLiteral(
            "000000 263238 37474F 546E7A 78909C 90A4AE B0BEC5 CFD8DC DADDE1 FFFFFF B71C1C D32F2F E53935 EF5350 FF8A80 "
            "880E4F C2185B E91E63 F06292 FF80AB 4A148C 7B1FA2 9C27B0 BA68C8 EA80FC 311B92 512DA8 673AB7 9575CD B388FF "
            "1A237E 303F9F 3F51B5 5C6BC0 8C9EFF 0D47A1 1565C0 1E88E5 42A5F5 82B1FF 006064 00838F 00ACC1 26C6DA 84FFFF "
            "004D40 00897B 26A69A 64FFDA 1B5E20 2E7D32 43A047 7CB342 C0CA33 FDD835 FFB300 F57C00 EF6C00 6D4C41 FF1744")
            .split(QLatin1Char(' '));
    PropertiesViewer v;
    PlanMarkup rectangle(QStringLiteral("r1"), *v.session().document().activePlanPath(), PlanMarkupKind::rectangle,
                         ZarnClock::nowLocal(), QPointF(80, 80), 1);
    // Neither this colour nor the fill is in the palette, so no swatch may be ringed at first.
    rectangle.colorValue = 0xFF123456;
    rectangle.fillColorValue = 0xFF654321;
    v.selectMarkup(rectangle);
    // Swatches count from 1 and the list from 0, so swatch 3 is compared with expected[2], 37474F
    // with opaque alpha in front. The sum is made unsigned before it is widened to qint64, which
    // keeps it positive.
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(v.swatch(i)->colorValue(), qint64(0xFF000000u | expected[i - 1].toUInt(nullptr, 16))) << i;
    // Proves that the palette ends after 60.
    EXPECT_EQ(v.swatch(61), nullptr);
    EXPECT_TRUE(v.ringed().isEmpty());

    v.body().findChild<QPushButton*>(QStringLiteral("pv.inspector.chip.fill"))->click();
    turn();
    // Kept in the session's state and not in the card, so it survives the rebuild and also applies
    // to the items selected later.
    EXPECT_TRUE(v.session().state().propertiesEditsFill);
    EXPECT_TRUE(v.body().findChild<QPushButton*>(QStringLiteral("pv.inspector.chip.fill"))->isChecked());
    EXPECT_FALSE(v.body().findChild<QPushButton*>(QStringLiteral("pv.inspector.chip.line"))->isChecked());
    v.swatch(3)->click();
    turn();
    EXPECT_EQ(v.session().document().activeMarkups()->back().fillColorValue, 0xFF37474F);
    // The line colour has to stay untouched while the fill is edited.
    EXPECT_EQ(v.session().document().activeMarkups()->back().colorValue, 0xFF123456);
    // The ring now follows the fill, as the line colour still matches no swatch.
    EXPECT_EQ(v.ringed(), QList<int>{3});

    // A line with the same flag: the line colour.
    v.selectMarkup(PlanMarkupKind::line, QStringLiteral("l1"));
    // Without a fill chip the flag has no effect here, and swatch 60 must go to the line colour.
    EXPECT_EQ(v.body().findChild<QPushButton*>(QStringLiteral("pv.inspector.chip.fill")), nullptr);
    v.swatch(60)->click();
    turn();
    EXPECT_EQ(v.session().document().activeMarkups()->back().colorValue, 0xFFFF1744);

    // Areas likewise; a length measurement with the flag still edits its line.
    auto measured = area(QStringLiteral("a1"));
    v.selectMeasurement(measured);
    v.swatch(1)->click();
    turn();
    // The fill flag set on the rectangle is still on, so the area's fill changes without another
    // click on a chip.
    EXPECT_EQ(measured->fillColorValue, 0xFF000000);
    auto length = lengthAt(QStringLiteral("m1"), QPointF(60, 60));
    // The cast shares the same object, so the write is visible through length below.
    v.selectMeasurement(std::static_pointer_cast<LengthMeasurement>(length));
    v.swatch(2)->click();
    turn();
    EXPECT_EQ(length->colorValue, 0xFF263238);
}

// Walks through count, perimeter and length measurements, each with the controls that fit it.
TEST(PlanPropertiesPanelTest, MeasurementKindsShowTheirOwnSections)
{
    PropertiesViewer v;
    auto count = std::make_shared<CountMeasurement>();
    count->id = QStringLiteral("c1");
    count->count = 3;
    count->symbol = CountSymbol::pin;
    v.selectMeasurement(count);
    QStringList headings;
    for (QLabel* heading : v.body().findChildren<QLabel*>(QStringLiteral("pv.inspector.heading")))
        headings << heading->text();
    // The ordered list shows that a count has no further section, such as one for line style or
    // line ends.
    EXPECT_EQ(headings,
              (QStringList{QStringLiteral("MENGE"), QStringLiteral("FARBE · 60"), QStringLiteral("ZÄHL-SYMBOL")}));
    EXPECT_EQ(v.body().findChildren<PropertiesEndpointPopup*>().size(), 0);
    EXPECT_EQ(v.row(QStringLiteral("Typ")), QStringLiteral("Anzahl"));
    EXPECT_EQ(v.row(QStringLiteral("Wert")), QStringLiteral("3 Stk."));
    // A count is a number of pieces and doesn't depend on the plan's scale.
    EXPECT_FALSE(v.hasRow(QStringLiteral("Kalibrierung")));
    auto* pin = v.body().findChild<QToolButton*>(QStringLiteral("pv.inspector.countSymbol.pin"));
    EXPECT_TRUE(pin->isChecked());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Ort / Pin"));
    // The button is looked up and clicked in one step; pin from above shouldn't be used after
    // this, as the edit may replace the card.
    v.body().findChild<QToolButton*>(QStringLiteral("pv.inspector.countSymbol.cross"))->click();
    turn();
    EXPECT_EQ(count->symbol, CountSymbol::cross);

    auto polyline = std::make_shared<PerimeterMeasurement>();
    polyline->id = QStringLiteral("p1");
    // One class serves both types: the open form is called "Polylinie" and the closed one
    // "Umfang".
    polyline->closed = false;
    v.selectMeasurement(polyline);
    EXPECT_EQ(v.row(QStringLiteral("Typ")), QStringLiteral("Polylinie"));
    polyline->closed = true;
    // The flag was changed directly, so the card has to be told; the selection stays as it is.
    v.session().notify(PlanChange::measurements);
    EXPECT_EQ(v.row(QStringLiteral("Typ")), QStringLiteral("Umfang"));

    // A length's ends: "Start" previews at the line's start; "Kein" writes none.
    auto length = std::static_pointer_cast<LengthMeasurement>(lengthAt(QStringLiteral("m1"), QPointF(60, 60)));
    // Starts from a symbol other than none, so that choosing "Kein" below makes a visible change.
    length->startSymbol = EndpointSymbol::arrow;
    v.selectMeasurement(length);
    auto* start = v.body().findChild<PropertiesEndpointPopup*>(QStringLiteral("pv.inspector.endpoint.Start"));
    auto* end = v.body().findChild<PropertiesEndpointPopup*>(QStringLiteral("pv.inspector.endpoint.Ende"));
    ASSERT_TRUE(start && end);
    EXPECT_TRUE(start->atStart());
    EXPECT_FALSE(end->atStart());
    EXPECT_EQ(start->toolTip(), QStringLiteral("Start"));
    start->openMenu();
    QList<QAction*> entries = start->menu()->actions();
    // One entry for each symbol of the enum, with none among them as the first.
    ASSERT_EQ(entries.size(), PlanEnum::count<EndpointSymbol>());
    EXPECT_EQ(entries.front()->text(), QStringLiteral("Kein"));
    // No entry is checked although an arrow is set: this menu doesn't mark the current symbol,
    // unlike the line style menu below.
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](QAction* a) { return a->isChecked(); }));
    entries.front()->trigger();
    turn();
    EXPECT_EQ(length->startSymbol, EndpointSymbol::none);

    // The line style menu marks the current style.
    auto* style = v.body().findChild<PropertiesLineStylePopup*>();
    style->openMenu();
    EXPECT_EQ(style->menu()->actions().at(0)->text(), QStringLiteral("Durchgezogen"));
    EXPECT_TRUE(style->menu()->actions().at(0)->isChecked());
    style->menu()->actions().at(1)->trigger();
    turn();
    EXPECT_EQ(length->lineStyle, MeasurementLineStyle::dashed);
}

TEST(PlanPropertiesPanelTest, LvDropDownAssignsAndClears)
{
    PropertiesViewer v;
    // Must be in place before the measurement is selected, because the drop-down is filled from it
    // when the card is built.
    arrangeDocument(v.session()).lvPositions = {
        LvPosition(QStringLiteral("lv1"), QStringLiteral("01.02"), QStringLiteral("Estrich"), {}, QStringLiteral("m²")),
        LvPosition(QStringLiteral("lv2"), QStringLiteral("01.03"), QStringLiteral("Fliesen"), {},
                   QStringLiteral("m²"))};
    auto measured = area(QStringLiteral("a1"));
    // An id that isn't in the list, as a removed position would leave behind.
    measured->lvPositionId = QStringLiteral("gone");
    v.selectMeasurement(measured);
    auto* lv = v.body().findChild<QComboBox*>(QStringLiteral("pv.inspector.lv"));
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->currentIndex(), -1) << "an id naming no position chooses no entry";
    // Entry 0 is taken by "no assignment", so positions start at 1 and the second one, lv2, has
    // index 2.
    EXPECT_EQ(lv->itemText(0), QStringLiteral("Keine Zuordnung"));
    EXPECT_EQ(lv->itemText(2), QStringLiteral("01.03 Fliesen"));

    // QComboBox sends activated() for a choice by the user and not for setCurrentIndex(), so the
    // signal is emitted by hand. Emitting it doesn't move the index; the 2 found afterwards
    // therefore comes from the stored assignment.
    emit lv->activated(2);
    turn();
    EXPECT_EQ(measured->lvPositionId, QStringLiteral("lv2"));
    lv = v.body().findChild<QComboBox*>(QStringLiteral("pv.inspector.lv"));
    EXPECT_EQ(lv->currentIndex(), 2);
    emit lv->activated(0);
    turn();
    // Clearing resets the optional, it doesn't store an empty id.
    EXPECT_EQ(measured->lvPositionId, std::nullopt);

    // The markup card names the position.
    PlanMarkup& shot = v.selectMarkup(PlanMarkupKind::screenshotRect);
    shot.lvPositionId = QStringLiteral("lv1");
    // With the source points set the row says "mit Planbereich verknüpft"; a screenshot without
    // them is shown as "nicht verknüpft".
    shot.sourceStart = QPointF(1, 1);
    shot.sourceEnd = QPointF(9, 9);
    v.session().notify(PlanChange::markups);
    EXPECT_EQ(v.row(QStringLiteral("LV-Position")), QStringLiteral("01.02 Estrich"));
    EXPECT_EQ(v.row(QStringLiteral("Detailquelle")), QStringLiteral("mit Planbereich verknüpft"));
}

TEST(PlanPropertiesPanelTest, TextDialogReplacesTheTextAlsoWithAnEmptyOneAndCancelKeepsIt)
{
    PropertiesViewer v;
    v.selectMarkup(PlanMarkupKind::note).text = QStringLiteral("Alt");
    v.session().notify(PlanChange::markups);
    QString title;
    // Registered before the click, because the modal dialog holds it up until it is closed. The
    // title is carried out by reference: had no dialog appeared, it would stay empty and the check
    // after the click would fail.
    whenModal<MarkupTextDialog>([&title](MarkupTextDialog* dialog) {
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->field()->toPlainText(), QStringLiteral("Alt"));
        EXPECT_EQ(dialog->insertButton()->text(), QStringLiteral("Übernehmen"));
        dialog->field()->clear();
        // Clicking a disabled button does nothing, so this also requires the button to stay
        // enabled when the field is empty.
        dialog->insertButton()->click();
    });
    v.body().findChild<QPushButton*>(QStringLiteral("pv.inspector.editText"))->click();
    EXPECT_EQ(title, QStringLiteral("Textnotiz bearbeiten"));
    // QString compares null and empty as equal, so either form of no text passes.
    EXPECT_EQ(v.session().document().activeMarkups()->back().text, QString());

    v.session().document().activeMarkups()->back().text = QStringLiteral("Bleibt");
    whenModal<MarkupTextDialog>([](MarkupTextDialog* dialog) {
        // Typed in and then dropped by the cancel button, so the note must keep "Bleibt".
        dialog->field()->setPlainText(QStringLiteral("Neu"));
        dialog->cancelButton()->click();
    });
    // Found again by name, since the first edit may have rebuilt the card.
    v.body().findChild<QPushButton*>(QStringLiteral("pv.inspector.editText"))->click();
    EXPECT_EQ(v.session().document().activeMarkups()->back().text, QStringLiteral("Bleibt"));
}

TEST(PlanPropertiesPanelTest, ASelectedRoomHidesAStaleMarkupAndAHiddenPanelHoldsNothing)
{
    PropertiesViewer v;
    v.selectMarkup(PlanMarkupKind::cloud);
    EXPECT_EQ(v.properties().card(), PlanPropertiesPanel::Card::markup);
    ZarnRoom room;
    room.id = QStringLiteral("r1");
    room.planPath = *v.session().document().activePlanPath();
    v.session().document().activeRooms()->push_back(room);
    // The markup stays selected on purpose, so the room has to win by rank and not for lack of a
    // rival.
    arrangeSelection(v.session()).selectedRoomId = room.id;
    v.session().notify(PlanChange::selection);
    EXPECT_EQ(v.properties().card(), PlanPropertiesPanel::Card::room);
    // The markup's part must be gone from the card, not just covered by the room's.
    EXPECT_EQ(v.body().findChild<PlanMarkupProperties*>(), nullptr);

    v.session().navigation().toggleRightPanel();
    // A hidden panel drops its card altogether, so body() can't be used from here on.
    EXPECT_EQ(v.properties().content(), nullptr);
}
