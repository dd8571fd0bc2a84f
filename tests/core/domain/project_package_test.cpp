/*
 * Exercises the project package from export to import: build writes a zip with the project
 * document, an optional cover image and a readme, and read turns the decoded archive back into
 * records. On import, collides reports a clash with existing projects, takeOver either keeps the
 * project's identity or gives it a new one, and writeCover stores the image under a derived name.
 * Some tests run the export and read it back, while others assemble small archives by hand to
 * reach input that the export would not write. The helpers supply one project, its plans and
 * structures, and records of a foreign project that must be filtered out.
 */
#include "core/domain/project_package.h"
#include "core/platform/durable_file.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Returns the path so that the call can be nested in an argument. The file is closed when the
// local QFile goes out of scope, so the bytes are on hand before the caller reads them.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

// Runs a tool of the system; nullopt when it is not installed.
std::optional<QString> run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // Waits at most 30 seconds. The exit code and the output are read afterwards, since both are
    // complete only once the process has ended.
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Only the image path varies between tests. The umlaut and the space in the name matter to the
// test of the suggested file name.
ProjectInfo schoolProject(const QString& imagePath)
{
    ProjectInfo project;
    project.id = QStringLiteral("project-7");
    project.number = QStringLiteral("P-7");
    project.name = QStringLiteral("Schule Süd");
    project.imagePath = imagePath;
    project.countryProfile = QStringLiteral("AT");
    project.classificationSystem = QStringLiteral("OENORM_B1801");
    project.librarySystem = QStringLiteral("LB");
    project.exchangeFormat = QStringLiteral("A2063");
    project.currency = QStringLiteral("EUR");
    return project;
}

// The plan id also feeds the number, the revision id and the path, so plans with different ids
// differ in these fields too. The building id b1 matches the building in structures().
ProjectPlan planOf(const QString& projectId, const QString& planId)
{
    ProjectPlan plan;
    plan.projectId = projectId;
    plan.planId = planId;
    plan.number = planId.toUpper();
    plan.planType = QStringLiteral("Schnitt");
    plan.planStatus = QStringLiteral("Freigegeben");
    plan.description = QStringLiteral("alt");
    plan.buildingId = QStringLiteral("b1");
    PlanRevision revision;
    revision.id = planId + QStringLiteral("-r1");
    revision.localPath = QStringLiteral("C:/Plaene/") + planId + QStringLiteral(".pdf");
    plan.revisions = {revision};
    return plan;
}

// The first entry nests building, level and room for project-7. The second belongs to another
// project and must not reach the package.
QList<ProjectStructure> structures()
{
    RoomInfo room;
    room.id = QStringLiteral("r1");
    room.number = QStringLiteral("0.01");
    room.area = 12.5;
    return {ProjectStructure(QStringLiteral("project-7"),
                             {BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"),
                                           {LevelInfo(QStringLiteral("l1"), QStringLiteral("EG"),
                                                      QStringLiteral("Erdgeschoss"), {room})})}),
            ProjectStructure(QStringLiteral("other"))};
}

