#pragma once

#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One row of the cost controlling table: a position's listing columns and its figures, as
// CostControllingRepository::controllingRows reads them. A row appended for figures without a
// listed position holds only its id, level, display code and title of the listing columns; the
// others are missing (not null), which the snapshot and the probe keep apart.
struct ControllingRow {
    // The keys in the order of keyNames().
    enum Key : int {
        zarnIdKey,
        parentZarnIdKey,
        nameKey,
        unitKey,
        levelKey,
        sortOrderKey,
        legacyIdKey,
        objectTypeKey,
        mappingStatusKey,
        mappingNoteKey,
        masterVersionKey,
        displayCodeKey,
        displayTitleKey,
        mappingTypeKey,
        mappingConfidenceKey,
        budgetKey,
        costCalculationKey,
        lvAmountKey,
        lvPositionCountKey,
        awardAmountKey,
        contractAmountKey,
        approvedChangesKey,
        openChangesKey,
        dayworkAmountKey,
        provisionKey,
        invoicesCheckedKey,
        paidKey,
        remainingCostKey,
        forecastKey,
        varianceKey,
        variancePctKey,
        progressKey,
        statusKey,
        commentKey,
        keyCount
    };

    QString zarnId;
    std::optional<QString> parentZarnId;
    QString name;
    QString unit;
    qint64 level = 0;
    qint64 sortOrder = 0;
    QString legacyId;
    QString objectType;
    QString mappingStatus;
    QString mappingNote;
    QString masterVersion;
    QString displayCode;
    QString displayTitle;
    std::optional<QString> mappingType;
    std::optional<double> mappingConfidence;

    double budget = 0;
    double costCalculation = 0;
    double lvAmount = 0;
    qint64 lvPositionCount = 0;
    double awardAmount = 0;
    double contractAmount = 0;
    double approvedChanges = 0;
    double openChanges = 0;
    double dayworkAmount = 0;
    double provision = 0;
    double invoicesChecked = 0;
    double paid = 0;
    double remainingCost = 0;
    double forecast = 0;
    double variance = 0;
    double variancePct = 0;
    double progress = 0;
    QString status;
    QString comment;

    // False for a row appended for figures without a listed position.
    bool listed = true;

    bool has(Key key) const;
    // The value of a key as the row's map held it: none (an invalid variant) for a missing key
    // and a NULL column, texts as QString, counts as qint64, figures as double.
    QVariant value(Key key) const;
    // The key of a name of keyNames(), or none.
    static std::optional<Key> keyOf(const QString& name);
    QVariant value(const QString& name) const;
    // Calls f(name, value) for each key the row holds, in the order of keyNames().
    template <class F> void forEachValue(F&& f) const
    {
        const QStringList& names = keyNames();
        for (int key = 0; key < keyCount; ++key) {
            if (has(Key(key)))
                f(names[key], value(Key(key)));
        }
    }

    // The names of the keys in their order, for readers that show them in order.
    static const QStringList& keyNames();
};

using ControllingRows = QList<ControllingRow>;
