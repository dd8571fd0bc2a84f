/*
 * Turns the stored and the two legacy issue lists into what the issue centre shows: one merged
 * list, the places that pass the filter bar in sort order, and the key figures. compute() is the
 * full path: it takes merge keys and compact facts from a snapshot kept per thread, merges, then
 * counts, filters and sorts in one walk. sort(), compare(), passes() and figures() give the parts
 * singly and use the same keys and rules, so a change to a helper reaches both ways. The functions
 * at the end derive texts, colours and chips from a single issue.
 */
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

// The first factor is 64 bits wide so that the whole product is; 604,800,000,000 would overflow an
// int.
constexpr qint64 weekMicros = qint64(7) * 24 * 60 * 60 * 1000 * 1000;

// The source filter and sourceChip() both compare with this text, so they agree on what a document
// issue is.
const QString documentSource = QStringLiteral("document");

enum class Column { number, name, priority, status, responsible, deadline };

// An unknown or empty key is no error but sorts by number.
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
        // One character outside ASCII, such as "Ä", hands the whole text to Qt, because the loop
        // below shifts only A to Z.
        if (c.unicode() >= 0x80)
            return text.toLower();
        upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }
    // Nothing to change: the returned string shares its data with the argument and costs no
    // allocation.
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
    // Built on the first call and then kept, so the labels are sorted once and not for each key.
    static const std::array<int, 6> ranks = [] {
        const QList<ProjectIssueStatus>& all = allProjectIssueStatuses();
        std::vector<ProjectIssueStatus> order(all.begin(), all.end());
        std::sort(order.begin(), order.end(), [](ProjectIssueStatus a, ProjectIssueStatus b) {
            return statusLabel(a).compare(statusLabel(b)) < 0;
        });
        // Turns the sorted order round, from place to status into status to place: an order of
        // statuses 2, 0, 1 gives rank 0 to status 2, rank 1 to status 0 and rank 2 to status 1.
        // The enum values serve as indexes, so a new status needs a larger array here and in the
        // return type.
        std::array<int, 6> result{};
        for (size_t i = 0; i < order.size(); ++i)
            result[size_t(order[i])] = int(i);
        return result;
    }();
    return ranks;
}

// The text columns need QString keys made from the issue itself; the other columns get by with
// NumberKey and the facts.
bool isTextColumn(Column column)
{
    return column == Column::name || column == Column::responsible;
}

// What the list work reads of an issue, in 24 bytes: a redraw walks these instead of the issues
// (some 360 bytes each), which keeps a large list's walk in the caches.
struct IssueFacts {
    qint64 number = 0;
    qint64 due = 0; // microseconds since 1970, when hasDue
    ProjectIssueStatus status = ProjectIssueStatus::open;
    ProjectIssuePriority priority = ProjectIssuePriority::normal;
    bool hasDue = false;

    // Without a deadline due is 0, which is also a real moment in 1970, so readers must ask hasDue
    // first.
    explicit IssueFacts(const ProjectIssue& issue)
        : number(issue.number), due(issue.dueAt ? issue.dueAt->microsSinceEpoch() : 0), status(issue.status),
          priority(issue.priority), hasDue(issue.dueAt.has_value())
    {
    }
};

// Entry i describes issue i; the lookups by place rest on this.
std::vector<IssueFacts> factsOf(const QList<ProjectIssue>& issues)
{
    std::vector<IssueFacts> facts;
    facts.reserve(size_t(issues.size()));
    for (const ProjectIssue& issue : issues)
        facts.emplace_back(issue);
    return facts;
}

// The loaded lists' merge keys and the store's facts, made once per lists (and thread): every
// redraw of the shell computes the same lists again.
struct ListSnapshot {
    ProjectIssueMerge::MergeKeys keys;
    std::vector<IssueFacts> facts;
};

const ListSnapshot& snapshotOf(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument)
{
    // Each thread has its own snapshot, so no lock is needed. The returned reference shows new
    // contents once the same thread asks for other lists, so it should not be kept beyond one
    // computation.
    thread_local ListSnapshot last;
    if (!last.keys.isFor(store, legacyPlan, legacyDocument)) {
        // Keys and facts are replaced together; facts left from an older store would be read for
        // the wrong issues.
        last.keys = ProjectIssueMerge::MergeKeys(store, legacyPlan, legacyDocument);
        last.facts = factsOf(store);
    }
    return last;
}

