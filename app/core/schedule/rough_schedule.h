#pragma once

#include "core/domain/schedule_records.h"
#include "core/schedule/rough_trade.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The construction phase a trade is planned in.
struct RoughPhase {
    int number = 0; // position in the construction sequence, 0 to 9
    QString name;
    int workdays = 0;      // default duration of one task
    bool siteWide = false; // planned once for the whole site instead of once per building

    bool operator==(const RoughPhase&) const = default;
};

struct RoughScheduleResult {
    QList<ScheduleTask> tasks;              // in creation order
    QList<ScheduleDependency> dependencies; // in creation order
    QStringList unplaced;                   // labels of the trades without a phase, in input order
};

// What the caller adds to a rough plan besides its input.
struct RoughScheduleOptions {
    // Makes an id from a prefix ("schedule-task", "schedule-dependency"); none for a preview,
    // whose ids are then the prefix, the build's microseconds and a counter.
    std::function<QString(const QString& prefix)> newId;
    // For every task without a company.
    QString responsible;
    // Workdays between the starts of consecutive buildings.
    int taktWorkdays = 10;
};

// The first construction schedule from a list of trades: phases per building offset by a takt,
// preparation before, outdoor works ending with the last handover. Stores nothing.
class RoughSchedule {
public:
    using Options = RoughScheduleOptions;

    // Tasks coded "G-001", "G-002", …; an empty building list plans one building "Gesamt".
    static RoughScheduleResult build(const QStringList& buildings, const QString& projectId, const QDate& start,
                                     const QList<RoughTrade>& trades, const Options& options = {});
    // By the code when the trimmed code looks like "211" or "281.08" (the name is then not read),
    // else by the name.
    static std::optional<RoughPhase> phaseOf(const RoughTrade& trade);

private:
    static std::optional<RoughPhase> byCode(const QString& code);
    static std::optional<RoughPhase> byName(const QString& name);
};
