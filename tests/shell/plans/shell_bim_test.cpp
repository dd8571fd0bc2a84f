#include "modules.h"
#include "shell/plans/shell_bim.h"
#include "shell/shell_file_dialogs.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/cad/cad_services.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

BimRoomProposal space(const char* id, const char* number, const char* name)
{
    return BimRoomProposal{QString::fromUtf8(id), QString::fromUtf8(number), QString::fromUtf8(name)};
}

BimStructureProposal modelA()
{
    BimStructureProposal proposal;
    proposal.modelId = QStringLiteral("m-1");
    proposal.buildingCode = QStringLiteral("A");
    proposal.buildingName = QStringLiteral("Haus A");
    proposal.levels = {
        BimLevelProposal{{QStringLiteral("s-eg")},
                         QStringLiteral("EG"),
                         QStringLiteral("EG"),
                         {space("sp-1", "0.01", "Wohnen"), space("sp-2", " 0.02 ", "Küche")}},
        BimLevelProposal{{QStringLiteral("s-og"), QStringLiteral("s-og2")},
                         QStringLiteral("OG"),
                         QStringLiteral("OG"),
                         {space("sp-3", "", "Bad"), space("sp-4", "1.01", "Zimmer"), space("sp-5", "101", "")}},
    };
    return proposal;
}

// A structure as the user typed it: "Gebäude A" with "Erdgeschoss" holding room "001".
ProjectStructure existing()
{
    RoomInfo room;
    room.id = QStringLiteral("r-old");
    room.number = QStringLiteral("001");
    room.name = QStringLiteral("Wohnzimmer");
    return ProjectStructure(QStringLiteral("p-1"),
                            {BuildingInfo(QStringLiteral("b-1"), QStringLiteral("GA"), QStringLiteral("Gebäude A"),
                                          {LevelInfo(QStringLiteral("l-eg"), QStringLiteral("E0"),
                                                     QStringLiteral("Erdgeschoss"), {room})})});
}

} // namespace

TEST(ShellBim, ModelStructureIsMatchedByNameKeyAndOnlyWhatIsMissingIsAdded)
{
    ProjectStructure structure = existing();
    const BimStructureResult first = ShellBim::mergeStructure(structure, modelA());
    ASSERT_EQ(structure.buildings.size(), 1); // "Haus A" and "Gebäude A" are both "hausa"
    const BuildingInfo& house = structure.buildings[0];
    EXPECT_EQ(house.name, "Gebäude A");
    ASSERT_EQ(house.levels.size(), 2);
    EXPECT_EQ(house.levels[0].name, "Erdgeschoss"); // EG matched, not renamed
    EXPECT_TRUE(house.levels[1].id.startsWith("level-"));
    EXPECT_EQ(house.levels[1].code, "OG");

    // 0.01 is room 001; 0.02 is new and keeps its trimmed number; a space without number is
    // named and numbered after its name; 1.01 and 101 are one room.
    const QList<RoomInfo>& eg = house.levels[0].rooms;
    ASSERT_EQ(eg.size(), 2);
    EXPECT_EQ(eg[0].name, "Wohnzimmer");
    EXPECT_EQ(eg[1].number, "0.02");
    EXPECT_EQ(eg[1].name, "Küche");
    EXPECT_FALSE(eg[1].area.has_value());
    const QList<RoomInfo>& og = house.levels[1].rooms;
    ASSERT_EQ(og.size(), 2);
    EXPECT_EQ(og[0].number, "Bad");
    EXPECT_EQ(og[0].name, "Bad");
    EXPECT_EQ(og[1].number, "1.01");

    EXPECT_EQ(first.levelIds.value("s-eg"), "l-eg");
    EXPECT_EQ(first.levelIds.value("s-og"), house.levels[1].id);
    EXPECT_EQ(first.levelIds.value("s-og2"), house.levels[1].id);
    EXPECT_EQ(first.roomIds.value("sp-1"), "r-old");
    EXPECT_EQ(first.roomIds.value("sp-5"), og[1].id);
    EXPECT_EQ(first.message, "Projektstruktur: 1 Geschoss neu, 3 Räume neu, 1 Geschosse und 2 Räume verknüpft.");

    // The same model again adds nothing and links everything.
    const BimStructureResult second = ShellBim::mergeStructure(structure, modelA());
    EXPECT_EQ(second.message, "Projektstruktur: 0 Geschosse neu, 0 Räume neu, 2 Geschosse und 5 Räume verknüpft.");
    EXPECT_EQ(second.roomIds, first.roomIds);
    EXPECT_EQ(second.levelIds, first.levelIds);
}