// One issue's sort key for a column that orders by number.
struct NumberKey {
    Column column;
    qint64 noDeadline; // 1 January 9999, local

    explicit NumberKey(Column c)
        : column(c), noDeadline(c == Column::deadline ? ZarnDateTime::local(9999, 1, 1).microsSinceEpoch() : 0)
    {
    }

    qint64 operator()(const IssueFacts& facts) const
    {
        switch (column) {
        case Column::priority:
            // Ascending starts with the highest priority.
            return -qint64(facts.priority);
        case Column::status:
            return statusRanks()[size_t(facts.status)];
        case Column::deadline:
            return facts.hasDue ? facts.due : noDeadline;
        // Callers send the text columns to textKey() instead; the cases are listed to keep the
        // switch complete.
        case Column::number:
        case Column::name:
        case Column::responsible:
            break;
        }
        return facts.number;
    }
};

// One issue's sort key for a column that orders by text.
QString textKey(Column column, const ProjectIssue& issue)
{
    return lowered(column == Column::name ? issue.title : issue.responsible);
}

int compareKeys(qint64 a, qint64 b)
{
    // Compared and not subtracted: two deadlines one day apart differ by 86,400,000,000
    // microseconds, which does not fit the int result.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareKeys(const QString& a, const QString& b)
{
    // Orders by code units, so "ä" comes after "z".
    return a.compare(b);
}

// A key beside the place of its issue: the sort moves these small pairs, never reads an issue.
template <typename Key> struct Keyed {
    Key key;
    qsizetype position;
};

// The places of the issues that `take` lets through, stably sorted by `key` of the place.
template <typename Key, typename MakeKey, typename Take>
std::vector<qsizetype> sortedPositions(qsizetype count, bool ascending, MakeKey key, Take take)
{
    std::vector<Keyed<Key>> entries;
    entries.reserve(size_t(count));
    // take is asked once for each place, in rising order, and a key is made only for what it lets
    // through. compute() counts its figures inside take and depends on this.
    for (qsizetype i = 0; i < count; ++i)
        if (take(i))
            entries.push_back({key(i), i});
    // Descending turns the test round instead of reversing the result, so equal keys keep their
    // incoming order both ways: keys 5, 3, 5 give the places 1, 0, 2 ascending and 0, 2, 1
    // descending.
    const auto before = [ascending](const Keyed<Key>& a, const Keyed<Key>& b) {
        const int order = compareKeys(a.key, b.key);
        return ascending ? order < 0 : order > 0;
    };
    // The store's list comes in number order: the usual table is sorted already.
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::stable_sort(entries.begin(), entries.end(), before);
    std::vector<qsizetype> positions;
    positions.reserve(entries.size());
    for (const Keyed<Key>& entry : entries)
        positions.push_back(entry.position);
    return positions;
}

// `factsAt(i)` and `issueAt(i)` for i below `count`; `take(i)` says whether issue i is shown.
template <typename FactsAt, typename IssueAt, typename Take>
std::vector<qsizetype> sortedPositions(qsizetype count, const QString& sortColumn, bool ascending, FactsAt factsAt,
                                       IssueAt issueAt, Take take)
{
    const Column column = columnOf(sortColumn);
    // The column decides the key type once, before the walk, so the sort itself compares either
    // strings or integers without looking at the column again.
    if (isTextColumn(column))
        return sortedPositions<QString>(
            count, ascending, [&](qsizetype i) { return textKey(column, issueAt(i)); }, take);
    const NumberKey key(column);
    return sortedPositions<qint64>(
        count, ascending, [&](qsizetype i) { return key(factsAt(i)); }, take);
}

// The key figures, one issue at a time.
struct FigureCount {
    qint64 now;
    Figures figures;

    void add(const IssueFacts& facts)
    {
        ++figures.merged;
        if (isDone(facts.status))
            return;
        ++figures.open;
        // Measured against the moment, not the day: at 10:00 an issue due at 08:00 today already
        // counts. Done issues have left above and are not overdue.
        if (facts.hasDue && facts.due < now)
            ++figures.overdue;
    }

    Figures result() const
    {
        Figures done = figures;
        // Done is the rest and not counted on its own: 10 merged with 7 open leaves 3.
        done.done = done.merged - done.open;
        return done;
    }
};

// The needle must be in lower case already. The fields are joined by spaces, so a search can match
// across a border: "tür klemmt" finds a title ending in "Tür" whose description starts with
// "klemmt".
bool matchesSearch(const ProjectIssue& issue, const QString& needle)
{
    const QString text = issue.title + QLatin1Char(' ') + issue.description + QLatin1Char(' ') + issue.responsible +
                         QLatin1Char(' ') + issue.trade;
    return text.toLower().contains(needle);
}

QList<ProjectIssue> mergeWith(const ProjectIssueMerge::MergeKeys& lists, const QString& projectId,
                              ProjectIssueKind kind, const QString& search)
{
    // A search of blanks only becomes empty and then restricts nothing.
    const QString needle = search.trimmed().toLower();
    return ProjectIssueMerge::mergeByKey(lists, [&](const ProjectIssue& issue) {
        return issue.projectId == projectId && issue.kind == kind && (needle.isEmpty() || matchesSearch(issue, needle));
    });
}

// The filter bar's choices read once; an issue is then checked on its facts, and read itself only
// for the filters that need more (today's day, payload dates, source, basis).
class FilterPlan {
public:
    // The option texts become enum values here, so the checks for each issue compare no strings
    // for status, deadline and source. The week ends exactly 168 hours after the given instant,
    // not at the end of a day.
    FilterPlan(const Filters& filters, const Now& now)
        : m_status(choiceOf<Status>(statusOptions(), filters.status)), m_showDone(filters.showDone),
          m_deadline(choiceOf<Deadline>(deadlineOptions(), filters.deadline)),
          m_source(choiceOf<Source>(sourceOptions(), filters.source)),
          m_anyBasis(filters.basis == QStringLiteral("Alle Grundlagen")), m_basis(filters.basis),
          m_now(now.instant.microsSinceEpoch()), m_weekAhead(now.instant.addMicros(weekMicros).microsSinceEpoch()),
          m_today(now.today)
    {
    }

    bool passes(const IssueFacts& facts, const ProjectIssue& issue) const
    {
        const bool done = isDone(facts.status);
        // Done issues are hidden unless the switch is on or the status filter asks for them:
        // "Erledigt" shows them even with the switch off, while "Alle Status" does not.
        if (done && !m_showDone && m_status != Status::done)
            return false;
        // "Offen" means not done, so it lets through more than the status open alone.
        if ((m_status == Status::open && done) ||
            (m_status == Status::inProgress && facts.status != ProjectIssueStatus::inProgress) ||
            (m_status == Status::done && !done))
            return false;
        return passesDeadline(facts, issue, done) && passesSource(issue) && passesBasis(issue);
    }

private:
    // In the order of the filter bar's options.
    enum class Status { all, open, inProgress, done };
    // The value is the place in deadlineOptions(): "Überfällig" stands at 3 and becomes overdue. A
    // text moved in the list without the same move here would select another filter.
    enum class Deadline { all, today, nextWeek, overdue, none, followUp, final };
    enum class Source { all, plan, document, noLocation };

    // The place of `text` among a filter's options; the first ("Alle …") for an unknown text.
    template <typename Choice> static Choice choiceOf(const QStringList& options, const QString& text)
    {
        return Choice(std::max<qsizetype>(options.indexOf(text), 0));
    }

    bool passesDeadline(const IssueFacts& facts, const ProjectIssue& issue, bool done) const
    {
        switch (m_deadline) {
        case Deadline::overdue:
            // An issue due exactly now is not overdue yet; it belongs to the next seven days,
            // whose two ends are both included.
            return facts.hasDue && facts.due < m_now && !done;
        case Deadline::nextWeek:
            return facts.hasDue && facts.due >= m_now && facts.due <= m_weekAhead && !done;
        case Deadline::today:
            // hasDue must be tested first, as dueAt is read without a further check. The whole day
            // counts, so an issue due at 08:00 still matches at 10:00 and would match the overdue
            // filter as well.
            return facts.hasDue && issue.dueAt->date() == m_today && !done;
        case Deadline::none:
            // Unlike the cases above, this one and the two below do not exclude done issues; that
            // is left to the status check in passes().
            return !facts.hasDue;
        case Deadline::followUp:
            return payloadDate(issue, "followUpDueAt").has_value();
        case Deadline::final:
            return payloadDate(issue, "finalDueAt").has_value();
        case Deadline::all:
            break;
        }
        return true;
    }

    bool passesSource(const ProjectIssue& issue) const
    {
        switch (m_source) {
        case Source::plan:
            return issue.legacySource == ProjectIssueSources::plan;
        case Source::document:
            return issue.legacySource == documentSource;
        case Source::noLocation:
            // Looks at the locations alone, so an issue from a plan matches too when it has none.
            return issue.locations.isEmpty();
        case Source::all:
            break;
        }
        return true;
    }

    bool passesBasis(const ProjectIssue& issue) const
    {
        if (m_anyBasis)
            return true;
        const QString basis = deadlineBase(issue);
        // The contractual basis matches by its beginning, so "Vertraglich, 14 Tage" passes too.
        // Other choices need the exact text, and an unknown one does not fall back to showing all
        // as the other filters do.
        if (m_basis == QStringLiteral("Vertraglich"))
            return basis.startsWith(m_basis);
        return basis == m_basis;
    }

    Status m_status;
    bool m_showDone;
    Deadline m_deadline;
    Source m_source;
    bool m_anyBasis;
    const QString& m_basis; // the filters outlive the plan
    qint64 m_now;
    qint64 m_weekAhead;
    QDate m_today;
};

QString payloadText(const ordered_json& payload, const char* key)
{
    return ZarnJson::readText(payload, key).trimmed();
}

} // namespace

