/*
 * Turns a stored kind code into an enum value and back into its code, letter and label, and from
 * that decides what a row adds to a total. All texts sit in one static table that is indexed by
 * the enum's numeric value. Reading goes through a search for the code, and lvTotalOf uses that
 * search before it looks at the amount.
 */
#include "core/ava/lv_position_kind.h"

#include <array>

namespace {

struct KindText {
    QString code;
    QString letter;
    // By family: neutral, oenorm, din, sia.
    std::array<QString, 4> labels;
};

// Entry i belongs to the enum value i, so a new kind needs its row at the same place as in the
// enum and in all().
const std::array<KindText, 5>& kindTexts()
{
    static const std::array<KindText, 5> table{{
        {QStringLiteral("normal"),
         QStringLiteral("N"),
         {QStringLiteral("Normalposition"), QStringLiteral("Normalposition"), QStringLiteral("Normalposition"),
          QStringLiteral("Normalposition")}},
        {QStringLiteral("eventual"),
         QStringLiteral("E"),
         {QStringLiteral("Bedarfsposition"), QStringLiteral("Eventualposition"), QStringLiteral("Bedarfsposition"),
          QStringLiteral("Eventualposition")}},
        {QStringLiteral("alternative"),
         QStringLiteral("W"),
         {QStringLiteral("Wahlposition"), QStringLiteral("Wahlposition"), QStringLiteral("Wahlposition"),
          QStringLiteral("Wahlposition")}},
        {QStringLiteral("lump"),
         QStringLiteral("P"),
         {QStringLiteral("Pauschalposition"), QStringLiteral("Pauschalposition"), QStringLiteral("Pauschalposition"),
          QStringLiteral("Pauschalposition")}},
        {QStringLiteral("daywork"),
         QStringLiteral("R"),
         {QStringLiteral("Regieposition"), QStringLiteral("Regieposition"), QStringLiteral("Stundenlohnposition"),
          QStringLiteral("Regieposition")}},
    }};
    return table;
}

} // namespace

LvPositionKind LvPositionKind::of(const QVariant& value)
{
    const QString code = ZarnValue::text(value);
    for (const LvPositionKind kind : all())
        if (kind.code() == code)
            return kind;
    return normal;
}

const QList<LvPositionKind>& LvPositionKind::all()
{
    static const QList<LvPositionKind> kinds{normal, eventual, alternative, lump, daywork};
    return kinds;
}

QString LvPositionKind::code() const
{
    return kindTexts()[size_t(m_value)].code;
}

QString LvPositionKind::letter() const
{
    return kindTexts()[size_t(m_value)].letter;
}

// The family's numeric value picks the column, so daywork reads "Stundenlohnposition" in the third
// column and "Regieposition" in the others.
QString LvPositionKind::label(LvNormFamily family) const
{
    return kindTexts()[size_t(m_value)].labels[size_t(family)];
}

double lvTotalOf(const ZarnRow& row)
{
    // An eventual position with a total of 500 gives 0.0, while an unknown kind reads as normal
    // and gives its 500.
    if (!LvPositionKind::of(row.value(QStringLiteral("position_kind"))).counts())
        return 0.0;
    return row.optReal(QStringLiteral("calculation_total")).value_or(0.0);
}
