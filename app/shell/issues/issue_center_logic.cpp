#include "shell/issues/issue_center_logic.h"

#include "core/domain/project_issue_merge.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_clock.h"
#include "shell/issues/issue_form_values.h"
#include "shell/issues/shell_issue_center.h"

#include <algorithm>
#include <array>
#include <vector>

namespace IssueCenterLogic {

namespace {

constexpr qint64 weekMicros = qint64(7) * 24 * 60 * 60 * 1000 * 1000;

const QString documentSource = QStringLiteral("document");

enum class Column { number, name, priority, status, responsible, deadline };

Column columnOf(const QString& key)
{
    if (key == QStringLiteral("name"))
        return Column::name;
    if (key == QStringLiteral("priority"))
        return Column::priority;
    if (key == QStringLiteral("status"))
        return Column::status;
    if (key == QStringLiteral("responsible"))
        return Column::responsible;
    if (key == QStringLiteral("deadline"))
        return Column::deadline;
    return Column::number;
}

// Lower case by the full Unicode mapping; plain ASCII, the usual title, without the table walk.
QString lowered(const QString& text)
{
    bool upper = false;
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return text.toLower();
        upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }
    if (!upper)
        return text;
    QString result = text;
    for (QChar& c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return result;
}

// The place of each status when the German labels are ordered by code units.
const std::array<int, 6>& statusRanks()
{
    static const std::array<int, 6> ranks = [] {
        const QList<ProjectIssueStatus>& all = allProjectIssueStatuses();
        std::vector<ProjectIssueStatus> order(all.begin(), all.end());
        std::sort(order.begin(), order.end(), [](ProjectIssueStatus a, ProjectIssueStatus b) {
            return statusLabel(a).compare(statusLabel(b)) < 0;
        });
        std::array<int, 6> result{};
        for (size_t i = 0; i < order.size(); ++i)
            result[size_t(order[i])] = int(i);
        return result;
    }();
    return ranks;
}

// One issue's sort key for one column: a number, or a text for the text columns.
struct SortKey {
    qint64 number = 0;
    QString text;
};

struct KeyMaker {
    Column column;
    qint64 noDeadline; // 1 January 9999, local

    explicit KeyMaker(Column c)
        : column(c), noDeadline(c == Column::deadline ? ZarnDateTime::local(9999, 1, 1).microsSinceEpoch() : 0)
    {
    }

    SortKey operator()(const ProjectIssue& issue) const
    {
        switch (column) {
        case Column::number:
            return {issue.number, {}};
        case Column::name:
            return {0, lowered(issue.title)};
        case Column::priority:
            // Ascending starts with the highest priority.
            return {-qint64(issue.priority), {}};
        case Column::status:
            return {statusRanks()[size_t(issue.status)], {}};
        case Column::responsible:
            return {0, lowered(issue.responsible)};
        case Column::deadline:
            return {issue.dueAt ? issue.dueAt->microsSinceEpoch() : noDeadline, {}};
        }
        return {};
    }

    int compare(const SortKey& a, const SortKey& b) const
    {
        if (column == Column::name || column == Column::responsible)
            return a.text.compare(b.text);
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    }
};

// The positions of `issues` (those `take` lets through) in sorted order; each key is made once.
template <typename Take>
std::vector<qsizetype> sortedPositions(const QList<ProjectIssue>& issues, const QString& sortColumn, bool ascending,
                                       Take take)
{
    const KeyMaker maker(columnOf(sortColumn));
    std::vector<qsizetype> positions;
    positions.reserve(size_t(issues.size()));
    std::vector<SortKey> keys(size_t(issues.size()));
    for (qsizetype i = 0; i < issues.size(); ++i) {
        if (!take(issues.at(i)))
            continue;
        keys[size_t(i)] = maker(issues.at(i));
        positions.push_back(i);
    }
    std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
        const int order = maker.compare(keys[size_t(a)], keys[size_t(b)]);
        return ascending ? order < 0 : order > 0;
    });
    return positions;
}

bool matchesSearch(const ProjectIssue& issue, const QString& needle)
{
    const QString text = issue.title + QLatin1Char(' ') + issue.description + QLatin1Char(' ') + issue.responsible +
                         QLatin1Char(' ') + issue.trade;
    return text.toLower().contains(needle);
}

