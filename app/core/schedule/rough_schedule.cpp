/*
 * Turns a list of trades into a rough building schedule of tasks, milestones and dependencies.
 * Each trade gets a phase from its code or name; repeated trades are joined, then those sharing
 * phase and main code are merged and the rest is sorted by phase. build lays the result out in
 * time: site-wide preparation, the phases building by building at takt intervals, then outdoor
 * works counted back from the last handover. RoughPlanWriter appends to the shared result and
 * hands out list indexes, so a task must be written before others can be dated from it or linked
 * to it.
 */
#include "core/schedule/rough_schedule.h"

#include "core/schedule/schedule_calculation.h"
#include "core/util/zarn_clock.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

// The fields are number, name, workdays and whether the phase covers the whole site. The number
// sets the order within a building, and phases with an equal number start together, such as
// envelope and installations. Code below tests numbers 0, 1 and 2 and the name "Installationen"
// directly, so renumbering or renaming here means changing those tests too.
const RoughPhase preparationPhase{0, QStringLiteral("Vorbereitung"), 20, true};
const RoughPhase shellPhase{1, QStringLiteral("Rohbau"), 40, false};
const RoughPhase lightShellPhase{2, QStringLiteral("Rohbau"), 25, false};
const RoughPhase envelopePhase{3, QStringLiteral("Gebäudehülle"), 25, false};
const RoughPhase installationPhase{3, QStringLiteral("Installationen"), 40, false};
const RoughPhase drywallPhase{4, QStringLiteral("Ausbau"), 25, false};
const RoughPhase screedPhase{5, QStringLiteral("Ausbau"), 10, false};
const RoughPhase joineryPhase{6, QStringLiteral("Ausbau"), 20, false};
const RoughPhase flooringPhase{7, QStringLiteral("Ausbau"), 15, false};
const RoughPhase paintingPhase{8, QStringLiteral("Ausbau"), 15, false};
const RoughPhase cleaningPhase{9, QStringLiteral("Ausbau"), 5, false};
const RoughPhase equipmentPhase{8, QStringLiteral("Betriebseinrichtung"), 10, false};
const RoughPhase outdoorPhase{8, QStringLiteral("Umgebung"), 30, true};

const QString installationsName = QStringLiteral("Installationen");
const QString roughWholeSite = QStringLiteral("Gesamt");
const QString roughPlanNote = QStringLiteral("Grobplan aus Gewerken – Dauer prüfen");

// Three digits, optionally a point and one or two more: 211, 281.1, 281.08.
const QRegularExpression& tradeCodePattern()
{
    // Built on the first call and shared afterwards. The anchors make the whole text count, so
    // "2111" or "211.123" is no code and its trade is placed by name instead.
    static const QRegularExpression pattern(QStringLiteral("^\\d{3}(?:\\.\\d{1,2})?$"));
    return pattern;
}

bool isTradeCode(const QString& trimmedCode)
{
    return tradeCodePattern().match(trimmedCode).hasMatch();
}

bool tradeCodeStartsWithAny(const QString& text, std::initializer_list<const char*> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char* prefix) { return text.startsWith(QLatin1String(prefix)); });
}

bool tradeCodeIsAnyOf(const QString& text, std::initializer_list<const char*> values)
{
    return std::any_of(values.begin(), values.end(), [&](const char* value) { return text == QLatin1String(value); });
}

// The name with everything but a to z, umlauts and digits removed, so spellings of one trade meet.
QString tradeNameKey(const QString& name)
{
    QString key;
    // "Maler-Arbeiten" and "maler arbeiten" both become "malerarbeiten". A name made of other
    // characters only gives an empty key, which the caller has to handle.
    for (const QChar c : name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            c == QChar(0x00E4) || c == QChar(0x00F6) || c == QChar(0x00FC))
            key.append(c);
    }
    return key;
}

