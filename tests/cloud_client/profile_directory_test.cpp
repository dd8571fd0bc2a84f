/*
 * Runs ProfileDirectory against a live local cloud server, from sharing the user's own profile to
 * caching the pictures of teammates. Each test starts its own ExtraServer, signs accounts in on
 * its URL and drives the directory through helpers that turn its callbacks into blocking waits.
 * Rows written with raw client calls stand for other PCs, and a later refresh has to pick them up.
 * The directory's memory, the local repository, the server's rows and objects and its request
 * counts all hold part of the state, so a step is often checked in several of them. The tests call
 * loadOwn before the first save or push.
 */
#include "cloud_client/cloud_client_fixture.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_team.h"
#include "core/diagnostics/error_log.h"
#include "core/profile/avatar_image.h"
#include "core/profile/profile_directory.h"
#include "core/profile/user_profile_repository.h"
#include "support/debug_lines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 512-pixel picture of one colour, as the crop makes them.
QByteArray picture(QColor color)
{
    // The crop covers the whole 600 pixel square, so nothing but the one colour is left. The tests
    // rely on one colour giving the same bytes each time, since they compare downloads with a
    // newly made picture.
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(color);
    return cropAvatarImage(image, {0, 0, 600});
}

// A signed-in user with a client of its own, movable but not copyable because of the unique_ptr.
// The tests declare an account ahead of the directory built on its client, so the directory is
// destroyed first.
struct Account {
    QString email;
    QString userId;
    std::unique_ptr<CloudClient> client;
};

class ProfileDirectoryTest : public CloudClientFixture {
protected:
    // The base has to run first because it decides whether there is a server. GTEST_SKIP returns
    // from here, so a skipped test leaves debug empty; TearDown still runs then, and resetting an
    // empty optional does nothing.
    void SetUp() override
    {
        CloudClientFixture::SetUp();
        if (!server)
            GTEST_SKIP() << "cloud_env is not running";
        debug.emplace();
    }
    void TearDown() override
    {
        debug.reset();
        CloudClientFixture::TearDown();
    }

    // The session is read only after signedIn, which is what gives the client a session to take
    // the user id from.
    Account account(const QString& tag, const QString& url)
    {
        Account a;
        a.client = clientOn(url);
        a.email = signedIn(*a.client, tag);
        a.userId = a.client->session()->userId;
        return a;
    }
    // The two share a company, so each may read the other's profile and picture; its id.
    static QString team(Account& owner, Account& member)
    {
        const QString company = CloudTeam::createCompany(*owner.client, QStringLiteral("Bau AG"));
        join(owner, member, company);
        return company;
    }
    // Takes both sides: the owner invites by e-mail and the member then accepts. It stands apart
    // from team() so that a member who was removed can be brought back into the same company.
    static void join(Account& owner, Account& member, const QString& company)
    {
        CloudTeam::invite(*owner.client, member.email, QStringLiteral("member"), company, std::nullopt, QString(), {});
        CloudTeam::acceptInvitations(*member.client);
    }
    // A shares a row as another PC of theirs would; the object key, empty without a picture.
    static QString shareRaw(Account& a, const QString& name, const std::optional<QByteArray>& bytes,
                            const QString& phone = {})
    {
        // Counts on across all tests of the process, so two shares never get the same key, even
        // with the same bytes. The first picture of a run ends in profilbild_1.jpg, the next in
        // profilbild_2.jpg whoever shares it.
        static int counter = 0;
        QString key;
        if (bytes) {
            key = a.userId + QStringLiteral("/profilbild_%1.jpg").arg(++counter);
            // The object goes up before the row that names it, so a refresh cannot meet a key
            // whose object is still on its way.
            a.client->uploadObject(key, *bytes, QStringLiteral("image/jpeg"), QStringLiteral("profilbilder"));
        }
        // The key is sent even when it is empty; that is how a test takes a shared picture away
        // again. The directory under test is not involved and learns of the change only when it
        // refreshes.
        a.client->rpc(QStringLiteral("zarn_save_profile"), ordered_json{{"p_display_name", ZarnJson::toStd(name)},
                                                                        {"p_firm", "Bau AG"},
                                                                        {"p_phone", ZarnJson::toStd(phone)},
                                                                        {"p_email", ZarnJson::toStd(a.email)},
                                                                        {"p_avatar_key", ZarnJson::toStd(key)}});
        return key;
    }
    static ordered_json row(Account& a)
    {
        // EXPECT is used because an ASSERT cannot leave a function that returns a value. Without a
        // row the test is marked as failed and the caller gets an empty object to read from.
        const QList<ordered_json> rows = a.client->select(
            QStringLiteral("user_profiles"),
            QStringLiteral("select=user_id,display_name,avatar_key&user_id=eq.") + CloudClient::queryValue(a.userId));
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? ordered_json::object() : rows.first();
    }

