#include "cloud_client/cloud_pcs_fixture.h"
#include "core/cloud/cloud_files.h"
#include "core/cloud/planviewer_cloud.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/planviewer_cloud_states.h"
#include "core/plan/planviewer_state_store.h"
#include "core/platform/data_folder.h"
#include "core/platform/process_lock.h"
#include "support/pdf_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

ZarnConnection& pcDb()
{
    return ZarnDatabase::instance().database();
}

QString writtenFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void addPlanRevision(const QString& project, const QString& revision, const QString& path)
{
    const QString plan = project + QStringLiteral("-plan");
    pcDb().execute(QStringLiteral("INSERT OR IGNORE INTO plans (id, project_id, number, title, created_at, updated_at) "
                                  "VALUES (?, ?, 'A-101', 'Grundriss', '2026-01-01', '2026-01-01')"),
                   {plan, project});
    ZarnTestDatabase::insertRow(pcDb(), QStringLiteral("plan_revisions"),
                                {{QStringLiteral("id"), revision},
                                 {QStringLiteral("plan_id"), plan},
                                 {QStringLiteral("revision"), QStringLiteral("A")},
                                 {QStringLiteral("local_path"), path},
                                 {QStringLiteral("created_at"), QStringLiteral("2026-01-01")}});
}

void setRevisionPath(const QString& revision, const QString& path)
{
    pcDb().execute(QStringLiteral("UPDATE plan_revisions SET local_path = ? WHERE id = ?"), {path, revision});
}

qint64 recordedFiles()
{
    return pcDb().scalar(QStringLiteral("SELECT COUNT(*) FROM cloud_files")).toLongLong();
}

ordered_json stateOf(const QString& project)
{
    return PlanviewerStateStore(ZarnDatabase::instance()).load(project);
}

void saveState(const QString& project, const ordered_json& state)
{
    PlanviewerStateStore(ZarnDatabase::instance()).save(project, state);
}

ordered_json markups(const char* text)
{
    return ordered_json::array({{{"id", text}, {"text", text}}});
}

class CloudFilesTest : public CloudPcsFixture {
protected:
    CloudFiles filesOf(SyncPc& pc)
    {
        use(pc);
        return CloudFiles(ZarnDatabase::instance(), *pc.client);
    }
    // The project's file rows go from A to B by the row sync.
    void rowsToB()
    {
        push(a);
        pull(b);
    }
    PlanviewerSyncResult viewerSync(SyncPc& pc, bool mayUpload = true)
    {
        use(pc);
        PlanviewerCloud cloud(*pc.sync, *pc.client, PlanviewerCloudStates::standard());
        return cloud.syncProjects({project}, mayUpload ? QSet<QString>{project} : QSet<QString>{});
    }
    qint64 serverVersion()
    {
        const QList<ordered_json> rows = a.client->select(
            QStringLiteral("sync_rows"), QStringLiteral("select=version&table_name=eq.ws.planviewer&row_key=eq.") +
                                             CloudClient::queryValue(project));
        return rows.isEmpty() ? 0 : ZarnJson::readInt(rows.first(), "version");
    }
};

