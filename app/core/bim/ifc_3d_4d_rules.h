#pragma once

#include "core/bim/bim_4d.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The 4D tab's part of the 3D page: the project's tasks, the model's links and the tab's choices.
struct Ifc3d4dState {
    QList<BimTask> tasks;
    QList<BimTaskLink> links;
    // The key day; none until the first load finds tasks.
    std::optional<ZarnDateTime> day;
    bool paint = false;
    // The task whose row is open.
    std::optional<QString> openTask;
    QString search;
};

// One task row of the tab.
struct Ifc3d4dRow {
    QString taskId;
    QString code;
    QString label;
    QString color;   // the task's own state on the shown day
    QString count;   // "5 Bauteile" or "–"
    QString subline; // "03.06.2024 – 21.06.2024 · 40 % · Rohbau · 3 direkt"
    bool open = false;
    QString linkText; // "Auswahl zuordnen (k)"
    bool canLink = false;
    bool canUnlink = false;

    friend bool operator==(const Ifc3d4dRow&, const Ifc3d4dRow&) = default;
};

// The texts, figures and commands of the 4D tab, without widgets or database.
namespace Ifc3d4dRules {

inline constexpr int maxSpan = 100000;

// "05.03.2024": day and month with two digits, the year as it is.
QString date(const ZarnDateTime& day);
// The day moved by whole calendar days, its time of day kept.
ZarnDateTime plusDays(const ZarnDateTime& day, qint64 days);
// Calendar days from one day to the other.
qint64 daysBetween(const ZarnDateTime& from, const ZarnDateTime& to);

QString emptyHint();
// The earliest planned start and the latest planned end; none without tasks.
std::optional<std::pair<ZarnDateTime, ZarnDateTime>> range(const QList<BimTask>& tasks);
// Days from the earliest start to the latest end, within 1 and maxSpan.
int span(const QList<BimTask>& tasks);
// The key day, or the earliest start while there is none.
std::optional<ZarnDateTime> shownDay(const Ifc3d4dState& state);
int sliderValue(const Ifc3d4dState& state);
ZarnDateTime dayOfSlider(const Ifc3d4dState& state, double value);
// The day kept within the task range (date and time compared).
ZarnDateTime clamped(const QList<BimTask>& tasks, const ZarnDateTime& day);

Bim4dStates states(const Ifc3d4dState& state);
// The GUIDs of the task's links, direct or through its scope, in link order.
QStringList guidsOfTask(const Ifc3d4dState& state, const QString& taskId);
int directOfTask(const Ifc3d4dState& state, const QString& taskId);
// Elements per state, in legend order.
std::array<int, 4> counts(const Bim4dStates& states);
QString legendText(Bim4dState state, int count);
QString countLine(const Bim4dStates& states);

bool matches(const BimTask& task, const QString& search);
// The rows of the tasks that match the search, in task order.
QList<Ifc3d4dRow> rows(const Ifc3d4dState& state, const QStringList& selection);

QString linkMessage(qint64 count, const QString& label, bool removed);
// The paint command: no groups while off; else a group per state with elements, and ghost.
QJsonObject paintCommand(const Ifc3d4dState& state);

} // namespace Ifc3d4dRules