    // Hands start a callback and runs the event loop until it has been called, for at most 60
    // seconds. A callback that comes before start returns is fine, as the flag is then already
    // set. The ASSERT leaves only this function on a timeout, not the test that called it.
    static void waitDone(const std::function<void(std::function<void()>)>& start)
    {
        bool done = false;
        start([&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    }
    // A failed load ends the wait just as a good one does and is not reported here, so it shows
    // only in the checks that follow.
    static void loadOwn(ProfileDirectory& directory)
    {
        waitDone([&](auto done) { directory.loadOwn(done, [done](std::exception_ptr) { done(); }); });
    }
    // The callback carries no error. What went wrong in a refresh is looked up in the debug lines
    // instead.
    static void refresh(ProfileDirectory& directory)
    {
        waitDone([&](auto done) { directory.refresh(done); });
    }
    // The note of a save; a failure of the local save fails the test.
    static std::optional<QString> save(ProfileDirectory& directory, const UserProfile& profile,
                                       const std::optional<QByteArray>& bytes = std::nullopt, bool remove = false)
    {
        // The outer optional says whether the save has ended, the inner one whether it left a
        // note. A save that was shared without remark therefore arrives as an outer value holding
        // nullopt, and the wait still ends.
        std::optional<std::optional<QString>> note;
        directory.saveOwn(
            profile, bytes, remove, [&note](std::optional<QString> n) { note = std::move(n); },
            [&note](std::exception_ptr error) {
                // The outer optional is filled here too, so a failed save ends the wait at once
                // instead of running into the 60 seconds.
                ADD_FAILURE() << ErrorLog::describe(error).toStdString();
                note = std::optional<QString>();
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return note.has_value(); }, 60000));
        // After a timeout this gives nullopt, the same as a save without a note, but the EXPECT
        // above has failed the test by then.
        return note.value_or(std::nullopt);
    }
    // True when the push sent something, false when there was nothing to send. An error gives
    // false as well, together with a test failure.
    static bool push(ProfileDirectory& directory)
    {
        std::optional<bool> shared;
        directory.pushOwn([&shared](bool s) { shared = s; },
                          [&shared](std::exception_ptr error) {
                              ADD_FAILURE() << ErrorLog::describe(error).toStdString();
                              shared = false;
                          });
        EXPECT_TRUE(QTest::qWaitFor([&] { return shared.has_value(); }, 60000));
        return shared.value_or(false);
    }
    // Looks only at files directly in the repository's folder, not in folders below it, so cached
    // pictures of others kept in a subfolder would not be counted.
    static QStringList storedPictures()
    {
        return QDir(UserProfileRepository().folder()).entryList({QStringLiteral("profilbild_*")}, QDir::Files);
    }
    // Counts the fetches of every client on this server. The test that uses it makes no downloads
    // itself, so the number is that of the directories.
    static int downloads(const CloudTestServer::ExtraServer& extra)
    {
        return extra.requestsTo(QStringLiteral("/storage/v1/object/authenticated/profilbilder/"));
    }

    // The directory's workers write to it too.
    std::optional<DebugLines> debug;
};

// Has no user id, e-mail or key, like a profile just typed in. Whatever of these is found after a
// save was added by the directory.
UserProfile named(const QString& name)
{
    UserProfile p;
    p.name = name;
    p.firm = QStringLiteral("Bau AG");
    return p;
}

// Takes one directory through a first save, a new picture, a foreign key and the removal of the
// picture. Each step starts from the profile the one before left, so the order matters.
TEST_F(ProfileDirectoryTest, SavingSharesThePictureAndDeletesOnlyTheOwnOlderObject)
{
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Account a = account(QStringLiteral("save"), extra.url());
    Account other = account(QStringLiteral("other"), extra.url());
    const QString foreignKey = other.userId + QStringLiteral("/profilbild_1.jpg");
    other.client->uploadObject(foreignKey, picture(Qt::green), QStringLiteral("image/jpeg"),
                               QStringLiteral("profilbilder"));
    ProfileDirectory directory(*a.client, ZarnDatabase::instance());
    loadOwn(directory);

    const QByteArray first = picture(Qt::red);
    EXPECT_EQ(save(directory, named(QStringLiteral("Anna")), first), std::nullopt);
    const QString key = directory.own().avatarKey;
    // The directory picks the number in the key, so only the form can be checked: the user's own
    // folder, the fixed name and some digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + a.userId + QStringLiteral("/profilbild_\\d+\\.jpg$"))
                    .match(key)
                    .hasMatch())
        << key.toStdString();
    EXPECT_EQ(directory.own().userId, a.userId);
    EXPECT_EQ(ZarnJson::readString(row(a), "avatar_key"), key);
    EXPECT_EQ(a.client->downloadObject(key, QStringLiteral("profilbilder")), first);
    // The mark joins the user id and the hash of what was shared, so the same content shared by
    // another account gives a different mark.
    EXPECT_EQ(UserProfileRepository().syncedHash(), a.userId + QLatin1Char(':') + directory.own().sharedHash(first));
    EXPECT_EQ(storedPictures().size(), 1);
    // Stored locally with its key and id as well.
    EXPECT_EQ(UserProfileRepository().load().avatarKey, key);

