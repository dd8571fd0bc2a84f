/*
 * Brings the viewer's LV positions in line with the rows read from the AVA. Each row looks for its
 * position first by node id, then by number and unit among the positions without a link, and is
 * appended as a new position when both fail. A found position takes over the row's values, and a
 * text of its values before and after decides whether it counts as updated. A last pass over the
 * list counts what the rows did not reach.
 */
#include "core/plan/ava_lv_sync.h"

#include "core/plan/quantity_item_sync.h"

#include <QHash>
#include <QSet>

namespace {

// Case and outer blanks of the number do not matter: " 1.A" and "1.a" give the same key for the
// same unit.
QString matchKey(const QString& number, const QString& unit)
{
    return number.trimmed().toLower() + QLatin1Char('|') + QuantityItemSync::unitKey(unit);
}

QString numberText(const std::optional<double>& value)
{
    // 17 significant digits tell any two different finite doubles apart, so even the smallest
    // change of a value shows in the fingerprint.
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("null");
}

// Covers the values takeRow overwrites except sourceFormat, so a position where only the format
// changes counts as unchanged.
QString fingerprint(const LvPosition& p)
{
    return QStringList{p.number,
                       p.title,
                       p.unit,
                       p.sourceLongText.value_or(QStringLiteral("null")),
                       numberText(p.sourceQuantity),
                       numberText(p.sourceUnitPrice)}
        .join(QLatin1Char('|'));
}

std::optional<QString> unlessEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

LvPosition positionFor(const AvaLvRow& row)
{
    LvPosition p;
    // Row id "7" becomes position id "ava_7"; later runs find the position by avaNodeId, not by
    // this id.
    p.id = QStringLiteral("ava_") + row.id;
    p.number = row.positionNumber;
    p.title = row.title();
    p.unit = row.unit;
    p.trade = row.tenderTitle;
    QStringList book;
    for (const QString& part : {row.tenderCode, row.tenderTitle})
        if (!part.isEmpty())
            book << part;
    p.sourceBookTitle = unlessEmpty(book.join(QStringLiteral(" · ")));
    p.sourceFormat = QStringLiteral("AVA");
    p.sourceLongText = unlessEmpty(row.longText);
    p.sourceQuantity = row.quantity;
    p.sourceUnitPrice = row.unitPrice;
    p.avaNodeId = row.id;
    return p;
}

// The position keeps its own id, trade, book title and catalogue links; the row's tender only
// matters when positionFor creates a position.
void takeRow(LvPosition& p, const AvaLvRow& row)
{
    p.number = row.positionNumber;
    p.title = row.title();
    p.unit = row.unit;
    p.sourceFormat = QStringLiteral("AVA");
    p.sourceLongText = unlessEmpty(row.longText);
    p.sourceQuantity = row.quantity;
    p.sourceUnitPrice = row.unitPrice;
}

} // namespace

QString AvaLvRow::title() const
{
    const QString shortTitle = shortText.trimmed();
    if (!shortTitle.isEmpty())
        return shortTitle;
    // Trimming the whole text first skips leading blank lines, so the first line is empty only
    // when the long text is blank.
    const QString firstLine = longText.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!firstLine.isEmpty())
        return firstLine;
    return QStringLiteral("Position ") + positionNumber;
}

QString AvaLvSyncResult::summary() const
{
    QStringList parts;
    // Counts of zero are left out: 2 added and 1 updated read "AVA-Abgleich: 2 neu aus der AVA · 1
    // aktualisiert." The unchanged count is not mentioned.
    const auto add = [&](int count, const char* text) {
        if (count > 0)
            parts << QString::number(count) + QString::fromUtf8(text);
    };
    add(added, " neu aus der AVA");
    add(linked, " mit der AVA verbunden");
    add(updated, " aktualisiert");
    add(notInAva, " nicht mehr in der AVA");
    add(viewerOnly, " nur im Planviewer");
    if (parts.isEmpty())
        return QStringLiteral("LV-Positionen sind auf dem Stand der AVA.");
    return QStringLiteral("AVA-Abgleich: ") + parts.join(QStringLiteral(" · ")) + QLatin1Char('.');
}

AvaLvSyncResult syncLvWithAva(std::vector<LvPosition>& positions, const QList<AvaLvRow>& rows)
{
    AvaLvSyncResult result;

    // Indices, not pointers: new positions are appended while the rows are walked.
    QHash<QString, size_t> byNode;
    // Keeps every index of a key, so that an ambiguous key can be told from a unique one.
    QHash<QString, QList<size_t>> unlinkedByKey;
    for (size_t i = 0; i < positions.size(); ++i) {
        const LvPosition& p = positions[i];
        if (p.avaNodeId)
            byNode.insert(*p.avaNodeId, i);
        else
            unlinkedByKey[matchKey(p.number, p.unit)].append(i);
    }

    QSet<QString> seen;
    for (const AvaLvRow& row : rows) {
        seen.insert(row.id);
        std::optional<size_t> found;
        bool linkedNow = false;
        if (const auto it = byNode.constFind(row.id); it != byNode.constEnd()) {
            found = *it;
        } else {
            const QString key = matchKey(row.positionNumber, row.unit);
            const auto group = unlinkedByKey.find(key);
            // Two unlinked positions with the same number and unit leave open which one is meant,
            // so neither is linked and the row is appended instead.
            if (group != unlinkedByKey.end() && group->size() == 1) {
                found = group->first();
                positions[*found].avaNodeId = row.id;
                // A second row with the same key must not find this position again.
                unlinkedByKey.erase(group);
                linkedNow = true;
                ++result.linked;
            }
        }

        if (!found) {
            positions.push_back(positionFor(row));
            ++result.added;
            continue;
        }
        // Taken only after the branch that appends, as push_back may move the vector's storage and
        // leave an earlier reference dangling.
        LvPosition& p = positions[*found];
        const QString before = fingerprint(p);
        takeRow(p, row);
        // A position linked in this pass counts as linked alone, even if its values changed as
        // well.
        if (linkedNow)
            continue;
        if (fingerprint(p) == before)
            ++result.unchanged;
        else
            ++result.updated;
    }

    // Runs after all rows, when the links are final and seen is complete; the positions just
    // appended carry a seen node id and add to neither count.
    for (const LvPosition& p : positions) {
        if (!p.avaNodeId)
            ++result.viewerOnly;
        else if (!seen.contains(*p.avaNodeId))
            ++result.notInAva;
    }
    return result;
}