// A trade as it is planned: registered under its key, with its phase and, for a merged group,
// the title suffix and the note naming the members.
struct PlannedTrade {
    // The lowercase code or name under which the trade was registered. It stays as it is even when
    // the trade takes over a code from a later entry.
    QString key;
    RoughTrade trade;
    RoughPhase phase;
    QString titleSuffix;
    QString groupNote;
    // Marks a trade absorbed by a merged group until mergeGroups erases it.
    bool removed = false;

    QString title() const { return trade.label() + titleSuffix; }
    QString notes() const
    {
        return groupNote.isEmpty() ? roughPlanNote : roughPlanNote + QStringLiteral(" · ") + groupNote;
    }
};

// The running counters and the moment of one build.
class RoughPlanWriter {
public:
    // Takes the time once, so the tasks and dependencies of one build carry the same timestamps.
    // The options and the result are held by reference and must outlive the writer.
    RoughPlanWriter(const QString& projectId, const RoughSchedule::Options& options, RoughScheduleResult& result)
        : m_projectId(projectId), m_options(options), m_result(result), m_moment(ZarnClock::nowUtc())
    {
    }

    // The index of the new task in the result.
    qsizetype task(const QString& title, const QString& trade, const QString& building, const QDate& start,
                   int workdays, const QString& company = QString(), bool milestone = false,
                   const QString& notes = QString())
    {
        ScheduleTask task;
        task.id = newId(QStringLiteral("schedule-task"));
        task.projectId = m_projectId;
        ++m_taskNumber;
        // At least three digits: task 7 becomes "G-007", task 1000 becomes "G-1000".
        task.code = QStringLiteral("G-") + QStringLiteral("%1").arg(m_taskNumber, 3, 10, QLatin1Char('0'));
        task.title = title;
        task.trade = trade;
        task.building = building;
        task.company = company;
        task.responsible = company.isEmpty() ? m_options.responsible : company;
        // `start` may refer to a date inside the result's own task list, as it does for the
        // overall handover. It must therefore be read before the append below, which can move the
        // list.
        task.startDate = ScheduleCalculation::normalizeWorkday(start);
        // The start day counts as the first workday, so 20 workdays add 19. A milestone ends on
        // its start day whatever `workdays` says; callers pass 0, which would otherwise count one
        // day back.
        task.endDate = milestone ? task.startDate : ScheduleCalculation::addWorkdays(task.startDate, workdays - 1);
        task.status = QStringLiteral("planned");
        task.progress = 0.0;
        task.isMilestone = milestone;
        task.notes = notes;
        // Steps of ten leave nine free places between neighbouring tasks.
        task.sortOrder = 10 * m_taskNumber;
        task.createdAt = m_moment;
        task.updatedAt = m_moment;
        m_result.tasks.append(task);
        return m_result.tasks.size() - 1;
    }

    void depend(qsizetype predecessor, qsizetype successor, ScheduleRelation relation, qint64 lag = 0)
    {
        ScheduleDependency dependency;
        dependency.id = newId(QStringLiteral("schedule-dependency"));
        dependency.projectId = m_projectId;
        // Takes indexes returned by task() and stores the tasks' ids, so both tasks must already
        // be in the result. The lag is in workdays and does not move any date; callers have to
        // compute matching start dates themselves.
        dependency.predecessorId = m_result.tasks.at(predecessor).id;
        dependency.successorId = m_result.tasks.at(successor).id;
        dependency.relation = relation;
        dependency.lagWorkdays = lag;
        dependency.createdAt = m_moment;
        m_result.dependencies.append(dependency);
    }

    // The reference holds only until the next task() call, because appending may move the list.
    // Copy the date that is needed, or keep the index.
    const ScheduleTask& at(qsizetype index) const { return m_result.tasks.at(index); }

private:
    QString newId(const QString& prefix)
    {
        if (m_options.newId)
            return m_options.newId(prefix);
        // One counter serves tasks and dependencies, so numbers do not repeat within a build even
        // though the moment in the id is the same throughout.
        ++m_idCounter;
        return QStringLiteral("%1-%2-%3").arg(prefix).arg(m_moment.microsSinceEpoch()).arg(m_idCounter);
    }

