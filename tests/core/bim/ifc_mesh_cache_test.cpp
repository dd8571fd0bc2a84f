/*
 * Drives IfcMeshCache through its task interface on temporary folders and checks what ends up on
 * disk. A source file's path, size and time give a key, and the key names a pair, one .bin and one
 * .json, that is built once and then served. The ensure helper turns the callbacks into a returned
 * Outcome by running the event loop, and pairsIn lists the folder after each step. The steps
 * inside a test depend on the files left by the earlier ones.
 */
#include "core/bim/ifc_mesh_cache.h"

#include "core/platform/durable_file.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Success fills result and failure fills error. If the wait runs out, both stay empty.
struct Outcome {
    std::optional<IfcMeshCacheResult> result;
    QString error;
};

Outcome ensure(const QString& path, const QString& folder)
{
    // One receiver for every call, as a page keeps it: it outlives the tasks' last references.
    static QObject receiver;
    Outcome out;
    bool done = false;
    IfcMeshCache::ensure(
        path, folder, &receiver,
        [&](IfcMeshCacheResult r) {
            out.result = std::move(r);
            done = true;
        },
        [&](const QString& m) {
            out.error = m;
            done = true;
        });
    QElapsedTimer timer;
    timer.start();
    // The callbacks arrive through this thread's event loop, so it has to be pumped while waiting.
    // The 30 second limit turns a lost callback into a failed check instead of a hang.
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return out;
}

