/*
 * Turns the JSON scenario of a training project into stored site records: BIM model, plan state
 * with rooms and pins, schedule, diary and protocols. Each step reads its part of the scenario,
 * passes its dates through the seeder and writes through a repository on the shared database, then
 * returns text for the log. model() has to come first, because it sets the model id, model name
 * and element types that plans() and schedule() use. The scenario's rows are mostly plain arrays
 * read by position, so small checked accessors turn a missing or mistyped cell into a ZarnError
 * that names the list. Nothing here opens a transaction, so a step that throws leaves the writes
 * before it to the caller.
 */
#include "core/training/training_seed_site.h"

#include "core/training/training_seed_commercial.h"

#include "core/bim/ifc_model.h"
#include "core/data/bim/bim_issue_repository.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/bim/bim_schedule_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_state_store.h"
#include "core/training/training_project_seeder.h"
#include "core/training/training_scenario_values.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace {

using TrainingScenarioValues::label;
using TrainingScenarioValues::list;
using TrainingScenarioValues::need;
using TrainingScenarioValues::number;
using TrainingScenarioValues::numberAt;
using TrainingScenarioValues::object;
using TrainingScenarioValues::text;
using ZarnJson::str;

// Goes into pin descriptions, diary notes and protocol summaries. The weather source, the baseline
// title and the model defect spell the word out themselves, so a change here does not reach them.
const QString mark = QStringLiteral("Schulungsdaten");

// The key serves only the error message; the index is zero-based there too. The result refers into
// the entry, so it is valid only as long as the scenario data is.
const ordered_json& at(const ordered_json& entry, size_t index, std::string_view key)
{
    if (!entry.is_array() || index >= entry.size())
        throw ZarnError(QStringLiteral("Im Schulungsszenario fehlt in „%1“ die Stelle %2.")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())))
                            .arg(index));
    return entry[index];
}

// A null cell is an error here, not an empty text. Callers with a cell that may be null, such as
// the actual end in schedule(), must test it through at() first.
QString textAt(const ordered_json& entry, size_t index, std::string_view key)
{
    const ordered_json& value = at(entry, index, key);
    if (!value.is_string())
        throw ZarnError(QStringLiteral("Im Schulungsszenario hat „%1“ an Stelle %2 keinen Text.")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())))
                            .arg(index));
    return QString::fromStdString(value.get<std::string>());
}

// Local time, not UTC: the calendar day stays the one the scenario means on this machine.
ZarnDateTime midnight(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

QString isoDay(const QDate& day)
{
    return midnight(day).toIso8601();
}

} // namespace

// The members are references, so seeder, parts and database must outlive this object. m_persons is
// looked up through m_data and relies on m_data being declared before it in the class. The time is
// taken once, so plan records, rooms and tasks of one run carry the same instant.
TrainingSiteSeed::TrainingSiteSeed(TrainingProjectSeeder& seeder, const TrainingProjectParts& parts,
                                   ZarnDatabase& database)
    : m_seeder(seeder), m_parts(parts), m_database(database), m_data(seeder.data()),
      m_persons(object(need(m_data, "szenario"), "personen")), m_now(ZarnClock::nowLocal())
{
}

// Pads to at least two digits and never cuts: 7 gives "ovrs-pin-07", 100 gives "ovrs-pin-100".
QString TrainingSiteSeed::pinId(int number)
{
    return QStringLiteral("ovrs-pin-") + QString::number(number).rightJustified(2, u'0');
}

