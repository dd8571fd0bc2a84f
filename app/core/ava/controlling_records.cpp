/*
 * Works out how much of a project's reserve has been moved and is left, and builds the choice
 * entries for cost positions from two kinds of row.
 */
#include "core/ava/controlling_records.h"

#include "core/util/zarn_decimal.h"

double ReserveStatus::movedOut() const
{
    return (ZarnDecimal::fromDouble(released) - ZarnDecimal::fromDouble(returned)).toDouble();
}

double ReserveStatus::available() const
{
    // A reserve of 1000 with 300 released and 100 returned leaves 800. The result is not held at
    // 0: releasing more than the reserve makes it negative.
    return (ZarnDecimal::fromDouble(reserve) - ZarnDecimal::fromDouble(released) + ZarnDecimal::fromDouble(returned))
        .toDouble();
}

QString CostPositionOption::label() const
{
    return displayCode + QStringLiteral(" · ") + displayTitle;
}

CostPositionOption CostPositionOption::fromRow(const ZarnRow& row)
{
    return {row.text(QStringLiteral("zarn_id")), row.text(QStringLiteral("display_code")),
            row.text(QStringLiteral("display_title")), row.optReal(QStringLiteral("budget")).value_or(0.0)};
}

CostPositionOption CostPositionOption::fromRow(const ControllingRow& row)
{
    return {row.zarnId, row.displayCode, row.displayTitle, row.budget};
}
