#pragma once

#include "core/data/zarn_row.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The fields copyWith may replace; an absent value keeps the old one.
struct ProjectProtocolChanges {
    std::optional<QString> title;
    std::optional<ZarnDateTime> protocolDate;
    std::optional<QString> status;
    std::optional<QString> location;
    std::optional<QString> participants;
    std::optional<QString> summary;
    std::optional<QString> decisions;
    std::optional<QString> openPoints;
    std::optional<QString> nextMeeting;
    std::optional<ZarnDateTime> updatedAt;
    std::optional<ordered_json> payload;
};

// The record of a site meeting, inspection, handover or acceptance. An immutable value: changes go
// through copyWith. Only live rows become records, so it carries no deletion time.
struct ProjectProtocol {
    QString id;
    QString projectId;
    QString protocolType;
    QString title;
    ZarnDateTime protocolDate; // the meeting's day at local midnight
    QString status = QStringLiteral("Entwurf");
    QString location;
    QString participants;
    QString summary;
    QString decisions;
    QString openPoints;
    QString nextMeeting;
    ZarnDateTime createdAt;
    ZarnDateTime updatedAt;
    // Extra data by kind ("acceptance"); keys nobody reads travel along unchanged.
    ordered_json payload = ordered_json::object();

    // Id, project, type and creation time are always kept.
    ProjectProtocol copyWith(const ProjectProtocolChanges& changes) const;

    // Every column but deleted_at.
    QVariantMap toDatabaseMap() const;
    // Throws ZarnError when a required column is missing or a date does not parse.
    static ProjectProtocol fromDatabaseMap(const ZarnRow& row);
};
