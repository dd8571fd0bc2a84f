/*
 * Holds the own profile and the profiles and pictures of the others, and keeps them in step with
 * the cloud. Loading, refreshing, pushing and saving work on captured copies in the first function
 * given to ZarnTask::run and update the members in the second. loadOwn belongs before a refresh,
 * because the push that ends a refresh sends the m_own held in memory. A stored fingerprint keeps
 * an unchanged profile from being sent again. clearCloud raises m_generation, so the result of a
 * refresh still under way is dropped.
 */
#include "core/profile/profile_directory.h"

#include "core/cloud/cloud_client.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/profile/user_profile_repository.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>
#include <utility>

namespace {

const QString bucket = QStringLiteral("profilbilder");
const QString profilesTable = QStringLiteral("user_profiles");
const QString profilesQuery = QStringLiteral("select=user_id,display_name,firm,phone,email,avatar_key,updated_at");

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString textOf(std::exception_ptr error)
{
    return ErrorLog::describe(error);
}

// The user id stands in front so that the same profile under another account counts as not yet
// shared.
QString fingerprint(const QString& userId, const UserProfile& profile, const std::optional<QByteArray>& avatar)
{
    return userId + QLatin1Char(':') + profile.sharedHash(avatar);
}

// The division is in whole numbers, so the text names full MiB.
QString tooLargeText()
{
    return QStringLiteral("Das Bild ist größer als %1 MiB.")
        .arg(ProfileDirectory::maxForeignAvatarBytes / (1024 * 1024));
}

// A picture by its object key: from the cache when it is there, else downloaded and cached.
// Every failure is logged and answers nothing.
std::optional<QByteArray> fetchPicture(CloudClient& client, const QString& cacheFolder, const QString& key)
{
    // Every failing step returns through this, so the log line names the key together with the
    // reason.
    const auto failed = [&key](const QString& why) {
        logLine(QStringLiteral("Profilbild ") + key + QStringLiteral(" nicht geladen: ") + why);
        return std::nullopt;
    };
    const QString path = ZarnPath::join(cacheFolder, ProfileDirectory::cacheFileName(key));
    const QFileInfo cached(path);
    // A cached file is taken without asking the cloud whether it is current. That works because
    // pushOwn stores each new picture under a new key. The size is checked before reading, so an
    // oversized file is never loaded.
    if (cached.isFile()) {
        if (cached.size() > ProfileDirectory::maxForeignAvatarBytes)
            return failed(tooLargeText());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failed(file.errorString());
        return file.readAll();
    }
    QByteArray bytes;
    try {
        bytes = client.downloadObject(key, bucket, ProfileDirectory::maxForeignAvatarBytes);
    } catch (...) {
        // The bound answers in its own words; the log names the picture's limit.
        const QString why = textOf(std::current_exception());
        return failed(why.startsWith(QStringLiteral("Die Datei ist größer")) ? tooLargeText() : why);
    }
    // The size is checked once more on the bytes received, before they can reach the cache.
    if (bytes.size() > ProfileDirectory::maxForeignAvatarBytes)
        return failed(tooLargeText());
    QString error;
    if (!QDir().mkpath(cacheFolder))
        return failed(QStringLiteral("Der Ordner „%1“ lässt sich nicht anlegen.").arg(cacheFolder));
    // The write has to be atomic: the cache test above asks only for existence and size, so a
    // half-written file would later pass as the picture. If writing fails, the downloaded bytes
    // are not used either.
    if (!ZarnPlatform::writeFileAtomically(path, bytes, &error))
        return failed(error);
    return bytes;
}

// Decides whether the cloud row may replace the local profile. Firm and e-mail do not count, so a
// profile that holds only these two is still treated as blank and gets the cloud's values.
bool isOwnBlank(const UserProfile& profile)
{
    return profile.name.trimmed().isEmpty() && profile.phone.trimmed().isEmpty() && !profile.hasAvatar();
}

QString lowerTrimmed(const QString& text)
{
    return text.trimmed().toLower();
}

} // namespace

