/*
 * Assigns measurements and room metrics to LV positions, records their takeover and writes the
 * quantity table as CSV. Assignment comes first: markTransferred refuses a selection that still
 * holds a measurement without a position. For each measurement not yet taken over it appends a
 * transfer record, which keeps the texts of that moment, and, if needed, a source link, which
 * keeps the number. The CSV part works on finished table rows and only adds what these lack from
 * the measurement and its plan.
 */
#include "core/plan/quantity_takeover.h"

#include "core/plan/measurement_service.h"
#include "core/security/csv_safe.h"

#include <QHash>
#include <algorithm>

namespace {

const QString separator = QStringLiteral(" · ");

QString microsText(qint64 micros)
{
    return QString::number(micros);
}

} // namespace

QString QuantityTakeover::positionLabel(const LvPosition& position)
{
    return position.number.isEmpty() ? position.title : position.number + separator + position.title;
}

// Unlike positionLabel it keeps a place for a missing number: title "Estrich" with unit "m²" reads
// "— · Estrich · m²".
QString QuantityTakeover::choiceLabel(const LvPosition& position)
{
    return (position.number.isEmpty() ? QStringLiteral("—") : position.number) + separator + position.title +
           separator + position.unit;
}

// Writes through the shared measurement pointers, so the document's content changes although the
// parameter is const. The count includes measurements that already had this position.
int QuantityTakeover::assignMeasurements(const PlanStateDocument& document, const QSet<QString>& measurementIds,
                                         const LvPosition& position)
{
    int count = 0;
    if (measurementIds.isEmpty())
        return count;
    for (const PlanMeasurementPtr& m : QuantityListLogic::allMeasurements(document)) {
        // Units are compared as exact text; a selected measurement in another unit is passed over
        // and shows only as a lower count.
        if (!measurementIds.contains(m->id) || MeasurementService::valueParts(*m).second != position.unit)
            continue;
        m->lvPositionId = position.id;
        ++count;
    }
    return count;
}

RoomLvAssignment QuantityTakeover::replaceRoomAssignment(PlanStateDocument& document, const ZarnRoom& room,
                                                         const QString& metric, const QString& lvPositionId,
                                                         qint64 micros, const ZarnDateTime& createdAt)
{
    // Removing the old entries before the append leaves one assignment per room and metric. The
    // text arguments must not refer to an entry of this list, as it may be gone by the time the
    // new one is built.
    std::erase_if(document.roomLvAssignments,
                  [&](const RoomLvAssignment& a) { return a.roomId == room.id && a.metric == metric; });
    RoomLvAssignment made{QStringLiteral("rla_") + microsText(micros) + QLatin1Char('_') + room.id + QLatin1Char('_') +
                              metric,
                          room.id, metric, lvPositionId, createdAt};
    document.roomLvAssignments.push_back(made);
    return made;
}

// Copies plan and measurement data into the record, so later edits to either do not alter it.
// Without a plan record the id, number and revision stay empty, while the title falls back to the
// file name.
QuantityTransferRecord QuantityTakeover::transferRecord(const PlanStateDocument& document,
                                                        const PlanMeasurement& measurement, qint64 micros)
{
    const PlanRecord* plan = QuantityListLogic::planRecordFor(document, measurement);
    const auto [value, unit] = MeasurementService::valueParts(measurement);
    QuantityTransferRecord record;
    record.id = microsText(micros) + QLatin1Char('_') + measurement.id;
    record.measurementId = measurement.id;
    record.planPath = measurement.planPath;
    record.planId = plan ? plan->id : QString();
    record.planTitle = QuantityListLogic::planTitleFor(document, measurement);
    record.planNumber = plan ? plan->planNumber : QString();
    record.planRevision = plan ? plan->revision : QString();
    record.quantityName = measurement.quantityName;
    record.valueText = value;
    record.unit = unit;
    record.lvPositionId = measurement.lvPositionId;
    record.transferredAt = ZarnDateTime::fromMicrosSinceEpoch(micros, false);
    return record;
}

QuantitySourceLink QuantityTakeover::measurementLink(const PlanStateDocument& document,
                                                     const PlanMeasurement& measurement, qint64 micros)
{
    const PlanRecord* plan = QuantityListLogic::planRecordFor(document, measurement);
    QuantitySourceLink link;
    link.id = QStringLiteral("qsrc_") + microsText(micros) + QLatin1Char('_') + measurement.id;
    // A missing position becomes empty text here; markTransferred does not reach this with one
    // missing.
    link.lvPositionId = measurement.lvPositionId.value_or(QString());
    link.sourceKind = QuantitySourceKind::measurement;
    link.sourceId = measurement.id;
    link.planPath = measurement.planPath;
    link.planRevision = plan ? plan->revision : QString();
    // Holds the number itself, where the transfer record holds the display text; a measurement
    // without a value gives 0.
    link.value = MeasurementService::quantityValue(measurement).value_or(0);
    link.unit = MeasurementService::valueParts(measurement).second;
    link.createdAt = ZarnDateTime::fromMicrosSinceEpoch(micros, false);
    return link;
}