    QString m_projectId;
    const RoughSchedule::Options& m_options;
    RoughScheduleResult& m_result;
    ZarnDateTime m_moment;
    int m_taskNumber = 0;
    qint64 m_idCounter = 0;
};

// Every trade once under its key (or the key its name was first planned under), the
// trades without phase listed as unplaced.
std::vector<PlannedTrade> registerTrades(const QList<RoughTrade>& trades, QStringList& unplaced)
{
    std::vector<PlannedTrade> registry;
    QHash<QString, size_t> registeredAt;
    QHash<QString, QString> keyOfName;
    for (const RoughTrade& trade : trades) {
        // The code identifies the trade if there is one, else the name. A trade with neither is
        // dropped without being listed as unplaced.
        QString key = (trade.code.trimmed().isEmpty() ? trade.name : trade.code).trimmed().toLower();
        if (key.isEmpty())
            continue;
        // A name without any letter or digit says nothing about the trade, so it joins nothing.
        const QString nameKey = tradeNameKey(trade.name);
        // A name already registered leads to its first key: after code 211 with name "Baumeister",
        // a trade named "Baumeister" without a code gets key "211" and not "baumeister", and so
        // joins it.
        if (!nameKey.isEmpty())
            key = keyOfName.value(nameKey, key);
        const auto registered = registeredAt.constFind(key);
        if (registered == registeredAt.constEnd()) {
            const std::optional<RoughPhase> phase = RoughSchedule::phaseOf(trade);
            // An unplaced trade is not registered, so a second one with the same key is judged
            // afresh and listed again.
            if (!phase) {
                unplaced.append(trade.label());
                continue;
            }
            // The index is taken before the push, so it points at the entry added next. Indexes
            // stay valid while the registry grows, which pointers into it would not.
            registeredAt.insert(key, registry.size());
            registry.push_back({key, trade, *phase, {}, {}});
            if (!nameKey.isEmpty())
                keyOfName.insert(nameKey, key);
            continue;
        }
        RoughTrade& kept = registry[*registered].trade;
        // A repeat only supplies a missing company, and with it the source and, if still empty,
        // the code. Name and phase remain those of the first entry, and a company already present
        // is not replaced.
        if (kept.company.isEmpty() && !trade.company.isEmpty())
            kept = RoughTrade{kept.code.isEmpty() ? trade.code : kept.code, kept.name, trade.company,
                              trade.source.value_or(trade.label())};
    }
    return registry;
}

