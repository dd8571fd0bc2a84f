// Taking rows of a library into a tender's LV: the drafts of library rows and the insertion that
// files them under the LV's headings.
#include "core/data/ava/ava_lv_structure_repository.h"

#include "core/ava/lv_tree.h"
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

// The LV while groups are filed into it, by row index: what the tree walk and the block searches
// read of each row (heading or not, the level LvStructure reads), its id, and a heading's text as
// matching compares it.
struct TakenLv {
    QList<QString> ids;
    std::vector<bool> heading;
    std::vector<int> level;
    QList<QString> folded;

    int size() const { return int(ids.size()); }

    void reserve(qsizetype count)
    {
        ids.reserve(count);
        heading.reserve(size_t(count));
        level.reserve(size_t(count));
        folded.reserve(count);
    }

    void insert(int at, const ZarnRow& row)
    {
        const bool isHeading = LvStructure::isHeading(row);
        ids.insert(at, row.text(libraryRowIdKey));
        heading.insert(heading.begin() + at, isHeading);
        level.insert(level.begin() + at, isHeading ? LvStructure::headingLevel(row) : 0);
        folded.insert(at, isHeading ? foldedHeadingText(row.text(libraryShortTextKey)) : QString());
    }

    void append(const ZarnRow& row) { insert(size(), row); }

    std::vector<LvTreeNode> tree() const
    {
        std::vector<LvTreeNode> nodes;
        nodes.reserve(heading.size());
        lvTreeWalkBy(
            size(), 4, [&](int i) { return bool(heading[size_t(i)]); }, [&](int i) { return level[size_t(i)]; },
            [&](int, const LvTreeNode& node) {
                nodes.push_back(node);
                return true;
            });
        return nodes;
    }

    // As writing the places sets them: a heading's stored level becomes its place's.
    void place(const std::vector<LvTreeNode>& nodes)
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            level[i] = std::clamp(nodes[i].level, 0, 3);
    }

    // LvStructure::blockEnd on these rows.
    int blockEnd(int index) const
    {
        if (index < 0 || index >= size())
            return index;
        if (!heading[size_t(index)])
            return index + 1;
        for (int i = index + 1; i < size(); ++i)
            if (heading[size_t(i)] && level[size_t(i)] <= level[size_t(index)])
                return i;
        return size();
    }

    // LvStructure::insertIndex for positions under the heading at index: behind the positions right
    // under it, before its first sub-heading.
    int positionsEnd(int index) const
    {
        if (!heading[size_t(index)])
            return index + 1;
        for (int i = index + 1; i < size(); ++i)
            if (heading[size_t(i)])
                return i;
        return size();
    }
};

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
        // Read once: `stored` as the rows are written (the order at the end compares with them).
        // Only what the matching and the places read, not the long texts and prices of every row.
        ZarnRows stored = tx.rawQuery(
            QStringLiteral("SELECT id, parent_id, node_type, hierarchy_level, sort_order, position_no, short_text "
                           "FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id"),
            {tenderId});
        // Each group sees the LV as the groups before left it: the rows' shapes as the tree reads
        // them (the levels placed so far) and the headings' texts as matching compares them, read
        // from the row maps once.
        TakenLv lv;
        lv.reserve(stored.size());
        for (const ZarnRow& row : std::as_const(stored))
            lv.append(row);
        std::vector<LvTreeNode> tree = lv.tree();
        const QString now = ZarnClock::nowUtcIso();
        QStringList ids;
        for (const LibraryGroup& group : groups) {
            int matched = 0;
            std::optional<int> heading;
            while (matched < int(group.path.size())) {
                const QString key = foldedHeadingText(libraryRows[group.path[matched]].text(libraryShortTextKey));
                const int from = heading ? *heading + 1 : 0;
                const int to = heading ? lv.blockEnd(*heading) : lv.size();
                std::optional<int> found;
                for (int i = from; i < to; ++i) {
                    if (lv.heading[size_t(i)] && tree[size_t(i)].level == matched && lv.folded[i] == key) {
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
            int index = lv.size();
            if (matched < int(group.path.size()))
                index = heading ? lv.blockEnd(*heading) : lv.size();
            else if (heading)
                index = lv.positionsEnd(*heading);
            // Every library draft has the same extra columns.
            requireNodeColumns(tx, drafts.front().extra.keys());
            const int at = std::clamp(index, 0, lv.size());
            for (int k = 0; k < int(drafts.size()); ++k) {
                const ZarnRow row = insertDraftIn(tx, tenderId, drafts[k], 0, QStringLiteral("library"), now);
                ids << row.text(QStringLiteral("id"));
                stored.insert(at + k, row);
                lv.insert(at + k, row);
            }
            // The levels as placing the rows writes them, which the next group matches against.
            tree = lv.tree();
            lv.place(tree);
        }
        // Placed rows normalise to where they are, so the last places are those of the whole LV;
        // with nothing made nothing is written.
        if (!ids.isEmpty())
            writeOrder(tx, stored, lvPlacements(lv.ids, tree));
        return ids;
    });
}