// The search text is not among the filters: it acts in the merge, so it changes the key figures,
// while the filter bar leaves them as they are.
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
    // The day is taken from the instant in local time: 23:30 UTC is already the next day in a zone
    // two hours ahead.
    return {instant, instant.toLocal().date()};
}

const QStringList& statusOptions()
{
    // FilterPlan turns the place of a text into its Status, "Erledigt" at 3 into done, so texts
    // and enum must change together.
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
    // No enum stands behind these texts: they are compared with the basis in the issue. "Alle
    // Grundlagen" and "Vertraglich" are also written out in FilterPlan and must stay the same
    // there.
    static const QStringList options = {QStringLiteral("Alle Grundlagen"), QStringLiteral("Vertraglich"),
                                        QStringLiteral("SIA 118"), QStringLiteral("ÖNORM B 2110"),
                                        QStringLiteral("VOB/B · DIN")};
    return options;
}

bool isDone(const ProjectIssue& issue)
{
    return isDone(issue.status);
}

QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take)
{
    // Goes past the thread's snapshot, so the lists remembered for compute() and merge() stay in
    // place.
    return ProjectIssueMerge::mergeByKey(store, legacyPlan, legacyDocument, take);
}

QList<ProjectIssue> merge(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                          const QList<ProjectIssue>& legacyDocument, const QString& projectId, ProjectIssueKind kind,
                          const QString& search)
{
    return mergeWith(snapshotOf(store, legacyPlan, legacyDocument).keys, projectId, kind, search);
}

