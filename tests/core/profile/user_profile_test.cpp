/*
 * Covers the user profile as a value, and the repository that stores it as JSON text in a
 * workspace setting and its pictures as files in a folder. The value tests follow a profile
 * through writing, lenient reading, copying and hashing. The repository tests run on the database
 * fixture: save() stamps the time and updates the static cached() copy, load() reads the setting
 * back and refreshes that copy, and picture files are stored, read and cleaned up by path. Where
 * the current time matters the clock is overridden, so stamps and file names can be compared
 * exactly.
 */
#include "core/data/workspace/workspace_repository.h"
#include "core/profile/user_profile.h"
#include "core/profile/user_profile_repository.h"
#include "support/database_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The blanks around the name are kept by toJson() and dropped by label() and sharedHash(), so the
// tests can tell raw from trimmed use.
UserProfile anna()
{
    UserProfile p;
    p.userId = QStringLiteral("u-1");
    p.name = QStringLiteral(" Anna Huber ");
    p.firm = QStringLiteral("Bau AG");
    p.phone = QStringLiteral("+49 30 1");
    p.email = QStringLiteral("anna@bau.de");
    p.avatarPath = QStringLiteral("/x/profilbild_1.jpg");
    p.avatarKey = QStringLiteral("u-1/profilbild_1.jpg");
    return p;
}

TEST(UserProfileTest, JsonKeepsTheKeyOrderAndWritesTheTimeOnlyWhenSet)
{
    UserProfile p = anna();
    // Comparing the text pins the key order, and `updatedAt` is left out while it is unset.
    EXPECT_EQ(ZarnJson::writeString(p.toJson()),
              QStringLiteral("{\"userId\":\"u-1\",\"name\":\" Anna Huber \",\"firm\":\"Bau AG\",\"phone\":\"+49 30 1\","
                             "\"email\":\"anna@bau.de\",\"avatarPath\":\"/x/profilbild_1.jpg\","
                             "\"avatarKey\":\"u-1/profilbild_1.jpg\"}"));
    p.updatedAt = ZarnDateTime::utc(2026, 3, 5, 7, 8, 9);
    const ordered_json json = p.toJson();
    EXPECT_EQ(ZarnJson::readString(json, "updatedAt"), QStringLiteral("2026-03-05T07:08:09.000Z"));
    // Reading back gives an equal profile including the time, so nothing is lost between the two
    // directions.
    EXPECT_EQ(UserProfile::fromJson(json), p);
}

TEST(UserProfileTest, ReadingIsLenient)
{
    // A field of the wrong kind does not fail the read: null becomes empty text, numbers become
    // their text and an unreadable time stays unset.
    const UserProfile numbers = UserProfile::fromJson(
        ZarnJson::parse(QByteArray(R"({"name":null,"phone":4930123,"firm":12.5,"updatedAt":"gestern"})")));
    EXPECT_EQ(numbers.name, QString());
    EXPECT_EQ(numbers.phone, QStringLiteral("4930123"));
    EXPECT_EQ(numbers.firm, QStringLiteral("12.5"));
    EXPECT_FALSE(numbers.updatedAt);
    EXPECT_FALSE(UserProfile::fromJson(ZarnJson::parse(QByteArray("{}"))).updatedAt);

    // The directory's row form, with the server's time text turned into UTC.
    const UserProfile row = UserProfile::fromCloudRow(ZarnJson::parse(
        QByteArray(R"({"user_id":"u-2","display_name":"Bernd","firm":"Plan KG","phone":"","email":"b@x.de",)"
                   R"("avatar_key":"u-2/profilbild_5.jpg","updated_at":"2026-03-05 08:00:00.5+01"})")));
    EXPECT_EQ(row.userId, QStringLiteral("u-2"));
    EXPECT_EQ(row.name, QStringLiteral("Bernd"));
    EXPECT_EQ(row.avatarKey, QStringLiteral("u-2/profilbild_5.jpg"));
    // The row has no local path, so a profile read from it starts without a picture file even
    // though it has a key.
    EXPECT_EQ(row.avatarPath, QString());
    ASSERT_TRUE(row.updatedAt);
    EXPECT_TRUE(row.updatedAt->isUtc());
    // 08:00:00.5 at +01 is 07:00:00.500 in UTC.
    EXPECT_EQ(*row.updatedAt, ZarnDateTime::utc(2026, 3, 5, 7, 0, 0, 500));
}

