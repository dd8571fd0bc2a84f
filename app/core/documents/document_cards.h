#pragma once

#include "core/documents/document_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>

// The icon a file name shows in rows, cards and the details panel.
enum class DocumentFileIcon { pdf, spreadsheet, text, picture, generic };

// What the cards, rows, menus, details panel and version history of the document manager show,
// without widgets.
namespace DocumentCards {

// By the lower-cased name's ending: ".pdf", ".xlsx"/".xls", ".docx"/".doc", ".jpg"/".jpeg"/".png",
// anything else generic.
DocumentFileIcon fileIcon(const QString& fileName);
// The icon's glyph name and its word for the probe ("pdf", "spreadsheet", …).
QString iconGlyph(DocumentFileIcon icon);
QString iconWord(DocumentFileIcon icon);
// The kinds a card shows as a picture: jpg, jpeg, png, webp, gif, bmp.
bool isPicture(const QString& fileName);

// "06.05.2024 · 14:03 Uhr" in local time; a text that is no time comes back unchanged.
QString formatDateTime(const QString& text);
// "512 B", "1,5 KB", "1.024,0 KB", "1,0 MB".
QString formatBytes(qint64 bytes);

// Of the current revision; empty, 0 and 0 without one.
QString currentFileName(const ManagedDocument& document);
qint64 currentVersion(const ManagedDocument& document);
qint64 currentSize(const ManagedDocument& document);
// The card's muted line: "Version n · status".
QString cardLine(const ManagedDocument& document);
// The row's subtitle: the file name or "Keine Datei", " · Version n · status".
QString rowLine(const ManagedDocument& document);
// A plan's title "number · title"; the card's "Rev. x" and the row's "Revision x · Verknüpft …".
QString planTitle(const DocumentPlanReference& plan);
QString planCardLine(const DocumentPlanReference& plan);
QString planRowLine(const DocumentPlanReference& plan);

// One entry of a card's or row's menu; a divider has no label.
struct MenuEntry {
    QString label;
    QString value;
    bool enabled = true;
    bool danger = false;
    bool divider() const { return value.isEmpty(); }
    bool operator==(const MenuEntry&) const = default;
};
// By the trash: preview, history, version, edit, move, delete; or restore and permanent.
QList<MenuEntry> documentMenu(const ManagedDocument& document);
// open, download (only with a path), manage, delete.
QList<MenuEntry> planMenu(const DocumentPlanReference& plan);
ordered_json describeMenu(const QList<MenuEntry>& entries);

// The details panel's rows in order: Status, Version, Dateigröße, Ersteller, Erstellt, Geändert,
// Zugriff.
struct DetailRow {
    QString label;
    QString value;
    bool operator==(const DetailRow&) const = default;
};
QList<DetailRow> detailRows(const ManagedDocument& document);

// One line of the version history, newest first.
struct HistoryEntry {
    QString revisionId;
    // "Version n · file name"
    QString text;
    QString createdAt;
    QString localPath;
    bool current = false;
};
QString historyTitle(const ManagedDocument& document);
QList<HistoryEntry> history(const ManagedDocument& document);

// The documents a preview may open beside the document: the project's, not in the trash, with a
// revision, by their lower-cased titles.
QList<ManagedDocument> previewCandidates(const QList<ManagedDocument>& documents, const QString& projectId);

} // namespace DocumentCards
