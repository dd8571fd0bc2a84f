#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/profile/user_profile.h"

#include <QByteArray>
#include <QString>
#include <optional>

class ZarnDatabase;

// The own profile on this PC: the JSON in the setting "user.profile" and the picture files in
// the folder "Profil" of the data folder. Blocking: call it from the database worker or a task.
class UserProfileRepository {
public:
    static inline const ZarnSetting<QString> profileSetting{QStringLiteral("user.profile")};
    // The own user id, ":" and the shared hash as of the last share or adoption.
    static inline const ZarnSetting<QString> syncedSetting{QStringLiteral("user.profile.synced")};
    static inline const QString folderName = QStringLiteral("Profil");
    // Belongs to the profile directory; the clean-up here never touches it.
    static inline const QString cacheFolderName = QStringLiteral("Cache");

    UserProfileRepository();
    explicit UserProfileRepository(ZarnDatabase& database);

    // The stored profile; never fails (an unreadable setting is logged and gives the empty
    // profile). A picture path whose file is gone reads as empty.
    UserProfile load();
    // Stamps `updatedAt` with now (UTC) and stores the profile; database errors pass on.
    void save(const UserProfile& profile);
    std::optional<QString> syncedHash();
    void setSyncedHash(const QString& hash);
    // Writes the bytes as a new "profilbild_<ms>.jpg" and gives its full path; throws ZarnError.
    QString storeAvatar(const QByteArray& bytes);
    // The picture file's content; none for a blank path, a missing or an unreadable file.
    std::optional<QByteArray> readAvatar(const UserProfile& profile);
    // Deletes every stored picture but `keep` (all of them when it is empty); never fails.
    void cleanupAvatars(const QString& keep);

    QString folder() const;
    QString cacheFolder() const;

    // The profile of the last load or save in this process; the empty one before. Any thread.
    static UserProfile cached();

private:
    static void setCached(const UserProfile& profile);

    ZarnDatabase* m_database;
};
