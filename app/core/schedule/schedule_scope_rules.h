#pragma once

#include "core/data/site_records/schedule_scope_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

// The two pickers of a task's scope.
enum class ScheduleScopeGroup { lvPositions, places };

// The picker's ticked items in the order they entered: the preselection first, then each newly
// ticked option; an item equal to one already held (same kind and id) is not added twice.
class ScheduleScopeSelection {
public:
    explicit ScheduleScopeSelection(const QList<ScheduleScopeItem>& preselected = {});

    bool contains(const ScheduleScopeItem& item) const { return m_items.contains(item); }
    void tick(const ScheduleScopeItem& item);
    void untick(const ScheduleScopeItem& item);
    const QList<ScheduleScopeItem>& items() const { return m_items; }
    // "2 gewählt": hidden items count too.
    QString countText() const;

private:
    QList<ScheduleScopeItem> m_items;
};

// The rules of the scope section and its picker, without widgets.
namespace ScheduleScopeRules {

bool inGroup(const ScheduleScopeItem& item, ScheduleScopeGroup group);
// "LV-Positionen des Vorgangs" or "Räume und Geschosse des Vorgangs".
QString pickerTitle(ScheduleScopeGroup group);
// The text a picker without options shows.
QString emptyText(ScheduleScopeGroup group);
// The items without every one equal to `item`.
QList<ScheduleScopeItem> without(const QList<ScheduleScopeItem>& items, const ScheduleScopeItem& item);
// The items of the group, in list order.
QList<ScheduleScopeItem> preselection(const QList<ScheduleScopeItem>& items, ScheduleScopeGroup group);
// The other group's items in their order, then the picked ones in their order.
QList<ScheduleScopeItem> merged(const QList<ScheduleScopeItem>& items, ScheduleScopeGroup group,
                                const QList<ScheduleScopeItem>& picked);
// The options whose lower-case label + " " + subtitle holds the trimmed lower-case query.
QList<ScheduleScopeItem> shown(const QList<ScheduleScopeItem>& options, const QString& query);

// "Pos. 1.1 Mauerwerk: LV 12,5 m³ · im Plan gemessen 11,8 m³"; "–" for a missing quantity and
// for a position without linked take-off rows.
QString quantityLine(const ScheduleScopeQuantity& quantity);
// "7 offene Mängel/Aufgaben im Bereich"; empty without issues.
QString issueCountLine(const QList<ScheduleScopeIssue>& issues);
// The first five issues as number · title (· company), then "… und 2 weitere" when there are more.
QStringList issueLines(const QList<ScheduleScopeIssue>& issues);
// Whether the context box shows: LV quantities or issues.
bool showsContext(const ScheduleScopeContext& context);

} // namespace ScheduleScopeRules
