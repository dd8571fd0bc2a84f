/*
 * Builds a controlling row from key and value pairs, so that a fixture names just the fields its
 * case depends on. The builder starts from a default row and passes each pair to the setter, which
 * resolves the key to an enumerator and converts the variant to that field's type. Both are free
 * inline functions without shared state, and values are stored as given, with no field worked out
 * from another.
 */
#pragma once

#include "core/ava/controlling_row.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

// Controlling rows for fixtures, written as keys and values like the stored rows.
namespace ControllingRowFixture {

// Sets the field of `key` (a controlling key) from `value`; a count from a fraction is cut.
inline void set(ControllingRow& row, const QString& key, const QVariant& value)
{
    const auto text = [&] { return value.toString(); };
    // A null variant or text that is not a number converts to 0 without an error, so a mistyped
    // amount looks like a real zero.
    const auto number = [&] { return value.toDouble(); };
    // The result of keyOf is unwrapped before the switch, so a key needs a match to reach a case.
    // There is no default branch, which lets compilers that warn about unhandled enumerators point
    // out a newly added key.
    switch (ControllingRow::keyOf(key).value()) {
    case ControllingRow::zarnIdKey:
        row.zarnId = text();
        break;
    case ControllingRow::parentZarnIdKey:
        // Null clears the parent; without this test it would become a present but empty id.
        row.parentZarnId = value.isNull() ? std::nullopt : std::optional(text());
        break;
    case ControllingRow::nameKey:
        row.name = text();
        break;
    case ControllingRow::unitKey:
        row.unit = text();
        break;
    case ControllingRow::levelKey:
        // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        row.level = qint64(number());
        break;
    case ControllingRow::sortOrderKey:
        row.sortOrder = qint64(number());
        break;
    case ControllingRow::legacyIdKey:
        row.legacyId = text();
        break;
    case ControllingRow::objectTypeKey:
        row.objectType = text();
        break;
    case ControllingRow::mappingStatusKey:
        row.mappingStatus = text();
        break;
    case ControllingRow::mappingNoteKey:
        row.mappingNote = text();
        break;
    case ControllingRow::masterVersionKey:
        row.masterVersion = text();
        break;
    case ControllingRow::displayCodeKey:
        row.displayCode = text();
        break;
    case ControllingRow::displayTitleKey:
        row.displayTitle = text();
        break;
    case ControllingRow::mappingTypeKey:
        row.mappingType = value.isNull() ? std::nullopt : std::optional(text());
        break;
    case ControllingRow::mappingConfidenceKey:
        // Keeps "no confidence" apart from a confidence of 0, which the bare conversion would
        // merge.
        row.mappingConfidence = value.isNull() ? std::nullopt : std::optional(number());
        break;
    case ControllingRow::budgetKey:
        row.budget = number();
        break;
    case ControllingRow::costCalculationKey:
        row.costCalculation = number();
        break;
    case ControllingRow::lvAmountKey:
        row.lvAmount = number();
        break;
    case ControllingRow::lvPositionCountKey:
        row.lvPositionCount = qint64(number());
        break;
    case ControllingRow::awardAmountKey:
        row.awardAmount = number();
        break;
    case ControllingRow::contractAmountKey:
        row.contractAmount = number();
        break;
    case ControllingRow::approvedChangesKey:
        row.approvedChanges = number();
        break;
    case ControllingRow::openChangesKey:
        row.openChanges = number();
        break;
    case ControllingRow::dayworkAmountKey:
        row.dayworkAmount = number();
        break;
    case ControllingRow::provisionKey:
        row.provision = number();
        break;
    case ControllingRow::invoicesCheckedKey:
        row.invoicesChecked = number();
        break;
    case ControllingRow::paidKey:
        row.paid = number();
        break;
    case ControllingRow::remainingCostKey:
        row.remainingCost = number();
        break;
    case ControllingRow::forecastKey:
        row.forecast = number();
        break;
    case ControllingRow::varianceKey:
        // Not derived from budget and forecast: a case that needs matching figures has to pass
        // them all.
        row.variance = number();
        break;
    case ControllingRow::variancePctKey:
        row.variancePct = number();
        break;
    case ControllingRow::progressKey:
        row.progress = number();
        break;
    case ControllingRow::statusKey:
        row.status = text();
        break;
    case ControllingRow::commentKey:
        row.comment = text();
        break;
    // The enumerator has no field behind it; its case just completes the switch.
    case ControllingRow::keyCount:
        break;
    }
}

// Pairs apply in order, so a repeated key keeps its last value: level 1 followed by level 2 ends
// as 2. An empty list returns the default row.
inline ControllingRow row(std::initializer_list<std::pair<QString, QVariant>> values)
{
    ControllingRow result;
    for (const auto& [key, value] : values)
        set(result, key, value);
    return result;
}

} // namespace ControllingRowFixture
