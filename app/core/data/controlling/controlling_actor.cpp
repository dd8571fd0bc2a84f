/*
 * Resolves who is acting: a cloud session wins over the local user, and the prefixes "cloud:" and
 * "local:" keep a cloud id from matching a system account of the same text.
 */
#include "core/data/controlling/controlling_actor.h"

#include "core/cloud/cloud_service.h"
#include "core/data/workspace/current_user.h"

QString ControllingActor::localKey()
{
    // With neither variable set, the key is just "local:".
    const QString account =
        (qEnvironmentVariableIsSet("USERNAME") ? qEnvironmentVariable("USERNAME") : qEnvironmentVariable("USER"))
            .trimmed()
            .toLower();
    return QStringLiteral("local:") + account;
}

ControllingActor ControllingActor::current()
{
    if (const std::optional<CloudSession> session = CloudService::instance().session()) {
        const QString name = session->displayName.trimmed();
        return {name.isEmpty() ? session->email.trimmed() : name, QStringLiteral("cloud:") + session->userId};
    }
    return {CurrentUser::load(), localKey()};
}