// What the work of a refresh hands to its answer function, so that no member is touched while it
// is collected. The generation is the one at the start of the refresh. With signedIn false or
// failed true the lists are empty and mean nothing; they must not be applied.
struct ProfileDirectory::Refreshed {
    int generation = 0;
    bool signedIn = true;
    bool failed = false;
    QList<UserProfile> rows;                                // of the others, in the order received
    QHash<QString, std::pair<QByteArray, QString>> fetched; // user id -> bytes, key
    std::optional<UserProfile> adopted;
    std::optional<QByteArray> adoptedAvatar;
};

// The outcome of a push. own is filled only when shared is true; a push that found nothing to send
// leaves it blank.
struct ProfileDirectory::Pushed {
    bool shared = false;
    UserProfile own;
};

ProfileDirectory& ProfileDirectory::instance()
{
    static ProfileDirectory directory(CloudClient::instance(), ZarnDatabase::instance());
    return directory;
}

// Client and database are kept as references, and the tasks capture pointers to them, so both must
// outlive this object and its running tasks.
ProfileDirectory::ProfileDirectory(CloudClient& client, ZarnDatabase& database, QObject* parent)
    : QObject(parent), m_client(client), m_database(database)
{
}

ProfileDirectory::~ProfileDirectory() = default;

// Object keys contain a slash and cannot serve as file names. The SHA-1 hash in hex gives 40 plain
// characters for any key, 44 with the ending, and the same key leads to the same file each time.
QString ProfileDirectory::cacheFileName(const QString& objectKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(objectKey.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".jpg");
}

// Tells a cloud that is not set up for profiles from other failures: status 404 is enough,
// otherwise the error's text decides. The text is lowered first, so the marks must be written in
// lower case; "Bucket not found" then matches too.
bool ProfileDirectory::isMissingBackend(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CloudException& e) {
        if (e.status() == 404)
            return true;
    } catch (...) {
    }
    const QString text = textOf(error).toLower();
    for (const char* mark : {"user_profiles", "zarn_save_profile", "bucket not found", "could not find the function"})
        if (text.contains(QLatin1String(mark)))
            return true;
    return false;
}

QString ProfileDirectory::ownUserId() const
{
    const std::optional<CloudSession> session = m_client.session();
    return session ? session->userId : QString();
}

// Profile and picture are read in one task and set together, so listeners of changed do not see
// one without the other. done runs after the signal.
void ProfileDirectory::loadOwn(std::function<void()> done, Failed failed)
{
    ZarnDatabase* database = &m_database;
    ZarnTask::run(
        this,
        [database] {
            UserProfileRepository repository(*database);
            UserProfile own = repository.load();
            std::optional<QByteArray> avatar = repository.readAvatar(own);
            return std::make_pair(std::move(own), std::move(avatar));
        },
        [this, done](std::pair<UserProfile, std::optional<QByteArray>> loaded) {
            m_own = std::move(loaded.first);
            m_ownAvatar = std::move(loaded.second);
            emit changed();
            if (done)
                done();
        },
        [failed](std::exception_ptr error) {
            if (failed)
                failed(error);
        });
}

