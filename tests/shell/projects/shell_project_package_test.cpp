/*
 * Exports a project to a .zarnova archive and imports archives back, checking the state, the
 * database, the workspace file and the images folder. Dialogs answers the file dialogs with preset
 * paths, answerWith() clicks a button in the next message box, and Shell holds the loaded state
 * and collects its snack messages; Shell::importFile() ties these together. A test that expects a
 * message box must call answerWith() before the import, because the box is modal. Refused imports
 * are judged by what stays the same: the project count, the bytes of the workspace file and the
 * list of images.
 */
#include "modules.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_documents.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/domain/project_package.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_task.h"
#include "support/zip_builder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

ZarnConnection& db()
{
    return ZarnDatabase::instance().database();
}

// The project id is bound as a parameter, but the table name and the extra condition are joined
// into the SQL text, so pass only fixed strings for them. The extra condition has to bring its own
// leading " AND ".
int rowsOf(const char* table, const QString& projectId, const QString& extra = {})
{
    return db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) +
                    QStringLiteral(" WHERE project_id = ?") + extra,
                {projectId})
        .toInt();
}

// Answers every save with one path and every pick with the next one of a list.
class Dialogs : public FileDialogService {
public:
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        requests.append(request);
        return savePath;
    }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        requests.append(request);
        return pickPath;
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

    // Both paths stay set until they are changed, so repeated dialogs get the same answer;
    // importFile() sets pickPath before each import. Left unset, the answer is an empty optional.
    std::optional<QString> savePath;
    std::optional<QString> pickPath;
    // Holds save and pick requests in the order they were asked, so last() is the latest dialog of
    // either kind.
    QList<FileDialogRequest> requests;
};

// Installs the replacement for the length of a scope. The previous service is read while the
// members are initialised, before the constructor body replaces it, and the destructor puts it
// back even when a failed ASSERT leaves the test early.
struct InstalledDialogs {
    std::shared_ptr<Dialogs> dialogs = std::make_shared<Dialogs>();
    std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
    InstalledDialogs() { FileDialogService::setInstance(dialogs); }
    ~InstalledDialogs() { FileDialogService::setInstance(previous); }
};

// Shared by the timer and the test. An empty title means that no box has been answered yet, and
// importFile() relies on that.
struct SeenBox {
    QString title;
    QString text;
};

// Answers the next message box with the button of that name and keeps what it said.
std::shared_ptr<SeenBox> answerWith(const QString& buttonName)
{
    // A modal box holds up the code that opened it, but timers still fire in its event loop, so
    // the click comes from a timer that looks every 10 ms. Call this only when a box is expected:
    // the timer goes away only after it has clicked, and one left over would answer a later box
    // that has the same button.
    auto seen = std::make_shared<SeenBox>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, buttonName, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        auto* button = box ? box->findChild<QPushButton*>(buttonName) : nullptr;
        if (!button)
            return;
        // The texts are copied before the click, since the click closes the box and it may be gone
        // afterwards.
        seen->title = box->windowTitle();
        seen->text = box->text();
        button->click();
        timer->deleteLater();
    });
    timer->start();
    return seen;
}

// One running shell on the current data folder. Call freshStart() before building it, as the
// constructor loads the workspace.
struct Shell {
    std::unique_ptr<ZarnovaShellState> state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    QStringList snacks;

    Shell()
    {
        ShellDocuments::install(*state);
        // Connected before the workspace is loaded, so messages from loading are collected too.
        // The lambda keeps a pointer to this Shell, which therefore must not be moved.
        QObject::connect(state.get(), &ZarnovaShellState::snackMessage,
                         [this](const QString& text, int) { snacks.append(text); });
        bool done = false;
        state->loadWorkspace([&] { done = true; });
        EXPECT_TRUE(settle([&] { return done; }));
    }
    void save()
    {
        bool done = false;
        state->saveWorkspace([&] { done = true; });
        EXPECT_TRUE(settle([&] { return done; }));
    }
    // Imports the picked file and waits for its snack or its dialog.
    void importFile(Dialogs& dialogs, const QString& path, const std::shared_ptr<SeenBox>& box = {})
    {
        dialogs.pickPath = path;
        // Earlier messages stay in the list, so only growth beyond this count tells that this
        // import has reported.
        const qsizetype before = snacks.size();
        ShellProjects::importProjectPackage(*state);
        // Without a box only a new snack ends the wait. With one, the wait can end at the click,
        // before an import as a copy is done, because the title is filled in first; the idle wait
        // below is there for the remaining work.
        EXPECT_TRUE(settle([&] { return snacks.size() > before || (box && !box->title.isEmpty()); }));
        ZarnTask::waitForIdle();
        settle([] { return true; });
    }
    // The pointer leads into the state's project list, so use it before the next import or any
    // other change to that list. Returns null if no project has exactly this number.
    const ProjectInfo* project(const QString& number) const
    {
        for (const ProjectInfo& p : state->projects)
            if (p.number == number)
                return &p;
        return nullptr;
    }
};

