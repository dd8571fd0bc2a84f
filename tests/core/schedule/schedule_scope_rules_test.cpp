/*
 * Checks how the LV positions and places attached to a task are picked, merged, searched and put
 * into words. The picking test follows one scope through preselection, ticking and merging back;
 * the others call the rule functions with small lists made by the helpers. Results are mostly
 * compared as id lists or finished German texts, so order matters as much as content.
 */
#include "core/format/zarn_format.h"
#include "core/schedule/schedule_scope_rules.h"

#include <gtest/gtest.h>

namespace {

namespace R = ScheduleScopeRules;

ScheduleScopeItem item(ScheduleScopeKind kind, const QString& id, const QString& label = {},
                       const QString& subtitle = {})
{
    // Aggregate initialisation: the values must stay in the order of the struct's members.
    return {kind, id, label, subtitle};
}

ScheduleScopeItem lv(const QString& id, const QString& label = {})
{
    return item(ScheduleScopeKind::lvNode, id, label, QStringLiteral("LV 01 Rohbau"));
}

ScheduleScopeItem room(const QString& id, const QString& label = {})
{
    // The fixed subtitle gives the search test something to find that is not in the label.
    return item(ScheduleScopeKind::room, id, label, QStringLiteral("Haus A · EG"));
}

QStringList ids(const QList<ScheduleScopeItem>& items)
{
    // Keeps order and duplicates but drops the labels, so a doubled or misplaced item fails the
    // comparison.
    QStringList result;
    for (const ScheduleScopeItem& i : items)
        result.append(i.id);
    return result;
}

TEST(ScheduleScopeRules, PickingKeepsTheOtherGroupFirstAndNeverDoublesAnItem)
{
    const QList<ScheduleScopeItem> scope = {lv("p1"), room("r1"), lv("p2")};
    const QList<ScheduleScopeItem> pre = R::preselection(scope, ScheduleScopeGroup::lvPositions);
    // Starts with p1 and p2 only, since r1 belongs to the other group.
    ScheduleScopeSelection selection(pre);
    EXPECT_EQ(selection.countText(), QStringLiteral("2 gewählt"));
    // Confirming without change: the room first, then the two positions.
    EXPECT_EQ(ids(R::merged(scope, ScheduleScopeGroup::lvPositions, selection.items())),
              QStringList({"r1", "p1", "p2"}));
    // Ticking a chosen position again (after a search, with another label) adds nothing.
    selection.tick(lv("p2", QStringLiteral("Pos. 1.2 anders")));
    selection.tick(lv("p3"));
    EXPECT_EQ(ids(selection.items()), QStringList({"p1", "p2", "p3"}));
    selection.untick(lv("p1"));
    // Three were chosen and one was unticked.
    EXPECT_EQ(selection.countText(), QStringLiteral("2 gewählt"));
    // The selection replaces its whole group, so the unticked p1 disappears from the scope while
    // r1 stays in front.
    EXPECT_EQ(ids(R::merged(scope, ScheduleScopeGroup::lvPositions, selection.items())),
              QStringList({"r1", "p2", "p3"}));
    // Places: levels and rooms are one group.
    const QList<ScheduleScopeItem> places = {item(ScheduleScopeKind::level, "l1"), room("r2")};
    // The room r1 is not in the new places and drops out; the positions are now the other group
    // and come first.
    EXPECT_EQ(ids(R::merged(scope, ScheduleScopeGroup::places, places)), QStringList({"p1", "p2", "l1", "r2"}));
    // The label differs from the stored one, yet p2 is removed: the label is no part of an item's
    // identity.
    EXPECT_EQ(ids(R::without(scope, lv("p2", QStringLiteral("x")))), QStringList({"p1", "r1"}));
}

TEST(ScheduleScopeRules, SearchIgnoresCaseAndReadsTheSubtitle)
{
    const QList<ScheduleScopeItem> options = {
        room("r1", QStringLiteral("0.14 Küche")), room("r2", QStringLiteral("0.15 Bad")),
        item(ScheduleScopeKind::level, "l1", QStringLiteral("Geschoss EG"), QStringLiteral("Haus B"))};
    // The outer spaces are trimmed and the umlaut has to match across cases too.
    EXPECT_EQ(ids(R::shown(options, QStringLiteral("  KÜCHE "))), QStringList({"r1"}));
    EXPECT_EQ(ids(R::shown(options, QStringLiteral("haus a"))), QStringList({"r1", "r2"}));
    EXPECT_EQ(ids(R::shown(options, QString())), QStringList({"r1", "r2", "l1"}));
    EXPECT_EQ(R::emptyText(ScheduleScopeGroup::lvPositions),
              QStringLiteral("In diesem Projekt gibt es noch keine LV-Positionen (AVA)."));
    EXPECT_EQ(R::pickerTitle(ScheduleScopeGroup::places), QStringLiteral("Räume und Geschosse des Vorgangs"));
}

TEST(ScheduleScopeRules, ContextLines)
{
    // Neither an LV quantity nor a measurement: both print a dash, and the unit follows only the
    // first.
    ScheduleScopeQuantity bare{QStringLiteral("Pos. 1.1 Mauerwerk"), QStringLiteral("m³"), std::nullopt, 0.0, 0};
    EXPECT_EQ(R::quantityLine(bare), QStringLiteral("Pos. 1.1 Mauerwerk: LV – m³ · im Plan gemessen –"));
    ScheduleScopeQuantity measured{QStringLiteral("Pos. 1.2 Putz"), QStringLiteral("m²"), 120.0, 118.456, 3};
    // The expected numbers go through the same formatter, so this checks the sentence and the two
    // decimals asked for, not the number format itself.
    EXPECT_EQ(R::quantityLine(measured), QStringLiteral("Pos. 1.2 Putz: LV %1 m² · im Plan gemessen %2 m²")
                                             .arg(ZarnFormat::compact(120.0, 2), ZarnFormat::compact(118.456, 2)));

    QList<ScheduleScopeIssue> issues;
    for (int i = 1; i <= 7; ++i)
        issues.append({QStringLiteral("M-%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Riss %1").arg(i),
                       i == 1 ? QStringLiteral("Bau AG") : QString()});
    EXPECT_EQ(R::issueCountLine(issues), QStringLiteral("7 offene Mängel/Aufgaben im Bereich"));
    const QStringList lines = R::issueLines(issues);
    // Five issues are written out and the sixth line counts the rest, 7 - 5 = 2.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("M-0001 · Riss 1 · Bau AG"));
    // Without a company there is no trailing separator.
    EXPECT_EQ(lines[4], QStringLiteral("M-0005 · Riss 5"));
    EXPECT_EQ(lines[5], QStringLiteral("… und 2 weitere"));
    // Exactly five issues fit, so no line for a remainder is added.
    EXPECT_EQ(R::issueLines(issues.mid(0, 5)).size(), 5);
    EXPECT_EQ(R::issueCountLine({}), QString());
    EXPECT_FALSE(R::showsContext({}));
    // One quantity is enough to show the context, even with an empty second list.
    EXPECT_TRUE(R::showsContext({{bare}, {}}));
}

} // namespace
