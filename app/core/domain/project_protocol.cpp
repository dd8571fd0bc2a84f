/*
 * Converts a protocol between its in-memory value and a database row, and makes changed copies of
 * it. Reading is strict about the ids and the three dates, whose helpers throw, and lenient about
 * the extra data, which falls back to an empty object. toDatabaseMap and fromDatabaseMap must use
 * the same column names and matching time forms, or a record would not survive being saved and
 * loaded.
 */
#include "core/domain/project_protocol.h"

#include "core/domain/record_time.h"
#include "core/util/zarn_error.h"

using RecordTime::requiredText;
using RecordTime::requiredTime;

namespace {

const QString protocolRecordName = QStringLiteral("Protokoll");

// Anything but a stored JSON object reads as no extra data.
ordered_json payloadOf(const QVariant& stored)
{
    if (stored.isNull())
        return ordered_json::object();
    // Broken text and valid JSON of another kind, such as "[1]", both end as an empty object, so
    // one bad payload does not make the whole protocol unreadable.
    std::optional<ordered_json> value = ZarnJson::tryParse(stored.toString().toUtf8());
    if (!value || !value->is_object())
        return ordered_json::object();
    // Moves the JSON out of the optional; returning *value alone would copy it.
    return std::move(*value);
}

} // namespace

ProjectProtocol ProjectProtocol::copyWith(const ProjectProtocolChanges& changes) const
{
    // Starting from a full copy carries over the fields that have no counterpart in the changes.
    // updatedAt does not advance by itself: the caller has to pass the new time. An empty string
    // is a present value and therefore clears a field.
    ProjectProtocol copy = *this;
    copy.title = changes.title.value_or(title);
    copy.protocolDate = changes.protocolDate.value_or(protocolDate);
    copy.status = changes.status.value_or(status);
    copy.location = changes.location.value_or(location);
    copy.participants = changes.participants.value_or(participants);
    copy.summary = changes.summary.value_or(summary);
    copy.decisions = changes.decisions.value_or(decisions);
    copy.openPoints = changes.openPoints.value_or(openPoints);
    copy.nextMeeting = changes.nextMeeting.value_or(nextMeeting);
    copy.updatedAt = changes.updatedAt.value_or(updatedAt);
    // Tested separately because value_or would copy the old JSON a second time when nothing
    // changes.
    if (changes.payload)
        copy.payload = *changes.payload;
    return copy;
}

QVariantMap ProjectProtocol::toDatabaseMap() const
{
    // The meeting date is stored as a day, the two timestamps as UTC text. A payload that is no
    // object is written as an empty one, matching what payloadOf accepts on reading.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("protocol_type"), protocolType},
        {QStringLiteral("title"), title},
        {QStringLiteral("protocol_date"), RecordTime::dayText(protocolDate)},
        {QStringLiteral("status"), status},
        {QStringLiteral("location"), location},
        {QStringLiteral("participants"), participants},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("decisions"), decisions},
        {QStringLiteral("open_points"), openPoints},
        {QStringLiteral("next_meeting"), nextMeeting},
        {QStringLiteral("created_at"), RecordTime::utcText(createdAt)},
        {QStringLiteral("updated_at"), RecordTime::utcText(updatedAt)},
        {QStringLiteral("payload_json"), ZarnJson::writeString(payload.is_object() ? payload : ordered_json::object())},
    };
}

ProjectProtocol ProjectProtocol::fromDatabaseMap(const ZarnRow& row)
{
    ProjectProtocol protocol;
    protocol.id = requiredText(row, QStringLiteral("id"), protocolRecordName);
    protocol.projectId = requiredText(row, QStringLiteral("project_id"), protocolRecordName);
    protocol.protocolType = row.text(QStringLiteral("protocol_type"));
    protocol.title = row.text(QStringLiteral("title"));
    // Reduced to the local day on reading, so the field keeps to local midnight whatever time the
    // stored text carries.
    protocol.protocolDate =
        RecordTime::localDay(requiredTime(row, QStringLiteral("protocol_date"), protocolRecordName));
    // A row without a status gets the same default as a newly made record.
    protocol.status = row.optText(QStringLiteral("status")).value_or(QStringLiteral("Entwurf"));
    protocol.location = row.text(QStringLiteral("location"));
    protocol.participants = row.text(QStringLiteral("participants"));
    protocol.summary = row.text(QStringLiteral("summary"));
    protocol.decisions = row.text(QStringLiteral("decisions"));
    protocol.openPoints = row.text(QStringLiteral("open_points"));
    protocol.nextMeeting = row.text(QStringLiteral("next_meeting"));
    protocol.createdAt = requiredTime(row, QStringLiteral("created_at"), protocolRecordName);
    protocol.updatedAt = requiredTime(row, QStringLiteral("updated_at"), protocolRecordName);
    protocol.payload = payloadOf(row.value(QStringLiteral("payload_json")));
    return protocol;
}
