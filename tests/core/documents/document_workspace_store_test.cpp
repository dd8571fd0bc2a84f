/*
 * Checks the JSON files behind the document workspace and the store that holds their content in
 * memory. The store reads a file when its stamp has changed, collects local additions and
 * removals, and on saving applies them to what is on disk at that moment, so changes by another
 * writer survive. Content that cannot be read never replaces the list in memory, and a save moves
 * such a file aside before writing. Each store test uses its own folder, apart from the one that
 * changes APPDATA and resets the shared database object.
 */
#include "core/data/issues/document_workspace_files.h"
#include "core/data/zarn_database.h"
#include "core/documents/document_workspace_store.h"
#include "core/platform/data_folder.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// ASSERT_TRUE may only be used in a function returning void, and a failure here leaves this
// helper, not the calling test. The file is closed when the function returns, so the text is on
// disk for the next read.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With a record id the markup becomes a "defect" pin linked to that record; without one it is a
// plain line.
DocumentMarkup markupNamed(const QString& id, const std::optional<QString>& recordId = std::nullopt)
{
    DocumentMarkup markup;
    markup.id = id;
    markup.documentId = QStringLiteral("d1");
    markup.revisionId = QStringLiteral("r1");
    markup.type = recordId ? QStringLiteral("defect") : QStringLiteral("line");
    markup.recordId = recordId;
    markup.points = {QPointF(0.5, 0.5)};
    return markup;
}

QStringList idsOf(const QList<DocumentMarkup>& markups)
{
    QStringList ids;
    for (const DocumentMarkup& markup : markups)
        ids << markup.id;
    return ids;
}

// A later write in the same millisecond and of the same size would keep the stamp.
void nextStamp()
{
    QThread::msleep(15);
}

} // namespace

