/*
 * Checks how an LV changes its profile and OZ mask and how a structure import fills it, with
 * scripted answers in place of dialogs. LvEditorState asks NormHost, which records what it was
 * shown and returns the prepared value; an empty optional counts as a cancelled dialog. An answer
 * stays in force until the test changes it, so it is set before the call that asks. The profile
 * callback from openOn() writes to the database, and the tests compare the stored tender and rows
 * with what was there before.
 */
#include "core/ava/lv_norm.h"
#include "core/ava/lv_norm_rules.h"
#include "lv_editor_fixture.h"

#include <gtest/gtest.h>

namespace {

// The screen's answers to the profile, mask and import dialogs, and what they were shown.
struct NormHost : ScriptedHost {
    std::optional<QString> pickNorm(const QList<LvNormRules::PickTile>& tiles) override
    {
        pickedFrom = tiles;
        return pick;
    }
    std::optional<OzMask> editMask(const OzMask& mask, const QString& profileCode) override
    {
        // One entry per dialog, for example "1122PPPP/10 DE_DIN".
        masksShown << mask.text() + " " + profileCode;
        return maskAnswer;
    }
    void inform(const QString& title, const QString& text) override { infos << title + "|" + text; }
    std::optional<LvImportChoice> structureImport(const OzMask& mask, const QString& initialText, bool lvEmpty) override
    {
        // Records mask, initial text and fill state in one string, so a single comparison covers
        // all three: "1122PPPP/10||voll" is an import without text into an LV that has rows.
        imports << QStringLiteral("%1|%2|%3").arg(mask.text(), initialText, lvEmpty ? "leer" : "voll");
        return importAnswer;
    }
    // Keeps the paste test independent of the real clipboard.
    QString clipboardText() override { return systemClipboard; }

    // Empty at first, so chooseNorm() behaves as if the picker had been closed until a test sets a
    // code.
    std::optional<QString> pick;
    QList<LvNormRules::PickTile> pickedFrom;
    std::optional<OzMask> maskAnswer;
    QStringList masksShown;
    QStringList infos;
    std::optional<LvImportChoice> importAnswer;
    QStringList imports;
    QString systemClipboard;
};

// The state talks to norm, not to the inherited host, so questions and toasts have to be read from
// norm.
class NormChange : public LvEditorTest {
protected:
    // The editor on a new tender, its host storing a profile change as the tendering workspace does.
    LvEditorState& openOn(const QString& profile, const QList<LvDraft>& drafts = {}, const QString& status = {})
    {
        LvEditorInputs inputs = makeTender(profile, drafts, status);
        for (const LvNorm& norm : LvNorm::all())
            inputs.profileLabels.insert(norm.code(), norm.label());
        inputs.onProfileChanged = [this](const QString& code, std::function<void()> done) {
            // Read before the new profile is stored, so this is the mask in force until now. It is
            // kept if the new profile allows it and otherwise replaced by that profile's default.
            const OzMask current = structure.mask(tenderId);
            costs.updateAvaTenderProfile(tenderId, code);
            if (!LvNorm::of(code).allowsMask(current))
                structure.setMask(tenderId, LvNorm::of(code).defaultMask());
            changedTo << code;
            done();
        };
        state = std::make_unique<LvEditorState>(inputs, norm);
        state->start();
        settle();
        return *state;
    }
    // Reads the tender straight from the database, past the editor state, so it shows what was
    // really stored. front() relies on makeTender() having created the row.
    ZarnRow storedTender() const
    {
        return service().database().rawQuery("SELECT * FROM ava_tenders WHERE id = ?", {tenderId}).front();
    }
    static LvDraft measured(const QString& text, const QString& unit, std::optional<double> quantity)
    {
        LvDraft draft = position(text, {}, quantity);
        draft.unit = unit;
        return draft;
    }

    NormHost norm;
    QStringList changedTo;
};

// Runs three tab-separated lines through the real import state instead of building the choice by
// hand. The last line carries number, text, quantity, unit and unit price, which the import test
// finds again in the stored row.
LvImportChoice hintChoice(bool replace = false)
{
    LvStructureImportState dialog(OzMask(), "01\tErdarbeiten\n01.01\tAushub\n01.01.0010\tHumus abtragen\t120\tm2\t8.50",
                                  !replace);
    // The generation from startParse() has to be handed back together with the result of that
    // parse.
    auto [generation, input] = dialog.startParse();
    dialog.takeParse(generation, input.parse(dialog.mask()));
    // Set before choice() is called, which reports the parsed drafts and the replace flag
    // together.
    dialog.setReplace(replace);
    return dialog.choice();
}

} // namespace

