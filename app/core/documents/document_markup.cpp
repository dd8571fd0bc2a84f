/*
 * Turns markups into JSON and back, and answers a few questions about them: their colour by type,
 * which ones belong to a document's current revision, and which records are finished. Reading goes
 * through small helpers that treat an absent key and a null alike and throw ZarnError for a value
 * of the wrong kind. Writing has two paths that have to agree: toJson builds a JSON value, while
 * encodeList writes the same keys directly as text. A key that is added, renamed or moved
 * therefore has to change in both, and in fromJson.
 */
#include "core/documents/document_markup.h"

#include "core/util/zarn_error.h"

#include <cmath>
#include <limits>

namespace {

// The result points into `json`, so it is usable only while that object lives and is not changed.
const ordered_json* valueOf(const ordered_json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return nullptr;
    return &*found;
}

[[noreturn]] void wrongKind(const char* key)
{
    throw ZarnError(QStringLiteral("Markierung: \"%1\" hat einen falschen Typ.").arg(QLatin1String(key)));
}

// Only an absent or null key takes the fallback; an empty string is a value and is kept.
QString textOf(const ordered_json& json, const char* key, const QString& fallback)
{
    const ordered_json* value = valueOf(json, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        wrongKind(key);
    return QString::fromStdString(value->get<std::string>());
}

double numberOf(const ordered_json& json, const char* key, double fallback)
{
    const ordered_json* value = valueOf(json, key);
    if (!value)
        return fallback;
    if (!value->is_number())
        wrongKind(key);
    return value->get<double>();
}

// Cut toward zero; an unsigned value above the signed range stays whole.
qint64 wholeOf(const ordered_json& json, const char* key, qint64 fallback)
{
    const ordered_json* value = valueOf(json, key);
    if (!value)
        return fallback;
    // This test has to come first: is_number_integer is true for unsigned numbers too, and
    // get<qint64> would turn one above the signed maximum negative. Such a value is capped at
    // 9223372036854775807 instead.
    if (value->is_number_unsigned())
        return static_cast<qint64>(std::min<quint64>(value->get<quint64>(), std::numeric_limits<qint64>::max()));
    if (value->is_number_integer())
        return value->get<qint64>();
    if (!value->is_number())
        wrongKind(key);
    // 2.9 gives 2 and -2.9 gives -2. Casting a double that does not fit into qint64 is undefined,
    // so anything beyond 9.0e18, a little under the real limit of about 9.22e18, is refused
    // together with infinity and NaN.
    const double cut = std::trunc(value->get<double>());
    if (!std::isfinite(cut) || std::fabs(cut) > 9.0e18)
        wrongKind(key);
    return static_cast<qint64>(cut);
}

} // namespace

// The comparison is exact, case included. colorFor and the painter's pinGlyph tell the same types
// apart, so a new pin type has to be added there as well.
bool DocumentMarkup::isPin() const
{
    return type == QLatin1String("task") || type == QLatin1String("defect") || type == QLatin1String("rfi");
}

ordered_json DocumentMarkup::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = id.toStdString();
    json["projectId"] = projectId.toStdString();
    json["documentId"] = documentId.toStdString();
    json["revisionId"] = revisionId.toStdString();
    json["type"] = type.toStdString();
    json["pageNumber"] = pageNumber;
    // Widened as unsigned, so 0xFFD94A4A is written as 4292430410 and not as a negative number.
    json["colorValue"] = static_cast<quint64>(colorValue);
    // An unset record is written as null rather than left out; valueOf turns that null back into
    // unset on reading.
    json["recordId"] = recordId ? ordered_json(recordId->toStdString()) : ordered_json(nullptr);
    json["label"] = label.toStdString();
    ordered_json list = ordered_json::array();
    for (const QPointF& point : points)
        list.push_back(ordered_json{{"x", point.x()}, {"y", point.y()}});
    json["points"] = std::move(list);
    return json;
}

DocumentMarkup DocumentMarkup::fromJson(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Markierung: kein JSON-Objekt."));
    // Read without textOf because an id has no fallback: absent, null and non-text all end in the
    // same error. An empty text passes.
    const ordered_json* id = valueOf(json, "id");
    if (!id || !id->is_string())
        throw ZarnError(QStringLiteral("Markierung ohne Text-ID."));
    DocumentMarkup markup;
    markup.id = QString::fromStdString(id->get<std::string>());
    markup.projectId = textOf(json, "projectId", {});
    markup.documentId = textOf(json, "documentId", {});
    markup.revisionId = textOf(json, "revisionId", {});
    markup.type = textOf(json, "type", QStringLiteral("rectangle"));
    markup.pageNumber = wholeOf(json, "pageNumber", 1);
    // The stored value is the ARGB word read as unsigned; only its low 32 bits are a colour.
    markup.colorValue = static_cast<quint32>(wholeOf(json, "colorValue", DocumentMarkups::defaultColor));
    if (const ordered_json* record = valueOf(json, "recordId")) {
        if (!record->is_string())
            wrongKind("recordId");
        markup.recordId = QString::fromStdString(record->get<std::string>());
    }
    markup.label = textOf(json, "label", {});
    if (const ordered_json* points = valueOf(json, "points")) {
        if (!points->is_array())
            wrongKind("points");
        markup.points.reserve(static_cast<qsizetype>(points->size()));
        // One entry that is not an object rejects the whole markup, but an object without x or y
        // gets 0 for that coordinate.
        for (const ordered_json& point : *points) {
            if (!point.is_object())
                wrongKind("points");
            markup.points.append(QPointF(numberOf(point, "x", 0.0), numberOf(point, "y", 0.0)));
        }
    }
    return markup;
}

