/*
 * Translates between an issue and the plain text of its form. fromIssue() cuts stored times down
 * to their day, and payload() parses the typed text and writes it over a copy of the stored JSON,
 * so keys the form does not know survive. Typed dates are all read through readDate(), so the
 * dialog's check, the notice line and the stored values agree on what counts as a date. Title,
 * description, responsible, trade, due date and priority are not written by payload(); storing
 * those is left to the caller.
 */
#include "shell/issues/issue_form_values.h"

#include "core/format/zarn_format.h"
#include "core/util/zarn_clock.h"

namespace {

// List entry, stored value and comparison key in one: with another text here, issues stored with
// this one would no longer match and would fall back to the default base.
const QString siaBasis = QStringLiteral("SIA 118");

// Blank or unreadable text leaves the key as it is, so a date stored earlier is kept.
void writeWhenDate(ordered_json& payload, const char* key, const QString& text)
{
    if (const std::optional<ZarnDateTime> date = IssueFormValues::readDate(text))
        payload[key] = ZarnJson::toStd(IssueFormValues::writeDate(*date));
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
    // The default is chosen by position, so a new base belongs behind the first entry.
    return deadlineBases().first();
}

QString IssueFormValues::siaBase()
{
    return siaBasis;
}

QString IssueFormValues::deadlineBaseOf(const ordered_json& payload)
{
    const std::optional<QString> stored = ZarnJson::readOptString(payload, "deadlineBase");
    // A stored text outside the list shows as the default, and payload() then writes that default
    // back unless the user picks another base.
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
        // The values fill IssueKindLook by position; the four texts have the same type, so
        // swapping two of them still compiles. Colours are 0xAARRGGBB.
        return {0xFF0875D1, QStringLiteral("task_alt"), QStringLiteral("Aufgabe"), QStringLiteral("Erledigung bis"),
                QStringLiteral("Erledigt am")};
    case ProjectIssueKind::defect:
        return {0xFFD94A4A, QStringLiteral("warning"), QStringLiteral("Mangel"), QStringLiteral("Behebung bis"),
                QStringLiteral("Behoben am")};
    case ProjectIssueKind::rfi:
        return {0xFFE5A323, QStringLiteral("question_answer"), QStringLiteral("RFI"), QStringLiteral("Antwort bis"),
                QStringLiteral("Beantwortet am")};
    }
    // Reached only by a value outside the enum: colour 0 and empty texts.
    return {};
}

QString IssueFormValues::dateHint()
{
    return QStringLiteral("TT.MM.JJJJ");
}

std::optional<ZarnDateTime> IssueFormValues::readDate(const QString& text)
{
    return ZarnFormat::parseDate(text);
}

QString IssueFormValues::unreadableDates(const IssueFormInput& input, const IssueKindLook& look)
{
    // The pointers refer into `input` and are used only during this call; the labels repeat what
    // the user sees beside each field.
    const std::pair<QString, const QString*> fields[] = {
        {QStringLiteral("Festgestellt / entdeckt am"), &input.discoveryDate},
        {QStringLiteral("Hauptfrist · ") + look.mainDeadlineWord, &input.dueDate},
        {QStringLiteral("Nachfrist"), &input.followUpDate},
        {QStringLiteral("Letzte Frist"), &input.finalDate},
        {look.completionLabel, &input.completionDate},
    };
    QStringList unreadable;
    // Blank fields pass, since a date is optional. A refused "abc" in the second deadline is
    // listed as: Nachfrist („abc“).
    for (const auto& [label, text] : fields)
        if (!text->trimmed().isEmpty() && !readDate(*text))
            unreadable << label + QStringLiteral(" („") + text->trimmed() + QStringLiteral("“)");
    if (unreadable.isEmpty())
        return {};
    return QStringLiteral("Kein gültiges Datum: ") + unreadable.join(QStringLiteral(", ")) +
           QStringLiteral(". Bitte als TT.MM.JJJJ oder JJJJ-MM-TT eingeben.");
}

QString IssueFormValues::writeDate(const ZarnDateTime& time)
{
    return time.toLocal().toIso8601();
}

QString IssueFormValues::datePart(const QString& isoText)
{
    // "2024-11-14T00:00:00.000" gives "2024-11-14"; a text without "T" comes back whole. The text
    // is cut as it stands, without a change of time zone.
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
    // The day number may run past the end of the month and is carried over: 15 September gives day
    // 75, which is 14 November. Counting days instead of adding hours keeps the result at local
    // midnight across a clock change.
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
    // A new issue gets blank texts, the default base, and the open status and normal priority set
    // in IssueFormInput.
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
    ProjectIssue fresh;
    fresh.payload = stored;
    return payload(fresh, input);
}

ordered_json IssueFormValues::payload(const ProjectIssue& stored, const IssueFormInput& input)
{
    // Indexing a JSON array or string by key would throw, so a payload that is no object is
    // replaced by an empty one.
    ordered_json payload = stored.payload.is_object() ? stored.payload : ordered_json::object();
    payload["company"] = ZarnJson::toStd(input.company.trimmed());
    payload["deadlineBase"] = ZarnJson::toStd(input.deadlineBase);
    writeWhenDate(payload, "followUpDueAt", input.followUpDate);
    writeWhenDate(payload, "finalDueAt", input.finalDate);
    const std::optional<ZarnDateTime> discovery = readDate(input.discoveryDate);
    if (discovery)
        payload["discoveredAt"] = ZarnJson::toStd(writeDate(*discovery));
    // The notice date has no field of its own; it follows from the discovery date and is stored
    // only under this base.
    if (input.deadlineBase == siaBasis && discovery)
        payload["noticeDueAt"] = ZarnJson::toStd(writeDate(siaNoticeDate(*discovery)));
    // Comes after the form's other keys: `payload` already holds the edited values here, while
    // `stored` is still the issue as it was before the edit.
    ProjectIssueCompletion{input.status, readDate(input.completionDate), ZarnClock::nowUtc()}.writeInto(payload,
                                                                                                        stored);
    return payload;
}
