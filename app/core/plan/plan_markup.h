#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

// One entry of a markup's review thread; never changes.
struct MarkupReply {
    QString id;
    QString author;
    QString text;
    ZarnDateTime createdAt;
    std::optional<MarkupReviewStatus> statusChange;

    ordered_json toJson() const;
    // Nothing for a value that is not an object, a missing or unreadable createdAt or a non-text id;
    // other wrong types throw.
    static std::optional<MarkupReply> fromJson(const ordered_json& value);

    bool operator==(const MarkupReply&) const = default;
};

// One annotation drawn on a plan. id, planPath, kind and createdAt stay as constructed;
// the editing operations change the other fields in place.
struct PlanMarkup {
    static constexpr qint64 defaultColor = 0xFFF57C00;

    PlanMarkup() = default;
    PlanMarkup(QString id, QString planPath, PlanMarkupKind kind, ZarnDateTime createdAt, QPointF start,
               double opacity);

    QString id;
    QString planPath;
    PlanMarkupKind kind = PlanMarkupKind::note;
    ZarnDateTime createdAt;
    QPointF start;
    std::optional<QPointF> end;
    QString text;
    qint64 colorValue = defaultColor;
    qint64 fillColorValue = defaultColor;
    double lineWidth = 2;
    double opacity = 1;
    double fillOpacity = 0.22;
    MeasurementLineStyle lineStyle = MeasurementLineStyle::solid;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    QList<QPointF> points;
    EndpointSymbol startSymbol = EndpointSymbol::none;
    EndpointSymbol endSymbol = EndpointSymbol::none;
    std::optional<QString> lvPositionId;
    std::optional<QPointF> sourceStart;
    std::optional<QPointF> sourceEnd;
    double rotation = 0;
    QString author;
    MarkupReviewStatus status = MarkupReviewStatus::none;
    std::optional<QString> statusChangedBy;
    std::optional<ZarnDateTime> statusChangedAt;
    QList<MarkupReply> replies;

    ordered_json toJson() const;
    // Throws ZarnError for a markup it cannot read; never repairs one.
    static PlanMarkup fromJson(const ordered_json& value);

    bool operator==(const PlanMarkup&) const = default;
};
