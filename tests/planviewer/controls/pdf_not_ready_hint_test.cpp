#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/pdf_area.h"
#include "support/test_env.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct HintCase {
    const char* name;
    bool brokenViewer; // a viewer on a file that is no PDF, else none attached yet
    bool offered;
};

class PdfNotReadyHintTest : public testing::TestWithParam<HintCase> {};

// "Plan neu laden" is offered for a viewer that is still not ready, never over the text of a
// viewer that could not open its file.
TEST_P(PdfNotReadyHintTest, OffersTheReloadOnlyWhereItCanHelp)
{
    ZarnTestEnv::freshAppData();
    QWidget area;
    area.resize(600, 400);
    PdfViewerController controller;
    std::unique_ptr<PdfViewerWidget> viewer;
    if (GetParam().brokenViewer) {
        const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/Grundriss.pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Das ist keine PDF-Datei.");
        file.close();
        viewer = std::make_unique<PdfViewerWidget>(&area);
        viewer->setController(&controller);
        ASSERT_FALSE(viewer->openFile(path));
        ASSERT_FALSE(viewer->loadError().isEmpty());
        viewer->resize(area.size());
    }
    int reloads = 0;
    PdfNotReadyHint hint(
        controller, [&reloads] { ++reloads; }, &area);
    hint.resize(area.size());
    area.show();
    // The offer's delay, run at once.
    auto* delay = hint.findChild<QTimer*>();
    ASSERT_NE(delay, nullptr);
    delay->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delay->isActive(); }, 10000));
    QCoreApplication::processEvents();

    EXPECT_EQ(hint.offerShown(), GetParam().offered);
    auto* reload = hint.findChild<QPushButton*>(QStringLiteral("pv.pdf.reload"));
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->isVisible(), GetParam().offered);
    // Without the card the hint takes no clicks from the viewer below.
    EXPECT_EQ(hint.testAttribute(Qt::WA_TransparentForMouseEvents), !GetParam().offered);
    if (GetParam().offered) {
        QTest::mouseClick(reload, Qt::LeftButton);
        EXPECT_EQ(reloads, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfNotReadyHintTest,
                         testing::Values(HintCase{"ViewerNotReady", false, true}, HintCase{"FileIsNoPdf", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
