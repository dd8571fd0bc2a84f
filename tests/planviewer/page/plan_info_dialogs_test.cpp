/*
 * Checks the split view and plan information dialogs, first on their own and then on a loaded
 * viewer page. The first two tests build a dialog, drive its widgets and read back what it would
 * hand to its caller. The last test follows a whole path: session state fills the second pane, a
 * saved plan record changes the pane's header, and the swap button leads to a dialog that ends the
 * split. Visible German texts, including their order, are part of what is checked.
 */
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_info_dialogs.h"

#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lists the texts in the order findChildren yields them, unsorted, so a comparison also catches a
// button that was added, dropped or moved.
QStringList buttonTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QPushButton* b : dialog.findChildren<QPushButton*>())
        texts << b->text();
    return texts;
}

// Gives nullptr when no button has exactly this text. The tests click the result directly, so the
// label has to exist.
QPushButton* buttonWithText(const QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(PlanInfoDialogsTest, SplitViewOffersClosingOnlyWhileShown)
{
    const QStringList names{QStringLiteral("EG"), QStringLiteral("OG\nneu"), QStringLiteral("DG")};
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        // Plan 2 is preselected and the test later switches to 0, so the result must come from the
        // combo box and not from the constructor argument.
        SplitViewDialog dialog(names, 2, shown);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vergleich / Split View"));
        EXPECT_EQ(dialog.planChoice()->currentIndex(), 2);
        // One line per plan.
        EXPECT_EQ(dialog.planChoice()->itemText(1), QStringLiteral("OG neu"));
        const QStringList expected = shown ? QStringList{QStringLiteral("Split View schließen"),
                                                         QStringLiteral("Abbrechen"), QStringLiteral("Öffnen")}
                                           : QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Öffnen")};
        EXPECT_EQ(buttonTexts(dialog), expected);
        dialog.show();
        dialog.planChoice()->setCurrentIndex(0);
        buttonWithText(dialog, QStringLiteral("Öffnen"))->click();
        EXPECT_EQ(dialog.choice(), 0);
    }

    // Closing the split counts as an accepted dialog with choice -1, which keeps it apart from
    // plan index 0 and from a cancel.
    SplitViewDialog closing(names, 0, true);
    closing.show();
    closing.closeSplitButton()->click();
    EXPECT_EQ(closing.choice(), -1);
    EXPECT_EQ(closing.result(), QDialog::Accepted);

    // Plan 1 is preselected here, yet cancelling must leave choice() without a value.
    SplitViewDialog cancelled(names, 1, true);
    cancelled.show();
    buttonWithText(cancelled, QStringLiteral("Abbrechen"))->click();
    EXPECT_FALSE(cancelled.choice());
}

TEST(PlanInfoDialogsTest, PlanInformationShowsAnUnknownStatusAsNoChoice)
{
    PlanMetadataDialog unknown({QStringLiteral("Grundriss"), QStringLiteral("101"), QStringLiteral("B"), std::nullopt});
    EXPECT_EQ(unknown.windowTitle(), QStringLiteral("Planinformationen"));
    // The inner parentheses keep the commas of the braced list from being read as extra macro
    // arguments.
    EXPECT_EQ(buttonTexts(unknown), (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Speichern")}));
    QStringList labels;
    for (const QLabel* label : unknown.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Plantitel"), QStringLiteral("Plannummer"),
                                   QStringLiteral("Revision"), QStringLiteral("Status")}));
    // A missing status selects no entry, so input() hands back no status instead of quietly
    // storing the first one in the list.
    EXPECT_EQ(unknown.statusChoice()->currentIndex(), -1);
    EXPECT_FALSE(unknown.input().status);
    EXPECT_EQ(unknown.input().revision, QStringLiteral("B"));

    PlanMetadataDialog known({QString(), QString(), QString(), QStringLiteral("In Prüfung")});
    EXPECT_EQ(known.statusChoice()->currentText(), QStringLiteral("In Prüfung"));
    known.statusChoice()->setCurrentIndex(3);
    known.titleField()->setText(QStringLiteral(" Schnitt "));
    const PlanMetadataInput typed = known.input();
    EXPECT_EQ(typed.status, QStringLiteral("Archiviert"));
    // Trimming is the record's rule, not the dialog's.
    EXPECT_EQ(typed.title, QStringLiteral(" Schnitt "));
}

TEST(PlanInfoDialogsTest, SecondPaneSwapButtonAsksAndTheHeaderFollowsThePlanInformation)
{
    ViewerPageEnv::Env env;
    const QString dir = ZarnTestEnv::freshDir();
    auto page = ViewerPageEnv::loadedPage();
    PlanViewerSession& session = page->session();
    session.openPdfFromPath(dir + QStringLiteral("/eins.pdf"), QStringLiteral("eins.pdf"));
    session.openPdfFromPath(dir + QStringLiteral("/zwei.pdf"), QStringLiteral("zwei.pdf"));
    // The split is written straight into the state, so refresh() has to follow before the page is
    // read. Index 0 points at eins.pdf, the plan opened first.
    arrangeState(session).splitViewEnabled = true;
    arrangeState(session).splitViewIndex = 0;
    session.refresh();
    auto* pane = page->findChild<QWidget*>(QStringLiteral("pv.secondaryArea"));
    ASSERT_NE(pane, nullptr);
    // Looks the label up again on each call, so it keeps working even if the pane replaces the
    // widget.
    const auto label = [&] { return pane->findChild<QLabel*>(QStringLiteral("pv.secondary.label"))->text(); };
    EXPECT_EQ(label(), QStringLiteral("eins · Rev. A"));

    // The answer is registered before the edit starts, and the header is read right after the call
    // returns, without waiting.
    ViewerPageEnv::whenModal<PlanMetadataDialog>([](PlanMetadataDialog* dialog) {
        dialog->titleField()->setText(QStringLiteral("Grundriss EG"));
        dialog->revisionField()->setText(QStringLiteral("B"));
        dialog->saveButton()->click();
    });
    session.navigation().editPlanMetadata(
        *session.document().data().planRecords.find(dir + QStringLiteral("/eins.pdf")));
    EXPECT_EQ(label(), QStringLiteral("Grundriss EG · Rev. B"));

    auto* swap = pane->findChild<QPushButton*>(QStringLiteral("pv.secondary.swap"));
    ASSERT_NE(swap, nullptr);
    bool asked = false;
    QTest::mouseClick(swap, Qt::LeftButton);
    ViewerPageEnv::whenModal<SplitViewDialog>([&asked](SplitViewDialog* dialog) {
        asked = true;
        EXPECT_EQ(dialog->planChoice()->currentIndex(), 0);
        dialog->closeSplitButton()->click();
    });
    // Runs the event loop for up to two seconds until the split is off. The assertion stops the
    // test if that never happens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.state().splitViewEnabled; }, 2000));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(pane->isVisible());
}
