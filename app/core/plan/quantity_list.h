#pragma once

#include "core/plan/plan_state_document.h"
#include "core/plan/room_metrics.h"

#include <QString>
#include <optional>
#include <vector>

// The filters and the search of the measured quantities list; "ALL" lets everything pass.
struct QuantityListFilter {
    QString searchText;
    QString plan = QStringLiteral("ALL");   // a plan path
    QString kind = QStringLiteral("ALL");   // a MeasurementKind name
    QString lv = QStringLiteral("ALL");     // "UNASSIGNED" or an LV position id
    QString status = QStringLiteral("ALL"); // "OPEN" or "TRANSFERRED"

    bool operator==(const QuantityListFilter&) const = default;
};

// A room with one of its metric keys.
struct RoomQuantityRow {
    QString metric;
    ZarnRoom room;
};

// One line of the measured quantities table, with its texts.
struct QuantityListRow {
    PlanMeasurementPtr measurement;
    QString kindLabel;
    QString value;
    QString unit;
    QString planTitle;
    QString planNumber; // "—" without one
    QString revision;   // "—" without one
    QString lvLabel;
    std::optional<QuantityTransferRecord> transfer;
    QString date;
};

// A sum over the measurements of one quantity name.
struct QuantitySum {
    QString name;
    double sum = 0;
    QString unit;

    // "Name: 12,50 m"
    QString text() const;
};

// The measured and room quantities of all plans of a state document, as the quantity panel and
// the LV list read them.
class QuantityListLogic {
public:
    // Every plan's measurements, plans in map order.
    static std::vector<PlanMeasurementPtr> allMeasurements(const PlanStateDocument& document);
    // Those passing the filter, by plan title (UTF-16 code units), then creation time.
    static std::vector<PlanMeasurementPtr> filtered(const PlanStateDocument& document,
                                                    const QuantityListFilter& filter);
    // The filtered measurements with the texts of their table row.
    static std::vector<QuantityListRow> rows(const PlanStateDocument& document, const QuantityListFilter& filter);
    // One sum per distinct name (as stored) in order of first occurrence; the unit is the last one's.
    static std::vector<QuantitySum> sums(const std::vector<QuantityListRow>& rows);

    // Rooms with at least three boundary points, plans and rooms in stored order.
    static std::vector<ZarnRoom> measuredRooms(const PlanStateDocument& document);
    // Those rooms by plan title and then number and name, all lower-cased, for the room cards.
    static std::vector<ZarnRoom> sortedMeasuredRooms(const PlanStateDocument& document);
    // Each measured room with each metric that has a value, metrics in key order.
    static std::vector<RoomQuantityRow> roomRows(const PlanStateDocument& document);
    static QStringList roomQuantityKeys(const ZarnRoom& room);
    static QString roomQuantityKey(const ZarnRoom& room, const QString& metric);
    // The LV position of the newest assignment of the room's metric.
    static std::optional<QString> roomMetricLvId(const PlanStateDocument& document, const QString& roomId,
                                                 const QString& metric);
    // Number and name joined by " · ", "Raum" when both are blank.
    static QString roomLabel(const ZarnRoom& room);
    // The plan record's title, else the file name of the path.
    static QString planLabel(const PlanStateDocument& document, const QString& planPath);

    static const PlanRecord* planRecordFor(const PlanStateDocument& document, const PlanMeasurement& measurement);
    // The record's trimmed title, else the file name of the plan path.
    static QString planTitleFor(const PlanStateDocument& document, const PlanMeasurement& measurement);
    // The newest transfer record of the measurement.
    static const QuantityTransferRecord* transferFor(const PlanStateDocument& document, const QString& measurementId);
    // The tooltip of a "Übernommen" badge.
    static QString transferTooltip(const QuantityTransferRecord& record);
};