// Failures are only logged here and done is called for them too, so a caller cannot tell them from
// success. A stale or failed result leaves the held data as it is, a missing session clears the
// cloud data, and a good result is applied and then followed by a push.
void ProfileDirectory::refresh(std::function<void()> done)
{
    CloudClient* client = &m_client;
    ZarnDatabase* database = &m_database;
    // Copies of the keys whose pictures are already held: a picture is fetched only when its row
    // names a different key. The generation is noted now and compared when the result arrives.
    const QHash<QString, QString> knownKeys = m_avatarKeys;
    const int generation = m_generation;
    ZarnTask::run(
        this,
        [client, database, knownKeys, generation] {
            Refreshed result;
            result.generation = generation;
            const std::optional<CloudSession> session = client->session();
            if (!session) {
                result.signedIn = false;
                return result;
            }
            QList<ordered_json> rows;
            try {
                rows = client->select(profilesTable, profilesQuery);
            } catch (...) {
                // A cloud without the profile tables is an expected state and stays out of the
                // log; the refresh still counts as failed, so the people already held are kept.
                if (!isMissingBackend(std::current_exception()))
                    logLine(QStringLiteral("Profile nicht geladen: ") + textOf(std::current_exception()));
                result.failed = true;
                return result;
            }
            UserProfileRepository repository(*database);
            const QString cache = repository.cacheFolder();
            for (const ordered_json& row : rows) {
                const UserProfile profile = UserProfile::fromCloudRow(row);
                if (profile.userId.isEmpty())
                    continue;
                // The own row never joins the others. It is taken over only while the local
                // profile is blank, and at most once, even if several rows carry the own id.
                if (profile.userId == session->userId) {
                    if (result.adopted)
                        continue;
                    try {
                        // Read again here: a save that came first is never overwritten.
                        const UserProfile current = repository.load();
                        if (!isOwnBlank(current))
                            continue;
                        std::optional<QByteArray> bytes;
                        if (!profile.avatarKey.isEmpty())
                            bytes = fetchPicture(*client, cache, profile.avatarKey);
                        UserProfile next = current.copyWith({.userId = profile.userId,
                                                             .name = profile.name,
                                                             .firm = profile.firm,
                                                             .phone = profile.phone,
                                                             .email = profile.email,
                                                             .avatarKey = profile.avatarKey});
                        if (bytes)
                            next.avatarPath = repository.storeAvatar(*bytes);
                        repository.save(next);
                        // Set only after the save went through. If loading, storing or saving
                        // throws before this, nothing is adopted and the rows of the others are
                        // still processed.
                        result.adopted = UserProfileRepository::cached();
                        result.adoptedAvatar = bytes;
                        // The push that ends this refresh computes the same fingerprint and
                        // therefore sends nothing. Without this line a picture that failed to
                        // download would be pushed as no picture, and the cloud would get an empty
                        // key.
                        repository.setSyncedHash(fingerprint(profile.userId, *result.adopted, bytes));
                    } catch (...) {
                        logLine(QStringLiteral("Profile nicht geladen: ") + textOf(std::current_exception()));
                    }
                    continue;
                }
                result.rows.append(profile);
                if (profile.avatarKey.isEmpty() || knownKeys.value(profile.userId) == profile.avatarKey)
                    continue;
                // A failed download adds no entry and does not stop the loop; the person is still
                // listed.
                if (std::optional<QByteArray> bytes = fetchPicture(*client, cache, profile.avatarKey))
                    result.fetched.insert(profile.userId, {std::move(*bytes), profile.avatarKey});
            }
            return result;
        },
        [this, done](Refreshed result) {
            const auto finish = [done] {
                if (done)
                    done();
            };
            // A refresh begun before a sign-out brings the old user's people.
            if (result.generation != m_generation || result.failed) {
                finish();
                return;
            }
            // Reached only when the generation still matches; finish is handed on, so done waits
            // for the cache to be emptied.
            if (!result.signedIn) {
                clearCloud(finish);
                return;
            }
            // Must come before pushOwn, which copies m_own and m_ownAvatar at its start and has to
            // see an adopted profile.
            applyRefresh(std::move(result));
            pushOwn([finish](bool) { finish(); },
                    [finish](std::exception_ptr error) {
                        logLine(QStringLiteral("Eigenes Profil nicht hochgeladen: ") + textOf(error));
                        finish();
                    });
        },
        [done](std::exception_ptr error) {
            logLine(QStringLiteral("Profile nicht geladen: ") + textOf(error));
            if (done)
                done();
        });
}