TEST_F(CloudFilesTest, UploadsTwentyPerCallEachVersionOnceAndNoFileOutsideTheLimits)
{
    team();
    use(a);
    const QString dir = a.appData + QStringLiteral("/Pläne");
    for (int i = 1; i <= 21; ++i)
        addPlanRevision(
            project, QStringLiteral("r%1").arg(i),
            writtenFile(dir + QStringLiteral("/Plan %1.pdf").arg(i), QByteArray("%PDF ") + QByteArray::number(i)));
    CloudFiles files = filesOf(a);
    EXPECT_EQ(files.uploadPending({}), 0);
    EXPECT_EQ(files.uploadPending({project}), 20);
    EXPECT_EQ(files.uploadPending({project}), 1);
    EXPECT_EQ(files.uploadPending({project}), 0);
    EXPECT_EQ(recordedFiles(), 21);

    // Touched again: a new key beside the first, the first stays.
    const QString first = dir + QStringLiteral("/Plan 1.pdf");
    QFile touched(first);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QFileInfo(first).lastModified().addSecs(90), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_EQ(files.uploadPending({project}), 1);
    const CloudFileRow row{first, project, QStringLiteral("r1"), QStringLiteral("r1"),
                           CloudFiles::fileSpecOf(QStringLiteral("plan_revisions"))};
    EXPECT_EQ(a.client->listObjects(CloudFiles::folder(row)).size(), 2);

    // Empty and one byte too large never go; exactly the limit does.
    addPlanRevision(project, QStringLiteral("leer"), writtenFile(dir + QStringLiteral("/leer.pdf"), {}));
    addPlanRevision(project, QStringLiteral("zu-gross"),
                    writtenFile(dir + QStringLiteral("/gross.pdf"), QByteArray(CloudFiles::maxBytes + 1, 'x')));
    addPlanRevision(project, QStringLiteral("grenze"),
                    writtenFile(dir + QStringLiteral("/grenze.pdf"), QByteArray(CloudFiles::maxBytes, 'x')));
    EXPECT_EQ(files.uploadPending({project}), 1);
    EXPECT_EQ(pcDb()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM cloud_files WHERE object_key LIKE ?"),
                          {QStringLiteral("%/grenze/%_grenze.pdf")})
                  .toLongLong(),
              1);
    EXPECT_EQ(files.uploadPending({project}), 0);
    QFile::remove(dir + QStringLiteral("/gross.pdf"));
    QFile::remove(dir + QStringLiteral("/grenze.pdf"));
}

TEST_F(CloudFilesTest, RefusedUploadIsRecordedAndNotTriedAgain)
{
    team(QStringLiteral("viewer"));
    CloudTestServer::ExtraServer extra;
    use(b);
    b.client->saveConfig(extra.url(), server->anonKey);
    addPlanRevision(project, QStringLiteral("rb"), writtenFile(b.appData + QStringLiteral("/b.pdf"), "%PDF B"));
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    // A viewer may not write files of the project: the server says 403.
    CloudFiles files = filesOf(b);
    EXPECT_EQ(files.uploadPending({project}), 0);
    EXPECT_EQ(recordedFiles(), 1);
    EXPECT_EQ(files.uploadPending({project}), 0);
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/storage/v1/object/projektdateien/")), 1);
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Datei nicht hochgeladen (") + project)) << log.toStdString();
}

TEST_F(CloudFilesTest, MissingFileComesFromTheCloudOnlyWhenSignedIn)
{
    team();
    use(a);
    const QString path = a.appData + QStringLiteral("/Pläne/Grundriss OG (Index B).pdf");
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(842, 595), [](QPainter& painter) {
                                                  painter.drawRect(QRectF(60, 60, 600, 400));
                                                  painter.drawLine(QPointF(60, 260), QPointF(660, 260));
                                              }}}));
    const QByteArray pdf = bytesOf(path);
    addPlanRevision(project, QStringLiteral("r7"), path);
    EXPECT_EQ(filesOf(a).uploadPending({project}), 1);
    rowsToB();
    use(a);
    QFile::remove(path);

    // Signed out: no request at all.
    CloudTestServer::ExtraServer extra;
    use(b);
    CloudClient signedOut;
    signedOut.saveConfig(extra.url(), server->anonKey);
    EXPECT_FALSE(CloudFiles(ZarnDatabase::instance(), signedOut).ensureLocal(path));
    EXPECT_TRUE(extra.accessLines().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    // B's plan viewer in a process of its own asks for the missing plan and shows it.
    const QString shot = qEnvironmentVariable("ZARN_SHOTS_DIR", b.appData) + QStringLiteral("/209-fetched-plan.png");
    const std::optional<ordered_json> opened =
        probe(b,
              {QStringLiteral("--project"), project, QStringLiteral("--plan"), path, QStringLiteral("--wait-for"),
               QStringLiteral("pv.pdf"), QStringLiteral("--shot"), shot},
              -1, QStringLiteral("viewer"));
    ASSERT_TRUE(opened) << "the viewer did not show the fetched plan";
    EXPECT_EQ(bytesOf(path), pdf);
    QFile::remove(path);

    CloudFiles files = filesOf(b);
    EXPECT_TRUE(files.ensureLocal(path));
    EXPECT_EQ(bytesOf(path), pdf);
    // Here now, and it stays the colleague's file: nothing goes up again.
    EXPECT_TRUE(files.ensureLocal(path));
    EXPECT_EQ(files.uploadPending({project}), 0);
    EXPECT_FALSE(files.ensureLocal(b.appData + QStringLiteral("/kein Zeilenpfad.pdf")));
}

