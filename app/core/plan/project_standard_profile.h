#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"
#include "core/standards/construction_standards.h"

#include <QList>
#include <QString>

template <> struct PlanEnumTraits<ProjectCountry> {
    static constexpr std::string_view typeName = "ProjectCountry";
    static constexpr auto names = ConstructionNames::countries;
};

template <> struct PlanEnumTraits<ClassificationSystem> {
    static constexpr std::string_view typeName = "ClassificationSystem";
    static constexpr auto names = ConstructionNames::systems;
};

// The construction-standards profile of a project, kept in the plan viewer state document. Not
// the project profile of the local database (country with classification, library, exchange
// format and currency).
struct ProjectStandardProfile {
    ProjectCountry country = ProjectCountry::austria;
    QList<ClassificationSystem> preferredSystems = systemsOf(ProjectCountry::austria);
    QString profileVersion = QStringLiteral("1.0");

    // The built-in profile of a country (version "1.0").
    static ProjectStandardProfile builtIn(ProjectCountry country);
    // The country's default systems (ProjectCountryX::defaultSystems).
    static QList<ClassificationSystem> systemsOf(ProjectCountry country);

    ordered_json toJson() const;
    // An unknown country reads as Austria; unknown system names and "zarnova" are dropped (none
    // left: the country's list); a value of the wrong type gives the Austrian profile. Never throws.
    static ProjectStandardProfile fromJson(const ordered_json& value);

    bool operator==(const ProjectStandardProfile&) const = default;
};
