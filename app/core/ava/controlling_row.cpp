/*
 * Gives access by key or by name to the members of a cost table row. A name goes through keyOf to
 * a Key, and value then asks has before it picks the member. The enum and the list in keyNames are
 * tied by position alone, so a new column needs an entry at the same place in both, and a case in
 * value. A missing column and a null one both come out as an invalid variant; has is what tells
 * them apart.
 */
#include "core/ava/controlling_row.h"

#include <QHash>

namespace {

QVariant text(const std::optional<QString>& value)
{
    // No value becomes an invalid variant, while an empty string stays a valid text, so the two
    // remain distinct for the reader.
    return value ? QVariant(*value) : QVariant();
}

} // namespace

bool ControllingRow::has(Key key) const
{
    switch (key) {
    case zarnIdKey:
    case levelKey:
    case displayCodeKey:
    case displayTitleKey:
        return true;
    default:
        // This relies on the enum order: everything from budgetKey on, status and comment
        // included, is present in every row. A listing column inserted behind budgetKey would
        // wrongly be reported as present in rows that are not listed.
        return listed || key >= budgetKey;
    }
}

QVariant ControllingRow::value(Key key) const
{
    // Without this check a row that is not listed would hand out its members' defaults, such as a
    // sort order of 0 or an empty name, as if they had been read.
    if (!has(key))
        return {};
    switch (key) {
    case zarnIdKey:
        return zarnId;
    case parentZarnIdKey:
        return text(parentZarnId);
    case nameKey:
        return name;
    case unitKey:
        return unit;
    case levelKey:
        return QVariant::fromValue<qint64>(level);
    case sortOrderKey:
        return QVariant::fromValue<qint64>(sortOrder);
    case legacyIdKey:
        return legacyId;
    case objectTypeKey:
        return objectType;
    case mappingStatusKey:
        return mappingStatus;
    case mappingNoteKey:
        return mappingNote;
    case masterVersionKey:
        return masterVersion;
    case displayCodeKey:
        return displayCode;
    case displayTitleKey:
        return displayTitle;
    case mappingTypeKey:
        return text(mappingType);
    case mappingConfidenceKey:
        return mappingConfidence ? QVariant(*mappingConfidence) : QVariant();
    case budgetKey:
        return budget;
    case costCalculationKey:
        return costCalculation;
    case lvAmountKey:
        return lvAmount;
    case lvPositionCountKey:
        return QVariant::fromValue<qint64>(lvPositionCount);
    case awardAmountKey:
        return awardAmount;
    case contractAmountKey:
        return contractAmount;
    case approvedChangesKey:
        return approvedChanges;
    case openChangesKey:
        return openChanges;
    case dayworkAmountKey:
        return dayworkAmount;
    case provisionKey:
        return provision;
    case invoicesCheckedKey:
        return invoicesChecked;
    case paidKey:
        return paid;
    case remainingCostKey:
        return remainingCost;
    case forecastKey:
        return forecast;
    case varianceKey:
        return variance;
    case variancePctKey:
        return variancePct;
    case progressKey:
        return progress;
    case statusKey:
        return status;
    case commentKey:
        return comment;
    // keyCount only marks the end. has lets it through for a listed row, so it needs a case here
    // and falls to the invalid variant below. With no default branch, the compiler can warn about
    // a key that has no case.
    case keyCount:
        break;
    }
    return {};
}

std::optional<ControllingRow::Key> ControllingRow::keyOf(const QString& name)
{
    // Built once, on the first call. The position in keyNames is cast to the enum, so "budget" at
    // index 15 becomes budgetKey; two entries swapped in one of the lists would silently return
    // the wrong figures.
    static const QHash<QString, Key> keys = [] {
        QHash<QString, Key> byName;
        const QStringList& names = keyNames();
        for (int key = 0; key < names.size(); ++key)
            byName.insert(names[key], Key(key));
        return byName;
    }();
    const auto it = keys.constFind(name);
    // Names are matched exactly, including case; an unknown one gives no key.
    return it == keys.constEnd() ? std::nullopt : std::optional<Key>(*it);
}

const QStringList& ControllingRow::keyNames()
{
    // The list must hold exactly keyCount names. forEachValue uses the key as an index up to that
    // number, so a shorter list would be read past its end.
    static const QStringList keys{"zarn_id",
                                  "parent_zarn_id",
                                  "name",
                                  "unit",
                                  "level",
                                  "sort_order",
                                  "legacy_id",
                                  "object_type",
                                  "mapping_status",
                                  "mapping_note",
                                  "master_version",
                                  "display_code",
                                  "display_title",
                                  "mapping_type",
                                  "mapping_confidence",
                                  "budget",
                                  "cost_calculation",
                                  "lv_amount",
                                  "lv_position_count",
                                  "award_amount",
                                  "contract_amount",
                                  "approved_changes",
                                  "open_changes",
                                  "daywork_amount",
                                  "provision",
                                  "invoices_checked",
                                  "paid",
                                  "remaining_cost",
                                  "forecast",
                                  "variance",
                                  "variance_pct",
                                  "progress",
                                  "status",
                                  "comment"};
    return keys;
}

QVariant ControllingRow::value(const QString& name) const
{
    const std::optional<Key> key = keyOf(name);
    // An unknown name looks the same to the caller as a missing or null column; use keyOf to tell
    // them apart.
    return key ? value(*key) : QVariant();
}