    // Nothing changed: nothing goes out.
    const int rpcs = extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_save_profile"));
    EXPECT_FALSE(push(directory));
    // The server's own count backs up the return value: no call to the procedure was made at all.
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_save_profile")), rpcs);

    // A new picture: a new key, the older object and the older file are gone.
    QTest::qWait(5);
    const QByteArray second = picture(Qt::blue);
    EXPECT_EQ(save(directory, directory.own(), second), std::nullopt);
    const QString key2 = directory.own().avatarKey;
    EXPECT_NE(key2, key);
    EXPECT_EQ(a.client->downloadObject(key2, QStringLiteral("profilbilder")), second);
    // A download that throws shows that the older object itself is gone and not just the row's
    // reference to it.
    EXPECT_THROW(a.client->downloadObject(key, QStringLiteral("profilbilder")), CloudException);
    // Comparing the whole list covers two things at once: the older file was removed, and the one
    // left is the file the profile points to.
    EXPECT_EQ(storedPictures(), QStringList{QFileInfo(directory.own().avatarPath).fileName()});

    // A key of somebody else in the profile is replaced but never deleted.
    QTest::qWait(5);
    // No bytes and no remove flag are passed, so the picture is to stay while the name and the key
    // change.
    EXPECT_EQ(save(directory, directory.own().copyWith({.name = QStringLiteral("Anna B."), .avatarKey = foreignKey})),
              std::nullopt);
    // Read with the other account's client, because the two share no company in this test.
    EXPECT_EQ(other.client->downloadObject(foreignKey, QStringLiteral("profilbilder")), picture(Qt::green));

    // Without the picture the row has no key and no object of the user is left behind.
    const QString key3 = directory.own().avatarKey;
    EXPECT_EQ(save(directory, directory.own(), std::nullopt, true), std::nullopt);
    EXPECT_EQ(ZarnJson::readString(row(a), "avatar_key"), QString());
    EXPECT_EQ(directory.own().avatarKey, QString());
    EXPECT_FALSE(directory.ownAvatar());
    // key3 had to be read before the removal, since own() holds an empty key afterwards.
    EXPECT_THROW(a.client->downloadObject(key3, QStringLiteral("profilbilder")), CloudException);
    EXPECT_TRUE(storedPictures().isEmpty());
}