TEST(UserProfileTest, CopyWithKeepsAbsentFieldsAndClearsOnlyWithEmptyText)
{
    // A field left out of the braces is kept, while an empty QString is a value and clears the
    // field; callers must not confuse the two.
    const UserProfile p = anna().copyWith({.name = QStringLiteral("Anna"), .avatarPath = QString()});
    EXPECT_EQ(p.name, QStringLiteral("Anna"));
    EXPECT_EQ(p.avatarPath, QString());
    // hasAvatar() goes by the path: the key is still set here, and the answer is false.
    EXPECT_FALSE(p.hasAvatar());
    EXPECT_EQ(p.avatarKey, anna().avatarKey);
    EXPECT_EQ(p.firm, anna().firm);
    EXPECT_TRUE(anna().hasAvatar());
    EXPECT_EQ(anna().label(), QStringLiteral("Anna Huber"));
    // A name of blanks counts as empty, so the label falls back to the email.
    EXPECT_EQ(anna().copyWith({.name = QStringLiteral("  ")}).label(), QStringLiteral("anna@bau.de"));
}

TEST(UserProfileTest, SharedHashCoversWhatTheTeamSees)
{
    const QByteArray picture("jpeg-bytes");
    // The picture enters the text as the hex SHA-1 of its bytes, and the whole text is then hashed
    // again. Key order and trimming are part of the result, so changing either gives another hash
    // for the same data.
    const QString pictureHash =
        QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex());
    const QByteArray text = (QStringLiteral("{\"name\":\"Anna Huber\",\"firm\":\"Bau AG\",\"phone\":\"+49 30 1\","
                                            "\"email\":\"anna@bau.de\",\"avatar\":\"") +
                             pictureHash + QStringLiteral("\"}"))
                                .toUtf8();
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(anna().sharedHash(picture), expected);
    // Id, path, key and time stay out of it; the picture and the trimmed texts go in.
    UserProfile other = anna().copyWith({.userId = QString(),
                                         .name = QStringLiteral("Anna Huber"),
                                         .avatarPath = QString(),
                                         .avatarKey = QStringLiteral("x"),
                                         .updatedAt = ZarnDateTime::utc(2020, 1, 1)});
    EXPECT_EQ(other.sharedHash(picture), expected);
    // Without a picture the `avatar` text is empty, so removing a picture counts as a change.
    EXPECT_NE(anna().sharedHash(std::nullopt), expected);
    EXPECT_NE(anna().copyWith({.phone = QString()}).sharedHash(picture), expected);
    // Umlauts go in raw, as the compact writer puts them.
    const UserProfile umlaut = UserProfile{}.copyWith({.name = QStringLiteral("Jürgen")});
    const QByteArray raw =
        QStringLiteral("{\"name\":\"Jürgen\",\"firm\":\"\",\"phone\":\"\",\"email\":\"\",\"avatar\":\"\"}").toUtf8();
    EXPECT_EQ(umlaut.sharedHash(std::nullopt),
              QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha1).toHex()));
}

// Gives each test a repository on the fixture's database, plus two helpers that prepare settings
// and files directly.
class UserProfileRepositoryTest : public ZarnDatabaseFixture {
protected:
    UserProfileRepository repository;
    // Puts the raw text into the setting, so load() can be given input that save() does not
    // produce.
    static void writeSetting(const QString& text)
    {
        WorkspaceRepository(ZarnDatabase::instance()).write(UserProfileRepository::profileSetting, text);
    }
    // A failed ASSERT leaves this helper but not the calling test. The folder has to exist
    // already.
    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
};

TEST_F(UserProfileRepositoryTest, SaveStampsAndLoadReadsItBack)
{
    // A database without the setting gives a default profile, not an error.
    EXPECT_EQ(repository.load(), UserProfile{});
    // The override lasts to the end of the test, so the stamp is known in advance.
    const ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 5, 7, 8, 9));
    UserProfile p = anna();
    // load() drops a path whose file does not exist, and the comparison with the stamped profile
    // would then fail.
    p.avatarPath.clear();
    repository.save(p);
    const UserProfile stamped = UserProfileRepository::cached();
    ASSERT_TRUE(stamped.updatedAt);
    EXPECT_EQ(*stamped.updatedAt, ZarnDateTime::utc(2026, 3, 5, 7, 8, 9));
    EXPECT_EQ(repository.load(), stamped);
    // The setting holds exactly the JSON of the stamped profile, time included.
    EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).stored(UserProfileRepository::profileSetting),
              ZarnJson::writeString(stamped.toJson()));

    // No hash is known until one is set, which is not the same as an empty text.
    EXPECT_FALSE(repository.syncedHash());
    repository.setSyncedHash(QStringLiteral("u-1:abc"));
    EXPECT_EQ(repository.syncedHash(), QStringLiteral("u-1:abc"));
}

