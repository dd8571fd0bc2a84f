/*
 * Stores an acceptance protocol in two places: its data as an object inside the protocol's JSON
 * payload and its defects as rows of the link table. save writes the protocol first and then
 * brings the stored links in line with the wanted issues; the reading methods follow the links in
 * either direction. A link is retired by setting deleted_at, so the readers filter on that column,
 * while save looks at retired links too.
 */
#include "core/data/site_records/acceptance_protocol_repository.h"

#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/domain/record_time.h"
#include "core/util/zarn_clock.h"

#include <QHash>
#include <QSet>

namespace {

const QString acceptanceType = QStringLiteral("Abnahmeprotokoll");
const QString linkTable = QStringLiteral("zarn_entity_links");

// The defect links of one protocol, by their fixed source, target and relation kinds.
const QString protocolLinks = QStringLiteral("project_id = ? AND source_type = 'protocol' AND source_id = ? AND "
                                             "target_type = 'issue' AND relation_type = 'acceptance_defect'");

} // namespace

AcceptanceProtocolRepository::AcceptanceProtocolRepository()
    : m_database(&ZarnDatabase::instance()), m_protocols(*m_database)
{
}

AcceptanceProtocolRepository::AcceptanceProtocolRepository(ZarnDatabase& database)
    : m_database(&database), m_protocols(database)
{
}

ZarnConnection& AcceptanceProtocolRepository::db()
{
    return m_database->database();
}

bool AcceptanceProtocolRepository::isAcceptance(const ProjectProtocol& protocol)
{
    return protocol.protocolType == acceptanceType;
}

AcceptanceData AcceptanceProtocolRepository::dataOf(const ProjectProtocol& protocol)
{
    // In a payload that is not a JSON object, find gives end(), so such a protocol gets the
    // default data as well.
    const auto it = protocol.payload.find("acceptance");
    if (it == protocol.payload.end() || !it->is_object())
        return AcceptanceData();
    return AcceptanceData::fromJson(*it);
}

AcceptanceProtocol AcceptanceProtocolRepository::load(const ProjectProtocol& protocol)
{
    // The protocol is taken as passed in, not read again; only the issue ids come from the
    // database.
    return AcceptanceProtocol{protocol, dataOf(protocol), issueIdsOf(protocol)};
}

QStringList AcceptanceProtocolRepository::issueIdsOf(const ProjectProtocol& protocol)
{
    QStringList ids;
    // The two values must stand in the order of the placeholders in protocolLinks: project first,
    // then protocol.
    db().forEach(QStringLiteral("SELECT target_id FROM zarn_entity_links WHERE %1 AND deleted_at IS NULL "
                                "ORDER BY created_at, id")
                     .arg(protocolLinks),
                 {protocol.projectId, protocol.id}, [&](const ZarnRowView& row) { ids.append(row.text(0)); });
    return ids;
}

void AcceptanceProtocolRepository::save(const AcceptanceProtocol& acceptance)
{
    const ProjectProtocol& protocol = acceptance.protocol;
    // Starts from the existing payload so that its other keys survive. Anything but an object is
    // replaced by an empty one, since a text key on an array or a string would throw.
    ordered_json payload = protocol.payload.is_object() ? protocol.payload : ordered_json::object();
    payload["acceptance"] = acceptance.acceptance.toJson();
    ProjectProtocolChanges changes;
    changes.payload = std::move(payload);
    m_protocols.save(protocol.copyWith(changes));

    db().transaction([&](ZarnExecutor& tx) {
        struct Link {
            QString id;
            bool live = false;
        };
        // Keyed by issue id and including retired links, so that an issue chosen again gets its
        // old row back and not a second one.
        QHash<QString, Link> existing;
        for (const ZarnRow& row : tx.rawQuery(
                 QStringLiteral("SELECT id, target_id, deleted_at FROM zarn_entity_links WHERE %1").arg(protocolLinks),
                 {protocol.projectId, protocol.id}))
            existing.insert(row.text(QStringLiteral("target_id")),
                            Link{row.text(QStringLiteral("id")), row.value(QStringLiteral("deleted_at")).isNull()});

        // One time for the whole save: links added together share created_at, so issueIdsOf orders
        // them by id and not by their order in issueIds.
        const QString now = RecordTime::utcText(ZarnClock::nowUtc());
        QSet<QString> wanted;
        for (const QString& issueId : acceptance.issueIds) {
            // An issue listed twice is handled once; existing is not updated in this loop, so a
            // second pass would insert a second link.
            if (wanted.contains(issueId))
                continue;
            wanted.insert(issueId);
            const auto found = existing.constFind(issueId);
            // Example: stored are A live, B retired and C live, wanted are A, B and D. A stays
            // untouched, B is revived, D is inserted, and the loop further down retires C.
            if (found == existing.constEnd()) {
                tx.insert(linkTable, {{QStringLiteral("id"), ZarnIdFactory::create(QStringLiteral("link"))},
                                      {QStringLiteral("project_id"), protocol.projectId},
                                      {QStringLiteral("source_type"), QStringLiteral("protocol")},
                                      {QStringLiteral("source_id"), protocol.id},
                                      {QStringLiteral("target_type"), QStringLiteral("issue")},
                                      {QStringLiteral("target_id"), issueId},
                                      {QStringLiteral("relation_type"), QStringLiteral("acceptance_defect")},
                                      {QStringLiteral("created_at"), now},
                                      {QStringLiteral("updated_at"), now}});
            } else if (!found->live) {
                // created_at is left alone, so a revived link returns to its earlier place in the
                // order of issueIdsOf.
                tx.update(linkTable, {{QStringLiteral("deleted_at"), QVariant()}, {QStringLiteral("updated_at"), now}},
                          QStringLiteral("id = ?"), {found->id});
            }
        }
        // Runs after the loop above, because wanted must be complete before a live link can be
        // judged superfluous.
        for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
            if (it->live && !wanted.contains(it.key()))
                tx.update(linkTable, {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
                          QStringLiteral("id = ?"), {it->id});
        }
    });
}

QList<ProjectProtocol> AcceptanceProtocolRepository::protocolsForIssue(const QString& projectId, const QString& issueId)
{
    QList<ProjectProtocol> result;
    for (const ZarnRow& row : db().rawQuery(
             QStringLiteral("SELECT p.* FROM project_protocols p JOIN zarn_entity_links l ON l.source_id = p.id "
                            "WHERE l.project_id = ? AND l.source_type = 'protocol' AND l.target_type = 'issue' AND "
                            "l.target_id = ? AND l.relation_type = 'acceptance_defect' AND l.deleted_at IS NULL AND "
                            "p.deleted_at IS NULL ORDER BY p.protocol_date DESC, p.updated_at DESC"),
             {projectId, issueId}))
        result.append(ProjectProtocol::fromDatabaseMap(row));
    return result;
}

QList<ProjectProtocol> AcceptanceProtocolRepository::protocolsForPlanObject(const QString& projectId,
                                                                            const QString& objectId)
{
    // A plan object is found through the issue that carries its id in legacy_id; a null result
    // means there is no such issue in this project.
    const QVariant issueId =
        db().scalar(QStringLiteral("SELECT id FROM project_issues WHERE project_id = ? AND legacy_source = "
                                   "'planviewer' AND legacy_id = ? LIMIT 1"),
                    {projectId, objectId});
    if (issueId.isNull())
        return {};
    return protocolsForIssue(projectId, issueId.toString());
}
