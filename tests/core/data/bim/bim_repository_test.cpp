#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_connection.h"
#include "support/database_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(BimRepository, DisciplineAndBuildingOfModelFiles)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"P1-AR-MODEL-A-EG-01-00.ifc", "Architektur", "A"},
        {"C:\\Modelle\\P1-HLKSE-REV-B.ifc", "Haustechnik", ""},
        {"P1-XX-PLAN-A.ifc", "Sonstige", ""},
        {"AR-PLAN-01.ifc", "Architektur", ""},
        {"PLAN-AR-01.ifc", "Sonstige", ""},
        {"AR-PLAN.ifc", "Sonstige", ""},
        {"P1-AR-MODEL-T-EG.ifc", "Architektur", ""},
        {"/projekt/02 Statik/Modell.ifc", "Tragwerk", ""},
        {"/projekt/Brandschutz/Modell.ifc", "Sonstige", ""},
        {"Haus A.ifc", "Architektur", "A"},
        {"Haus_b Tragwerk.ifc", "Tragwerk", "B"},
        {"HAUS-AB.ifc", "Sonstige", ""},
        {"Nord_FAS_West.ifc", "Fassade", ""},
        {"Modell.ifc", "Sonstige", ""},
    };
    for (const auto& [path, discipline, building] : cases) {
        EXPECT_EQ(BimRepository::disciplineFor(QString::fromUtf8(path)), QString::fromUtf8(discipline)) << path;
        EXPECT_EQ(BimRepository::buildingFor(QString::fromUtf8(path)), QString::fromUtf8(building)) << path;
    }
}

namespace {

using BimModels = ZarnDatabaseFixture;

void insertModel(const QString& id, const QString& project, const QString& building, const QString& discipline,
                 const QString& name, const QVariant& deletedAt = {})
{
    ZarnTestDatabase::insertRow(ZarnDatabase::instance().database(), QStringLiteral("bim_models"),
                                {{"id", id},
                                 {"project_id", project},
                                 {"building", building},
                                 {"discipline", discipline},
                                 {"name", name},
                                 {"file_path", QStringLiteral("C:\\Modelle\\") + name + QStringLiteral(".ifc")},
                                 {"deleted_at", deletedAt}});
}

} // namespace

TEST_F(BimModels, LiveModelsOfTheProjectByBuildingDisciplineAndName)
{
    insertModel("m1", "p1", "B", "Architektur", "Haus B");
    insertModel("m2", "p1", "A", "Tragwerk", "Statik A");
    insertModel("m3", "p1", "A", "Architektur", "Zimmer");
    insertModel("m4", "p1", "A", "Architektur", "Anbau");
    insertModel("m5", "p1", "A", "Architektur", "Alt", "2026-01-01T00:00:00");
    insertModel("m6", "p2", "A", "Architektur", "Fremd");

    QStringList ids;
    for (const BimModelRecord& model : BimRepository().models("p1"))
        ids << model.id;
    EXPECT_EQ(ids, (QStringList{"m4", "m3", "m2", "m1"}));
    EXPECT_TRUE(BimRepository().models("p3").isEmpty());
}

TEST_F(BimModels, RecordReadsMissingValuesAsEmptyAndKnowsItsFile)
{
    const BimModelRecord bare = BimModelRecord::fromRow(ZarnRow{{"id", "m1"}, {"storey_count", QVariant()}});
    EXPECT_EQ(bare.id, "m1");
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(bare.storeyCount, 0);
    EXPECT_FALSE(bare.fileExists());

    const QString folder = ZarnTestEnv::freshDir();
    BimModelRecord model;
    model.filePath = folder + QStringLiteral("/Haus A.ifc");
    EXPECT_EQ(model.fileName(), "Haus A.ifc");
    EXPECT_FALSE(model.fileExists());
    QFile file(model.filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(model.fileExists());
    model.filePath = QStringLiteral("C:\\Modelle\\Haus B.ifc");
    EXPECT_EQ(model.fileName(), "Haus B.ifc");
}
