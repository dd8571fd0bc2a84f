/*
 * Checks how a stored text turns into a position kind, which German name the kind shows, and
 * whether its amount enters a total. Text that matches no stored code falls back to normal instead
 * of failing. Since normal rows count, a misspelt kind keeps its money in the sum.
 */
#include "core/ava/lv_position_kind.h"

#include <gtest/gtest.h>

TEST(LvPositionKindTest, StoredCodesAreExactAndEverythingElseIsNormal)
{
    EXPECT_EQ(LvPositionKind::of(QVariant()), LvPositionKind::normal);
    EXPECT_EQ(LvPositionKind::of(QString()), LvPositionKind::normal);
    EXPECT_EQ(LvPositionKind::of(QStringLiteral("Eventual")), LvPositionKind::normal);
    EXPECT_EQ(LvPositionKind::of(QStringLiteral("pauschal")), LvPositionKind::normal);
    // Round trip over the whole list, so a kind added to all() must also be recognised by of().
    for (const LvPositionKind kind : LvPositionKind::all())
        EXPECT_EQ(LvPositionKind::of(kind.code()), kind) << kind.code().toStdString();
    EXPECT_EQ(LvPositionKind(LvPositionKind::alternative).letter(), "W");
}

TEST(LvPositionKindTest, NamesFollowTheNormFamily)
{
    const LvPositionKind eventual = LvPositionKind::eventual;
    const LvPositionKind daywork = LvPositionKind::daywork;
    EXPECT_EQ(eventual.label(LvNormFamily::neutral), "Bedarfsposition");
    EXPECT_EQ(eventual.label(LvNormFamily::din), "Bedarfsposition");
    EXPECT_EQ(eventual.label(LvNormFamily::oenorm), "Eventualposition");
    EXPECT_EQ(eventual.label(LvNormFamily::sia), "Eventualposition");
    EXPECT_EQ(daywork.label(LvNormFamily::din), "Stundenlohnposition");
    for (const LvNormFamily family : {LvNormFamily::neutral, LvNormFamily::oenorm, LvNormFamily::sia})
        EXPECT_EQ(daywork.label(family), "Regieposition");
}

TEST(LvPositionKindTest, EventualAndAlternativeDoNotCountInTotals)
{
    // A null total stays in the row as a null value, which differs from the key being absent; both
    // cases appear below.
    const auto row = [](const QVariant& kind, const QVariant& total) {
        ZarnRow r;
        r.insert(QStringLiteral("position_kind"), kind);
        r.insert(QStringLiteral("calculation_total"), total);
        return r;
    };
    EXPECT_EQ(lvTotalOf(row(QStringLiteral("alternative"), 1200.0)), 0.0);
    EXPECT_EQ(lvTotalOf(row(QStringLiteral("eventual"), 1200.0)), 0.0);
    EXPECT_EQ(lvTotalOf(row(QStringLiteral("lump"), 1200.0)), 1200.0);
    EXPECT_EQ(lvTotalOf(row(QStringLiteral("daywork"), 80.5)), 80.5);
    // The capital A matches no stored code, so the row counts as normal and keeps its 1200.0.
    EXPECT_EQ(lvTotalOf(row(QStringLiteral("Alternative"), 1200.0)), 1200.0);
    EXPECT_EQ(lvTotalOf(row(QStringLiteral("normal"), QVariant())), 0.0);
    EXPECT_EQ(lvTotalOf(ZarnRow()), 0.0);
}