// The trades of one phase and one main code become one trade.
void mergeGroups(std::vector<PlannedTrade>& registry)
{
    QStringList groupOrder;
    QHash<QString, std::vector<size_t>> membersOf;
    for (size_t i = 0; i < registry.size(); ++i) {
        const PlannedTrade& planned = registry[i];
        const QString code = planned.trade.code.trimmed();
        // "281.1" and "281.2" share the main code 281. A trade without a proper code uses its own
        // registry key, which no other entry has, so it is not grouped by a similar name.
        const QString main = isTradeCode(code) ? code.section(QLatin1Char('.'), 0, 0) : planned.key;
        // The phase belongs in the key because one main code can span two: 281.08 is screed and
        // 281.1 is flooring, and these must not merge.
        const QString groupKey = QStringLiteral("%1|%2|%3").arg(planned.phase.number).arg(planned.phase.name, main);
        if (!membersOf.contains(groupKey))
            groupOrder.append(groupKey);
        membersOf[groupKey].push_back(i);
    }
    for (const QString& groupKey : groupOrder) {
        std::vector<size_t> members = membersOf.value(groupKey);
        if (members.size() < 2)
            continue;
        // The lowest code in text order comes first and gives the merged trade its name; equal
        // codes keep their registry order.
        std::stable_sort(members.begin(), members.end(),
                         [&](size_t a, size_t b) { return registry[a].trade.code < registry[b].trade.code; });
        // Refers into the registry, so it must not be used after the push_back below, which can
        // move the entries.
        const PlannedTrade& first = registry[members.front()];
        int workdays = 0;
        QStringList companies;
        QStringList labels;
        std::optional<size_t> companyMember;
        for (const size_t m : members) {
            const PlannedTrade& member = registry[m];
            // The group lasts as long as its longest member, not the sum: two members of 15
            // workdays give 15.
            workdays = std::max(workdays, member.phase.workdays);
            labels.append(member.trade.label());
            if (!member.trade.company.isEmpty() && !companies.contains(member.trade.company)) {
                companies.append(member.trade.company);
                if (!companyMember)
                    companyMember = m;
            }
        }
        const QString mainCode = first.trade.code.trimmed().section(QLatin1Char('.'), 0, 0);
        // With exactly one company the source comes from the member that has it, and companyMember
        // is then set. With none or several, the first member supplies the source and the company
        // stays empty; several are named in the note instead.
        const RoughTrade& sourceTrade = companies.size() == 1 ? registry[*companyMember].trade : first.trade;
        PlannedTrade merged;
        merged.key = QStringLiteral("gruppe:%1:%2").arg(mainCode).arg(first.phase.number);
        merged.trade = RoughTrade{mainCode, first.trade.name, companies.size() == 1 ? companies.first() : QString(),
                                  sourceTrade.tradeName()};
        merged.phase = RoughPhase{first.phase.number, first.phase.name, workdays, first.phase.siteWide};
        // Counts the members besides the named one: three merged trades give " (+2)".
        merged.titleSuffix = QStringLiteral(" (+%1)").arg(members.size() - 1);
        merged.groupNote = QStringLiteral("Enthält: ") + labels.join(QStringLiteral(", "));
        if (companies.size() >= 2)
            merged.groupNote += QStringLiteral(" · Firmen: ") + companies.join(QStringLiteral(", "));
        // The members are only marked here. Erasing them inside the loop would shift the indexes
        // still held for the later groups.
        for (const size_t m : members)
            registry[m].removed = true;
        registry.push_back(std::move(merged));
    }
    registry.erase(std::remove_if(registry.begin(), registry.end(), [](const PlannedTrade& p) { return p.removed; }),
                   registry.end());
}

// Of the tasks, the one with the latest start; of equal starts the one made last.
std::optional<qsizetype> latestStarting(const RoughPlanWriter& writer, const QList<qsizetype>& tasks)
{
    std::optional<qsizetype> latest;
    for (const qsizetype t : tasks) {
        // The >= lets a later task replace an earlier one with the same start; an empty list gives
        // no result.
        if (!latest || writer.at(t).startDate >= writer.at(*latest).startDate)
            latest = t;
    }
    return latest;
}

} // namespace

std::optional<RoughPhase> RoughSchedule::phaseOf(const RoughTrade& trade)
{
    const QString code = trade.code.trimmed();
    // A well-formed code decides alone. If byCode finds no phase for it, the name is not tried:
    // code 291 stays unplaced even when the trade is called "Elektro".
    if (isTradeCode(code))
        return byCode(code);
    return byName(trade.name);
}

