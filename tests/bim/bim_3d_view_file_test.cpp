/*
 * Checks how the viewer page gets into the cache folder: ensureViewerFile() makes the folder,
 * writes the page if it is missing or differs, leaves an equal file untouched and throws a
 * ZarnError if the folder cannot be made.
 */
#include "bim/bim_3d_view.h"

#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, which still fails the comparison with the page, as
// that is known to hold text.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Bim3dViewFile, WritesAMissingOrChangedPageAndLeavesAnEqualOne)
{
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("cache")) + QStringLiteral("/cache/ifc3d");
    const QString path = folder + QStringLiteral("/viewer.html");
    const QByteArray page = Bim3dView::viewerPage();
    ASSERT_TRUE(page.contains("ZAM1"));

    Bim3dView::ensureViewerFile(folder); // also makes the folder
    ASSERT_EQ(contentOf(path), page);

    // With the file set back by an hour, a rewrite would show in its time even if the bytes stayed
    // the same.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    Bim3dView::ensureViewerFile(folder);
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch())
        << "an equal file is left alone";

    // Same size, one byte different; then shorter: both are replaced.
    for (QByteArray changed : {QByteArray(page).replace("ZAM1", "ZAM2"), page.left(100)}) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(changed);
        }
        Bim3dView::ensureViewerFile(folder);
        EXPECT_EQ(contentOf(path), page);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("viewer.html")})
        << "no temporary file left";
}

TEST(Bim3dViewFile, AFolderThatCannotBeMadeFailsInGerman)
{
    // A regular file stands where a parent folder is needed, so creating the path fails whatever
    // rights the test runs with.
    const QString blocker = ZarnTestEnv::freshDir(QStringLiteral("block")) + QStringLiteral("/file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    try {
        Bim3dView::ensureViewerFile(blocker + QStringLiteral("/ifc3d"));
        FAIL() << "no error";
    } catch (const ZarnError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("konnte nicht angelegt werden"))) << e.message().toStdString();
    }
}

} // namespace
