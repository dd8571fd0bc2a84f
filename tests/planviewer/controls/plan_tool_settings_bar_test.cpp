// The settings bar over a loaded session: which controls it shows, and that a pick changes only
// the style member, without an undo entry or a save.
#include "planviewer/controls/plan_tool_settings_bar.h"
#include "planviewer/controls/style_picker_widget.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the settings bar over a loaded session and reads the result back from its widgets. A test
// builds its own SettingsBarEnv, arms a tool or a markup kind on the session or operates one of
// the bar's controls, then compares visibility, texts and session state. Controls are found by
// object name. State that a test writes directly is followed by a notify so that the bar hears of
// it.
const QString settingsPlan = QStringLiteral("/p/Grundriss.pdf");

// Member order matters: session refers into loaded, and the bar is created from the session and
// the window, so these must be initialised first. Destruction runs the other way round, so the
// window goes before the session it was built for.
struct SettingsBarEnv {
    LoadedSession loaded{QStringLiteral("p-tool-settings")};
    PlanViewerSession& session = *loaded.session;
    // In a shown window, as in the page.
    QWidget window;
    PlanToolSettingsBar& bar = *PlanViewerPage::toolSettingsBar(session, &window);

    SettingsBarEnv()
    {
        window.resize(1600, 44);
        bar.resize(1600, 44);
        // isVisible() is true only when the ancestors are shown as well, so without this the
        // checks on shown() could not tell a hidden control from an unshown window.
        window.show();
    }