// An ordered_json object iterates in insertion order, so comparing this list checks the order of
// the keys as well as their presence.
QStringList keysOf(const ordered_json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace

TEST(ProjectPackageTest, ExportWritesTheEntriesTheDocumentAndTheReadme)
{
    const QString folder = ZarnTestEnv::freshDir();
    const QByteArray coverBytes = QByteArray("\xff\xd8\xff\xe0 Titelbild ").repeated(50);
    // The upper-case extension is deliberate: Titel.JPG has to appear in the archive as
    // project_cover.jpg.
    const ProjectInfo project = schoolProject(writeFile(folder + QStringLiteral("/Titel.JPG"), coverBytes));
    // The foreign plan x sits between p2 and p1. The export has to drop it and keep the others in
    // the given order, without sorting them by id.
    const QList<ProjectPlan> plans = {planOf(QStringLiteral("project-7"), QStringLiteral("p2")),
                                      planOf(QStringLiteral("other"), QStringLiteral("x")),
                                      planOf(QStringLiteral("project-7"), QStringLiteral("p1"))};
    const QByteArray bytes =
        ProjectPackage::build(project, plans, structures(), QStringLiteral("2026-12-16T08:10:11.123"));
    // The space and the ü each become one underscore, so "Schule Süd" turns into Schule_S_d.
    EXPECT_EQ(ProjectPackage::suggestedFileName(project), QStringLiteral("P-7_Schule_S_d.zarnova"));

    const QString file = writeFile(folder + QStringLiteral("/P-7_Schule_S_d.zarnova"), bytes);
    // The system's own unzip, where there is one, reads the package as it is.
    if (const std::optional<QString> listing = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), file})) {
        // The -Z1 option prints one entry name per line in archive order, so this also fixes the
        // sequence of the entries.
        EXPECT_EQ(*listing, QStringLiteral("project.json\nproject_cover.jpg\nREADME.txt\n"));
        int exitCode = -1;
        run(QStringLiteral("unzip"), {QStringLiteral("-t"), file}, &exitCode);
        EXPECT_EQ(exitCode, 0);
    }

    SafeZipArchive archive = SafeZip::decode(bytes);
    ASSERT_EQ(archive.entries().size(), 3u);
    EXPECT_EQ(archive.read(QStringLiteral("project_cover.jpg")), coverBytes);
    EXPECT_EQ(archive.read(QStringLiteral("README.txt")),
              QByteArray("ZARNOVA Project Package V1\nSchema: 2\nProjektbild ist eingebettet, sofern vorhanden. "
                         "PDFs und Anh\xc3\xa4nge sind in V1 nicht eingebettet.\n"));

    const QByteArray text = archive.read(QStringLiteral("project.json"));
    // Compares raw text because parsing would hide the indentation of two spaces and the line
    // breaks.
    EXPECT_TRUE(text.startsWith("{\n  \"format\": \"ZARNOVA Project Package\",\n  \"schemaVersion\": 2,\n"));
    const ordered_json doc = ZarnJson::parse(text);
    EXPECT_EQ(keysOf(doc), QStringList({"format", "schemaVersion", "exportedAt", "appVersion", "containsEmbeddedFiles",
                                        "project", "plans", "projectStructures"}));
    EXPECT_EQ(doc["exportedAt"], "2026-12-16T08:10:11.123");
    EXPECT_EQ(doc["appVersion"], "17.10.5");
    EXPECT_EQ(doc["containsEmbeddedFiles"], true);
    EXPECT_EQ(keysOf(doc["project"]),
              QStringList({"id", "number", "name", "location", "client", "type", "phase", "status", "projectManager",
                           "startDate", "endDate", "description", "imagePath", "colorValue", "countryProfile",
                           "classificationSystem", "librarySystem", "exchangeFormat", "currency"}));
    // The type is checked separately because get would also convert a floating-point value. The
    // number exceeds the largest signed 32-bit value, 2147483647, so it has to be read as qint64.
    EXPECT_TRUE(doc["project"]["colorValue"].is_number_integer());
    EXPECT_EQ(doc["project"]["colorValue"].get<qint64>(), 4279662546);
    ASSERT_EQ(doc["plans"].size(), 2u);
    EXPECT_EQ(doc["plans"][0]["planId"], "p2");
    EXPECT_EQ(doc["plans"][1]["planId"], "p1");
    ASSERT_EQ(doc["projectStructures"].size(), 1u);
    EXPECT_EQ(doc["projectStructures"][0]["projectId"], "project-7");
}

TEST(ProjectPackageTest, WithoutACoverFileThereIsNoCoverEntry)
{
    // The path points into a new folder where no such file is written. A missing image is no error
    // for the export: the cover entry is left out and containsEmbeddedFiles turns false.
    const ProjectInfo project = schoolProject(ZarnTestEnv::freshDir() + QStringLiteral("/weg.png"));
    SafeZipArchive archive = SafeZip::decode(ProjectPackage::build(project, {}, {}, QStringLiteral("t")));
    ASSERT_EQ(archive.entries().size(), 2u);
    EXPECT_EQ(archive.entries()[1].name, QStringLiteral("README.txt"));
    EXPECT_EQ(ZarnJson::parse(archive.read(QStringLiteral("project.json")))["containsEmbeddedFiles"], false);
}

TEST(ProjectPackageTest, ReadGivesBackWhatTheExportWrote)
{
    const QString folder = ZarnTestEnv::freshDir();
    // Four arbitrary bytes serve as the image, since the entry name follows the file extension and
    // not the content.
    const ProjectInfo project = schoolProject(writeFile(folder + QStringLiteral("/c.webp"), "webp"));
    const QList<ProjectPlan> plans = {planOf(QStringLiteral("project-7"), QStringLiteral("p1"))};
    const QByteArray bytes = ProjectPackage::build(project, plans, structures(), QStringLiteral("t"));
    SafeZipArchive archive = SafeZip::decode(bytes);
    const ProjectPackageContents contents = ProjectPackage::read(archive);

    EXPECT_EQ(contents.schemaVersion, 2);
    EXPECT_EQ(contents.project.toJson(), project.toJson());
    ASSERT_EQ(contents.plans.size(), 1);
    EXPECT_EQ(contents.plans[0].toJson(), plans[0].toJson());
    ASSERT_EQ(contents.structures.size(), 1);
    // structures() builds equal values on each call, so its first element can serve as the
    // expected value. The second was filtered out by the export.
    EXPECT_EQ(contents.structures[0].toJson(), structures()[0].toJson());
    EXPECT_EQ(contents.coverEntry, QStringLiteral("project_cover.webp"));
    EXPECT_EQ(contents.coverBytes, QByteArray("webp"));
}

