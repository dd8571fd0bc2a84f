#pragma once

#include "core/plan/plan_state_document.h"
#include "core/plan/quantity_list.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The take-over of measured and room quantities into the plan's LV positions: assigning them to a
// position, marking measurements as taken over with their plan and revision as proof, and the CSV
// of the measured quantities list.
class QuantityTakeover {
public:
    using Micros = std::function<qint64()>;

    // What the assignment dialog answers for "Neue LV-Position anlegen".
    static inline const QString createChoice = QStringLiteral("__CREATE__");
    static inline const QString csvFileName = QStringLiteral("ZARNOVA_Mengen_LV.csv");

    // The position as the assignment message names it: number, " · " and title, the title alone
    // without a number.
    static QString positionLabel(const LvPosition& position);
    // An entry of the assignment dialog: the number ("—" when empty), the title and the unit,
    // joined by " · ".
    static QString choiceLabel(const LvPosition& position);

    // The selected measurements whose unit is the position's exactly take its id; the others keep
    // theirs. Returns how many took it.
    static int assignMeasurements(const PlanStateDocument& document, const QSet<QString>& measurementIds,
                                  const LvPosition& position);
    // The room's metric assigned to the position alone: every assignment of the room and metric
    // goes and "rla_<micros>_<room>_<metric>" is appended, which is returned.
    static RoomLvAssignment replaceRoomAssignment(PlanStateDocument& document, const ZarnRoom& room,
                                                  const QString& metric, const QString& lvPositionId, qint64 micros,
                                                  const ZarnDateTime& createdAt);

    // The record of a measurement taken over at the instant micros (local time).
    static QuantityTransferRecord transferRecord(const PlanStateDocument& document, const PlanMeasurement& measurement,
                                                 qint64 micros);
    // The measurement's quantity state "qsrc_<micros>_<measurement>" for its LV position.
    static QuantitySourceLink measurementLink(const PlanStateDocument& document, const PlanMeasurement& measurement,
                                              qint64 micros);

    struct TransferCounts {
        int selected = 0;
        // Selected measurements without an LV position; nothing is taken over while there are any.
        int withoutPosition = 0;
        int transferred = 0;
    };
    // Marks the selected measurements as taken over, in list order, each with its own clock reading;
    // one already taken over is skipped, and a state already recorded for its source and position is
    // not added again.
    static TransferCounts markTransferred(PlanStateDocument& document, const QSet<QString>& measurementIds,
                                          const Micros& micros);

    // The CSV of the rows (the quantity list as filtered): the header and one line per row, each
    // cell guarded, quoted and separated by ";", lines joined by CR LF; UTF-8 after a byte order mark.
    static QStringList csvHeader();
    static QString csvLine(const QStringList& cells);
    static QStringList csvCells(const PlanStateDocument& document, const QuantityListRow& row, const QString& userName);
    static QByteArray csv(const PlanStateDocument& document, const std::vector<QuantityListRow>& rows,
                          const QString& userName);
    // "#RRGGBB" of an ARGB value, upper case; the alpha byte is dropped.
    static QString colorText(qint64 argb);
};
