/*
 * Holds the choices behind the rough plan dialog and turns them into texts and a trial plan. The
 * constructor gathers the trades once; toggle and setStart change the building choice and the
 * start, and preview hands the current values to RoughSchedule::build. The resulting plan is not
 * stored: the caller keeps it and passes it back to unplacedText, summary or createdMessage. Which
 * trades count is decided by RoughSchedule::phaseOf, here as in the generator.
 */
#include "core/schedule/rough_plan_form.h"

#include "core/schedule/schedule_calculation.h"
#include "core/schedule/schedule_display.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>

RoughPlanForm::RoughPlanForm(const QList<ProjectCompany>& participants, const RoughPlanSource& source,
                             const QDate& today, bool planExists)
    : m_buildings(source.buildings), m_start(initialStart(today)), m_planExists(planExists)
{
    for (const ProjectCompany& participant : participants) {
        if (std::optional<RoughTrade> trade = directoryTrade(participant))
            m_trades.append(*trade);
    }
    // The directory's trades must come first: of two trades with the same key the generator keeps
    // the first one's name and phase, and a later one only fills in a missing company.
    m_trades.append(source.trades);
    m_selected = QSet<QString>(m_buildings.begin(), m_buildings.end());
}

QDate RoughPlanForm::initialStart(const QDate& today)
{
    // Days to the next Monday: Monday gives 7 % 7 = 0, Tuesday 6, Sunday 1. That Monday may itself
    // be no workday, hence the normalizing.
    return ScheduleCalculation::normalizeWorkday(today.addDays((8 - today.dayOfWeek()) % 7));
}

std::optional<RoughTrade> RoughPlanForm::directoryTrade(const ProjectCompany& participant)
{
    if (participant.role != ProjectCompanyRole::contractor || !participant.trade)
        return std::nullopt;
    const Trade& trade = *participant.trade;
    RoughTrade rough;
    rough.company = participant.company.name;
    rough.source = trade.name;
    if (!trade.code.isEmpty()) {
        rough.code = trade.code;
        rough.name = trade.name;
        return rough;
    }
    // The separator is optional: both "281.1 Bodenbelag" and "281.1 - Bodenbelag" give code 281.1
    // and name Bodenbelag. A name without leading digits is kept whole and the code stays empty.
    static const QRegularExpression coded(QStringLiteral("^(\\d{3}(?:\\.\\d{1,2})?)\\s*[-–·]?\\s*(.+)$"));
    const QString name = trade.name.trimmed();
    if (const QRegularExpressionMatch match = coded.match(name); match.hasMatch()) {
        rough.code = match.captured(1);
        rough.name = match.captured(2);
    } else {
        rough.name = trade.name;
    }
    return rough;
}

int RoughPlanForm::taktOf(const QString& text)
{
    bool number = false;
    const qlonglong value = text.trimmed().toLongLong(&number);
    if (!number)
        return 10;
    // Clamped while still 64 bits wide, so the cast cannot overflow: "500" gives 200 and "-5"
    // gives 0.
    return static_cast<int>(std::clamp<qlonglong>(value, 0, 200));
}

void RoughPlanForm::toggle(const QString& building)
{
    // remove() returns false when the building was not in the set, which is the case where it has
    // to be added.
    if (!m_selected.remove(building))
        m_selected.insert(building);
}

QStringList RoughPlanForm::selectedBuildings() const
{
    QStringList result;
    // Walks the list and not the set, because a QSet has no fixed order and the order decides each
    // building's takt offset.
    for (const QString& building : m_buildings) {
        if (m_selected.contains(building))
            result.append(building);
    }
    return result;
}

void RoughPlanForm::setStart(const QDate& day)
{
    if (day.isValid())
        m_start = ScheduleCalculation::normalizeWorkday(day);
}

QList<RoughPreviewLine> RoughPlanForm::previewLines() const
{
    // By phase number, then phase name.
    std::map<std::pair<int, QString>, QStringList> groups;
    QSet<QString> seen;
    for (const RoughTrade& trade : m_trades) {
        const std::optional<RoughPhase> phase = RoughSchedule::phaseOf(trade);
        if (!phase)
            continue;
        const QString label = trade.label();
        // Labels are compared without case and across the phases, so a repeated label shows once,
        // in the spelling and phase of its first trade.
        if (seen.contains(label.toLower()))
            continue;
        seen.insert(label.toLower());
        groups[{phase->number, phase->name}].append(label);
    }
    QList<RoughPreviewLine> lines;
    // The map's order is the order of the lines. Phases sharing a name but not a number stay
    // apart, so "Ausbau" can head several lines.
    for (auto& [key, labels] : groups) {
        std::sort(labels.begin(), labels.end(), [](const QString& a, const QString& b) { return a < b; });
        lines.append({key.second, labels.join(QStringLiteral(" · "))});
    }
    return lines;
}

RoughScheduleResult RoughPlanForm::preview() const
{
    return RoughSchedule::build(selectedBuildings(), QString(), m_start, m_trades);
}

QString RoughPlanForm::unplacedText(const RoughScheduleResult& preview) const
{
    if (preview.unplaced.isEmpty())
        return {};
    QStringList distinct = preview.unplaced;
    // The generator lists an unplaced trade again for each time it occurs, so repeats are dropped
    // here.
    distinct.removeDuplicates();
    return QStringLiteral("Ohne Bauphase (nicht eingeplant): ") + distinct.join(QStringLiteral(" · "));
}

bool RoughPlanForm::canCreate() const
{
    return std::any_of(m_trades.begin(), m_trades.end(),
                       [](const RoughTrade& trade) { return RoughSchedule::phaseOf(trade).has_value(); });
}

QString RoughPlanForm::summary(const RoughScheduleResult& preview) const
{
    if (!canCreate())
        return QStringLiteral("Keine Gewerke gefunden – zuerst unter Firmen & Gewerke Firmen mit Gewerk eintragen "
                              "oder Pläne in Gewerke-Ordnern einlesen.");
    QString text = QString::number(preview.tasks.size()) + QStringLiteral(" Vorgänge und Meilensteine");
    if (m_planExists)
        text += QStringLiteral(" · der bisherige Grobplan (G-…) wird ersetzt, eigene Vorgänge bleiben");
    return text;
}

QString RoughPlanForm::createdMessage(const RoughScheduleResult& plan, const QDate& start)
{
    // The latest end date among the tasks stands for the handover; without tasks it stays an
    // invalid date.
    QDate handover;
    for (const ScheduleTask& task : plan.tasks) {
        if (!handover.isValid() || task.endDate > handover)
            handover = task.endDate;
    }
    return QStringLiteral("Grobplan angelegt: ") + QString::number(plan.tasks.size()) +
           QStringLiteral(" Vorgänge · Baubeginn ") + ScheduleDisplay::dateText(start) +
           QStringLiteral(" · Übergabe ") + ScheduleDisplay::dateText(handover) +
           QStringLiteral(". Dauern bitte prüfen.");
}
