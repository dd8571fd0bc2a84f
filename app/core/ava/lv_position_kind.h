#pragma once

#include "core/ava/lv_norm.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QVariant>

// The kind of an LV position, stored as its code in `position_kind`. Eventual and alternative
// positions are priced but left out of every total the system computes.
class LvPositionKind {
public:
    enum Value { normal, eventual, alternative, lump, daywork };

    constexpr LvPositionKind(Value value = normal) : m_value(value) {}

    // Exact, case-sensitive code; anything else (null included) is a normal position.
    static LvPositionKind of(const QVariant& value);
    // Every kind in declaration order.
    static const QList<LvPositionKind>& all();

    constexpr Value value() const { return m_value; }
    QString code() const;
    // The mark of the editor's kind column.
    QString letter() const;
    QString label(LvNormFamily family) const;
    // Whether its amount goes into LV and offer totals.
    bool counts() const { return m_value != eventual && m_value != alternative; }

    constexpr bool operator==(const LvPositionKind&) const = default;

private:
    Value m_value;
};

// The row's `calculation_total` when its kind counts, else 0; 0 without a total.
double lvTotalOf(const ZarnRow& row);