TEST(ProjectPackageTest, OnlySchemaTwoBringsItsFirstCoverFile)
{
    // Both rounds use the same entries and differ only in the schema number. With 1 the cover
    // entries are ignored, with 2 the first cover file is taken.
    for (const int schema : {1, 2}) {
        SCOPED_TRACE(schema);
        ZipBuilder zip;
        zip.add(QStringLiteral("project.json"),
                QStringLiteral(R"({"format":"ZARNOVA Project Package","schemaVersion":%1,"project":{"id":"a"}})")
                    .arg(schema)
                    .toUtf8());
        // A folder whose name also begins with project_cover. comes first, so the test shows that
        // folders are passed over in the search for the cover.
        zip.addFolder(QStringLiteral("project_cover.d/"));
        // This file wins over the later png because it comes first in the archive. Its name is
        // reported unchanged, so it is not a file name to write to; coverFileName derives that.
        zip.add(QStringLiteral("project_cover.x/../y"), "erstes");
        zip.add(QStringLiteral("project_cover.png"), "zweites");
        SafeZipArchive archive = SafeZip::decode(zip.finish());
        const ProjectPackageContents contents = ProjectPackage::read(archive);
        EXPECT_EQ(contents.coverEntry, schema == 2 ? QStringLiteral("project_cover.x/../y") : QString());
        EXPECT_EQ(contents.coverBytes, schema == 2 ? QByteArray("erstes") : QByteArray());
        // The document has no plans key, which reads as an empty list and not as an error.
        EXPECT_TRUE(contents.plans.isEmpty());
    }
}

TEST(ProjectPackageTest, CoverFileNamesStayInTheImagesFolder)
{
    struct Case {
        QString id;
        QString entry;
        QString file;
    };
    // The entry contributes only its extension, in lower case, and jpg stands in for one that is
    // not accepted, such as gif. In the id, each dot, slash, colon, backslash or space becomes an
    // underscore: the six characters before the x in ../../x give six underscores.
    const QList<Case> cases = {
        {"project-1", "project_cover.JPG", "project-1_cover.jpg"},
        {"project-1", "project_cover.Jpeg", "project-1_cover.jpeg"},
        {"project-1", "project_cover.webp", "project-1_cover.webp"},
        {"project-1", "project_cover.gif", "project-1_cover.jpg"},
        {"project-1", "project_cover.x/../y", "project-1_cover.jpg"},
        {"../../x", "project_cover.png", "______x_cover.png"},
        {"C:\\a b", "project_cover.png", "C__a_b_cover.png"},
    };
    // The test does not create this subfolder, so writeCover has to do it.
    const QString folder = ZarnTestEnv::freshDir() + QStringLiteral("/project_images");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString() + " " + c.id.toStdString());
        EXPECT_EQ(ProjectPackage::coverFileName(c.id, c.entry), c.file);
        const QString written = ProjectPackage::writeCover(folder, c.id, c.entry, "bild");
        EXPECT_EQ(written, folder + QLatin1Char('/') + c.file);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList(c.file));
        // The folder is shared by all cases, and the listing above expects exactly one file, so
        // each case has to clear away its own.
        QFile::remove(written);
    }
}