QuantityTakeover::TransferCounts QuantityTakeover::markTransferred(PlanStateDocument& document,
                                                                   const QSet<QString>& measurementIds,
                                                                   const Micros& micros)
{
    TransferCounts counts;
    std::vector<PlanMeasurementPtr> selected;
    for (PlanMeasurementPtr& m : QuantityListLogic::allMeasurements(document))
        if (measurementIds.contains(m->id)) {
            if (!m->lvPositionId)
                ++counts.withoutPosition;
            selected.push_back(std::move(m));
        }
    counts.selected = int(selected.size());
    // All or nothing: with three selected and one lacking a position, the result is selected 3,
    // withoutPosition 1, transferred 0, and the document is untouched.
    if (selected.empty() || counts.withoutPosition > 0)
        return counts;

    // Both sets are built once and extended in the loop, so repeated ids within the selection are
    // also taken over only once.
    QSet<QString> transferred;
    for (const QuantityTransferRecord& record : document.quantityTransfers)
        transferred.insert(record.measurementId);
    // Source id, unit separator, LV position id.
    auto linkKey = [](const QString& sourceId, const QString& lvPositionId) {
        return sourceId + QChar(0x1F) + lvPositionId;
    };
    QSet<QString> linked;
    for (const QuantitySourceLink& link : document.quantitySourceLinks)
        if (link.sourceKind == QuantitySourceKind::measurement)
            linked.insert(linkKey(link.sourceId, link.lvPositionId));

    for (const PlanMeasurementPtr& m : selected) {
        if (transferred.contains(m->id))
            continue;
        // Asked once per new transfer, so record and link carry the same time; skipped
        // measurements do not use up a value.
        const qint64 at = micros();
        document.quantityTransfers.push_back(transferRecord(document, *m, at));
        transferred.insert(m->id);
        // The position is present here because the early return above has ruled out selections
        // lacking one.
        const QString key = linkKey(m->id, *m->lvPositionId);
        if (!linked.contains(key)) {
            document.quantitySourceLinks.push_back(measurementLink(document, *m, at));
            linked.insert(key);
        }
        ++counts.transferred;
    }
    return counts;
}

// The order must match csvCells cell for cell, since nothing else ties a heading to its column.
QStringList QuantityTakeover::csvHeader()
{
    return {QStringLiteral("Farbe"),       QStringLiteral("Bezeichnung"), QStringLiteral("Typ"),
            QStringLiteral("Wert"),        QStringLiteral("Einheit"),     QStringLiteral("Plan"),
            QStringLiteral("Plan-Nr."),    QStringLiteral("Rev."),        QStringLiteral("Maßstab"),
            QStringLiteral("LV-Position"), QStringLiteral("Übernahme"),   QStringLiteral("Datum"),
            QStringLiteral("Ersteller")};
}

QString QuantityTakeover::csvLine(const QStringList& cells)
{
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& cell : cells) {
        // Quotes are doubled after CsvSafe has run, so those in its result are covered too: a"b
        // becomes "a""b". With each cell quoted, a semicolon inside one does not split it.
        QString text = CsvSafe::text(cell);
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(';'));
}

QString QuantityTakeover::colorText(qint64 argb)
{
    // The mask drops the alpha byte and the padding keeps leading zeros: 0xFF00AB3C gives
    // "#00AB3C".
    return QLatin1Char('#') + QStringLiteral("%1").arg(quint32(argb) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

QStringList QuantityTakeover::csvCells(const PlanStateDocument& document, const QuantityListRow& row,
                                       const QString& userName)
{
    const PlanMeasurement& m = *row.measurement;
    // Number and revision come from the plan record instead of the row, so a missing one is an
    // empty cell and not the table's dash.
    const PlanRecord* plan = QuantityListLogic::planRecordFor(document, m);
    return {colorText(m.colorValue),
            m.quantityName,
            row.kindLabel,
            row.value,
            row.unit,
            row.planTitle,
            plan ? plan->planNumber : QString(),
            plan ? plan->revision : QString(),
            m.scale,
            row.lvLabel,
            row.transfer ? QStringLiteral("Übernommen") : QStringLiteral("Offen"),
            row.date,
            userName};
}

QByteArray QuantityTakeover::csv(const PlanStateDocument& document, const std::vector<QuantityListRow>& rows,
                                 const QString& userName)
{
    QStringList lines;
    lines.reserve(qsizetype(rows.size()) + 1);
    lines << csvLine(csvHeader());
    for (const QuantityListRow& row : rows)
        lines << csvLine(csvCells(document, row, userName));
    // The leading byte order mark lets spreadsheet programs recognise UTF-8, which the umlauts and
    // "m²" need. Line breaks stand only between lines, so none follows the last; without rows the
    // header remains.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
}