// B's directory watches what A shares. One directory lives through nearly all steps, so the cached
// picture and the download count carry over from one to the next.
TEST_F(ProfileDirectoryTest, TheTeamsPicturesAreCachedOnceAndGoWithTheSignOut)
{
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Account a = account(QStringLiteral("anna"), extra.url());
    Account b = account(QStringLiteral("bernd"), extra.url());
    const QString company = team(a, b);
    const QByteArray red = picture(Qt::red);
    const QString key = shareRaw(a, QStringLiteral("Anna Huber"), red);

    // B's own profile on this PC, which the sign-out keeps.
    UserProfileRepository().save(named(QStringLiteral("Bernd")));
    ProfileDirectory directory(*b.client, ZarnDatabase::instance());
    loadOwn(directory);
    QSignalSpy changed(&directory, &ProfileDirectory::changed);
    refresh(directory);
    ASSERT_EQ(directory.profiles().size(), 1);
    EXPECT_EQ(directory.profiles().first().name, QStringLiteral("Anna Huber"));
    // The file name is the SHA-1 of the key's UTF-8 bytes in hex, 40 characters, plus .jpg. The
    // key contains a slash and could not be a file name itself. It is worked out by hand here, so
    // a change of the naming scheme fails the test.
    const QString cacheFile =
        UserProfileRepository().cacheFolder() + QLatin1Char('/') +
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) +
        QStringLiteral(".jpg");
    QFile cached(cacheFile);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly)) << cacheFile.toStdString();
    EXPECT_EQ(cached.readAll(), red);
    cached.close();
    EXPECT_EQ(downloads(extra), 1);

    // Found by id, by e-mail in any case and by name; the picture comes along.
    for (const ProfileQuery& query :
         {ProfileQuery{.userId = a.userId}, ProfileQuery{.email = QStringLiteral(" ") + a.email.toUpper()},
          ProfileQuery{.name = QStringLiteral("anna huber")}}) {
        const std::optional<ProfileMatch> found = directory.find(query);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->profile.userId, a.userId);
        EXPECT_EQ(found->avatar, red);
    }

    // The user is known by the session too: its e-mail (the profile has none) and display name.
    for (const ProfileQuery& query : {ProfileQuery{.email = b.email.toUpper() + QStringLiteral(" ")},
                                      ProfileQuery{.name = QStringLiteral(" TEST ")},
                                      ProfileQuery{.userId = b.userId, .name = QStringLiteral("Anna Huber")}}) {
        // The third query names B by id and A by name, and B has to be found: the id goes before
        // the name. The second matches the session's display name, although the profile found is
        // called Bernd.
        const std::optional<ProfileMatch> found = directory.find(query);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->profile.name, QStringLiteral("Bernd"));
    }

    // Unchanged keys download nothing, neither now nor after a restart.
    refresh(directory);
    EXPECT_EQ(downloads(extra), 1);
    {
        // A new directory has nothing in memory. That it has the picture while the count stays at
        // 1 shows that it was read from the cache file.
        ProfileDirectory restarted(*b.client, ZarnDatabase::instance());
        refresh(restarted);
        EXPECT_TRUE(restarted.hasAvatar(a.userId));
    }
    EXPECT_EQ(downloads(extra), 1);

    // A new picture that cannot be fetched leaves the old one shown until it can.
    a.client->rpc(QStringLiteral("zarn_save_profile"),
                  ordered_json{{"p_display_name", "Anna Huber"},
                               {"p_avatar_key", ZarnJson::toStd(a.userId + QStringLiteral("/fehlt.jpg"))}});
    // The row now names an object that was never uploaded, so the key changes but its download
    // fails.
    refresh(directory);
    EXPECT_EQ(directory.find({.userId = a.userId})->avatar, red);
    EXPECT_TRUE(
        debug->text().contains(QStringLiteral("Profilbild ") + a.userId + QStringLiteral("/fehlt.jpg nicht geladen: ")))
        << debug->text().toStdString();
    // A picture in the cache over the bound is neither shown nor cached again.
    const QString bigKey = shareRaw(a, QStringLiteral("Anna Huber"), picture(Qt::blue));
    // The file is planted under the name the directory will look for, before the refresh that
    // first sees bigKey. The folder exists already, as the first refresh wrote into it.
    QFile big(UserProfileRepository().cacheFolder() + QLatin1Char('/') + ProfileDirectory::cacheFileName(bigKey));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the bound is the smallest size that has to be refused.
    big.write(QByteArray(ProfileDirectory::maxForeignAvatarBytes + 1, 'x'));
    big.close();
    refresh(directory);
    EXPECT_EQ(directory.find({.userId = a.userId})->avatar, red);
    EXPECT_TRUE(debug->text().contains(QStringLiteral("Profilbild ") + bigKey +
                                       QStringLiteral(" nicht geladen: Das Bild ist größer als 2 MiB.")));
    // A key that became empty takes the picture away at once.
    shareRaw(a, QStringLiteral("Anna Huber"), std::nullopt);
    refresh(directory);
    ASSERT_TRUE(directory.find({.userId = a.userId}));
    // Unlike after a failed fetch, the old picture is not kept. The profile itself is still found.
    EXPECT_FALSE(directory.find({.userId = a.userId})->avatar);

    // Somebody who is no longer in the team leaves all maps.
    CloudTeam::removeFromCompany(*a.client, company, b.userId);
    // A shares once more after the removal, so there is a newer row and picture that B must not
    // get to see.
    shareRaw(a, QStringLiteral("Anna Huber"), red);
    refresh(directory);
    EXPECT_TRUE(directory.profiles().isEmpty());
    EXPECT_FALSE(directory.hasAvatar(a.userId));
    EXPECT_FALSE(directory.find({.userId = a.userId}));

    // Signed out: the cache folder goes, the own profile stays; nothing held, nothing announced.
    join(a, b, company);
    refresh(directory);
    // Makes sure there is a profile to lose; otherwise the empty list after the sign-out would
    // prove nothing.
    ASSERT_EQ(directory.profiles().size(), 1);
    b.client->signOut();
    changed.clear();
    // The spy was cleared after signOut, so the one signal counted below comes from this refresh,
    // which empties the directory. The second refresh finds nothing left to drop and must stay
    // silent.
    refresh(directory);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(directory.profiles().isEmpty());
    EXPECT_FALSE(QDir(UserProfileRepository().cacheFolder()).exists());
    EXPECT_EQ(directory.own().name, QStringLiteral("Bernd"));
    EXPECT_EQ(UserProfileRepository().load().name, QStringLiteral("Bernd"));
    refresh(directory);
    EXPECT_EQ(changed.count(), 1);
}

