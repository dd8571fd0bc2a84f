/*
 * Checks how a plan's PDF leads to its drawing and how the drawing reaches the CadViewer service.
 * The plan's folder is searched for a drawing with the same number, and what is found goes to the
 * viewer registered in the state. Dead ends show as snack messages or log lines, which the tests
 * collect, and the viewer is withdrawn or replaced to reach both outcomes.
 */
#include "modules.h"
#include "shell/plans/shell_bim.h"
#include "shell/shell_file_dialogs.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "shell/services/cad_viewer.h"
#include "shell/shell_module_registry.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ShellTest;

TEST(ShellBim, PlanDrawingMessages)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QStringList snacks;
    QObject::connect(&state, &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    ShellBim::openPlanCad(state, std::nullopt);
    ShellBim::openPlanCad(state, QDir::temp().filePath("zarnova-missing-plan.pdf"));
    // A plan without a path and a path to a missing file get the same message, once per call.
    EXPECT_EQ(snacks, QStringList(2, "Die PDF-Datei dieses Plans ist nicht erreichbar."));

    // No drawing beside an existing PDF (no shell widget here, so the lasting message is a snack).
    const QString pdf = ZarnTestEnv::freshDir() + "/A-101.pdf";
    writeFile(pdf, "%PDF-1.4");
    ShellBim::openPlanCad(state, pdf);
    ASSERT_EQ(snacks.size(), 3);
    EXPECT_EQ(snacks[2], "Keine DWG/DXF mit derselben Plannummer im Ordner des Plans gefunden.");

    // A drawing of the same plan number beside the PDF: without a viewer the log names it, with
    // one the viewer opens it with the PDF beside it.
    const QString dir = ZarnTestEnv::freshDir();
    const QString plan = dir + "/A 101-1 Grundriss.pdf";
    const QString drawing = dir + "/A101.01_Grundriss.dxf";
    writeFile(plan, "%PDF-1.4");
    writeFile(drawing, "0\nEOF\n");
    // A drawing of another number in the same folder, which must be passed over.
    writeFile(dir + "/A 102-1 Schnitt.dwg", "x");
    // The standard modules bring a viewer, so it has to be taken away first.
    state.services().withdraw<CadViewer>();
    ShellBim::openPlanCad(state, plan);
    EXPECT_EQ(snacks.size(), 3);
    EXPECT_TRUE(logText().contains("drawing not opened: " + drawing)) << logText().toStdString();

    struct Viewer : CadViewer {
        QStringList opened;
        void open(QWidget*, const QString& cache, const QString& drawing, const std::optional<QString>& pdfPath,
                  const QString&, std::function<void()> closed) override
        {
            // Calls `closed` straight away, so the caller must hand over a callable function even
            // when it waits for nothing.
            opened << cache << drawing << pdfPath.value_or("-");
            closed();
        }
    };
    const auto viewer = std::make_shared<Viewer>();
    state.services().provide<CadViewer>(viewer);
    ShellBim::openPlanCad(state, plan);
    EXPECT_EQ(viewer->opened, (QStringList{ShellBim::cadCacheDir(), drawing, plan}));
}

TEST(ShellBim, WithoutTheDrawingViewerNoFileIsAskedFor)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    EXPECT_NE(state.services().find<CadViewer>(), nullptr);
    state.services().withdraw<CadViewer>();
    QStringList snacks;
    QObject::connect(&state, &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    // Would answer a file dialog with this path and record the request, so an empty list proves
    // that none was opened.
    const std::shared_ptr<AnsweredFilePicks> picks = AnsweredFilePicks::install({QStringLiteral("/tmp/plan.dwg")});
    ShellBim::pickCadFile(state);
    bool closed = false;
    ShellBim::openCadFile(state, QDir::temp().filePath("zarnova-plan.dwg"), std::nullopt, [&] { closed = true; });
    picks->uninstall();
    EXPECT_TRUE(picks->requests.isEmpty());
    // The callback runs although nothing was opened, so a caller waiting for the end is not left
    // hanging.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(snacks.isEmpty());
}
