/*
 * Turns documents, their revisions and folders into JSON and back, and formats and reads the time
 * text they carry. Reading goes down the tree: the list readers call the document or folder reader
 * for each entry, and the document reader calls the revision reader for each revision. Ids are
 * required, while the remaining keys fall back to defaults. A ZarnError from any level passes
 * through to the top, so one bad revision fails the whole list.
 */
#include "core/documents/document_records.h"

#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QRegularExpression>

namespace {

// One mode for all the optional keys, so that a missing or mistyped value is treated alike in
// documents, revisions and folders.
constexpr ZarnJson::Mode record = ZarnJson::Mode::record;

QString requiredText(const ordered_json& json, std::string_view key)
{
    // An id that is present but blank is let through; a missing one is refused.
    return ZarnJson::requireString(json, key, ZarnJson::Blank::allowed);
}

void requireObject(const ordered_json& json, const char* what)
{
    // Runs before any key is looked up. `what` is the German subject with its article and starts
    // the statement: "Ungültige Daten: Der Ordner ist kein Objekt."
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Ungültige Daten: %1 ist kein Objekt.").arg(QString::fromUtf8(what)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// stamps

QString DocumentStamp::of(const ZarnDateTime& local)
{
    // The text carries no zone and parse() takes it as local time, so a UTC value has to be
    // converted first or it would come back shifted by the offset.
    return local.toLocal().toIso8601();
}

QString DocumentStamp::now()
{
    // Plain clock time: two quick calls may give the same text, unlike
    // DocumentOperations::stamp().
    return of(ZarnClock::nowLocal());
}

std::optional<ZarnDateTime> DocumentStamp::parse(const QString& text)
{
    // The anchors refuse anything around the form, so a text ending in "Z" or "+01:00" gives
    // nullopt. A dot with no digits after it is accepted and counts as zero.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{0,6}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // The pattern checks only the number of digits; "2026-02-30" or hour 24 gets this far and is
    // refused here, as is a leap second written as 60.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Pads on the right, because the digits are a fraction: ".5" becomes "500000", which is 500 ms
    // and 0 µs, while ".000250" is 0 ms and 250 µs. Without a fraction the padding alone gives 0.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const int micros = fraction.toInt();
    return ZarnDateTime::local(year, month, day, hour, minute, second, micros / 1000, micros % 1000);
}

// ---------------------------------------------------------------------------------------------
// revision

ordered_json DocumentRevision::toJson() const
{
    // ordered_json keeps the order of insertion, so the order of these assignments is the order of
    // the keys in the stored text.
    ordered_json json = ordered_json::object();
    json["id"] = ZarnJson::str(id);
    json["version"] = version;
    json["fileName"] = ZarnJson::str(fileName);
    json["localPath"] = ZarnJson::str(localPath);
    json["sizeBytes"] = sizeBytes;
    json["createdAt"] = ZarnJson::str(createdAt);
    return json;
}

DocumentRevision DocumentRevision::fromJson(const ordered_json& json)
{
    requireObject(json, "Die Revision");
    DocumentRevision revision;
    revision.id = requiredText(json, "id");
    // Falls back to 1, the same default as the struct, so a revision without a number still gives
    // nextVersion() something to count from.
    revision.version = ZarnJson::readInt(json, "version", 1, record);
    revision.fileName = ZarnJson::readString(json, "fileName", {}, record);
    revision.localPath = ZarnJson::readString(json, "localPath", {}, record);
    revision.sizeBytes = ZarnJson::readInt(json, "sizeBytes", 0, record);
    revision.createdAt = ZarnJson::readString(json, "createdAt", {}, record);
    return revision;
}

// ---------------------------------------------------------------------------------------------
// document

ManagedDocument::ManagedDocument(QString id_, QString projectId_, QString folderId_, QString title_,
                                 QList<DocumentRevision> revisions_)
    : id(std::move(id_)), projectId(std::move(projectId_)), folderId(std::move(folderId_)), title(std::move(title_)),
      createdAt(DocumentStamp::now()), modifiedAt(createdAt), revisions(std::move(revisions_))
{
}

const DocumentRevision* ManagedDocument::currentRevision() const
{
    // The pointer leads into `revisions`: it is valid only while the document lives and its list
    // is not changed. Copy the revision if it has to last longer.
    return revisions.isEmpty() ? nullptr : &revisions.constLast();
}

ordered_json ManagedDocument::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = ZarnJson::str(id);
    json["projectId"] = ZarnJson::str(projectId);
    json["folderId"] = ZarnJson::str(folderId);
    json["title"] = ZarnJson::str(title);
    json["status"] = ZarnJson::str(status);
    json["description"] = ZarnJson::str(description);
    // An unset place is written as null, so the key is there in either case; readOptString() turns
    // null back into an unset value.
    json["buildingId"] = ZarnJson::orNull(buildingId);
    json["levelId"] = ZarnJson::orNull(levelId);
    json["roomId"] = ZarnJson::orNull(roomId);
    json["planId"] = ZarnJson::orNull(planId);
    json["createdAt"] = ZarnJson::str(createdAt);
    json["modifiedAt"] = ZarnJson::str(modifiedAt);
    json["createdBy"] = ZarnJson::str(createdBy);
    json["isFavorite"] = isFavorite;
    json["deletedAt"] = ZarnJson::orNull(deletedAt);
    json["accessLevel"] = ZarnJson::str(accessLevel);
    // Written in list order, which has to survive the round trip because the last revision is the
    // current one.
    ordered_json list = ordered_json::array();
    for (const DocumentRevision& revision : revisions)
        list.push_back(revision.toJson());
    json["revisions"] = std::move(list);
    return json;
}

ManagedDocument ManagedDocument::fromJson(const ordered_json& json)
{
    requireObject(json, "Das Dokument");
    ManagedDocument document;
    document.id = requiredText(json, "id");
    document.projectId = requiredText(json, "projectId");
    document.folderId = ZarnJson::readString(json, "folderId", {}, record);
    document.title = ZarnJson::readString(json, "title", {}, record);
    // This default and the one for `accessLevel` repeat those of the struct; change both places
    // together, or a read document differs from a newly made one.
    document.status = ZarnJson::readString(json, "status", QStringLiteral("Aktuell"), record);
    document.description = ZarnJson::readString(json, "description", {}, record);
    document.buildingId = ZarnJson::readOptString(json, "buildingId", record);
    document.levelId = ZarnJson::readOptString(json, "levelId", record);
    document.roomId = ZarnJson::readOptString(json, "roomId", record);
    document.planId = ZarnJson::readOptString(json, "planId", record);
    const std::optional<QString> created = ZarnJson::readOptString(json, "createdAt", record);
    const std::optional<QString> modified = ZarnJson::readOptString(json, "modifiedAt", record);
    // The clock is read only when a time is missing, and once for both, so a document without
    // either time gets two equal ones.
    if (!created || !modified) {
        const QString now = DocumentStamp::now();
        document.createdAt = created.value_or(now);
        document.modifiedAt = modified.value_or(now);
    } else {
        document.createdAt = *created;
        document.modifiedAt = *modified;
    }
    document.createdBy = ZarnJson::readString(json, "createdBy", {}, record);
    document.isFavorite = ZarnJson::readBool(json, "isFavorite", false, record);
    // Missing or null means the document is not in the trash, as inTrash() tests only whether a
    // value is there.
    document.deletedAt = ZarnJson::readOptString(json, "deletedAt", record);
    document.accessLevel = ZarnJson::readString(json, "accessLevel", QStringLiteral("Bearbeiten"), record);
    for (const ordered_json& revision : ZarnJson::readArray(json, "revisions", record)) {
        // Tested before the revision reader does so itself, so that the message names the key
        // „revisions“.
        if (!revision.is_object())
            throw ZarnError(QStringLiteral("Ungültiger Wert für „revisions“: Objekte erwartet."));
        document.revisions.append(DocumentRevision::fromJson(revision));
    }
    return document;
}

// ---------------------------------------------------------------------------------------------
// folder

ordered_json DocumentFolder::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = ZarnJson::str(id);
    json["projectId"] = ZarnJson::str(projectId);
    // Null stands for a folder without a parent, and fromJson() reads it back as unset.
    json["parentId"] = ZarnJson::orNull(parentId);
    json["name"] = ZarnJson::str(name);
    json["isSystem"] = isSystem;
    json["sortOrder"] = sortOrder;
    return json;
}

