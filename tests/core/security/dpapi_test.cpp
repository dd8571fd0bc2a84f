/*
 * Checks the sealing of texts under the prefix "dpapi:" and, outside Windows, the key file in the
 * user's config folder. A text goes through protect and comes back through unprotect; broken
 * Base64 raises an error, while well-formed but damaged data gives nullopt. The key tests go
 * through loadOrCreate, which returns the key in a folder, makes one if there is none and tightens
 * the file modes.
 */
#include "core/platform/user_key_file.h"
#include "core/security/dpapi_windows.h"
#include "core/util/zarn_error.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Needs a text that isn't empty: protect leaves an empty one unsealed, and every string contains
// the empty string, so both checks would fail.
QString roundTrip(const QString& text)
{
    const QString sealed = Dpapi::protect(text);
    EXPECT_TRUE(Dpapi::isProtected(sealed)) << sealed.toStdString();
    EXPECT_FALSE(sealed.contains(text)) << "plain text visible";
    return Dpapi::unprotect(sealed).value_or(QStringLiteral("<null>"));
}

} // namespace

TEST(DpapiTest, RoundTripsUmlautsAndEmoji)
{
    // The emoji and the clef take two UTF-16 units each, so they show whether the text survives
    // its encoding.
    for (const QString& text : {QStringLiteral("{\"access_token\":\"abc\"}"), QStringLiteral("Grüße aus Köln – ß"),
                                QStringLiteral("Baustelle 🏗️ 😀 𝄞"), QString(5000, QLatin1Char('x'))})
        EXPECT_EQ(roundTrip(text), text);
    // A fresh nonce every time: equal texts never give equal values.
    EXPECT_NE(Dpapi::protect("gleich"), Dpapi::protect("gleich"));
}

TEST(DpapiTest, PlainEmptyAndNullValues)
{
    EXPECT_EQ(Dpapi::protect(""), "");
    EXPECT_EQ(Dpapi::unprotect(QString()), QString());
    EXPECT_EQ(Dpapi::unprotect(std::nullopt), std::nullopt);
    // A value without the prefix comes back unchanged. The prefix is case-sensitive, and
    // isProtected looks at nothing behind it, as the bare "dpapi:" shows.
    EXPECT_EQ(Dpapi::unprotect(QStringLiteral("{\"alt\":1}")), QStringLiteral("{\"alt\":1}"));
    EXPECT_FALSE(Dpapi::isProtected("{\"alt\":1}"));
    EXPECT_FALSE(Dpapi::isProtected("DPAPI:abc"));
    EXPECT_TRUE(Dpapi::isProtected("dpapi:"));
}

TEST(DpapiTest, BrokenBase64RaisesAndDamagedDataGivesNothing)
{
    // Decoding is strict: wrong length, foreign characters, spaces, line breaks, the URL alphabet
    // and padding in the middle are all refused.
    for (const char* broken :
         {"dpapi:abc", "dpapi:ab$=", "dpapi:YW Jj", "dpapi:YWJj\n", "dpapi:ab-_", "dpapi:a=bc", "dpapi:äöüß"})
        EXPECT_THROW(Dpapi::unprotect(QString::fromUtf8(broken)), ZarnError) << broken;

    const QString sealed = Dpapi::protect("geheim");
    // Six is the length of the prefix "dpapi:".
    QByteArray bytes = QByteArray::fromBase64(sealed.mid(6).toLatin1());
    // One flipped bit at the start, in the middle or at the end must be noticed.
    for (qsizetype i : {qsizetype(0), bytes.size() / 2, bytes.size() - 1}) {
        QByteArray flipped = bytes;
        flipped[i] = char(flipped[i] ^ 0x01);
        EXPECT_EQ(Dpapi::unprotect("dpapi:" + QString::fromLatin1(flipped.toBase64())), std::nullopt) << i;
    }
    EXPECT_EQ(Dpapi::unprotect(QStringLiteral("dpapi:")), std::nullopt);
    // Valid Base64, but three bytes are too short for a sealed value.
    EXPECT_EQ(Dpapi::unprotect(QStringLiteral("dpapi:YWJj")), std::nullopt);
}

#ifndef Q_OS_WIN

TEST(UserKeyFileTest, KeyLivesInTheConfigFolderClosedToOthers)
{
    // Sealing something first makes sure that the key file exists before it is examined.
    ASSERT_FALSE(Dpapi::protect("x").isEmpty());
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(UserKeyFile::defaultFolder(), config + "/zarnova-keys");
    const QString file = UserKeyFile::defaultFolder() + "/" + UserKeyFile::fileName();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(file).size(), 32);
    ASSERT_EQ(::stat(QFile::encodeName(UserKeyFile::defaultFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UserKeyFileTest, ConcurrentCreatorsAgreeOnOneKey)
{
    // Each round uses a new folder, so eight threads compete to create the key, not just to read
    // it.
    for (int round = 0; round < 20; ++round) {
        const QString folder = ZarnTestEnv::freshDir("keys") + "/zarnova-keys";
        // Sized before the threads start, so the references stay valid and each thread writes to
        // its own element.
        std::vector<std::optional<QByteArray>> keys(8);
        std::vector<std::thread> threads;
        for (auto& key : keys)
            threads.emplace_back([&key, folder] { key = UserKeyFile::loadOrCreate(folder); });
        for (auto& t : threads)
            t.join();
        ASSERT_TRUE(keys[0]);
        EXPECT_EQ(keys[0]->size(), 32);
        for (const auto& key : keys)
            EXPECT_EQ(key, keys[0]) << "round " << round;
        // No temporary file of a losing thread may stay behind, not even a hidden one.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{UserKeyFile::fileName()});
        EXPECT_EQ(UserKeyFile::loadOrCreate(folder), keys[0]);
    }
}

TEST(UserKeyFileTest, LooseModesAreTightenedAndDamagedKeysKept)
{
    const QString folder = ZarnTestEnv::freshDir("loose") + "/zarnova-keys";
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const auto key = UserKeyFile::loadOrCreate(folder);
    ASSERT_TRUE(key);
    const QByteArray file = QFile::encodeName(folder + "/" + UserKeyFile::fileName());
    ::chmod(file.constData(), 0644);
    // Loading again gives the same key and also closes the file that was opened to others.
    EXPECT_EQ(UserKeyFile::loadOrCreate(folder), key);
    struct stat info {};
    ::stat(file.constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(folder).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A damaged key is never replaced by a new one: the stored secrets would be lost for good.
    QFile damaged(QFile::decodeName(file));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("short");
    damaged.close();
    // Five bytes are no 32-byte key, so the result is nullopt and the file keeps its five bytes.
    EXPECT_EQ(UserKeyFile::loadOrCreate(folder), std::nullopt);
    EXPECT_EQ(QFileInfo(damaged).size(), 5);
}

#endif
