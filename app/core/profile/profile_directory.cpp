#include "core/profile/profile_directory.h"

QString UserProfile::label() const
{
    const QString n = name.trimmed();
    return n.isEmpty() ? email.trimmed() : n;
}

ProfileDirectory& ProfileDirectory::instance()
{
    static ProfileDirectory directory;
    return directory;
}

std::optional<ProfileMatch> ProfileDirectory::find(const QString&, const QString&, const QString&) const
{
    return std::nullopt;
}
