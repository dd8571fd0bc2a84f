#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The vocabularies of the construction core. Stored documents name each value by its exact name;
// the declaration order is binding.

// The countries whose construction standards the program knows.
enum class ProjectCountry { austria, germany, switzerland, liechtenstein };

// The classification and exchange systems the construction core can point to; `zarnova` is the
// neutral catalogue itself.
enum class ClassificationSystem {
    zarnova,
    ifc,
    cci,
    bsdd,
    din276,
    onormB1801,
    bkp,
    ebkp,
    npk,
    stlbBau,
    vobDin,
    gaeb,
    lbHb,
    lbVi,
    onormA2063
};

// How a trade or a measurement rule measures its work.
enum class ZarnMeasurementType { length, area, perimeter, volume, count };

namespace ConstructionNames {

inline constexpr std::array<std::string_view, 4> countries{"austria", "germany", "switzerland", "liechtenstein"};
inline constexpr std::array<std::string_view, 15> systems{"zarnova",    "ifc",  "cci",  "bsdd", "din276",
                                                          "onormB1801", "bkp",  "ebkp", "npk",  "stlbBau",
                                                          "vobDin",     "gaeb", "lbHb", "lbVi", "onormA2063"};
inline constexpr std::array<std::string_view, 5> measurementTypes{"length", "area", "perimeter", "volume", "count"};

// The value whose name equals text exactly (case-sensitive).
template <class E, std::size_t N>
std::optional<E> parse(const std::array<std::string_view, N>& names, std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

template <std::size_t N> QString name(const std::array<std::string_view, N>& names, int index)
{
    const std::string_view n = names[static_cast<std::size_t>(index)];
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

} // namespace ConstructionNames

namespace ProjectCountryX {
QString name(ProjectCountry country);
std::optional<ProjectCountry> parse(const QString& name);
// "AT", "DE", "CH", "LI".
QString shortCode(ProjectCountry country);
QString label(ProjectCountry country);
// The classification systems a country's projects prefer by default, national ones first.
QList<ClassificationSystem> defaultSystems(ProjectCountry country);
// The default list without the international systems, in its order.
QList<ClassificationSystem> nationalSystems(ProjectCountry country);
} // namespace ProjectCountryX

namespace ClassificationSystemX {
QString name(ClassificationSystem system);
// The display text on every screen.
QString label(ClassificationSystem system);
// True for IFC, CCI and bSDD; every other system is national (or the neutral catalogue).
bool isInternational(ClassificationSystem system);
} // namespace ClassificationSystemX

namespace ZarnMeasurementTypeX {
QString label(ZarnMeasurementType type);
} // namespace ZarnMeasurementTypeX
