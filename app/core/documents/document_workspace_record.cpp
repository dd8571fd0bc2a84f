/*
 * Reads and writes the tasks, defects, RFIs and comments of a document as JSON, and gives the
 * labels, colour and pin tool that go with a record's type. The list reader calls the record
 * reader for each entry and lets its error through, so one bad entry means no list. The type is
 * plain German text: the functions further down compare it with the words typeForTool() returns,
 * and a type they do not know falls through to the last return of each.
 */
#include "core/documents/document_workspace_record.h"

#include "core/documents/document_markup.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::Mode;

QString textOf(const ordered_json& json, const char* key, const QString& fallback = {})
{
    // Shared by the optional text keys, so they follow one rule: the fallback for a missing key,
    // an error for a value of another type.
    return ZarnJson::readString(json, key, fallback, Mode::record);
}

} // namespace

ordered_json DocumentWorkspaceRecord::toJson() const
{
    // The assignments below fix the order of the keys, since ordered_json keeps the order of
    // insertion.
    ordered_json json = ordered_json::object();
    json["id"] = ZarnJson::str(id);
    json["projectId"] = ZarnJson::str(projectId);
    json["documentId"] = ZarnJson::str(documentId);
    json["revisionId"] = ZarnJson::str(revisionId);
    json["type"] = ZarnJson::str(type);
    json["title"] = ZarnJson::str(title);
    json["status"] = ZarnJson::str(status);
    json["responsible"] = ZarnJson::str(responsible);
    json["company"] = ZarnJson::str(company);
    json["trade"] = ZarnJson::str(trade);
    json["dueDate"] = ZarnJson::str(dueDate);
    json["resolvedAt"] = ZarnJson::str(resolvedAt);
    json["completedAt"] = ZarnJson::str(completedAt);
    // Starts as an array, so a record without attachments is written with [] and not with null.
    ordered_json paths = ordered_json::array();
    for (const QString& path : attachmentPaths)
        paths.push_back(ZarnJson::str(path));
    json["attachmentPaths"] = std::move(paths);
    json["note"] = ZarnJson::str(note);
    json["createdAt"] = ZarnJson::str(createdAt);
    json["projectNumber"] = projectNumber;
    json["coreIssueId"] = ZarnJson::str(coreIssueId);
    return json;
}

DocumentWorkspaceRecord DocumentWorkspaceRecord::fromJson(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Dokumentvorgang: kein JSON-Objekt."));
    const auto id = json.find("id");
    // The end test has to come first, because the iterator may not be dereferenced at the end. An
    // empty text passes as an id.
    if (id == json.end() || !id->is_string())
        throw ZarnError(QStringLiteral("Dokumentvorgang ohne Text-ID."));
    DocumentWorkspaceRecord record;
    record.id = QString::fromStdString(id->get<std::string>());
    record.projectId = textOf(json, "projectId");
    record.documentId = textOf(json, "documentId");
    record.revisionId = textOf(json, "revisionId");
    // "Notiz" is none of the three issue types, so a record without a type lands in the section
    // "Kommentare".
    record.type = textOf(json, "type", QStringLiteral("Notiz"));
    record.title = textOf(json, "title");
    record.status = textOf(json, "status", QStringLiteral("Offen"));
    record.responsible = textOf(json, "responsible");
    record.company = textOf(json, "company");
    record.trade = textOf(json, "trade");
    record.dueDate = textOf(json, "dueDate");
    record.resolvedAt = textOf(json, "resolvedAt");
    record.completedAt = textOf(json, "completedAt");
    // A list such as ["a.pdf", 7, "b.pdf"] gives the two texts in their order; the number is
    // skipped without an error.
    for (const ordered_json& path : ZarnJson::readArray(json, "attachmentPaths", Mode::record))
        if (path.is_string())
            record.attachmentPaths << QString::fromStdString(path.get<std::string>());
    record.note = textOf(json, "note");
    record.createdAt = textOf(json, "createdAt");
    // 0 is also what a new record holds before a number is set.
    record.projectNumber = ZarnJson::readInt(json, "projectNumber", 0, Mode::record);
    record.coreIssueId = textOf(json, "coreIssueId");
    return record;
}

namespace DocumentRecordTypes {

QString typeForTool(const QString& tool)
{
    if (tool == QLatin1String("task"))
        return QStringLiteral("Aufgabe");
    if (tool == QLatin1String("defect"))
        return QStringLiteral("Mangel");
    // The tool "rfi" has no test of its own and ends here with every other name.
    return QStringLiteral("RFI");
}

QString dockSection(const QString& type)
{
    if (type == QLatin1String("Aufgabe"))
        return QStringLiteral("Aufgaben");
    if (type == QLatin1String("Mangel"))
        return QStringLiteral("Mängel");
    if (type == QLatin1String("RFI"))
        return QStringLiteral("RFI");
    // Reached by "Notiz" and by any type that is not known here, so no record is left without a
    // section.
    return QStringLiteral("Kommentare");
}

QString numberPrefix(const QString& type)
{
    if (type == QLatin1String("Aufgabe"))
        return QStringLiteral("A");
    if (type == QLatin1String("Mangel"))
        return QStringLiteral("M");
    // Reached by RFIs and comments alike, so the prefix alone does not tell the two apart.
    return QStringLiteral("RFI");
}

quint32 color(const QString& type)
{
    if (type == QLatin1String("Aufgabe"))
        return DocumentMarkups::taskColor;
    if (type == QLatin1String("Mangel"))
        return DocumentMarkups::defectColor;
    if (type == QLatin1String("RFI"))
        return DocumentMarkups::rfiColor;
    return commentColor;
}

QString dueDateLabel(const QString& type)
{
    if (type == QLatin1String("Mangel"))
        return QStringLiteral("Behebung bis");
    if (type == QLatin1String("RFI"))
        return QStringLiteral("Antwort bis");
    // Tasks and comments share this label.
    return QStringLiteral("Erledigung bis");
}

QString pinTool(const QString& type)
{
    if (type == QLatin1String("Aufgabe"))
        return QStringLiteral("task");
    if (type == QLatin1String("Mangel"))
        return QStringLiteral("defect");
    if (type == QLatin1String("RFI"))
        return QStringLiteral("rfi");
    // The way back from typeForTool() for the three issue types: "defect" gives "Mangel" and that
    // gives "defect" again. It does not hold for comments, as an empty tool would turn into "RFI".
    return {};
}

} // namespace DocumentRecordTypes

namespace DocumentWorkspaceRecords {

QList<DocumentWorkspaceRecord> fromJsonList(const QList<ordered_json>& entries)
{
    QList<DocumentWorkspaceRecord> records;
    records.reserve(entries.size());
    // Entry order is kept; an error leaves before the return, so no partial list gets out.
    for (const ordered_json& entry : entries)
        records.append(DocumentWorkspaceRecord::fromJson(entry));
    return records;
}

} // namespace DocumentWorkspaceRecords
