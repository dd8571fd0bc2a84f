#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A person's profile: the own one on this PC, or a shared one of the team. Texts are never null.
struct UserProfile {
    QString userId; // the cloud user id once shared or adopted
    QString name;
    QString firm;
    QString phone;
    QString email;
    QString avatarPath;                    // full path of the local picture file
    QString avatarKey;                     // object key of the picture in the cloud
    std::optional<ZarnDateTime> updatedAt; // UTC, the last local save

    // The fields copyWith may replace; an absent one keeps its value.
    struct Changes {
        std::optional<QString> userId;
        std::optional<QString> name;
        std::optional<QString> firm;
        std::optional<QString> phone;
        std::optional<QString> email;
        std::optional<QString> avatarPath;
        std::optional<QString> avatarKey;
        std::optional<std::optional<ZarnDateTime>> updatedAt;
    };

    // Each text key's text form (missing or null: empty); "updatedAt" read leniently, in UTC.
    static UserProfile fromJson(const ordered_json& json);
    // The seven texts as stored, then "updatedAt" only when set.
    ordered_json toJson() const;
    // A row of the shared directory; it never has a local picture path.
    static UserProfile fromCloudRow(const ordered_json& row);
    UserProfile copyWith(const Changes& changes) const;

    // The name trimmed, else the e-mail trimmed.
    QString label() const;
    bool hasAvatar() const;
    // SHA-1 (lower-case hex) of the compact JSON of the trimmed name, firm, phone and e-mail and
    // the SHA-1 of the picture bytes: what the team sees of this profile.
    QString sharedHash(const std::optional<QByteArray>& avatar) const;

    friend bool operator==(const UserProfile&, const UserProfile&) = default;
};
