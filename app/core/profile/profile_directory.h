#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

struct UserProfile {
    QString userId;
    QString name;
    QString firm;
    QString phone;
    QString email;
    QString avatarPath;
    QString avatarKey;
    QString updatedAt;

    // The name trimmed, else the e-mail trimmed.
    QString label() const;
};

struct ProfileMatch {
    UserProfile profile;
    std::optional<QByteArray> avatar; // the image bytes, when the user has a picture
};

// The process-wide directory of user profiles. Until the profile store exists it knows nobody:
// find() gives nothing and no change is ever announced.
class ProfileDirectory : public QObject {
    Q_OBJECT
public:
    static ProfileDirectory& instance();

    std::optional<ProfileMatch> find(const QString& email, const QString& name, const QString& userId) const;

signals:
    void changed();

private:
    ProfileDirectory() = default;
};
