#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"

#include <QList>
#include <QString>

// The country whose construction standards a project follows.
enum class ProjectCountry { austria, germany, switzerland, liechtenstein };

enum class ClassificationSystem {
    onormB1801,
    lbHb,
    lbVi,
    onormA2063,
    din276,
    stlbBau,
    vobDin,
    gaeb,
    bkp,
    ebkp,
    npk,
    ifc,
    cci,
    bsdd
};

template <> struct PlanEnumTraits<ProjectCountry> {
    static constexpr std::string_view typeName = "ProjectCountry";
    static constexpr auto names =
        std::to_array<std::string_view>({"austria", "germany", "switzerland", "liechtenstein"});
};

template <> struct PlanEnumTraits<ClassificationSystem> {
    static constexpr std::string_view typeName = "ClassificationSystem";
    static constexpr auto names =
        std::to_array<std::string_view>({"onormB1801", "lbHb", "lbVi", "onormA2063", "din276", "stlbBau", "vobDin",
                                         "gaeb", "bkp", "ebkp", "npk", "ifc", "cci", "bsdd"});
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
    static QList<ClassificationSystem> systemsOf(ProjectCountry country);

    ordered_json toJson() const;
    // Unknown system names are dropped (none left: the country's list); any other fault gives
    // the Austrian profile. Never throws.
    static ProjectStandardProfile fromJson(const ordered_json& value);

    bool operator==(const ProjectStandardProfile&) const = default;
};
