/*
 * Checks how a project folder is scanned and which models count as the newest. Some tests write a
 * throwaway directory tree and pass it through the scan; others feed hand-made model lists or
 * literal strings straight to the selection and text helpers. File times are offsets in minutes
 * from one fixed base time, so which model is newer does not depend on when the tests run.
 */
#include "core/projects/project_folder_scan.h"

#include "core/util/zarn_error.h"
#include "support/file_tree.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QDateTime baseTime(QDate(2024, 5, 1), QTime(12, 0));

// Negative minutes make a file older than the base time. An empty path from the helper means the
// file was not written; that is recorded as a failure, but the test goes on.
QString put(const QString& root, const QString& relative, int minutes = 0, qsizetype size = 10)
{
    const QString path = ZarnTestFiles::put(root, relative, baseTime.addSecs(60 * minutes), size);
    EXPECT_FALSE(path.isEmpty()) << relative.toStdString();
    return path;
}

// Building and discipline are the same for each model, so the models compete with each other. The
// flag does not change the date, which comes from the minutes either way.
FolderModel model(const char* path, int minutes, qint64 size, bool datedByName = false)
{
    FolderModel m;
    m.path = QString::fromUtf8(path);
    m.building = QStringLiteral("B");
    m.discipline = QStringLiteral("Tragwerk");
    m.date = baseTime.addSecs(60 * minutes);
    m.size = size;
    m.datedByName = datedByName;
    return m;
}

QStringList fileNames(const std::vector<FolderModel>& models)
{
    QStringList names;
    for (const FolderModel& m : models)
        names.append(m.fileName());
    return names;
}

} // namespace

TEST(ProjectFolderScan, CountsDrawingsWithoutModels)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("project"));
    // Indexes 0, 3, 6 and 9 go into the subfolder Alt, and even indexes get an upper-case
    // extension. The count of 12 therefore needs both recursion and a case-blind match.
    for (int i = 0; i < 12; ++i)
        put(root, QStringLiteral("%1/plan %2.%3")
                      .arg(QString::fromUtf8(i % 3 ? "Pläne" : "Pläne/Alt"))
                      .arg(i)
                      .arg(QLatin1String(i % 2 ? "pdf" : "PDF")));
    for (int i = 0; i < 3; ++i)
        put(root, QStringLiteral("CAD/z%1.dwg").arg(i));
    put(root, QStringLiteral("CAD/a.DXF"));
    put(root, QStringLiteral("b.dxf"));
    put(root, QStringLiteral("notiz.txt"));
    const ProjectFolderContent content = ProjectFolderScan::scan(root);
    EXPECT_EQ(content.root, root);
    EXPECT_EQ(content.pdfCount, 12);
    EXPECT_EQ(content.dwgCount, 3);
    EXPECT_EQ(content.dxfCount, 2);
    EXPECT_TRUE(content.models.empty());
    EXPECT_TRUE(content.buildings().isEmpty());
    EXPECT_TRUE(content.newestModels().empty());

    // A missing folder must throw; an empty result would look like a folder without drawings.
    EXPECT_THROW(ProjectFolderScan::scan(QDir(root).filePath("weg")), ZarnError);
}

TEST(ProjectFolderScan, NamedModelsKeepTheNewestNamedDate)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("models"));
    put(root, QStringLiteral("IFC/P1-AR-MODEL-A-01.03.2024.ifc"), 0);
    // This is the oldest file on disk, one hour before the base time, yet it must win because its
    // name carries the latest date.
    put(root, QStringLiteral("IFC/alt/P1-AR-MODEL-A-15.06.2024.IFC"), -60, 20);
    // Newest on disk, but without a date in its name.
    put(root, QStringLiteral("IFC/P1-AR-MODEL-A.ifc"), 600);
    put(root, QStringLiteral("Statik/Haus_c Decken.ifc"), 5, 30);
    const ProjectFolderContent content = ProjectFolderScan::scan(root);
    ASSERT_EQ(content.models.size(), 4u);
    for (const FolderModel& m : content.models) {
        if (m.fileName() == QLatin1String("P1-AR-MODEL-A-15.06.2024.IFC")) {
            EXPECT_TRUE(m.datedByName);
            EXPECT_EQ(m.date, QDateTime(QDate(2024, 6, 15), QTime(0, 0)));
            EXPECT_EQ(m.building, QStringLiteral("A"));
            EXPECT_EQ(m.discipline, QStringLiteral("Architektur"));
            EXPECT_EQ(m.size, 20);
            // The key drops the date, so differently dated files of one model fall into the same
            // group.
            EXPECT_EQ(m.key(), QStringLiteral("P1-AR-MODEL-A"));
        } else if (m.fileName() == QLatin1String("Haus_c Decken.ifc")) {
            EXPECT_FALSE(m.datedByName);
            EXPECT_EQ(m.date, baseTime.addSecs(300));
            EXPECT_EQ(m.building, QStringLiteral("C"));
            EXPECT_EQ(m.discipline, QStringLiteral("Tragwerk"));
            EXPECT_EQ(m.key(), QStringLiteral("C|Tragwerk"));
        }
    }
    EXPECT_EQ(content.buildings(), (QStringList{"A", "C"}));
    // Four models shrink to two because the three P1 files count as one. The comparison also fixes
    // the order of the result.
    EXPECT_EQ(fileNames(content.newestModels()), (QStringList{"Haus_c Decken.ifc", "P1-AR-MODEL-A-15.06.2024.IFC"}));
}