TEST(DocumentWorkspaceFiles, WritesTheSharedLayoutAndKeepsAnUnreadableFileAside)
{
    const QString folder = ZarnTestEnv::freshDir();
    const QString file = DocumentWorkspaceFiles::path(folder, DocumentWorkspaceFiles::markupsName);
    DocumentWorkspaceFiles::write(file, {});
    // An empty list is written as exactly these two characters, so the file still parses as an
    // array.
    EXPECT_EQ(readText(file), "[]");
    DocumentWorkspaceFiles::write(file, {ordered_json{{"id", "ä"}, {"points", ordered_json::array()}}});
    // The shared layout indents by two spaces, keeps "ä" as UTF-8 instead of an escape, puts an
    // empty array on one line and ends without a line break.
    EXPECT_EQ(readText(file), QString::fromUtf8("[\n  {\n    \"id\": \"ä\",\n    \"points\": []\n  }\n]").toUtf8());

    // The array is cut off before its closing brackets, so parsing fails.
    writeText(file, "[{\"id\": \"verloren?\"");
    EXPECT_EQ(DocumentWorkspaceFiles::read(file).state, DocumentWorkspaceFiles::Read::State::unreadable);
    DocumentWorkspaceFiles::write(file, {});
    const QStringList aside =
        QDir(folder).entryList({QStringLiteral("document_workspace_markups.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The old bytes are kept unchanged under the new name, while the original path receives the
    // new list.
    EXPECT_EQ(readText(folder + "/" + aside.first()), "[{\"id\": \"verloren?\"");
    EXPECT_EQ(readText(file), "[]");
}

TEST(DocumentWorkspaceStore, ASaveKeepsWhatTheIssueStoreWroteMeanwhile)
{
    const QString folder = ZarnTestEnv::freshDir();
    DocumentWorkspaceStore store(folder);
    writeText(store.markupsFile(), DocumentWorkspaceFiles::encode(DocumentMarkups::toJsonList(
                                       {markupNamed("mine"), markupNamed("pin-a", QStringLiteral("rec-a")),
                                        markupNamed("pin-b", "rec-b")})));
    writeText(store.recordsFile(), R"([{"id":"rec-a","status":"Offen"},{"id":"rec-b","status":"Offen"}])");
    // The store now holds three markups and two open records; everything below changes the files
    // behind its back.
    ASSERT_TRUE(store.reloadNow());
    ASSERT_EQ(store.markups().size(), 3);

    // Within one reload period: the issue centre closes rec-a and deletes rec-b's issue.
    nextStamp();
    // The callback edits the list in place and returns whether it changed anything.
    DocumentWorkspaceFiles::update(store.recordsFile(), [](QList<ordered_json>& records) {
        records[0]["status"] = "Geschlossen";
        return true;
    });
    DocumentWorkspaceFiles::update(store.markupsFile(), [](QList<ordered_json>& markups) {
        // removeIf returns how many entries it removed, so the comparison yields true just when
        // the pin of rec-b was found.
        return markups.removeIf([](const ordered_json& m) { return ZarnJson::readText(m, "recordId") == "rec-b"; }) > 0;
    });

    // One addition and one removal wait in the store, which still lists pin-b as well.
    store.addMarkup(markupNamed("new"));
    store.removeMarkups({QStringLiteral("mine")});
    store.save();
    // The file held mine and pin-a after the other writer; taking out mine and adding new leaves
    // these two. Writing the old list from memory would have brought pin-b back.
    EXPECT_EQ(idsOf(store.markups()), (QStringList{"pin-a", "new"}));
    const QList<ordered_json> onDisk = DocumentWorkspaceFiles::read(store.markupsFile()).entries;
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[0]["id"], "pin-a");
    EXPECT_EQ(onDisk[1]["id"], "new");
    // Saving markups must leave the records file alone, because the store's own copy still says
    // "Offen".
    EXPECT_EQ(DocumentWorkspaceFiles::read(store.recordsFile()).entries[0]["status"], "Geschlossen");
    EXPECT_FALSE(store.hasPendingChanges());

    ASSERT_TRUE(store.reloadNow());
    // "Geschlossen" counts as completed, and it shows only after the reload; rec-b is still
    // "Offen" and is not listed.
    EXPECT_EQ(store.completedRecordIds(), QSet<QString>{"rec-a"});
}

TEST(DocumentWorkspaceStore, AnUnreadableFileKeepsTheListAndIsKeptAsideOnSave)
{
    const QString folder = ZarnTestEnv::freshDir();
    DocumentWorkspaceStore store(folder);
    writeText(store.markupsFile(), DocumentWorkspaceFiles::encode(DocumentMarkups::toJsonList({markupNamed("a")})));
    ASSERT_TRUE(store.reloadNow());

    nextStamp();
    // The first text is no JSON at all. The second parses, but its entry with the id 5 is refused,
    // and that refuses the whole file, including the valid entry "a".
    for (const QByteArray& broken : {QByteArray("kein json"), QByteArray(R"([{"id":"a"},{"id":5}])")}) {
        writeText(store.markupsFile(), broken);
        EXPECT_FALSE(store.reloadNow()) << broken.constData();
        EXPECT_EQ(idsOf(store.markups()), QStringList{"a"});
    }
    store.addMarkup(markupNamed("b"));
    store.save();
    // Two failed reloads left the file where it was; only the save moves it aside, so there is a
    // single copy.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).size(), 1);
    // The save starts from the last list that could be read, "a", and appends "b" to it.
    EXPECT_EQ(idsOf(DocumentMarkups::fromJsonList(DocumentWorkspaceFiles::read(store.markupsFile()).entries)),
              (QStringList{"a", "b"}));
}

TEST(DocumentWorkspaceStore, ReadsOnlyWhatChangedAndAFailedSaveKeepsItsChanges)
{
    const QString folder = ZarnTestEnv::freshDir();
    DocumentWorkspaceStore store(folder);
    int changes = 0;
    QObject::connect(&store, &DocumentWorkspaceStore::changed, [&changes] { ++changes; });
    // Success means that nothing was unreadable, not that something was loaded.
    EXPECT_TRUE(store.reloadNow()); // no files: nothing to read, nothing changes
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(store.unchanged());

    writeText(store.markupsFile(), DocumentWorkspaceFiles::encode(DocumentMarkups::toJsonList({markupNamed("a")})));
    EXPECT_FALSE(store.unchanged());
    EXPECT_TRUE(store.reloadNow());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store.unchanged());
    EXPECT_TRUE(store.reloadNow());
    // The stamp is the same as at the last read, so the reload succeeds without sending the signal
    // again.
    EXPECT_EQ(changes, 1);

    // The folder becomes a file: the write fails and the addition waits for the next save.
    const QString blocked = ZarnTestEnv::freshDir() + "/belegt";
    writeText(blocked, "x");
    DocumentWorkspaceStore stuck(blocked);
    // The addition is visible in memory at once; it stays marked as pending until a save has
    // succeeded.
    stuck.addMarkup(markupNamed("b"));
    EXPECT_THROW(stuck.save(), ZarnError);
    EXPECT_TRUE(stuck.hasPendingChanges());
    EXPECT_EQ(idsOf(stuck.markups()), QStringList{"b"});
}

TEST(DocumentWorkspaceStore, WritersOfTwoThreadsLoseNothing)
{
    const QString folder = ZarnTestEnv::freshDir();
    const QString file = DocumentWorkspaceFiles::path(folder, DocumentWorkspaceFiles::recordsName);
    DocumentWorkspaceFiles::write(file, {});
    // Each update has to read, change and write the list as one step. If both threads read the
    // same list first, the later write would drop the other's entry.
    const auto append = [&file](const QString& prefix) {
        for (int i = 0; i < 40; ++i)
            DocumentWorkspaceFiles::update(file, [&](QList<ordered_json>& records) {
                records.append(ordered_json{{"id", (prefix + QString::number(i)).toStdString()}});
                return true;
            });
    };
    std::thread worker(append, QStringLiteral("w"));
    // The main thread runs the same loop beside the worker, under another prefix so the ids
    // differ.
    append(QStringLiteral("u"));
    // The join comes before the count, so all 40 + 40 = 80 updates are finished, and it keeps the
    // file name alive for the lambda, which holds it by reference.
    worker.join();
    EXPECT_EQ(DocumentWorkspaceFiles::read(file).entries.size(), 80);
}

TEST(DocumentWorkspaceStore, WithoutAppDataTheFilesStayInTheDataFolder)
{
    // The value is kept because the environment belongs to the whole test process and later tests
    // rely on it.
    const QByteArray saved = qgetenv("APPDATA");
    qunsetenv("APPDATA");
    // The database object is shared, so it is reset after the change in order to choose its folder
    // under the new environment.
    ZarnDatabase::instance().resetForTests();
    const QString folder = ZarnDatabase::instance().dataDirectory();
    DocumentWorkspaceStore store(folder);
    // Both sides are made absolute, so a relative data folder still compares equal.
    EXPECT_EQ(QFileInfo(store.markupsFile()).absolutePath(),
              QFileInfo(ZarnPlatform::dataDirectory()).absoluteFilePath());
    EXPECT_NE(QFileInfo(store.markupsFile()).absolutePath(), QDir(QDir::tempPath()).filePath("ZARNOVA"));
    // The checks above do not stop the test when they fail, so the variable and the database are
    // put back in that case too.
    qputenv("APPDATA", saved);
    ZarnDatabase::instance().resetForTests();
}

TEST(DocumentWorkspaceStore, ARecordsFileWithOneEntryWithoutIdLoadsNothing)
{
    const QString folder = ZarnTestEnv::freshDir();
    DocumentWorkspaceStore store(folder);
    writeText(store.recordsFile(), R"([{"id":"rec-a","type":"Mangel"}])");
    ASSERT_TRUE(store.reloadNow());
    nextStamp();
    writeText(store.recordsFile(), R"([{"id":"rec-b"},{"type":"Mangel"}])");
    // The second entry has no id, and the file is taken whole or not at all, so rec-b is not
    // loaded either.
    EXPECT_FALSE(store.reloadNow());
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records()[0].id, "rec-a");

    // A save keeps the unreadable file aside and writes what was read last with its own record.
    DocumentWorkspaceRecord added;
    added.id = QStringLiteral("rec-c");
    store.addRecord(added);
    store.saveRecords();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).size(), 1);
    const QList<ordered_json> onDisk = DocumentWorkspaceFiles::read(store.recordsFile()).entries;
    // The result is the last readable list, rec-a, followed by the added rec-c; rec-b came from
    // the refused file and is not carried over.
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[0]["id"], "rec-a");
    EXPECT_EQ(onDisk[1]["id"], "rec-c");
}
