/*
 * Tests the model page from the outside: files and database rows go in, and the texts, selection
 * and log lines that result are compared. The plain tests cover number texts, the summary cache
 * and the file choice on their own. The others create a ModelsRig, which plays the screen and the
 * dialogs, trigger an action on the state and wait until a recorded message or state shows that
 * the background work is done. Dialog service, summary cache and error log are shared by the whole
 * process, so the fixture resets the last two and the rig puts the dialog service back.
 */
#include "bim/bim_page_state.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/file_dialog_service.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"
#include "support/worker_settle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Creates missing parent folders, so tests can write straight into "sub". ASSERT_TRUE only leaves
// this helper; the calling test is marked as failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty text when no log is open, so counting in it yields 0 instead of failing.
QString logText()
{
    return ErrorLog::current() ? ErrorLog::current()->tail().join(QLatin1Char('\n')) : QString();
}

// Counts how often the text occurs, not the lines: two hits in one line count as two.
int linesWith(const QString& needle)
{
    return int(logText().count(needle));
}

// Answers the page's dialogs with what the test puts in.
class ModelDialogs : public FileDialogService {
public:
    // Remembers the service that is active at this moment, so the object has to be created before
    // it is installed itself; otherwise it would hand back itself later.
    ModelDialogs() : m_previous(instance()) {}
    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        // The title is noted even when the answer is a cancel, so a test can tell that the dialog
        // was asked for.
        titles << request.title;
        return folder;
    }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest& request) override
    {
        titles << request.title;
        extensions = request.allowedExtensions;
        return files;
    }
    std::shared_ptr<FileDialogService> previous() const { return m_previous; }

    // No value stands for a cancelled dialog, which is also the state a new rig starts with.
    std::optional<QString> folder;
    std::optional<QStringList> files;
    QStringList titles;
    QStringList extensions;

private:
    std::shared_ptr<FileDialogService> m_previous;
};

// The page's state with a screen that records what it is asked to show.
struct ModelsRig {
    QStringList infos;
    QStringList failures;
    QStringList actionTexts;
    // Holds the callback behind the message's button; calling it is the test's way of pressing
    // "Rückgängig".
    std::function<void()> action;
    std::shared_ptr<BimFilePick> pick;
    // Confirms the choice dialog as it opens (none: leaves it open).
    bool confirmPick = true;
    std::optional<Ifc3dPageArgs> opened;
    QStringList busyTexts;
    std::shared_ptr<ModelDialogs> dialogs = std::make_shared<ModelDialogs>();
    // Declared last and therefore destroyed first, while the lists its callbacks write into still
    // exist.
    std::unique_ptr<BimPageState> state;

    explicit ModelsRig(const QString& projectId = QStringLiteral("p1"))
    {
        // The dialogs have to be in place before a test calls addFolder or addFiles, since the
        // page gets its answers from the installed service.
        FileDialogService::setInstance(dialogs);
        BimPageHost host;
        host.info = [this](const QString& text) { infos << text; };
        host.failure = [this](const QString& text) { failures << text; };
        host.infoWithAction = [this](const QString& text, const QString& label, std::function<void()> onAction) {
            actionTexts << text + QStringLiteral(" [") + label + QStringLiteral("]");
            action = std::move(onAction);
        };
        // The choice is kept in any case. With confirmPick the preset ticks are confirmed at once;
        // without it done is never called, as if the dialog stayed open.
        host.pickFiles = [this](std::shared_ptr<BimFilePick> offered, std::function<void(QStringList)> done) {
            pick = offered;
            if (confirmPick)
                done(offered->ticked());
        };
        host.open3d = [this](Ifc3dPageArgs args) { opened = std::move(args); };
        state = std::make_unique<BimPageState>(
            BimPageProject{projectId, QStringLiteral("P-2026-001"), QStringLiteral("Wohnanlage Rheinblick")},
            std::move(host));
        QObject::connect(state.get(), &BimPageState::changed, state.get(), [this] {
            // The signal can come several times with the same text, so a text is stored only when
            // it differs from the last one. That leaves one entry per file read.
            if (state->busy() && (busyTexts.isEmpty() || busyTexts.last() != *state->busy()))
                busyTexts << *state->busy();
        });
        // Attaching comes after the connection so that no change signalled by it is missed.
        state->attach();
    }
    // Background work may still report to this object, so it has to finish before the members go.
    // Only then does the earlier dialog service return.
    ~ModelsRig()
    {
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        FileDialogService::setInstance(dialogs->previous());
    }

