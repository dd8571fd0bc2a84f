/*
 * Holds the program's built-in tables of construction trades, services and measurement rules and
 * finds single records in them by id. Each table is a constant list built on the first call of its
 * function and shared from then on. The tables are linked only by text: a service carries the id
 * of its trade and of its measurement rule, and a caller follows these through the lookup
 * functions. All lookups run through one linear search that answers with a pointer into the shared
 * list, or null when nothing matches.
 */
#include "core/standards/zarnova_construction_catalog.h"
namespace {
using T = ZarnMeasurementType;

// Returns the address of the element itself, not a copy, so the pointer is good only while the
// vector lives and is not changed. The lists here are static and const, which is what makes it
// lasting. If two records shared an id, the first in list order would win and the later one could
// not be reached.
template <class R> const R* byId(const std::vector<R>& list, const std::optional<QString>& id)
{
    // An absent and an empty id are treated alike, so a field that was never filled in can be
    // passed straight on without a check by the caller.
    if (!id || id->isEmpty())
        return nullptr;
    for (const R& record : list)
        if (record.id == *id)
            return &record;
    return nullptr;
}

// The five texts are all plain char pointers, so two swapped arguments still compile and simply
// land in the wrong field. The values are placed by the order of the fields in ConstructionTrade;
// moving a field there means moving it here too. The list of national references starts empty.
ConstructionTrade trade(const char* id, const char* code, const char* group, const char* name, const char* unit,
                        ZarnMeasurementType type)
{
    // The literals hold umlauts and signs such as "m²", so the bytes are read explicitly as UTF-8.
    return {QString::fromUtf8(id),
            QString::fromUtf8(code),
            QString::fromUtf8(group),
            QString::fromUtf8(name),
            QString::fromUtf8(unit),
            type,
            {}};
}

} // namespace

// New rows belong at the place their code gives them, since the header promises ascending codes
// and nothing sorts the list. The unit and the measurement type must agree: "m" goes with length,
// "m²" with area, "m³" with volume. Units outside these, such as "pausch." for site setup and "kg"
// for steel, are entered as count.
const std::vector<ConstructionTrade>& ZarnovaConstructionCatalog::trades()
{
    // A local static is initialised once even when several threads make the first call together,
    // and the list is never changed after that, so reading it needs no lock.
    static const std::vector<ConstructionTrade> list{
        trade("trade_site_setup", "ZRNV-1000", "Vorbereitung", "Baustelleneinrichtung", "pausch.", T::count),
        trade("trade_demolition", "ZRNV-1100", "Vorbereitung", "Abbruch / Rückbau", "m²", T::area),
        trade("trade_earthworks", "ZRNV-1200", "Tiefbau", "Erdarbeiten", "m³", T::volume),
        trade("trade_special_foundation", "ZRNV-1300", "Tiefbau", "Spezialtiefbau", "m", T::length),
        trade("trade_drainage", "ZRNV-1400", "Tiefbau", "Entwässerung / Kanalisation", "m", T::length),
        trade("trade_concrete", "ZRNV-2000", "Rohbau", "Baumeister / Betonbau", "m³", T::volume),
        trade("trade_masonry", "ZRNV-2100", "Rohbau", "Mauerwerk", "m²", T::area),
        trade("trade_steel", "ZRNV-2200", "Rohbau", "Stahlbau", "kg", T::count),
        trade("trade_timber", "ZRNV-2300", "Rohbau", "Holzbau", "m²", T::area),
        trade("trade_roofing", "ZRNV-3000", "Gebäudehülle", "Dachdecker", "m²", T::area),
        trade("trade_waterproofing", "ZRNV-3100", "Gebäudehülle", "Abdichtungen", "m²", T::area),
        trade("trade_sheet_metal", "ZRNV-3200", "Gebäudehülle", "Spengler / Klempner", "m", T::length),
        trade("trade_facade", "ZRNV-3300", "Gebäudehülle", "Fassade", "m²", T::area),
        trade("trade_windows", "ZRNV-3400", "Gebäudehülle", "Fenster", "Stk.", T::count),
        trade("trade_sunshade", "ZRNV-3500", "Gebäudehülle", "Sonnenschutz", "Stk.", T::count),
        trade("trade_metalwork", "ZRNV-3600", "Gebäudehülle", "Metallbau / Schlosser", "Stk.", T::count),
        trade("trade_glazing", "ZRNV-3700", "Gebäudehülle", "Verglasungen", "m²", T::area),
        trade("trade_drywall", "ZRNV-4000", "Ausbau", "Trockenbau", "m²", T::area),
        trade("trade_plaster", "ZRNV-4100", "Ausbau", "Gipser / Verputz", "m²", T::area),
        trade("trade_screed", "ZRNV-4200", "Ausbau", "Estrich / Unterlagsboden", "m²", T::area),
        trade("trade_raised_floor", "ZRNV-4300", "Ausbau", "Hohlboden / Doppelboden", "m²", T::area),
        trade("trade_tiles", "ZRNV-4400", "Ausbau", "Fliesen / Platten", "m²", T::area),
        trade("trade_flooring", "ZRNV-4500", "Ausbau", "Bodenbeläge", "m²", T::area),
        trade("trade_painting", "ZRNV-4600", "Ausbau", "Maler", "m²", T::area),
        trade("trade_joinery", "ZRNV-4700", "Ausbau", "Schreiner / Tischler", "Stk.", T::count),
        trade("trade_doors", "ZRNV-4800", "Ausbau", "Innentüren", "Stk.", T::count),
        trade("trade_acoustics", "ZRNV-4900", "Ausbau", "Akustikbau", "m²", T::area),
        trade("trade_sanitary", "ZRNV-5000", "Gebäudetechnik", "Sanitär", "Stk.", T::count),
        trade("trade_heating", "ZRNV-5100", "Gebäudetechnik", "Heizung", "m", T::length),
        trade("trade_hvac", "ZRNV-5200", "Gebäudetechnik", "Lüftung / Klima", "m", T::length),
        trade("trade_electrical_power", "ZRNV-5300", "Gebäudetechnik", "Elektro Starkstrom", "Stk.", T::count),
        trade("trade_electrical_low", "ZRNV-5400", "Gebäudetechnik", "Elektro Schwachstrom", "Stk.", T::count),
        trade("trade_automation", "ZRNV-5500", "Gebäudetechnik", "Gebäudeautomation / MSR", "Stk.", T::count),
        trade("trade_pv", "ZRNV-5600", "Gebäudetechnik", "Photovoltaik", "Stk.", T::count),
        trade("trade_lift", "ZRNV-6000", "Fördertechnik", "Aufzüge", "Stk.", T::count),
        trade("trade_fire_protection", "ZRNV-7000", "Sicherheit", "Brandschutz", "Stk.", T::count),
        trade("trade_landscape", "ZRNV-8000", "Außenanlagen", "Landschaftsbau", "m²", T::area),
        trade("trade_paving", "ZRNV-8100", "Außenanlagen", "Straßen / Beläge", "m²", T::area),
        trade("trade_scaffold", "ZRNV-9000", "Baustelle", "Gerüstbau", "m²", T::area),
        trade("trade_cleaning", "ZRNV-9100", "Baustelle", "Baureinigung", "m²", T::area),
        trade("trade_other", "ZRNV-9900", "Sonstige", "Projektspezifisch / Sonstige", "Stk.", T::count),
    };
    return list;
}