// Merges a complete answer into the members. It expects a signed-in, successful result: an empty
// list of rows removes everybody. An adopted own profile replaces picture and profile together,
// also when the picture is missing.
void ProfileDirectory::applyRefresh(Refreshed result)
{
    if (result.adopted) {
        m_own = *result.adopted;
        m_ownAvatar = result.adoptedAvatar;
    }
    QSet<QString> seen;
    for (const UserProfile& profile : std::as_const(result.rows)) {
        const QString& id = profile.userId;
        seen.insert(id);
        // A known person is replaced in place and a new one appended, so the order of the people
        // already held does not change with a refresh.
        auto at = std::find_if(m_profiles.begin(), m_profiles.end(),
                               [&id](const UserProfile& known) { return known.userId == id; });
        if (at != m_profiles.end())
            *at = profile;
        else
            m_profiles.append(profile);
        // Without a key the person has removed the picture. With a key but no fetched bytes, the
        // old picture and its old key stay: either the key is unchanged, or the download failed
        // and the next refresh tries again because the keys still differ.
        if (profile.avatarKey.isEmpty()) {
            m_avatars.remove(id);
            m_avatarKeys.remove(id);
        } else if (const auto fetched = result.fetched.constFind(id); fetched != result.fetched.constEnd()) {
            m_avatars.insert(id, fetched->first);
            m_avatarKeys.insert(id, fetched->second);
        }
    }
    // Whoever is not in the answer has left the cloud's list and goes, profile and picture alike.
    m_profiles.removeIf([&seen](const UserProfile& profile) { return !seen.contains(profile.userId); });
    // keys() returns a list of its own, so removing entries inside the loop does not disturb it.
    for (const QString& id : m_avatars.keys())
        if (!seen.contains(id)) {
            m_avatars.remove(id);
            m_avatarKeys.remove(id);
        }
    emit changed();
}

// Sends the own profile as it is in memory at the time of the call. done gets true when it was
// sent and false when there was no session, nothing to share or no change; failed gets what the
// upload, the remote call or the local save throws.
void ProfileDirectory::pushOwn(std::function<void(bool)> done, Failed failed)
{
    CloudClient* client = &m_client;
    ZarnDatabase* database = &m_database;
    const UserProfile own = m_own;
    const std::optional<QByteArray> avatar = m_ownAvatar;
    ZarnTask::run(
        this,
        [client, database, own, avatar] {
            Pushed pushed;
            const std::optional<CloudSession> session = client->session();
            const QString userId = session ? session->userId : QString();
            // A profile with only an e-mail is not worth sending. A remaining avatarKey is: it
            // lets the removal of the picture reach the cloud even when the other fields are
            // blank.
            const bool anything = !own.name.trimmed().isEmpty() || !own.phone.trimmed().isEmpty() ||
                                  !own.firm.trimmed().isEmpty() || avatar || !own.avatarKey.isEmpty();
            if (userId.isEmpty() || !anything)
                return pushed;
            UserProfileRepository repository(*database);
            // Compared with the fingerprint of the last completed push; if they are equal, no
            // upload and no remote call is made.
            const QString print = fingerprint(userId, own, avatar);
            if (repository.syncedHash() == print)
                return pushed;
            // Stays empty without a picture, and the empty key then goes into the row as well.
            QString key;
            if (avatar) {
                // For user u1 at clock value 5000 the key is "u1/profilbild_5000.jpg". The time
                // makes the key new for each push, so others notice the change and do not take the
                // old picture from their cache.
                key = userId + QStringLiteral("/profilbild_") + QString::number(ZarnClock::nowMillis()) +
                      QStringLiteral(".jpg");
                client->uploadObject(key, *avatar, QStringLiteral("image/jpeg"), bucket); // "exists" is fine too
            }
            ordered_json params = ordered_json::object();
            params["p_display_name"] = ZarnJson::str(own.name.trimmed());
            params["p_firm"] = ZarnJson::str(own.firm.trimmed());
            params["p_phone"] = ZarnJson::str(own.phone.trimmed());
            params["p_email"] = ZarnJson::str(own.email.trimmed());
            params["p_avatar_key"] = ZarnJson::str(key);
            // The picture is uploaded before the row names it, and the old one is deleted only
            // afterwards, so a failure in between does not leave the row pointing at a deleted
            // picture. The slash in the prefix test below keeps u1 from matching keys of u10.
            client->rpc(QStringLiteral("zarn_save_profile"), params);
            // Only the own pictures: a key of somebody else is never deleted.
            if (!own.avatarKey.isEmpty() && own.avatarKey != key &&
                own.avatarKey.startsWith(userId + QLatin1Char('/'))) {
                // The row is already saved at this point, so a failed deletion is logged and the
                // push still succeeds.
                try {
                    client->deleteObjects({own.avatarKey});
                } catch (...) {
                    logLine(QStringLiteral("Altes Profilbild nicht gelöscht: ") + textOf(std::current_exception()));
                }
            }
            // Onto what is stored now, so a local save made meanwhile is kept.
            const UserProfile current = repository.load();
            repository.save(current.copyWith({.userId = userId, .avatarKey = key}));
            pushed.own = UserProfileRepository::cached();
            // Comes last, so any exception before it leaves the old fingerprint and the next push
            // tries again. print belongs to the values that were sent, not to those stored now: if
            // a local save changed them meanwhile, the next push finds a difference and sends
            // them.
            repository.setSyncedHash(print);
            pushed.shared = true;
            return pushed;
        },
        [this, done](const Pushed& pushed) {
            applyPushed(pushed);
            if (done)
                done(pushed.shared);
        },
        [failed](std::exception_ptr error) {
            if (failed)
                failed(error);
        });
}