TEST_F(CloudFilesTest, PulledPathsAreNeitherWrittenOutsideTheirKindNorUploaded)
{
    team();
    use(a);
    const QString home = QDir::homePath();
    const QString secret = b.appData + QStringLiteral("/privat/id_ed25519");
    const QStringList hostile{QStringLiteral("../x.pdf"), QStringLiteral("relativ.pdf"),
                              home + QStringLiteral("/.config/autostart/a.desktop"),
                              a.appData + QStringLiteral("/sub/../x.pdf")};
    for (int i = 0; i < hostile.size(); ++i)
        addPlanRevision(project, QStringLiteral("h%1").arg(i),
                        writtenFile(a.appData + QStringLiteral("/h%1.pdf").arg(i), "%PDF h"));
    addPlanRevision(project, QStringLiteral("s"), writtenFile(a.appData + QStringLiteral("/s.pdf"), "%PDF s"));
    EXPECT_EQ(filesOf(a).uploadPending({project}), 5);
    // Then the rows name other places.
    for (int i = 0; i < hostile.size(); ++i)
        setRevisionPath(QStringLiteral("h%1").arg(i), hostile[i]);
    setRevisionPath(QStringLiteral("s"), secret);
    rowsToB();

    use(b);
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    CloudFiles files = filesOf(b);
    for (const QString& path : hostile) {
        EXPECT_FALSE(files.ensureLocal(path)) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(b.appData).absoluteFilePath(path))) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/autostart/a.desktop")));
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Datei nicht aus der Cloud geladen (relativ.pdf): "))) << log.toStdString();

    // B's private file under the path a colleague's row names stays on B.
    writtenFile(secret, "-----BEGIN OPENSSH PRIVATE KEY-----");
    EXPECT_EQ(files.uploadPending({project}), 0);
    const CloudFileRow row{secret, project, QStringLiteral("s"), QStringLiteral("s"),
                           CloudFiles::fileSpecOf(QStringLiteral("plan_revisions"))};
    EXPECT_EQ(b.client->listObjects(CloudFiles::folder(row)).size(), 1);
    // A path B sets itself is B's own again.
    setRevisionPath(QStringLiteral("s"), writtenFile(b.appData + QStringLiteral("/eigen.pdf"), "%PDF eigen"));
    EXPECT_EQ(files.uploadPending({project}), 1);
}

