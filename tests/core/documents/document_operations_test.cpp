/*
 * Checks what can be done with documents: the pure helpers that build names and changed copies,
 * the archive writer, and the flows that a DocumentManagerState runs through its hooks. Each flow
 * asks for files or a target, builds the changed document, hands it to a hook and goes on when the
 * hook calls done. A harness plays the part of the surrounding page: it answers the dialogs from
 * prepared values, keeps its own list of documents and reloads the state after each change. The
 * tests then compare what the hooks received with what ended up in that list or on disk.
 */
#include "core/documents/document_manager_state.h"
#include "core/documents/document_operations.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace {

const QString opsProject = QStringLiteral("p1");

// ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
// calling test. The file is flushed and closed when it goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as an empty array, just like an empty file.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The id comes from the version alone, so it is unique only within one document. Without a path
// the revision has no file on disk.
DocumentRevision opsRevision(qint64 version, const QString& fileName, const QString& path = {})
{
    return DocumentRevision{QStringLiteral("docrev_%1").arg(version), version, fileName, path, 0, {}};
}

ManagedDocument opsDocument(const QString& id, const QString& title, QList<DocumentRevision> revisions = {})
{
    return ManagedDocument(id, opsProject, QStringLiteral("system:p1:01"), title, std::move(revisions));
}

// Turns a stamp into a number so that the order of two changes can be compared. -1 stands for a
// stamp that cannot be parsed and lies before any stamp since 1970.
qint64 micros(const QString& stamp)
{
    const std::optional<ZarnDateTime> parsed = DocumentStamp::parse(stamp);
    return parsed ? parsed->microsSinceEpoch() : -1;
}

// A page state whose hooks answer at once and keep what they were handed.
struct OpsHarness {
    // The hooks set in the constructor capture this harness by its address, so it must not be
    // copied or moved while the state is in use.
    DocumentManagerState state{opsProject, QStringLiteral("P-1 · Haus")};
    // Plays the part of the store. The lists below it only record what each hook was handed.
    QList<ManagedDocument> documents;
    QList<ManagedDocument> added;
    QList<ManagedDocument> changed;
    QList<ManagedDocument> deleted;
    // One entry is used up by each file dialog. When the queue is empty, the dialog counts as
    // cancelled.
    QList<std::optional<QStringList>> fileAnswers;
    QList<FileDialogRequest> pickRequests;
    QList<FileDialogRequest> saveRequests;
    // Unlike the file answers this one is not used up, so it applies to every later save until it
    // is changed. Empty means cancelled.
    std::optional<QString> saveAnswer;
    QStringList messages;
    QList<DocumentArchive::Entry> archived;
    int rebuilds = 0;

    OpsHarness()
    {
        DocumentOperationHooks hooks;
        // The store and the state are updated before done is called, so whatever the state does
        // next already sees the new document.
        hooks.documentAdded = [this](const ManagedDocument& document, DocumentOperationHooks::Done done) {
            added << document;
            documents << document;
            reload();
            done(true);
        };
        // Replaces the stored document with the same id. A document that is not in the list is
        // only recorded in changed.
        hooks.documentChanged = [this](const ManagedDocument& document, DocumentOperationHooks::Done done) {
            changed << document;
            for (ManagedDocument& stored : documents)
                if (stored.id == document.id)
                    stored = document;
            reload();
            done(true);
        };
        hooks.documentDeleted = [this](const ManagedDocument& document, DocumentOperationHooks::Done done) {
            deleted << document;
            documents.removeIf([&](const ManagedDocument& stored) { return stored.id == document.id; });
            reload();
            done(true);
        };
        hooks.pickFiles = [this](const FileDialogRequest& request) {
            pickRequests << request;
            return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
        };
        hooks.saveFile = [this](const FileDialogRequest& request) {
            saveRequests << request;
            return saveAnswer;
        };
        // An empty text reports success. QFile::copy does not overwrite, so a target that already
        // exists counts as a failure.
        hooks.copyFile = [](const QString& source, const QString& target, std::function<void(QString)> done) {
            done(QFile::copy(source, target) ? QString() : QStringLiteral("Kopie fehlgeschlagen"));
        };
        // Nothing is written to disk. The entries are kept so that a test can check what would
        // have gone into the archive.
        hooks.writeArchive = [this](const QString&, const QList<DocumentArchive::Entry>& entries,
                                    std::function<void(QString)> done) {
            archived = entries;
            done({});
        };
        hooks.message = [this](const QString& text, int) { messages << text; };
        hooks.rebuild = [this] { ++rebuilds; };
        state.setHooks(std::move(hooks));
    }

