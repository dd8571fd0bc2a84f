#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/zarn_status.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct ShellIssueCenterState;

// The issue center's list work without widgets: merge of the store's list with the legacy lists,
// sort, filters, key figures, selection pruning and the texts and colours of a row. It runs on
// every redraw of the shell, so it reads "now" once per call and copies nothing it need not.
namespace IssueCenterLogic {

// The choices of the filter bar and the sort header (ShellIssueCenterState holds the same).
struct Filters {
    QString status = QStringLiteral("Alle Status");
    QString deadline = QStringLiteral("Alle Fristen");
    QString source = QStringLiteral("Alle Quellen");
    QString basis = QStringLiteral("Alle Grundlagen");
    bool showDone = false;
    QString sortColumn = QStringLiteral("number");
    bool sortAscending = true;

    static Filters of(const ShellIssueCenterState& state);
};

// "now" read once: the instant and the local calendar day.
struct Now {
    ZarnDateTime instant;
    QDate today;
    static Now read(); // from ZarnClock
    static Now at(const ZarnDateTime& instant);
};

struct Figures {
    int merged = 0;  // merged list, search applied, filters not
    int open = 0;    // not done
    int overdue = 0; // not done, dueAt before now (instants)
    int done = 0;    // merged − open
};

// The shown issues in table order: places in one shared list, so a refresh copies no issue.
class VisibleIssues {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ProjectIssue;
        using difference_type = qsizetype;
        using pointer = const ProjectIssue*;
        using reference = const ProjectIssue&;

        const_iterator(const VisibleIssues* issues, qsizetype index) : m_issues(issues), m_index(index) {}
        reference operator*() const { return m_issues->at(m_index); }
        pointer operator->() const { return &m_issues->at(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

    private:
        const VisibleIssues* m_issues;
        qsizetype m_index;
    };

    VisibleIssues() = default;
    // Every issue of the list, in its order.
    VisibleIssues(QList<ProjectIssue> issues) : m_all(std::move(issues)) {}
    VisibleIssues(std::initializer_list<ProjectIssue> issues) : m_all(issues) {}
    // The issues of `all` at `shown`, in that order.
    VisibleIssues(QList<ProjectIssue> all, std::vector<qsizetype> shown)
        : m_all(std::move(all)), m_shown(std::make_shared<const std::vector<qsizetype>>(std::move(shown)))
    {
    }

    qsizetype size() const { return m_shown ? qsizetype(m_shown->size()) : m_all.size(); }
    bool isEmpty() const { return size() == 0; }
    const ProjectIssue& at(qsizetype index) const
    {
        return m_shown ? m_all.at((*m_shown)[size_t(index)]) : m_all.at(index);
    }
    const ProjectIssue& operator[](qsizetype index) const { return at(index); }
    const ProjectIssue& first() const { return at(0); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    QList<ProjectIssue> toList() const;

private:
    QList<ProjectIssue> m_all;
    std::shared_ptr<const std::vector<qsizetype>> m_shown; // none: all of m_all in order
};

struct Result {
    QList<ProjectIssue> merged;   // store first, then legacy plan, then legacy document issues
    VisibleIssues visible;        // sorted and filtered
    std::vector<qsizetype> shown; // the place in `merged` of each visible issue
    Figures figures;
};

// The status, deadline, source and basis options in the filter bar's order.
const QStringList& statusOptions();
const QStringList& deadlineOptions();
const QStringList& sourceOptions();
const QStringList& basisOptions();

// Done or closed.
inline bool isDone(ProjectIssueStatus status)
{
    return isFinished(status);
}
bool isDone(const ProjectIssue& issue);

// ProjectIssueMerge::mergeByKey.
QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take = {});

// By selection key, in insertion order; the store's copy wins. Legacy issues are taken only when
// they belong to `projectId` and `kind` and, with a non-blank search, when title, description,
// responsible and trade (lower-cased, blank-joined) contain the lower-cased trimmed search.
QList<ProjectIssue> merge(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                          const QList<ProjectIssue>& legacyDocument, const QString& projectId, ProjectIssueKind kind,
                          const QString& search);

// < 0, 0, > 0 by the sort column; negated when descending. Texts compare by UTF-16 code units; no
// deadline counts as 1 January 9999, local.
int compare(const ProjectIssue& a, const ProjectIssue& b, const QString& sortColumn, bool ascending);
void sort(QList<ProjectIssue>& issues, const QString& sortColumn, bool ascending);
// The new sort column and direction after a click on `column`'s header.
void toggleSort(QString& sortColumn, bool& sortAscending, const QString& column);

bool passes(const ProjectIssue& issue, const Filters& filters, const Now& now);
Figures figures(const QList<ProjectIssue>& merged, const Now& now);

// Merge, sort, filter and figures in one go.
Result compute(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
               const QList<ProjectIssue>& legacyDocument, const QString& projectId, ProjectIssueKind kind,
               const QString& search, const Filters& filters, const Now& now);

// The keys of `selected` that name a visible issue.
QSet<QString> pruneSelection(const QSet<QString>& selected, const VisibleIssues& visible);

// ---- one row

// The payload's "deadlineBase", "Vertraglich / manuell" when absent.
QString deadlineBase(const ProjectIssue& issue);
// A payload date ("followUpDueAt", "finalDueAt"); none when absent or not a date.
std::optional<ZarnDateTime> payloadDate(const ProjectIssue& issue, const char* key);

// The calendar day of dueAt (its own year, month, day) before today; status plays no part.
bool isOverdue(const ProjectIssue& issue, const QDate& today);
ZarnTone tone(const ProjectIssue& issue, const QDate& today);
// Muted without a date, green for a done issue, else red before today, orange up to 7 days, blue.
QColor deadlineColor(const ProjectIssue& issue, const std::optional<ZarnDateTime>& date, const QDate& today,
                     const QColor& muted);
// "H 05.03.2025" or "H –".
QString deadlineText(const QString& letter, const std::optional<ZarnDateTime>& date);

enum class SourceChip { plan, document, model, free };
SourceChip sourceChip(const ProjectIssue& issue);
// "Plan", "Dokument", "Modell", "Frei".
QString sourceChipLabel(SourceChip chip);
// From the first location only; empty without one.
QString locationText(const ProjectIssue& issue);
// The first non-empty label of a location's room.
QString roomText(const ProjectIssue& issue, const QMap<QString, QString>& roomLabels);
// "Geändert 05.03.2025" from the stored UTC time, not converted.
QString changedText(const ProjectIssue& issue);
// The description's expand button is offered above 70 characters.
bool descriptionExpandable(const QString& description);

// Fixed colours of the issue center.
inline const QColor taskColor{0x08, 0x75, 0xD1};
inline const QColor defectColor{0xD9, 0x4A, 0x4A};
inline const QColor rfiColor{0xE5, 0xA3, 0x23};
inline const QColor doneColor{0x27, 0x94, 0x5B};
inline const QColor overdueColor{0xD9, 0x4A, 0x4A};
inline const QColor soonColor{0xE3, 0x8B, 0x19};
inline const QColor laterColor{0x19, 0x76, 0xD2};
QColor kindColor(ProjectIssueKind kind);

} // namespace IssueCenterLogic
