#pragma once

#include "core/domain/id_factory.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/zarn_room.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Norms {
struct MeasurementRule;
}

// One quantity figure of a room, known by its metric key.
struct RoomMetricDefinition {
    QString label;
    QString measurementRuleId;
    QString unit;
    // None when the room cannot give the figure.
    std::optional<double> value;
};

class RoomMetrics {
public:
    // The eight keys in the order room quantities are listed.
    static const QStringList& keys();
    // The eight keys in the order of the room-to-LV dialog's cards.
    static const QStringList& dialogOrder();
    // Any other key gives itself as label and nothing else.
    static RoomMetricDefinition definition(const ZarnRoom& room, const QString& key);
};

// What the room-to-LV dialog shows of one room: a card per metric with the LV positions it may count
// towards.
struct RoomLvDialogContent {
    struct Option {
        QString lvId;
        // Number ("—" when empty) and title; trade and unit.
        QString title;
        QString subtitle;
    };
    struct Card {
        QString metric;
        QString label;
        // "12,50 m²", or "nicht verfügbar" without a value.
        QString valueText;
        bool available = false;
        QList<Option> options;
    };
    // The room's number and name joined by " · ", blank parts left out.
    QString heading;
    QList<Card> cards;
};

// The LV ids ticked per metric, metrics in dialog order, ids in the order they were found or ticked.
using RoomLvSelection = std::vector<std::pair<QString, QStringList>>;

struct RoomLvSaveCounts {
    int selected = 0;
    int added = 0;
    int removed = 0;
    int updated = 0;
};

class RoomLvSync;

// The room-to-LV assignments and the room quantity states of a state document. A state counts for
// its room metric and LV position while it is the newest; states are only ever added.
class RoomLvLinks {
public:
    // Two values closer than this are the same quantity.
    static constexpr double tolerance = 0.0005;

    // The rule for wall openings of the position in the project's country; null for an unknown
    // position or when no rule fits its texts.
    static const Norms::MeasurementRule* wallRuleFor(const PlanStateDocument& document, const QString& lvPositionId);
    // The gross wall area less every opening larger than the rule's opening limit (all of them
    // without a rule); none without a gross wall area.
    static std::optional<double> wallAreaUnderRule(const ZarnRoom& room, const Norms::MeasurementRule* rule);
    // What the metric adds to the position: the metric's value, the net wall area under the
    // position's wall rule.
    static std::optional<double> assignmentValue(const PlanStateDocument& document, const ZarnRoom& room,
                                                 const QString& metric, const QString& lvPositionId);
    // In list order.
    static std::vector<RoomLvAssignment> roomAssignments(const PlanStateDocument& document, const ZarnRoom& room);
    // The LV ids of the room metric's assignments, each once, in list order.
    static QStringList assignedLvIds(const PlanStateDocument& document, const ZarnRoom& room, const QString& metric);
    // The positions whose unit text is the metric's exactly and whose rule fits it, in list order.
    static std::vector<LvPosition> compatiblePositions(const std::vector<LvPosition>& positions, const QString& metric);

    // The newest room state of the room metric and position (the first of equal times); null for none.
    static const QuantitySourceLink* newestState(const std::vector<QuantitySourceLink>& links, const QString& roomId,
                                                 const QString& metric, const QString& lvPositionId);
    static bool assignmentIsCurrent(const PlanStateDocument& document, const ZarnRoom& room,
                                    const RoomLvAssignment& assignment);
    static int staleAssignmentCount(const PlanStateDocument& document, const ZarnRoom& room);

    // The room's states, oldest first.
    static std::vector<QuantitySourceLink> roomStates(const PlanStateDocument& document, const ZarnRoom& room);
    // The metric key behind "<room id>|"; none when the source id is not the room's.
    static std::optional<QString> metricOfState(const QString& sourceId, const ZarnRoom& room);
    // Each state on its own: an older state of the same value as the newest counts as current too.
    static bool stateIsCurrent(const PlanStateDocument& document, const QuantitySourceLink& state,
                               const ZarnRoom& room);
    // The metric's label, "Raummenge" for a state of another room.
    static QString stateLabel(const QuantitySourceLink& state, const ZarnRoom& room);
    // Removes every state with the id; returns how many went.
    static int removeState(PlanStateDocument& document, const QString& stateId);

    static RoomLvDialogContent dialogContent(const PlanStateDocument& document, const ZarnRoom& room);
    // The LV ids assigned now, per metric in dialog order.
    static RoomLvSelection selectionOf(const PlanStateDocument& document, const ZarnRoom& room);
    // Makes the room's assignments the selection: removes what is not ticked (also assignments of
    // other keys), appends "rlv_<micros>_<n>_<lv id>" for every new pair and synchronises the room.
    static RoomLvSaveCounts saveSelection(PlanStateDocument& document, const ZarnRoom& room,
                                          const RoomLvSelection& selection, qint64 micros, RoomLvSync& sync);
    // "Raum-LV: 2 Zuordnung(en) gespeichert · 2 neu · 0 entfernt · 2 Mengenstand/-stände aktualisiert."
    static QString saveMessage(const RoomLvSaveCounts& counts);
};

// Synchronisation runs over one document: each run of a room takes one microsecond time and adds a
// state "qsrc_room_<micros>_<i>_<metric>_<lv id>" for every assignment whose value differs from
// its newest state (or whose plan revision or unit does). The newest states and the positions'
// wall rules are looked up once for all runs, so keep the object only while the document's states
// change through it alone.
class RoomLvSync {
public:
    using Micros = std::function<qint64()>;

    explicit RoomLvSync(PlanStateDocument& document, Micros micros = &ZarnIdFactory::uniqueMicros);

    // One run over the assignments (the room's, in the order given); the number of states added.
    int run(const ZarnRoom& room, const std::vector<RoomLvAssignment>& assignments);
    // One run per room over all its assignments, in room order.
    int runRooms(const std::vector<ZarnRoom>& rooms);

private:
    const Norms::MeasurementRule* ruleFor(const QString& lvPositionId);
    std::optional<double> valueOf(const ZarnRoom& room, const QString& metric, const QString& lvPositionId);
    const QuantitySourceLink* newest(const QString& sourceId, const QString& lvPositionId);

    PlanStateDocument& m_document;
    Micros m_micros;
    // Key: source id, unit separator, LV id; value: position in the document's states.
    std::optional<QHash<QString, qsizetype>> m_newest;
    QHash<QString, const Norms::MeasurementRule*> m_rules;
};