    bool settle(const std::function<bool()>& done) { return ZarnSettle::until(done, 30000); }
    bool loaded()
    {
        // Rows inserted directly into the database do not reach the page by themselves; tests call
        // this again after each insertModel.
        state->reload();
        return settle([this] { return !state->loading(); });
    }
    // Returns a copy, which stays usable after the list is loaded again. Several tests dereference
    // the result directly, so the name has to exist there.
    std::optional<BimModelRecord> named(const QString& name) const
    {
        for (const BimModelRecord& model : state->models())
            if (model.name == name)
                return model;
        return std::nullopt;
    }
    // An error ends the wait just like a summary, so true means only that reading is over. An
    // unknown name gives false at once.
    bool selectAndRead(const QString& name)
    {
        const std::optional<BimModelRecord> model = named(name);
        if (!model)
            return false;
        state->select(*model);
        return settle([this] { return state->summary() || state->error(); });
    }
};

class BimModelsState : public ZarnDatabaseFixture {
protected:
    // A fresh log folder lets each test count its read lines from zero, and an empty cache keeps
    // summaries of earlier tests from hiding a read.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        BimSummaryCache::clear();
    }
    void TearDown() override
    {
        BimSummaryCache::clear();
        ZarnDatabaseFixture::TearDown();
    }

    // Without a path the model points to a file under "/nirgends/", which is enough for tests that
    // only look at lists and counts. The project is always "p1", the one the rig opens by default.
    static void insertModel(const QString& id, const QString& name, const QString& building, qint64 elements,
                            const QString& path = {})
    {
        ZarnTestDatabase::insertRow(db(), QStringLiteral("bim_models"),
                                    {{"id", id},
                                     {"project_id", "p1"},
                                     {"name", name},
                                     {"building", building},
                                     {"discipline", "Architektur"},
                                     {"element_count", elements},
                                     {"file_path", path.isEmpty() ? QStringLiteral("/nirgends/") + name : path},
                                     {"deleted_at", QVariant()}});
    }
};

} // namespace