// Uses the same keys as sort(). A result of 0 means equal keys, not equal issues.
int compare(const ProjectIssue& a, const ProjectIssue& b, const QString& sortColumn, bool ascending)
{
    const Column column = columnOf(sortColumn);
    int order = 0;
    if (isTextColumn(column)) {
        order = compareKeys(textKey(column, a), textKey(column, b));
    } else {
        const NumberKey key(column);
        order = compareKeys(key(IssueFacts(a)), key(IssueFacts(b)));
    }
    return ascending ? order : -order;
}

void sort(QList<ProjectIssue>& issues, const QString& sortColumn, bool ascending)
{
    // The text columns read the issues themselves.
    const std::vector<IssueFacts> facts =
        isTextColumn(columnOf(sortColumn)) ? std::vector<IssueFacts>() : factsOf(issues);
    // For a text column facts is empty; that is fine because the sort then calls only the second
    // accessor.
    const std::vector<qsizetype> positions = sortedPositions(
        issues.size(), sortColumn, ascending, [&](qsizetype i) -> const IssueFacts& { return facts[size_t(i)]; },
        [&](qsizetype i) -> const ProjectIssue& { return issues.at(i); }, [](qsizetype) { return true; });
    QList<ProjectIssue> sorted;
    sorted.reserve(issues.size());
    // Each place occurs exactly once, so no issue is moved twice, and the moves start only after
    // the keys have been made.
    for (qsizetype position : positions)
        sorted.append(std::move(issues[position]));
    issues = std::move(sorted);
}

