/*
 * Settles the user's display name: a stored name wins, a blank one falls back to the account name
 * from the environment and then to a fixed word, so callers never get an empty name.
 */
#include "core/data/workspace/current_user.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"

QString CurrentUser::fallbackName()
{
    // USER counts only when USERNAME is not set at all.
    const QString name =
        (qEnvironmentVariableIsSet("USERNAME") ? qEnvironmentVariable("USERNAME") : qEnvironmentVariable("USER"))
            .trimmed();
    return name.isEmpty() ? QStringLiteral("Benutzer") : name;
}

QString CurrentUser::load(WorkspaceRepository* repository)
{
    WorkspaceRepository own(ZarnDatabase::instance());
    WorkspaceRepository& repo = repository ? *repository : own;
    const QString stored = repo.read(displayNameSetting).trimmed();
    return stored.isEmpty() ? fallbackName() : stored;
}

void CurrentUser::save(const QString& name, WorkspaceRepository* repository)
{
    WorkspaceRepository own(ZarnDatabase::instance());
    WorkspaceRepository& repo = repository ? *repository : own;
    // Saving a blank name stores an empty text, which `load` treats as no choice.
    repo.write(displayNameSetting, name.trimmed());
}