TEST(BimModelsText, CountsAndSizes)
{
    const std::pair<qint64, const char*> counts[] = {
        {0, "0"}, {999, "999"}, {1000, "1'000"}, {1234567, "1'234'567"}, {-12345, "-12'345"}};
    for (const auto& [value, text] : counts)
        EXPECT_EQ(BimPageState::num(value), QString::fromUtf8(text)) << value;
    // Kilobytes are rounded up: 1 byte gives 1 KB and 1025 bytes give 2 KB. One byte below a
    // megabyte is therefore still "1024 KB", and the change to MB with one decimal comes at
    // 1048576. A negative size counts as 0.
    const std::pair<qint64, const char*> sizes[] = {{0, "0 KB"},         {1, "1 KB"},          {1024, "1 KB"},
                                                    {1025, "2 KB"},      {1048575, "1024 KB"}, {1048576, "1,0 MB"},
                                                    {1572864, "1,5 MB"}, {-5, "0 KB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(BimPageState::size(bytes), QString::fromUtf8(text)) << bytes;
    BimModelRecord model;
    model.discipline = QStringLiteral("Tragwerk");
    model.storeyCount = 3;
    model.elementCount = 4321;
    // The room count is still 0 here and leaves no "0 Räume" behind; the next check sets it to 12
    // and the part appears.
    EXPECT_EQ(BimPageState::tileDetail(model), QStringLiteral("Tragwerk · 3 Geschosse · 4'321 Bauteile"));
    model.spaceCount = 12;
    EXPECT_EQ(BimPageState::tileDetail(model), QStringLiteral("Tragwerk · 3 Geschosse · 4'321 Bauteile · 12 Räume"));
}

TEST(BimModelsText, SummaryCacheKeepsTheTwoLastPaths)
{
    BimSummaryCache::clear();
    const auto summary = std::make_shared<const IfcModelSummary>();
    BimSummaryCache::put(QStringLiteral("a"), summary);
    BimSummaryCache::put(QStringLiteral("b"), summary);
    // Storing "a" again does not move it to the end. The order stays a, b, so the next new path
    // pushes out "a" although it was stored last.
    BimSummaryCache::put(QStringLiteral("a"), summary);
    EXPECT_EQ(BimSummaryCache::paths(), QStringList({"a", "b"}));
    BimSummaryCache::put(QStringLiteral("c"), summary);
    EXPECT_EQ(BimSummaryCache::paths(), QStringList({"b", "c"}));
    EXPECT_EQ(BimSummaryCache::find(QStringLiteral("a")), nullptr);
    BimSummaryCache::remove(QStringLiteral("b"));
    EXPECT_EQ(BimSummaryCache::paths(), QStringList({"c"}));
    // The cache outlives the test, so it is emptied for the ones that follow.
    BimSummaryCache::clear();
}

TEST(BimFilePick, ScanFindsIfcFilesInAnyCaseWithoutFollowingLinks)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("ifc-folder"));
    const QString outside = ZarnTestEnv::freshDir(QStringLiteral("ifc-outside"));
    writeBytes(root + QStringLiteral("/x.IFC"), "x");
    writeBytes(root + QStringLiteral("/sub/y.Ifc"), "y");
    writeBytes(root + QStringLiteral("/kaputt.ifc"), "k");
    writeBytes(root + QStringLiteral("/notiz.txt"), "t");
    writeBytes(outside + QStringLiteral("/z.ifc"), "z");
    // One link leads to a folder and one to a single file. Neither may show up, or a file could be
    // offered twice or from outside the chosen folder.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/verweis")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/z.ifc"), root + QStringLiteral("/z-link.ifc")));

    // The paths are sorted before the comparison, so the order in which the folders are walked
    // does not matter.
    QStringList found = BimFilePick::scan(root);
    BimFilePick::sortPaths(found);
    EXPECT_EQ(found, QStringList({root + "/kaputt.ifc", root + "/sub/y.Ifc", root + "/x.IFC"}));

    // The third argument holds the paths already in the project in lower case, and a hit starts
    // without a tick. The mixed spelling "y.Ifc" shows that upper and lower case make no
    // difference.
    BimFilePick pick(root, found, {(root + "/sub/y.Ifc").toLower()});
    EXPECT_EQ(pick.title(), QStringLiteral("3 IFC-Modelle gefunden"));
    EXPECT_EQ(pick.ticked(), QStringList({root + "/kaputt.ifc", root + "/x.IFC"}));
    EXPECT_EQ(pick.confirmText(), QStringLiteral("2 einlesen"));
    const std::vector<BimFilePickRow> rows = pick.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].title, QStringLiteral("sub/y.Ifc"));
    // One byte is shown as 1 KB, and a name that hints at no discipline falls under "Sonstige".
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("1 KB · Sonstige · bereits im Projekt"));
    EXPECT_FALSE(rows[1].ticked);

    // Ticked later goes to the end; unticked and ticked again moves to the end too.
    pick.toggle(root + "/sub/y.Ifc");
    pick.toggle(root + "/kaputt.ifc");
    pick.toggle(root + "/kaputt.ifc");
    // Step by step: kaputt, x becomes kaputt, x, y; unticking leaves x, y; ticking again gives x,
    // y, kaputt. The import would follow this order, not that of the rows.
    EXPECT_EQ(pick.ticked(), QStringList({root + "/x.IFC", root + "/sub/y.Ifc", root + "/kaputt.ifc"}));

    // A file gone since the scan shows a dash for its size.
    QFile::remove(root + "/x.IFC");
    // The size is looked up when the rows are asked for, not during the scan, so a file deleted
    // meanwhile keeps its row.
    EXPECT_TRUE(pick.rows()[2].subtitle.startsWith(QStringLiteral("– · "))) << pick.rows()[2].subtitle.toStdString();
}

