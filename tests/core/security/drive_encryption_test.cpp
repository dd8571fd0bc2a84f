/*
 * Checks how the shell's answer about drive encryption becomes a state, how a path is reduced to
 * its drive, and that the query still answers where BitLocker doesn't exist.
 */
#include "core/security/drive_encryption.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

TEST(DriveEncryptionTest, ShellValues)
{
    using S = DriveEncryptionState;
    // Line ends around the number are ignored; text, an empty answer and other numbers give
    // unknown.
    const std::pair<const char*, S> cases[] = {
        {"1", S::on},         {"6", S::on},           {"1\r\n", S::on},    {"2", S::off},
        {"3", S::inProgress}, {"4", S::inProgress},   {"5", S::suspended}, {"", S::unknown},
        {"0", S::unknown},    {"Fehler", S::unknown}, {"7", S::unknown},
    };
    for (const auto& [text, state] : cases)
        EXPECT_EQ(DriveEncryption::fromShellValue(QString::fromLatin1(text)), state) << text;
}

TEST(DriveEncryptionTest, DriveOfPath)
{
    // Anything that doesn't start with a letter and a colon falls back to C:, also network paths.
    EXPECT_EQ(DriveEncryption::driveOf(QStringLiteral("d:\\Daten")), "D:");
    EXPECT_EQ(DriveEncryption::driveOf(QStringLiteral("E:")), "E:");
    EXPECT_EQ(DriveEncryption::driveOf(QStringLiteral("\\\\server\\share")), "C:");
    EXPECT_EQ(DriveEncryption::driveOf(QStringLiteral("Daten\\x")), "C:");
    EXPECT_EQ(DriveEncryption::driveOf(QStringLiteral("1:\\x")), "C:");
    EXPECT_EQ(DriveEncryption::driveOf(QString()), "C:");
}

#ifndef Q_OS_WIN
TEST(DriveEncryptionTest, CheckAnswersUnknownWithoutBitLocker)
{
    QObject receiver;
    std::optional<DriveEncryptionState> state;
    DriveEncryption::check(&receiver, QStringLiteral("/tmp"), [&](DriveEncryptionState s) { state = s; });
    // The optional separates "no answer yet" from the answer unknown while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.has_value(); }, 5000));
    EXPECT_EQ(state, DriveEncryptionState::unknown);
}
#endif
