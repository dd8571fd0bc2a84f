/*
 * Turns the enum values of the construction vocabularies into stored names, short codes and German
 * display texts, and lists the classification systems that belong to a country. Names and system
 * or measurement labels are found by using the enum value as an array index, so those arrays must
 * keep the declaration order of the enums. The country functions use switches instead, and the
 * national list is derived from the default list by dropping the international systems.
 */
#include "core/standards/construction_standards.h"

QString ProjectCountryX::name(ProjectCountry country)
{
    return ConstructionNames::name(ConstructionNames::countries, static_cast<int>(country));
}

std::optional<ProjectCountry> ProjectCountryX::parse(const QString& name)
{
    // The names are compared as string views, so the converted bytes are held in a local for as
    // long as the search runs. "austria" gives index 0, "Austria" gives nothing.
    const std::string text = name.toStdString();
    return ConstructionNames::parse<ProjectCountry>(ConstructionNames::countries, text);
}

QString ProjectCountryX::shortCode(ProjectCountry country)
{
    switch (country) {
    case ProjectCountry::austria:
        return QStringLiteral("AT");
    case ProjectCountry::germany:
        return QStringLiteral("DE");
    case ProjectCountry::switzerland:
        return QStringLiteral("CH");
    case ProjectCountry::liechtenstein:
        return QStringLiteral("LI");
    }
    // Reached only by a value outside the four enumerators; the result is then a null string.
    return {};
}

QString ProjectCountryX::label(ProjectCountry country)
{
    switch (country) {
    case ProjectCountry::austria:
        return QStringLiteral("Österreich");
    case ProjectCountry::germany:
        return QStringLiteral("Deutschland");
    case ProjectCountry::switzerland:
        return QStringLiteral("Schweiz");
    case ProjectCountry::liechtenstein:
        return QStringLiteral("Liechtenstein");
    }
    return {};
}

QList<ClassificationSystem> ProjectCountryX::defaultSystems(ProjectCountry country)
{
    using S = ClassificationSystem;
    switch (country) {
    case ProjectCountry::austria:
        return {S::onormB1801, S::lbHb, S::lbVi, S::onormA2063, S::ifc, S::cci, S::bsdd};
    case ProjectCountry::germany:
        return {S::din276, S::stlbBau, S::vobDin, S::gaeb, S::ifc, S::cci, S::bsdd};
    case ProjectCountry::switzerland:
    case ProjectCountry::liechtenstein:
        return {S::bkp, S::ebkp, S::npk, S::ifc, S::cci, S::bsdd};
    }
    return {};
}

QList<ClassificationSystem> ProjectCountryX::nationalSystems(ProjectCountry country)
{
    // Works on a copy and keeps its order: Austria's seven defaults lose ifc, cci and bsdd, which
    // leaves onormB1801, lbHb, lbVi and onormA2063.
    QList<ClassificationSystem> national = defaultSystems(country);
    national.removeIf([](ClassificationSystem s) { return ClassificationSystemX::isInternational(s); });
    return national;
}

QString ClassificationSystemX::name(ClassificationSystem system)
{
    return ConstructionNames::name(ConstructionNames::systems, static_cast<int>(system));
}

QString ClassificationSystemX::label(ClassificationSystem system)
{
    // Position must equal the enumerator's value: din276 is 4 and finds "DIN 276". A new system
    // needs its text at the same place here and in ConstructionNames::systems.
    static const std::array<QString, 15> labels{
        QStringLiteral("ZARNOVA"),  QStringLiteral("IFC"),         QStringLiteral("CCI"),
        QStringLiteral("bSDD"),     QStringLiteral("DIN 276"),     QStringLiteral("ÖNORM B 1801-1"),
        QStringLiteral("BKP"),      QStringLiteral("eBKP"),        QStringLiteral("NPK"),
        QStringLiteral("STLB-Bau"), QStringLiteral("VOB/C · DIN"), QStringLiteral("GAEB"),
        QStringLiteral("LB-HB"),    QStringLiteral("LB-VI"),       QStringLiteral("ÖNORM A 2063")};
    return labels[static_cast<std::size_t>(system)];
}

bool ClassificationSystemX::isInternational(ClassificationSystem system)
{
    return system == ClassificationSystem::ifc || system == ClassificationSystem::cci ||
           system == ClassificationSystem::bsdd;
}

QString ZarnMeasurementTypeX::label(ZarnMeasurementType type)
{
    // Same order as ZarnMeasurementType, from length at 0 to count at 4.
    static const std::array<QString, 5> labels{QStringLiteral("Länge"), QStringLiteral("Fläche"),
                                               QStringLiteral("Umfang"), QStringLiteral("Volumen"),
                                               QStringLiteral("Anzahl")};
    return labels[static_cast<std::size_t>(type)];
}