    // Looks the control up by type and object name. A miss is recorded as a failure with the name
    // and yields null; EXPECT is used because ASSERT needs a function that returns void.
    template <class W = QWidget> W* control(const char* name)
    {
        auto* widget = bar.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool shown(const char* name) { return control(name)->isVisible(); }
    QString chip() { return control<QToolButton>("pv.ts.kind")->text(); }

    // Puts a plan with one rectangle in place and selects it. The plan is opened first so that
    // there are active markups to fill, and the selected id must equal the markup's own id. The id
    // is written past the session, hence the closing notify.
    void selectMarkup()
    {
        session.openPdfFromPath(settingsPlan, QStringLiteral("Grundriss"));
        PlanMarkup box(QStringLiteral("box"), settingsPlan, PlanMarkupKind::rectangle,
                       ZarnDateTime::local(2026, 3, 5, 10, 0), QPointF(100, 100), 1);
        box.end = QPointF(200, 140);
        session.document().activeMarkups()->assign({box});
        arrangeSelection(session).selectedMarkupId = QStringLiteral("box");
        session.notify(PlanChange::selection);
    }
};

QStringList comboTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// One environment walks through several tools and kinds, so a step also shows that the controls of
// the step before are gone.
TEST(PlanToolSettingsBar, ShowsTheControlsOfTheToolAndTheArmedKind)
{
    SettingsBarEnv env;
    // The hand tool without a selection: no bar.
    EXPECT_FALSE(env.bar.contentShown());

    env.session.setTool(PlanTool::area);
    ASSERT_TRUE(env.bar.contentShown());
    EXPECT_EQ(env.chip(), "Fläche");
    for (const char* name : {"pv.ts.fillColor", "pv.ts.fillPattern", "pv.ts.fillOpacity"})
        EXPECT_TRUE(env.shown(name)) << name;
    for (const char* name : {"pv.ts.color", "pv.ts.lineStyle", "pv.ts.opacity", "pv.ts.strokeWidth", "pv.ts.fontSize",
                             "pv.ts.snap", "pv.ts.hint", "pv.ts.saveAsTool"})
        EXPECT_TRUE(env.shown(name)) << name;
    for (const char* name : {"pv.ts.imageScale", "pv.ts.startSymbol", "pv.ts.countSymbol", "pv.ts.assignLv"})
        EXPECT_FALSE(env.shown(name)) << name;
    EXPECT_EQ(env.control<QLabel>("pv.ts.hint")->text(), "Weiter messen");
    EXPECT_EQ(env.control<PlanOpacityPicker>("pv.ts.fillOpacity")->label(), "Füllung");
    // Nothing in the test sets the fill opacity: 22 % is what a fresh session shows.
    EXPECT_EQ(env.control<PlanOpacityPicker>("pv.ts.fillOpacity")->shownText(), "22 %");

    for (PlanTool tool : {PlanTool::perimeter, PlanTool::polyline}) {
        env.session.setTool(tool);
        for (const char* name : {"pv.ts.fillColor", "pv.ts.fillPattern", "pv.ts.fillOpacity"})
            EXPECT_FALSE(env.shown(name)) << name;
    }
    // Checked after the loop, so it belongs to the last tool armed there, the polyline.
    EXPECT_EQ(env.chip(), "Polylinie");

    env.session.setTool(PlanTool::count);
    EXPECT_TRUE(env.shown("pv.ts.countSymbol"));
    EXPECT_EQ(env.control<QLabel>("pv.ts.hint")->text(), "Weiterzählen");

    env.session.markups().activateMarkup(PlanMarkupKind::image);
    EXPECT_EQ(env.chip(), "Bild");
    EXPECT_TRUE(env.shown("pv.ts.imageScale"));
    EXPECT_EQ(env.control<PlanToolSettingDropdown>("pv.ts.imageScale")->comboBox()->currentText(), "1:1");
    env.session.markups().activateMarkup(PlanMarkupKind::screenshotEllipse);
    EXPECT_TRUE(env.shown("pv.ts.imageScale"));
    env.session.markups().activateMarkup(PlanMarkupKind::arrow);
    // The step from a kind with an image scale to one without: the scale goes and the line end
    // symbols come.
    EXPECT_FALSE(env.shown("pv.ts.imageScale"));
    EXPECT_TRUE(env.shown("pv.ts.startSymbol"));
    EXPECT_TRUE(env.shown("pv.ts.endSymbol"));
}

TEST(PlanToolSettingsBar, SelectedMarkupOffersItsActionsUntilAKindIsArmed)
{
    SettingsBarEnv env;
    env.selectMarkup();
    ASSERT_TRUE(env.bar.contentShown());
    EXPECT_EQ(env.chip(), "Werkzeug");
    EXPECT_TRUE(env.shown("pv.ts.assignLv"));
    EXPECT_TRUE(env.shown("pv.ts.delete"));
    EXPECT_EQ(env.control<QPushButton>("pv.ts.assignLv")->text(), "LV-Position zuordnen");

    // "Löschen" removes the selected markup of whatever kind.
    env.control<QPushButton>("pv.ts.delete")->click();
    EXPECT_TRUE(env.session.document().activeMarkups()->empty());
    EXPECT_FALSE(env.bar.contentShown());

    // The deletion above emptied the markups, so the rectangle is set up and selected again.
    env.selectMarkup();
    env.session.markups().activateMarkup(PlanMarkupKind::line);
    // Selected again after arming, so that an armed kind and a selected markup exist together. The
    // armed kind wins: its name is on the chip and the actions for the markup are hidden.
    arrangeSelection(env.session).selectedMarkupId = QStringLiteral("box");
    env.session.notify(PlanChange::selection);
    EXPECT_EQ(env.chip(), "Linie");
    EXPECT_FALSE(env.shown("pv.ts.assignLv"));
    EXPECT_FALSE(env.shown("pv.ts.delete"));
}

TEST(PlanToolSettingsBar, PicksChangeOnlyTheStyleWithoutUndoOrSave)
{
    SettingsBarEnv env;
    env.session.setTool(PlanTool::area);
    // A reference to the live state, so the checks below see a pick without fetching the state
    // again.
    PlanViewerPageState& s = arrangeState(env.session);
    // The count is taken after arming the tool, so only entries added by the picks would change
    // it.
    const size_t undoBefore = env.session.history().undoEntries().size();

    auto* color = env.control<PlanColorPicker>("pv.ts.color");
    color->openMenu();
    QTest::mouseClick(color->menu()->findChild<PlanColorSwatch*>(QStringLiteral("pv.palette.11")), Qt::LeftButton);
    EXPECT_EQ(s.colorValue, 0xFFD32F2F);
    EXPECT_EQ(color->value(), 0xFFD32F2F);

    auto* pattern = env.control<PlanFillPatternPicker>("pv.ts.fillPattern");
    pattern->openMenu();
    // Index 2 is the third entry of the menu, the diagonal pattern.
    pattern->menu()->actions().at(2)->trigger();
    EXPECT_EQ(s.fillPattern, AreaFillPattern::diagonal);

    auto* fillOpacity = env.control<PlanOpacityPicker>("pv.ts.fillOpacity");
    fillOpacity->openMenu();
    // The slider counts in percent while the state holds a fraction: 60 becomes 0.6.
    fillOpacity->menu()->findChild<QSlider*>(QStringLiteral("pv.opacity.slider"))->setValue(60);
    EXPECT_DOUBLE_EQ(s.fillOpacity, 0.6);
    EXPECT_EQ(fillOpacity->shownText(), "60 %");
    // The popup stays open while the bar follows.
    EXPECT_TRUE(fillOpacity->menu()->isVisible());
    fillOpacity->menu()->close();

    QComboBox* width = env.control<PlanToolSettingDropdown>("pv.ts.strokeWidth")->comboBox();
    width->setCurrentIndex(3);
    // Setting the index from code does not emit activated(), which Qt sends only for a user's
    // choice, so the signal is sent by hand. The widths run 1, 1.5, 2, 3, so index 3 stands for 3
    // px.
    emit width->activated(3);
    EXPECT_EQ(s.lineWidth, 3);

    auto* snap = env.control<QToolButton>("pv.ts.snap");
    EXPECT_TRUE(snap->isChecked());
    snap->click();
    EXPECT_FALSE(s.snapEnabled);

    EXPECT_EQ(env.session.history().undoEntries().size(), undoBefore);
    EXPECT_FALSE(env.session.savePending());
    EXPECT_EQ(s.tool, PlanTool::area);
}

TEST(PlanToolSettingsBar, StrokeWidthFromAPresetIsOneMoreEntryInOrder)
{
    SettingsBarEnv env;
    env.session.setTool(PlanTool::length);
    // 2.5 is not among the six regular widths, so it becomes a seventh entry, sorted in between 2
    // and 3 and made current.
    env.session.changeDrawingStyle([](PlanViewerPageState& s) {
        s.lineWidth = 2.5;
        s.strokeOpacity = 1.3;
    });
    QComboBox* width = env.control<PlanToolSettingDropdown>("pv.ts.strokeWidth")->comboBox();
    EXPECT_EQ(comboTexts(width), QStringList({"1 px", "1,5 px", "2 px", "2,5 px", "3 px", "4 px", "6 px"}));
    EXPECT_EQ(width->currentText(), "2,5 px");
    // Shown clamped, stored as it is.
    EXPECT_EQ(env.control<PlanOpacityPicker>("pv.ts.opacity")->shownText(), "100 %");
    EXPECT_EQ(env.session.state().strokeOpacity, 1.3);

    // 4 is a regular width, so the extra 2.5 entry disappears and the list is back to six.
    env.session.changeDrawingStyle([](PlanViewerPageState& s) { s.lineWidth = 4; });
    EXPECT_EQ(comboTexts(width), QStringList({"1 px", "1,5 px", "2 px", "3 px", "4 px", "6 px"}));
    EXPECT_EQ(width->currentText(), "4 px");
    EXPECT_FALSE(env.session.savePending());
}
