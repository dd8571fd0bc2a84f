/*
 * Runs the reference suite on an empty folder, a missing one and one filled by ReferenceFixture,
 * and checks the facts, errors and result files. Work is reported through callbacks, so the tests
 * keep the event loop turning until the final callback has come, and look at the results only
 * after that. A run yields fourteen results in a fixed order, and tests pick them by position:
 * entry 12 is the DWG and entry 13 the count of plan names. Further tests cover the choice of
 * folder, the mesh cache and the import of models into the database.
 */
#include "core/data/bim/bim_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/testing/reference_suite.h"
#include "core/testing/reference_work.h"
#include "support/database_fixture.h"
#include "support/reference_fixture.h"
#include "support/saved_env.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ReferenceSuiteTest : public ZarnDatabaseFixture {
protected:
    // Turns the asynchronous run into a blocking call. The optional tells a run that has not
    // finished from one that finished with an empty list, and the results reported singly must
    // match the final list in number.
    QList<ReferenceResult> runAll(const QString& root)
    {
        QList<ReferenceResult> seen;
        std::optional<QList<ReferenceResult>> all;
        ReferenceSuite::run(
            &context, root, [&](const ReferenceResult& r) { seen.append(r); },
            [&](const QList<ReferenceResult>& results) { all = results; });
        // Waiting this way processes events, so callbacks can arrive on this thread, for up to 120
        // seconds. EXPECT with value_or is used because ASSERT cannot leave a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return all.has_value(); }, 120000));
        EXPECT_EQ(seen.size(), all.value_or(QList<ReferenceResult>()).size());
        return all.value_or(QList<ReferenceResult>());
    }

    static ordered_json readJson(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return ZarnJson::parse(file.readAll());
    }

    // A member, so it lives through the whole test and outlasts each run that is handed a pointer
    // to it.
    QObject context;
};

TEST_F(ReferenceSuiteTest, AnEmptyFolderFailsTheFilesAndCountsNoPlanNames)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("leer"));
    const QList<ReferenceResult> results = runAll(root);
    ASSERT_EQ(results.size(), 14);
    // These cases each need a file that is not there. The last case reads the folder itself, which
    // exists, so zero plan names are a valid result and not an error.
    for (qsizetype i = 0; i < 13; ++i) {
        EXPECT_FALSE(results[i].ok) << results[i].referenceCase.id().toStdString();
        EXPECT_FALSE(results[i].error.isEmpty());
        // A failed case still has a facts object, empty instead of null, so readers of the JSON
        // find the same type in both outcomes.
        EXPECT_EQ(results[i].toJson()["facts"], ordered_json::object());
    }
    const ReferenceResult& names = results[13];
    EXPECT_EQ(names.referenceCase.id(), QStringLiteral("pdfnames:."));
    ASSERT_TRUE(names.ok) << names.error.toStdString();
    EXPECT_EQ(names.facts,
              (ordered_json{{"pdfs", 0}, {"numbered", 0}, {"withLevel", 0}, {"withBuilding", 0}, {"disciplines", ""}}));
    EXPECT_FALSE(names.toJson().contains("error"));

    // Two files come back: the first holds the facts of successful cases keyed by their id, the
    // second every result, with an error entry for those that failed.
    const QStringList files = ReferenceSuite::writeFiles(service().dataDirectory(), results);
    EXPECT_EQ(files[0], service().dataDirectory() + QStringLiteral("/logs/reference_expected.json"));
    const ordered_json expected = readJson(files[0]);
    EXPECT_EQ(expected.size(), 1u);
    EXPECT_TRUE(expected.contains("pdfnames:."));
    const ordered_json all = readJson(files[1]);
    ASSERT_EQ(all.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_EQ(all[i].contains("error"), i < 13) << i;
    // Indented by two spaces.
    EXPECT_TRUE(ReferenceSuite::expectedJson(results).startsWith(QStringLiteral("{\n  \"pdfnames:.\": {\n    ")));
}

