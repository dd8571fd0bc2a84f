/*
 * Holds one LV position as plain values that can be copied, compared and stored as JSON. The
 * optional fields tell a value that was not given from an empty text or a 0.
 */
#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>
#include <optional>

// An LV position kept by the plan viewer.
struct LvPosition {
    LvPosition() = default;
    // trade comes before unit here, the reverse of the fields below; both are QString, so swapped
    // arguments compile unnoticed.
    LvPosition(QString id, QString number, QString title, QString trade, QString unit);

    QString id;
    QString number;
    QString title;
    QString unit = QStringLiteral("m²");
    QString trade;
    std::optional<QString> tradeId;
    std::optional<QString> serviceDefinitionId;
    std::optional<QString> measurementRuleId;
    QStringList classificationReferenceIds;
    std::optional<QString> sourceBookId;
    std::optional<QString> sourceBookTitle;
    std::optional<QString> sourceBookVersion;
    std::optional<QString> sourcePositionCode;
    std::optional<QString> sourceCountry;
    std::optional<QString> sourceFormat;
    std::optional<QString> sourceExchangePhase;
    std::optional<QString> sourceLongText;
    std::optional<double> sourceQuantity;
    std::optional<double> sourceUnitPrice;
    // The AVA sync sets the quantity and the unit price but leaves this total as it was.
    std::optional<double> sourceTotalPrice;
    std::optional<QString> avaNodeId; // none: the position exists only in the viewer

    ordered_json toJson() const;
    static LvPosition fromJson(const ordered_json& value);

    // Compares all fields; one added later takes part by itself.
    bool operator==(const LvPosition&) const = default;
};