void toggleSort(QString& sortColumn, bool& sortAscending, const QString& column)
{
    // A second choice of the same column turns the direction; another column starts ascending.
    // From number descending, choosing name twice gives name ascending, then name descending.
    if (sortColumn == column) {
        sortAscending = !sortAscending;
        return;
    }
    sortColumn = column;
    sortAscending = true;
}

bool passes(const ProjectIssue& issue, const Filters& filters, const Now& now)
{
    // Reads the filter choices anew on each call; for a whole list compute() makes one plan and
    // reuses it.
    return FilterPlan(filters, now).passes(IssueFacts(issue), issue);
}

Figures figures(const QList<ProjectIssue>& merged, const Now& now)
{
    FigureCount count{now.instant.microsSinceEpoch(), {}};
    for (const ProjectIssue& issue : merged)
        count.add(IssueFacts(issue));
    return count.result();
}

Result compute(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
               const QList<ProjectIssue>& legacyDocument, const QString& projectId, ProjectIssueKind kind,
               const QString& search, const Filters& filters, const Now& now)
{
    // The reference holds to the end because nothing below asks for another snapshot on this
    // thread.
    const ListSnapshot& snapshot = snapshotOf(store, legacyPlan, legacyDocument);
    Result result;
    result.merged = mergeWith(snapshot.keys, projectId, kind, search);
    // The merged list starts with the store's issues, whose facts are known, unless the store
    // repeats a key; the legacy issues after them are read here.
    const QList<ProjectIssue>& merged = result.merged;
    // With 200 store issues and 230 merged, places 0 to 199 use the snapshot and 200 to 229 use
    // added[0] to added[29]. This depends on the merge leaving store issue i at place i; with a
    // repeated key known is 0 and all facts are read afresh.
    const qsizetype known = snapshot.keys.repeated() ? 0 : store.size();
    std::vector<IssueFacts> added;
    added.reserve(size_t(merged.size() - known));
    for (qsizetype i = known; i < merged.size(); ++i)
        added.emplace_back(merged.at(i));
    // A plain pointer: the walk then finds the snapshot without asking for the thread's storage.
    const IssueFacts* const storeFacts = snapshot.facts.data();
    const auto factsAt = [&](qsizetype i) -> const IssueFacts& {
        return i < known ? storeFacts[i] : added[size_t(i - known)];
    };
    const auto issueAt = [&](qsizetype i) -> const ProjectIssue& { return merged.at(i); };
    // One walk counts the figures and filters; filtering first sorts only what is shown, and the
    // order is the same.
    const FilterPlan plan(filters, now);
    FigureCount count{now.instant.microsSinceEpoch(), {}};
    result.shown =
        sortedPositions(merged.size(), filters.sortColumn, filters.sortAscending, factsAt, issueAt, [&](qsizetype i) {
            const IssueFacts& facts = factsAt(i);
            // Counted before the filter is asked, so the figures cover the whole merged list and
            // not just what is shown.
            count.add(facts);
            return plan.passes(facts, issueAt(i));
        });
    result.figures = count.result();
    // Everything shown in the merged order: the same list, shared.
    qsizetype next = 0;
    // Equal size alone is not enough: the places 0, 2, 1 show everything but in another order, and
    // only 0, 1, 2 may share the list. result.shown stays filled in both cases.
    if (qsizetype(result.shown.size()) == merged.size() &&
        std::all_of(result.shown.begin(), result.shown.end(), [&next](qsizetype p) { return p == next++; })) {
        result.visible = VisibleIssues(result.merged);
        return result;
    }
    result.visible = VisibleIssues(result.merged, result.shown);
    return result;
}

