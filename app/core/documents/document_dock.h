#pragma once

#include "core/documents/document_cards.h"
#include "core/documents/document_records.h"
#include "core/documents/document_workspace_record.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>

// What the preview workspace's project dock shows of the selected document, without widgets.
namespace DocumentDock {

inline const QString detailsSection = QStringLiteral("Details");

// One section button: "Details" without a count, the four type sections with theirs.
struct Section {
    QString name;
    // Empty for "Details".
    QString type;
    int count = 0;
    // "Mängel (2)"; "Details" as it is.
    QString label() const;
};

// The records of the type on the document's newest revision (an empty id without one), in list
// order; records of earlier revisions are not listed.
QList<DocumentWorkspaceRecord> recordsFor(const QList<DocumentWorkspaceRecord>& records,
                                          const ManagedDocument& document, const QString& type);
QList<Section> sections(const QList<DocumentWorkspaceRecord>& records, const ManagedDocument& document);
// The record type of a section name ("Mängel" → "Mangel"); empty for "Details" and unknown names.
QString typeOfSection(const QString& section);

// "Dokument", "Dateiname", "Version", "Status", "Ersteller", "Dateigröße", "Revision erstellt",
// "Speicherort"; "–" for an empty value.
QList<DocumentCards::DetailRow> info(const ManagedDocument& document);
// Below 1,048,576 bytes in KB, from there in MB, one decimal each.
QString sizeText(qint64 bytes);
// "Noch ohne Nummer" below 1, else "M-0007".
QString numberBadge(const DocumentWorkspaceRecord& record);
// "Für diese Dokumentrevision sind noch keine mängel zugeordnet."
QString emptyText(const QString& section);

// Everything the dock shows on its section, for the probe.
ordered_json describe(const QList<DocumentWorkspaceRecord>& records, const ManagedDocument& document,
                      const QString& section, bool shown);

} // namespace DocumentDock
