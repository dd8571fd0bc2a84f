/*
 * Gives access to a cost row's typed fields by key or by column name. A name is turned into a key
 * by keyOf and then takes the same path as a key, where has decides first whether the row carries
 * that column. An unknown name and a column the row does not carry both give an invalid QVariant.
 * The Key enum and the repository's name list must keep the same order, because names are matched
 * to keys by position.
 */
#include "core/data/controlling/controlling_row.h"

#include "core/data/controlling/cost_controlling_repository.h"

#include <QHash>

namespace {

// An absent text becomes an invalid QVariant, which stays distinct from a text that is present but
// empty.
QVariant text(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// Four keys are there for every row. The rest need a listed row, except budgetKey and whatever
// follows it in the enum, so moving a key across budgetKey changes which rows report it.
bool ControllingRow::has(Key key) const
{
    switch (key) {
    case zarnIdKey:
    case levelKey:
    case displayCodeKey:
    case displayTitleKey:
        return true;
    default:
        return listed || key >= budgetKey;
    }
}

QVariant ControllingRow::value(Key key) const
{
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
    // Naming keyCount instead of using a default label lets the compiler warn when a new key has
    // no case here.
    case keyCount:
        break;
    }
    return {};
}

std::optional<ControllingRow::Key> ControllingRow::keyOf(const QString& name)
{
    // Built once, on first use. The position in the name list becomes the key, so the third name
    // maps to Key(2).
    static const QHash<QString, Key> keys = [] {
        QHash<QString, Key> byName;
        const QStringList& names = CostControllingRepository::controllingKeys();
        for (int key = 0; key < names.size(); ++key)
            byName.insert(names[key], Key(key));
        return byName;
    }();
    const auto it = keys.constFind(name);
    return it == keys.constEnd() ? std::nullopt : std::optional<Key>(*it);
}

const QStringList& ControllingRow::keyNames()
{
    return CostControllingRepository::controllingKeys();
}

QVariant ControllingRow::value(const QString& name) const
{
    const std::optional<Key> key = keyOf(name);
    return key ? value(*key) : QVariant();
}