bool passesDeadline(const ProjectIssue& issue, const QString& filter, const Now& now, bool done)
{
    if (filter == QStringLiteral("Überfällig"))
        return issue.dueAt && *issue.dueAt < now.instant && !done;
    if (filter == QStringLiteral("Nächste 7 Tage"))
        return issue.dueAt && !(*issue.dueAt < now.instant) && !(*issue.dueAt > now.instant.addMicros(weekMicros)) &&
               !done;
    if (filter == QStringLiteral("Heute fällig"))
        return issue.dueAt && issue.dueAt->date() == now.today && !done;
    if (filter == QStringLiteral("Ohne Frist"))
        return !issue.dueAt;
    if (filter == QStringLiteral("Nachfrist aktiv"))
        return payloadDate(issue, "followUpDueAt").has_value();
    if (filter == QStringLiteral("Letzte Frist aktiv"))
        return payloadDate(issue, "finalDueAt").has_value();
    return true;
}

bool passesSource(const ProjectIssue& issue, const QString& filter)
{
    if (filter == QStringLiteral("Plan"))
        return issue.legacySource == ProjectIssueSources::plan;
    if (filter == QStringLiteral("Dokument"))
        return issue.legacySource == documentSource;
    if (filter == QStringLiteral("Ohne Fundstelle"))
        return issue.locations.isEmpty();
    return true;
}

bool passesBasis(const ProjectIssue& issue, const QString& filter)
{
    if (filter == QStringLiteral("Alle Grundlagen"))
        return true;
    const QString basis = deadlineBase(issue);
    if (filter == QStringLiteral("Vertraglich"))
        return basis.startsWith(filter);
    return basis == filter;
}

QString payloadText(const ordered_json& payload, const char* key)
{
    return ZarnJson::readText(payload, key).trimmed();
}

} // namespace

Filters Filters::of(const ShellIssueCenterState& state)
{
    Filters filters;
    filters.status = state.issueStatusFilter;
    filters.deadline = state.issueDeadlineFilter;
    filters.source = state.issueSourceFilter;
    filters.basis = state.issueBasisFilter;
    filters.showDone = state.showDoneIssues;
    filters.sortColumn = state.issueSortColumn;
    filters.sortAscending = state.issueSortAscending;
    return filters;
}

Now Now::read()
{
    return {ZarnClock::nowUtc(), ZarnClock::today()};
}

Now Now::at(const ZarnDateTime& instant)
{
    return {instant, instant.toLocal().date()};
}

const QStringList& statusOptions()
{
    static const QStringList options = {QStringLiteral("Alle Status"), QStringLiteral("Offen"),
                                        QStringLiteral("In Bearbeitung"), QStringLiteral("Erledigt")};
    return options;
}

const QStringList& deadlineOptions()
{
    static const QStringList options = {QStringLiteral("Alle Fristen"),      QStringLiteral("Heute fällig"),
                                        QStringLiteral("Nächste 7 Tage"),    QStringLiteral("Überfällig"),
                                        QStringLiteral("Ohne Frist"),        QStringLiteral("Nachfrist aktiv"),
                                        QStringLiteral("Letzte Frist aktiv")};
    return options;
}

const QStringList& sourceOptions()
{
    static const QStringList options = {QStringLiteral("Alle Quellen"), QStringLiteral("Plan"),
                                        QStringLiteral("Dokument"), QStringLiteral("Ohne Fundstelle")};
    return options;
}

const QStringList& basisOptions()
{
    static const QStringList options = {QStringLiteral("Alle Grundlagen"), QStringLiteral("Vertraglich"),
                                        QStringLiteral("SIA 118"), QStringLiteral("ÖNORM B 2110"),
                                        QStringLiteral("VOB/B · DIN")};
    return options;
}

bool isDone(ProjectIssueStatus status)
{
    return isFinished(status);
}

bool isDone(const ProjectIssue& issue)
{
    return isDone(issue.status);
}

QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take)
{
    return ProjectIssueMerge::mergeByKey(store, legacyPlan, legacyDocument, take);
}

