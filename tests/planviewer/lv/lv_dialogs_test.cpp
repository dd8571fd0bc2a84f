/*
 * Drives the LV, quantity tool, correction, project standard, project name and revision link
 * dialogs as plain widgets, with no session or host behind them. The tests build a dialog from
 * simple values, operate its combo boxes, fields and buttons, and read the outcome back through
 * the dialog's accessors. Where a dialog listens to a combo box's activated signal, setting the
 * index in code is not enough, so the helpers or the test emit it too. Titles, labels and
 * placeholders are compared with the German wording shown to the user, so a changed text fails
 * here.
 */
#include "planviewer/lv/lv_position_dialog.h"
#include "planviewer/lv/quantity_adjustment_dialog.h"
#include "planviewer/lv/quantity_tool_dialog.h"
#include "planviewer/page/project_standard_dialogs.h"
#include "planviewer/revisions/revision_link_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Picks an entry as the user does: the choice reacts to activation only.
void pick(QComboBox* box, const QString& id)
{
    const int index = box->findData(id);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the old
    // choice; the printed id tells which entry was missing.
    ASSERT_GE(index, 0) << id.toStdString();
    box->setCurrentIndex(index);
    // Qt emits activated for user interaction only, not for setCurrentIndex, so without this line
    // the dialog would not notice the choice.
    emit box->activated(index);
}

