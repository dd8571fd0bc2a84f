/*
 * Turns a project's plans and documents into a print order. The candidates are copies of the
 * records, each with the one revision to print; ticks are kept apart from them as a set of keys.
 * Counting and item building both walk the candidates and look up their keys, so a ticked key
 * without a candidate has no effect. The settings of the draft are copied into each item when the
 * order is made.
 */
#include "core/print/print_order_draft.h"

#include "core/domain/id_factory.h"

// The prefix keeps a plan and a document with the same id apart in the shared selection set.
QString PrintPlanCandidate::key() const
{
    return QStringLiteral("plan:") + plan.planId;
}

QString PrintPlanCandidate::title() const
{
    return plan.number + QStringLiteral(" · ") + plan.title;
}

QString PrintPlanCandidate::subtitle() const
{
    return QStringLiteral("Revision ") + revision.revision + QStringLiteral(" · ") +
           (revision.fileName.isEmpty() ? QStringLiteral("Keine Datei hinterlegt") : revision.fileName);
}

QString PrintDocumentCandidate::key() const
{
    return QStringLiteral("document:") + document.id;
}

QString PrintDocumentCandidate::title() const
{
    return document.title;
}

QString PrintDocumentCandidate::subtitle() const
{
    return QLatin1Char('V') + QString::number(revision.version) + QStringLiteral(" · ") + revision.fileName;
}

PrintOrderCandidates PrintOrderCandidates::of(const QString& projectId, const QList<ProjectPlan>& plans,
                                              const QList<ManagedDocument>& documents)
{
    PrintOrderCandidates candidates;
    for (const ProjectPlan& plan : plans) {
        // The empty check also protects last() below.
        if (plan.projectId != projectId || plan.revisions.isEmpty())
            continue;
        // Starts with the last revision and moves to the first current one. Of A, B (current) and
        // C (current) B is printed; with none current it is C.
        const PlanRevision* printed = &plan.revisions.last();
        for (const PlanRevision& revision : plan.revisions) {
            if (revision.isCurrent) {
                printed = &revision;
                break;
            }
        }
        candidates.plans.append({plan, *printed});
    }
    for (const ManagedDocument& document : documents) {
        // Null when the document has no revision to offer, so it is tested before it is read.
        const DocumentRevision* last = document.currentRevision();
        if (document.projectId != projectId || document.inTrash() || !last)
            continue;
        candidates.documents.append({document, *last});
    }
    return candidates;
}

// Built once and returned by reference, valid until the process ends. The first entry is the
// draft's default, and the draft stores these texts themselves, so a changed wording must be
// changed there too.
const QStringList& PrintOrderDraft::paperFormats()
{
    static const QStringList formats{QStringLiteral("Originalformat"),
                                     QStringLiteral("A0"),
                                     QStringLiteral("A1"),
                                     QStringLiteral("A2"),
                                     QStringLiteral("A3"),
                                     QStringLiteral("A4")};
    return formats;
}

// The first entry must match the default colorMode of the draft.
const QStringList& PrintOrderDraft::colorModes()
{
    static const QStringList modes{QStringLiteral("Farbe"), QStringLiteral("Schwarz-Weiß")};
    return modes;
}

// The first entry must match the default scaleMode of the draft.
const QStringList& PrintOrderDraft::scaleModes()
{
    static const QStringList modes{QStringLiteral("Originalgröße"), QStringLiteral("An Seite anpassen")};
    return modes;
}

// The order stores the value, not the label. PrintOrderLabels compares the same values, so both
// must change together.
const QList<PrintOrderDraft::Choice>& PrintOrderDraft::deliveryTypes()
{
    static const QList<Choice> types{{QStringLiteral("pickup"), QStringLiteral("Abholung")},
                                     {QStringLiteral("shipping"), QStringLiteral("Zuschicken")},
                                     {QStringLiteral("site"), QStringLiteral("Baustellenlieferung")}};
    return types;
}

// Takes any key without checking it against the candidates. Ticking twice or clearing an absent
// key changes nothing.
void PrintOrderDraft::setTicked(const QString& key, bool ticked)
{
    if (ticked)
        selection.insert(key);
    else
        selection.remove(key);
}