TEST_F(UserProfileRepositoryTest, AnUnreadableSettingGivesTheEmptyProfile)
{
    // Empty text, blanks, broken JSON and valid JSON that is not an object are treated alike.
    for (const char* text : {"", "  ", "{kaputt", "[1,2]", "\"Anna\""}) {
        writeSetting(QString::fromUtf8(text));
        EXPECT_EQ(repository.load(), UserProfile{}) << text;
        // cached() has to follow each load, or it would go on showing an earlier profile.
        EXPECT_EQ(UserProfileRepository::cached(), UserProfile{}) << text;
    }
}

TEST_F(UserProfileRepositoryTest, StoredPicturesAndAPictureDeletedOutsideTheProgram)
{
    const ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 5, 7, 8, 9));
    const QString path = repository.storeAvatar("jpeg");
    // The file name carries the clock's milliseconds since the epoch, so a picture stored at
    // another millisecond gets another path.
    EXPECT_EQ(path, repository.folder() + QStringLiteral("/profilbild_") +
                        QString::number(ZarnDateTime::utc(2026, 3, 5, 7, 8, 9).millisSinceEpoch()) +
                        QStringLiteral(".jpg"));
    UserProfile p = anna().copyWith({.avatarPath = path});
    EXPECT_EQ(repository.readAvatar(p), QByteArray("jpeg"));
    repository.save(p);
    EXPECT_TRUE(repository.load().hasAvatar());

    ASSERT_TRUE(QFile::remove(path));
    // With the file gone readAvatar() returns nothing rather than empty bytes.
    EXPECT_FALSE(repository.readAvatar(p));
    const UserProfile loaded = repository.load();
    // load() looks for the file and clears the path when it is gone, so hasAvatar() does not
    // promise a picture that cannot be shown.
    EXPECT_EQ(loaded.avatarPath, QString());
    EXPECT_FALSE(loaded.hasAvatar());
    // The setting itself is left as it was.
    EXPECT_TRUE(WorkspaceRepository(ZarnDatabase::instance())
                    .stored(UserProfileRepository::profileSetting)
                    ->contains(QStringLiteral("profilbild_")));
    EXPECT_FALSE(repository.readAvatar(UserProfile{}));
}

TEST_F(UserProfileRepositoryTest, CleanupKeepsOnePictureAndNeverTouchesTheCache)
{
    // touch() does not create folders, so the cache folder has to be there first.
    ASSERT_TRUE(QDir().mkpath(repository.cacheFolder()));
    const QString dir = repository.folder();
    for (const char* name : {"profilbild_1.jpg", "profilbild_2.jpg", "profilbild_3.jpg", "notiz.txt"})
        touch(dir + QLatin1Char('/') + QLatin1String(name));
    touch(repository.cacheFolder() + QStringLiteral("/profilbild_9.jpg"));

    // The other two pictures go, while `notiz.txt` stays because it is not named like a picture.
    repository.cleanupAvatars(dir + QStringLiteral("/profilbild_2.jpg"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("notiz.txt"), QStringLiteral("profilbild_2.jpg")}));
    // The kept file under another spelling of its path stays as well.
    repository.cleanupAvatars(dir + QStringLiteral("/./profilbild_2.jpg"));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/profilbild_2.jpg")));

    // An empty path means that no picture is kept.
    repository.cleanupAvatars(QString());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("notiz.txt")});
    // This file is named like the deleted ones and survives because the cleanup leaves the cache
    // folder alone.
    EXPECT_TRUE(QFile::exists(repository.cacheFolder() + QStringLiteral("/profilbild_9.jpg")));

    // Without the folder there is nothing to do.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    // The call passes if it returns without throwing.
    repository.cleanupAvatars(QString());
}

} // namespace