namespace DocumentMarkups {

// The painter does not call this: it reads the stored colorValue, so a result given here shows
// only once it has been stored in the markup.
quint32 colorFor(const QString& type, quint32 activeColor)
{
    if (type == QLatin1String("task"))
        return taskColor;
    if (type == QLatin1String("defect"))
        return defectColor;
    if (type == QLatin1String("rfi"))
        return rfiColor;
    return activeColor;
}

// Both ids have to match, so markups made on an earlier revision stay in the list but are not
// shown.
QList<DocumentMarkup> visibleMarkups(const QList<DocumentMarkup>& markups, const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    if (!current)
        return {};
    QList<DocumentMarkup> shown;
    for (const DocumentMarkup& markup : markups)
        if (markup.documentId == document.id && markup.revisionId == current->id)
            shown.append(markup);
    return shown;
}

QSet<QString> completedRecordIds(const QList<DocumentWorkspaceRecord>& records)
{
    QSet<QString> ids;
    for (const DocumentWorkspaceRecord& record : records)
        if (record.status == QLatin1String("Erledigt") || record.status == QLatin1String("Geschlossen"))
            ids.insert(record.id);
    return ids;
}

// An exception leaves before the return, so the caller never receives a partly read list.
QList<DocumentMarkup> fromJsonList(const QList<ordered_json>& entries)
{
    QList<DocumentMarkup> markups;
    markups.reserve(entries.size());
    for (const ordered_json& entry : entries)
        markups.append(DocumentMarkup::fromJson(entry));
    return markups;
}

QList<ordered_json> toJsonList(const QList<DocumentMarkup>& markups)
{
    QList<ordered_json> entries;
    entries.reserve(markups.size());
    for (const DocumentMarkup& markup : markups)
        entries.append(markup.toJson());
    return entries;
}

QByteArray encodeList(const QList<DocumentMarkup>& markups)
{
    // Without this case the code below would give an empty list as two lines, "[" and "]".
    if (markups.isEmpty())
        return QByteArrayLiteral("[]");
    std::string out;
    // The 400 bytes per markup are only a first reservation to save reallocations; longer text
    // still grows the string.
    out.reserve(size_t(markups.size()) * 400);
    // Starts a new line, indents by two spaces per depth and writes the key: depth 2 puts four
    // spaces before "id", depth 4 puts eight before "x". The comma is left to the caller, which
    // knows whether another member follows.
    const auto member = [&out](const char* key, int depth) {
        out.push_back('\n');
        out.append(size_t(depth) * 2, ' ');
        ZarnJson::appendString(out, key);
        out += ": ";
    };
    const auto text = [&out](const QString& value) { ZarnJson::appendString(out, value.toStdString()); };
    out.push_back('[');
    bool firstMarkup = true;
    for (const DocumentMarkup& markup : markups) {
        // The comma goes in front of each markup but the first, so none is left over after the
        // last. The points below follow the same pattern.
        out += firstMarkup ? "\n  {" : ",\n  {";
        firstMarkup = false;
        member("id", 2);
        text(markup.id);
        out.push_back(',');
        member("projectId", 2);
        text(markup.projectId);
        out.push_back(',');
        member("documentId", 2);
        text(markup.documentId);
        out.push_back(',');
        member("revisionId", 2);
        text(markup.revisionId);
        out.push_back(',');
        member("type", 2);
        text(markup.type);
        out.push_back(',');
        member("pageNumber", 2);
        out += std::to_string(markup.pageNumber);
        out.push_back(',');
        member("colorValue", 2);
        out += std::to_string(static_cast<quint64>(markup.colorValue));
        out.push_back(',');
        member("recordId", 2);
        if (markup.recordId)
            text(*markup.recordId);
        else
            out += "null";
        out.push_back(',');
        member("label", 2);
        text(markup.label);
        out.push_back(',');
        member("points", 2);
        if (markup.points.isEmpty()) {
            out += "[]";
        } else {
            out.push_back('[');
            bool firstPoint = true;
            for (const QPointF& point : markup.points) {
                out += firstPoint ? "\n      {" : ",\n      {";
                firstPoint = false;
                member("x", 4);
                out += ZarnJson::formatReal(point.x());
                out.push_back(',');
                member("y", 4);
                out += ZarnJson::formatReal(point.y());
                out += "\n      }";
            }
            out += "\n    ]";
        }
        out += "\n  }";
    }
    out += "\n]";
    // QByteArray copies the bytes, so the local string may go out of scope.
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace DocumentMarkups
