#pragma once

#include "core/data/zarn_executor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ZarnConnection;
class ZarnDatabase;

// What a task's scope names; declaration order is the order of the stored codes.
enum class ScheduleScopeKind { lvNode, room, level };

// "lv_node", "room", "level".
QString code(ScheduleScopeKind kind);
// None for any other text: such a link is ignored everywhere.
std::optional<ScheduleScopeKind> parseScheduleScopeKind(const QString& code);

// One position, room or level of a scope. Equal, and hashed, by kind and id alone.
struct ScheduleScopeItem {
    ScheduleScopeKind kind = ScheduleScopeKind::lvNode;
    QString id;
    QString label;
    QString subtitle;

    friend bool operator==(const ScheduleScopeItem& a, const ScheduleScopeItem& b)
    {
        return a.kind == b.kind && a.id == b.id;
    }
};
size_t qHash(const ScheduleScopeItem& item, size_t seed = 0);

struct ScheduleScopeSummary {
    int lvCount = 0;
    int placeCount = 0; // rooms and levels
    int openIssueCount = 0;
};

// A position's tendered quantity beside the quantities measured on the plans.
struct ScheduleScopeQuantity {
    QString label;
    QString unit; // "" when the position is gone
    std::optional<double> lvQuantity;
    double measuredTotal = 0.0;
    int measurementCount = 0;
};

// An open issue in the scope's places.
struct ScheduleScopeIssue {
    QString number; // "M-0012"
    QString title;
    QString company;
};

struct ScheduleScopeContext {
    QList<ScheduleScopeQuantity> quantities;
    QList<ScheduleScopeIssue> issues;
};

// Links of schedule tasks to their scope (LV nodes, rooms, levels) in the unified link table,
// and the option lists, counts and context the schedule screen shows for them. Synchronous
// and throwing; screens call it through ZarnAsync.
class ScheduleScopeRepository {
public:
    ScheduleScopeRepository();
    explicit ScheduleScopeRepository(ZarnDatabase& database);

    // Adds the change and deletion stamps of the link table when it exists.
    static void upgradeSchema(ZarnExecutor& tx);

    // The positions of the project's tenders, by tender code, sort order and number.
    QList<ScheduleScopeItem> lvOptions(const QString& projectId);
    // All levels, then all rooms of the project.
    QList<ScheduleScopeItem> placeOptions(const QString& projectId);
    // The stored scope becomes exactly the items: removed links are revived, never inserted
    // again, since the link table is unique over them. One transaction.
    void setScope(const QString& projectId, const QString& taskId, const QList<ScheduleScopeItem>& items);
    // The labelled options the task's live links name, in option order.
    QList<ScheduleScopeItem> scopeOf(const QString& projectId, const QString& taskId);
    // Only tasks with at least one live link have an entry.
    QHash<QString, ScheduleScopeSummary> summaries(const QString& projectId);
    ScheduleScopeContext contextFor(const QString& projectId, const QList<ScheduleScopeItem>& items);

private:
    ZarnConnection& db();
    // The live plan rooms of the scope's rooms and of the rooms of its levels.
    QStringList planRoomsOf(const QString& projectId, const QList<ScheduleScopeItem>& items);

    ZarnDatabase* m_database;
};