TEST(ShellBim, WithoutBuildingCodeTheHouseIsCalledGesamt)
{
    BimStructureProposal proposal = modelA();
    proposal.buildingCode.clear();
    proposal.buildingName.clear();
    proposal.levels.resize(1);
    ProjectStructure structure(QStringLiteral("p-1"));
    const BimStructureResult result = ShellBim::mergeStructure(structure, proposal);
    ASSERT_EQ(structure.buildings.size(), 1);
    EXPECT_EQ(structure.buildings[0].code, "Gesamt");
    EXPECT_EQ(structure.buildings[0].name, "Gesamt");
    EXPECT_TRUE(structure.buildings[0].id.startsWith("building-"));
    EXPECT_EQ(
        result.message,
        "Projektstruktur: Haus „Gesamt“ angelegt, 1 Geschoss neu, 2 Räume neu, 0 Geschosse und 0 Räume verknüpft.");
}

TEST(ShellBim, ApplyingOnTheShellSavesTheStructureOfTheGivenProject)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));
    const QString projectId = state.projects.last().id;
    const BimStructureResult result = ShellBim::applyBimStructure(state, projectId, modelA());
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(result.roomIds.size(), 5);
    ZarnAsync::waitForIdle();
    const QString stored = QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile()));
    EXPECT_TRUE(stored.contains(result.roomIds.value("sp-4")));
    EXPECT_TRUE(ShellBim::cadCacheDir().endsWith("cache/dwg"));
}

TEST(ShellBim, TheModelsPageGetsTheActiveProjectAndAppliesToTheProjectItWasBuiltFor)
{
    freshStart();
    ShellModuleRegistry modules = ShellModules::standard();
    std::optional<BimPageInputs> given;
    ShellModuleDescriptor models = *modules.find(14);
    models.page = ShellBim::modelsPage([&](const BimPageInputs& inputs) -> QWidget* {
        given = inputs;
        return new QWidget;
    });
    modules.add(models);
    ZarnovaShellState state(std::move(modules));
    const ProjectInfo shown = state.projects.last();
    state.activeProjectId = shown.id;
    std::unique_ptr<QWidget> page(state.modules().page(state, 14));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->key, "bim.page." + shown.id);
    EXPECT_EQ(given->projectNumber, shown.number);

    state.activeProjectId = state.projects.first().id;
    EXPECT_EQ(given->onApplyStructure(modelA()).roomIds.size(), 5);
    EXPECT_EQ(state.structureFor(shown.id).buildings.size(), 1);
    EXPECT_TRUE(state.structureFor(state.projects.first().id).buildings.isEmpty());
    ZarnAsync::waitForIdle();
}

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
        void open(QObject*, const QString& cache, const QString& drawing, const std::optional<QString>& pdfPath,
                  const QString&, std::function<void()> closed) override
        {
            opened << cache << drawing << pdfPath.value_or("-");
            closed();
        }
    } viewer;
    CadPlanMatch::setInstance(&match);
    CadViewer::setInstance(&viewer);
    ShellBim::openPlanCad(state, pdf);
    CadPlanMatch::setInstance(nullptr);
    CadViewer::setInstance(nullptr);
    EXPECT_EQ(viewer.opened, (QStringList{ShellBim::cadCacheDir(), pdf + ".dwg", pdf}));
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