// Starts from a row shared elsewhere and a local profile that is nearly empty, then repeats it
// with profiles that hold something worth keeping.
TEST_F(ProfileDirectoryTest, ANewPcAdoptsTheOwnRowButNeverOverwritesAFilledProfile)
{
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Account a = account(QStringLiteral("adopt"), extra.url());
    const QByteArray red = picture(Qt::red);
    const QString key = shareRaw(a, QStringLiteral("Anna Huber"), red, QStringLiteral("030 1"));

    // Only a firm and an e-mail entered here: still a PC without a profile.
    UserProfile local;
    local.firm = QStringLiteral("Lokal GmbH");
    local.email = QStringLiteral("lokal@x.de");
    // Saved before loadOwn, so the directory finds these values as the profile of this PC.
    UserProfileRepository().save(local);
    ProfileDirectory directory(*a.client, ZarnDatabase::instance());
    loadOwn(directory);
    // Taken after shareRaw, whose own call to the procedure would otherwise be counted.
    const int rpcs = extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_save_profile"));
    refresh(directory);
    const UserProfile own = directory.own();
    EXPECT_EQ(own.userId, a.userId);
    EXPECT_EQ(own.name, QStringLiteral("Anna Huber"));
    EXPECT_EQ(own.firm, QStringLiteral("Bau AG"));
    EXPECT_EQ(own.email, a.email);
    EXPECT_EQ(own.phone, QStringLiteral("030 1"));
    EXPECT_EQ(own.avatarKey, key);
    EXPECT_EQ(directory.ownAvatar(), red);
    EXPECT_TRUE(own.hasAvatar());
    EXPECT_EQ(storedPictures(), QStringList{QFileInfo(own.avatarPath).fileName()});
    // Adopting the row leaves the same mark as sharing it would have done.
    EXPECT_EQ(UserProfileRepository().syncedHash(), a.userId + QLatin1Char(':') + own.sharedHash(red));
    // So the share that follows sends nothing.
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_save_profile")), rpcs);
    EXPECT_FALSE(push(directory));

    // A name, a phone or a picture of this PC is never overwritten.
    const QString path = UserProfileRepository().storeAvatar(picture(Qt::blue));
    for (const UserProfile& filled :
         {UserProfile{}.copyWith({.name = QStringLiteral("Hier")}),
          UserProfile{}.copyWith({.phone = QStringLiteral("089")}), UserProfile{}.copyWith({.avatarPath = path})}) {
        // Shared afresh in each pass, so there is always a complete row with a new key that could
        // be adopted.
        shareRaw(a, QStringLiteral("Anna Huber"), red, QStringLiteral("030 1"));
        UserProfileRepository().save(filled);
        ProfileDirectory other(*a.client, ZarnDatabase::instance());
        loadOwn(other);
        refresh(other);
        // Each profile fills one of three fields, and one is enough to keep the row out as a
        // whole. With only the phone set, the name has to stay empty and must not become Anna
        // Huber.
        EXPECT_EQ(other.own().name, filled.name);
        EXPECT_EQ(other.own().phone, filled.phone);
        EXPECT_EQ(other.own().avatarPath, filled.avatarPath);
    }
}

