/*
 * Checks how cloud files are keyed and named, which local targets are accepted for a fetched file,
 * and when a local file counts as due for upload. The plain tests call static functions of
 * CloudFiles and need no database rows. The fixture tests share one database between direct
 * inserts, pulls through CloudSync::applyRows and CloudFiles. There uploadPending serves as the
 * probe: 0 means that no upload was tried, and a CloudException means that a file was found due,
 * because the client cannot reach a cloud.
 */
#include "core/cloud/cloud_files.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/util/fnv64.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The file is closed before the path is returned, so its size and modification time are settled
// when a test builds an object key from them. An existing file is overwritten. A failed open is
// reported, but the path still comes back and the test goes on.
QString fileWithBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    return path;
}

// The lookup result is dereferenced unchecked, so pass only table names that fileSpecOf knows.
const CloudFileSpec& fileSpecNamed(const char* table)
{
    return *CloudFiles::fileSpecOf(QString::fromLatin1(table));
}

class CloudFilesLocalTest : public ZarnDatabaseFixture {
protected:
    // The base set-up comes first because the inserts need its database. Project p1 and plan pl
    // are the parents that addRevision and pulledRevision refer to.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        db().execute(QStringLiteral("INSERT INTO plans (id, project_id, number, title, created_at, updated_at) VALUES "
                                    "('pl', 'p1', 'A-1', 'Grundriss', '2026-01-01', '2026-01-01')"));
        dir = ZarnTestEnv::freshDir(QStringLiteral("dateien"));
    }
    static ZarnConnection& db() { return ZarnDatabase::instance().database(); }
    // Writes straight to the table, bypassing applyRows, so the path counts as one set on this
    // computer.
    void addRevision(const QString& id, const QString& path)
    {
        ZarnTestDatabase::insertRow(db(), QStringLiteral("plan_revisions"),
                                    {{QStringLiteral("id"), id},
                                     {QStringLiteral("plan_id"), QStringLiteral("pl")},
                                     {QStringLiteral("local_path"), path},
                                     {QStringLiteral("created_at"), QStringLiteral("2026-01-01")}});
    }
    // Builds one row in the form applyRows takes. The id appears twice, as row_key and inside
    // data, and both must name the same row. The version stays 1, also when a test pulls the row
    // again or turns it into a delete.
    static ordered_json pulledRevision(const QString& id, const QString& path)
    {
        return {{"scope_type", "project"},
                {"scope_id", "p1"},
                {"table_name", "plan_revisions"},
                {"row_key", id.toStdString()},
                {"data",
                 {{"id", id.toStdString()},
                  {"plan_id", "pl"},
                  {"revision", "B"},
                  {"local_path", path.toStdString()},
                  {"created_at", "2026-01-01"}}},
                {"deleted", false},
                {"version", 1}};
    }
    // Nothing is configured: an upload that is tried fails with a CloudException.
    CloudClient client;
    QString dir;
};

} // namespace