// Hands the path back so that a file can be written inside the argument list of the call that uses
// it.
QString writeTo(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    return path;
}

// The school with a ".JPG" cover, two plans and a building of one level with one room.
void addSchool(ZarnovaShellState& state, const QString& coverPath)
{
    // The ids here are fixed on purpose. Every copy made from the exported package brings the same
    // plan, building, level and room ids again, and the database has to keep them apart by
    // project.
    ProjectInfo school;
    school.id = QStringLiteral("project-7");
    school.number = QStringLiteral("P-7");
    school.name = QStringLiteral("Schule Süd");
    school.imagePath = coverPath;
    school.countryProfile = QStringLiteral("AT");
    school.currency = QStringLiteral("EUR");
    QList<ProjectPlan> plans;
    for (const QString& id : {QStringLiteral("plan-a"), QStringLiteral("plan-b")}) {
        ProjectPlan plan;
        plan.projectId = school.id;
        plan.planId = id;
        plan.number = id.toUpper();
        plan.buildingId = QStringLiteral("b-1");
        plan.levelId = QStringLiteral("l-1");
        PlanRevision revision;
        revision.id = id + QStringLiteral("-r1");
        revision.isCurrent = true;
        // This test never writes a file at that path. Export and import are still expected to
        // succeed and to count both plans.
        revision.localPath = QStringLiteral("C:/Projekte/fehlt.pdf");
        plan.revisions = {revision};
        plans.append(plan);
    }
    RoomInfo room;
    room.id = QStringLiteral("room-1");
    room.number = QStringLiteral("0.01");
    const ProjectStructure structure(school.id,
                                     {BuildingInfo(QStringLiteral("b-1"), QStringLiteral("A"), QStringLiteral("Haus A"),
                                                   {LevelInfo(QStringLiteral("l-1"), QStringLiteral("EG"),
                                                              QStringLiteral("Erdgeschoss"), {room})})});
    // The project, its plans and its structure are added within one redraw, so the three belong
    // together when the state is next shown.
    state.redraw([&] {
        state.projects.append(school);
        state.plans.append(plans);
        state.projectStructures.append(structure);
    });
}

