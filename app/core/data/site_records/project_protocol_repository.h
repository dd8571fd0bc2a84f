#pragma once

#include "core/domain/project_protocol.h"

#include <QList>
#include <QString>

class ZarnConnection;
class ZarnDatabase;

// The project protocols in `project_protocols`. Synchronous and throwing; screens call it through
// ZarnAsync.
class ProjectProtocolRepository {
public:
    ProjectProtocolRepository();
    explicit ProjectProtocolRepository(ZarnDatabase& database);

    // A new protocol of today, not yet stored; the title is the type. Reads no database.
    ProjectProtocol draft(const QString& projectId, const QString& protocolType) const;
    // A draft, inserted; throws when its id exists.
    ProjectProtocol create(const QString& projectId, const QString& protocolType);
    // Stores the protocol with updatedAt now (update, else insert). A soft-deleted row stays deleted.
    void save(const ProjectProtocol& protocol);
    // The live protocols, latest day first, then the one changed last.
    QList<ProjectProtocol> listForProject(const QString& projectId);
    // Soft deletion and its undo; an unknown id changes nothing.
    void deleteProtocol(const QString& protocolId);
    void restore(const QString& protocolId);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
};
