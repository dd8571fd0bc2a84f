#pragma once

#include "core/standards/construction_standards.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

// A national code that a catalogue entry points to.
struct ClassificationReference {
    ClassificationSystem system = ClassificationSystem::zarnova;
    QString code;

    bool operator==(const ClassificationReference&) const = default;
};

struct ConstructionTrade {
    QString id;   // "trade_" and an English word group
    QString code; // "ZRNV-" and four digits
    QString group;
    QString name;
    QString unit;
    ZarnMeasurementType measurementType = ZarnMeasurementType::count;
    QList<ClassificationReference> references;

    bool operator==(const ConstructionTrade&) const = default;
};

struct ServiceDefinition {
    QString id; // "svc_"
    QString tradeId;
    QString name;
    QString measurementRuleId;
    QString objectKind; // "obj_wall", "obj_covering", "obj_door", "obj_slab"

    bool operator==(const ServiceDefinition&) const = default;
};

// The catalogue's measurement rule; the norm rules of plan reading are Norms::MeasurementRule.
struct MeasurementRule {
    QString id; // "mr_"
    QString name;
    ZarnMeasurementType type = ZarnMeasurementType::length;
    QString unit;
    QString formula; // empty when the quantity is measured directly

    bool operator==(const MeasurementRule&) const = default;
};

// The program's own country-independent catalogue, compiled in as constant data.
class ZarnovaConstructionCatalog {
public:
    // In ascending code order.
    static const std::vector<ConstructionTrade>& trades();
    static const std::vector<ServiceDefinition>& services();
    static const std::vector<MeasurementRule>& measurementRules();

    // The record whose id equals the text exactly (no trimming, case-sensitive); none for a
    // missing or empty id. The pointers stay valid for the whole run.
    static const ConstructionTrade* tradeById(const std::optional<QString>& id);
    static const ServiceDefinition* serviceById(const std::optional<QString>& id);
    static const MeasurementRule* measurementRuleById(const std::optional<QString>& id);
};