QStringList imagesFolder()
{
    // Hidden files are listed as well, so a leftover with a hidden name would also show up as a
    // change.
    return QDir(ZarnovaShellState::projectImagesDirectory()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ShellProjectPackage, ExportedPackageImportsIntoAFreshDataFolderThenAsCopies)
{
    InstalledDialogs installed;
    Dialogs& dialogs = *installed.dialogs;
    // The package and the cover lie in a folder of their own, because the package has to outlast
    // the second freshStart().
    const QString outside = ZarnTestEnv::freshDir(QStringLiteral("export"));
    const QByteArray cover = QByteArray("\xff\xd8\xff\xe0 Schulhaus ").repeated(64);
    const QString package = outside + QStringLiteral("/P-7_Schule_S_d.zarnova");
    {
        // The exporting shell lives only in this block and is destroyed before the data folder is
        // started afresh for the import.
        freshStart();
        Shell shell;
        addSchool(*shell.state, writeTo(outside + QStringLiteral("/Ansicht.JPG"), cover));
        dialogs.savePath = package;
        ShellProjects::exportProjectPackage(*shell.state, QStringLiteral("project-7"));
        ASSERT_TRUE(settle([&] { return !shell.snacks.isEmpty(); }));
        EXPECT_EQ(shell.snacks.last(), QStringLiteral("Projekt exportiert: ") + QDir::toNativeSeparators(package));
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].title, QStringLiteral("ZARNOVA Projekt exportieren"));
        // The proposed name is the number, an underscore and the project name, in which the space
        // and the "ü" of "Schule Süd" each become an underscore: "Schule_S_d".
        EXPECT_EQ(dialogs.requests[0].fileName, QStringLiteral("P-7_Schule_S_d.zarnova"));
    }
    SafeZipArchive exported = SafeZip::readArchiveFile(package);
    // The cover is expected as the second entry, with the ".JPG" of the source file turned into
    // lower case.
    EXPECT_EQ(exported.entries()[1].name, QStringLiteral("project_cover.jpg"));

    freshStart();
    Shell shell;
    const qsizetype before = shell.state->projects.size();
    shell.importFile(dialogs, package);
    EXPECT_EQ(dialogs.requests.last().title, QStringLiteral("ZARNOVA Projekt importieren"));
    EXPECT_EQ(dialogs.requests.last().allowedExtensions, QStringList(QStringLiteral("zarnova")));
    ASSERT_EQ(shell.state->projects.size(), before + 1);
    // A copy, not a reference, because the imports that follow add to the list and could move its
    // elements.
    const ProjectInfo original = shell.state->projects.last();
    EXPECT_EQ(original.id, QStringLiteral("project-7"));
    EXPECT_EQ(original.number, QStringLiteral("P-7"));
    EXPECT_EQ(original.countryProfile, QStringLiteral("AT"));
    // The imported cover gets a new place and name, built from the project id, and no longer
    // refers to the file it was exported from. Its bytes must come back unchanged.
    EXPECT_EQ(original.imagePath, ZarnovaShellState::projectImagesDirectory() + QStringLiteral("/project-7_cover.jpg"));
    EXPECT_EQ(readFile(original.imagePath), cover);
    EXPECT_EQ(shell.snacks.last(), QStringLiteral("Schule Süd wurde importiert (2 Pläne)."));
    EXPECT_EQ(shell.state->activeProjectId, QStringLiteral("project-7"));
    EXPECT_EQ(shell.state->moduleIndex, 1);

    // Again: asked first; cancelling changes nothing and says nothing.
    const QByteArray workspace = readFile(ZarnovaShellState::workspaceFile());
    // Has to be set up before the import starts, since the question blocks until somebody answers
    // it.
    auto box = answerWith(QStringLiteral("projects.import.cancel"));
    const qsizetype snacks = shell.snacks.size();
    shell.importFile(dialogs, package, box);
    EXPECT_EQ(box->title, QStringLiteral("Projekt bereits vorhanden"));
    EXPECT_EQ(box->text, QStringLiteral("Ein Projekt mit gleicher ID oder Projektnummer ist bereits vorhanden.\n\n"
                                        "„Als Kopie importieren“ legt das Projekt mit neuer interner ID an und "
                                        "überschreibt keine vorhandenen Daten."));
    EXPECT_EQ(shell.state->projects.size(), before + 1);
    EXPECT_EQ(shell.snacks.size(), snacks);
    // Comparing the bytes of the file shows that cancelling did not even cause the workspace to be
    // written differently.
    EXPECT_EQ(readFile(ZarnovaShellState::workspaceFile()), workspace);

    // The package always carries P-7, which is taken. The first copy becomes P-7-IMPORT; on the
    // second round that is taken as well, so "-2" is added. The name gets the same " – Import"
    // both times.
    for (const QString& number : {QStringLiteral("P-7-IMPORT"), QStringLiteral("P-7-IMPORT-2")}) {
        shell.importFile(dialogs, package, answerWith(QStringLiteral("projects.import.copy")));
        const ProjectInfo* copy = shell.project(number);
        ASSERT_NE(copy, nullptr) << number.toStdString();
        // The id is made during the import, so only its beginning can be checked.
        EXPECT_TRUE(copy->id.startsWith(QStringLiteral("project-1"))) << copy->id.toStdString();
        EXPECT_EQ(copy->name, QStringLiteral("Schule Süd – Import"));
        EXPECT_EQ(readFile(copy->imagePath), cover);
        EXPECT_EQ(shell.snacks.last(), QStringLiteral("Schule Süd – Import wurde importiert (2 Pläne)."));
        EXPECT_EQ(shell.state->activeProjectId, copy->id);
    }
    // The counts below come from the database and not from the state, so the save has to be
    // finished first.
    shell.save();

    // The repeated plan, building, level and room ids live side by side in the database.
    const QStringList ids = {original.id, shell.project(QStringLiteral("P-7-IMPORT"))->id,
                             shell.project(QStringLiteral("P-7-IMPORT-2"))->id};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(rowsOf("plans", id), 2);
        EXPECT_EQ(rowsOf("buildings", id), 1);
        EXPECT_EQ(rowsOf("rooms", id), 1);
        // Counts only system folders without a parent. The original and both copies must each have
        // the same 11 of their own.
        EXPECT_EQ(rowsOf("document_folders", id, QStringLiteral(" AND is_system = 1 AND parent_id IS NULL")), 11);
    }
}