    // Passes no folders, so every hook that reloads also clears the state's folder list. A test
    // that needs folders must set them itself after the last reload.
    void reload() { state.setRecords({}, documents); }
    void set(QList<ManagedDocument> list)
    {
        documents = std::move(list);
        reload();
    }
    // The reference points into documents and holds only until that list changes, so fetch it
    // again after an operation. An unknown id throws, which makes the test fail with the id in its
    // message.
    const ManagedDocument& stored(const QString& id) const
    {
        for (const ManagedDocument& document : documents)
            if (document.id == id)
                return document;
        throw ZarnError(QStringLiteral("fehlt: ") + id);
    }
};

} // namespace

TEST(DocumentOperations, ExtensionTitleAndTheSuggestedNames)
{
    struct NameCase {
        const char* fileName;
        const char* extension;
        const char* title;
    };
    // The last dot divides the name: "Baustelle.2024.zip" has the extension "zip" and keeps
    // "Baustelle.2024" as its title. A dot at the very start gives an extension but is not cut
    // from the title, which would otherwise be empty. A dot at the end is dropped.
    const NameCase cases[] = {
        {"Plan.PDF", "pdf", "Plan"}, {"Baustelle.2024.zip", "zip", "Baustelle.2024"},
        {"README", "", "README"},    {".profil", "profil", ".profil"},
        {"Ende.", "", "Ende"},       {"", "", ""},
    };
    for (const NameCase& c : cases) {
        const QString name = QString::fromUtf8(c.fileName);
        EXPECT_EQ(DocumentOperations::extension(name), QString::fromUtf8(c.extension)) << c.fileName;
        EXPECT_EQ(DocumentOperations::titleOf(name), QString::fromUtf8(c.title)) << c.fileName;
    }

    // The two names differ on purpose. A download is called title-Vn plus the extension in lower
    // case, while an archive entry is called title_Vn_ plus the revision's own file name, its case
    // kept.
    struct DownloadCase {
        const char* title;
        qint64 version;
        const char* fileName;
        const char* download;
        const char* entry;
    };
    // Characters that file systems reject become one underscore each: the five in the last title
    // give five, and the entry's own separator makes it six before "V7". A file without an
    // extension gets no trailing dot, as "Notiz-V1" shows.
    const DownloadCase downloads[] = {
        {"Lage: EG/OG", 2, "bericht.DOCX", "Lage_ EG_OG-V2.docx", "Lage_ EG_OG_V2_bericht.DOCX"},
        {"Baubeschreibung", 3, "text.DOCX", "Baubeschreibung-V3.docx", "Baubeschreibung_V3_text.DOCX"},
        {"Notiz", 1, "LIESMICH", "Notiz-V1", "Notiz_V1_LIESMICH"},
        {"Ebene 1/2", 1, "a\\b?.pdf", "Ebene 1_2-V1.pdf", "Ebene 1_2_V1_a_b_.pdf"},
        {"<*|\">", 7, "x.Tif", "_____-V7.tif", "______V7_x.Tif"},
    };
    for (const DownloadCase& c : downloads) {
        const ManagedDocument document = opsDocument(QStringLiteral("d"), QString::fromUtf8(c.title));
        const DocumentRevision revision = opsRevision(c.version, QString::fromUtf8(c.fileName));
        EXPECT_EQ(DocumentOperations::downloadName(document, revision), QString::fromUtf8(c.download)) << c.title;
        EXPECT_EQ(DocumentOperations::archiveEntryName(document, revision), QString::fromUtf8(c.entry)) << c.title;
    }
}

