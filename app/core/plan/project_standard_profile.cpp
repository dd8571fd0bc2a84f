/*
 * Builds the standards profile of a project and converts it to and from JSON. Reading starts from
 * the built-in profile of the stored country and then overrides the systems and the version one by
 * one, so a missing or null key keeps the country's default.
 */
#include "core/plan/project_standard_profile.h"

QList<ClassificationSystem> ProjectStandardProfile::systemsOf(ProjectCountry country)
{
    return ProjectCountryX::defaultSystems(country);
}

ProjectStandardProfile ProjectStandardProfile::builtIn(ProjectCountry country)
{
    ProjectStandardProfile p;
    p.country = country;
    p.preferredSystems = systemsOf(country);
    return p;
}

ordered_json ProjectStandardProfile::toJson() const
{
    ordered_json j = ordered_json::object();
    j["country"] = PlanEnum::toJson(country);
    ordered_json systems = ordered_json::array();
    for (const ClassificationSystem s : preferredSystems)
        systems.push_back(PlanEnum::toJson(s));
    j["preferredSystems"] = std::move(systems);
    j["profileVersion"] = ZarnJson::str(profileVersion);
    return j;
}

ProjectStandardProfile ProjectStandardProfile::fromJson(const ordered_json& v)
{
    if (!v.is_object())
        return {};
    ProjectStandardProfile p = builtIn(PlanEnum::read(v, "country", ProjectCountry::austria));
    const auto systems = v.find("preferredSystems");
    if (systems != v.end() && !systems->is_null()) {
        // A wrong container type discards the whole profile, the country already read included,
        // while a wrong item inside the list is merely skipped.
        if (!systems->is_array())
            return {};
        QList<ClassificationSystem> named;
        for (const auto& item : *systems) {
            if (!item.is_string())
                continue;
            const auto s = PlanEnum::parse<ClassificationSystem>(std::string_view(item.get_ref<const std::string&>()));
            // The neutral catalogue is never a preferred system.
            if (s && *s != ClassificationSystem::zarnova)
                named << *s;
        }
        // The named systems replace the country's list rather than extend it; their order and
        // repeats are kept.
        if (!named.isEmpty())
            p.preferredSystems = named;
    }
    const auto version = v.find("profileVersion");
    if (version != v.end() && !version->is_null()) {
        if (!version->is_string())
            return {};
        p.profileVersion = ZarnJson::toQString(version->get_ref<const std::string&>());
    }
    return p;
}
