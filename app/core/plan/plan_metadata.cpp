/*
 * Carries the plan information between a record and the dialog's fields in both directions; a
 * status the dialog does not offer is handed over as none, which leaves the stored one in place on
 * saving.
 */
#include "core/plan/plan_metadata.h"

#include "core/util/zarn_clock.h"

const QStringList& PlanMetadata::statusValues()
{
    static const QStringList values{QStringLiteral("Aktuell"), QStringLiteral("In Prüfung"),
                                    QStringLiteral("Freigegeben"), QStringLiteral("Archiviert")};
    return values;
}

PlanMetadataInput PlanMetadata::inputOf(const PlanRecord& record)
{
    PlanMetadataInput input{record.title, record.planNumber, record.revision, std::nullopt};
    if (statusValues().contains(record.status))
        input.status = record.status;
    return input;
}

void PlanMetadata::apply(PlanRecord& record, const PlanMetadataInput& input)
{
    const QString title = input.title.trimmed();
    record.title = title.isEmpty() ? record.fileName : title;
    record.planNumber = input.planNumber.trimmed();
    // An absent revision or status is skipped here, while title and plan number are assigned in
    // each call.
    if (const QString revision = input.revision.trimmed(); !revision.isEmpty())
        record.revision = revision;
    if (input.status)
        record.status = *input.status;
    record.updatedAt = ZarnClock::nowLocal();
}
