/*
 * Stores protocols as rows of one table and hands them back as records. A new protocol starts as
 * an unsaved draft, which create inserts at once, while save writes a record the caller has
 * edited. Deleting only stamps the row, so listing filters on that stamp and restoring clears it.
 * Every write here also renews the change time, which decides the order among protocols of the
 * same day.
 */
#include "core/data/site_records/project_protocol_repository.h"

#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/domain/record_time.h"
#include "core/util/zarn_clock.h"

ProjectProtocolRepository::ProjectProtocolRepository() : m_database(&ZarnDatabase::instance()) {}

ProjectProtocolRepository::ProjectProtocolRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& ProjectProtocolRepository::db()
{
    return m_database->database();
}

ProjectProtocol ProjectProtocolRepository::draft(const QString& projectId, const QString& protocolType) const
{
    // One reading of the clock, so the day and the stamps agree also just after midnight.
    const ZarnDateTime now = ZarnClock::nowLocal();
    ProjectProtocol protocol;
    protocol.id = ZarnIdFactory::create(QStringLiteral("protocol"));
    protocol.projectId = projectId;
    protocol.protocolType = protocolType;
    protocol.title = protocolType;
    protocol.protocolDate = RecordTime::localDay(now);
    protocol.createdAt = now.toUtc();
    protocol.updatedAt = now.toUtc();
    return protocol;
}

ProjectProtocol ProjectProtocolRepository::create(const QString& projectId, const QString& protocolType)
{
    const ProjectProtocol protocol = draft(projectId, protocolType);
    // The returned record is the very one inserted, so its id and stamps match the row without
    // reading it back.
    db().insert(QStringLiteral("project_protocols"), protocol.toDatabaseMap());
    return protocol;
}

void ProjectProtocolRepository::save(const ProjectProtocol& protocol)
{
    ProjectProtocolChanges changes;
    changes.updatedAt = ZarnClock::nowUtc();
    // Only the stored copy gets the new change time; the caller's record keeps its old updatedAt
    // until it is loaded again.
    const QVariantMap row = protocol.copyWith(changes).toDatabaseMap();
    db().transaction([&](ZarnExecutor& tx) {
        // Zero updated rows means the id is not stored yet. Both steps share one transaction, so
        // no other outcome lies between them.
        if (tx.update(QStringLiteral("project_protocols"), row, QStringLiteral("id = ?"), {protocol.id}) == 0)
            tx.insert(QStringLiteral("project_protocols"), row);
    });
}

QList<ProjectProtocol> ProjectProtocolRepository::listForProject(const QString& projectId)
{
    QList<ProjectProtocol> result;
    for (const ZarnRow& row :
         db().rawQuery(QStringLiteral("SELECT * FROM project_protocols WHERE project_id = ? AND deleted_at IS NULL "
                                      "ORDER BY protocol_date DESC, updated_at DESC"),
                       {projectId}))
        result.append(ProjectProtocol::fromDatabaseMap(row));
    return result;
}

void ProjectProtocolRepository::deleteProtocol(const QString& protocolId)
{
    // One reading serves both columns, so a deleted row carries the same time as deletion and as
    // last change.
    const QString now = RecordTime::utcText(ZarnClock::nowUtc());
    db().update(QStringLiteral("project_protocols"),
                {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}}, QStringLiteral("id = ?"),
                {protocolId});
}

void ProjectProtocolRepository::restore(const QString& protocolId)
{
    // The empty QVariant writes NULL, which is what the filter in listForProject looks for.
    db().update(QStringLiteral("project_protocols"),
                {{QStringLiteral("deleted_at"), QVariant()},
                 {QStringLiteral("updated_at"), RecordTime::utcText(ZarnClock::nowUtc())}},
                QStringLiteral("id = ?"), {protocolId});
}
