/*
 * Resolves the texts in an issue row and its JSON payload to record ids and stores those in the
 * row's link columns. link() handles one issue: trade and company are found or created, the LV
 * node is searched by lvNodeFor(), and PlanRoomSync then takes over the plan locations. linkAll()
 * runs link() for each stored issue. upgradeSchema() has to run first, because link() writes
 * columns that it adds.
 */
#include "core/data/issues/issue_linker.h"

#include "core/data/site_records/company_directory_schema.h"
#include "core/data/zarn_schema_builders.h"
#include "core/domain/project_issue.h"
#include "core/plan/plan_room_sync.h"
#include "core/plan/quantity_item_sync.h"

#include <QHash>

void IssueLinker::upgradeSchema(ZarnExecutor& tx)
{
    if (ZarnSchema::tableColumns(tx, QStringLiteral("project_issues")).isEmpty())
        return;
    // Unlike company_id and trade_id, lv_node_id has no REFERENCES clause, so deleting a node
    // leaves its id here until link() runs again.
    ZarnSchema::addMissingColumns(
        tx, QStringLiteral("project_issues"),
        {
            {QStringLiteral("company_id"), QStringLiteral("TEXT REFERENCES companies(id) ON DELETE SET NULL")},
            {QStringLiteral("trade_id"), QStringLiteral("TEXT REFERENCES trades(id) ON DELETE SET NULL")},
            {QStringLiteral("lv_node_id"), QStringLiteral("TEXT")},
            {QStringLiteral("deleted_at"), QStringLiteral("TEXT")},
        },
        true);
    // Must follow addMissingColumns, since this index names company_id, a column the base table is
    // created without.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_issues_company ON project_issues(project_id, company_id)"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_issue_locations_room ON project_issue_locations(room_id)"));
}