// Each helper returns a changed copy and leaves the document it was given alone, so the same
// starting document serves for several steps here.
TEST(DocumentOperations, EditTrimsFavouriteFlipsAndEveryChangeIsStampedLater)
{
    ManagedDocument document = opsDocument(QStringLiteral("d"), QStringLiteral("Alt"));
    document.status = QStringLiteral("Genehmigt");
    const ManagedDocument edited = DocumentOperations::edited(
        document, {QStringLiteral("   "), document.status, QStringLiteral("Vollzugriff"), QStringLiteral("  Text \n")});
    // A title of nothing but spaces is accepted and becomes empty; the old title "Alt" is not
    // kept.
    EXPECT_EQ(edited.title, QString());
    EXPECT_EQ(edited.status, QStringLiteral("Genehmigt"));
    EXPECT_EQ(edited.accessLevel, QStringLiteral("Vollzugriff"));
    EXPECT_EQ(edited.description, QStringLiteral("Text"));

    const ManagedDocument once = DocumentOperations::favoriteToggled(document);
    const ManagedDocument twice = DocumentOperations::favoriteToggled(once);
    EXPECT_TRUE(once.isFavorite);
    EXPECT_EQ(twice.isFavorite, document.isFavorite);
    // Strictly later, even though both calls can fall into the same tick of the clock. Otherwise
    // two quick changes could not be put in order.
    EXPECT_GT(micros(twice.modifiedAt), micros(once.modifiedAt));
    // Subtracting 1 turns "later than" into "not earlier than", so the first change may carry the
    // same time as the document itself.
    EXPECT_GT(micros(once.modifiedAt), micros(document.modifiedAt) - 1);

    const ManagedDocument inTrash = DocumentOperations::trashed(document);
    ASSERT_TRUE(inTrash.deletedAt.has_value());
    // Both fields get the same stamp, so moving to the trash counts as one change at one moment.
    EXPECT_EQ(*inTrash.deletedAt, inTrash.modifiedAt);
    const ManagedDocument back = DocumentOperations::restored(inTrash);
    EXPECT_FALSE(back.deletedAt.has_value());
    EXPECT_GT(micros(back.modifiedAt), micros(inTrash.modifiedAt));
}

TEST(DocumentArchive, ALaterEqualNameTakesTheEarlierPlaceAndTheFileIsStreamedIntoPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.pdf"));
    const QString c = dir.filePath(QStringLiteral("c.txt"));
    writeBytes(a, QByteArray("erste Fassung"));
    // 15 bytes repeated 1000 times give 15000, so this file is far larger than the other two.
    writeBytes(b, QByteArray("zweite Fassung ").repeated(1000));
    writeBytes(c, QByteArray("Text"));
    // The first and the third entry share a name. The result keeps the first one's position but
    // points to the third one's file, b.
    const QList<DocumentArchive::Entry> merged = DocumentArchive::merged({{QStringLiteral("Plan_V1_p.pdf"), a},
                                                                          {QStringLiteral("Notiz_V1_n.txt"), c},
                                                                          {QStringLiteral("Plan_V1_p.pdf"), b}});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], (DocumentArchive::Entry{QStringLiteral("Plan_V1_p.pdf"), b}));

    const QString target = dir.filePath(QStringLiteral("ZARNOVA_Dokumente.zip"));
    // Starts at -1 so that the check after the write can tell whether the callback ran at all.
    qint64 lastDone = -1;
    // The callback reports progress and also decides: true goes on, false stops the write.
    DocumentArchive::write(target, merged, [&lastDone](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        lastDone = done;
        return true;
    });
    EXPECT_GE(lastDone, 0);
    // Read back through the separate zip reader, so the test covers real archive contents and not
    // just the writer's own view of them.
    SafeZipArchive archive = SafeZip::readArchiveFile(target);
    ASSERT_EQ(archive.entries().size(), 2u);
    EXPECT_EQ(archive.entries()[0].name, QStringLiteral("Plan_V1_p.pdf"));
    EXPECT_EQ(archive.read(QStringLiteral("Plan_V1_p.pdf")), readBytes(b));
    EXPECT_EQ(archive.read(QStringLiteral("Notiz_V1_n.txt")), QByteArray("Text"));

    // Stopped halfway: the earlier archive stays and no temporary file is left.
    const QByteArray before = readBytes(target);
    // Returning false ends the write with a ZarnError. The target still has its earlier bytes, so
    // new content may replace it only once it is complete.
    EXPECT_THROW(DocumentArchive::write(target, merged, [](qint64, qint64) { return false; }), ZarnError);
    EXPECT_EQ(readBytes(target), before);
    // A file that went in the meantime fails the write the same way.
    EXPECT_THROW(DocumentArchive::write(target, {{QStringLiteral("x"), dir.filePath(QStringLiteral("fehlt"))}}),
                 ZarnError);
    EXPECT_EQ(readBytes(target), before);
    // Looks for leftovers after both failed writes, the stopped one and the one with an unreadable
    // source.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());
}

