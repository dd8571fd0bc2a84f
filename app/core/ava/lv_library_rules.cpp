/*
 * Works on flat lists of library and LV rows and keeps no state: ticks, expanded headings and the
 * last library all come in as arguments, and changed sets go back as results. Profile questions
 * are reduced to norm families through `LvNorm`. Tree questions are answered with index ranges,
 * where a block runs from a row up to, but not including, `LvStructure::blockEnd`. Ticks and drags
 * are exchanged as row ids, while shown rows are exchanged as indices.
 */
#include "core/ava/lv_library_rules.h"

#include "core/ava/lv_norm.h"

#include <QHash>
#include <algorithm>

namespace LvLibraryRules {

namespace {

const QString idKey = QStringLiteral("id");

LvNormFamily familyOf(const QString& profile)
{
    return LvNorm::of(profile).family();
}

} // namespace

bool offered(const QString& lvProfile, const QString& libraryProfile)
{
    const LvNormFamily lv = familyOf(lvProfile);
    const LvNormFamily library = familyOf(libraryProfile);
    return lv == LvNormFamily::neutral || library == LvNormFamily::neutral || library == lv;
}

ZarnRows offeredLibraries(const ZarnRows& libraries, const QString& lvProfile)
{
    ZarnRows list;
    for (const ZarnRow& library : libraries)
        if (offered(lvProfile, library.text(QStringLiteral("standard_profile"))))
            list << library;
    return list;
}

QString libraryLabel(const ZarnRow& library)
{
    return library.text(QStringLiteral("title")) + QStringLiteral(" · ") +
           QString::number(library.int64(QStringLiteral("position_count"))) + QStringLiteral(" Pos.");
}

QString pickLibrary(const ZarnRows& offered, const QString& last)
{
    // `last` counts only while its id is still among the offered libraries; otherwise the choice
    // falls back to the first one.
    for (const ZarnRow& library : offered)
        if (!last.isEmpty() && library.text(idKey) == last)
            return last;
    return offered.isEmpty() ? QString() : offered.front().text(idKey);
}

QString searchText(const ZarnRow& row)
{
    return (row.text(QStringLiteral("position_no")) + QLatin1Char(' ') + row.text(QStringLiteral("short_text")) +
            QLatin1Char(' ') + row.text(QStringLiteral("long_text")))
        .toLower();
}

QStringList searchTexts(const ZarnRows& rows)
{
    // One entry per row, headings included, because `visible` pairs texts and rows by index.
    QStringList texts;
    texts.reserve(rows.size());
    for (const ZarnRow& row : rows)
        texts << searchText(row);
    return texts;
}

QList<int> visible(const ZarnRows& rows, const QList<LvPlacement>& placements, const QSet<QString>& expanded,
                   const QString& search, const QStringList& texts)
{
    QList<int> shown;
    // Rows and placements are read in parallel, so the shorter list sets the bound.
    const int count = std::min(int(rows.size()), int(placements.size()));
    const QString needle = search.trimmed().toLower();
    if (!needle.isEmpty()) {
        // Placements name their parent by id; this map turns the id into an index without a scan
        // for each hit.
        QHash<QString, int> place;
        place.reserve(count);
        for (int i = 0; i < count; ++i)
            place.insert(placements[i].id, i);
        QSet<int> collected;
        // The limit is tested before each row and not inside the climb below, so a hit always
        // brings its headings along. With 3000 places collected, a hit under three new headings
        // ends the search at 3004.
        for (int i = 0; i < count && int(collected.size()) <= searchLimit; ++i) {
            const bool hit = i < int(texts.size()) ? texts[i].contains(needle) : searchText(rows[i]).contains(needle);
            if (!hit)
                continue;
            collected.insert(i);
            std::optional<QString> parent = placements[i].parentId;
            while (parent) {
                const int at = place.value(*parent, -1);
                // A collected heading already had its own ancestors collected, so the climb can
                // stop there. This also ends the loop if parent links form a circle. An unknown
                // parent id gives -1 and ends it as well.
                if (at < 0 || collected.contains(at))
                    break;
                collected.insert(at);
                parent = placements[at].parentId;
            }
        }
        shown = QList<int>(collected.cbegin(), collected.cend());
        // QSet has no defined order, so row order has to be restored here.
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    for (int i = 0; i < count;) {
        shown.append(i);
        // Jumping to the block end hides everything below a collapsed heading, including nested
        // headings that are in `expanded` themselves. The loop relies on `blockEnd` being greater
        // than `i`.
        if (LvStructure::isHeading(rows[i]) && !expanded.contains(placements[i].id))
            i = LvStructure::blockEnd(rows, i);
        else
            ++i;
    }
    return shown;
}

Check checkState(const ZarnRows& rows, int index, const QSet<QString>& ticked)
{
    if (index < 0 || index >= int(rows.size()))
        return Check::off;
    if (!LvStructure::isHeading(rows[index]))
        return ticked.contains(rows[index].text(idKey)) ? Check::on : Check::off;
    if (ticked.isEmpty())
        return Check::off;
    const int end = LvStructure::blockEnd(rows, index);
    int hits = 0;
    for (int i = index; i < end; ++i)
        hits += ticked.contains(rows[i].text(idKey));
    // The heading's own id counts too. For a heading with two positions the block size is 3:
    // ticking just the two positions gives 2 hits and `mixed`, and `on` needs all three.
    return hits == 0 ? Check::off : hits == end - index ? Check::on : Check::mixed;
}

QSet<QString> toggleCheck(const ZarnRows& rows, int index, QSet<QString> ticked)
{
    if (index < 0 || index >= int(rows.size()))
        return ticked;
    const int end = LvStructure::blockEnd(rows, index);
    // A partly ticked block counts as not fully ticked, so the first toggle completes it and the
    // next one clears it. `ticked` is a copy, so the caller's set stays as it was.
    bool all = true;
    for (int i = index; i < end && all; ++i)
        all = ticked.contains(rows[i].text(idKey));
    for (int i = index; i < end; ++i) {
        if (all)
            ticked.remove(rows[i].text(idKey));
        else
            ticked.insert(rows[i].text(idKey));
    }
    return ticked;
}

QString takeLabel(const ZarnRows& rows, const QSet<QString>& ticked)
{
    int positions = 0;
    if (!ticked.isEmpty())
        for (const ZarnRow& row : rows)
            positions += !LvStructure::isHeading(row) && ticked.contains(row.text(idKey));
    return positions == 0 ? QStringLiteral("Übernehmen") : QStringLiteral("%1 übernehmen").arg(positions);
}

DragRows dragRows(const ZarnRows& rows, int index, const QSet<QString>& ticked)
{
    DragRows drag;
    if (index < 0 || index >= int(rows.size()))
        return drag;
    const ZarnRow& row = rows[index];
    // A ticked row carries the whole tick set, even ids outside its block. The label counts
    // headings, unlike `takeLabel`: a ticked heading with two ticked positions reads "3 Zeilen"
    // here and "2 übernehmen" there.
    if (ticked.contains(row.text(idKey)) && ticked.size() > 1) {
        drag.ids = ticked;
        drag.label = QStringLiteral("%1 Zeilen").arg(ticked.size());
        return drag;
    }
    const int end = LvStructure::blockEnd(rows, index);
    for (int i = index; i < end; ++i)
        drag.ids.insert(rows[i].text(idKey));
    drag.label =
        (row.text(QStringLiteral("position_no")) + QLatin1Char(' ') + row.text(QStringLiteral("short_text"))).trimmed();
    return drag;
}

QSet<QString> heldIds(const ZarnRows& lvRows)
{
    QSet<QString> ids;
    for (const ZarnRow& row : lvRows) {
        const QString id = row.text(QStringLiteral("source_library_node_id"));
        // Rows without a library source would otherwise put an empty id into the set.
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

QString emptyText()
{
    return QStringLiteral(
        "Noch keine Bibliothek. Unter AVA → Bibliotheken ein Leistungsbuch (ÖNORM LB, NPK/CRBX, GAEB) "
        "einlesen.");
}

QString structureHint(bool withStructure)
{
    return withStructure ? QStringLiteral("Titel/Untertitel der Bibliothek kommen mit; vorhandene werden ergänzt.")
                         : QStringLiteral("Unter der Markierung im LV einfügen.");
}

QString taken(int count)
{
    return QStringLiteral("%1 Zeilen aus der Bibliothek übernommen.").arg(count);
}

QString adopted(const QString& profileCode)
{
    return QStringLiteral("Das LV gehört jetzt zu ") + LvNorm::of(profileCode).label() +
           QStringLiteral(" (wie die Quelle).");
}

bool adopts(const QString& lvProfile, const QString& libraryProfile)
{
    // Two neutral profiles give false, as there is nothing to take over.
    return familyOf(lvProfile) == LvNormFamily::neutral && familyOf(libraryProfile) != LvNormFamily::neutral;
}

} // namespace LvLibraryRules