TEST(ProjectPackageTest, AFailedCoverWriteLeavesNoFile)
{
    const QString folder = ZarnTestEnv::freshDir() + QStringLiteral("/project_images");
    // The hook is global and reports a fault for every path. It must be reset before the test
    // ends, or later writes in the same process would fail too. EXPECT_THROW does not leave the
    // test on failure, so the reset below is still reached.
    ZarnPlatform::setWriteFaultForTests([](const QString&) { return true; });
    EXPECT_THROW(ProjectPackage::writeCover(folder, QStringLiteral("p"), QStringLiteral("project_cover.png"), "bild"),
                 ZarnError);
    ZarnPlatform::setWriteFaultForTests({});
    // Hidden and system files are listed too, so that a leftover temporary file would be noticed.
    // A folder that does not exist also gives an empty list.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST(ProjectPackageTest, ACopyTakesANewIdTheNextImportNumberAndKeepsTheRecordIds)
{
    ProjectPackageContents contents;
    contents.project = schoolProject(QStringLiteral("/irgendwo/bild.jpg"));
    contents.plans = {planOf(QStringLiteral("project-7"), QStringLiteral("p1"))};
    contents.structures = {structures()[0]};

    QList<ProjectInfo> existing;
    EXPECT_FALSE(ProjectPackage::collides(contents.project, existing));
    ProjectInfo sameNumber;
    sameNumber.id = QStringLiteral("x");
    // Lower case against the package's P-7: numbers clash regardless of case, even when the ids
    // differ.
    sameNumber.number = QStringLiteral("p-7");
    existing.append(sameNumber);
    EXPECT_TRUE(ProjectPackage::collides(contents.project, existing));
    ProjectInfo sameId;
    sameId.id = QStringLiteral("project-7");
    // Here only the id matches, which is enough for a clash on its own.
    EXPECT_TRUE(ProjectPackage::collides(contents.project, {sameId}));

    // Without the copy flag the id, number and name stay as they are, and the last argument leaves
    // no trace in the id. The image path is emptied in any case, while the other project fields
    // carry over.
    const ProjectPackageImport kept = ProjectPackage::takeOver(contents, {}, false, 1);
    EXPECT_EQ(kept.project.id, QStringLiteral("project-7"));
    EXPECT_EQ(kept.project.number, QStringLiteral("P-7"));
    EXPECT_EQ(kept.project.name, QStringLiteral("Schule Süd"));
    EXPECT_TRUE(kept.project.imagePath.isEmpty());
    EXPECT_EQ(kept.project.countryProfile, QStringLiteral("AT"));
    EXPECT_EQ(kept.project.currency, QStringLiteral("EUR"));

    // With the copy flag the last argument becomes the new id after "project-". The number P-7
    // gets the suffix -IMPORT, which is still free because existing holds only p-7.
    const ProjectPackageImport copy = ProjectPackage::takeOver(contents, existing, true, 1765872000123456);
    EXPECT_EQ(copy.project.id, QStringLiteral("project-1765872000123456"));
    EXPECT_EQ(copy.project.number, QStringLiteral("P-7-IMPORT"));
    EXPECT_EQ(copy.project.name, QStringLiteral("Schule Süd – Import"));
    EXPECT_EQ(copy.project.exchangeFormat, QStringLiteral("A2063"));
    ASSERT_EQ(copy.plans.size(), 1);
    const ProjectPlan& plan = copy.plans[0];
    // Plans and structures are moved to the new project id, but their own ids stay. That way the
    // plan's buildingId b1 still finds its building in the copied structure.
    EXPECT_EQ(plan.projectId, copy.project.id);
    EXPECT_EQ(plan.planId, QStringLiteral("p1"));
    EXPECT_EQ(plan.planType, QStringLiteral("Schnitt"));
    EXPECT_EQ(plan.planStatus, QStringLiteral("Freigegeben"));
    EXPECT_EQ(plan.description, QStringLiteral("alt"));
    EXPECT_EQ(plan.buildingId, std::optional<QString>(QStringLiteral("b1")));
    EXPECT_EQ(plan.revisions[0].toJson(), contents.plans[0].revisions[0].toJson());
    ASSERT_EQ(copy.structures.size(), 1);
    EXPECT_EQ(copy.structures[0].projectId, copy.project.id);
    EXPECT_EQ(copy.structures[0].buildings[0].levels[0].rooms[0].id, QStringLiteral("r1"));

    ProjectInfo firstCopy;
    // The lower-case suffix counts as taken, so the next copy gets -IMPORT-2. Once that is in the
    // list as well, the counter goes on to 3.
    firstCopy.number = QStringLiteral("P-7-import");
    existing.append(firstCopy);
    EXPECT_EQ(ProjectPackage::copyNumber(QStringLiteral("P-7"), existing), QStringLiteral("P-7-IMPORT-2"));
    ProjectInfo secondCopy;
    secondCopy.number = QStringLiteral("P-7-IMPORT-2");
    existing.append(secondCopy);
    EXPECT_EQ(ProjectPackage::copyNumber(QStringLiteral("P-7"), existing), QStringLiteral("P-7-IMPORT-3"));
}

TEST(ProjectPackageTest, APackageWhoseProjectHasABlankIdIsRefused)
{
    // An id made only of spaces counts as blank, just like an empty one.
    for (const char* id : {"", "  "}) {
        SCOPED_TRACE(id);
        ZipBuilder zip;
        zip.add(QStringLiteral("project.json"),
                QStringLiteral(R"({"format":"ZARNOVA Project Package","schemaVersion":2,"project":{"id":"%1"}})")
                    .arg(QLatin1String(id))
                    .toUtf8());
        SafeZipArchive archive = SafeZip::decode(zip.finish());
        try {
            ProjectPackage::read(archive);
            // Reached only if read returns without throwing. The explicit try block is used
            // because EXPECT_THROW checks the type but gives no access to the message.
            ADD_FAILURE() << "read";
        } catch (const ZarnError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Das Projekt im Paket hat keine Kennung."));
        }
    }
}