TEST(BimFilePick, SortsByLowerCasePathAndNamesTheHouse)
{
    QStringList paths{"/m/b.ifc", "/m/A.ifc", "/m/Haus_C-Statik.ifc", "/m/a2.ifc"};
    BimFilePick::sortPaths(paths);
    // In lower case "a.ifc" precedes "a2.ifc" because the dot sorts before the digit. Plain byte
    // order would put "Haus_C" ahead of "a2".
    EXPECT_EQ(paths, QStringList({"/m/A.ifc", "/m/a2.ifc", "/m/b.ifc", "/m/Haus_C-Statik.ifc"}));
    // The folder is given with a slash at its end this time; the title must still start with the
    // file name.
    const BimFilePick pick(QStringLiteral("/m/"), paths, {});
    EXPECT_EQ(pick.rows()[3].title, QStringLiteral("Haus_C-Statik.ifc"));
    // None of these files exists, hence the dash. House and discipline are taken from the file
    // name alone.
    EXPECT_EQ(pick.rows()[3].subtitle, QStringLiteral("– · Haus C · Tragwerk"));
}

TEST_F(BimModelsState, HeaderAndGroupsOfTheProject)
{
    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(rig.state->subtitle(), QStringLiteral("P-2026-001 · Wohnanlage Rheinblick · 0 Modelle · 0 Bauteile"));
    EXPECT_TRUE(rig.state->groups().empty());
    EXPECT_FALSE(rig.state->selected());

    // The counts add up to 1'234'567 with the third model at 0. They are inserted as B, A and
    // none, so the group order below cannot come from the insertion.
    insertModel("m1", "B-Modell", "B", 1000000);
    insertModel("m2", "A-Modell", "A", 234567);
    insertModel("m3", "Umgebung", "", 0);
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(rig.state->subtitle(),
              QStringLiteral("P-2026-001 · Wohnanlage Rheinblick · 3 Modelle · 1'234'567 Bauteile"));
    const std::vector<BimModelGroup> groups = rig.state->groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, QStringLiteral("Gesamt / ohne Haus"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Haus A"));
    EXPECT_EQ(groups[2].title, QStringLiteral("Haus B"));
    EXPECT_EQ(groups[2].models.first().name, QStringLiteral("B-Modell"));
    const ordered_json described = rig.state->describe();
    // The description carries the heading in capitals as the page shows it, while groups() keeps
    // the normal spelling.
    EXPECT_EQ(described["groups"][0]["title"], "GESAMT / OHNE HAUS");
    EXPECT_EQ(described["groups"][1]["models"][0]["name"], "A-Modell");
    // The first model of the repository's order is selected.
    ASSERT_TRUE(rig.state->selected());
    EXPECT_EQ(rig.state->selected()->id, rig.state->models().first().id);
}

TEST_F(BimModelsState, FolderImportStoresReadableFilesAndSelectsTheLastOne)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("models"));
    const QString outside = ZarnTestEnv::freshDir(QStringLiteral("linked"));
    writeBytes(root + QStringLiteral("/x.IFC"), IfcFixture::house4());
    writeBytes(root + QStringLiteral("/sub/y.Ifc"), IfcFixture::house2x3());
    writeBytes(root + QStringLiteral("/kaputt.ifc"), "kein IFC");
    writeBytes(outside + QStringLiteral("/z.ifc"), IfcFixture::house4());
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/verweis")));

    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    rig.dialogs->folder = root;
    rig.state->addFolder();
    // The closing message is the last thing awaited; texts, models and selection are compared only
    // after it.
    ASSERT_TRUE(rig.settle([&] { return !rig.infos.isEmpty(); }));
    EXPECT_EQ(rig.dialogs->titles, QStringList({"Ordner mit IFC-Modellen wählen (mit Unterordnern)"}));
    ASSERT_TRUE(rig.pick);
    EXPECT_EQ(rig.pick->title(), QStringLiteral("3 IFC-Modelle gefunden"));
    EXPECT_EQ(rig.pick->ticked().size(), 3);
    EXPECT_EQ(rig.infos, QStringList({"2 eingelesen, 1 nicht lesbar (Details im Protokoll)."}));
    // The files are read in the sorted order of the choice, so the broken one comes first and must
    // not stop the other two.
    EXPECT_EQ(rig.busyTexts, QStringList({"Lese Modell 1 von 3: kaputt.ifc", "Lese Modell 2 von 3: y.Ifc",
                                          "Lese Modell 3 von 3: x.IFC"}));
    EXPECT_FALSE(rig.state->busy());
    ASSERT_EQ(rig.state->models().size(), 2);
    ASSERT_TRUE(rig.state->selected());
    EXPECT_EQ(rig.state->selected()->filePath, root + QStringLiteral("/x.IFC"));
    // The import's summary serves the selection: no second read.
    EXPECT_TRUE(rig.settle([&] { return rig.state->summary() != nullptr; }));
    // "IFC lesen" is logged for a read caused by a selection, "IFC einlesen" for one during
    // import. Zero of the first kind shows that the summary came from the import.
    EXPECT_EQ(linesWith(QStringLiteral("IFC lesen ")), 0);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("[TEMPO] IFC einlesen x.IFC: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[TEMPO] IFC einlesen kaputt.ifc: "))) << log.toStdString();
    // Reading time is logged for each file, even the broken one, but saving time only for files
    // that reached the database.
    EXPECT_TRUE(log.contains(QStringLiteral("[TEMPO] IFC speichern y.Ifc: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("IFC speichern kaputt.ifc")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[INFO] IFC einlesen fehlgeschlagen: ") + root + QStringLiteral("/kaputt.ifc – ")))
        << log.toStdString();

    // The same folder again: the stored files start unticked and nothing is confirmed.
    rig.confirmPick = false;
    // The old choice has to go first, or the wait below would end at once with the dialog of the
    // first import.
    rig.pick.reset();
    rig.state->addFolder();
    ASSERT_TRUE(rig.settle([&] { return rig.pick != nullptr; }));
    // The broken file was never stored, so it is the only one offered with a tick again.
    EXPECT_EQ(rig.pick->ticked(), QStringList({root + "/kaputt.ifc"}));
    EXPECT_EQ(rig.pick->rows()[2].subtitle.endsWith(QStringLiteral(" · bereits im Projekt")), true);
    rig.pick->toggle(root + "/kaputt.ifc");
    EXPECT_EQ(rig.pick->confirmText(), QStringLiteral("0 einlesen"));

    // "Neu einlesen" keeps the model's id and reads again.
    const BimModelRecord before = *rig.named(QStringLiteral("y"));
    rig.infos.clear();
    // The count stays at two afterwards: the stored row is renewed, not joined by a second one for
    // the same file.
    rig.state->refresh(before);
    ASSERT_TRUE(rig.settle([&] { return !rig.infos.isEmpty(); }));
    EXPECT_EQ(rig.infos, QStringList({"1 Modell eingelesen."}));
    ASSERT_EQ(rig.state->models().size(), 2);
    EXPECT_EQ(rig.named(QStringLiteral("y"))->id, before.id);
    EXPECT_TRUE(rig.state->isSelected(before.id));
}