void ProfileDirectory::applyPushed(const Pushed& pushed)
{
    // When nothing was sent, pushed.own is blank and must not replace m_own.
    if (!pushed.shared)
        return;
    m_own = pushed.own;
    emit changed();
}

// Saves locally first and shares afterwards. failed reports the local part only; a failed push
// still counts as saved and reaches done as a note for the user. done without a note means shared,
// nothing to send, or signed out.
void ProfileDirectory::saveOwn(const UserProfile& profile, const std::optional<QByteArray>& picture, bool removeAvatar,
                               std::function<void(std::optional<QString>)> done, Failed failed)
{
    ZarnDatabase* database = &m_database;
    ZarnTask::run(
        this,
        [database, profile, picture, removeAvatar] {
            UserProfileRepository repository(*database);
            UserProfile next = profile;
            // A new picture wins over removeAvatar; with neither, the path in the given profile
            // stays.
            if (picture)
                next.avatarPath = repository.storeAvatar(*picture);
            else if (removeAvatar)
                next.avatarPath.clear();
            repository.save(next);
            const UserProfile saved = UserProfileRepository::cached();
            // Comes after the save and gets the path the saved profile names, so a save that
            // throws never reaches the cleanup and the earlier picture stays in place.
            repository.cleanupAvatars(saved.avatarPath);
            return saved;
        },
        [this, picture, removeAvatar, done](const UserProfile& saved) {
            m_own = saved;
            // Follows the same choice as the stored path above; without a new picture or a removal
            // the bytes in memory still fit.
            if (picture)
                m_ownAvatar = picture;
            else if (removeAvatar)
                m_ownAvatar.reset();
            emit changed();
            const auto answer = [done](std::optional<QString> note) {
                if (done)
                    done(std::move(note));
            };
            if (ownUserId().isEmpty()) {
                answer(std::nullopt);
                return;
            }
            // m_own and m_ownAvatar are already updated here, which matters because pushOwn sends
            // these two and not the arguments of this call.
            pushOwn([answer](bool) { answer(std::nullopt); },
                    [answer](std::exception_ptr error) {
                        const QString text = textOf(error);
                        logLine(QStringLiteral("Profil nicht in die Cloud geladen: ") + text);
                        answer(
                            isMissingBackend(error)
                                ? QStringLiteral("Lokal gespeichert. Geteilt wird das Profil, sobald die "
                                                 "Cloud-Erweiterung für Profile eingerichtet ist.")
                                : QStringLiteral("Lokal gespeichert. In die Cloud geht es beim nächsten Abgleich (") +
                                      text + QStringLiteral(")."));
                    });
        },
        [failed](std::exception_ptr error) {
            if (failed)
                failed(error);
        });
}