TEST(DocumentOperationFlow, ImportMakesOneDocumentPerFileInTheChosenFolder)
{
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("Vertrag.PDF"), QStringLiteral("Baustelle.2024.zip"),
                            QStringLiteral("README"), QStringLiteral(".profil")};
    QStringList paths;
    for (const QString& name : names) {
        paths << dir.filePath(name);
        // Each file holds its own name three times, which gives a size to compare with:
        // "Vertrag.PDF" has 11 characters and so 33 bytes.
        writeBytes(paths.last(), name.toUtf8().repeated(3));
    }
    OpsHarness ops;
    ops.state.importDocuments(); // no folder chosen: not offered
    EXPECT_TRUE(ops.pickRequests.isEmpty());
    // Set directly, without loading a folder. The import needs only the id, which it copies into
    // each document.
    ops.state.selectedFolderId = QStringLiteral("system:p1:02:1");
    ops.fileAnswers << paths;
    ops.state.importDocuments();
    ASSERT_EQ(ops.pickRequests.size(), 1);
    EXPECT_TRUE(ops.pickRequests[0].title.isNull()); // the dialog's own "Dateien auswählen"
    ASSERT_EQ(ops.added.size(), 4);
    // Collects the document ids and the revision ids together: four files give eight, and all must
    // differ although they are made in quick succession.
    QSet<QString> ids;
    for (qsizetype i = 0; i < ops.added.size(); ++i) {
        const ManagedDocument& document = ops.added[i];
        ids << document.id << document.revisions.value(0).id;
        EXPECT_TRUE(document.id.startsWith(QStringLiteral("document_")));
        EXPECT_EQ(document.projectId, opsProject);
        EXPECT_EQ(document.folderId, QStringLiteral("system:p1:02:1"));
        EXPECT_EQ(document.status, QStringLiteral("Aktuell"));
        EXPECT_EQ(document.accessLevel, QStringLiteral("Bearbeiten"));
        EXPECT_EQ(document.createdBy, QString());
        ASSERT_EQ(document.revisions.size(), 1);
        EXPECT_EQ(document.revisions[0].version, 1);
        EXPECT_EQ(document.revisions[0].fileName, names[i]);
        EXPECT_EQ(document.revisions[0].localPath, paths[i]);
        EXPECT_EQ(document.revisions[0].sizeBytes, QFileInfo(paths[i]).size());
        EXPECT_TRUE(document.revisions[0].id.startsWith(QStringLiteral("docrev_")));
    }
    EXPECT_EQ(ids.size(), 8);
    EXPECT_EQ(ops.added[0].title, QStringLiteral("Vertrag"));
    EXPECT_EQ(ops.added[1].title, QStringLiteral("Baustelle.2024"));
    EXPECT_EQ(ops.added[2].title, QStringLiteral("README"));
    EXPECT_EQ(ops.added[3].title, QStringLiteral(".profil"));
    // The harness calls done at once, so the whole import has finished when importDocuments
    // returns. It rebuilds the page once, not once per file.
    EXPECT_EQ(ops.state.running(), 0);
    EXPECT_EQ(ops.rebuilds, 1);

    // A file that went after it was chosen stops the import there, and says so.
    ops.added.clear();
    // The second path does not exist. The first file is already stored by then and stays; the
    // third is never reached, so one document is added.
    ops.fileAnswers << QStringList{paths[0], dir.filePath(QStringLiteral("weg.pdf")), paths[1]};
    ops.state.importDocuments();
    EXPECT_EQ(ops.added.size(), 1);
    EXPECT_EQ(ops.messages, QStringList{QStringLiteral("Import abgebrochen: „weg.pdf“ ist nicht mehr lesbar. Die "
                                                       "Dateien davor wurden übernommen.")});
    // A cancelled dialog changes nothing.
    ops.state.importDocuments();
    // The prepared answers are used up, so the dialog returned nothing, and the count stays as it
    // was.
    EXPECT_EQ(ops.added.size(), 1);
}

