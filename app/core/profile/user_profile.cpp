/*
 * Converts a profile between the struct, the JSON kept on this PC and a row from the cloud, and
 * condenses its shared part into a hash. Both readers go through readText and timeOf and give an
 * empty profile for a value that is no object. Nothing here touches files or the database; picture
 * bytes come in from the caller.
 */
#include "core/profile/user_profile.h"

#include <QCryptographicHash>

namespace {

using ZarnJson::readText;
using ZarnJson::str;

// An unreadable or invalid time counts as absent, so the other fields are still used.
std::optional<ZarnDateTime> timeOf(const ordered_json& json, const char* key)
{
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(readText(json, key).trimmed());
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return parsed->toUtc();
}

QString sha1Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

} // namespace

UserProfile UserProfile::fromJson(const ordered_json& json)
{
    UserProfile p;
    if (!json.is_object())
        return p;
    p.userId = readText(json, "userId");
    p.name = readText(json, "name");
    p.firm = readText(json, "firm");
    p.phone = readText(json, "phone");
    p.email = readText(json, "email");
    p.avatarPath = readText(json, "avatarPath");
    p.avatarKey = readText(json, "avatarKey");
    p.updatedAt = timeOf(json, "updatedAt");
    return p;
}

ordered_json UserProfile::toJson() const
{
    ordered_json json = ordered_json::object();
    json["userId"] = str(userId);
    json["name"] = str(name);
    json["firm"] = str(firm);
    json["phone"] = str(phone);
    json["email"] = str(email);
    json["avatarPath"] = str(avatarPath);
    json["avatarKey"] = str(avatarKey);
    if (updatedAt)
        json["updatedAt"] = str(updatedAt->toUtc().toIso8601());
    return json;
}

UserProfile UserProfile::fromCloudRow(const ordered_json& row)
{
    UserProfile p;
    if (!row.is_object())
        return p;
    p.userId = readText(row, "user_id");
    p.name = readText(row, "display_name");
    p.firm = readText(row, "firm");
    p.phone = readText(row, "phone");
    p.email = readText(row, "email");
    p.avatarKey = readText(row, "avatar_key");
    p.updatedAt = timeOf(row, "updated_at");
    return p;
}

UserProfile UserProfile::copyWith(const Changes& changes) const
{
    UserProfile p = *this;
    p.userId = changes.userId.value_or(userId);
    p.name = changes.name.value_or(name);
    p.firm = changes.firm.value_or(firm);
    p.phone = changes.phone.value_or(phone);
    p.email = changes.email.value_or(email);
    p.avatarPath = changes.avatarPath.value_or(avatarPath);
    p.avatarKey = changes.avatarKey.value_or(avatarKey);
    // The option is nested: an unset outer one keeps the time, a set outer one that holds nothing
    // clears it.
    if (changes.updatedAt)
        p.updatedAt = *changes.updatedAt;
    return p;
}

QString UserProfile::label() const
{
    const QString n = name.trimmed();
    return n.isEmpty() ? email.trimmed() : n;
}

// Looks at the local path only, so a profile from fromCloudRow answers false even when it has an
// avatarKey.
bool UserProfile::hasAvatar() const
{
    return !avatarPath.trimmed().isEmpty();
}

QString UserProfile::sharedHash(const std::optional<QByteArray>& avatar) const
{
    // The keys are written in the order they are added, so another order, key or trimming gives a
    // new hash for an unchanged profile. userId, avatarPath, avatarKey and updatedAt stay out: a
    // save that only moves the time keeps the hash.
    ordered_json shared = ordered_json::object();
    shared["name"] = str(name.trimmed());
    shared["firm"] = str(firm.trimmed());
    shared["phone"] = str(phone.trimmed());
    shared["email"] = str(email.trimmed());
    // No picture gives an empty text, while a picture of zero bytes gives the SHA-1 of empty
    // input, so the two differ.
    shared["avatar"] = str(avatar ? sha1Hex(*avatar) : QString());
    return sha1Hex(ZarnJson::writeUtf8(shared));
}
