/*
 * Checks the plan that decides which local projects are removed, shared or replaced for a given
 * cloud state, and the strict comparison that recognises a starter project. Cases are written as
 * plain id lists, which the helpers turn into the sets and references planProjectPresence takes.
 * Removals and replacements are compared as sets, while projects to share are compared as a list,
 * because their order counts.
 */
#include "core/cloud/project_presence.h"

#include <gtest/gtest.h>

namespace {

QSet<QString> ids(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Keeps the order of the list, since the plan shares projects in local order. An id in
// untouchedStarters that is not in the list has no effect.
QList<LocalProjectRef> locals(const QStringList& list, const QStringList& untouchedStarters = {})
{
    QList<LocalProjectRef> refs;
    for (const QString& id : list)
        refs.append({id, untouchedStarters.contains(id)});
    return refs;
}

// The cases fill these fields by position, inputs first and the expected plan last, so reordering
// fields of the same type would change what the cases mean without a compile error.
struct PresenceCase {
    const char* what;
    bool hasCompany;
    bool hasCloudStarter;
    QStringList cloud, deleted, local, untouchedStarters, notShared;
    QStringList remove, share, replace;
};

} // namespace

TEST(ProjectPresenceTest, PlanFollowsTheRuleForEachCase)
{
    // Removal needs no company, sharing and replacing do. An id both in the cloud and among the
    // deleted counts as present. For an untouched starter "s" the cloud's own starter decides:
    // with one it is replaced, without one it is shared like "a".
    const QList<PresenceCase> cases = {
        {"empty inputs", true, true, {}, {}, {}, {}, {}, {}, {}, {}},
        {"without a company deletions still remove",
         false,
         true,
         {"c"},
         {"d"},
         {"d", "s", "n"},
         {"s"},
         {},
         {"d"},
         {},
         {}},
        {"deleted and shared again stays, not shared again", true, false, {"x"}, {"x"}, {"x"}, {}, {}, {}, {}, {}},
        {"untouched starter gives way to the cloud's starter",
         true,
         true,
         {"c"},
         {},
         {"s", "a"},
         {"s"},
         {},
         {},
         {"a"},
         {"s"}},
        {"without a cloud starter the starter is shared like others",
         true,
         false,
         {},
         {},
         {"s", "a"},
         {"s"},
         {},
         {},
         {"s", "a"},
         {}},
        {"an opted-out starter stays local", true, false, {}, {}, {"s"}, {"s"}, {"s"}, {}, {}, {}},
        {"deleted elsewhere is removed, never shared", true, false, {}, {"d"}, {"d", "a"}, {}, {}, {"d"}, {"a"}, {}},
        {"a deleted untouched starter is removed, not replaced",
         true,
         true,
         {},
         {"s"},
         {"s"},
         {"s"},
         {},
         {"s"},
         {},
         {}},
        {"a shared starter is kept as it is", true, true, {"s"}, {}, {"s"}, {"s"}, {}, {}, {}, {}},
        {"share keeps local order and skips opted-out",
         true,
         false,
         {"b"},
         {},
         {"z", "b", "a", "m"},
         {},
         {"m"},
         {},
         {"z", "a"},
         {}},
    };
    for (const PresenceCase& c : cases) {
        // Adds the case name to each failed expectation in this loop pass.
        SCOPED_TRACE(c.what);
        const ProjectPresencePlan plan =
            planProjectPresence(c.hasCompany, c.hasCloudStarter, ids(c.cloud), ids(c.deleted),
                                locals(c.local, c.untouchedStarters), ids(c.notShared));
        EXPECT_EQ(plan.remove, ids(c.remove));
        // Compared in order: from local z, b, a, m the plan must give z, a, as b is already in the
        // cloud and m is opted out.
        EXPECT_EQ(plan.share, c.share);
        EXPECT_EQ(plan.replace, ids(c.replace));
    }
}

TEST(ProjectPresenceTest, StarterSignatureIsExact)
{
    // Number and name must both match exactly. One trailing blank or one lower-case letter makes
    // it an ordinary project, so a project the user has renamed even slightly is not taken for the
    // starter.
    const struct {
        const char* number;
        const char* name;
        bool starter;
    } cases[] = {
        {"P-0001", "Erstes Projekt", true},
        {"P-0001", "Erstes Projekt ", false},
        {" P-0001", "Erstes Projekt", false},
        {"P-0001", "erstes Projekt", false},
        {"p-0001", "Erstes Projekt", false},
        {"P-0002", "Erstes Projekt", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStarterSignature(QString::fromUtf8(c.number), QString::fromUtf8(c.name)), c.starter)
            << c.number << "|" << c.name << "|";
}
