#pragma once

#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <QString>

// Commands on a project's records say so in German when the project is not in the database,
// instead of SQLite's foreign-key message or an empty answer.
inline void requireStoredProject(const QString& projectId)
{
    if (ZarnDatabase::instance()
            .database()
            .scalar(QStringLiteral("SELECT 1 FROM projects WHERE id = ?"), {projectId})
            .isNull())
        throw ZarnError(QStringLiteral("Das Projekt %1 gibt es nicht.").arg(projectId));
}