TEST(ShellProjectPackage, HostileFilesAreRefusedAndChangeNothing)
{
    InstalledDialogs installed;
    freshStart();
    Shell shell;
    // Writes the workspace file once, so there is something to compare with after each refused
    // import.
    shell.save();
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("hostile"));

    // Every package made here also holds a cover, so an import refused because of its document
    // must not have left an image behind.
    auto packageWith = [](const QByteArray& document) {
        ZipBuilder zip;
        zip.add(QStringLiteral("project.json"), document);
        zip.add(QStringLiteral("project_cover.png"), "bild");
        return zip.finish();
    };
    // Builds an object with the right format and adds further members, which must start with their
    // own comma. For example, ,"schemaVersion":2 gives {"format":"ZARNOVA Project
    // Package","schemaVersion":2}.
    auto documentWith = [](const QByteArray& members) {
        return QByteArray(R"({"format":"ZARNOVA Project Package")") + members + "}";
    };
    const QByteArray good = R"(,"schemaVersion":2,"project":{"id":"p-neu","number":"N-1"})";
    QByteArray tooMany;
    {
        ZipBuilder zip;
        // The entries are folders without any data, so it is their number alone that gets this
        // archive refused.
        for (int i = 0; i < 20001; ++i)
            zip.addFolder(QStringLiteral("d%1/").arg(i));
        tooMany = zip.finish();
    }
    QByteArray forgedLarge = packageWith(documentWith(good));
    // The entry really holds well under a kilobyte but now claims 4,294,967,280 bytes. The
    // expected sentence names the entry as too large, so the recorded size alone is enough for a
    // refusal.
    ZipBuilder::forgeSize(forgedLarge, QStringLiteral("project.json"), 0xFFFFFFF0u);
    QByteArray forgedSmall =
        packageWith(documentWith(good + QByteArray(R"(,"x":")") + QByteArray(1 << 20, 'a') + "\""));
    // The opposite case: the document contains a text of 1 << 20, or 1,048,576, letters but claims
    // 100 bytes. It must be reported as damaged and not be read beyond its claim or cut short.
    ZipBuilder::forgeSize(forgedSmall, QStringLiteral("project.json"), 100);
    const QString overTheLimit = folder + QStringLiteral("/gross.zarnova");
    {
        QFile huge(overTheLimit);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The file is stretched to one byte over the limit without any archive content. The import
        // still complains about the size and not about a damaged archive, so the size is looked at
        // first. Leaving the block closes the file before it is imported.
        ASSERT_TRUE(huge.resize(SafeZip::Limits().maxTotalSize + 1));
    }
    const QString damaged = QStringLiteral("Das Archiv ist beschädigt oder kein ZIP-Archiv.");
    const QString notAPackage = QStringLiteral("Die Datei ist kein gültiges ZARNOVA-Projektpaket.");

    // A case gives either bytes, which are written to a file first, or the path of a file that
    // already exists. The label only serves to name the case when a check fails.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString sentence;
        QString path = {};
    };
    // Each case expects its own reason. A missing schemaVersion counts as 0 and is reported as
    // unsupported, just like 3, while "2" as text and 2.0 are refused as no valid package: only a
    // whole number written as such is accepted. A field of the wrong type is named in the
    // sentence.
    const QList<Case> cases = {
        {"not a ZIP", "Das ist kein Archiv.", damaged},
        {"empty", QByteArray(), damaged},
        {"no project.json", ZipBuilder().add(QStringLiteral("README.txt"), "x").finish(),
         QStringLiteral("project.json fehlt im ZARNOVA-Paket.")},
        {"not JSON", packageWith("{nein"), QStringLiteral("Die Datei enthält kein gültiges JSON.")},
        {"not an object", packageWith("[1]"), notAPackage},
        {"wrong format", packageWith(R"({"format":"Anderes","schemaVersion":2,"project":{"id":"p"}})"), notAPackage},
        {"no schemaVersion", packageWith(documentWith(R"(,"project":{"id":"p"})")),
         QStringLiteral("Schema-Version 0 wird noch nicht unterstützt.")},
        {"schemaVersion 3", packageWith(documentWith(R"(,"schemaVersion":3,"project":{"id":"p"})")),
         QStringLiteral("Schema-Version 3 wird noch nicht unterstützt.")},
        {"schemaVersion \"2\"", packageWith(documentWith(R"(,"schemaVersion":"2","project":{"id":"p"})")), notAPackage},
        {"schemaVersion 2.0", packageWith(documentWith(R"(,"schemaVersion":2.0,"project":{"id":"p"})")), notAPackage},
        {"no project", packageWith(documentWith(R"(,"schemaVersion":2)")), notAPackage},
        {"project without id", packageWith(documentWith(R"(,"schemaVersion":2,"project":{"number":"N"})")),
         QStringLiteral("Das Feld „id“ fehlt oder ist kein Text.")},
        {"revisions \"x\"",
         packageWith(documentWith(good + R"(,"plans":[{"projectId":"p","planId":"a","revisions":"x"}])")),
         QStringLiteral("Ungültiger Wert für „revisions“: Liste erwartet.")},
        {"20,001 entries", tooMany, QStringLiteral("Das Archiv enthält zu viele Einträge.")},
        {"recorded size too large", forgedLarge, QStringLiteral("Ein Eintrag im Archiv ist zu gross (project.json).")},
        {"recorded size too small", forgedSmall, damaged},
        {"over the total limit", {}, QStringLiteral("Das Archiv ist entpackt zu gross."), overTheLimit},
    };

    // Taken once for all cases, so a change made by any of them also shows in those that follow.
    const QByteArray workspace = readFile(ZarnovaShellState::workspaceFile());
    ASSERT_FALSE(workspace.isEmpty());
    const QStringList images = imagesFolder();
    const qsizetype projects = shell.state->projects.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case; only the oversized one keeps its own path.
        const QString path = c.path.isEmpty() ? writeTo(folder + QStringLiteral("/paket.zarnova"), c.bytes) : c.path;
        auto box = answerWith(QStringLiteral("projects.import.ok"));
        shell.importFile(*installed.dialogs, path, box);
        EXPECT_EQ(box->title, QStringLiteral("Import nicht möglich"));
        // The first sentence is the same for every refusal, and the reason follows after a blank
        // line.
        EXPECT_EQ(box->text, QStringLiteral("Die ZARNOVA-Datei konnte nicht importiert werden.\n\n") + c.sentence);
        EXPECT_EQ(shell.state->projects.size(), projects);
        EXPECT_EQ(readFile(ZarnovaShellState::workspaceFile()), workspace);
        EXPECT_EQ(imagesFolder(), images);
    }

    // A cover that cannot be written fails the import and leaves nothing behind.
    ZarnPlatform::setWriteFaultForTests([](const QString& target) { return target.contains("_cover"); });
    auto box = answerWith(QStringLiteral("projects.import.ok"));
    // This document passes all the earlier checks, so the only thing left to fail is writing the
    // cover, whose target name contains "_cover".
    shell.importFile(*installed.dialogs,
                     writeTo(folder + QStringLiteral("/paket.zarnova"), packageWith(documentWith(good))), box);
    // The fault applies to the whole process, so it is removed straight after the import and
    // before the checks, to keep it from reaching later writes.
    ZarnPlatform::setWriteFaultForTests({});
    EXPECT_EQ(box->title, QStringLiteral("Import nicht möglich"));
    EXPECT_TRUE(box->text.contains(QStringLiteral("Das Projektbild kann nicht geschrieben werden")))
        << box->text.toStdString();
    EXPECT_EQ(shell.state->projects.size(), projects);
    EXPECT_EQ(readFile(ZarnovaShellState::workspaceFile()), workspace);
    EXPECT_EQ(imagesFolder(), images);
}