TEST_F(NormChange, TheOwnProfileDoesNothingAndAnEmptyNeutralLvSwitchesAtOnce)
{
    LvEditorState& s = openOn("ZARNOVA");
    // The LV already has this profile, so neither a question nor a callback may follow.
    s.changeNorm("ZARNOVA");
    settle();
    EXPECT_TRUE(changedTo.isEmpty());
    EXPECT_TRUE(norm.questions.isEmpty());

    // The picker lists the four country profiles; closing it does nothing.
    s.chooseNorm();
    ASSERT_EQ(norm.pickedFrom.size(), 4);
    EXPECT_EQ(norm.pickedFrom[0].title, "Österreich · ÖNORM");
    EXPECT_TRUE(norm.pickedFrom[0].subtitle.contains("Datei für Bieter: "));
    EXPECT_TRUE(changedTo.isEmpty());

    norm.pick = "DE_DIN";
    s.chooseNorm();
    settle();
    EXPECT_EQ(changedTo, QStringList{"DE_DIN"});
    // Without positions there is nothing to adapt, so the switch needs no confirmation.
    EXPECT_TRUE(norm.questions.isEmpty());
    EXPECT_EQ(storedTender().text("standard_profile"), "DE_DIN");
}

TEST_F(NormChange, ANeutralLvWithPositionsIsAdaptedOnceConfirmed)
{
    // Each position stands for one case: Humus needs a new unit and rounding, Kies only rounding
    // of a negative quantity, Wand nothing, and Leer has no quantity at all.
    LvEditorState& s = openOn("ZARNOVA", {heading(0, "Erdarbeiten", "01"), measured("Humus", "m2", 12.345),
                                          measured("Kies", "m²", -12.345), measured("Wand", "m²", 12.3),
                                          measured("Leer", "", std::nullopt)});
    const ZarnRows before = s.rows();

    // Declining must leave everything alone: no undo step, no callback, and stored rows equal to
    // those from before.
    norm.answer = false;
    s.changeNorm("AT_OENORM");
    settle();
    ASSERT_EQ(norm.questions.size(), 1);
    EXPECT_EQ(norm.questions[0].title, "Normenkreis festlegen: Österreich · ÖNORM");
    EXPECT_TRUE(norm.questions[0].text.contains("\n• OZ-Maske: 11.22.PPI\n"));
    EXPECT_TRUE(norm.questions[0].text.contains("\n• Mengen mit 2 Nachkommastellen\n"));
    EXPECT_EQ(s.undoCount(), 0);
    EXPECT_TRUE(changedTo.isEmpty());
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), before);

    norm.answer = true;
    s.changeNorm("AT_OENORM");
    settle();
    EXPECT_EQ(changedTo, QStringList{"AT_OENORM"});
    const ZarnRows after = AvaLvNode::toRows(structure.ordered(tenderId));
    // Halves are rounded away from zero: 12.345 becomes 12.35 and, below, -12.345 becomes -12.35.
    EXPECT_EQ(after[1].real("quantity"), 12.35);
    EXPECT_EQ(after[1].text("unit"), "m²");
    EXPECT_EQ(after[2].real("quantity"), -12.35);
    // 12.3 and the empty position are not written.
    EXPECT_EQ(after[3], before[3]);
    // An unchanged time stamp shows that the row was skipped, not rewritten with equal values.
    EXPECT_EQ(after[3].text("updated_at"), before[3].text("updated_at"));
    EXPECT_EQ(after[4], before[4]);
    // The changes to all rows together form one undo step.
    EXPECT_EQ(s.undoCount(), 1);
    EXPECT_EQ(storedTender().text("standard_profile"), "AT_OENORM");
    // This mask is stored by the callback in openOn(), because ÖNORM does not allow the one the
    // neutral LV had.
    EXPECT_EQ(storedTender().text("oz_mask"), "1122PPI/1");
}

TEST_F(NormChange, FamiliesAreNotMixedOnceThereArePositions)
{
    LvEditorState& s = openOn("AT_OENORM", {measured("Humus", "m²", 1.0)});
    // With a position present, an ÖNORM LV can move neither to another family nor back to neutral.
    for (const char* code : {"DE_DIN", "ZARNOVA"}) {
        s.changeNorm(code);
        settle();
        EXPECT_EQ(host.toasts.size(), 0);
        EXPECT_EQ(norm.toasts.back(), LvNormRules::mixMessage(LvNorm::of(QString(code))));
    }
    EXPECT_EQ(norm.toasts.front(),
              "ÖNORM, DIN/VOB und SIA werden nicht vermischt – für Deutschland · DIN / VOB ein neues LV anlegen.");
    EXPECT_TRUE(changedTo.isEmpty());

    // Within a family: straight on, no question, no row touched.
    LvEditorState& swiss = openOn("CH_SIA", {measured("Humus", "m2", 12.3456)});
    const ZarnRows rows = swiss.rows();
    swiss.changeNorm("LI_SIA");
    settle();
    EXPECT_EQ(changedTo, QStringList{"LI_SIA"});
    EXPECT_TRUE(norm.questions.isEmpty());
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), rows);
}

