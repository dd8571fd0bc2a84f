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

struct StoredProject {
    // The stored number, or the id for a project without one.
    QString number;
    QString name;
};

// The number and name documents name the project by; a German error when it is not stored.
inline StoredProject storedProject(const QString& projectId)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT number, name FROM projects WHERE id = ?"), {projectId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt kein Projekt mit der Kennung „%1“.").arg(projectId));
    const QString number = rows.first().text(QStringLiteral("number")).trimmed();
    return {number.isEmpty() ? projectId : number, rows.first().text(QStringLiteral("name")).trimmed()};
}