namespace {

// NULL, broken JSON and a non-object such as [1] all come out as an empty object, so link()
// carries on with blank fields.
ordered_json payloadObject(const QVariant& stored)
{
    const QString text = stored.isNull() ? QStringLiteral("{}") : stored.toString();
    std::optional<ordered_json> decoded = ZarnJson::tryParse(text.toUtf8());
    if (!decoded || !decoded->is_object())
        return ordered_json::object();
    return std::move(*decoded);
}

// Nodes know their project only through their tender, hence the join; an id from another project's
// tender gives none.
std::optional<QString> projectNode(ZarnExecutor& db, const QString& projectId, const QString& nodeId)
{
    const ZarnRows rows = db.rawQuery(QStringLiteral("SELECT n.id FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = "
                                                     "n.tender_id WHERE t.project_id = ? AND n.id = ? LIMIT 1"),
                                      {projectId, nodeId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().text(QStringLiteral("id"));
}

} // namespace

// Tries three routes in turn: the payload's id as a node id, the avaNodeId of the planviewer
// position with that id, and last that position's number and unit. Whichever succeeds, the
// returned id was read from ava_lv_nodes within this project.
std::optional<QString> IssueLinker::lvNodeFor(ZarnExecutor& db, const QString& projectId, const ordered_json& payload)
{
    const QString wanted = ZarnJson::readText(payload, "lvPositionId");
    if (wanted.isEmpty())
        return std::nullopt;
    if (std::optional<QString> direct = projectNode(db, projectId, wanted))
        return direct;

    // Reached when the wanted id is no node of the project; it is then looked up as a position id
    // in the saved planviewer state.
    const ZarnRows states = db.rawQuery(
        QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"), {projectId});
    if (states.isEmpty())
        return std::nullopt;
    const std::optional<ordered_json> state =
        ZarnJson::tryParse(states.first().text(QStringLiteral("state_json")).toUtf8());
    if (!state || !state->is_object())
        return std::nullopt;
    const ordered_json positions = ZarnJson::readArray(*state, "lvPositions");
    const ordered_json* position = nullptr;
    // There is no break, so the last of several positions with the same id is used. The pointer
    // refers into positions, which must stay alive and unchanged while it is used.
    for (const ordered_json& candidate : positions) {
        if (candidate.is_object() && ZarnJson::readText(candidate, "id") == wanted)
            position = &candidate;
    }
    if (!position)
        return std::nullopt;

    const QString avaNodeId = ZarnJson::readText(*position, "avaNodeId");
    // An avaNodeId that no longer resolves does not end the search; the number and unit below
    // still get their chance.
    if (!avaNodeId.isEmpty()) {
        if (std::optional<QString> node = projectNode(db, projectId, avaNodeId))
            return node;
    }
    const QString number = ZarnJson::readText(*position, "number").trimmed().toLower();
    if (number.isEmpty())
        return std::nullopt;
    const QString unit = QuantityItemSync::unitKey(ZarnJson::readText(*position, "unit"));
    // All positions of the project are loaded and compared here, so that both sides get the same
    // normalisation: " 01.02.A" matches "01.02.a", and units are compared by their unitKey().
    const ZarnRows nodes = db.rawQuery(QStringLiteral("SELECT n.id, n.position_no, n.unit FROM ava_lv_nodes n JOIN "
                                                      "ava_tenders t ON t.id = n.tender_id WHERE t.project_id = ? AND "
                                                      "n.node_type = 'position'"),
                                       {projectId});
    std::optional<QString> found;
    int matches = 0;
    for (const ZarnRow& node : nodes) {
        if (node.text(QStringLiteral("position_no")).trimmed().toLower() != number ||
            QuantityItemSync::unitKey(node.text(QStringLiteral("unit"))) != unit)
            continue;
        ++matches;
        found = node.text(QStringLiteral("id"));
    }
    // Only a unique hit counts. If two tenders of the project both have position 01.02 in the same
    // unit, matches is 2 and the issue gets no node instead of an arbitrary one.
    return matches == 1 ? found : std::nullopt;
}

void IssueLinker::link(ZarnExecutor& db, const QString& issueId)
{
    const ZarnRows rows = db.rawQuery(QStringLiteral("SELECT * FROM project_issues WHERE id = ? LIMIT 1"), {issueId});
    if (rows.isEmpty())
        return;
    const ZarnRow& row = rows.first();
    const QString projectId = row.text(QStringLiteral("project_id"));
    const ordered_json payload = payloadObject(row.value(QStringLiteral("payload_json")));

    // The trade comes before the company because its id is passed to ensureProjectCompany() below.
    // Both lookups may insert rows, so linking can extend the directories.
    const std::optional<QString> tradeId =
        CompanyDirectorySchema::findOrCreateTrade(db, row.text(QStringLiteral("trade")));
    const std::optional<QString> companyId =
        CompanyDirectorySchema::findOrCreateCompany(db, ZarnJson::readText(payload, "company"));
    if (companyId)
        CompanyDirectorySchema::ensureProjectCompany(db, *companyId, projectId, ProjectCompanyRole::contractor,
                                                     tradeId);
    const std::optional<QString> lvNodeId = lvNodeFor(db, projectId, payload);

    QVariantMap changed;
    // A value of none is entered as a null QVariant, so a stored link that no longer resolves is
    // cleared, not kept.
    const auto compare = [&](const char* column, const std::optional<QString>& value) {
        if (row.optText(QLatin1String(column)) != value)
            changed.insert(QLatin1String(column), value ? QVariant(*value) : QVariant());
    };
    compare("company_id", companyId);
    compare("trade_id", tradeId);
    compare("lv_node_id", lvNodeId);
    // An issue whose three links are unchanged gets no UPDATE, which keeps repeated runs from
    // rewriting each row.
    if (!changed.isEmpty())
        db.update(QStringLiteral("project_issues"), changed, QStringLiteral("id = ?"), {issueId});

    // Runs even if no column changed, because rooms are stored on the issue's locations and not in
    // its row.
    PlanRoomSync::relinkIssue(db, projectId, issueId);
}

void IssueLinker::linkAll(ZarnExecutor& db)
{
    // The ids are fetched in full before any issue is modified. There is no filter on deleted_at,
    // so issues with a value there are linked as well.
    const ZarnRows ids = db.rawQuery(QStringLiteral("SELECT id FROM project_issues"));
    for (const ZarnRow& row : ids) {
        try {
            // Its own savepoint, so a failing issue leaves no half of its links behind.
            db.transaction([&](ZarnExecutor& tx) { link(tx, row.text(QStringLiteral("id"))); });
        } catch (const std::exception&) {
            // The issue keeps its previous links; the next save links it again.
        }
    }
}