std::optional<RoughPhase> RoughSchedule::byCode(const QString& code)
{
    const QString main = code.section(QLatin1Char('.'), 0, 0);
    int sub = 0;
    if (code.contains(QLatin1Char('.'))) {
        bool number = false;
        // Pads on the right, so the digits read as decimals: "281.1" gives 10 like "281.10", while
        // "281.08" gives 8. Without a point the value stays 0.
        sub = code.section(QLatin1Char('.'), 1).leftJustified(2, QLatin1Char('0')).toInt(&number);
        if (!number)
            sub = 0;
    }
    // From here on the first match wins, so exclusions and single codes have to stand before the
    // wider prefixes.
    if (tradeCodeStartsWithAny(main, {"0", "29", "5", "6", "9"}))
        return std::nullopt; // planning, fees and the like are not built
    if (tradeCodeStartsWithAny(main, {"1", "20"}))
        return preparationPhase;
    if (tradeCodeIsAnyOf(main, {"211", "212", "213"}))
        return shellPhase;
    if (tradeCodeIsAnyOf(main, {"214", "216"}))
        return lightShellPhase;
    if (main == QLatin1String("215") || main.startsWith(QLatin1String("22")))
        return envelopePhase;
    if (tradeCodeStartsWithAny(main, {"23", "24", "25"}))
        return installationPhase;
    if (main == QLatin1String("271"))
        return drywallPhase;
    // Splits 281 by its digits after the point: plain 281 (0), 281.08 (8) and 281.8 (80) are
    // screed, while 281.1 (10) falls through to flooring.
    if (main == QLatin1String("281") && (sub < 10 || sub == 80))
        return screedPhase;
    if (main.startsWith(QLatin1String("26")) || tradeCodeIsAnyOf(main, {"272", "273", "275", "277"}))
        return joineryPhase;
    if (tradeCodeIsAnyOf(main, {"281", "282", "283", "284"}))
        return flooringPhase;
    if (tradeCodeIsAnyOf(main, {"285", "286"}))
        return paintingPhase;
    if (main == QLatin1String("287"))
        return cleaningPhase;
    // Takes what the lines above left over of 27 and 28, such as 274 or 288. Moved further up, it
    // would swallow drywall, joinery, painting and cleaning.
    if (tradeCodeStartsWithAny(main, {"27", "28"}))
        return flooringPhase;
    if (main.startsWith(QLatin1String("3")))
        return equipmentPhase;
    if (main.startsWith(QLatin1String("4")))
        return outdoorPhase;
    // Reached by codes such as 210, 217 or those starting with 7 or 8; their trades end up in the
    // unplaced list.
    return std::nullopt;
}

std::optional<RoughPhase> RoughSchedule::byName(const QString& name)
{
    struct KeywordGroup {
        std::vector<const char*> keywords;
        std::optional<RoughPhase> phase;
    };
    // The order of the groups decides, not the position in the name. "Elektroplanung" meets
    // "planung" first and gets no phase, "Dachdecker" meets "dach" before "decke", and
    // "Baustelleneinrichtung" is preparation before "einrichtung" could make it equipment. A new
    // keyword therefore has to be checked against the groups above and below it.
    static const std::vector<KeywordGroup> groups = {
        {{"planung", "koordination", "architekt", "brandschutzpl"}, std::nullopt},
        {{"tiefbau", "baugrube", "erdarbeit", "kanalisation", "baustelleneinrichtung", "abbruch"}, preparationPhase},
        {{"baumeister", "rohbau", "beton", "mauer"}, shellPhase},
        {{"holzbau", "zimmer", "stahlbau"}, lightShellPhase},
        {{"fenster", "fassade", "spengler", "dach", "aussentür", "außentür", "verkleidung"}, envelopePhase},
        {{"elektro", "heizung", "lüftung", "lueftung", "sanitär", "sanitaer", "hlk", "kälte", "sprinkler"},
         installationPhase},
        {{"trockenbau", "gipser", "putz"}, drywallPhase},
        {{"unterlagsb", "estrich", "hohlb"}, screedPhase},
        {{"aufzug", "schreiner", "innentür", "tischler", "möbel", "metallbau", "schlosser", "elementw"}, joineryPhase},
        {{"boden", "belag", "beläge", "fliese", "parkett", "decke"}, flooringPhase},
        {{"maler", "anstrich"}, paintingPhase},
        {{"reinigung"}, cleaningPhase},
        {{"küche", "einrichtung"}, equipmentPhase},
        {{"garten", "umgebung", "landschaft"}, outdoorPhase},
    };
    const QString lower = name.toLower();
    for (const KeywordGroup& group : groups) {
        for (const char* keyword : group.keywords) {
            // Keywords must be written in lower case, as only the name is lowered. They are read
            // as UTF-8 because some contain umlauts.
            if (lower.contains(QString::fromUtf8(keyword)))
                return group.phase;
        }
    }
    return std::nullopt;
}

