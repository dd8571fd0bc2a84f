#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// The probe's reference is written from its own usage texts: the committed copy must be what the
// probe prints now.
TEST(ProbeReadme, TheCommittedReferenceIsWhatTheProbePrints)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ZARN_PROBE_EXE), {QStringLiteral("--markdown")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QByteArray printed = probe.readAllStandardOutput();

    QFile file(QStringLiteral(ZARN_FIXTURES_DIR "/../../tools/probe/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_TRUE(printed == file.readAll()) << "tools/probe/README.md is out of date: run scripts/probe-readme";
    EXPECT_TRUE(printed.contains("\n## standards\n")) << "every command has its section";
}
