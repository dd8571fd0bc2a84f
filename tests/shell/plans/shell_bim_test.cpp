#include "modules.h"
#include "shell/plans/shell_bim.h"
#include "shell/shell_file_dialogs.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/cad/cad_services.h"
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
    EXPECT_EQ(snacks, QStringList(2, "Die PDF-Datei dieses Plans ist nicht erreichbar."));

    // No drawing beside an existing PDF (no shell widget here, so the lasting message is a snack).
    const QString pdf = ZarnTestEnv::freshDir() + "/A-101.pdf";
    writeFile(pdf, "%PDF-1.4");
    ShellBim::openPlanCad(state, pdf);
    ASSERT_EQ(snacks.size(), 3);
    EXPECT_EQ(snacks[2], "Keine DWG/DXF mit derselben Plannummer im Ordner des Plans gefunden.");

    // With a matching drawing the viewer opens with the PDF beside it.
    struct Match : CadPlanMatch {
        std::optional<QString> find(const QString& path) const override { return path + ".dwg"; }
    } match;
    struct Viewer : CadViewer {
        QStringList opened;
        void open(QWidget*, const QString& cache, const QString& drawing, const std::optional<QString>& pdfPath,
                  const QString&, std::function<void()> closed) override
        {
            opened << cache << drawing << pdfPath.value_or("-");
            closed();
        }
    };
    const auto viewer = std::make_shared<Viewer>();
    state.services().provide<CadViewer>(viewer);
    CadPlanMatch::setInstance(&match);
    ShellBim::openPlanCad(state, pdf);
    CadPlanMatch::setInstance(nullptr);
    EXPECT_EQ(viewer->opened, (QStringList{ShellBim::cadCacheDir(), pdf + ".dwg", pdf}));
}

TEST(ShellBim, WithoutTheDrawingViewerNoFileIsAskedFor)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    EXPECT_NE(state.services().find<CadViewer>(), nullptr);
    state.services().withdraw<CadViewer>();
    QStringList snacks;
    QObject::connect(&state, &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    const std::shared_ptr<AnsweredFilePicks> picks = AnsweredFilePicks::install({QStringLiteral("/tmp/plan.dwg")});
    ShellBim::pickCadFile(state);
    bool closed = false;
    ShellBim::openCadFile(state, QDir::temp().filePath("zarnova-plan.dwg"), std::nullopt, [&] { closed = true; });
    picks->uninstall();
    EXPECT_TRUE(picks->requests.isEmpty());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(snacks.isEmpty());
}