DocumentFolder DocumentFolder::fromJson(const ordered_json& json)
{
    requireObject(json, "Der Ordner");
    DocumentFolder folder;
    // A folder must name both itself and its project; the other keys may be absent.
    folder.id = requiredText(json, "id");
    folder.projectId = requiredText(json, "projectId");
    folder.parentId = ZarnJson::readOptString(json, "parentId", record);
    folder.name = ZarnJson::readString(json, "name", {}, record);
    folder.isSystem = ZarnJson::readBool(json, "isSystem", false, record);
    folder.sortOrder = ZarnJson::readInt(json, "sortOrder", 0, record);
    return folder;
}

QList<ManagedDocument> DocumentRecords::documentsFromJson(const QList<ordered_json>& list)
{
    QList<ManagedDocument> documents;
    documents.reserve(list.size());
    // An exception leaves before the return, so the caller never gets a list with only the entries
    // before the bad one.
    for (const ordered_json& entry : list)
        documents.append(ManagedDocument::fromJson(entry));
    return documents;
}

QList<DocumentFolder> DocumentRecords::foldersFromJson(const QList<ordered_json>& list)
{
    QList<DocumentFolder> folders;
    folders.reserve(list.size());
    // Keeps the order of the input; `sortOrder` is read into the folder but not used to sort here.
    for (const ordered_json& entry : list)
        folders.append(DocumentFolder::fromJson(entry));
    return folders;
}