// If the documentsAdded hook is set, the import hands over all its documents in one call and does
// not use documentAdded.
TEST(DocumentOperationFlow, AnImportStoredTogetherHandsOverTheFilesBeforeOneGoneAndSaysSoOnceStored)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}) {
        paths << dir.filePath(name);
        writeBytes(paths.last(), name.toUtf8());
    }
    const QString gone = dir.filePath(QStringLiteral("weg.pdf"));
    OpsHarness ops;
    QList<QList<ManagedDocument>> batches;
    // Holds the done callback back, so the test decides when the batch counts as stored and can
    // look at the state in between.
    DocumentOperationHooks::Done pending;
    // Starts from a copy of the current hooks, because setHooks takes the whole set and the
    // harness's other hooks must stay in place.
    DocumentOperationHooks hooks = ops.state.hooks();
    hooks.documentsAdded = [&](const QList<ManagedDocument>& documents, DocumentOperationHooks::Done done) {
        batches << documents;
        pending = std::move(done);
    };
    ops.state.setHooks(hooks);
    ops.state.selectedFolderId = QStringLiteral("system:p1:05:1");
    const QString stopped =
        QStringLiteral("Import abgebrochen: „weg.pdf“ ist nicht mehr lesbar. Die Dateien davor wurden übernommen.");

    // Two different cases in one list: the empty path is passed over and the import goes on, while
    // the file that is gone ends it. So the first and third entries are handed over and the last
    // is not.
    ops.fileAnswers << QStringList{paths[0], QString(), paths[1], gone, paths[2]};
    ops.state.importDocuments();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_TRUE(ops.added.isEmpty()); // not one by one
    ASSERT_EQ(batches[0].size(), 2);
    EXPECT_EQ(batches[0][0].revisions.value(0).localPath, paths[0]);
    EXPECT_EQ(batches[0][1].revisions.value(0).localPath, paths[1]);
    EXPECT_EQ(batches[0][0].folderId, QStringLiteral("system:p1:05:1"));
    EXPECT_NE(batches[0][0].id, batches[0][1].id);
    // Until the batch is stored the import runs and says nothing.
    EXPECT_EQ(ops.state.running(), 1);
    EXPECT_TRUE(ops.messages.isEmpty());
    EXPECT_EQ(ops.rebuilds, 0);
    // The member is emptied before the call, so the callback runs once and anything stored in
    // pending during the call is kept. Only now does the message about the missing file appear.
    std::exchange(pending, nullptr)(true);
    EXPECT_EQ(ops.messages, QStringList{stopped});
    EXPECT_EQ(ops.rebuilds, 1);
    EXPECT_EQ(ops.state.running(), 0);

    // Not stored: the callback has said why, nothing follows.
    ops.messages.clear();
    ops.fileAnswers << QStringList{paths[2], gone};
    ops.state.importDocuments();
    ASSERT_EQ(batches.size(), 2);
    // After a failure neither the message nor a rebuild may follow, since text saying the earlier
    // files were taken over would be untrue.
    std::exchange(pending, nullptr)(false);
    EXPECT_TRUE(ops.messages.isEmpty());
    EXPECT_EQ(ops.rebuilds, 1);
    EXPECT_EQ(ops.state.running(), 0);

    // The first file gone: nothing to hand over, only the message.
    ops.fileAnswers << QStringList{gone, paths[0]};
    ops.state.importDocuments();
    // An empty batch is never handed over. The message and the rebuild still come, at once,
    // because there is nothing to wait for.
    EXPECT_EQ(batches.size(), 2);
    EXPECT_EQ(ops.messages, QStringList{stopped});
    EXPECT_EQ(ops.rebuilds, 2);
}