// Forgets the people and pictures that came from the cloud; the own profile stays. The members are
// emptied at once, the cache folder in a task, and done follows that task even when the folder
// could not be deleted.
void ProfileDirectory::clearCloud(std::function<void()> done)
{
    // Asked before the clearing, so that changed is emitted only when something was really held.
    const bool held = !m_profiles.isEmpty() || !m_avatars.isEmpty();
    // Raised even when nothing was held, because a refresh begun earlier may still bring its rows.
    ++m_generation;
    m_profiles.clear();
    m_avatars.clear();
    m_avatarKeys.clear();
    if (held)
        emit changed();
    const QString cache = UserProfileRepository(m_database).cacheFolder();
    ZarnTask::run(
        this,
        [cache] {
            QDir dir(cache);
            if (dir.exists() && !dir.removeRecursively())
                logLine(QStringLiteral("Zwischenspeicher der Profilbilder nicht geleert: ") +
                        QStringLiteral("„%1“ ließ sich nicht ganz löschen.").arg(QDir::toNativeSeparators(cache)));
        },
        [done] {
            if (done)
                done();
        },
        [done](std::exception_ptr error) {
            logLine(QStringLiteral("Zwischenspeicher der Profilbilder nicht geleert: ") + textOf(error));
            if (done)
                done();
        });
}

// Looks for the own profile first, then for the user id, the e-mail and the name. Each step goes
// through the whole list before the next begins, so a match by id beats an earlier entry with the
// same e-mail. E-mail and name ignore case and outer blanks, the id only outer blanks. A query
// with three blank values finds nobody.
std::optional<ProfileMatch> ProfileDirectory::find(const ProfileQuery& query) const
{
    const QString userId = query.userId.trimmed();
    const QString email = lowerTrimmed(query.email);
    const QString name = lowerTrimmed(query.name);
    const std::optional<CloudSession> session = m_client.session();
    const QString ownId = session ? session->userId : QString();
    // The session's e-mail stands in while the own profile has none. Signed out, the value may be
    // empty; the tests for blank query values below keep it from matching.
    const QString ownEmail = lowerTrimmed(!m_own.email.trimmed().isEmpty() ? m_own.email
                                          : session                        ? session->email
                                                                           : QString());
    const QString ownName = lowerTrimmed(m_own.name);
    bool isOwn = (!userId.isEmpty() && userId == ownId) || (!email.isEmpty() && email == ownEmail);
    // The name of a query may also be an e-mail address or the session's display name, so both are
    // compared with it.
    if (!isOwn && !name.isEmpty())
        isOwn = name == ownName || name == ownEmail || (session && name == lowerTrimmed(session->displayName));
    // An own profile with neither label nor picture has nothing to show, so the search goes on
    // among the others.
    if (isOwn && (!m_own.label().isEmpty() || m_ownAvatar))
        return ProfileMatch{m_own, m_ownAvatar};

    const UserProfile* found = nullptr;
    if (!userId.isEmpty())
        for (const UserProfile& p : m_profiles)
            if (p.userId == userId) {
                found = &p;
                break;
            }
    if (!found && !email.isEmpty())
        for (const UserProfile& p : m_profiles)
            if (lowerTrimmed(p.email) == email) {
                found = &p;
                break;
            }
    if (!found && !name.isEmpty())
        for (const UserProfile& p : m_profiles)
            if (lowerTrimmed(p.name) == name || lowerTrimmed(p.email) == name) {
                found = &p;
                break;
            }
    if (!found)
        return std::nullopt;
    // Pictures are held apart from the profiles: a person whose picture was not fetched is still
    // found, just without bytes.
    const auto avatar = m_avatars.constFind(found->userId);
    return ProfileMatch{*found, avatar != m_avatars.constEnd() ? std::optional<QByteArray>(*avatar) : std::nullopt};
}