TEST(ShellProjectPackage, CoversLandInTheImagesFolderAndOnlyFromSchemaTwo)
{
    InstalledDialogs installed;
    freshStart();
    Shell shell;
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("covers"));
    struct Case {
        int schema;
        QString id;
        QString number;
        QString file; // empty: no cover
    };
    // Two rules in one table. An id with path characters is kept as the project's id but not as a
    // file name: each of the six characters in "../../" becomes an underscore, which gives
    // "______x_cover.jpg". With schema 1 the cover in the archive is ignored and the image path
    // stays empty.
    const QList<Case> cases = {
        {2, "../../x", "N-1", "______x_cover.jpg"},
        {1, "p-eins", "N-2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        ZipBuilder zip;
        // The schema number is filled in first. The id and the number then go in with a single
        // arg() call, so a percent sign inside the id could not be taken for a placeholder.
        zip.add(QStringLiteral("project.json"),
                QStringLiteral(R"({"format":"ZARNOVA Project Package","schemaVersion":%1,)"
                               R"("project":{"id":"%2","number":"%3","name":"Halle"}})")
                    .arg(c.schema)
                    .arg(c.id, c.number)
                    .toUtf8());
        // What follows the dot is a piece of a path and no usable extension, and the stored cover
        // is expected to end in ".jpg" instead.
        zip.add(QStringLiteral("project_cover.x/../y"), "bild");
        shell.importFile(*installed.dialogs, writeTo(folder + QStringLiteral("/c.zarnova"), zip.finish()));
        const ProjectInfo* imported = shell.project(c.number);
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(imported->id, c.id);
        if (c.file.isEmpty()) {
            EXPECT_TRUE(imported->imagePath.isEmpty());
        } else {
            EXPECT_EQ(imported->imagePath, ZarnovaShellState::projectImagesDirectory() + QLatin1Char('/') + c.file);
            EXPECT_EQ(readFile(imported->imagePath), QByteArray("bild"));
        }
        EXPECT_EQ(shell.snacks.last(), QStringLiteral("Halle wurde importiert (0 Pläne)."));
    }
    // One file after two imports: the schema 1 package added none, and the other cover is directly
    // in this folder under its changed name.
    EXPECT_EQ(imagesFolder(), QStringList(QStringLiteral("______x_cover.jpg")));
    EXPECT_FALSE(QFileInfo::exists(
        QFileInfo(ZarnovaShellState::projectImagesDirectory()).dir().filePath(QStringLiteral("x_cover.jpg"))));
}

