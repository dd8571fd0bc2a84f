/*
 * Derives the strings, icon kinds, menus and lists for documents and plans from their records,
 * without state that changes. The line builders reach the current revision through three small
 * helpers, so a document without one still yields text, with version 0 and size 0. Menu entries
 * pair a German label with a value that identifies the action, and describeMenu turns them into
 * JSON. The returned lists hold copies and do not point back into the records.
 */
#include "core/documents/document_cards.h"

#include "core/documents/document_operations.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_time.h"

#include <algorithm>

namespace DocumentCards {

namespace {

const QString dot = QStringLiteral(" · ");

} // namespace

DocumentFileIcon fileIcon(const QString& fileName)
{
    // Lowering the name once lets "PLAN.PDF" match ".pdf" in the checks below.
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".pdf")))
        return DocumentFileIcon::pdf;
    if (name.endsWith(QLatin1String(".xlsx")) || name.endsWith(QLatin1String(".xls")))
        return DocumentFileIcon::spreadsheet;
    if (name.endsWith(QLatin1String(".docx")) || name.endsWith(QLatin1String(".doc")))
        return DocumentFileIcon::text;
    if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")) ||
        name.endsWith(QLatin1String(".png")))
        return DocumentFileIcon::picture;
    return DocumentFileIcon::generic;
}

QString iconGlyph(DocumentFileIcon icon)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point at a
    // new icon kind that has no glyph yet. The generic glyph sits behind the switch, so each path
    // returns something.
    switch (icon) {
    case DocumentFileIcon::pdf:
        return QStringLiteral("picture_as_pdf");
    case DocumentFileIcon::spreadsheet:
        return QStringLiteral("table_chart");
    case DocumentFileIcon::text:
        return QStringLiteral("description");
    case DocumentFileIcon::picture:
        return QStringLiteral("image");
    case DocumentFileIcon::generic:
        break;
    }
    return QStringLiteral("insert_drive_file");
}

QString iconWord(DocumentFileIcon icon)
{
    switch (icon) {
    case DocumentFileIcon::pdf:
        return QStringLiteral("pdf");
    case DocumentFileIcon::spreadsheet:
        return QStringLiteral("spreadsheet");
    case DocumentFileIcon::text:
        return QStringLiteral("text");
    case DocumentFileIcon::picture:
        return QStringLiteral("picture");
    case DocumentFileIcon::generic:
        break;
    }
    return QStringLiteral("generic");
}

