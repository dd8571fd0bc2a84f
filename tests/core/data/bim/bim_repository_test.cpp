#include "core/data/bim/bim_repository.h"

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
