#pragma once

#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <QString>

// Commands on a project's records say so in German when the project is not in the database,
// instead of SQLite's foreign-key message or an empty answer.
inline ZarnRow storedProjectRow(const QString& projectId)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT * FROM projects WHERE id = ?"), {projectId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt kein Projekt mit der Kennung „%1“.").arg(projectId));
    return rows.first();
}

inline void requireStoredProject(const QString& projectId)
{
    storedProjectRow(projectId);
}

struct StoredProject {
    // The stored number, or the id for a project without one.
    QString number;
    QString name;
};

// The number and name documents name the project by.
inline StoredProject storedProject(const QString& projectId)
{
    const ZarnRow row = storedProjectRow(projectId);
    const QString number = row.text(QStringLiteral("number")).trimmed();
    return {number.isEmpty() ? projectId : number, row.text(QStringLiteral("name")).trimmed()};
}