// A new version is numbered one above the current one, or 1 if the document has none, and exactly
// one readable file must have been chosen.
TEST(DocumentOperationFlow, ANewVersionFollowsTheCurrentOneAndTwoFilesAddNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("neu.dwg"));
    writeBytes(file, QByteArray("12345"));
    OpsHarness ops;
    QList<DocumentRevision> four;
    for (int v = 1; v <= 4; ++v)
        four << opsRevision(v, QStringLiteral("alt.pdf"));
    ops.set({opsDocument(QStringLiteral("d4"), QStringLiteral("Plan"), four),
             opsDocument(QStringLiteral("d0"), QStringLiteral("Leer"))});

    ops.fileAnswers << QStringList{file};
    ops.state.addRevision(ops.stored(QStringLiteral("d4")));
    const ManagedDocument& grown = ops.stored(QStringLiteral("d4"));
    ASSERT_EQ(grown.revisions.size(), 5);
    EXPECT_EQ(grown.currentRevision()->version, 5);
    // The file name may change its type from one version to the next, here from pdf to dwg. The
    // title stays as it was and is not taken from the new file.
    EXPECT_EQ(grown.currentRevision()->fileName, QStringLiteral("neu.dwg"));
    EXPECT_EQ(grown.currentRevision()->sizeBytes, 5);
    // The existing ids run from "docrev_1" to "docrev_4", so an id built from nothing but a number
    // could clash with them.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(grown.currentRevision()->id, grown.revisions[i].id);
    EXPECT_EQ(grown.title, QStringLiteral("Plan"));

    ops.fileAnswers << QStringList{file};
    ops.state.addRevision(ops.stored(QStringLiteral("d0")));
    EXPECT_EQ(ops.stored(QStringLiteral("d0")).currentRevision()->version, 1);

    ops.changed.clear();
    // Two files, then one that does not exist. Neither may reach the changed hook, and the
    // document keeps its single revision.
    ops.fileAnswers << QStringList{file, file};
    ops.state.addRevision(ops.stored(QStringLiteral("d0")));
    ops.fileAnswers << QStringList{dir.filePath(QStringLiteral("weg"))};
    ops.state.addRevision(ops.stored(QStringLiteral("d0")));
    EXPECT_TRUE(ops.changed.isEmpty());
    EXPECT_EQ(ops.stored(QStringLiteral("d0")).revisions.size(), 1);
}

