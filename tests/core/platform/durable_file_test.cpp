/*
 * Checks file writes that must cope with a failure: a target is replaced whole or keeps its old
 * bytes, and no temporary file stays behind. Failures are forced with a test hook in ZarnPlatform
 * that picks targets by path. The batch copy is tested together with the lists of files and
 * folders it leaves for a later sync.
 */
#include "core/platform/durable_file.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The fault hook outlives a test, so it is cleared in a destructor, which also runs when an ASSERT
// leaves the test early.
struct FaultOff {
    ~FaultOff() { ZarnPlatform::setWriteFaultForTests({}); }
};

TEST(DurableFileTest, ReplacesWholeOrNotAtAllAndLeavesNoTemporaryFile)
{
    const QString folder = ZarnTestEnv::freshDir("durable");
    const QString target = QDir(folder).filePath("state.json");
    writePlain(target, "alt");
    // Owner-only rights are set here so that the checks below can tell whether the replacement
    // kept them or got default ones.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    ASSERT_TRUE(ZarnPlatform::writeFileAtomically(target, "neu"));
    EXPECT_EQ(readAll(target), "neu");
    const QFileDevice::Permissions kept = QFileInfo(target).permissions();
    EXPECT_TRUE(kept.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(kept & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    FaultOff off;
    ZarnPlatform::setWriteFaultForTests([](const QString& t) { return t.endsWith("state.json"); });
    QString error;
    EXPECT_FALSE(ZarnPlatform::writeFileAtomically(target, QByteArray(100000, 'x'), &error));
    EXPECT_FALSE(error.isEmpty());
    const QString source = QDir(folder).filePath("gross.bin");
    writePlain(source, QByteArray(300000, 'y'));
    // The source was written with plain QFile and does not match the fault; what fails is the
    // write to state.json.
    EXPECT_FALSE(ZarnPlatform::copyFileAtomically(source, target));
    EXPECT_EQ(readAll(target), "neu");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"gross.bin", "state.json"}));

    ZarnPlatform::setWriteFaultForTests({});
    ASSERT_TRUE(ZarnPlatform::copyFileAtomically(source, target));
    EXPECT_EQ(readAll(target), QByteArray(300000, 'y'));
    EXPECT_FALSE(ZarnPlatform::copyFileAtomically(QDir(folder).filePath("fehlt"), target));
}

TEST(DurableFileTest, ABatchCopyDefersTheSyncOfNewFilesOnlyAndFailsWhole)
{
    const QString folder = ZarnTestEnv::freshDir("later");
    const QString source = QDir(folder).filePath("quelle.pdf");
    writePlain(source, "%PDF-neu");
    const QString fresh = QDir(folder).filePath("neu.pdf");
    const QString existing = QDir(folder).filePath("alt.pdf");
    writePlain(existing, "alt");

    ZarnPlatform::WrittenTree later;
    ASSERT_TRUE(ZarnPlatform::copyNewFileSyncedLater(source, fresh, later));
    ASSERT_TRUE(ZarnPlatform::copyNewFileSyncedLater(source, existing, later)); // replaced with its own sync
    EXPECT_EQ(readAll(fresh), "%PDF-neu");
    EXPECT_EQ(readAll(existing), "%PDF-neu");
    EXPECT_EQ(later.files, QStringList{fresh});
    EXPECT_EQ(later.folders, QStringList{QFileInfo(fresh).absolutePath()});
    EXPECT_TRUE(ZarnPlatform::syncWrittenTree(later.files, later.folders));

    FaultOff off;
    ZarnPlatform::setWriteFaultForTests([](const QString& t) { return t.endsWith("voll.pdf"); });
    const QString full = QDir(folder).filePath("voll.pdf");
    EXPECT_FALSE(ZarnPlatform::copyNewFileSyncedLater(source, full, later));
    EXPECT_FALSE(QFileInfo::exists(full));
    // The failed copy must not join the list, or the later sync would be asked for a file that
    // does not exist.
    EXPECT_EQ(later.files, QStringList{fresh});
    EXPECT_EQ(QDir(folder).entryList({"*.tmp"}, QDir::Files), QStringList());
}

TEST(DurableFileTest, CopyOntoTheSameFileUnderAnotherSpellingKeepsIt)
{
    const QString real = ZarnTestEnv::freshDir("real");
    const QString link = ZarnTestEnv::root() + "/linked-" + QFileInfo(real).fileName();
    // The folder is linked, not the file, so the two paths differ in text but lead to one
    // plan.pdf. Copying it onto itself must report success and keep the bytes.
    ASSERT_TRUE(QFile::link(real, link));
    writePlain(real + "/plan.pdf", "%PDF-inhalt");

    EXPECT_TRUE(ZarnPlatform::sameFile(link + "/plan.pdf", real + "/./plan.pdf"));
    EXPECT_TRUE(ZarnPlatform::copyFileAtomically(link + "/plan.pdf", real + "/plan.pdf"));
    EXPECT_EQ(readAll(real + "/plan.pdf"), "%PDF-inhalt");
    EXPECT_FALSE(ZarnPlatform::sameFile(real + "/plan.pdf", real + "/fehlt.pdf"));
}

TEST(DurableFileTest, TemporaryNamesAreUniqueAndBesideTheTarget)
{
    const QString a = ZarnPlatform::temporaryPathFor("/data/x/state.json");
    const QString b = ZarnPlatform::temporaryPathFor("/data/x/state.json");
    EXPECT_NE(a, b);
    // The whole target path is the prefix, which puts the temporary file in the same folder, where
    // a rename stays within one file system.
    EXPECT_TRUE(a.startsWith("/data/x/state.json.")) << a.toStdString();
    EXPECT_TRUE(a.endsWith(".tmp"));
}

} // namespace
