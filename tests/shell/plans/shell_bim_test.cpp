#include "modules.h"
#include "shell/plans/shell_bim.h"
#include "shell/shell_file_dialogs.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/cad/cad_services.h"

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
    writeFile(dir + "/A 102-1 Schnitt.dwg", "x");
    ShellBim::openPlanCad(state, plan);
    ASSERT_EQ(snacks.size(), 4);
    EXPECT_EQ(snacks[3], "Das Öffnen von DWG/DXF-Zeichnungen ist in Vorbereitung.");
    EXPECT_TRUE(logText().contains("drawing not opened: " + drawing)) << logText().toStdString();

    struct Viewer : CadViewer {
        QStringList opened;
        void open(QObject*, const QString& cache, const QString& drawing, const std::optional<QString>& pdfPath,
                  const QString&, std::function<void()> closed) override
        {
            opened << cache << drawing << pdfPath.value_or("-");
            closed();
        }
    } viewer;
    CadViewer::setInstance(&viewer);
    ShellBim::openPlanCad(state, plan);
    CadViewer::setInstance(nullptr);
    EXPECT_EQ(viewer.opened, (QStringList{ShellBim::cadCacheDir(), drawing, plan}));
}

TEST(ShellBim, WithoutTheDrawingViewerNoFileIsAskedForAndTheUserIsTold)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QStringList snacks;
    QObject::connect(&state, &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    const std::shared_ptr<AnsweredFilePicks> picks = AnsweredFilePicks::install({QStringLiteral("/tmp/plan.dwg")});
    ShellBim::pickCadFile(state);
    ShellBim::openCadFile(state, QDir::temp().filePath("zarnova-plan.dwg"));
    picks->uninstall();
    EXPECT_TRUE(picks->requests.isEmpty());
    EXPECT_EQ(snacks, QStringList(2, "Das Öffnen von DWG/DXF-Zeichnungen ist in Vorbereitung."));
}
