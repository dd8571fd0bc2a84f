/*
 * Drives the clear-all confirmation twice on a plan with one measurement: a rejected box must
 * leave it in place, a confirmed one must empty the list, announce it and let Ctrl+Z bring it
 * back. The second round relies on the first having kept the measurement.
 */
#include "core/data/zarn_async.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/support/viewer_page_env.h"

#include <QMessageBox>
#include <QPushButton>

TEST(ClearMeasurementsDialog, ConfirmButtonCountsAndClearingUndoes)
{
    ViewerPageEnv::Env env;
    const std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerSession& session = page->session();
    session.document().activeMeasurements()->push_back(ViewerPageEnv::lengthAt(QStringLiteral("m1"), QPointF(60, 60)));

    // Any way out but the confirm button keeps the measurement.
    QString confirmText;
    // Set up before the clearing call, which opens the box this handler answers.
    ViewerPageEnv::whenModal<QMessageBox>([&confirmText](QMessageBox* box) {
        const auto* confirm = box->findChild<QPushButton*>(QStringLiteral("pv.clearMeasurements.confirm"));
        ASSERT_NE(confirm, nullptr);
        confirmText = confirm->text();
        EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("1 Messung auf diesem Plan werden gelöscht.")));
        box->reject();
    });
    session.quantities().clearAllMeasurementsForCurrentPlan();
    EXPECT_EQ(confirmText, QStringLiteral("1 löschen"));
    // Lets pending work finish first, so that a deletion running late would still be seen by the
    // size check.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(session.document().activeMeasurements()->size(), 1u);

    ViewerPageEnv::whenModal<QMessageBox>([](QMessageBox* box) {
        box->findChild<QPushButton*>(QStringLiteral("pv.clearMeasurements.confirm"))->click();
    });
    session.quantities().clearAllMeasurementsForCurrentPlan();
    // The list may empty only after the call has returned, hence the wait of up to five seconds
    // before message and undo are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.document().activeMeasurements()->empty(); }, 5000));
    EXPECT_EQ(ViewerPageEnv::snackText(*page), QStringLiteral("1 Messung gelöscht. Rückgängig mit Strg+Z."));
    QTest::keyClick(page.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ViewerPageEnv::idsOf(session.document().activeMeasurements()), QStringList{QStringLiteral("m1")});
}
