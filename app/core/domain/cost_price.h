#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// One entry of the price memory: a unit price of a master cost item, recorded by hand or derived
// from a project's LV calculation. The fields are the columns of historical_cost_prices.
struct HistoricalCostPrice {
    QString id;
    QString zarnId;
    std::optional<QString> projectId = std::nullopt;
    QString projectNumber = {};
    QString projectName = {};
    QString projectType = {};
    QString countryCode = {};
    QString region = {};
    QString supplier = {};
    // "estimate" (calculation), "offer", "contract" or "actual".
    QString priceType = QStringLiteral("actual");
    std::optional<double> quantity = std::nullopt;
    QString unit = {};
    double unitPrice = 0;
    std::optional<double> totalPrice = std::nullopt;
    QString currency = QStringLiteral("EUR");
    // Stored in UTC.
    ZarnDateTime priceDate = {};
    QString sourceSystem = {};
    QString sourceCode = {};
    QString note = {};
};

// The statistics of one item's unit prices over all projects.
struct CostPriceStats {
    qint64 count = 0;
    double minimum = 0;
    double maximum = 0;
    double average = 0;
    double latest = 0;
};
