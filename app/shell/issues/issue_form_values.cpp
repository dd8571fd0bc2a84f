#include "shell/issues/issue_form_values.h"

#include "core/util/zarn_clock.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

const QString siaBasis = QStringLiteral("SIA 118");

void writeWhenDate(ordered_json& payload, const char* key, const QString& text)
{
    if (const std::optional<ZarnDateTime> date = IssueFormValues::readDate(text))
        payload[key] = ZarnJson::toStd(IssueFormValues::writeDate(*date));
}

// The parser lets out-of-range fields carry over ("2024-02-30" is 1 March); a typed date must
// name a real day and time, or it is no date.
bool fieldsInRange(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[T ](\\d{2}):?(\\d{2})(?::?(\\d{2}))?)?"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return true;
    if (!QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()).isValid())
        return false;
    if (match.captured(4).isEmpty())
        return true;
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    return QTime(match.captured(4).toInt(), match.captured(5).toInt(), second).isValid();
}

} // namespace

const QStringList& IssueFormValues::deadlineBases()
{
    static const QStringList bases = {QStringLiteral("Vertraglich / manuell"), siaBasis, QStringLiteral("ÖNORM B 2110"),
                                      QStringLiteral("VOB/B · DIN"), QStringLiteral("Keine Grundlage")};
    return bases;
}

QString IssueFormValues::defaultDeadlineBase()
{
    return deadlineBases().first();
}

QString IssueFormValues::siaBase()
{
    return siaBasis;
}

QString IssueFormValues::deadlineBaseOf(const ordered_json& payload)
{
    const std::optional<QString> stored = ZarnJson::readOptString(payload, "deadlineBase");
    return stored && deadlineBases().contains(*stored) ? *stored : defaultDeadlineBase();
}

ProjectIssueKind IssueFormValues::kindForModule(int moduleIndex)
{
    if (moduleIndex == 5)
        return ProjectIssueKind::defect;
    if (moduleIndex == 6)
        return ProjectIssueKind::rfi;
    return ProjectIssueKind::task;
}

IssueKindLook IssueFormValues::kindLook(ProjectIssueKind kind)
{
    switch (kind) {
    case ProjectIssueKind::task:
        return {0xFF0875D1, QStringLiteral("task_alt"), QStringLiteral("Aufgabe"), QStringLiteral("Erledigung bis"),
                QStringLiteral("Erledigt am")};
    case ProjectIssueKind::defect:
        return {0xFFD94A4A, QStringLiteral("warning"), QStringLiteral("Mangel"), QStringLiteral("Behebung bis"),
                QStringLiteral("Behoben am")};
    case ProjectIssueKind::rfi:
        return {0xFFE5A323, QStringLiteral("question_answer"), QStringLiteral("RFI"), QStringLiteral("Antwort bis"),
                QStringLiteral("Beantwortet am")};
    }
    return {};
}

QString IssueFormValues::dateHint()
{
    return QStringLiteral("JJJJ-MM-TT");
}

std::optional<ZarnDateTime> IssueFormValues::readDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(trimmed);
    if (!parsed || !fieldsInRange(trimmed))
        return std::nullopt;
    return parsed->toLocal();
}

QString IssueFormValues::writeDate(const ZarnDateTime& time)
{
    return time.toLocal().toIso8601();
}

QString IssueFormValues::nowUtcText()
{
    return ZarnClock::nowUtc().toIso8601();
}

QString IssueFormValues::datePart(const QString& isoText)
{
    return isoText.section(QLatin1Char('T'), 0, 0);
}

QString IssueFormValues::datePart(const std::optional<ZarnDateTime>& time)
{
    // A time stored in UTC ("completedAt", "resolvedAt" of a quick completion) shows its local day.
    return time ? datePart(time->toLocal().toIso8601()) : QString();
}

ZarnDateTime IssueFormValues::siaNoticeDate(const ZarnDateTime& discovery)
{
    const ZarnDateTime local = discovery.toLocal();
    return ZarnDateTime::local(local.year(), local.month(), local.day() + 60);
}

QString IssueFormValues::siaNoticeLine(const QString& deadlineBase, const QString& discoveryText)
{
    if (deadlineBase != siaBasis)
        return {};
    const std::optional<ZarnDateTime> discovery = readDate(discoveryText);
    if (!discovery)
        return {};
    return QStringLiteral("SIA-Rügefrist: ") + siaNoticeDate(*discovery).date().toString(Qt::ISODate) +
           QStringLiteral(" (60 Tage ab Entdeckung; Anwendbarkeit vertraglich prüfen)");
}

IssueFormInput IssueFormValues::fromIssue(const std::optional<ProjectIssue>& issue)
{
    IssueFormInput input;
    input.deadlineBase = defaultDeadlineBase();
    if (!issue)
        return input;
    input.title = issue->title;
    input.description = issue->description;
    input.responsible = issue->responsible;
    input.company = issue->company();
    input.trade = issue->trade;
    input.dueDate = datePart(issue->dueAt);
    input.followUpDate = datePart(ZarnJson::readText(issue->payload, "followUpDueAt"));
    input.finalDate = datePart(ZarnJson::readText(issue->payload, "finalDueAt"));
    input.discoveryDate = datePart(ZarnJson::readText(issue->payload, "discoveredAt"));
    input.completionDate = datePart(issue->resolvedAt());
    input.deadlineBase = deadlineBaseOf(issue->payload);
    input.status = issue->status;
    input.priority = issue->priority;
    return input;
}

ordered_json IssueFormValues::payload(const ordered_json& stored, const IssueFormInput& input)
{
    ordered_json payload = stored.is_object() ? stored : ordered_json::object();
    payload["company"] = ZarnJson::toStd(input.company.trimmed());
    payload["deadlineBase"] = ZarnJson::toStd(input.deadlineBase);
    writeWhenDate(payload, "followUpDueAt", input.followUpDate);
    writeWhenDate(payload, "finalDueAt", input.finalDate);
    const std::optional<ZarnDateTime> discovery = readDate(input.discoveryDate);
    if (discovery)
        payload["discoveredAt"] = ZarnJson::toStd(writeDate(*discovery));
    if (input.deadlineBase == siaBasis && discovery)
        payload["noticeDueAt"] = ZarnJson::toStd(writeDate(siaNoticeDate(*discovery)));
    const std::optional<ZarnDateTime> completion = readDate(input.completionDate);
    if (completion)
        payload["resolvedAt"] = ZarnJson::toStd(writeDate(*completion));
    if (isFinished(input.status))
        payload["completedAt"] = ZarnJson::toStd(completion ? writeDate(*completion) : nowUtcText());
    return payload;
}
