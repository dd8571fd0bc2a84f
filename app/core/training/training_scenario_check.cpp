/*
 * Checks the training scenario by opening its files with the program's own readers and comparing
 * them with the data file, then returns a JSON report. The run takes plans, LVs with their offers,
 * the model and the photos in turn, and each section reads its part of the seeder's data and loads
 * the named files through one shared lambda. Failures become lines in a common problem list, so
 * one bad file does not stop the rest. The small helpers in front turn missing or wrongly typed
 * JSON into empty values, which lets the checks chain lookups without testing each step.
 */
#include "core/training/training_scenario_check.h"

#include "core/ava/ava_import_service.h"
#include "core/ava/offer_files.h"
#include "core/ava/onorm_export.h"
#include "core/bim/ifc_model.h"
#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "core/training/training_project_seeder.h"

#include <QSet>
#include <cmath>

namespace TrainingScenarioCheck {
namespace {

using ZarnJson::str;

// Asks for the kind first, because get<std::string>() throws on a number or null; those give an
// empty string here.
QString qs(const ordered_json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The member, or a null value when it is missing.
const ordered_json& member(const ordered_json& obj, const char* key)
{
    // Static because a reference is returned and must outlive the call. Being null, it can be
    // passed to member or items again, so nested lookups end in "nothing" instead of an exception.
    static const ordered_json none;
    if (!obj.is_object())
        return none;
    const auto it = obj.find(key);
    return it == obj.end() ? none : *it;
}

QString textOf(const ordered_json& obj, const char* key)
{
    return qs(member(obj, key));
}

// Only real JSON numbers count: 12.5 is read as 12.5, but the string "12.5" gives 0.0, just like a
// missing member.
double numberOf(const ordered_json& obj, const char* key)
{
    const ordered_json& value = member(obj, key);
    return value.is_number() ? value.get<double>() : 0.0;
}

// The members or items of a value; nothing for another kind.
const ordered_json& items(const ordered_json& value)
{
    // A scalar or null becomes an empty array, so a loop over a missing section runs zero times.
    // Over an object, a range-for visits the values; callers that need the keys use .items() on
    // the result.
    static const ordered_json empty = ordered_json::array();
    return value.is_array() || value.is_object() ? value : empty;
}

} // namespace

ordered_json run(TrainingProjectSeeder& seeder)
{
    // Outside any try block: a data file that cannot be read leaves run as an exception, since
    // there is nothing to compare against. The references taken below point into this object.
    const ordered_json& data = seeder.data();
    const QString folder = TrainingProjectSeeder::scenarioFolder() + u'/';
    QStringList problems;
    // Turns a throwing load into an empty optional plus one problem line, so callers only test the
    // result and must not report the failure again. The bytes come through _loadAsset, so text
    // assets are checked in their neutralised form.
    const auto load = [&](const QString& path) -> std::optional<QByteArray> {
        try {
            return seeder._loadAsset(folder + path);
        } catch (const std::exception&) {
            problems.append(ErrorLog::describe(std::current_exception()));
            return std::nullopt;
        }
    };

    ordered_json plans = ordered_json::array();
    for (const ordered_json& plan : items(member(data, "plaene"))) {
        const QString file = textOf(plan, "datei");
        // The entry starts with 0 pages and is added in any case, so a plan that fails to load or
        // open still appears in the report.
        ordered_json entry{{"id", str(textOf(plan, "id"))}, {"file", str(file)}, {"pages", 0}};
        if (const auto bytes = load(QStringLiteral("plaene/") + file)) {
            try {
                entry["pages"] = PdfEngine::openBytes(*bytes, file, PdfEngine::Use::reader)->pageCount();
            } catch (const std::exception&) {
                problems.append(file + QStringLiteral(": ") + ErrorLog::describe(std::current_exception()));
            }
        }
        plans.push_back(entry);
    }

    ordered_json lvs = ordered_json::array();
    int offerCount = 0;
    int pricedOffers = 0;
    for (const ordered_json& lv : items(member(data, "lvs"))) {
        const QString nr = textOf(lv, "nr");
        const QString file = textOf(lv, "datei");
        // Maps position number to the scenario's values. It is used twice: against the LV file,
        // and below to price the offers, which works even when the LV file itself could not be
        // read.
        const ordered_json& expected = items(member(lv, "positionen"));
        // These defaults are overwritten only after the whole file has been compared; an exception
        // on the way leaves 0 positions and equal false.
        ordered_json entry{{"nr", str(nr)}, {"file", str(file)}, {"positions", 0}, {"equal", false}};
        if (const auto bytes = load(QStringLiteral("lv/") + file)) {
            try {
                const AvaImportResult result = AvaImportService::parse(*bytes, file);
                int positions = 0;
                bool equal = true;
                QSet<QString> seen;
                for (const AvaImportNode& node : result.nodes) {
                    if (node.node_type != u"position")
                        continue;
                    ++positions;
                    seen.insert(node.position_no);
                    const std::string key = node.position_no.toStdString();
                    // This test must come before the lookup below: operator[] on a const JSON
                    // object requires that the key exists.
                    if (!expected.contains(key)) {
                        problems.append(QStringLiteral("LV %1: Position %2 steht nicht in der Szenariodatei.")
                                            .arg(nr, node.position_no));
                        equal = false;
                        continue;
                    }
                    const ordered_json& want = expected[key];
                    const double quantity = numberOf(want, "menge");
                    // The scenario's unit is passed through the export's unit mapping before
                    // comparing, and "VE" stands in when the mapping gives no result.
                    const QString unit = OnormExport::unit(textOf(want, "einheit")).value_or(QStringLiteral("VE"));
                    // A missing quantity counts as different. The tolerance absorbs small
                    // deviations: 12.504 against 12.5 passes, 12.51 does not.
                    if (!node.quantity || std::abs(*node.quantity - quantity) > 0.005 || node.unit != unit) {
                        problems.append(QStringLiteral("LV %1: Position %2 hat eine andere Menge oder Einheit.")
                                            .arg(nr, node.position_no));
                        equal = false;
                    }
                }
                // The loop goes from the file to the scenario and cannot notice what the file
                // lacks. With 11 positions in the file and 12 in the scenario, this comparison
                // reports the LV.
                if (positions != int(expected.size())) {
                    problems.append(QStringLiteral("LV %1: %2 Positionen in der Datei, %3 in der Szenariodatei.")
                                        .arg(nr)
                                        .arg(positions)
                                        .arg(expected.size()));
                    equal = false;
                }
                entry["positions"] = positions;
                entry["equal"] = equal;
            } catch (const std::exception&) {
                problems.append(file + QStringLiteral(": ") + ErrorLog::describe(std::current_exception()));
            }
        }
        ordered_json offers = ordered_json::array();
        for (const ordered_json& bidder : items(member(lv, "bieter"))) {
            const QString offerFile = textOf(bidder, "datei");
            // Counted before loading, so the total includes offers that are missing or unreadable,
            // while pricedOffers grows only for offers that were read.
            ++offerCount;
            ordered_json offer{{"file", str(offerFile)}, {"bidder", ""}, {"prices", 0}, {"total", 0.0}};
            const auto bytes = load(QStringLiteral("angebote/") + offerFile);
            if (!bytes) {
                offers.push_back(offer);
                continue;
            }
            try {
                const OfferFile read = OfferFiles::read(offerFile, *bytes);
                bool everyNormal = true;
                double total = 0;
                // Walks the scenario's positions, not the offer's prices, so a price for an
                // unknown position affects neither the total nor everyNormal.
                for (const auto& [oz, position] : expected.items()) {
                    const auto price = read.prices.unitPrices.constFind(OfferPrices::key(QString::fromStdString(oz)));
                    const bool normal = textOf(position, "art") == u"Normalposition";
                    if (price == read.prices.unitPrices.constEnd()) {
                        // Only a missing price on a "Normalposition" spoils the offer; other kinds
                        // may stay unpriced. An LV without positions leaves everyNormal true.
                        everyNormal = everyNormal && !normal;
                        continue;
                    }
                    // Other kinds are left out of the total even when priced. Each line amount
                    // goes through _round2 before it is added, so the total is a sum of rounded
                    // amounts, which can differ from rounding once at the end.
                    if (normal)
                        total += TrainingProjectSeeder::_round2(*price * numberOf(position, "menge"));
                }
                if (!everyNormal)
                    problems.append(
                        QStringLiteral("Angebot %1 hat nicht auf jede Normalposition einen Preis.").arg(offerFile));
                pricedOffers += everyNormal;
                offer["bidder"] = str(read.bidder);
                // The number of all unit prices in the offer file, which can be higher than the
                // number that entered the total.
                offer["prices"] = read.prices.unitPrices.size();
                offer["total"] = TrainingProjectSeeder::_round2(total);
            } catch (const std::exception&) {
                problems.append(offerFile + QStringLiteral(": ") + ErrorLog::describe(std::current_exception()));
            }
            offers.push_back(offer);
        }
        entry["offers"] = offers;
        lvs.push_back(entry);
    }

    ordered_json model{{"file", str(qs(member(data, "modell")))}};
    if (const auto bytes = load(QStringLiteral("modell/") + qs(member(data, "modell")))) {
        try {
            const IfcModelSummary summary = IfcModelReader::read(*bytes);
            ordered_json storeys = ordered_json::array();
            ordered_json spaces = ordered_json::array();
            for (const IfcStoreyInfo& storey : summary.storeys) {
                storeys.push_back(str(storey.name));
                for (const IfcSpaceInfo& space : storey.spaces)
                    spaces.push_back(str(space.number));
            }
            int columns = 0;
            const QString wanted = textOf(member(items(member(data, "bauteile")), "TWP-D7"), "guid");
            // Stays JSON null when the data file names no GUID or no element carries it; both
            // cases lead to the problem below.
            ordered_json twp = nullptr;
            for (const IfcElementInfo& element : summary.elements) {
                columns += element.ifcType == u"IfcColumn";
                if (!wanted.isEmpty() && element.guid == wanted)
                    twp = {{"guid", str(element.guid)}, {"type", str(element.ifcType)}, {"name", str(element.name)}};
            }
            if (twp.is_null())
                problems.append(QStringLiteral("Das Modell hat kein Bauteil mit der GUID von TWP-D7."));
            // Set only after the model was read; otherwise the report's model holds just the file
            // name.
            model["schema"] = str(summary.schema);
            model["project"] = str(summary.project);
            model["storeys"] = storeys;
            model["spaces"] = spaces;
            model["columns"] = columns;
            model["elements"] = summary.elements.size();
            model["TWP-D7"] = twp;
            // Every component of the data file is an element of the model.
            QSet<QString> guids;
            for (const IfcElementInfo& element : summary.elements)
                guids.insert(element.guid);
            // A component without a GUID is looked up as an empty string. If the GUID of TWP-D7 is
            // not in the model, two problems appear: the one above and one from this loop.
            for (const auto& [key, component] : items(member(data, "bauteile")).items())
                if (!guids.contains(textOf(component, "guid")))
                    problems.append(QStringLiteral("Bauteil %1 fehlt im Modell.").arg(QString::fromStdString(key)));
        } catch (const std::exception&) {
            problems.append(ErrorLog::describe(std::current_exception()));
        }
    }

    // Unlike plans and LVs, a photo that fails to load gets no entry here and shows up only among
    // the problems.
    ordered_json photos = ordered_json::array();
    for (const ordered_json& name : items(member(data, "fotos")))
        if (const auto bytes = load(QStringLiteral("fotos/") + qs(name)))
            photos.push_back({{"file", name}, {"bytes", bytes->size()}});

    // Converted last, because every section above may still add lines.
    ordered_json problemList = ordered_json::array();
    for (const QString& problem : problems)
        problemList.push_back(str(problem));
    // A section missing from the data file gives an empty list here, so the counts and lists
    // matter as well as the problems.
    return {{"stichtag", str(textOf(member(data, "szenario"), "stichtag"))},
            {"plans", plans},
            {"lvs", lvs},
            {"offers", {{"count", offerCount}, {"pricedOnEveryNormalPosition", pricedOffers}}},
            {"model", model},
            {"photos", photos},
            {"problems", problemList}};
}

} // namespace TrainingScenarioCheck
