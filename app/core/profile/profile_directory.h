#pragma once

#include "core/profile/user_profile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class CloudClient;
class ZarnDatabase;

// Who an avatar shows; callers know the three in different orders, so they are named.
struct ProfileQuery {
    QString userId;
    QString email;
    QString name;
};

struct ProfileMatch {
    UserProfile profile;
    std::optional<QByteArray> avatar; // the picture bytes, when the person has one
};

// The process-wide directory of profiles: the own one with its picture, and the shared
// profiles of the people the signed-in user may see in the cloud, with their pictures (kept
// on disk in "Profil/Cache"). Lives on the UI thread; cloud, file and database work runs as
// ZarnTask jobs, and `changed` comes on the UI thread after each completed change.
class ProfileDirectory : public QObject {
    Q_OBJECT
public:
    using Failed = std::function<void(std::exception_ptr)>;

    // Other people's pictures above this size are neither cached nor shown (ours are 512-pixel
    // JPEGs of some 100 kB).
    static constexpr qint64 maxForeignAvatarBytes = 2LL * 1024 * 1024;

    // Over CloudClient::instance() and ZarnDatabase::instance().
    static ProfileDirectory& instance();
    // A directory of its own (tests, the probe).
    explicit ProfileDirectory(CloudClient& client, ZarnDatabase& database, QObject* parent = nullptr);
    ~ProfileDirectory() override;

    // Reads the own profile and its picture.
    void loadOwn(std::function<void()> done = {}, Failed failed = {});
    // Reloads the shared profiles, adopts the own row on a PC without a profile and shares the
    // own profile when it changed. Failures are logged, never passed on.
    void refresh(std::function<void()> done = {});
    // Shares the own profile; `done(true)` when it was shared now, false when nothing changed.
    void pushOwn(std::function<void(bool)> done, Failed failed);
    // Saves locally (with a new picture, or without the old one), then shares; `done` gets a
    // German note when only the share failed.
    void saveOwn(const UserProfile& profile, const std::optional<QByteArray>& picture, bool removeAvatar,
                 std::function<void(std::optional<QString>)> done, Failed failed);
    // Forgets the shared profiles and deletes the picture cache; the own profile stays.
    void clearCloud(std::function<void()> done = {});

    std::optional<ProfileMatch> find(const ProfileQuery& query) const;

    const UserProfile& own() const { return m_own; }
    const std::optional<QByteArray>& ownAvatar() const { return m_ownAvatar; }
    // The shared profiles in the order they first came.
    const QList<UserProfile>& profiles() const { return m_profiles; }
    bool hasAvatar(const QString& userId) const { return m_avatars.contains(userId); }

    // Whether the backend lacks the profile extension (table, function or bucket).
    static bool isMissingBackend(std::exception_ptr error);
    // The cache file of an object key: the SHA-1 of the key and ".jpg".
    static QString cacheFileName(const QString& objectKey);

    struct Refreshed;
    struct Pushed;

signals:
    void changed();

private:
    void applyRefresh(Refreshed result);
    void applyPushed(const Pushed& pushed);
    QString ownUserId() const;

    CloudClient& m_client;
    ZarnDatabase& m_database;
    UserProfile m_own;
    std::optional<QByteArray> m_ownAvatar;
    QList<UserProfile> m_profiles;
    QHash<QString, QByteArray> m_avatars;
    QHash<QString, QString> m_avatarKeys;
    // Counts clearCloud calls: a refresh begun before one brings nothing back.
    int m_generation = 0;
};