QString TrainingSiteSeed::protocolLine(qsizetype count)
{
    return QStringLiteral("Protokolle: ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" Besprechung") : QStringLiteral(" Besprechungen"));
}

// The comparison is exact, so "m2" or "stk" yields no kind and the position keeps its scenario
// quantity.
std::optional<BimQuantityKind> TrainingSiteSeed::quantityKind(const QString& unit)
{
    if (unit == u"Stk")
        return BimQuantityKind::count;
    if (unit == u"m²")
        return BimQuantityKind::area;
    if (unit == u"m³")
        return BimQuantityKind::volume;
    if (unit == u"m")
        return BimQuantityKind::length;
    return std::nullopt;
}

// Adds up the components the position names and accepts the sum only if it agrees with the
// position's own quantity. With 100 m² wanted, 98.5 m² is 1.5 % off and is taken, 103 m² is 3 %
// off and gives no result. Disagreement is a normal outcome; only malformed data throws.
std::optional<TrainingModelQuantity> TrainingSiteSeed::modelQuantity(const ordered_json& position,
                                                                     const ordered_json& components)
{
    const QString unit = text(position, "einheit");
    const std::optional<BimQuantityKind> kind = quantityKind(unit);
    if (!kind)
        return std::nullopt;
    TrainingModelQuantity quantity{*kind, {}};
    double sum = 0;
    for (const ordered_json& key : list(position, "bauteile")) {
        if (!key.is_string())
            throw ZarnError(QStringLiteral("Im Schulungsszenario ist ein Bauteilschlüssel kein Text."));
        // An unknown component key is no error by itself. It leaves the sum short, and the
        // tolerance below decides: one missing of 3 pieces is 33 % off and fails, one missing of
        // 100 is 1 % off and passes.
        const auto found = components.find(key.get<std::string>());
        if (found == components.end())
            continue;
        const ordered_json& component = *found;
        // For pieces each component counts as 1; its own unit and quantity are not read.
        double value = 1;
        if (*kind != BimQuantityKind::count) {
            // A component measured in another unit says nothing about this position.
            if (text(component, "einheit") != unit)
                return std::nullopt;
            value = number(component, "menge");
        }
        quantity.inputs.append({text(component, "guid"), text(component, "name"), value, text(component, "geschoss")});
        sum += value;
    }
    if (quantity.inputs.isEmpty())
        return std::nullopt;
    const double wanted = number(position, "menge");
    // The first test comes before the division and is negated so that zero and negative quantities
    // both end here instead of giving a meaningless ratio.
    if (!(wanted > 0) || std::abs(sum - wanted) / wanted > 0.02)
        return std::nullopt;
    return quantity;
}

// Derives the state from dates alone, so the same scenario yields other states on another day.
// Actual start is always the planned start, as the scenario has no separate one.
TrainingTaskState TrainingSiteSeed::taskState(const QDate& start, const QDate& end,
                                              const std::optional<QDate>& actualEnd, const QDate& today)
{
    TrainingTaskState state;
    // The end day itself still counts as running: a task ending today is completed only if its
    // actual end is today or earlier. An early actual end completes a task whose planned end lies
    // ahead.
    const bool completed = end < today || (actualEnd && *actualEnd <= today);
    const bool running = !completed && start <= today;
    if (completed || running)
        state.actualStart = start;
    if (completed) {
        state.actualEnd = actualEnd.value_or(end);
        state.progress = 100;
        state.status = QStringLiteral("completed");
    } else if (running) {
        // Both end days count, hence the + 1. From the 1st to the 10th, the 4th gives 4 / 10 = 40
        // %; the 10th would give 100 and is held at 95. Running implies start <= today <= end, so
        // the divisor is at least 1.
        const double share = double(start.daysTo(today) + 1) / double(start.daysTo(end) + 1) * 100;
        state.progress = std::round(std::clamp(share, 0.0, 95.0));
        state.status = QStringLiteral("in_progress");
    } else {
        state.status = QStringLiteral("planned");
    }
    return state;
}

// Returns the first tender with this number, as a reference into the scenario. An unknown number
// throws, so winner() needs no check of its own for it.
const ordered_json& TrainingSiteSeed::lv(const QString& nr) const
{
    for (const ordered_json& entry : list(m_data, "lvs"))
        if (label(entry, "nr") == nr)
            return entry;
    throw ZarnError(QStringLiteral("Im Schulungsszenario gibt es kein LV „%1“.").arg(nr));
}

QString TrainingSiteSeed::winner(const QString& lvNr) const
{
    const ordered_json& entry = lv(lvNr);
    const QString best = label(entry, "bestbieter");
    for (const ordered_json& bidder : list(entry, "bieter"))
        if (label(bidder, "nr") == best)
            return text(bidder, "name");
    throw ZarnError(QStringLiteral("Im Schulungsszenario hat das LV „%1“ keinen Bestbieter.").arg(lvNr));
}

// Makes a missing trade an error for schedule, diary and model defect. The pins in plans() ask
// tradeName() directly, because there a missing trade is stored as null.
QString TrainingSiteSeed::requiredTrade(const QString& lvNr) const
{
    const std::optional<QString> trade = TrainingSeedCommercial::tradeName(lvNr);
    if (!trade)
        throw ZarnError(QStringLiteral("Das LV „%1“ des Schulungsszenarios hat kein Gewerk.").arg(lvNr));
    return *trade;
}

// The id is empty until model() has saved the model in this same object; a model stored by an
// earlier object does not count.
void TrainingSiteSeed::needModel() const
{
    if (m_modelId.isEmpty())
        throw ZarnError(QStringLiteral("Das Modell des Schulungsprojekts ist noch nicht eingelesen."));
}

// Reads the IFC file, stores it, links its storeys and spaces to the project's structure and then
// assigns quantities to LV positions. The project's levels, rooms and LV positions are expected to
// exist already, since they are only referred to here.
QString TrainingSiteSeed::model()
{
    const QString projectId = TrainingProjectSeeder::projectId();
    QFile file(m_parts.modelPath);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Das IFC-Modell „%1“ ist nicht lesbar.").arg(m_parts.modelPath));
    const IfcModelSummary summary = IfcModelReader::read(file.readAll());
    file.close();
    BimRepository models(m_database);
    const BimModelRecord record = models.saveModel(projectId, m_parts.modelPath, summary);
    m_modelId = record.id;
    m_modelName = record.name;
    // Kept for plans(), which looks up the IFC type of the defective column by its GUID.
    for (const IfcElementInfo& element : summary.elements)
        m_elementTypes.insert(element.guid, element.ifcType);

    // Translates the storey names in the model to the keys levelId() takes. The match is exact,
    // and a storey with any other name stays unlinked without an error.
    static const QMap<QString, QString> storeyLevels{{QStringLiteral("Gründung"), QStringLiteral("Gruendung")},
                                                     {QStringLiteral("EG"), QStringLiteral("EG")},
                                                     {QStringLiteral("Dach"), QStringLiteral("Dach")}};
    QMap<QString, QString> levels;
    for (const BimStoreyRecord& storey : models.storeys(m_modelId))
        if (storeyLevels.contains(storey.name))
            levels.insert(storey.id, TrainingProjectSeeder::levelId(storeyLevels.value(storey.name)));
    QMap<QString, QString> rooms;
    // Rooms are matched by number, so a space without one has nothing to be linked by and is left
    // out.
    for (const BimSpaceRecord& space : models.spaces(m_modelId))
        if (!space.number.isEmpty())
            rooms.insert(space.id, TrainingProjectSeeder::roomId(space.number));
    models.linkStructure(levels, rooms);

    // The LV positions of the scenario by their tender's title and ordinal number; of two
    // tenders with one title the later one counts.
    BimQuantityRepository quantities(m_database);
    QHash<QString, BimLvPosition> positions;
    // The line feed keeps title and number apart; without it title "A1" with number "2" and title
    // "A" with number "12" would share one key.
    for (const BimLvPosition& position : quantities.positions(projectId))
        positions.insert(position.tenderTitle + u'\n' + position.positionNo, position);
    const ordered_json& components = object(m_data, "bauteile");
    int measured = 0;
    for (const ordered_json& entry : list(m_data, "lvs")) {
        const QString title = text(entry, "titel");
        const ordered_json& lvPositions = object(entry, "positionen");
        for (auto it = lvPositions.begin(); it != lvPositions.end(); ++it) {
            // Positions without components are priced from the scenario alone; skipping them here
            // also spares them the unit check.
            if (list(*it, "bauteile").empty())
                continue;
            const auto node = positions.constFind(title + u'\n' + QString::fromStdString(it.key()));
            // A scenario position that is not in the database is passed over and not counted, so a
            // differing tender title shows up only as a lower number in the log line.
            if (node == positions.constEnd())
                continue;
            const std::optional<TrainingModelQuantity> quantity = modelQuantity(*it, components);
            if (!quantity)
                continue;
            // The inputs have to be assigned first: applyToLv() is given just the position's id
            // and cannot receive them itself.
            quantities.assign(quantity->inputs, quantity->kind, m_modelId, m_modelName, *node, projectId);
            quantities.applyToLv(node->id);
            ++measured;
        }
    }
    return QStringLiteral("BIM: IFC-Gesamtmodell mit %1 Bauteilen, %2 Geschossen und %3 Räumen verknüpft, %4 "
                          "LV-Positionen mit Mengen aus dem Modell")
        .arg(summary.elements.size())
        .arg(summary.storeys.size())
        .arg(summary.spaceCount())
        .arg(measured);
}

// Builds the whole plan viewer state as one JSON object in memory and saves it once at the end,
// then creates the issue on the model. A fault in the scenario's plans, rooms or pins therefore
// throws before the state is written.
QString TrainingSiteSeed::plans()
{
    needModel();
    const QString projectId = TrainingProjectSeeder::projectId();
    // Points into the scenario list, which does not change during the run. The floor plan a101
    // carries all rooms and pins, so plans() cannot go on without it.
    const ordered_json* a101 = nullptr;
    const ordered_json& scenarioPlans = list(m_data, "plaene");
    for (const ordered_json& plan : scenarioPlans)
        if (text(plan, "id") == u"a101")
            a101 = &plan;
    if (!a101)
        throw ZarnError(QStringLiteral("Im Schulungsszenario fehlt der Grundriss „a101“."));
    const QString path = m_parts.planPaths.value(QStringLiteral("a101"));
    if (path.isEmpty())
        throw ZarnError(QStringLiteral("Der Grundriss „a101“ des Schulungsprojekts wurde nicht abgelegt."));
    const QString revision = text(*a101, "index").toUpper();
    // The path of the stored plan is the key of the state's per-plan objects; rooms, pins and
    // scales must use the same spelling of it to belong to the same plan.
    const std::string key = path.toStdString();
    const QString now = m_now.toIso8601();

    ordered_json scales = ordered_json::object();
    for (const ordered_json& plan : scenarioPlans)
        scales[m_parts.planPaths.value(text(plan, "id")).toStdString()] = str(text(plan, "massstab"));

    ordered_json records = ordered_json::array();
    // Works on the plan records already prepared in the parts, not on the scenario's list, and
    // takes the first revision of each. A missing field makes at() throw the JSON library's
    // exception rather than a ZarnError.
    for (const ordered_json& plan : m_parts.plans) {
        const ordered_json& first = plan.at("revisions").at(0);
        const QString planId = ZarnJson::readString(plan, "planId");
        records.push_back({{"id", str(QStringLiteral("ovrs-record-") + planId)},
                           {"path", first.at("localPath")},
                           {"projectId", str(projectId)},
                           {"planId", str(planId)},
                           {"revisionId", first.at("id")},
                           {"fileName", first.at("fileName")},
                           {"title", plan.at("title")},
                           {"planNumber", plan.at("number")},
                           {"revision", first.at("revision")},
                           {"status", plan.at("planStatus")},
                           {"favorite", planId == TrainingProjectSeeder::planId(QStringLiteral("a101"))},
                           {"updatedAt", str(now)}});
    }

    // Rooms and pins share this conversion with the entry of a101, so both end up in the same plan
    // coordinates.
    const auto planPoint = [&](double x, double y) { return TrainingProjectSeeder::planPoint(*a101, x, y); };
    ordered_json rooms = ordered_json::array();
    for (const ordered_json& room : list(m_data, "raeume")) {
        // The corner points are in metres. Area and perimeter are computed from them before
        // conversion; taken from the boundary they would no longer be in metres.
        const std::vector<TrainingProjectSeeder::Point> points = TrainingProjectSeeder::_points(need(room, "punkte_m"));
        ordered_json boundary = ordered_json::array();
        for (const auto& [x, y] : points)
            boundary.push_back(planPoint(x, y));
        const QString roomNumber = text(room, "nummer");
        // The "pv-" prefix sets this id apart from the id of the same room in the project
        // structure, while both still derive from the room number.
        rooms.push_back(
            {{"id", str(QStringLiteral("pv-") + TrainingProjectSeeder::roomId(roomNumber))},
             {"planPath", str(path)},
             {"planRevision", str(revision)},
             {"level", "Erdgeschoss"},
             {"number", str(roomNumber)},
             {"name", str(text(room, "name"))},
             {"boundary", boundary},
             {"areaSquareMeters", TrainingProjectSeeder::_round2(TrainingProjectSeeder::polygonArea(points))},
             {"perimeterMeters", TrainingProjectSeeder::_round2(TrainingProjectSeeder::polygonPerimeter(points))},
             {"heightMeters", number(room, "hoehe_m")},
             {"openings", ordered_json::array()},
             {"floorFinish", "Riemenboden (FB-01)"},
             {"wallFinish", "ESB-Platte gestrichen"},
             {"ceilingFinish", "sichtbar"},
             {"captureSource", "manual"},
             {"reviewStatus", "confirmed"},
             {"createdAt", str(now)}});
    }

    ordered_json pins = ordered_json::array();
    int n = 0;
    // Cells of a row: 0 type, 2 and 3 the position, 4 title, 5 description, 6 status, 7 priority,
    // 8 LV number, 9 role of the person responsible, 10 creation date, 11 due date. Pins are
    // numbered from 1 in list order, so inserting a row in the middle changes the ids of those
    // after it.
    for (const ordered_json& entry : list(need(m_data, "szenario"), "plan_eintraege")) {
        ++n;
        const QString lvNr = textAt(entry, 8, "plan_eintraege");
        const QString role = textAt(entry, 9, "plan_eintraege");
        // Only the trade may be missing. The company comes from winner(), which throws for an
        // unknown LV.
        const std::optional<QString> trade = TrainingSeedCommercial::tradeName(lvNr);
        pins.push_back(
            {{"id", str(pinId(n))},
             {"type", str(textAt(entry, 0, "plan_eintraege"))},
             {"projectNumber", n},
             {"planPath", str(path)},
             {"planRevision", str(revision)},
             {"position", planPoint(numberAt(entry, 2, "plan_eintraege"), numberAt(entry, 3, "plan_eintraege"))},
             {"createdAt", str(isoDay(m_seeder.date(textAt(entry, 10, "plan_eintraege"))))},
             {"title", str(textAt(entry, 4, "plan_eintraege"))},
             {"description", str(textAt(entry, 5, "plan_eintraege") + u' ' + mark + u'.')},
             {"status", str(textAt(entry, 6, "plan_eintraege"))},
             {"priority", str(textAt(entry, 7, "plan_eintraege"))},
             {"responsible", str(ZarnJson::readString(m_persons, role.toStdString()))},
             {"company", str(winner(lvNr))},
             {"trade", trade ? str(*trade) : ordered_json(nullptr)},
             {"dueDate", str(isoDay(m_seeder.date(textAt(entry, 11, "plan_eintraege"))))}});
    }

    ordered_json state = ordered_json::object();
    state["openPdfPaths"] = ordered_json::array({str(path)});
    state["openPdfNames"] = ordered_json::array({str(ZarnPath::fileName(path))});
    state["selectedScale"] = "1:50";
    state["selectedScaleByPlan"] = scales;
    state["planRecords"] = records;
    // The nested braces make an object with one member, since the inner pair starts with a string;
    // the pins below are stored the same way.
    state["roomsByPlan"] = {{key, rooms}};
    state["lvPositions"] = ordered_json::array();
    state["measurementsByPlan"] = ordered_json::object();
    state["projectObjectsByPlan"] = {{key, pins}};
    state["markupsByPlan"] = ordered_json::object();
    // The sync receives no state, only the project id, so the pins must be saved before it runs.
    PlanviewerStateStore(m_database).save(projectId, state);
    ProjectIssueRepository(m_database).syncFromPlanviewer(projectId);

    // The model defect at the timber column D7.
    const ordered_json& column = need(object(m_data, "bauteile"), "TWP-D7");
    // Called only for its check: it throws if the scenario has no LV 08, before the defect is put
    // together.
    lv(QStringLiteral("08"));
    QString roomLabel = QStringLiteral("EG.06");
    // Gives "EG.06" followed by the room's name. After that the label no longer equals the number,
    // so a second room with the same number adds nothing; with no such room the bare number stays.
    for (const ordered_json& room : list(m_data, "raeume"))
        if (text(room, "nummer") == roomLabel)
            roomLabel += u' ' + text(room, "name");
    NewBimIssue defect;
    defect.projectId = projectId;
    defect.modelId = m_modelId;
    defect.modelName = m_modelName;
    defect.guid = text(column, "guid");
    defect.element = text(column, "name");
    // The scenario's GUID need not occur in the model that was read; the defect is then filed as a
    // column anyway.
    defect.type = m_elementTypes.value(defect.guid, QStringLiteral("IfcColumn"));
    defect.storey = QStringLiteral("EG");
    defect.title = QStringLiteral("Holzstütze D7: Anschluss Riemenboden festlegen (Kollision K-001)");
    defect.description = QStringLiteral("Die Stütze steht auf dem Rohboden und durchdringt den Fußbodenaufbau um 9 "
                                        "cm. Detail für Fuge und Leiste festlegen. Schulungsdaten.");
    defect.dueAt = midnight(m_seeder.date(QStringLiteral("2027-06-25")));
    defect.priority = ProjectIssuePriority::normal;
    defect.company = winner(QStringLiteral("08"));
    defect.trade = requiredTrade(QStringLiteral("08"));
    defect.responsible = text(m_persons, "projektleitung");
    defect.roomId = TrainingProjectSeeder::roomId(QStringLiteral("EG.06"));
    defect.roomLabel = roomLabel;
    BimIssueRepository(m_database).create(defect);

    // Six rooms and one model defect are fixed words in this line, only plans and pins are
    // counted. A scenario with another number of rooms needs the text changed too.
    return QStringLiteral("Pläne: %1 Pläne, 6 Räume im Grundriss, %2 Mängel, Aufgaben und Rückfragen im Plan, 1 "
                          "Mangel am Modell")
        .arg(m_parts.plans.size())
        .arg(n);
}

// Saves the tasks first, because dependencies, baseline and 4D links refer to them. Cells of a
// row: 0 key, 1 title, 2 LV number or empty, 3 start, 4 end, 5 milestone, 6 actual end or null, 7
// trade or note.
QString TrainingSiteSeed::schedule()
{
    needModel();
    const QString projectId = TrainingProjectSeeder::projectId();
    const QString siteManager = text(m_persons, "bauleitung");
    const QDate today = m_seeder.today();
    const ZarnDateTime now = m_now.toUtc();
    ProjectScheduleRepository repository(m_database);
    QList<ScheduleTask> tasks;
    for (const ordered_json& entry : list(need(m_data, "szenario"), "termine")) {
        const QString key = textAt(entry, 0, "termine");
        const QString lvNr = textAt(entry, 2, "termine");
        const ordered_json& milestone = at(entry, 5, "termine");
        if (!milestone.is_boolean())
            throw ZarnError(
                QStringLiteral("Im Schulungsszenario ist „Meilenstein“ des Vorgangs „%1“ kein Wahrheitswert.")
                    .arg(key));
        const ordered_json& actual = at(entry, 6, "termine");
        ScheduleTask task;
        task.id = QStringLiteral("ovrs-task-") + key;
        task.projectId = projectId;
        task.code = key;
        task.title = textAt(entry, 1, "termine");
        // The last cell has two meanings: without an LV it names the trade, with an LV it is a
        // note, as trade and company then follow from the tender.
        if (lvNr.isEmpty()) {
            task.trade = textAt(entry, 7, "termine");
        } else {
            task.trade = requiredTrade(lvNr);
            task.company = winner(lvNr);
            task.notes = textAt(entry, 7, "termine");
        }
        task.building = QStringLiteral("Skiverleih");
        task.responsible = siteManager;
        task.isMilestone = milestone.get<bool>();
        task.startDate = m_seeder.date(textAt(entry, 3, "termine"));
        // A milestone lasts one day, so its end cell is not read at all.
        task.endDate = task.isMilestone ? task.startDate : m_seeder.date(textAt(entry, 4, "termine"));
        // The null test has to come before textAt(), which would throw on a task without an actual
        // end.
        const std::optional<QDate> actualEnd =
            actual.is_null() ? std::nullopt : std::optional(m_seeder.date(textAt(entry, 6, "termine")));
        const TrainingTaskState state = taskState(task.startDate, task.endDate, actualEnd, today);
        task.actualStart = state.actualStart;
        task.actualEnd = state.actualEnd;
        task.progress = state.progress;
        task.status = state.status;
        // The list does not hold this task yet, so the first gets 10, the second 20, and so on in
        // scenario order.
        task.sortOrder = 10 * (tasks.size() + 1);
        task.createdAt = now;
        task.updatedAt = now;
        repository.saveTask(task);
        tasks.append(task);
        m_taskIds.insert(key, task.id);
    }
    // Makes a mistyped task key in the dependencies or the 4D table an error instead of a link to
    // an empty id.
    const auto taskId = [&](const QString& key) {
        const auto it = m_taskIds.constFind(key);
        if (it == m_taskIds.constEnd())
            throw ZarnError(QStringLiteral("Im Schulungsszenario gibt es keinen Vorgang „%1“.").arg(key));
        return *it;
    };
    // Runs after all tasks are saved, so a pair may name tasks in any order of the list. The
    // pair's second key is passed first and its first key last.
    for (const ordered_json& pair : list(need(m_data, "szenario"), "abhaengigkeiten"))
        repository.replaceDependencyForSuccessor(taskId(textAt(pair, 1, "abhaengigkeiten")), projectId,
                                                 taskId(textAt(pair, 0, "abhaengigkeiten")));
    repository.createBaseline(siteManager, projectId, tasks, QStringLiteral("Basisplan zum Auftrag (Schulungsdaten)"));

    const ordered_json& components = object(m_data, "bauteile");
    const ordered_json& fourD = object(need(m_data, "szenario"), "modell_4d");
    BimScheduleRepository links(m_database);
    qint64 linked = 0;
    // Each key is a task, its value a list of prefixes of component keys. A prefix "TWP-D" takes
    // in "TWP-D7"; note that "TWP-D1" would take in "TWP-D10" as well.
    for (auto it = fourD.begin(); it != fourD.end(); ++it) {
        const QString id = taskId(QString::fromStdString(it.key()));
        QStringList prefixes;
        // A prefix that is not text becomes an empty string, which the test below ignores. Without
        // that test it would match every key, as any string starts with the empty one, and tie the
        // whole model to the task.
        for (const ordered_json& prefix : it.value())
            prefixes << (prefix.is_string() ? QString::fromStdString(prefix.get<std::string>()) : QString());
        QStringList guids;
        for (auto component = components.begin(); component != components.end(); ++component) {
            const QString componentKey = QString::fromStdString(component.key());
            const bool belongs = std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& prefix) {
                return !prefix.isEmpty() && componentKey.startsWith(prefix);
            });
            const QString guid = text(component.value(), "guid");
            // Two components may carry one GUID; it is passed on once per task.
            if (belongs && !guids.contains(guid))
                guids << guid;
        }
        linked += links.link(guids, m_modelId, projectId, id);
    }
    return QStringLiteral("Termine: %1 Vorgänge von der Vergabe bis zur Übergabe, mit Abhängigkeiten, Basisplan und "
                          "%2 Modellbauteilen (4D)")
        .arg(tasks.size())
        .arg(linked);
}

