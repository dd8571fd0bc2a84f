#pragma once

#include "core/data/site_records/project_protocol_repository.h"
#include "core/domain/acceptance_data.h"

#include <QList>
#include <QString>
#include <QStringList>

class ZarnConnection;
class ZarnDatabase;

// Acceptance protocols: protocols of the type "Abnahmeprotokoll" with their data in the payload and
// their defects as "acceptance_defect" links to issues. Synchronous and throwing; screens call it
// through ZarnAsync.
class AcceptanceProtocolRepository {
public:
    AcceptanceProtocolRepository();
    explicit AcceptanceProtocolRepository(ZarnDatabase& database);

    static bool isAcceptance(const ProjectProtocol& protocol);
    // The payload's "acceptance" object, else the default data.
    static AcceptanceData dataOf(const ProjectProtocol& protocol);

    AcceptanceProtocol load(const ProjectProtocol& protocol);
    // The issues of the live defect links, oldest link first.
    QStringList issueIdsOf(const ProjectProtocol& protocol);
    // Saves the protocol with its data, then brings the links in line with issueIds in a
    // transaction of their own: when that fails, the protocol stays saved and the links unchanged.
    void save(const AcceptanceProtocol& acceptance);
    // The live protocols with a live defect link to the issue, latest day first.
    QList<ProjectProtocol> protocolsForIssue(const QString& projectId, const QString& issueId);
    // The protocols of the issue mirrored from a plan object; none when it was never mirrored.
    QList<ProjectProtocol> protocolsForPlanObject(const QString& projectId, const QString& objectId);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
    ProjectProtocolRepository m_protocols;
};
