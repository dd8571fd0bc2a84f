#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"

#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

// What an issue kind shows in the issue forms: colour, title icon and its words.
struct IssueKindLook {
    QRgb color = 0;
    QString icon;             // symbol name for ZarnIcons
    QString word;             // "Mangel" in "Mangel erstellen"
    QString mainDeadlineWord; // "Behebung bis" after "Hauptfrist · "
    QString completionLabel;  // "Behoben am"
};

// The typed values of an issue form, as text, before they are read.
struct IssueFormInput {
    QString title;
    QString description;
    QString responsible;
    QString company;
    QString trade;
    QString dueDate;
    QString followUpDate;
    QString finalDate;
    QString completionDate;
    QString discoveryDate;
    QString deadlineBase;
    ProjectIssueStatus status = ProjectIssueStatus::open;
    ProjectIssuePriority priority = ProjectIssuePriority::normal;
};

// The widget-free pieces of the issue forms (the issue dialog and the bulk edit): choices, kind
// looks, typed dates and the payload they write.
class ZARN_APP_EXPORT IssueFormValues {
public:
    // "Vertraglich / manuell", "SIA 118", "ÖNORM B 2110", "VOB/B · DIN", "Keine Grundlage".
    static const QStringList& deadlineBases();
    static QString defaultDeadlineBase();
    static QString siaBase();
    // The stored "deadlineBase" when it is one of the bases, else the default.
    static QString deadlineBaseOf(const ordered_json& payload);

    // 5 defect, 6 RFI, every other module a task.
    static ProjectIssueKind kindForModule(int moduleIndex);
    static IssueKindLook kindLook(ProjectIssueKind kind);

    static QString dateHint();
    // A typed date: D.M.YYYY or ISO-8601 (a time part allowed), read in local time; blank or not
    // a date → none.
    static std::optional<ZarnDateTime> readDate(const QString& text);
    // Why the issue dialog cannot take the form's dates: each filled date field that is no date,
    // by its label; empty when all can be read.
    static QString unreadableDates(const IssueFormInput& input, const IssueKindLook& look);
    // Local ISO-8601 without a zone, "2024-11-14T00:00:00.000".
    static QString writeDate(const ZarnDateTime& time);
    // The text before "T" of an ISO-8601 text (the field's form of a stored date).
    static QString datePart(const QString& isoText);
    static QString datePart(const std::optional<ZarnDateTime>& time);

    // The calendar day 60 days after the discovery, at local midnight.
    static ZarnDateTime siaNoticeDate(const ZarnDateTime& discovery);
    // "SIA-Rügefrist: 2024-11-14 (60 Tage ab Entdeckung; …)" when the basis is "SIA 118" and
    // the discovery text is a date; else empty.
    static QString siaNoticeLine(const QString& deadlineBase, const QString& discoveryText);

    // The form's fields filled from an issue (empty for a new one).
    static IssueFormInput fromIssue(const std::optional<ProjectIssue>& issue);
    // The stored payload with the form's keys written over it: "company" and "deadlineBase"
    // always, each date only when its field holds one, the completion dates as
    // ProjectIssueCompletion writes them for the stored issue (a new one: `stored` is its payload).
    static ordered_json payload(const ProjectIssue& stored, const IssueFormInput& input);
    static ordered_json payload(const ordered_json& stored, const IssueFormInput& input);
};