// The second and fourth texts of a row must be ids that exist in trades() and measurementRules().
// Nothing checks this when the list is built; a mistyped id shows only later as a null from the
// lookup. The rule belongs to the service and may differ from the trade's own measure:
// "svc_reveal" is measured in metres although its trade, drywall, is measured in "m²".
const std::vector<ServiceDefinition>& ZarnovaConstructionCatalog::services()
{
    static const std::vector<ServiceDefinition> list{
        {"svc_drywall_wall", "trade_drywall", "GK-Wand", "mr_area_m2", "obj_wall"},
        {"svc_drywall_ceiling", "trade_drywall", "GK-Decke", "mr_area_m2", "obj_covering"},
        {"svc_reveal", "trade_drywall", "Leibung", "mr_length_m", "obj_wall"},
        {"svc_revision_opening", "trade_drywall", QString::fromUtf8("Revisionsöffnung"), "mr_count_pc", "obj_wall"},
        {"svc_parquet", "trade_flooring", "Parkett", "mr_area_m2", "obj_covering"},
        {"svc_skirt", "trade_flooring", "Sockelleiste", "mr_length_m", "obj_covering"},
        {"svc_door", "trade_doors", QString::fromUtf8("Türe"), "mr_count_pc", "obj_door"},
        {"svc_concrete", "trade_concrete", "Beton", "mr_volume_m3", "obj_slab"},
    };
    return list;
}

// Length and perimeter share the unit "m" and differ in type, so a unit alone does not identify a
// rule; use the id or the type.
const std::vector<MeasurementRule>& ZarnovaConstructionCatalog::measurementRules()
{
    static const std::vector<MeasurementRule> list{
        {"mr_length_m", QString::fromUtf8("Länge"), T::length, "m", {}},
        {"mr_area_m2", QString::fromUtf8("Fläche"), T::area, QString::fromUtf8("m²"), {}},
        {"mr_perimeter_m", "Umfang", T::perimeter, "m", {}},
        {"mr_volume_m3", "Volumen", T::volume, QString::fromUtf8("m³"), QString::fromUtf8("Fläche × Höhe / Dicke")},
        {"mr_count_pc", "Anzahl", T::count, "Stk.", {}},
    };
    return list;
}

// Passing a service's tradeId leads from the service to its trade: "svc_door" holds "trade_doors",
// which gives the record with code "ZRNV-4800". The result can be null and must be tested before
// use.
const ConstructionTrade* ZarnovaConstructionCatalog::tradeById(const std::optional<QString>& id)
{
    return byId(trades(), id);
}

const ServiceDefinition* ZarnovaConstructionCatalog::serviceById(const std::optional<QString>& id)
{
    return byId(services(), id);
}

// Takes a service's measurementRuleId: "svc_concrete" holds "mr_volume_m3", which gives the rule
// with the unit "m³" and a formula text.
const MeasurementRule* ZarnovaConstructionCatalog::measurementRuleById(const std::optional<QString>& id)
{
    return byId(measurementRules(), id);
}