TEST_F(CloudFilesTest, ViewerStatesMergeThreeWayBetweenTwoPcs)
{
    team();
    // A marks up plan X, B plan Y.
    use(a);
    saveState(project, {{"markupsByPlan", {{"X", markups("a1")}}}, {"scale", 100}});
    use(b);
    saveState(project, {{"markupsByPlan", {{"Y", markups("b1")}}}});
    PlanviewerSyncResult run = viewerSync(a);
    EXPECT_EQ(run.down, 0);
    EXPECT_EQ(run.up, 1);
    EXPECT_EQ(viewerSync(a).up, 0); // unchanged: nothing goes twice
    run = viewerSync(b);
    EXPECT_EQ(run.down, 1);
    EXPECT_EQ(run.up, 1);
    run = viewerSync(a);
    EXPECT_EQ(run.down, 1);
    EXPECT_EQ(run.up, 0);
    const ordered_json both = {{"markupsByPlan", {{"X", markups("a1")}, {"Y", markups("b1")}}}, {"scale", 100}};
    for (SyncPc* pc : {&a, &b}) {
        use(*pc);
        EXPECT_EQ(ZarnJson::write(stateOf(project)), ZarnJson::write(both));
    }

    // The same plan changed on both: the local side wins, and goes up.
    use(a);
    saveState(project, {{"markupsByPlan", {{"X", markups("a2")}, {"Y", markups("b1")}}}, {"scale", 100}});
    EXPECT_EQ(viewerSync(a).up, 1);
    use(b);
    saveState(project, {{"markupsByPlan", {{"X", markups("b2")}, {"Y", markups("b1")}}}, {"scale", 50}});
    run = viewerSync(b);
    EXPECT_EQ(run.down, 0); // the merge is B's own state
    EXPECT_EQ(run.up, 1);
    EXPECT_EQ(ZarnJson::write(stateOf(project)["markupsByPlan"]["X"]), ZarnJson::write(markups("b2")));
    viewerSync(a);
    use(a);
    EXPECT_EQ(ZarnJson::write(stateOf(project)["markupsByPlan"]["X"]), ZarnJson::write(markups("b2")));
    EXPECT_EQ(ZarnJson::readInt(stateOf(project), "scale"), 50);
}

TEST_F(CloudFilesTest, ViewerRoleTakesOverButNeverUploads)
{
    team(QStringLiteral("viewer"));
    use(a);
    saveState(project, {{"markupsByPlan", {{"X", markups("a1")}}}});
    viewerSync(a);
    const qint64 version = serverVersion();
    // Without a local state the server state is taken as it is.
    PlanviewerSyncResult run = viewerSync(b, false);
    EXPECT_EQ(run.down, 1);
    EXPECT_EQ(run.up, 0);
    use(b);
    EXPECT_EQ(ZarnJson::write(stateOf(project)),
              ZarnJson::write(ordered_json{{"markupsByPlan", {{"X", markups("a1")}}}}));
    saveState(project, {{"markupsByPlan", {{"X", markups("a1")}, {"Y", markups("b1")}}}});
    run = viewerSync(b, false);
    EXPECT_EQ(run.up, 0);
    EXPECT_EQ(serverVersion(), version);
    use(b);
    EXPECT_TRUE(stateOf(project)["markupsByPlan"].contains("Y"));
}

TEST_F(CloudFilesTest, ProjectWithAViewerOpenInAnotherProcessWaitsForTheNextRun)
{
    team();
    use(a);
    saveState(project, {{"markupsByPlan", {{"X", markups("a1")}}}});
    viewerSync(a);

    // B's detached viewer runs in a process of its own for a while.
    use(b);
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), b.appData);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(ZARN_PROBE_EXE), {QStringLiteral("viewer"), QStringLiteral("--project"), project,
                                                  QStringLiteral("--wait"), QStringLiteral("3000")});
    ASSERT_TRUE(viewer.waitForStarted());
    ProcessLock probe(PlanviewerCloud::lockFile(project));
    const bool held = QTest::qWaitFor(
        [&] {
            if (!probe.tryExclusive())
                return true;
            probe.unlock();
            return viewer.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(held && viewer.state() != QProcess::NotRunning) << "the viewer did not take its lock";
    PlanviewerSyncResult run = viewerSync(b);
    EXPECT_EQ(run.skipped, QStringList{project});
    EXPECT_EQ(run.down, 0);
    EXPECT_EQ(run.up, 0);

    ASSERT_TRUE(viewer.waitForFinished(60000));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    run = viewerSync(b);
    EXPECT_TRUE(run.skipped.isEmpty());
    EXPECT_EQ(run.down, 1);
    use(b);
    EXPECT_TRUE(stateOf(project)["markupsByPlan"].contains("X"));
}

} // namespace