// Cells of a row: 0 day, 1 weather, 2 work performed, 3 crews, 4 incidents, 5 photo names. Needs
// no model.
QString TrainingSiteSeed::diary()
{
    const QString projectId = TrainingProjectSeeder::projectId();
    // The place of the site without its postcode.
    const QString place = TrainingProjectSeeder::projectLocation().section(u' ', 1);
    DailyReportRepository reports(m_database);
    int stored = 0;
    for (const ordered_json& entry : list(need(m_data, "szenario"), "bautagebuch")) {
        const QDate day = m_seeder.date(textAt(entry, 0, "bautagebuch"));
        // Days still ahead get no report, so the number of stored days grows with the date of the
        // run. The day itself is included.
        if (day > m_seeder.today())
            continue;
        const ordered_json& weather = at(entry, 1, "bautagebuch");
        QList<DailyReportWorkforceEntry> workforce;
        // Each crew is an array of LV number, workers, hours and note. "Personal", like "Wetter"
        // below, is only the name used in error messages.
        for (const ordered_json& crew : at(entry, 3, "bautagebuch")) {
            const QString lvNr = textAt(crew, 0, "Personal");
            DailyReportWorkforceEntry line;
            line.company = winner(lvNr);
            line.trade = requiredTrade(lvNr);
            // The conversion drops a fraction, 3.7 becomes 3; the hours keep theirs.
            line.workers = qint64(numberAt(crew, 1, "Personal"));
            line.hours = numberAt(crew, 2, "Personal");
            line.note = textAt(crew, 3, "Personal");
            workforce.append(line);
        }
        QStringList photos;
        // A name that is not text or has no stored photo is left out, and the report is saved
        // without it.
        for (const ordered_json& name : at(entry, 5, "bautagebuch"))
            if (name.is_string())
                if (const QString path = m_parts.photoPaths.value(QString::fromStdString(name.get<std::string>()));
                    !path.isEmpty())
                    photos << path;
        DailyReportChanges changes;
        changes.weather = ordered_json{{"source", "fiktiv (Schulungsdaten)"},
                                       {"resolvedLocation", str(place)},
                                       {"weatherCode", qint64(numberAt(weather, 0, "Wetter"))},
                                       {"temperatureMin", numberAt(weather, 1, "Wetter")},
                                       {"temperatureMax", numberAt(weather, 2, "Wetter")},
                                       {"precipitation", numberAt(weather, 3, "Wetter")},
                                       {"windMax", numberAt(weather, 4, "Wetter")}};
        changes.workPerformed = textAt(entry, 2, "bautagebuch");
        changes.workforceEntries = workforce;
        changes.workStart = QStringLiteral("07:00");
        changes.workEnd = QStringLiteral("16:30");
        changes.incidents = textAt(entry, 4, "bautagebuch");
        changes.notes = mark;
        changes.photoPaths = photos;
        // The changes go into a copy of the day's report, and it is this copy that is saved.
        reports.save(reports.createOrGet(midnight(day), projectId).copyWith(changes));
        ++stored;
    }
    return QStringLiteral("Bautagebuch: %1 Tage mit Wetter, Personal und Ereignissen").arg(stored);
}