TEST_F(BimModelsState, FileImportTakesFileAddressesAndPlainPaths)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("files"));
    writeBytes(root + QStringLiteral("/a.ifc"), IfcFixture::house4());
    writeBytes(root + QStringLiteral("/b.ifc"), IfcFixture::house2x3());
    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    // Three kinds of entries: a file address, a web address and a plain path. The web address is
    // dropped without being counted as unreadable, which leaves "2 Modelle".
    rig.dialogs->files =
        QStringList{QUrl::fromLocalFile(root + "/a.ifc").toString(), "https://example.org/c.ifc", root + "/b.ifc"};
    rig.state->addFiles();
    ASSERT_TRUE(rig.settle([&] { return !rig.infos.isEmpty(); }));
    EXPECT_EQ(rig.dialogs->titles, QStringList({"IFC-Modelle wählen"}));
    EXPECT_EQ(rig.dialogs->extensions, QStringList({"ifc"}));
    EXPECT_EQ(rig.infos, QStringList({"2 Modelle eingelesen."}));
    EXPECT_EQ(rig.state->models().size(), 2);

    // Only unreadable files: the first model of the list is selected.
    writeBytes(root + QStringLiteral("/kaputt.ifc"), "nein");
    rig.infos.clear();
    // Calls the import directly, without dialog or choice. As no file could be stored, there is no
    // last import to select.
    rig.state->import({root + "/kaputt.ifc"});
    ASSERT_TRUE(rig.settle([&] { return !rig.infos.isEmpty(); }));
    EXPECT_EQ(rig.infos, QStringList({"0 eingelesen, 1 nicht lesbar (Details im Protokoll)."}));
    EXPECT_TRUE(rig.settle([&] { return rig.state->isSelected(rig.state->models().first().id); }));

    // A cancelled dialog imports nothing and says nothing.
    rig.dialogs->files.reset();
    rig.infos.clear();
    rig.state->addFiles();
    EXPECT_TRUE(rig.infos.isEmpty());
}

