#pragma once

#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The construction state of an element on a day; this order is the legend's and the paint groups'.
enum class Bim4dState { planned, active, done, late };

// One schedule task as the 4D side reads it.
struct BimTask {
    QString id;
    QString code;
    QString title;
    QString trade;
    ZarnDateTime startDate;
    ZarnDateTime endDate;
    std::optional<ZarnDateTime> actualStart;
    std::optional<ZarnDateTime> actualEnd;
    double progress = 0; // percent
    QString status = QStringLiteral("planned");

    // Code and title, blanks dropped, joined with " · ".
    QString label() const;
    // Progress at least 100, or a status naming a finished task.
    bool finished() const;
    // The state on the calendar day of `day`; times of day play no part.
    Bim4dState stateOn(const ZarnDateTime& day) const;
};

// An element of the model that belongs to a task: directly, or through a position of its scope.
struct BimTaskLink {
    QString guid;
    QString taskId;
    bool direct = false;

    friend bool operator==(const BimTaskLink&, const BimTaskLink&) = default;
};

// Element GUID to its state, in the order of each GUID's first link.
using Bim4dStates = QList<std::pair<QString, Bim4dState>>;

namespace Bim4dStateText {

// All states in legend order.
const QList<Bim4dState>& all();
// "Noch nicht begonnen", "In Arbeit", "Fertig", "Verspätet".
QString label(Bim4dState state);
// "#9AA4AE" and so on.
QString hex(Bim4dState state);
// "planned", "active", "done", "late".
QString name(Bim4dState state);
// One state for an element of several tasks: late before active; planned beside done is active.
Bim4dState combine(const QList<Bim4dState>& states);

} // namespace Bim4dStateText

// The state of every linked element on the day; links to tasks not in the list give none.
Bim4dStates bim4dStatesOn(const ZarnDateTime& day, const QList<BimTask>& tasks, const QList<BimTaskLink>& links);
