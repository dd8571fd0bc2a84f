// Taking rows of a library into a tender's LV: the drafts of library rows and the insertion that
// files them under the LV's headings.
#include "core/data/ava/ava_lv_structure_repository.h"

#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString libraryRowIdKey = QStringLiteral("id");
const QString libraryShortTextKey = QStringLiteral("short_text");

// A heading's short text as matching compares it: trimmed, lower case, white space runs as one blank.
QString foldedHeadingText(const QString& text)
{
    return text.simplified().toLower();
}

// Rows of the library that share their enclosing headings, as places in the library's list.
struct LibraryGroup {
    QList<int> path;
    QList<int> positions;
};

QList<LibraryGroup> libraryGroupsOf(const ZarnRows& rows, const QList<LvPlacement>& placements,
                                    const QSet<QString>& ticked)
{
    QHash<QString, int> place;
    place.reserve(rows.size());
    for (int i = 0; i < int(placements.size()); ++i)
        place.insert(placements[i].id, i);
    const auto chainOf = [&](int index) {
        QList<int> chain;
        std::optional<QString> parent = placements[index].parentId;
        while (parent) {
            const int at = place.value(*parent, -1);
            // A parent is always above its row; anything else would be no tree.
            if (at < 0 || at >= index || chain.contains(at))
                break;
            chain.prepend(at);
            parent = placements[at].parentId;
        }
        return chain;
    };
    QList<LibraryGroup> groups;
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!ticked.contains(placements[i].id))
            continue;
        QList<int> chain = chainOf(i);
        if (LvStructure::isHeading(rows[i])) {
            chain.append(i);
            groups.append({chain, {}});
        } else if (!groups.isEmpty() && groups.back().path == chain) {
            groups.back().positions.append(i);
        } else {
            groups.append({chain, {i}});
        }
    }
    return groups;
}

} // namespace

ZarnRows AvaLvStructureRepository::libraryNodes(const QString& libraryId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_library_nodes WHERE library_id = ? ORDER BY sort_order, id"), {libraryId});
}

LvDraft AvaLvStructureRepository::libraryDraft(const ZarnRow& libraryRow, const QString& libraryId, int level)
{
    LvDraft draft;
    draft.heading = LvStructure::isHeading(libraryRow);
    draft.hierarchyLevel = level;
    draft.positionNo = libraryRow.text(QStringLiteral("position_no"));
    draft.shortText = libraryRow.text(libraryShortTextKey);
    draft.longText = libraryRow.text(QStringLiteral("long_text"));
    draft.quantity = libraryRow.optReal(QStringLiteral("quantity"));
    draft.unit = libraryRow.text(QStringLiteral("unit"));
    draft.extra.insert(QStringLiteral("source_library_id"), libraryId);
    draft.extra.insert(QStringLiteral("source_library_node_id"), libraryRow.text(libraryRowIdKey));
    draft.extra.insert(QStringLiteral("original_position_no"), draft.positionNo);
    return draft;
}

QList<LvDraft> AvaLvStructureRepository::libraryDrafts(const ZarnRows& libraryRows,
                                                       const QList<LvPlacement>& placements, const QString& libraryId,
                                                       const QSet<QString>& ids)
{
    QList<int> chosen;
    std::optional<int> top;
    for (int i = 0; i < int(libraryRows.size()) && i < int(placements.size()); ++i) {
        if (!ids.contains(placements[i].id))
            continue;
        chosen.append(i);
        if (LvStructure::isHeading(libraryRows[i]))
            top = std::min(top.value_or(placements[i].hierarchyLevel), placements[i].hierarchyLevel);
    }
    QList<LvDraft> drafts;
    drafts.reserve(chosen.size());
    for (int i : chosen) {
        const bool heading = LvStructure::isHeading(libraryRows[i]);
        drafts.append(
            libraryDraft(libraryRows[i], libraryId, heading ? placements[i].hierarchyLevel - top.value_or(0) : 0));
    }
    return drafts;
}

QStringList AvaLvStructureRepository::insertLibraryWithStructure(const QString& tenderId, const QString& libraryId,
                                                                 const ZarnRows& libraryRows,
                                                                 const QSet<QString>& tickedIds)
{
    const QList<LvPlacement> library = LvStructure::normalize(libraryRows);
    const QList<LibraryGroup> groups = libraryGroupsOf(libraryRows, library, tickedIds);
    if (groups.isEmpty())
        return {};
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // Read once: `stored` as the rows are written (the order at the end compares with them),
        // `lv` as each group sees the LV, placed as the groups before left it. Only what the
        // matching and the places read, not the long texts and prices of every row.
        ZarnRows stored = tx.rawQuery(
            QStringLiteral("SELECT id, parent_id, node_type, hierarchy_level, sort_order, position_no, short_text "
                           "FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id"),
            {tenderId});
        ZarnRows lv = stored;
        QList<LvPlacement> placements = LvStructure::normalize(lv);
        const QString now = ZarnClock::nowUtcIso();
        const QString levelKey = QStringLiteral("hierarchy_level");
        const QString typeKey = QStringLiteral("node_type");
        QStringList ids;
        for (const LibraryGroup& group : groups) {
            int matched = 0;
            std::optional<int> heading;
            while (matched < int(group.path.size())) {
                const QString key = foldedHeadingText(libraryRows[group.path[matched]].text(libraryShortTextKey));
                const int from = heading ? *heading + 1 : 0;
                const int to = heading ? LvStructure::blockEnd(lv, *heading) : int(lv.size());
                std::optional<int> found;
                for (int i = from; i < to; ++i) {
                    if (LvStructure::isHeading(lv[i]) && placements[i].hierarchyLevel == matched &&
                        foldedHeadingText(lv[i].text(libraryShortTextKey)) == key) {
                        found = i;
                        break;
                    }
                }
                if (!found)
                    break;
                heading = found;
                ++matched;
            }
            QList<LvDraft> drafts;
            for (int k = matched; k < int(group.path.size()); ++k)
                drafts.append(libraryDraft(libraryRows[group.path[k]], libraryId, k));
            for (int i : group.positions)
                drafts.append(libraryDraft(libraryRows[i], libraryId, 0));
            if (drafts.isEmpty())
                continue;
            int index = int(lv.size());
            if (matched < int(group.path.size()))
                index = heading ? LvStructure::blockEnd(lv, *heading) : int(lv.size());
            else if (heading)
                index = LvStructure::insertIndex(lv, heading);
            // Every library draft has the same extra columns.
            requireNodeColumns(tx, drafts.front().extra.keys());
            const int at = std::clamp(index, 0, int(lv.size()));
            for (int k = 0; k < int(drafts.size()); ++k) {
                const ZarnRow row = insertDraftIn(tx, tenderId, drafts[k], 0, QStringLiteral("library"), now);
                ids << row.text(QStringLiteral("id"));
                stored.insert(at + k, row);
                lv.insert(at + k, row);
            }
            // The levels and types as placing the rows writes them, which the next group matches against.
            placements = LvStructure::normalize(lv);
            for (int i = 0; i < int(lv.size()); ++i) {
                ZarnRow& row = lv[i];
                if (row.optInt64(levelKey) != std::optional<qint64>(placements[i].hierarchyLevel))
                    row.insert(levelKey, qint64(placements[i].hierarchyLevel));
                if (row.text(typeKey) != placements[i].nodeType)
                    row.insert(typeKey, placements[i].nodeType);
            }
        }
        // Placed rows normalise to where they are, so the last placements are those of the whole
        // LV; with nothing made nothing is written.
        if (!ids.isEmpty())
            writeOrder(tx, stored, placements);
        return ids;
    });
}