TEST(DocumentOperationFlow, DownloadCopiesTheFileOrSaysItIsMissing)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bericht.DOCX"));
    // The length is given because the text contains a zero byte: 7 + 1 + 5 = 13. Without it the
    // array would end after "Bericht".
    writeBytes(source, QByteArray("Bericht\0Bytes", 13));
    OpsHarness ops;
    const ManagedDocument document =
        opsDocument(QStringLiteral("d"), QStringLiteral("Lage: EG/OG"),
                    {opsRevision(1, QStringLiteral("alt.pdf"), dir.filePath(QStringLiteral("fehlt.pdf"))),
                     opsRevision(2, QStringLiteral("bericht.DOCX"), source)});
    ops.set({document});

    // The file is looked for before the save dialog opens, so the user is not asked for a target
    // that could not be filled.
    ops.state.downloadRevision(document, document.revisions[0]);
    EXPECT_EQ(ops.messages, QStringList{QStringLiteral("Die Originaldatei wurde nicht gefunden.")});
    EXPECT_TRUE(ops.saveRequests.isEmpty());

    const QString target = dir.filePath(QStringLiteral("gespeichert.docx"));
    ops.saveAnswer = target;
    ops.state.downloadRevision(document, document.revisions[1]);
    ASSERT_EQ(ops.saveRequests.size(), 1);
    EXPECT_EQ(ops.saveRequests[0].title, QStringLiteral("Dokument speichern"));
    // The suggestion follows the document's title and the revision's version, with the extension
    // in lower case, and not the stored file name.
    EXPECT_EQ(ops.saveRequests[0].fileName, QStringLiteral("Lage_ EG_OG-V2.docx"));
    EXPECT_EQ(readBytes(target), readBytes(source));
    // Still just the message from the first call: a successful copy says nothing, and a download
    // does not count as a change to the document.
    EXPECT_EQ(ops.messages.size(), 1);
    EXPECT_TRUE(ops.changed.isEmpty());
}

TEST(DocumentOperationFlow, TrashRestoreMoveAndTheBatchChangesGoOneByOne)
{
    OpsHarness ops;
    const QString folder = QStringLiteral("system:p1:01");
    ops.set({opsDocument(QStringLiteral("a"), QStringLiteral("A")),
             opsDocument(QStringLiteral("b"), QStringLiteral("B")),
             opsDocument(QStringLiteral("c"), QStringLiteral("C"))});

    ops.state.batchSelection = {QStringLiteral("a")};
    // Moving a document to the trash also empties the batch selection, so no later batch action
    // can reach a document that has left the list.
    ops.state.moveToTrash(ops.stored(QStringLiteral("a")));
    EXPECT_TRUE(ops.state.batchSelection.isEmpty());
    ASSERT_TRUE(ops.stored(QStringLiteral("a")).deletedAt.has_value());
    ops.state.restoreDocument(ops.stored(QStringLiteral("a")));
    EXPECT_FALSE(ops.stored(QStringLiteral("a")).deletedAt.has_value());
    ops.state.tapFolder(folder);
    EXPECT_EQ(ops.state.visibleDocuments().size(), 3);

    // Into its own folder: still stamped and handed over.
    ops.changed.clear();
    const QString before = ops.stored(QStringLiteral("b")).modifiedAt;
    // The lambda is called on the spot: it copies the current hooks, adds pickEntry and hands the
    // set back. It serves both pickers, telling them apart by their title.
    ops.state.setHooks([&] {
        DocumentOperationHooks hooks = ops.state.hooks();
        hooks.pickEntry = [folder, &ops](const QString& title, const QStringList&, std::function<void(int)> chosen) {
            const QList<DocumentFolder> folders = ops.state.folderChoices();
            EXPECT_TRUE(title == QStringLiteral("In Ordner verschieben") || title == QStringLiteral("Status ändern"));
            if (title == QStringLiteral("Status ändern")) {
                chosen(2);
                return;
            }
            // The callback expects a position in the list, so the folder is looked up in the same
            // folderChoices the picker offers.
            for (qsizetype i = 0; i < folders.size(); ++i)
                if (folders[i].id == folder)
                    chosen(int(i));
        };
        return hooks;
    }());
    // The harness reloads without folders, so the target has to be put in here. Otherwise
    // folderChoices would have nothing to offer and no move would happen.
    ops.state.setRecords(
        {DocumentFolder{folder, opsProject, std::nullopt, QStringLiteral("01 Projektgrundlagen"), true, 100}},
        ops.documents);
    ops.state.moveDocument(ops.stored(QStringLiteral("b")));
    ASSERT_EQ(ops.changed.size(), 1);
    EXPECT_EQ(ops.changed[0].folderId, folder);
    EXPECT_GT(micros(ops.changed[0].modifiedAt), micros(before));

    ops.changed.clear();
    // The selection is a set without a useful order, so it is filled out of order on purpose. The
    // changes must still come in the order of the document list: a, b, c.
    ops.state.batchSelection = {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
    ops.state.batchStatus();
    ASSERT_EQ(ops.changed.size(), 3);
    QSet<QString> stamps;
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(ops.changed[i].id, (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                  QStringLiteral("c")})[i]); // list order, not the set's
        // Position 2, chosen by the hook above, is "Freigegeben". Reordering the list of statuses
        // would change this result.
        EXPECT_EQ(ops.changed[i].status, QStringLiteral("Freigegeben"));
        stamps << ops.changed[i].modifiedAt;
    }
    // Three different stamps, although all three changes are made in one run without a pause.
    EXPECT_EQ(stamps.size(), 3);
    EXPECT_TRUE(ops.state.batchSelection.isEmpty());

    // Leaves out "b", to show that the batch touches only the selected documents.
    ops.state.batchSelection = {QStringLiteral("a"), QStringLiteral("c")};
    ops.state.batchTrash();
    EXPECT_TRUE(ops.stored(QStringLiteral("a")).deletedAt && ops.stored(QStringLiteral("c")).deletedAt);
    EXPECT_FALSE(ops.stored(QStringLiteral("b")).deletedAt.has_value());
    EXPECT_TRUE(ops.state.batchSelection.isEmpty());
}

