/*
 * Builds the contents of a document's dock: a details section, then one section per record type
 * with its count and cards. A single table links the type stored in a record to the name of its
 * section, and both sections() and typeOfSection() read it. Records count only for the document's
 * current revision, so the lists change when that revision does. describe() combines the other
 * functions into one JSON object for the chosen section.
 */
#include "core/documents/document_dock.h"

#include "core/format/zarn_format.h"

namespace DocumentDock {

namespace {

// `type` is compared with the type stored in records, while `name` is both the visible word and
// what typeOfSection() looks up. Changing a type here would leave existing records of the old type
// unlisted.
struct TypeSection {
    const char* type;
    QString name;
};

const QList<TypeSection>& typeSections()
{
    // Built on the first call and shared afterwards. Its order is the order of the sections behind
    // the details.
    static const QList<TypeSection> list{{"Aufgabe", QStringLiteral("Aufgaben")},
                                         {"Mangel", QStringLiteral("Mängel")},
                                         {"RFI", QStringLiteral("RFI")},
                                         {"Kommentar", QStringLiteral("Kommentare")}};
    return list;
}

QString orDash(const QString& value)
{
    // Only a truly empty text becomes a dash; one made of spaces is kept.
    return value.isEmpty() ? QStringLiteral("–") : value;
}

} // namespace

QString Section::label() const
{
    // An empty type marks a section without records, which shows its bare name. The others read
    // like "Aufgaben (3)".
    if (type.isEmpty())
        return name;
    return name + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

QList<DocumentWorkspaceRecord> recordsFor(const QList<DocumentWorkspaceRecord>& records,
                                          const ManagedDocument& document, const QString& type)
{
    const DocumentRevision* newest = document.currentRevision();
    // Without a current revision the id is empty, so only records that name no revision can match.
    const QString revisionId = newest ? newest->id : QString();
    QList<DocumentWorkspaceRecord> found;
    for (const DocumentWorkspaceRecord& record : records)
        if (record.projectId == document.projectId && record.documentId == document.id &&
            record.revisionId == revisionId && record.type == type)
            found.append(record);
    return found;
}

QList<Section> sections(const QList<DocumentWorkspaceRecord>& records, const ManagedDocument& document)
{
    // Details come first, with the empty type that keeps label() from adding a count.
    QList<Section> list{{detailsSection, {}, 0}};
    for (const TypeSection& section : typeSections()) {
        const QString type = QString::fromUtf8(section.type);
        // Counts through the same filter that describe() uses for the cards, so the number on a
        // button agrees with the cards listed under it.
        list.append({section.name, type, int(recordsFor(records, document, type).size())});
    }
    return list;
}

QString typeOfSection(const QString& section)
{
    for (const TypeSection& entry : typeSections())
        if (entry.name == section)
            return QString::fromUtf8(entry.type);
    // A name without a row in the table gives an empty type, which sends describe() into its
    // details branch.
    return {};
}

QList<DocumentCards::DetailRow> info(const ManagedDocument& document)
{
    const DocumentRevision* newest = document.currentRevision();
    // All rows appear even without a revision, with a dash for what is missing. The creation time
    // is passed on as stored, whereas DocumentCards::detailRows formats its times.
    return {{QStringLiteral("Dokument"), orDash(document.title)},
            {QStringLiteral("Dateiname"), orDash(newest ? newest->fileName : QString())},
            {QStringLiteral("Version"), newest ? QStringLiteral("V") + QString::number(newest->version) : orDash({})},
            {QStringLiteral("Status"), orDash(document.status)},
            {QStringLiteral("Ersteller"), orDash(document.createdBy)},
            {QStringLiteral("Dateigröße"), newest ? sizeText(newest->sizeBytes) : orDash({})},
            {QStringLiteral("Revision erstellt"), orDash(newest ? newest->createdAt : QString())},
            {QStringLiteral("Speicherort"), orDash(newest ? newest->localPath : QString())}};
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mega = 1024 * 1024;
    // There is no plain byte form here: 512 bytes read "0,5 KB", where DocumentCards::formatBytes
    // gives "512 B".
    if (bytes < mega)
        return ZarnFormat::number(double(bytes) / 1024.0, 1) + QStringLiteral(" KB");
    return ZarnFormat::number(double(bytes) / double(mega), 1) + QStringLiteral(" MB");
}

QString numberBadge(const DocumentWorkspaceRecord& record)
{
    // Valid numbers start at 1; anything lower counts as not yet assigned.
    if (record.projectNumber < 1)
        return QStringLiteral("Noch ohne Nummer");
    // Pads to four digits, so 7 becomes 0007 behind the prefix and hyphen. Four is a minimum, and
    // 12345 is printed in full.
    return DocumentRecordTypes::numberPrefix(record.type) + QLatin1Char('-') +
           QStringLiteral("%1").arg(record.projectNumber, 4, 10, QLatin1Char('0'));
}

QString emptyText(const QString& section)
{
    return QStringLiteral("Für diese Dokumentrevision sind noch keine ") + section.toLower() +
           QStringLiteral(" zugeordnet.");
}

ordered_json describe(const QList<DocumentWorkspaceRecord>& records, const ManagedDocument& document,
                      const QString& section, bool shown)
{
    ordered_json out = ordered_json::object();
    out["shown"] = shown;
    out["section"] = ZarnJson::str(section);
    ordered_json buttons = ordered_json::array();
    for (const Section& entry : sections(records, document))
        buttons.push_back(ZarnJson::str(entry.label()));
    out["sections"] = std::move(buttons);
    const QString type = typeOfSection(section);
    // This branch returns early. Its result has "details" and "revisions" but none of "create",
    // "empty" and "records", so a reader can tell the two forms apart by their keys.
    if (type.isEmpty()) {
        ordered_json rows = ordered_json::object();
        // The labels serve as JSON keys, so they must stay distinct or a later row would overwrite
        // an earlier one.
        for (const DocumentCards::DetailRow& row : info(document))
            rows[row.label.toStdString()] = ZarnJson::str(row.value);
        out["details"] = std::move(rows);
        ordered_json revisions = ordered_json::array();
        // Checked for null before its id is compared, since the document may have no current
        // revision.
        const DocumentRevision* newest = document.currentRevision();
        for (auto it = document.revisions.crbegin(); it != document.revisions.crend(); ++it)
            revisions.push_back({{"badge", ZarnJson::str(QStringLiteral("V") + QString::number(it->version))},
                                 {"fileName", ZarnJson::str(it->fileName)},
                                 {"createdAt", ZarnJson::str(it->createdAt)},
                                 {"newest", newest && it->id == newest->id}});
        out["revisions"] = std::move(revisions);
        return out;
    }
    // Uses the singular type, as in "Aufgabe erstellen", not the plural name of the section.
    out["create"] = ZarnJson::str(type + QStringLiteral(" erstellen"));
    const QList<DocumentWorkspaceRecord> listed = recordsFor(records, document, type);
    // The hint comes in addition to the list: "records" is still written below, as an empty array.
    if (listed.isEmpty())
        out["empty"] = ZarnJson::str(emptyText(section));
    ordered_json cards = ordered_json::array();
    for (const DocumentWorkspaceRecord& record : listed) {
        ordered_json card = {{"id", ZarnJson::str(record.id)},
                             {"badge", ZarnJson::str(numberBadge(record))},
                             {"title", ZarnJson::str(record.title)},
                             {"status", ZarnJson::str(record.status)}};
        // Empty optional fields are left out entirely, so a missing key means that the record has
        // no such value.
        if (!record.responsible.isEmpty())
            card["responsible"] = ZarnJson::str(QStringLiteral("Verantwortlich: ") + record.responsible);
        if (!record.dueDate.isEmpty())
            card["due"] = ZarnJson::str(QStringLiteral("Termin: ") + record.dueDate);
        if (!record.note.isEmpty())
            card["note"] = ZarnJson::str(record.note);
        cards.push_back(std::move(card));
    }
    out["records"] = std::move(cards);
    return out;
}

} // namespace DocumentDock
