/*
 * Keeps the own profile as JSON in a database setting and its picture as a file, and holds the
 * last loaded or saved profile in memory for the whole process. A new picture goes through
 * storeAvatar, then save with the returned path, then cleanupAvatars with that path; cleaning up
 * before the save would leave the stored profile pointing at a deleted file. Loading the profile
 * or its picture turns failures into an empty result and a log line, while the writing methods let
 * errors out.
 */
#include "core/profile/user_profile_repository.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <mutex>

namespace {

// Guards the object behind cachedProfile, which all repository instances share; hold it for as
// long as the reference is used.
std::mutex cachedMutex;

UserProfile& cachedProfile()
{
    static UserProfile profile;
    return profile;
}

void logFailure(const QString& leadIn, const QString& error)
{
    qDebug().noquote() << leadIn + error;
}

UserProfile storedProfile(WorkspaceRepository& settings)
{
    try {
        const std::optional<QString> text = settings.stored(UserProfileRepository::profileSetting);
        if (!text || text->trimmed().isEmpty())
            return {};
        const std::optional<ordered_json> json = ZarnJson::tryParse(text->toUtf8());
        if (!json) {
            logFailure(QStringLiteral("Profil nicht gelesen: "), QStringLiteral("kein gültiges JSON"));
            return {};
        }
        // Valid JSON that is no object, such as a list, gives the empty profile without a log
        // line.
        return json->is_object() ? UserProfile::fromJson(*json) : UserProfile{};
    } catch (const std::exception&) {
        logFailure(QStringLiteral("Profil nicht gelesen: "), ErrorLog::describe(std::current_exception()));
        return {};
    }
}

} // namespace

UserProfileRepository::UserProfileRepository() : m_database(&ZarnDatabase::instance()) {}

UserProfileRepository::UserProfileRepository(ZarnDatabase& database) : m_database(&database) {}

QString UserProfileRepository::folder() const
{
    return ZarnPath::join(m_database->dataDirectory(), folderName);
}

QString UserProfileRepository::cacheFolder() const
{
    return ZarnPath::join(folder(), cacheFolderName);
}

UserProfile UserProfileRepository::load()
{
    WorkspaceRepository settings(*m_database);
    UserProfile profile = storedProfile(settings);
    // A picture deleted outside the program: the profile goes on without it.
    if (!profile.avatarPath.trimmed().isEmpty() && !QFileInfo(profile.avatarPath).isFile())
        profile.avatarPath.clear();
    // Cached after the path check, so cached() and the caller see the same cleared path. The
    // setting itself keeps the old path until the next save.
    setCached(profile);
    return profile;
}

void UserProfileRepository::save(const UserProfile& profile)
{
    // Stamps a copy: the caller's profile keeps its old time, and the new one is seen through
    // cached() or the next load.
    const UserProfile stamped = profile.copyWith({.updatedAt = ZarnClock::nowUtc()});
    WorkspaceRepository(*m_database).write(profileSetting, ZarnJson::writeString(stamped.toJson()));
    // Comes after the write: when that throws, cached() still gives the profile last loaded or
    // saved.
    setCached(stamped);
}

std::optional<QString> UserProfileRepository::syncedHash()
{
    return WorkspaceRepository(*m_database).stored(syncedSetting);
}

void UserProfileRepository::setSyncedHash(const QString& hash)
{
    WorkspaceRepository(*m_database).write(syncedSetting, hash);
}

QString UserProfileRepository::storeAvatar(const QByteArray& bytes)
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(dir)));
    // The milliseconds give a later picture a new name, so the file the stored profile points at
    // stays in place until cleanupAvatars runs.
    const QString target =
        ZarnPath::join(dir, QStringLiteral("profilbild_%1.jpg").arg(QString::number(ZarnClock::nowMillis())));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(target, bytes, &error))
        throw ZarnError(QStringLiteral("Das Profilbild konnte nicht gespeichert werden: %1").arg(error));
    return target;
}

std::optional<QByteArray> UserProfileRepository::readAvatar(const UserProfile& profile)
{
    const QString path = profile.avatarPath.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logFailure(QStringLiteral("Profilbild nicht gelesen: "), file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

void UserProfileRepository::cleanupAvatars(const QString& keep)
{
    const QDir dir(folder());
    if (!dir.exists())
        return;
    // The same file under another spelling is kept too.
    const QString kept = keep.trimmed().isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    // Files only: the cache folder is the directory's.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = entry.absoluteFilePath();
        if ((!kept.isEmpty() && path == kept) || !path.contains(QLatin1String("profilbild_")))
            continue;
        QFile file(path);
        if (!file.remove()) {
            // The first file that cannot be removed ends the run; those listed after it stay until
            // a later call.
            logFailure(QStringLiteral("Alte Profilbilder nicht entfernt: "),
                       path + QStringLiteral(" – ") + file.errorString());
            return;
        }
    }
}

UserProfile UserProfileRepository::cached()
{
    std::lock_guard lock(cachedMutex);
    // The copy is made under the lock, so the caller can go on reading it while another thread
    // replaces the cached profile.
    return cachedProfile();
}

void UserProfileRepository::setCached(const UserProfile& profile)
{
    std::lock_guard lock(cachedMutex);
    cachedProfile() = profile;
}