TEST(CloudFilesNames, KeysAndNamesFollowTheirRules)
{
    // The third field is the row id that ends up in the folder, the fourth the id of the table
    // row. They are equal here, but differ for document revisions, such as d1/v_1 and d1.
    const CloudFileRow r7{QStringLiteral("C:\\Pläne\\Grundriss OG (Index B).pdf"), QStringLiteral("p1"),
                          QStringLiteral("r7"), QStringLiteral("r7"),
                          CloudFiles::fileSpecOf(QStringLiteral("plan_revisions"))};
    EXPECT_EQ(CloudFiles::folder(r7), QStringLiteral("p1/plaene/plan_revisions/r7/"));
    // The stamp is the first ten hex digits of the hash over size and modification time in
    // milliseconds, joined by a colon.
    const QString stamp = fnv1a64Hex(QStringLiteral("1234:1767225600123")).left(10);
    EXPECT_EQ(CloudFiles::objectKey(r7, 1234, 1767225600123),
              QStringLiteral("p1/plaene/plan_revisions/r7/") + stamp + QStringLiteral("_Grundriss_OG_Index_B_.pdf"));
    // One millisecond more gives another key, so a file changed in place does not share the key of
    // its earlier state.
    EXPECT_NE(CloudFiles::objectKey(r7, 1234, 1767225600124), CloudFiles::objectKey(r7, 1234, 1767225600123));

    // Each path goes through fileName, and that result through safeName and contentType. A run of
    // unsuitable characters becomes one underscore: "OG (Index" turns into "OG_Index". Umlauts and
    // ß are spelled out, so "Größe" gives "Groesse". A trailing slash is ignored, and "datei"
    // stands in where no usable name is left. The type follows the extension regardless of case,
    // with application/octet-stream as the fallback.
    const struct {
        const char* path;
        const char* fileName;
        const char* safeName;
        const char* contentType;
    } cases[] = {
        {"C:\\Pläne\\Grundriss OG (Index B).pdf", "Grundriss OG (Index B).pdf", "Grundriss_OG_Index_B_.pdf",
         "application/pdf"},
        {"/home/u/Fotos/Übergabe Größe.JPG", "Übergabe Größe.JPG", "Uebergabe_Groesse.JPG", "image/jpeg"},
        {"/a/b/", "b", "b", "application/octet-stream"},
        {"\\\\", "datei", "datei", "application/octet-stream"},
        {"/x/§$%&", "§$%&", "_", "application/octet-stream"},
        {"/x/.", ".", "datei", "application/octet-stream"},
        {"/x/Bild.webp", "Bild.webp", "Bild.webp", "image/webp"},
        {"/x/scan.jpeg", "scan.jpeg", "scan.jpeg", "image/jpeg"},
        {"/x/plan.png", "plan.png", "plan.png", "image/png"},
        {"/x/Mail.msg", "Mail.msg", "Mail.msg", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(CloudFiles::fileName(path), QString::fromUtf8(c.fileName)) << c.path;
        EXPECT_EQ(CloudFiles::safeName(CloudFiles::fileName(path)), QString::fromUtf8(c.safeName)) << c.path;
        EXPECT_EQ(CloudFiles::contentType(CloudFiles::fileName(path)), QString::fromUtf8(c.contentType)) << c.path;
    }
    // A long name keeps its end, the extension with it.
    const QString longName = QString(100, QLatin1Char('a')) + QStringLiteral("_Ende.pdf");
    // The name has 100 + 9 = 109 characters; the last 80 are kept, which is 71 times "a" and then
    // "_Ende.pdf".
    EXPECT_EQ(CloudFiles::safeName(longName), longName.right(80));
}

TEST(CloudFilesNames, RevisionPathsOfADocumentPayload)
{
    // Three of the six entries survive, in payload order. A missing id becomes an empty one, while
    // a blank path, a missing path or an entry that is no object drops out. Blanks matter only for
    // that test: v5 keeps the leading space of its path.
    const QString payload =
        QStringLiteral(R"({"revisions":[{"id":"v1","localPath":"/d/a.pdf"},{"localPath":"/d/b.pdf"},)"
                       R"({"id":7,"localPath":"  "},{"id":"v4"},"kein Objekt",{"id":"v5","localPath":" /d/c.pdf"}]})");
    const QList<QPair<QString, QString>> expected{{QStringLiteral("v1"), QStringLiteral("/d/a.pdf")},
                                                  {QString(), QStringLiteral("/d/b.pdf")},
                                                  {QStringLiteral("v5"), QStringLiteral(" /d/c.pdf")}};
    EXPECT_EQ(CloudFiles::revisionPaths(payload), expected);
    // Unreadable JSON, a root that is an array and revisions that are not an array give an empty
    // list, not an exception.
    for (const char* broken : {"", "{", "[]", R"({"revisions":{}})"})
        EXPECT_TRUE(CloudFiles::revisionPaths(QString::fromLatin1(broken)).isEmpty()) << broken;
}

TEST(CloudFilesNames, FetchedFilesGoOnlyWhereThisProgramOpensSuchAFile)
{
    const QString home = QDir::homePath();
    // The table decides which extensions pass: .pdf is accepted for plan_revisions and refused for
    // bim_models. A matching extension is not enough, as relative paths, paths with ".." and Qt
    // resource paths are refused even when they end in .pdf.
    const struct {
        const char* table;
        QString path;
        bool allowed;
    } cases[] = {
        {"plan_revisions", home + QStringLiteral("/Pläne/Grundriss.pdf"), true},
        {"plan_revisions", home + QStringLiteral("/Pläne/Grundriss.PDF"), true},
        {"plan_revisions", QStringLiteral("../x.pdf"), false},
        {"plan_revisions", QStringLiteral("relativ.pdf"), false},
        {"plan_revisions", home + QStringLiteral("/a/../x.pdf"), false},
        {"plan_revisions", home + QStringLiteral("/.config/autostart/a.desktop"), false},
        {"plan_revisions", home + QStringLiteral("/plan"), false},
        {"plan_revisions", QStringLiteral(":/assets/x.pdf"), false},
        {"bim_models", home + QStringLiteral("/m.ifc"), true},
        {"bim_models", home + QStringLiteral("/m.pdf"), false},
        {"ava_invoice_documents", home + QStringLiteral("/r.jpeg"), true},
        {"ava_invoice_documents", home + QStringLiteral("/r.docx"), false},
        {"documents", home + QStringLiteral("/Protokoll.docx"), true},
        {"project_issue_attachments", home + QStringLiteral("/foto.png"), true},
        {"project_issue_attachments", home + QStringLiteral("/start.sh"), false},
        {"project_mails", home + QStringLiteral("/m.eml"), true},
        {"project_mails", home + QStringLiteral("/m.exe"), false},
    };
#ifndef Q_OS_WIN
    // Without Windows a drive letter does not make a path absolute, so such a path from another
    // computer is refused.
    EXPECT_TRUE(CloudFiles::refusedTarget(QStringLiteral("C:\\Pläne\\a.pdf"), fileSpecNamed("plan_revisions")));
#endif
    // refusedTarget holds a value when it refuses, hence the negation before comparing with
    // allowed.
    for (const auto& c : cases)
        EXPECT_EQ(!CloudFiles::refusedTarget(c.path, fileSpecNamed(c.table)).has_value(), c.allowed)
            << c.table << " " << c.path.toStdString();
}

TEST_F(CloudFilesLocalTest, EnsureLocalAnswersLaterAndAsksNobodyWhileSignedOut)
{
    const QString existing = fileWithBytes(dir + QStringLiteral("/plan.pdf"), "%PDF-1.4");
    const QString missing = dir + QStringLiteral("/fehlt.pdf");
    addRevision(QStringLiteral("r1"), missing);
    // The CloudFiles object is a temporary that is gone before the answer arrives, so a pending
    // answer must not depend on it. The optional keeps "no answer yet" apart from the answer
    // false, and qWaitFor runs the event loop that delivers the callback.
    const auto answerOf = [this](const QString& path) {
        std::optional<bool> answer;
        CloudFiles(ZarnDatabase::instance(), client).ensureLocal(path, [&answer](bool local) { answer = local; });
        EXPECT_FALSE(answer.has_value()) << "answered synchronously";
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) << "no answer";
        return answer;
    };
    EXPECT_EQ(answerOf(QStringLiteral("  ")), std::optional(false));
    EXPECT_EQ(answerOf(existing), std::optional(true));
    EXPECT_EQ(answerOf(missing), std::optional(false)); // nobody signed in
    EXPECT_EQ(answerOf(dir), std::optional(false));     // a folder is not the file
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(CloudFilesLocalTest, PulledPathsStayUntilALocalChangeSetsAnother)
{
    CloudSync sync(client);
    CloudFiles files(ZarnDatabase::instance(), client);
    const QString theirs = fileWithBytes(dir + QStringLiteral("/privat.pdf"), "geheim");
    // The file exists on this computer too, yet its path came only with the pull, so it must not
    // be uploaded.
    sync.applyRows({pulledRevision(QStringLiteral("r1"), theirs)});
    EXPECT_EQ(files.uploadPending({QStringLiteral("p1")}), 0);
    // Another pull of the same row keeps the path the colleague's.
    sync.applyRows({pulledRevision(QStringLiteral("r1"), theirs)});
    EXPECT_EQ(files.uploadPending({QStringLiteral("p1")}), 0);

    // A path this computer named before the pull is its own: it would go up.
    const QString own = fileWithBytes(dir + QStringLiteral("/eigen.pdf"), "%PDF eigen");
    // The order matters: the row has this path before the pull brings the same one, so the pull
    // must not mark it as foreign.
    addRevision(QStringLiteral("r2"), own);
    sync.applyRows({pulledRevision(QStringLiteral("r2"), own)});
    EXPECT_THROW(files.uploadPending({QStringLiteral("p1")}), CloudException);

    // So would the colleague's row once a local change names another file.
    db().execute(QStringLiteral("DELETE FROM plan_revisions WHERE id = 'r2'"));
    db().execute(QStringLiteral("UPDATE plan_revisions SET local_path = ? WHERE id = 'r1'"), {own});
    EXPECT_THROW(files.uploadPending({QStringLiteral("p1")}), CloudException);
    // A pulled delete forgets the row's paths.
    ordered_json gone = pulledRevision(QStringLiteral("r1"), theirs);
    gone["deleted"] = true;
    sync.applyRows({gone});
    // The count covers the whole table, so r2 must not have left an entry either.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cloud_pulled_paths")).toLongLong(), 0);
}

TEST_F(CloudFilesLocalTest, DocumentRevisionsAreFileRowsOfTheirOwn)
{
    const QString first = fileWithBytes(dir + QStringLiteral("/v1.pdf"), "eins");
    const QString second = fileWithBytes(dir + QStringLiteral("/Stand ohne Kennung.docx"), "zwei");
    const ordered_json payload = {
        {"revisions", {{{"id", "v 1"}, {"localPath", first.toStdString()}}, {{"localPath", second.toStdString()}}}}};
    ZarnTestDatabase::insertRow(db(), QStringLiteral("documents"),
                                {{QStringLiteral("id"), QStringLiteral("d1")},
                                 {QStringLiteral("project_id"), QStringLiteral("p1")},
                                 {QStringLiteral("payload_json"), ZarnJson::writeString(payload)}});
    // Both keys known already: nothing is tried, which fails here if a row id were another.
    db().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cloud_files (object_key TEXT PRIMARY KEY, local_path TEXT "
                                "NOT NULL, uploaded_at TEXT NOT NULL)"));
    const CloudFileSpec* documents = CloudFiles::fileSpecOf(QStringLiteral("documents"));
    // These are the row ids uploadPending has to derive by itself: "v 1" becomes v_1 below d1, and
    // the revision without an id goes under d1/stand.
    for (const auto& [rowId, path] :
         {std::pair{QStringLiteral("d1/v_1"), first}, {QStringLiteral("d1/stand"), second}}) {
        const QFileInfo info(path);
        const CloudFileRow row{path, QStringLiteral("p1"), rowId, QStringLiteral("d1"), documents};
        // The key needs the file's real size and time. If any part differed from what
        // uploadPending computes, the file would count as new and the upload attempt would throw.
        db().execute(QStringLiteral("INSERT INTO cloud_files VALUES (?, ?, 'x')"),
                     {CloudFiles::objectKey(row, info.size(), info.lastModified().toMSecsSinceEpoch()), path});
    }
    CloudFiles files(ZarnDatabase::instance(), client);
    EXPECT_EQ(files.uploadPending({QStringLiteral("p1")}), 0);
    EXPECT_EQ(files.uploadPending({QStringLiteral("andere")}), 0);
    // Forgetting one key makes just that revision due again, which shows that the stored keys were
    // what held the uploads back.
    db().execute(QStringLiteral("DELETE FROM cloud_files WHERE object_key LIKE 'p1/dokumente/documents/d1/stand/%'"));
    EXPECT_THROW(files.uploadPending({QStringLiteral("p1")}), CloudException);
}