// Stores one protocol per scenario entry and returns three lines for the log. The last two report
// on the whole project, not on the protocols, which is why this step belongs at the end.
QStringList TrainingSiteSeed::protocols()
{
    const QString projectId = TrainingProjectSeeder::projectId();
    ProjectProtocolRepository repository(m_database);
    const ordered_json& entries = list(need(m_data, "szenario"), "protokolle");
    for (const ordered_json& entry : entries) {
        ProjectProtocolChanges changes;
        changes.title = text(entry, "titel");
        changes.protocolDate = midnight(m_seeder.date(text(entry, "datum")));
        changes.status = text(entry, "status");
        changes.location = text(entry, "ort");
        changes.participants = text(entry, "teilnehmer");
        changes.summary = text(entry, "zusammenfassung") + QStringLiteral(" (") + mark + u')';
        changes.decisions = text(entry, "beschluesse");
        changes.openPoints = text(entry, "offene_punkte");
        changes.nextMeeting = text(entry, "naechste");
        repository.save(repository.create(projectId, text(entry, "typ")).copyWith(changes));
    }
    return {protocolLine(qsizetype(entries.size())),
            QStringLiteral("Dokumente: %1 Dateien (IFC-Modell, %2 LVs nach ÖNORM A 2063)")
                .arg(m_parts.documents.size())
                .arg(list(m_data, "lvs").size()),
            QStringLiteral("Alle Termine sind so verschoben, dass heute (") +
                TrainingProjectSeeder::dayText(m_seeder.today()) + QStringLiteral(") mitten in der Ausführung liegt.")};
}