QList<ProjectIssue> merge(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                          const QList<ProjectIssue>& legacyDocument, const QString& projectId, ProjectIssueKind kind,
                          const QString& search)
{
    const QString needle = search.trimmed().toLower();
    return mergeByKey(store, legacyPlan, legacyDocument, [&](const ProjectIssue& issue) {
        return issue.projectId == projectId && issue.kind == kind && (needle.isEmpty() || matchesSearch(issue, needle));
    });
}

int compare(const ProjectIssue& a, const ProjectIssue& b, const QString& sortColumn, bool ascending)
{
    const KeyMaker maker(columnOf(sortColumn));
    const int order = maker.compare(maker(a), maker(b));
    return ascending ? order : -order;
}

void sort(QList<ProjectIssue>& issues, const QString& sortColumn, bool ascending)
{
    const std::vector<qsizetype> positions =
        sortedPositions(issues, sortColumn, ascending, [](const ProjectIssue&) { return true; });
    QList<ProjectIssue> sorted;
    sorted.reserve(issues.size());
    for (qsizetype position : positions)
        sorted.append(std::move(issues[position]));
    issues = std::move(sorted);
}

void toggleSort(QString& sortColumn, bool& sortAscending, const QString& column)
{
    if (sortColumn == column) {
        sortAscending = !sortAscending;
        return;
    }
    sortColumn = column;
    sortAscending = true;
}

bool passes(const ProjectIssue& issue, const Filters& filters, const Now& now)
{
    const bool done = isDone(issue);
    const bool doneFilter = filters.status == QStringLiteral("Erledigt");
    if (done && !filters.showDone && !doneFilter)
        return false;
    if (filters.status == QStringLiteral("Offen") && done)
        return false;
    if (filters.status == QStringLiteral("In Bearbeitung") && issue.status != ProjectIssueStatus::inProgress)
        return false;
    if (doneFilter && !done)
        return false;
    return passesDeadline(issue, filters.deadline, now, done) && passesSource(issue, filters.source) &&
           passesBasis(issue, filters.basis);
}

Figures figures(const QList<ProjectIssue>& merged, const Now& now)
{
    Figures result;
    result.merged = int(merged.size());
    for (const ProjectIssue& issue : merged) {
        if (isDone(issue))
            continue;
        ++result.open;
        if (issue.dueAt && *issue.dueAt < now.instant)
            ++result.overdue;
    }
    result.done = result.merged - result.open;
    return result;
}

Result compute(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
               const QList<ProjectIssue>& legacyDocument, const QString& projectId, ProjectIssueKind kind,
               const QString& search, const Filters& filters, const Now& now)
{
    Result result;
    result.merged = merge(store, legacyPlan, legacyDocument, projectId, kind, search);
    result.figures = figures(result.merged, now);
    // Filtering first sorts only what is shown; the order is the same.
    result.shown = sortedPositions(result.merged, filters.sortColumn, filters.sortAscending,
                                   [&](const ProjectIssue& issue) { return passes(issue, filters, now); });
    // Everything shown in the merged order: the same list, shared.
    qsizetype next = 0;
    if (qsizetype(result.shown.size()) == result.merged.size() &&
        std::all_of(result.shown.begin(), result.shown.end(), [&next](qsizetype p) { return p == next++; })) {
        result.visible = VisibleIssues(result.merged);
        return result;
    }
    result.visible = VisibleIssues(result.merged, result.shown);
    return result;
}

QList<ProjectIssue> VisibleIssues::toList() const
{
    if (!m_shown)
        return m_all;
    QList<ProjectIssue> list;
    list.reserve(size());
    for (const ProjectIssue& issue : *this)
        list.append(issue);
    return list;
}

QSet<QString> pruneSelection(const QSet<QString>& selected, const VisibleIssues& visible)
{
    QSet<QString> kept;
    if (selected.isEmpty())
        return kept;
    for (const ProjectIssue& issue : visible) {
        const QString key = ProjectIssueMerge::selectionKey(issue);
        if (selected.contains(key))
            kept.insert(key);
    }
    return kept;
}

QString deadlineBase(const ProjectIssue& issue)
{
    return ZarnJson::readOptString(issue.payload, "deadlineBase").value_or(IssueFormValues::defaultDeadlineBase());
}