TEST_F(ReferenceSuiteTest, AMissingFolderFailsEveryCaseAndTheFilesStillHoldThem)
{
    // The subfolder "fehlt" is never created, so the plan name case fails as well, in contrast to
    // the empty folder above.
    const QList<ReferenceResult> results =
        runAll(ZarnTestEnv::freshDir(QStringLiteral("r")) + QStringLiteral("/fehlt"));
    ASSERT_EQ(results.size(), 14);
    for (const ReferenceResult& r : results)
        EXPECT_FALSE(r.ok) << r.referenceCase.id().toStdString();
    EXPECT_TRUE(results[12].error.startsWith(QStringLiteral("Datei fehlt: "))) << results[12].error.toStdString();
    // With no successful case the expected facts are an empty object, written without line breaks,
    // while the second file still lists all fourteen failures.
    EXPECT_EQ(ReferenceSuite::expectedJson(results), QStringLiteral("{}"));
    const QStringList files = ReferenceSuite::writeFiles(service().dataDirectory(), results);
    EXPECT_EQ(readJson(files[0]), ordered_json::object());
    EXPECT_EQ(readJson(files[1]).size(), 14u);
}

TEST_F(ReferenceSuiteTest, TheStandInsPassEveryCaseWithTheirFacts)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("referenz"));
    ReferenceFixture::writeAll(root);
    const QList<ReferenceResult> results = runAll(root);
    ASSERT_EQ(results.size(), 14);
    // The keys are kept in vectors because their order is checked too: ordered_json iterates in
    // the order of insertion, which is also the order in the written file.
    const std::map<QString, std::vector<std::string>> keys{
        {QStringLiteral("ifc"),
         {"schema", "application", "project", "buildings", "storeys", "storeyNames", "spaces", "elements",
          "withProperties", "topTypes", "lengthUnit"}},
        {QStringLiteral("dxf"), {"version", "units", "layers", "polylines", "points", "texts", "entities", "extent"}},
        {QStringLiteral("dwg"), {"version", "bytes"}},
        {QStringLiteral("pdfnames"), {"pdfs", "numbered", "withLevel", "withBuilding", "disciplines"}},
    };
    for (const ReferenceResult& r : results) {
        ASSERT_TRUE(r.ok) << r.referenceCase.id().toStdString() << ": " << r.error.toStdString();
        std::vector<std::string> got;
        for (auto it = r.facts.begin(); it != r.facts.end(); ++it)
            got.push_back(it.key());
        EXPECT_EQ(got, keys.at(r.referenceCase.kind)) << r.referenceCase.id().toStdString();
    }
    EXPECT_GT(results[0].facts["elements"].get<int>(), 0);
    EXPECT_EQ(results[12].facts["version"], ReferenceFixture::dwgVersion);
    EXPECT_EQ(results[13].facts["pdfs"], 12);
    // Counts the top-level entries: only their keys follow a line break and exactly two blanks, as
    // nested keys are indented further. One match per case gives 14.
    EXPECT_EQ(ReferenceSuite::expectedJson(results).count(QStringLiteral("\n  \"")), 14);

    // A DWG shorter than its version code gives the bytes it has.
    const QString dwg = ReferenceSuite::join(root, ReferenceSuite::cases()[12].path);
    QFile file(dwg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("AC10");
    // Closed before the case runs, so the four bytes are in the file and not in the buffer.
    file.close();
    const ReferenceResult shortDwg = ReferenceSuite::runCase(ReferenceSuite::cases()[12], root);
    ASSERT_TRUE(shortDwg.ok);
    EXPECT_EQ(shortDwg.facts, (ordered_json{{"version", "AC10"}, {"bytes", 4}}));
}

TEST_F(ReferenceSuiteTest, PathsReadTheSameWithEitherSeparatorAndUnknownKindsFail)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("referenz"));
    ReferenceFixture::writeAll(root);
    const ReferenceCase back = ReferenceSuite::cases()[9];
    ASSERT_TRUE(back.path.contains(QLatin1Char('\\')));
    // The path is copied first because replace works in place and the original case is still
    // needed.
    const ReferenceCase forward{back.kind, QString(back.path).replace(QLatin1Char('\\'), QLatin1Char('/'))};
    const ReferenceResult a = ReferenceSuite::runCase(back, root);
    const ReferenceResult b = ReferenceSuite::runCase(forward, root);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.facts, b.facts);
    EXPECT_EQ(back.displayName(), forward.displayName());
    // The name shown is the last part of the path, whichever separator the path uses.
    EXPECT_EQ(back.displayName(), QStringLiteral("QLT_Umgebung_Werkleitungen.dxf"));

    // The path "." names an existing folder, so the failure comes from the unknown kind and not
    // from something missing.
    const ReferenceResult odd = ReferenceSuite::runCase({QStringLiteral("step"), QStringLiteral(".")}, root);
    EXPECT_FALSE(odd.ok);
    EXPECT_EQ(odd.error, QStringLiteral("Unbekannte Art step"));
    EXPECT_EQ(odd.toJson()["error"], "Unbekannte Art step");
}