// Covers two causes, a server without the procedure and a server that is gone. Both times the
// profile has to be stored locally and the note has to name the cause.
TEST_F(ProfileDirectoryTest, ASaveThatCannotBeSharedSaysWhy)
{
    // A backend without the profile extension: a database of its own migrated without it.
    const QString database = QStringLiteral("zarn_ohne_profile");
    QProcess migrate;
    // Runs the server's own migrate command with the fixture's configuration, changing only the
    // database name and leaving one step out. The fixture's database keeps its full schema.
    migrate.start(QStringLiteral(ZARN_CLOUD_SERVER_BIN),
                  {QStringLiteral("migrate"), QStringLiteral("--config"), server->dir + QStringLiteral("/server.conf"),
                   QStringLiteral("--set"), QStringLiteral("pg_database=") + database, QStringLiteral("--skip"),
                   QStringLiteral("6")});
    ASSERT_TRUE(migrate.waitForFinished(120000));
    ASSERT_EQ(migrate.exitCode(), 0) << migrate.readAllStandardError().toStdString();
    // Declared outside the block, so the server using this folder is destroyed before the folder
    // is removed.
    QTemporaryDir storage;
    {
        CloudTestServer::ExtraServer bare(
            {QStringLiteral("pg_database=") + database, QStringLiteral("storage_dir=") + storage.path()});
        ASSERT_GT(bare.port(), 0);
        Account a = account(QStringLiteral("bare"), bare.url());
        ProfileDirectory directory(*a.client, ZarnDatabase::instance());
        loadOwn(directory);
        EXPECT_EQ(save(directory, named(QStringLiteral("Anna")), picture(Qt::red)),
                  QStringLiteral("Lokal gespeichert. Geteilt wird das Profil, sobald die Cloud-Erweiterung für Profile "
                                 "eingerichtet ist."));
        EXPECT_EQ(UserProfileRepository().load().name, QStringLiteral("Anna"));
        // Without a mark the profile still counts as not shared, so a later push has something to
        // send.
        EXPECT_FALSE(UserProfileRepository().syncedHash());
        // Refreshing there is silent.
        debug->clear();
        refresh(directory);
        EXPECT_FALSE(debug->text().contains(QStringLiteral("Profile nicht geladen")));
    }

    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Account b = account(QStringLiteral("offline"), extra.url());
    ProfileDirectory directory(*b.client, ZarnDatabase::instance());
    loadOwn(directory);
    // Stopped only now, because signing in needs the server. The save is the first thing to meet
    // the missing connection.
    extra.stop();
    // The text in brackets is the reason for the failure, set into the note for the user.
    EXPECT_EQ(save(directory, named(QStringLiteral("Bernd"))),
              QStringLiteral("Lokal gespeichert. In die Cloud geht es beim nächsten Abgleich (Keine Verbindung zur "
                             "Cloud – Internet prüfen. Es wird lokal weitergearbeitet.)."));
    EXPECT_EQ(UserProfileRepository().load().name, QStringLiteral("Bernd"));
    EXPECT_TRUE(debug->text().contains(QStringLiteral("Profil nicht in die Cloud geladen: ")));
}

} // namespace