// Only adds; keys that are already in the selection stay.
void PrintOrderDraft::tickAll()
{
    for (const PrintPlanCandidate& plan : candidates.plans)
        selection.insert(plan.key());
    for (const PrintDocumentCandidate& document : candidates.documents)
        selection.insert(document.key());
}

// Uses the same test as items(), so the counter agrees with the number of positions ordered. With
// "plan:1" and "plan:9" ticked but only plan 1 a candidate, the result is 1, not the size of the
// selection.
int PrintOrderDraft::selectedCount() const
{
    int count = 0;
    for (const PrintPlanCandidate& plan : candidates.plans)
        count += selection.contains(plan.key()) ? 1 : 0;
    for (const PrintDocumentCandidate& document : candidates.documents)
        count += selection.contains(document.key()) ? 1 : 0;
    return count;
}

QString PrintOrderDraft::counterText() const
{
    return QStringLiteral("PLÄNE UND DOKUMENTE · ") + QString::number(selectedCount()) + QStringLiteral(" AUSGEWÄHLT");
}

QList<PrintOrderItem> PrintOrderDraft::items() const
{
    QList<PrintOrderItem> items;
    // Appends an item with the shared settings and returns it for the caller to fill in. The
    // reference points into the list and may dangle after the next append, so each loop round
    // finishes its item first.
    const auto add = [&](const QString& sourceType, const QString& sourceId) -> PrintOrderItem& {
        PrintOrderItem item;
        // The size before the append is the position: after two plans (0 and 1) the first document
        // gets 2.
        item.id = QStringLiteral("printitem-%1-%2").arg(ZarnIdFactory::uniqueMicros()).arg(items.size());
        item.sourceType = sourceType;
        item.sourceId = sourceId;
        item.copies = copies;
        item.paperFormat = paperFormat;
        item.colorMode = colorMode;
        item.scaleMode = scaleMode;
        item.folded = folded;
        item.cutToSize = cutToSize;
        item.includeMarkups = includeMarkups;
        items.append(item);
        return items.last();
    };
    for (const PrintPlanCandidate& plan : candidates.plans) {
        if (!selection.contains(plan.key()))
            continue;
        PrintOrderItem& item = add(QStringLiteral("plan"), plan.plan.planId);
        item.revisionId = plan.revision.id;
        item.title = plan.title();
        item.revisionLabel = QStringLiteral("Revision ") + plan.revision.revision;
        item.fileName = plan.revision.fileName;
        // A plan without a local file gets an empty path, which the export takes as no file to
        // pack.
        item.localPath = plan.revision.localPath.value_or(QString());
    }
    for (const PrintDocumentCandidate& document : candidates.documents) {
        if (!selection.contains(document.key()))
            continue;
        PrintOrderItem& item = add(QStringLiteral("document"), document.document.id);
        item.revisionId = document.revision.id;
        item.title = document.document.title;
        item.revisionLabel = QLatin1Char('V') + QString::number(document.revision.version);
        item.fileName = document.revision.fileName;
        item.localPath = document.revision.localPath;
    }
    return items;
}

// Does not ask canConfirm(): with nothing ticked the order has no items.
PrintOrderRepository::NewOrder PrintOrderDraft::newOrder(const QString& projectId, const QString& createdBy) const
{
    PrintOrderRepository::NewOrder order;
    order.projectId = projectId;
    // A provider of blanks becomes empty, the form that the card and the sheet show as still open.
    order.provider = provider.trimmed();
    order.contact = contact.trimmed();
    order.deliveryType = deliveryType;
    order.deliveryAddress = deliveryAddress.trimmed();
    // An unreadable date leaves the order without one, just like an empty field.
    order.requestedDate = readRequestedDate(requestedDate);
    order.notes = notes.trimmed();
    order.createdBy = createdBy;
    order.items = items();
    return order;
}

std::optional<ZarnDateTime> PrintOrderDraft::readRequestedDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return ZarnDateTime::parse(trimmed);
}
