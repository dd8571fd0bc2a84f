#pragma once

#include "core/plan/plan_state_document.h"
#include "core/plan/zarn_room.h"
#include "core/quantities/finish_lv_matcher.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class RoomLvSync;

// The rooms of one surface that share a finish text (compared trimmed and in lower case).
struct FinishGroup {
    RoomSurface surface = RoomSurface::floor;
    // Trimmed, as the group's first room writes it.
    QString finish;
    std::vector<ZarnRoom> rooms;
    // The surface metric's values of the rooms that have one.
    double total = 0;
    // Rooms without a value of the surface metric.
    int missing = 0;

    // The surface's name, "|" and the finish trimmed and lower-cased ("floor|parkett").
    QString key() const;
};

struct FinishApplyCounts {
    int assignments = 0;
    int states = 0;
};

// The take-off by finish: the project's traced rooms grouped per surface and finish, and the
// assignment of a group's surface metric to one LV position.
class FinishGroups {
public:
    // Every traced room once: of rooms with the same number (trimmed, lower case) the one whose
    // area is nearest the stamp's stays, in the place of the first; then the rooms without number.
    static std::vector<ZarnRoom> roomsForTakeoff(const PlanStateDocument& document);
    // The skirting follows the floor finish.
    static QString finishOf(const ZarnRoom& room, RoomSurface surface);
    // Per surface (floor, skirting, wall, ceiling) by total, largest first; finishes meaning none
    // ("ohne", "–", "kein Ausbau …") form no group.
    static std::vector<FinishGroup> groups(const std::vector<ZarnRoom>& rooms);
    static QList<FinishLvCandidate> candidates(const std::vector<LvPosition>& positions);
    // Per group: the one LV id that the surface metric of every room is assigned to alone; none
    // otherwise.
    static std::vector<std::optional<QString>> assignedLvs(const PlanStateDocument& document,
                                                           const std::vector<FinishGroup>& groups);
    // Assigns the surface metric of every room of the group to the position alone, releasing its
    // other positions ("rlv_finish_<micros>_<n>_<metric>"), and synchronises those rooms; without a
    // position only releases.
    static FinishApplyCounts apply(PlanStateDocument& document, const FinishGroup& group,
                                   const std::optional<QString>& lvPositionId, qint64 micros, RoomLvSync& sync);
    // "Aufmaß nach Ausbau: 3 Gruppen · 12 Raum-Zuordnungen neu · 12 Mengen ins LV übernommen."
    static QString applyMessage(int groups, const FinishApplyCounts& counts);
};

// One group row of the dialog "Aufmaß nach Ausbau → LV" as shown for its choice.
struct FinishRow {
    QString key;
    RoomSurface surface = RoomSurface::floor;
    QString finish;
    // "3 Räume (1 ohne Raumhöhe)".
    QString rooms;
    // "42,50 m²".
    QString total;
    std::optional<QString> choice;
    // The drop-down's text: the chosen entry, "— keine —" without one.
    QString choiceText;
    QString status;
    // The status is "zugeordnet ✓".
    bool assigned = false;
    // The wall rule's line under the status; empty without one.
    QString ruleLine;
    QString tooltip;
    // "Übernehmen" or "Lösen".
    QString applyText;
    bool applyEnabled = false;

    bool operator==(const FinishRow&) const = default;
};

// What the dialog works on while it is open: the groups with their proposals, assigned positions
// and the choice per group key. The choices start on the assigned position, else the proposal. It
// reads the document it was made from, which must outlive it.
class FinishTakeoff {
public:
    explicit FinishTakeoff(const PlanStateDocument& document);

    // The groups and their assigned positions as the document has them now; proposals and choices stay.
    void refresh(const PlanStateDocument& document);

    int roomCount() const { return m_roomCount; }
    const std::vector<FinishGroup>& groups() const { return m_groups; }
    // The group's choice while its position exists.
    std::optional<QString> choice(const QString& key) const;
    void choose(const QString& key, const std::optional<QString>& lvPositionId);
    std::optional<QString> assigned(const QString& key) const;
    // The ranked proposals, best first.
    const QList<FinishLvMatch>& ranked(const QString& key) const;
    // The positions the group's drop-down offers: the ranked proposals, then the other positions of
    // a fitting unit by number.
    std::vector<LvPosition> options(const FinishGroup& group) const;
    // "<number> · <title> · <unit>", "—" for an empty number.
    static QString optionText(const LvPosition& position);
    // Groups with a choice that differs from their assigned position, with that choice, in order.
    std::vector<std::pair<QString, std::optional<QString>>> pending() const;
    FinishRow row(const FinishGroup& group) const;

private:
    const LvPosition* position(const std::optional<QString>& id) const;

    const PlanStateDocument* m_document;
    int m_roomCount = 0;
    std::vector<FinishGroup> m_groups;
    QHash<QString, QList<FinishLvMatch>> m_ranked;
    QHash<QString, std::optional<QString>> m_assigned;
    QHash<QString, std::optional<QString>> m_choices;
};