TEST(ShellProjectPackage, TheProjectsPageOffersExportAndImport)
{
    InstalledDialogs installed;
    freshStart();
    Shell shell;
    // A copy, so that the menu calls below do not depend on the list staying as it is.
    const ProjectInfo first = shell.state->projects.first();
    bool listed = false;
    for (const ProjectMenuEntry& entry : ShellProjects::projectMenuEntries(first))
        listed = listed || (entry.text == QStringLiteral("Projekt exportieren") && entry.action == "exportPackage");
    EXPECT_TRUE(listed);

    // No save path is set, so the dialog gets an empty answer. The test only wants to see that the
    // menu action reaches the save dialog, and it waits for that request to arrive.
    ShellProjects::handleProjectMenu(*shell.state, first.id, QStringLiteral("exportPackage"));
    ASSERT_TRUE(settle([&] { return !installed.dialogs->requests.isEmpty(); }));
    EXPECT_EQ(installed.dialogs->requests.last().title, QStringLiteral("ZARNOVA Projekt exportieren"));

    // Declared after the shell, so the page is destroyed before the state it was built from.
    std::unique_ptr<QWidget> page(ShellProjects::page(*shell.state));
    auto* import = page->findChild<QPushButton*>(QStringLiteral("projects.import"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->text(), QStringLiteral("Projekt importieren"));
    import->click();
    // The export request is still in the list, so the title is what proves that the click asked
    // for an import. It is checked without waiting: the file has to be asked for during the click
    // itself.
    EXPECT_EQ(installed.dialogs->requests.last().title, QStringLiteral("ZARNOVA Projekt importieren"));
}