TEST(DocumentOperationFlow, BatchDownloadSkipsMissingFilesAndShowsNothingWithoutAny)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("p1.pdf"));
    const QString second = dir.filePath(QStringLiteral("p2.pdf"));
    writeBytes(first, QByteArray("eins"));
    writeBytes(second, QByteArray("zwei"));
    OpsHarness ops;
    // Covers the three cases a batch meets: a file that exists, a document without any revision,
    // and a revision whose file is gone. "a" and "b" share the title, version and file name, so
    // their entry names clash.
    ops.set(
        {opsDocument(QStringLiteral("a"), QStringLiteral("Plan"), {opsRevision(1, QStringLiteral("p.pdf"), first)}),
         opsDocument(QStringLiteral("n"), QStringLiteral("Ohne")),
         opsDocument(QStringLiteral("m"), QStringLiteral("Weg"),
                     {opsRevision(1, QStringLiteral("w.pdf"), dir.filePath(QStringLiteral("weg.pdf")))}),
         opsDocument(QStringLiteral("b"), QStringLiteral("Plan"), {opsRevision(1, QStringLiteral("p.pdf"), second)})});

    // Neither of these has a file to offer, so the action ends before the save dialog and without
    // a message.
    ops.state.batchSelection = {QStringLiteral("n"), QStringLiteral("m")};
    ops.state.batchDownload();
    EXPECT_TRUE(ops.saveRequests.isEmpty());
    EXPECT_TRUE(ops.messages.isEmpty());

    ops.state.batchSelection = {QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("m"), QStringLiteral("b")};
    ops.saveAnswer = dir.filePath(QStringLiteral("auswahl.zip"));
    ops.state.batchDownload();
    ASSERT_EQ(ops.saveRequests.size(), 1);
    EXPECT_EQ(ops.saveRequests[0].title, QStringLiteral("Ausgewählte Dokumente speichern"));
    EXPECT_EQ(ops.saveRequests[0].fileName, QStringLiteral("ZARNOVA_Dokumente.zip"));
    // Both "Plan" documents give "Plan_V1_p.pdf". As in DocumentArchive::merged, one entry remains
    // and the later document's file wins.
    EXPECT_EQ(ops.archived, (QList<DocumentArchive::Entry>{{QStringLiteral("Plan_V1_p.pdf"), second}}));
    EXPECT_EQ(ops.state.batchSelection.size(), 4); // the selection stays
    EXPECT_TRUE(ops.changed.isEmpty());
}