std::optional<ZarnDateTime> payloadDate(const ProjectIssue& issue, const char* key)
{
    const std::optional<QString> text = ZarnJson::readOptText(issue.payload, key);
    if (!text)
        return std::nullopt;
    return ZarnDateTime::parse(text->trimmed());
}

bool isOverdue(const ProjectIssue& issue, const QDate& today)
{
    return issue.dueAt && issue.dueAt->date() < today;
}

ZarnTone tone(const ProjectIssue& issue, const QDate& today)
{
    switch (issue.status) {
    case ProjectIssueStatus::open:
        return ZarnTone::critical;
    case ProjectIssueStatus::inProgress:
        return isOverdue(issue, today) ? ZarnTone::critical : ZarnTone::warning;
    case ProjectIssueStatus::review:
        return ZarnTone::info;
    case ProjectIssueStatus::waiting:
        return ZarnTone::neutral;
    case ProjectIssueStatus::done:
    case ProjectIssueStatus::closed:
        return ZarnTone::success;
    }
    return ZarnTone::neutral;
}

QColor deadlineColor(const ProjectIssue& issue, const std::optional<ZarnDateTime>& date, const QDate& today,
                     const QColor& muted)
{
    if (!date)
        return muted;
    if (isDone(issue))
        return doneColor;
    const qint64 days = today.daysTo(date->date());
    if (days < 0)
        return overdueColor;
    return days <= 7 ? soonColor : laterColor;
}

QString deadlineText(const QString& letter, const std::optional<ZarnDateTime>& date)
{
    return letter + QLatin1Char(' ') + (date ? ZarnFormat::date(*date) : QStringLiteral("–"));
}

SourceChip sourceChip(const ProjectIssue& issue)
{
    if (issue.legacySource == ProjectIssueSources::plan)
        return SourceChip::plan;
    if (issue.legacySource == documentSource)
        return SourceChip::document;
    const bool model = std::any_of(issue.locations.begin(), issue.locations.end(),
                                   [](const ProjectIssueLocation& l) { return l.sourceType == QStringLiteral("bim"); });
    return model ? SourceChip::model : SourceChip::free;
}

QString sourceChipLabel(SourceChip chip)
{
    switch (chip) {
    case SourceChip::plan:
        return QStringLiteral("Plan");
    case SourceChip::document:
        return QStringLiteral("Dokument");
    case SourceChip::model:
        return QStringLiteral("Modell");
    case SourceChip::free:
        return QStringLiteral("Frei");
    }
    return {};
}

QString locationText(const ProjectIssue& issue)
{
    if (issue.locations.isEmpty())
        return {};
    const ProjectIssueLocation& location = issue.locations.first();
    QStringList parts;
    if (location.sourceType == QStringLiteral("plan")) {
        parts << payloadText(location.payload, "planNumber");
        if (!location.label.trimmed().isEmpty())
            parts << QStringLiteral("Rev ") + location.label.trimmed();
    } else if (!location.label.isEmpty()) {
        return location.label;
    } else {
        parts << payloadText(location.payload, "planNumber") << payloadText(location.payload, "planTitle");
        if (location.pageNumber)
            parts << QStringLiteral("Seite ") + QString::number(*location.pageNumber);
    }
    parts.removeIf([](const QString& part) { return part.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(" · "));
}

QString roomText(const ProjectIssue& issue, const QMap<QString, QString>& roomLabels)
{
    for (const ProjectIssueLocation& location : issue.locations) {
        if (!location.roomId)
            continue;
        const QString label = roomLabels.value(*location.roomId);
        if (!label.isEmpty())
            return label;
    }
    return {};
}

QString changedText(const ProjectIssue& issue)
{
    // Stored times are UTC; the chip shows that day, not the local one.
    const QDate day = issue.updatedAt.toUtc().date();
    return QStringLiteral("Geändert ") + ZarnFormat::date(ZarnDateTime::local(day.year(), day.month(), day.day()));
}

bool descriptionExpandable(const QString& description)
{
    return description.size() > 70;
}

QColor kindColor(ProjectIssueKind kind)
{
    switch (kind) {
    case ProjectIssueKind::task:
        return taskColor;
    case ProjectIssueKind::defect:
        return defectColor;
    case ProjectIssueKind::rfi:
        return rfiColor;
    }
    return taskColor;
}

} // namespace IssueCenterLogic