// Returns the full path. The file is closed, and its bytes flushed, when the QFile goes out of
// scope on return, so the caller can hand the path on at once.
QString write(const QString& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(dir).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// Sorted by name, so .bin comes before .json for the same key. A folder that does not exist gives
// an empty list, which suits the checks made before anything was built.
QStringList pairsIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

TEST(IfcMeshCache, TheKeyOfPathSizeAndTime)
{
    // The pinned value guards the key scheme: if it changed, pairs already on disk would no longer
    // be found. Letter case in the path does not count, while one more byte or one more unit of
    // time gives another key.
    EXPECT_EQ(IfcMeshCache::key(QStringLiteral("C:\\A\\B.ifc"), 1234, 5000), QStringLiteral("1986b2cfdbf6acd1"));
    EXPECT_EQ(IfcMeshCache::key(QStringLiteral("c:\\a\\b.IFC"), 1234, 5000), QStringLiteral("1986b2cfdbf6acd1"));
    EXPECT_NE(IfcMeshCache::key(QStringLiteral("C:\\A\\B.ifc"), 1234, 5001), QStringLiteral("1986b2cfdbf6acd1"));
    EXPECT_NE(IfcMeshCache::key(QStringLiteral("C:\\A\\B.ifc"), 1235, 5000), QStringLiteral("1986b2cfdbf6acd1"));
}

TEST(IfcMeshCache, BuildsOnceAndServesThePairUntilTheFileChanges)
{
    const QString dir = ZarnTestEnv::freshDir();
    const QString folder = QDir(dir).filePath(QStringLiteral("cache/ifc3d"));
    const QString house = write(dir, QStringLiteral("haus.ifc"), IfcFixture::house2x3());
    const std::size_t meshed = IfcFixture::truth()["haus_ifc2x3.ifc"]["meshed"].size();

    const Outcome first = ensure(house, folder);
    ASSERT_TRUE(first.result) << first.error.toStdString();
    EXPECT_FALSE(first.result->cached);
    EXPECT_EQ(first.result->elements, qint64(meshed));
    EXPECT_GT(first.result->triangles, 0);
    const QString key = first.result->key;
    EXPECT_EQ(pairsIn(folder), (QStringList{key + QStringLiteral(".bin"), key + QStringLiteral(".json")}));
    // The geometry file agrees with its counts.
    QFile bin(QDir(folder).filePath(key + QStringLiteral(".bin")));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QByteArray bytes = bin.readAll();
    const auto u32 = [&](int at) { return qFromLittleEndian<std::uint32_t>(bytes.constData() + at); };
    // The header takes 40 bytes. A vertex takes 20: 12 for its position, 4 for its element and 4
    // for its colour. An index takes 4. The counts at offsets 4 and 8 must therefore account for
    // the whole file.
    EXPECT_EQ(qint64(bytes.size()), 40 + 20 * qint64(u32(4)) + 4 * qint64(u32(8)));
    EXPECT_EQ(qint64(u32(8)), 3 * first.result->triangles);
    EXPECT_EQ(qint64(u32(12)), first.result->elements);

    const Outcome second = ensure(house, folder);
    ASSERT_TRUE(second.result);
    EXPECT_TRUE(second.result->cached);
    EXPECT_EQ(second.result->key, key);
    // A cached result names the pair but carries no counts, so callers must not read these zeros
    // as an empty model.
    EXPECT_EQ(second.result->elements + second.result->triangles + second.result->skipped, 0);

    // Without its metadata the pair is built again.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(key + QStringLiteral(".json"))));
    const Outcome rebuilt = ensure(house, folder);
    ASSERT_TRUE(rebuilt.result);
    EXPECT_FALSE(rebuilt.result->cached);
    EXPECT_EQ(rebuilt.result->key, key);
    EXPECT_EQ(pairsIn(folder).size(), 2);

    // A touched file gets a new key and a new pair beside the old one.
    QFile touched(house);
    // ReadWrite keeps the content, so size and path stay the same and the modification time alone
    // makes the new key. The 60 seconds clear the time resolution of coarse file systems.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    const Outcome changed = ensure(house, folder);
    ASSERT_TRUE(changed.result);
    EXPECT_FALSE(changed.result->cached);
    EXPECT_NE(changed.result->key, key);
    EXPECT_EQ(pairsIn(folder).size(), 4);
}

TEST(IfcMeshCache, FailuresLeaveNoPair)
{
    const QString dir = ZarnTestEnv::freshDir();
    const QString folder = QDir(dir).filePath(QStringLiteral("ifc3d"));
    const QString text = write(dir, QStringLiteral("text.ifc"), "Nur ein Text.");
    EXPECT_EQ(ensure(text, folder).error, QStringLiteral("Keine IFC-Datei (Abschnitt DATA fehlt)."));
    EXPECT_TRUE(pairsIn(folder).isEmpty());

    const Outcome missing = ensure(QDir(dir).filePath(QStringLiteral("fehlt.ifc")), folder);
    EXPECT_TRUE(missing.error.startsWith(QStringLiteral("Die IFC-Datei „"))) << missing.error.toStdString();

    const QString house = write(dir, QStringLiteral("haus.ifc"), IfcFixture::house4());
    // A cancelled build.
    ZarnTask::Token token;
    // The token is cancelled before the build starts and build is called directly, so the
    // ZarnError reaches the test instead of a callback.
    token.cancel();
    EXPECT_THROW(IfcMeshCache::build(house, IfcMeshCache::locate(house, folder), token), ZarnError);
    EXPECT_TRUE(pairsIn(folder).isEmpty());

    // The metadata cannot be written: the geometry file goes too.
    ZarnPlatform::setWriteFaultForTests([](const QString& target) { return target.endsWith(u".json"); });
    const Outcome full = ensure(house, folder);
    // The hook has to be cleared here, or the last build below would fail in the same way.
    ZarnPlatform::setWriteFaultForTests({});
    EXPECT_FALSE(full.result);
    EXPECT_TRUE(full.error.startsWith(QStringLiteral("Die Modelldatei „"))) << full.error.toStdString();
    EXPECT_TRUE(pairsIn(folder).isEmpty()) << pairsIn(folder).join(u' ').toStdString();

    // The same file and folder work once writing does, so the failed attempts left nothing behind
    // that blocks the key.
    const Outcome fine = ensure(house, folder);
    ASSERT_TRUE(fine.result) << fine.error.toStdString();
    EXPECT_EQ(pairsIn(folder).size(), 2);
}

TEST(IfcMeshCache, TheDefaultFolderLiesInTheDataFolder)
{
    // The fresh data folder must be set up first, because the expected default path lies beneath
    // it.
    const QString appData = ZarnTestEnv::freshAppData();
    EXPECT_EQ(IfcMeshCache::defaultFolder(), QDir(appData).filePath(QStringLiteral("ZARNOVA/cache/ifc3d")));
}

} // namespace
