/*
 * Checks how the editor window reaches the norm dialogs: from the mask button, from the import
 * button of the empty grid and from the norm selector. The fixture builds a real editor for a
 * given profile, and whenModal answers the dialog a click opens. Profile changes go to a recording
 * callback, so a test can tell whether a choice got through.
 */
#include "core/ava/lv_norm.h"
#include "costs/lv_editor/lv_editor.h"
#include "costs/lv_editor/lv_ribbon_tools.h"
#include "lv_editor_fixture.h"
#include "lv_modal_answer.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class LvNormFrame : public LvEditorTest {
protected:
    LvEditor& show(const QString& profile, const QList<LvDraft>& drafts = {})
    {
        LvEditorInputs inputs = makeTender(profile, drafts);
        for (const LvNorm& norm : LvNorm::all())
            inputs.profileLabels.insert(norm.code(), norm.label());
        // done() is called at once, so whatever the editor does after a change continues without a
        // real switch of the profile.
        inputs.onProfileChanged = [this](const QString& code, std::function<void()> done) {
            changedTo << code;
            done();
        };
        editor = std::make_unique<LvEditor>(inputs);
        editor->resize(1200, 800);
        editor->show();
        // Lets the editor's state come to rest before the test touches its widgets.
        settle(&editor->state());
        return *editor;
    }
    template <class T> T* child(const QString& name) const { return editor->findChild<T*>(name); }

    std::unique_ptr<LvEditor> editor;
    QStringList changedTo;
};

// The result is a reference, so an unknown id needs an object that outlives the call; the static
// default tool serves for that.
const LvRibbonTool& toolNamed(const char* id)
{
    for (const LvRibbonTool& tool : LvRibbonTools::all())
        if (tool.id == QLatin1String(id))
            return tool;
    static const LvRibbonTool none;
    return none;
}

} // namespace

TEST_F(LvNormFrame, TheMaskButtonAndTheEmptyGridOpenTheirDialogs)
{
    show("DE_DIN");
    QString opened;
    whenModal([&](QWidget* modal) {
        opened = modal->objectName();
        modal->findChild<QPushButton*>("lv.mask.cancel")->click();
    });
    child<QPushButton>("lv.mask")->click();
    EXPECT_EQ(opened, "lv.mask.dialog");

    whenModal([&](QWidget* modal) {
        opened = modal->objectName();
        modal->findChild<QPushButton*>("lv.import.cancel")->click();
    });
    child<QPushButton>("lv.grid.import")->click();
    EXPECT_EQ(opened, "lv.import.dialog");
    EXPECT_FALSE(toolNamed("paste").muted());
    EXPECT_FALSE(toolNamed("chooseNorm").muted());
}

TEST_F(LvNormFrame, ACancelledChoiceLeavesTheSelectorOnTheOwnProfile)
{
    show("ZARNOVA", {position("Humus")});
    auto* norm = child<QComboBox>("lv.norm.ZARNOVA.true");
    ASSERT_TRUE(norm);
    QString asked;
    whenModal([&](QWidget* modal) {
        asked = modal->windowTitle();
        // The button is found by its visible text, so this depends on the German label.
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "Abbrechen")
                button->click();
    });
    const int at = norm->findData("AT_OENORM");
    norm->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which Qt sends only for a choice by the user, so
    // the test sends it itself.
    emit norm->activated(at);
    settle(&editor->state());
    EXPECT_EQ(asked, "Normenkreis festlegen: Österreich · ÖNORM");
    EXPECT_TRUE(changedTo.isEmpty());
    // After the cancel the selector is back on the old profile, no change was reported and no undo
    // step was left behind.
    EXPECT_EQ(norm->currentData().toString(), "ZARNOVA");
    EXPECT_EQ(editor->state().undoCount(), 0);
}
