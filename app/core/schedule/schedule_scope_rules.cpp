/*
 * Works out which items belong to a task's scope and writes the texts the scope section and its
 * picker show. Each item falls into exactly one of the two groups, so preselection can take one
 * group out of the scope and merged can put the edited group back beside the untouched one. In
 * between, ScheduleScopeSelection holds the ticks. The free functions keep no state and return new
 * values, leaving the lists they are given as they were.
 */
#include "core/schedule/schedule_scope_rules.h"

#include "core/format/zarn_format.h"

ScheduleScopeSelection::ScheduleScopeSelection(const QList<ScheduleScopeItem>& preselected)
{
    // Runs through tick so that a preselection holding the same item twice still counts it once.
    for (const ScheduleScopeItem& item : preselected)
        tick(item);
}

void ScheduleScopeSelection::tick(const ScheduleScopeItem& item)
{
    if (!m_items.contains(item))
        m_items.append(item);
}

void ScheduleScopeSelection::untick(const ScheduleScopeItem& item)
{
    m_items.removeAll(item);
}

QString ScheduleScopeSelection::countText() const
{
    return QString::number(m_items.size()) + QStringLiteral(" gewählt");
}

namespace ScheduleScopeRules {

bool inGroup(const ScheduleScopeItem& item, ScheduleScopeGroup group)
{
    // True when both sides agree: an lvNode for lvPositions, or any other kind for places. A new
    // kind would therefore land in places.
    return (item.kind == ScheduleScopeKind::lvNode) == (group == ScheduleScopeGroup::lvPositions);
}

QString pickerTitle(ScheduleScopeGroup group)
{
    return group == ScheduleScopeGroup::lvPositions ? QStringLiteral("LV-Positionen des Vorgangs")
                                                    : QStringLiteral("Räume und Geschosse des Vorgangs");
}

QString emptyText(ScheduleScopeGroup group)
{
    return group == ScheduleScopeGroup::lvPositions
               ? QStringLiteral("In diesem Projekt gibt es noch keine LV-Positionen (AVA).")
               : QStringLiteral("Im Raumbuch gibt es noch keine Räume oder Geschosse.");
}

QList<ScheduleScopeItem> without(const QList<ScheduleScopeItem>& items, const ScheduleScopeItem& item)
{
    QList<ScheduleScopeItem> result = items;
    result.removeAll(item);
    return result;
}

QList<ScheduleScopeItem> preselection(const QList<ScheduleScopeItem>& items, ScheduleScopeGroup group)
{
    QList<ScheduleScopeItem> result;
    for (const ScheduleScopeItem& item : items)
        if (inGroup(item, group))
            result.append(item);
    return result;
}

// With items A (lvNode), R (another kind), B (lvNode), the group lvPositions and B, C picked, the
// result is R, B, C. An empty pick removes the whole group. The picked items are not tested
// against the group, so the caller must pass items of that group.
QList<ScheduleScopeItem> merged(const QList<ScheduleScopeItem>& items, ScheduleScopeGroup group,
                                const QList<ScheduleScopeItem>& picked)
{
    QList<ScheduleScopeItem> result;
    for (const ScheduleScopeItem& item : items)
        if (!inGroup(item, group))
            result.append(item);
    result.append(picked);
    return result;
}

QList<ScheduleScopeItem> shown(const QList<ScheduleScopeItem>& options, const QString& query)
{
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return options;
    QList<ScheduleScopeItem> result;
    for (const ScheduleScopeItem& option : options)
        if ((option.label + QLatin1Char(' ') + option.subtitle).toLower().contains(wanted))
            result.append(option);
    return result;
}

QString quantityLine(const ScheduleScopeQuantity& quantity)
{
    const QString dash = QStringLiteral("–");
    const QString lv = quantity.lvQuantity ? ZarnFormat::compact(quantity.lvQuantity, 2) : dash;
    // The number of rows decides, not their total, so rows adding up to zero still show a number.
    // The dash stands here without a unit, while the LV part keeps its unit even after a dash.
    const QString measured = quantity.measurementCount > 0
                                 ? ZarnFormat::compact(quantity.measuredTotal, 2) + QLatin1Char(' ') + quantity.unit
                                 : dash;
    return quantity.label + QStringLiteral(": LV ") + lv + QLatin1Char(' ') + quantity.unit +
           QStringLiteral(" · im Plan gemessen ") + measured;
}

QString issueCountLine(const QList<ScheduleScopeIssue>& issues)
{
    if (issues.isEmpty())
        return {};
    return QString::number(issues.size()) + QStringLiteral(" offene Mängel/Aufgaben im Bereich");
}

QStringList issueLines(const QList<ScheduleScopeIssue>& issues)
{
    QStringList lines;
    // mid accepts a list shorter than five, so no length test is needed. Exactly five issues give
    // five lines, seven give six.
    for (const ScheduleScopeIssue& issue : issues.mid(0, 5)) {
        QString line = issue.number + QStringLiteral(" · ") + issue.title;
        if (!issue.company.isEmpty())
            line += QStringLiteral(" · ") + issue.company;
        lines.append(line);
    }
    if (issues.size() > 5)
        lines.append(QStringLiteral("… und ") + QString::number(issues.size() - 5) + QStringLiteral(" weitere"));
    return lines;
}

bool showsContext(const ScheduleScopeContext& context)
{
    return !context.quantities.isEmpty() || !context.issues.isEmpty();
}

} // namespace ScheduleScopeRules