RoughScheduleResult RoughSchedule::build(const QStringList& buildings, const QString& projectId, const QDate& start,
                                         const QList<RoughTrade>& trades, const Options& options)
{
    RoughScheduleResult result;
    std::vector<PlannedTrade> registry = registerTrades(trades, result.unplaced);
    mergeGroups(registry);
    // Merged groups were appended at the end, so the order is made here. It also settles the G-
    // numbers: by phase, then by label.
    std::stable_sort(registry.begin(), registry.end(), [](const PlannedTrade& a, const PlannedTrade& b) {
        if (a.phase.number != b.phase.number)
            return a.phase.number < b.phase.number;
        return a.trade.label() < b.trade.label();
    });

    RoughPlanWriter writer(projectId, options, result);
    // This milestone is written even when no trade could be placed; the result then holds this
    // single task.
    const qsizetype constructionStart =
        writer.task(QStringLiteral("Baubeginn"), QString(), roughWholeSite, start, 0, QString(), true);

    // The preparation chain runs before every building.
    std::optional<qsizetype> lastPreparation;
    for (const PlannedTrade& planned : registry) {
        if (planned.phase.number != 0)
            continue;
        // Preparation trades run one after another, each from the workday after the previous one
        // ends. The first starts together with the milestone.
        const QDate taskStart = lastPreparation
                                    ? ScheduleCalculation::addWorkdays(writer.at(*lastPreparation).endDate, 1)
                                    : writer.at(constructionStart).startDate;
        const qsizetype task = writer.task(planned.title(), planned.trade.tradeName(), roughWholeSite, taskStart,
                                           planned.phase.workdays, planned.trade.company, false, planned.notes());
        if (lastPreparation)
            writer.depend(*lastPreparation, task, ScheduleRelation::finishStart);
        else
            writer.depend(constructionStart, task, ScheduleRelation::startStart);
        lastPreparation = task;
    }

    // The buildings hang on the last preparation task and start on the workday after it. Without
    // preparation they hang on the milestone and start on its day, which is why the relation
    // changes as well.
    const qsizetype anchor = lastPreparation.value_or(constructionStart);
    const QDate baseDate = lastPreparation ? ScheduleCalculation::addWorkdays(writer.at(anchor).endDate, 1)
                                           : writer.at(constructionStart).startDate;
    const ScheduleRelation anchorRelation =
        lastPreparation ? ScheduleRelation::finishStart : ScheduleRelation::startStart;
    std::vector<int> phaseNumbers;
    bool hasLightShell = false;
    for (const PlannedTrade& planned : registry) {
        // Collects each number once. Outdoor works are included, so a number can turn out to have
        // no task for a building.
        if (planned.phase.number > 0 &&
            std::find(phaseNumbers.begin(), phaseNumbers.end(), planned.phase.number) == phaseNumbers.end())
            phaseNumbers.push_back(planned.phase.number);
        hasLightShell = hasLightShell || planned.phase.number == 2;
    }
    std::sort(phaseNumbers.begin(), phaseNumbers.end());

    const QStringList plannedBuildings = buildings.isEmpty() ? QStringList{roughWholeSite} : buildings;
    QList<qsizetype> handovers;
    for (qsizetype i = 0; i < plannedBuildings.size(); ++i) {
        const QString& building = plannedBuildings.at(i);
        // With a takt of 10, the third building (i = 2) starts 20 workdays after the base date.
        // The same offset becomes the lag of its first dependencies, so dates and links agree; a
        // takt of 0 starts the buildings together.
        const qint64 offset = qint64(options.taktWorkdays) * i;
        const QDate buildingStart = ScheduleCalculation::addWorkdays(baseDate, offset);
        std::optional<qsizetype> predecessor;
        for (const int number : phaseNumbers) {
            // The phase's tasks run in parallel; each knows whether it is an installation.
            QList<std::pair<qsizetype, bool>> phaseTasks;
            // Later phases start from the previous phase in the same building. Buildings are tied
            // to each other only through the offset from the common anchor.
            const QDate phaseStart =
                predecessor ? ScheduleCalculation::addWorkdays(writer.at(*predecessor).endDate, 1) : buildingStart;
            for (const PlannedTrade& planned : registry) {
                if (planned.phase.number != number || planned.phase.siteWide)
                    continue;
                const qsizetype task =
                    writer.task(planned.title() + QStringLiteral(" · ") + building, planned.trade.tradeName(), building,
                                phaseStart, planned.phase.workdays, planned.trade.company, false, planned.notes());
                if (predecessor)
                    writer.depend(*predecessor, task, ScheduleRelation::finishStart);
                else
                    writer.depend(anchor, task, anchorRelation, offset);
                phaseTasks.append({task, planned.phase.name == installationsName});
            }
            // Happens when the number belongs only to site-wide trades. The predecessor then stays
            // that of the phase before.
            if (phaseTasks.isEmpty())
                continue;
            // Installations run beside the next phase instead of holding it up.
            const bool allInstallations =
                std::all_of(phaseTasks.begin(), phaseTasks.end(), [](const auto& t) { return t.second; });
            // With an envelope of 25 workdays and installations of 40, the envelope becomes the
            // predecessor and the next phase starts after 25. If a phase has installations alone,
            // they do hold it up. Either way at least one task qualifies, so `latest` is set when
            // the loop ends; of equal ends the first task stays.
            std::optional<qsizetype> latest;
            for (const auto& [task, installation] : phaseTasks) {
                if (installation && !allInstallations)
                    continue;
                if (!latest || writer.at(task).endDate > writer.at(*latest).endDate)
                    latest = task;
            }
            predecessor = latest;
            // The shell is complete after phase 2 if the plan has one, else after phase 1. The
            // milestone does not become the predecessor, so the next phase still follows the shell
            // task itself.
            if (number == 2 || (number == 1 && !hasLightShell)) {
                const qsizetype shellDone = writer.task(
                    QStringLiteral("Rohbau fertig · ") + building, QString(), building,
                    ScheduleCalculation::addWorkdays(writer.at(*predecessor).endDate, 1), 0, QString(), true);
                writer.depend(*predecessor, shellDone, ScheduleRelation::finishStart);
            }
        }
        // Without a predecessor no trade was planned inside the building, and it gets no handover.
        if (predecessor) {
            const qsizetype handover =
                writer.task(QStringLiteral("Übergabe · ") + building, QString(), building,
                            ScheduleCalculation::addWorkdays(writer.at(*predecessor).endDate, 1), 0, QString(), true);
            writer.depend(*predecessor, handover, ScheduleRelation::finishStart);
            handovers.append(handover);
        }
    }

    // Outdoor works end with the last handover.
    const std::optional<qsizetype> lastHandover = latestStarting(writer, handovers);
    // Without a handover the outdoor works hang on the last preparation task or the construction
    // start.
    const qsizetype outdoorAnchor = lastHandover.value_or(anchor);
    for (const PlannedTrade& planned : registry) {
        if (!planned.phase.siteWide || planned.phase.number <= 0)
            continue;
        // Counts back so that the last workday falls on the handover: 30 workdays step back 29.
        // The start below is held to no earlier than the plan's start, in which case the works end
        // after that day.
        const QDate earliest =
            ScheduleCalculation::addWorkdays(writer.at(outdoorAnchor).startDate, 1 - qint64(planned.phase.workdays));
        const qsizetype task =
            writer.task(planned.title(), planned.trade.tradeName(), roughWholeSite, std::max(earliest, start),
                        planned.phase.workdays, planned.trade.company, false, planned.notes());
        writer.depend(outdoorAnchor, task, ScheduleRelation::finishFinish);
    }

    // A single building's own handover already closes the plan. With several, the overall one
    // shares the day of the latest, which is set because the list is not empty.
    if (handovers.size() > 1) {
        const qsizetype overall = writer.task(QStringLiteral("Gesamtübergabe"), QString(), roughWholeSite,
                                              writer.at(*lastHandover).startDate, 0, QString(), true);
        writer.depend(*lastHandover, overall, ScheduleRelation::startStart);
    }
    return result;
}