TEST_F(ReferenceSuiteTest, TheFolderComesFromTheEnvironmentThenTheSettingThenTheDataFolder)
{
    // The environment belongs to the whole process, so the variable is handed to this object
    // before the test changes it.
    ZarnSavedEnv env({"ZARNOVA_REFERENCE_DIR"});
    // Removed first, since a value set on the machine would hide the two fallbacks tested next.
    qunsetenv("ZARNOVA_REFERENCE_DIR");
    EXPECT_EQ(ReferenceSuite::defaultRoot(),
              QDir(service().dataDirectory()).filePath(QStringLiteral("Referenzdateien")));
    WorkspaceRepository(service()).write(ReferenceSuite::folderSetting, QStringLiteral("/srv/referenz"));
    EXPECT_EQ(ReferenceSuite::defaultRoot(), QStringLiteral("/srv/referenz"));
    // The setting written above is still stored, so this result shows that the environment takes
    // precedence over it.
    qputenv("ZARNOVA_REFERENCE_DIR", "/mnt/qlt");
    EXPECT_EQ(ReferenceSuite::defaultRoot(), QStringLiteral("/mnt/qlt"));
}

TEST_F(ReferenceSuiteTest, TheSecondMeshOfAFileComesFromTheCache)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("referenz"));
    ReferenceFixture::writeAll(root);
    const QStringList files = ReferenceWork::meshFiles(root);
    ASSERT_EQ(files.size(), 15);
    // Two of them, once more: the house A model stands first in both lists.
    const QStringList twice{files[0], files[1], files[6]};
    // The cache hit expected in the third line depends on this: the third entry has to be the same
    // file as the first.
    ASSERT_EQ(files[6], files[0]);
    QStringList lines;
    bool done = false;
    // The cache folder is fresh, so the first pass over a file cannot be answered from an earlier
    // run and has to report its element and triangle counts.
    ReferenceWork::testMeshes(
        &context, twice, ZarnTestEnv::freshDir(QStringLiteral("cache")), [&](const QStringList& l) { lines = l; },
        [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("QLT_A_ARC.ifc: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" Elemente, "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" Dreiecke, ")));
    // The repeated file is answered from the cache. Comparing the last part of both lines then
    // shows that the same file leads to the same key.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("QLT_A_ARC.ifc: aus Cache – "))) << lines[2].toStdString();
    // The same cache key after " · ".
    EXPECT_EQ(lines[0].section(QStringLiteral(" · "), -1), lines[2].section(QStringLiteral(" · "), -1));
}

TEST_F(ReferenceSuiteTest, ModelImportStoresTheModelsAndReportsMissingFiles)
{
    ZarnTestDatabase::insertProject(QStringLiteral("perf-qlt"));
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("referenz"));
    ReferenceFixture::writeAll(root);
    // Takes away the fourth of six models, so there are readable files both before and after the
    // gap.
    QFile::remove(ReferenceSuite::join(root, ReferenceSuite::testModels()[3]));
    QStringList lines;
    bool done = false;
    ReferenceWork::importModels(
        &context, root, ReferenceSuite::testModels(), QStringLiteral("perf-qlt"), true,
        [&](const QStringList& l) { lines = l; }, [&] { done = true; },
        [&](std::exception_ptr) {
            ADD_FAILURE() << "failed";
            // Ends the wait at once on an error instead of letting it run to its limit of 120
            // seconds.
            done = true;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], QStringLiteral("QLT_D_ARC.ifc: Datei fehlt"));
    // Counts and durations vary, so only the form of the line is checked, anchored at both ends.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^QLT_A_ARC\\.ifc: \\d+ Geschosse, \\d+ Bauteile – lesen \\d+ ms, "
                                                  "speichern \\d+ ms$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    // The missing file did not stop the import: the other five models are stored.
    EXPECT_EQ(BimRepository(service()).models(QStringLiteral("perf-qlt")).size(), 5);
}

} // namespace