TEST(ProjectFolderScan, NewestModelRules)
{
    const auto newest = [](std::vector<FolderModel> models) {
        ProjectFolderContent content;
        content.models = std::move(models);
        return fileNames(content.newestModels());
    };
    // Undated models of one house and discipline: the later time, then the larger file.
    EXPECT_EQ(newest({model("a/1.ifc", 10, 5), model("a/2.ifc", 20, 1)}), QStringList{"2.ifc"});
    // The next two cases swap the sizes at equal times, so position in the list cannot decide the
    // winner.
    EXPECT_EQ(newest({model("a/1.ifc", 10, 5), model("a/2.ifc", 10, 1)}), QStringList{"1.ifc"});
    EXPECT_EQ(newest({model("a/1.ifc", 10, 1), model("a/2.ifc", 10, 5)}), QStringList{"2.ifc"});
    // Dated by name always wins over dated by file time, in either order.
    EXPECT_EQ(newest({model("a/1.ifc", 0, 1, true), model("a/2.ifc", 99, 9)}), QStringList{"1.ifc"});
    EXPECT_EQ(newest({model("a/1.ifc", 99, 9), model("a/2.ifc", 0, 1, true)}), QStringList{"2.ifc"});
}

TEST(ProjectFolderScan, DatesInFileNames)
{
    // Dates read as day, month, year. A day up to 31 that the month lacks rolls over: 31.02.2024
    // is two days past 29 February, so 2 March. Day 0, day 32, month 13 and the year 1999 give no
    // date.
    const std::pair<const char*, QDate> cases[] = {
        {"P1-AR-MODEL-A-01.03.2024_15.06.2024.ifc", QDate(2024, 6, 15)},
        {"m_5-6-2031.ifc", QDate(2031, 6, 5)},
        {"31.02.2024.ifc", QDate(2024, 3, 2)},
        {"31.04.2023.ifc", QDate(2023, 5, 1)},
        {"32.01.2024.ifc", QDate()},
        {"10.13.2024.ifc", QDate()},
        {"00.01.2024.ifc", QDate()},
        {"10.05.1999.ifc", QDate()},
        {"modell.ifc", QDate()},
    };
    for (const auto& [name, date] : cases)
        EXPECT_EQ(ProjectFolderScan::dateFromName(QString::fromUtf8(name)).value_or(QDate()), date) << name;
}

TEST(ProjectFolderScan, LocationsAndProjectNames)
{
    // A place needs a postal code before it: a bare town gives nothing, and neither does a number
    // between ordinary words.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"9494 Schaan", "Schaan", "LI", "Schaan, Liechtenstein"},
        {"Musterstrasse 1, 6020 Innsbruck, Österreich", "Innsbruck", "AT", "Innsbruck, Österreich"},
        {"Umbau A-6900 Bregenz", "Bregenz", "AT", "Bregenz, Österreich"},
        {"8000 Zürich", "Zürich", "CH", "Zürich, Schweiz"},
        {"10115 Berlin", "Berlin", "DE", "Berlin, Deutschland"},
        {"Neubau; 80331 München (Bogenhausen)", "München", "DE", "München, Deutschland"},
        {"Zürich", "", "", ""},
        {"Haus 1234 Nord", "", "", ""},
    };
    for (const auto& [text, place, country, label] : cases) {
        const std::optional<FolderLocation> found = ProjectFolderScan::location(QString::fromUtf8(text));
        EXPECT_EQ(found ? found->place : QString(), QString::fromUtf8(place)) << text;
        EXPECT_EQ(found ? found->country : QString(), QString::fromUtf8(country)) << text;
        EXPECT_EQ(found ? found->label() : QString(), QString::fromUtf8(label)) << text;
    }
    EXPECT_EQ((FolderLocation{QStringLiteral("Paris"), QStringLiteral("FR")}).label(), QStringLiteral("Paris"));

    // The two-letter prefix is cut only in upper case and before a space, so "HBX" and "hb" stay.
    // Text from the comma on is dropped.
    const std::pair<const char*, const char*> names[] = {
        {"HB Schulhaus Nord, Umbau", "Schulhaus Nord"},
        {"NB  Halle", "Halle"},
        {"HBX Lager, 2024", "HBX Lager"},
        {"hb Turm", "hb Turm"},
    };
    for (const auto& [folder, name] : names)
        EXPECT_EQ(ProjectFolderScan::projectName(QString::fromUtf8(folder)), QString::fromUtf8(name)) << folder;
}
