#pragma once

#include "core/plan/plan_record.h"

#include <QString>
#include <QStringList>
#include <optional>

// The plan information dialog's fields as the user left them, not yet trimmed.
struct PlanMetadataInput {
    QString title;
    QString planNumber;
    QString revision;
    // None while the user picked no status (a stored status outside the offered values).
    std::optional<QString> status;
};

// The descriptive data of a plan record that the user edits.
class PlanMetadata {
public:
    // The status values offered, in their order of choice.
    static const QStringList& statusValues();

    // The dialog's fields of the record, before the user changes anything.
    static PlanMetadataInput inputOf(const PlanRecord& record);

    // Writes the fields into the record in place: a blank title falls back to the file name, a
    // blank revision keeps the old one, a blank plan number is stored; the record's time is set
    // to the local now even when nothing else changed.
    static void apply(PlanRecord& record, const PlanMetadataInput& input);
};