TEST_F(BimModelsState, RemovalSelectsTheFirstLeftAndUndoBringsTheModelBack)
{
    insertModel("m1", "Erstes", "A", 10);
    insertModel("m2", "Zweites", "B", 20);
    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    const BimModelRecord second = *rig.named(QStringLiteral("Zweites"));
    rig.state->select(second);
    // The removed model is the selected one, so the page has to find a new selection, here "m1".
    rig.state->remove(second);
    ASSERT_TRUE(rig.settle([&] { return !rig.actionTexts.isEmpty(); }));
    EXPECT_EQ(rig.actionTexts, QStringList({"„Zweites“ entfernt. Die Datei selbst bleibt unverändert. [Rückgängig]"}));
    EXPECT_EQ(rig.state->models().size(), 1);
    EXPECT_TRUE(rig.state->isSelected(QStringLiteral("m1")));

    // Undo brings back the row and also the selection. Both are awaited together because they need
    // not change at the same moment.
    rig.action();
    ASSERT_TRUE(rig.settle([&] { return rig.state->models().size() == 2 && rig.state->isSelected("m2"); }));
    EXPECT_TRUE(rig.failures.isEmpty());
}

TEST_F(BimModelsState, SummariesOfTheLastTwoModelsAreNotReadAgain)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("cache"));
    // The contents are the same, but the paths differ; the cache goes by path, so each file needs
    // its own read.
    for (const char* name : {"a", "b", "c"})
        writeBytes(root + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".ifc"), IfcFixture::house4());
    insertModel("ma", "a", "", 1, root + "/a.ifc");
    insertModel("mb", "b", "", 1, root + "/b.ifc");
    insertModel("mc", "c", "", 1, root + "/c.ifc");
    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    ASSERT_TRUE(rig.settle([&] { return rig.state->summary() != nullptr; }));
    // Loading selects the first model, "a", and that alone causes the first read.
    EXPECT_EQ(linesWith(QStringLiteral("IFC lesen a.ifc")), 1);
    ASSERT_TRUE(rig.selectAndRead(QStringLiteral("b")));
    ASSERT_TRUE(rig.selectAndRead(QStringLiteral("a")));
    EXPECT_EQ(linesWith(QStringLiteral("IFC lesen a.ifc")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("IFC lesen b.ifc")), 1);
    ASSERT_TRUE(rig.selectAndRead(QStringLiteral("c")));
    // "a" was looked at just before "c" and is dropped all the same, because a hit in the cache
    // does not renew its place. That is why selecting it again below leads to a second read.
    EXPECT_EQ(BimSummaryCache::paths(), QStringList({root + "/b.ifc", root + "/c.ifc"}));
    ASSERT_TRUE(rig.selectAndRead(QStringLiteral("a")));
    EXPECT_EQ(linesWith(QStringLiteral("IFC lesen a.ifc")), 2);
    EXPECT_EQ(linesWith(QStringLiteral("IFC lesen c.ifc")), 1);
    EXPECT_EQ(BimSummaryCache::paths(), QStringList({root + "/c.ifc", root + "/a.ifc"}));

    // A quick change of mind: the last selection wins, the earlier read only fills the cache.
    BimSummaryCache::clear();
    rig.state->select(*rig.named(QStringLiteral("a")));
    // The read of a may already be done when the wait looks: then it is in the cache.
    ASSERT_TRUE(rig.settle([&] { return rig.state->reading() || BimSummaryCache::find(root + "/a.ifc") != nullptr; }));
    rig.state->select(*rig.named(QStringLiteral("c")));
    // Two paths mean that both reads have ended, the overtaken one included. Only now is it
    // certain that the result for "a" did not replace the one for "c".
    ASSERT_TRUE(rig.settle([&] { return BimSummaryCache::paths().size() == 2; }));
    EXPECT_TRUE(rig.state->isSelected(QStringLiteral("mc")));
    EXPECT_FALSE(rig.state->reading());
    // Compares the pointers: the page shows the very object that the cache holds for "c".
    EXPECT_EQ(rig.state->summary(), BimSummaryCache::find(root + "/c.ifc"));
}