// Like pick, for boxes whose entries are known to the test by their visible text instead of their
// data.
void pickText(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

TEST(LvDialogs, CreateDialogReactsToTradeServiceAndRule)
{
    LvPositionDialog dialog(LvPositionForm::forNew(QStringLiteral("AT · ÖNORM B 1801-1 · LB-HB")));
    EXPECT_EQ(dialog.windowTitle(), "LV-Position anlegen");
    EXPECT_EQ(dialog.confirmButton()->text(), "Anlegen");
    EXPECT_EQ(dialog.numberField()->placeholderText(), "z. B. 01.01");
    ASSERT_NE(dialog.infoBox(), nullptr);
    EXPECT_TRUE(dialog.infoBox()->text().startsWith("Projektstandard: AT · ÖNORM B 1801-1 · LB-HB\nNationale"));
    // Index -1 is Qt's state for no selection, in which the box shows its placeholder.
    EXPECT_EQ(dialog.tradeChoice()->currentIndex(), -1);
    EXPECT_EQ(dialog.tradeChoice()->placeholderText(), "Gewerk auswählen");
    EXPECT_FALSE(dialog.serviceChoice()->isEnabled());
    EXPECT_EQ(dialog.serviceChoice()->placeholderText(), "Zuerst Gewerk auswählen");
    // Before a trade is chosen the form already stands on the area rule with its unit.
    EXPECT_EQ(dialog.ruleChoice()->currentText(), "Fläche · m²");
    EXPECT_EQ(dialog.unitField()->text(), "m²");

    pick(dialog.tradeChoice(), QStringLiteral("trade_site_setup"));
    EXPECT_EQ(dialog.tradeChoice()->currentText(), "ZRNV-1000 · Baustelleneinrichtung");
    // The trade brings both rule and unit: m² gives way to "pausch." while the rule becomes
    // mr_count_pc.
    EXPECT_EQ(dialog.unitField()->text(), "pausch.");
    EXPECT_EQ(dialog.ruleChoice()->currentData().toString(), "mr_count_pc");
    // A rule picked afterwards overrides the trade's unit, here from "pausch." to "m".
    pick(dialog.ruleChoice(), QStringLiteral("mr_length_m"));
    EXPECT_EQ(dialog.unitField()->text(), "m");

    pick(dialog.tradeChoice(), QStringLiteral("trade_flooring"));
    EXPECT_TRUE(dialog.serviceChoice()->isEnabled());
    EXPECT_EQ(dialog.serviceChoice()->placeholderText(), "Optional Leistung auswählen");
    // The two entries are svc_skirt and svc_parquet, both picked below, so there is no blank entry
    // among them.
    EXPECT_EQ(dialog.serviceChoice()->count(), 2);
    // A title of blanks counts as empty, so the service may fill it in; a typed title such as
    // "Eiche" below is kept while unit and service still follow the choice.
    dialog.titleField()->setText(QStringLiteral("  "));
    pick(dialog.serviceChoice(), QStringLiteral("svc_skirt"));
    EXPECT_EQ(dialog.titleField()->text(), "Sockelleiste");
    EXPECT_EQ(dialog.unitField()->text(), "m");
    dialog.titleField()->setText(QStringLiteral("Eiche"));
    pick(dialog.serviceChoice(), QStringLiteral("svc_parquet"));
    EXPECT_EQ(dialog.titleField()->text(), "Eiche");
    EXPECT_EQ(dialog.form().serviceDefinitionId, "svc_parquet");
    EXPECT_EQ(dialog.form().unit, "m²");
}

TEST(LvDialogs, EditDialogShowsAnUnknownTradeAsNoSelection)
{
    // The position names a trade only by text and by an id that the trade box does not offer, and
    // it has no measurement rule.
    LvPosition p(QStringLiteral("1"), QStringLiteral("02"), QStringLiteral("Alt"), QStringLiteral("Altgewerk"),
                 QStringLiteral("lfm"));
    p.tradeId = QStringLiteral("trade_gone");
    LvPositionDialog dialog(LvPositionForm::forEdit(p));
    EXPECT_EQ(dialog.windowTitle(), "LV-Position bearbeiten");
    EXPECT_EQ(dialog.confirmButton()->text(), "Speichern");
    EXPECT_EQ(dialog.infoBox(), nullptr);
    EXPECT_TRUE(dialog.numberField()->placeholderText().isEmpty());
    EXPECT_EQ(dialog.tradeChoice()->currentIndex(), -1);
    EXPECT_EQ(dialog.ruleChoice()->currentIndex(), -1);
    EXPECT_EQ(dialog.unitField()->text(), "lfm");
    // The stored id survives although the box shows no selection, so confirming the dialog
    // untouched does not lose it.
    EXPECT_EQ(dialog.form().tradeId, "trade_gone");
}

TEST(LvDialogs, QuantityToolDialogOffersThePaletteAndPatternsOnlyForAreas)
{
    QuantityTool tool = LvQuantityTools::newUserTool(QStringLiteral("1"));
    const std::vector<LvPosition> positions{
        LvPosition(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Boden"), {}, QStringLiteral("m²"))};
    QuantityToolDialog dialog(QuantityToolEdit::of(tool), positions);
    // isVisible() is false for children of a window that is not shown, so the pattern checks need
    // the dialog on screen.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Mengenwerkzeug bearbeiten");
    EXPECT_EQ(dialog.width(), 430);
    // Asserted because swatch 11 is clicked below and at() must stay within the list.
    ASSERT_EQ(dialog.swatches().size(), 60);
    // Entry 0 stands for no assignment, so the first position sits at index 1.
    EXPECT_EQ(dialog.lvChoice()->itemText(0), "Keine LV-Zuordnung");
    EXPECT_EQ(dialog.lvChoice()->itemText(1), "01 Boden");
    EXPECT_TRUE(dialog.patternChoice()->isVisible());

    pickText(dialog.kindChoice(), QStringLiteral("Anzahl"));
    EXPECT_FALSE(dialog.patternChoice()->isVisible());
    dialog.swatches().at(11)->click();
    dialog.lvChoice()->setCurrentIndex(1);
    const QuantityToolEdit edit = dialog.edit();
    EXPECT_EQ(edit.tool, PlanTool::count);
    EXPECT_EQ(edit.colorValue, 0xFFD32F2F);
    EXPECT_EQ(edit.lvPositionId, "lv1");
    // Applying the edit to the tool also changes its unit to that of the count kind.
    edit.applyTo(tool);
    EXPECT_EQ(tool.unit, "Stk.");
    EXPECT_EQ(tool.fillColorValue, QuantityTool::defaultColor);
}

TEST(LvDialogs, AdjustmentFormsDifferInTitleNameAndQuantityLabel)
{
    const std::vector<LvPosition> positions{
        LvPosition(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Boden"), {}, QStringLiteral("m²"))};
    QuantityAdjustmentDialog plain(false, positions);
    EXPECT_EQ(plain.windowTitle(), "Korrektur erfassen");
    EXPECT_EQ(plain.nameField()->text(), "Manuelle Korrektur");
    QuantityAdjustmentDialog deduction(true, positions);
    EXPECT_EQ(deduction.windowTitle(), "Abzug erfassen");
    EXPECT_EQ(deduction.nameField()->text(), "Abzug Öffnung");
    EXPECT_EQ(deduction.unitChoice()->count(), 4);
    EXPECT_EQ(deduction.lvChoice()->itemText(0), "Keine");
    // The user types a positive 2; the deduction form supplies the sign, so value() gives -2.
    deduction.quantityField()->setText(QStringLiteral("2"));
    deduction.lvChoice()->setCurrentIndex(1);
    const QuantityAdjustmentInput in = deduction.input();
    EXPECT_EQ(in.value(), -2);
    EXPECT_EQ(in.lvPositionId, "lv1");
    EXPECT_EQ(in.unit, "m²");
}

TEST(LvDialogs, ProjectStandardChipsFollowTheCountryBeforeApplying)
{
    ProjectStandardDialog dialog(ProjectCountry::austria);
    EXPECT_EQ(dialog.windowTitle(), "Projektstandard");
    EXPECT_EQ(dialog.countryChoice()->currentText(), "AT · Österreich");
    // The country's own standards come first, followed by IFC, CCI and bSDD, which also close the
    // Swiss list below.
    EXPECT_EQ(dialog.chipLabels(),
              (QStringList{"ÖNORM B 1801-1", "LB-HB", "LB-VI", "ÖNORM A 2063", "IFC", "CCI", "bSDD"}));
    dialog.countryChoice()->setCurrentIndex(dialog.countryChoice()->findText(QStringLiteral("CH · Schweiz")));
    EXPECT_EQ(dialog.chipLabels(), (QStringList{"BKP", "eBKP", "NPK", "IFC", "CCI", "bSDD"}));
    // The choice can be read before the dialog is confirmed.
    EXPECT_EQ(dialog.country(), ProjectCountry::switzerland);
}

TEST(LvDialogs, ABlankProjectNameCannotBeApplied)
{
    ProjectNameDialog dialog(QStringLiteral("Projekt"));
    dialog.show();
    EXPECT_EQ(dialog.nameField()->placeholderText(), "z. B. Neubau Verwaltungsgebäude");
    dialog.nameField()->setText(QStringLiteral("   "));
    // Both ways of confirming, button and Return key, are tried; if one of them accepted the
    // blanks, the dialog would no longer be visible.
    dialog.applyButton()->click();
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.nameField()->setText(QStringLiteral("  Neubau "));
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The name comes back trimmed: "  Neubau " becomes "Neubau".
    EXPECT_EQ(dialog.name(), "Neubau");
}

TEST(LvDialogs, RevisionLinkNeedsTwoDifferentPlans)
{
    // The new plan's index is passed before the old one's, so 1 preselects "EG neu" as new and 0
    // "EG" as old.
    RevisionLinkDialog dialog(1, 0, {QStringLiteral("EG"), QStringLiteral("EG neu")});
    EXPECT_EQ(dialog.windowTitle(), "Revisionen verknüpfen");
    EXPECT_EQ(dialog.oldChoice()->currentText(), "EG");
    EXPECT_EQ(dialog.newChoice()->currentText(), "EG neu");
    EXPECT_TRUE(dialog.linkButton()->isEnabled());
    // Both boxes now stand on "EG", and a plan cannot be linked with itself.
    dialog.newChoice()->setCurrentIndex(0);
    emit dialog.newChoice()->activated(0);
    EXPECT_FALSE(dialog.linkButton()->isEnabled());
    EXPECT_GE(dialog.width(), 320);
    EXPECT_LE(dialog.width(), 620);
}
