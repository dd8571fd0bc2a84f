#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The stored forms of the site records' days and times.
namespace RecordTime {

// "2025-03-14": the value's own year, month and day (in its own zone, local or UTC).
QString dayText(const ZarnDateTime& value);
// Local midnight of the value's own calendar day.
ZarnDateTime localDay(const ZarnDateTime& value);
// A stored day or date-time reduced to its calendar day; nothing when it does not parse.
std::optional<ZarnDateTime> parseDay(const QString& text);
// ISO-8601 in UTC, always with six fraction digits and "Z", so the texts sort as the instants do.
QString utcText(const ZarnDateTime& value);

// A column the row must hold: null throws "Im gespeicherten <record> fehlt <column>.".
QString requiredText(const QVariantMap& row, const QString& column, const QString& record);
// A required time; text that is no time throws as well.
ZarnDateTime requiredTime(const QVariantMap& row, const QString& column, const QString& record);

} // namespace RecordTime