QList<ProjectIssue> VisibleIssues::toList() const
{
    // Without a list of places everything is visible in merged order, so the list is handed out as
    // it is; otherwise the issues are copied in shown order.
    if (!m_shown)
        return m_all;
    QList<ProjectIssue> list;
    list.reserve(size());
    for (const ProjectIssue& issue : *this)
        list.append(issue);
    return list;
}

// Keeps only the keys that are still visible, so an issue hidden by a filter leaves the selection
// and does not return when the filter is lifted.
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

// An issue without a stored basis counts as having the form's default, and the basis filter finds
// it under that.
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

// Compares days, not moments: an issue due at 08:00 today is not overdue here until tomorrow,
// although the figures and the overdue filter count it from 08:00 on. The status is not looked at.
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
        // Only work in progress changes its tone with the deadline; an open issue is critical with
        // or without one.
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
    // Comes before the day count, so a done issue does not turn to the overdue colour however old
    // its date is.
    if (isDone(issue))
        return doneColor;
    const qint64 days = today.daysTo(date->date());
    if (days < 0)
        return overdueColor;
    // With today the 10th, the 9th gives -1 and is overdue, the 10th to the 17th are soon, and the
    // 18th is later.
    return days <= 7 ? soonColor : laterColor;
}

QString deadlineText(const QString& letter, const std::optional<ZarnDateTime>& date)
{
    return letter + QLatin1Char(' ') + (date ? ZarnFormat::date(*date) : QStringLiteral("–"));
}

// The recorded source goes before the locations: an issue from a plan keeps the plan chip even if
// one of its locations is in a model.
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
    // Only the first location is described; further ones do not appear in the text.
    const ProjectIssueLocation& location = issue.locations.first();
    QStringList parts;
    // Here the label is taken as the revision: number "A-101" with label "C" gives "A-101 · Rev
    // C".
    if (location.sourceType == QStringLiteral("plan")) {
        parts << payloadText(location.payload, "planNumber");
        if (!location.label.trimmed().isEmpty())
            parts << QStringLiteral("Rev ") + location.label.trimmed();
    } else if (!location.label.isEmpty()) {
        return location.label;
    } else {
        // Without a label the text is put together from the payload, as in "A-101 · Grundriss ·
        // Seite 3".
        parts << payloadText(location.payload, "planNumber") << payloadText(location.payload, "planTitle");
        if (location.pageNumber)
            parts << QStringLiteral("Seite ") + QString::number(*location.pageNumber);
    }
    // Missing parts go before the join, or a separator would stand beside nothing.
    parts.removeIf([](const QString& part) { return part.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(" · "));
}

QString roomText(const ProjectIssue& issue, const QMap<QString, QString>& roomLabels)
{
    for (const ProjectIssueLocation& location : issue.locations) {
        if (!location.roomId)
            continue;
        const QString label = roomLabels.value(*location.roomId);
        // A room without a known label does not end the search; a later location may still give
        // one.
        if (!label.isEmpty())
            return label;
    }
    return {};
}

QString changedText(const ProjectIssue& issue)
{
    // Stored times are UTC; the chip shows that day, not the local one.
    const QDate day = issue.updatedAt.toUtc().date();
    // Year, month and day are carried over as they are: a change at 23:30 UTC on 4 May shows 4
    // May, even where the local clock already says 5 May.
    return QStringLiteral("Geändert ") + ZarnFormat::date(ZarnDateTime::local(day.year(), day.month(), day.day()));
}

bool descriptionExpandable(const QString& description)
{
    // Exactly 70 UTF-16 units still count as short; 71 can be expanded.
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