TEST_F(NormChange, MaskDialogStoresAnAllowedMaskWithoutRenumbering)
{
    LvEditorState& s = openOn("DE_DIN", {heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010")});
    const QStringList before = numbers();

    // The NPK shape does not fit DIN: nothing is stored.
    norm.maskAnswer = OzMask({3}, 6, false, 1);
    s.editMask();
    settle();
    EXPECT_EQ(norm.masksShown, QStringList{"1122PPPP/10 DE_DIN"});
    EXPECT_EQ(norm.toasts.back(), "Diese OZ-Maske passt nicht zu Deutschland · DIN / VOB.");
    EXPECT_EQ(storedTender().text("oz_mask"), "");

    // Three heading levels of two digits, four places for the position and a step of 10, which is
    // written as 112233PPPP/10.
    norm.maskAnswer = OzMask({2, 2, 2}, 4, false, 10);
    s.editMask();
    settle();
    EXPECT_EQ(storedTender().text("oz_mask"), "112233PPPP/10");
    EXPECT_EQ(s.mask().display(), "11.22.33.PPPP");
    // The existing 01.0010 stays as it is, although the new mask has three heading levels.
    EXPECT_EQ(numbers(), before);
    // Storing a mask is not a step that undo takes back.
    EXPECT_EQ(s.undoCount(), 0);

    // Cancelled: nothing.
    norm.maskAnswer.reset();
    s.editMask();
    settle();
    EXPECT_EQ(storedTender().text("oz_mask"), "112233PPPP/10");
}

TEST_F(NormChange, FixedMasksAreOnlyShownAndALockedLvOpensNoDialog)
{
    LvEditorState& at = openOn("AT_OENORM");
    // ÖNORM fixes the mask, so the state calls inform() instead of opening the mask dialog.
    at.editMask();
    ASSERT_EQ(norm.infos.size(), 1);
    EXPECT_EQ(norm.infos[0], "OZ-Maske|" + LvNormRules::maskInfo(LvNorm::AT_OENORM));
    EXPECT_TRUE(norm.infos[0].contains("festgelegt: 11.22.PPI (z. B. 01.01.01A).\n\nGrundlage: "));
    EXPECT_TRUE(norm.masksShown.isEmpty());

    // Replaces the state that at refers to, so at must not be used afterwards.
    LvEditorState& locked = openOn("DE_DIN", {}, "published");
    locked.editMask();
    EXPECT_TRUE(norm.masksShown.isEmpty());
    // Still the one entry from the ÖNORM case: a locked LV gives only the lock toast.
    EXPECT_EQ(norm.infos.size(), 1);
    EXPECT_EQ(norm.toasts.back(), LvEditorRules::lockMessage());
}

TEST_F(NormChange, StructureImportInsertsItsDraftsAndReplacingIsOneUndoStep)
{
    LvEditorState& s = openOn("DE_DIN");
    norm.importAnswer = hintChoice();
    s.openStructureImport("01\tErdarbeiten");
    settle();
    EXPECT_EQ(norm.imports, QStringList{"1122PPPP/10|01\tErdarbeiten|leer"});
    EXPECT_EQ(numbers(), (QStringList{"01", "01.01", "01.01.0010"}));
    EXPECT_EQ(s.rows()[2].real("quantity"), 120.0);
    EXPECT_EQ(s.rows()[2].text("unit"), "m2");
    EXPECT_EQ(s.rows()[2].real("calculation_unit_price"), 8.5);
    EXPECT_EQ(s.rows()[2].text("source_kind"), "manual");
    EXPECT_EQ(norm.toasts.back(), "3 Zeilen eingefügt.");
    // An import selects the first inserted row.
    EXPECT_EQ(s.selectedId(), s.rows()[0].text("id"));

    // Replacing takes the place of every row; undo brings the former rows back with their ids.
    const ZarnRows former = AvaLvNode::toRows(structure.ordered(tenderId));
    LvImportChoice replacing = hintChoice(true);
    // Leaves two drafts, so the replaced content differs from the three rows already there and the
    // replacement can be seen.
    replacing.drafts.removeLast();
    norm.importAnswer = replacing;
    s.openStructureImport();
    settle();
    EXPECT_EQ(norm.imports.back(), "1122PPPP/10||voll");
    EXPECT_EQ(numbers(), (QStringList{"01", "01.01"}));
    // One undo must both remove the two new rows and restore the three former ones; comparing
    // whole rows covers their ids as well.
    s.undo();
    settle();
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), former);

    // Cancelled: nothing.
    norm.importAnswer.reset();
    s.openStructureImport();
    settle();
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), former);
}

TEST_F(NormChange, PastingWithoutCopiedRowsOpensTheImportWithTheClipboardText)
{
    LvEditorState& s = openOn("DE_DIN", {}, "published");
    norm.systemClipboard = "01\tErdarbeiten";
    norm.importAnswer = hintChoice();
    // No rows have been copied in this test, so Ctrl+V hands the clipboard text to the import
    // dialog.
    s.onKey(Qt::Key_V, Qt::ControlModifier);
    settle();
    // The dialog opens on a locked LV too; the insertion is refused.
    EXPECT_EQ(norm.imports, QStringList{"1122PPPP/10|01\tErdarbeiten|leer"});
    EXPECT_EQ(norm.toasts.back(), LvEditorRules::lockMessage());
    // The dialog returned three drafts, and none of them may reach the database.
    EXPECT_TRUE(AvaLvNode::toRows(structure.ordered(tenderId)).isEmpty());
}