TEST_F(BimModelsState, AMissingOrUnreadableFileSaysWhyAndStillOpensIn3d)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("missing"));
    writeBytes(root + QStringLiteral("/kaputt.ifc"), "kein IFC");
    insertModel("m1", "Weg", "", 5, root + "/weg.ifc");
    insertModel("m2", "Kaputt", "", 5, root + "/kaputt.ifc");
    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    const BimModelRecord gone = *rig.named(QStringLiteral("Weg"));
    rig.state->select(gone);
    ASSERT_TRUE(rig.settle([&] { return rig.state->error().has_value(); }));
    EXPECT_EQ(*rig.state->error(), QStringLiteral("Datei nicht gefunden: ") + root + QStringLiteral("/weg.ifc"));
    EXPECT_FALSE(rig.state->reading());
    // Index 1 is "Weg", as "Kaputt" comes before it in the group.
    EXPECT_EQ(rig.state->describe()["groups"][0]["models"][1]["missing"], true);
    rig.state->open3d(gone);
    ASSERT_TRUE(rig.opened);
    EXPECT_EQ(rig.opened->modelId, QStringLiteral("m1"));
    EXPECT_EQ(rig.opened->ifcPath, root + QStringLiteral("/weg.ifc"));
    EXPECT_TRUE(rig.opened->cacheFolder.endsWith(QStringLiteral("cache/ifc3d")));
    // Without a read summary the 3D page gets none and has only id, path and cache folder to work
    // with.
    EXPECT_EQ(rig.opened->summary, nullptr);

    rig.state->select(*rig.named(QStringLiteral("Kaputt")));
    ASSERT_TRUE(rig.settle([&] { return rig.state->error().has_value(); }));
    // Only the beginning is fixed; the reason after it comes from the reader.
    EXPECT_TRUE(rig.state->error()->startsWith(QStringLiteral("Modell konnte nicht gelesen werden: ")))
        << rig.state->error()->toStdString();
}

TEST_F(BimModelsState, FailuresOfLoadingRemovingAndRestoringAreSaid)
{
    insertModel("m1", "Erstes", "A", 10);
    ModelsRig rig;
    ASSERT_TRUE(rig.loaded());
    const BimModelRecord first = *rig.named(QStringLiteral("Erstes"));
    // This removal has to succeed, since only its message provides the undo callback used below.
    rig.state->remove(first);
    ASSERT_TRUE(rig.settle([&] { return rig.action != nullptr; }));
    // With the table renamed, each later access to the models fails, which gives three different
    // failures from one cause.
    db().execute(QStringLiteral("ALTER TABLE bim_models RENAME TO bim_models_weg"));

    rig.action();
    // Each step waits for its own message before the next one starts, so the indexes 0 to 2 match
    // restoring, removing and loading.
    ASSERT_TRUE(rig.settle([&] { return !rig.failures.isEmpty(); }));
    rig.state->remove(first);
    ASSERT_TRUE(rig.settle([&] { return rig.failures.size() == 2; }));
    rig.state->reload();
    ASSERT_TRUE(rig.settle([&] { return rig.failures.size() == 3; }));
    EXPECT_TRUE(rig.failures[0].startsWith(QStringLiteral("Wiederherstellen fehlgeschlagen: ")));
    EXPECT_TRUE(rig.failures[1].startsWith(QStringLiteral("Entfernen fehlgeschlagen: ")));
    EXPECT_TRUE(rig.failures[2].startsWith(QStringLiteral("Modelle laden fehlgeschlagen: ")));
    EXPECT_EQ(linesWith(QStringLiteral("[INFO] Modelle laden fehlgeschlagen: ")), 1);
    // Gives the table its name back so that the database is left as the fixture set it up.
    db().execute(QStringLiteral("ALTER TABLE bim_models_weg RENAME TO bim_models"));
}
