/*
 * Builds a repeatable load-test project: many pins with made-up firms, states and dates, spread
 * over the plans the caller passes in. seed reads the clock once, lets pins generate the pins
 * grouped by plan file, and wraps them with planviewerState into one state document. That document
 * is first saved for the plan viewer and then handed to the issue repository, so both work from
 * the same pins. The random numbers start from a fixed seed, so equal plans, count and time give
 * equal pins. seed does not clear earlier data; that is the separate job of resetData.
 */
#include "core/demo/performance_project_seeder.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/workspace/project_purge.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/planviewer_state_store.h"
#include "core/util/zarn_clock.h"

#include <QHash>
#include <random>

namespace {

using ZarnJson::str;

// State, issues and the metadata keys in resetData all hang on this id. If it changes, resetData
// no longer reaches data stored under the former value.
const QString perfId = QStringLiteral("perf-qlt");

// Company and trade are drawn as one pair, so a pin never gets a trade that belongs to another
// firm.
struct Firm {
    const char* company;
    const char* trade;
};

// The count is repeated as below(8) in pins. An added row is not drawn until that number grows,
// and with a row fewer the draw could read past the end.
const Firm firms[] = {
    {"Musterfirma Estrich", "Unterlagsböden"},
    {"Musterfirma Maler", "Malerarbeiten"},
    {"Musterfirma Elektro", "Elektroinstallationen"},
    {"Musterfirma Sanitär", "Sanitärinstallationen"},
    {"Musterfirma Trockenbau", "Trockenbau"},
    {"Musterfirma Schreiner", "Innentüren"},
    {"Musterfirma Fenster", "Fenster"},
    {"Musterfirma Lüftung", "Lüftungsinstallationen"},
};

// Tied in the same way to below(15) in pins.
const char* const titles[] = {
    "Riss im Unterlagsboden",
    "Farbabplatzer an Türzarge",
    "Silikonfuge offen",
    "Steckdose fehlt",
    "Deckenplatte beschädigt",
    "Türschliesser falsch eingestellt",
    "Fensterbank zerkratzt",
    "Brandschutzabschottung fehlt",
    "Fliese hohl",
    "Lüftungsgitter fehlt",
    "Sockelleiste lose",
    "Wand nicht gestrichen",
    "Beschriftung fehlt",
    "Abdeckung Revisionsöffnung fehlt",
    "Glas verschmutzt",
};

// The draws map the generator's 32-bit words by our own arithmetic: the standard distributions
// may give other numbers in another library version, and the pins must not move.
class Draws {
public:
    // The fixed seed restarts the same sequence for each Draws object, so one object has to serve
    // a whole run of pins.
    Draws() : m_engine(360) {}
    // An integer in [0, n).
    int below(int n) { return int((quint64(m_engine()) * quint64(n)) >> 32); }
    // A number in [0, 1).
    double unit() { return double(m_engine()) / 4294967296.0; }

private:
    // Each call of below or unit uses up exactly one word. For example, below(8) turns the word
    // 2147483648 into 4, because 2^31 * 8 / 2^32 = 4.
    std::mt19937 m_engine;
};

// Pads day and month to two digits: 5 March 2025 becomes "05.03.2025".
QString dayText(const QDate& day)
{
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

// Calendar arithmetic in local time: a day is a day also across a change of summer time.
ZarnDateTime shifted(const ZarnDateTime& from, int days, int hours)
{
    const ZarnDateTime t = from.toLocal();
    // Day and hour may leave their normal range here: the 3rd shifted by -5 days is passed as day
    // -2. The function relies on ZarnDateTime::local to carry this into the neighbouring month or
    // day.
    return ZarnDateTime::local(t.year(), t.month(), t.day() + days, t.hour() + hours, t.minute(), t.second(),
                               t.millisecond(), t.microsecond());
}

} // namespace

QString PerformanceProjectSeeder::projectId()
{
    return perfId;
}

ordered_json PerformanceProjectSeeder::projectJson()
{
    // Read once, so that start and end date count from the same day even around midnight.
    const QDate today = ZarnClock::today();
    return {{"id", str(perfId)},
            {"number", "TEST-QLT"},
            {"name", "Leistungstest – echte Pläne QLT II"},
            {"location", "Zürich, Schweiz"},
            {"client", "Testprojekt"},
            {"type", "Neubau"},
            {"phase", "Ausführung / Bau"},
            {"status", "Aktiv"},
            {"projectManager", "Bauleitung Test"},
            {"startDate", str(dayText(today))},
            {"endDate", str(dayText(today.addDays(365)))},
            {"description", "Leistungstest mit echten Plänen und vielen Mängeln. Kann jederzeit neu aufgebaut werden."},
            {"imagePath", ""},
            {"colorValue", qint64(0xFF7B5CC4)},
            {"countryProfile", "CH"},
            {"classificationSystem", "BKP"},
            {"librarySystem", "NPK"},
            {"exchangeFormat", "CRBX_IFA18"},
            {"currency", "CHF"}};
}

// Deals the pins out to the plans in turn and returns them grouped by PDF path, in the order the
// paths first appear. With no plans at all, or a count of zero or less, the result stays empty.
PerfPins PerformanceProjectSeeder::pins(const QList<PerfPlan>& pinPlans, int count, const QList<PerfPlan>& allPlans,
                                        const ZarnDateTime& now)
{
    const QList<PerfPlan>& plans = pinPlans.isEmpty() ? allPlans : pinPlans;
    PerfPins result;
    // Maps a path to its index in result.byPlan. The list keeps the order, which a QHash would
    // not, and an index stays valid while the list grows.
    QHash<QString, std::size_t> slotOf;
    Draws draw;
    // The check for empty plans also protects the modulo below from a division by zero.
    for (int i = 0; i < count && !plans.isEmpty(); ++i) {
        const PerfPlan& plan = plans[i % plans.size()];
        // Strictly in this order: every draw moves the generator on.
        const Firm& firm = firms[draw.below(8)];
        // Cuts [0, 1) into shares of 55 % open, 25 % in progress and 20 % done; a draw of 0.6
        // gives "inProgress".
        const double statusDraw = draw.unit();
        const QString status = statusDraw < 0.55  ? QStringLiteral("open")
                               : statusDraw < 0.8 ? QStringLiteral("inProgress")
                                                  : QStringLiteral("done");
        const int days = draw.below(120);
        const int hours = draw.below(10);
        const ZarnDateTime created = shifted(now, -days, -hours);
        // Keeps pins off the page edge: at a width of 1000, dx runs from 88 to just under 928.
        const double dx = plan.pageWidth * (draw.unit() * 0.84 + 0.08) + 8;
        const double dy = plan.pageHeight * (draw.unit() * 0.84 + 0.08) + 8;
        const char* title = titles[draw.below(15)];
        const char* priority = draw.unit() < 0.15 ? "high" : "normal";
        const int dueOffset = draw.below(30);
        // Due 14 to 43 days after creation. As creation lies up to 119 days back, many pins are
        // already overdue.
        const ZarnDateTime due = shifted(created, dueOffset + 14, 0);
        const bool task = i % 10 == 0;

        auto slot = slotOf.constFind(plan.pdfPath);
        if (slot == slotOf.constEnd()) {
            // The size is taken before the new entry is appended, so it is that entry's index.
            // Plans sharing a PDF path share one entry.
            slot = slotOf.insert(plan.pdfPath, result.byPlan.size());
            result.byPlan.emplace_back(plan.pdfPath, ordered_json::array());
        }
        // The id follows the running index and repeats on every run. The projectNumber set here is
        // provisional; the loop at the end overwrites it.
        result.byPlan[*slot].second.push_back({{"id", str(QStringLiteral("perf-d%1").arg(i))},
                                               {"type", task ? "task" : "defect"},
                                               {"projectNumber", i + 1},
                                               {"planPath", str(plan.pdfPath)},
                                               {"planRevision", str(plan.revision)},
                                               {"position", {{"dx", dx}, {"dy", dy}}},
                                               {"createdAt", str(created.toIso8601())},
                                               {"title", title},
                                               {"description", str(QStringLiteral("Leistungstest ") + plan.planNumber)},
                                               {"status", str(status)},
                                               {"priority", priority},
                                               {"responsible", ""},
                                               {"company", firm.company},
                                               {"trade", firm.trade},
                                               {"dueDate", str(due.toIso8601())}});
        if (task)
            ++result.tasks;
        else
            ++result.defects;
    }
    // Tasks and defects are numbered apart, plan after plan.
    int taskNumber = 0;
    // Numbering has to wait until the grouping is complete. With two plans and four pins, the
    // first plan holds pins 0 and 2, the second 1 and 3: pin 0 is task 1, and pins 2, 1 and 3
    // become defects 1, 2 and 3.
    int defectNumber = 0;
    for (auto& [path, list] : result.byPlan)
        for (ordered_json& pin : list)
            pin["projectNumber"] = pin["type"] == "task" ? ++taskNumber : ++defectNumber;
    return result;
}

ordered_json PerformanceProjectSeeder::planviewerState(const PerfPins& pins, const QList<PerfPlan>& pinPlans,
                                                       const QList<PerfPlan>& allPlans, const ZarnDateTime& now)
{
    // The same fallback as in pins, so the plan opened first is also the one that received the
    // first pin.
    const QList<PerfPlan>& plans = pinPlans.isEmpty() ? allPlans : pinPlans;
    ordered_json state = ordered_json::object();
    state["openPdfPaths"] = ordered_json::array();
    state["openPdfNames"] = ordered_json::array();
    if (!plans.isEmpty()) {
        state["openPdfPaths"].push_back(str(plans.first().pdfPath));
        state["openPdfNames"].push_back(str(plans.first().fileName));
    }
    ordered_json records = ordered_json::array();
    const QString updatedAt = now.toIso8601();
    // Records cover allPlans, including plans without pins.
    for (const PerfPlan& plan : allPlans)
        records.push_back({{"id", str(QStringLiteral("perf-record-") + plan.revisionId)},
                           {"path", str(plan.pdfPath)},
                           {"projectId", str(perfId)},
                           {"planId", str(plan.planId)},
                           {"revisionId", str(plan.revisionId)},
                           {"fileName", str(plan.fileName)},
                           {"title", str(plan.title)},
                           {"planNumber", str(plan.planNumber)},
                           {"revision", str(plan.revision)},
                           {"status", str(plan.status)},
                           {"favorite", false},
                           {"updatedAt", str(updatedAt)}});
    state["planRecords"] = std::move(records);
    ordered_json byPlan = ordered_json::object();
    // The key is the same path that each pin carries as planPath.
    for (const auto& [path, list] : pins.byPlan)
        byPlan[path.toStdString()] = list;
    state["projectObjectsByPlan"] = std::move(byPlan);
    return state;
}

void PerformanceProjectSeeder::resetData()
{
    static const QStringList tables{
        QStringLiteral("project_issues"), QStringLiteral("project_issue_counters"), QStringLiteral("planviewer_states"),
        QStringLiteral("plan_rooms"),     QStringLiteral("quantity_items"),         QStringLiteral("zarn_entity_links"),
    };
    ProjectPurge(m_database).purgeData(perfId, tables, [](ZarnExecutor& tx) {
        // Comparing with substr takes the prefix literally, whereas in LIKE its underscores would
        // match any character. The closing underscore keeps out longer project ids that merely
        // begin with this one.
        tx.execute(QStringLiteral("DELETE FROM app_metadata WHERE substr(key, 1, length(?1)) = ?1"),
                   {QStringLiteral("deleted_issue_") + perfId + QLatin1Char('_')});
    });
}

QStringList PerformanceProjectSeeder::seed(const QList<PerfPlan>& pinPlans, int count, const QList<PerfPlan>& allPlans)
{
    // One reading serves all pins and records, so their dates share one reference point.
    const ZarnDateTime now = ZarnClock::nowLocal();
    const PerfPins made = pins(pinPlans, count, allPlans, now);
    const ordered_json state = planviewerState(made, pinPlans, allPlans, now);
    ErrorLog::measure(QStringLiteral("Leistungstest: Planviewer-Zustand speichern"),
                      [&] { PlanviewerStateStore(m_database).save(perfId, state); });
    // Returns how many pins the issue list took over, which the log reports beside the generated
    // counts.
    const int taken = ErrorLog::measure(QStringLiteral("Leistungstest: Mängel in die zentrale Liste"), [&] {
        return ProjectIssueRepository(m_database).syncFromPlanviewer(perfId, &state);
    });
    return {QStringLiteral("%1 Pläne in der Planliste des Planviewers").arg(allPlans.size()),
            QStringLiteral("%1 Mängel und %2 Aufgaben auf %3 Plänen (%4 in die Mängelliste übernommen)")
                .arg(made.defects)
                .arg(made.tasks)
                .arg(made.byPlan.size())
                .arg(taken)};
}