// Accepts more kinds than fileIcon: a webp, gif or bmp file counts as a picture here while its
// icon stays generic. The comparison is exact, so the extension has to arrive in lower case and
// without its dot.
bool isPicture(const QString& fileName)
{
    static const QStringList kinds{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp")};
    return kinds.contains(DocumentOperations::extension(fileName));
}

QString formatDateTime(const QString& text)
{
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(text);
    // Both a failed parse and a parsed but invalid time give the stored text back, so the reader
    // sees the raw value and not an empty field.
    if (!time || !time->isValid())
        return text;
    const ZarnDateTime local = time->toLocal();
    return local.date().toString(QStringLiteral("dd.MM.yyyy")) + dot + local.time().toString(QStringLiteral("HH:mm")) +
           QStringLiteral(" Uhr");
}

QString formatBytes(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = 1024 * 1024;
    // The largest unit is tested first. 1048575 bytes are one short of a megabyte, so they take
    // the KB branch, where 1023,999 rounds to 1.024,0. Zero and negative counts fall through to
    // plain bytes.
    if (bytes >= mega)
        return ZarnFormat::number(double(bytes) / double(mega), 1) + QStringLiteral(" MB");
    if (bytes >= kilo)
        return ZarnFormat::number(double(bytes) / double(kilo), 1) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

QString currentFileName(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    return current ? current->fileName : QString();
}

qint64 currentVersion(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    return current ? current->version : 0;
}

qint64 currentSize(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    return current ? current->sizeBytes : 0;
}

QString cardLine(const ManagedDocument& document)
{
    return QStringLiteral("Version ") + QString::number(currentVersion(document)) + dot + document.status;
}

QString rowLine(const ManagedDocument& document)
{
    // The placeholder depends on the missing revision, not on an empty name. Such a document reads
    // "Keine Datei · Version 0 · " followed by its status.
    const QString file = document.currentRevision() ? currentFileName(document) : QStringLiteral("Keine Datei");
    return file + QStringLiteral(" · Version ") + QString::number(currentVersion(document)) + dot + document.status;
}

QString planTitle(const DocumentPlanReference& plan)
{
    return plan.number + dot + plan.title;
}

QString planCardLine(const DocumentPlanReference& plan)
{
    return QStringLiteral("Rev. ") + plan.revision;
}

QString planRowLine(const DocumentPlanReference& plan)
{
    return QStringLiteral("Revision ") + plan.revision + QStringLiteral(" · Verknüpft mit Planmanager");
}

QList<MenuEntry> documentMenu(const ManagedDocument& document)
{
    // A document in the trash gets these two actions and none of the others, so it has to be
    // restored before this menu offers editing or moving again.
    if (document.inTrash())
        return {{QStringLiteral("Wiederherstellen"), QStringLiteral("restore")},
                {QStringLiteral("Endgültig entfernen"), QStringLiteral("permanent")}};
    // The empty braces make an entry without a value, which is what divider() tests. A real entry
    // therefore needs a non-empty value, or it would be drawn as a divider.
    return {{QStringLiteral("Nur ansehen"), QStringLiteral("preview")},
            {QStringLiteral("Versionsverlauf"), QStringLiteral("history")},
            {QStringLiteral("Neue Version hinzufügen"), QStringLiteral("version")},
            {QStringLiteral("Informationen bearbeiten"), QStringLiteral("edit")},
            {QStringLiteral("In Ordner verschieben"), QStringLiteral("move")},
            {},
            {QStringLiteral("In Papierkorb verschieben"), QStringLiteral("delete")}};
}

QList<MenuEntry> planMenu(const DocumentPlanReference& plan)
{
    // The path is tested for presence before it is dereferenced. Missing and empty paths both keep
    // the download entry visible but disabled.
    const bool hasFile = plan.localPath && !plan.localPath->isEmpty();
    // The two trailing flags are enabled and danger in that order, so the delete entry must spell
    // out the first to set the second.
    return {{QStringLiteral("Im Planviewer öffnen"), QStringLiteral("open")},
            {QStringLiteral("Aktuelle Revision herunterladen"), QStringLiteral("download"), hasFile},
            {QStringLiteral("Im Planmanager verwalten"), QStringLiteral("manage")},
            {},
            {QStringLiteral("Plan löschen"), QStringLiteral("delete"), true, true}};
}

ordered_json describeMenu(const QList<MenuEntry>& entries)
{
    ordered_json list = ordered_json::array();
    for (const MenuEntry& entry : entries) {
        if (entry.divider()) {
            // A divider carries this one key, so a reader of the JSON has to check for it before
            // asking for a label or value.
            list.push_back({{"divider", true}});
            continue;
        }
        ordered_json item = {
            {"label", ZarnJson::str(entry.label)}, {"value", ZarnJson::str(entry.value)}, {"enabled", entry.enabled}};
        // Written only when set, unlike "enabled", which each real entry carries.
        if (entry.danger)
            item["danger"] = true;
        list.push_back(std::move(item));
    }
    return list;
}

QList<DetailRow> detailRows(const ManagedDocument& document)
{
    // The order of this list is the order on screen. Without a current revision the rows still
    // appear, with version 0 and "0 B".
    return {{QStringLiteral("Status"), document.status},
            {QStringLiteral("Version"), QString::number(currentVersion(document))},
            {QStringLiteral("Dateigröße"), formatBytes(currentSize(document))},
            {QStringLiteral("Ersteller"), document.createdBy},
            {QStringLiteral("Erstellt"), formatDateTime(document.createdAt)},
            {QStringLiteral("Geändert"), formatDateTime(document.modifiedAt)},
            {QStringLiteral("Zugriff"), document.accessLevel}};
}

QString historyTitle(const ManagedDocument& document)
{
    return QStringLiteral("Versionen · ") + document.title;
}

QList<HistoryEntry> history(const ManagedDocument& document)
{
    QList<HistoryEntry> entries;
    // Null when there is no current revision, and then no entry is marked as current. Otherwise
    // the mark is found by comparing ids.
    const DocumentRevision* current = document.currentRevision();
    // Revisions are stored with the newest last, hence the backward walk.
    for (auto it = document.revisions.crbegin(); it != document.revisions.crend(); ++it)
        entries.append({it->id, QStringLiteral("Version ") + QString::number(it->version) + dot + it->fileName,
                        it->createdAt, it->localPath, current && it->id == current->id});
    return entries;
}

QList<ManagedDocument> previewCandidates(const QList<ManagedDocument>& documents, const QString& projectId)
{
    // Pairs each lower-cased title with a pointer, so a title is lowered once and no document is
    // copied while sorting. The pointers lead into `documents`, which must stay unchanged until
    // the copies are made below.
    QList<std::pair<QString, const ManagedDocument*>> keyed;
    for (const ManagedDocument& document : documents)
        if (document.projectId == projectId && !document.inTrash() && document.currentRevision())
            keyed.append({document.title.toLower(), &document});
    // Titles that are equal after lowering, such as "Plan" and "plan", keep their input order. The
    // comparison goes by character code, not by German collation, so "ä" comes after "z".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ManagedDocument> list;
    list.reserve(keyed.size());
    for (const auto& [key, document] : keyed)
        list.append(*document);
    return list;
}

} // namespace DocumentCards
