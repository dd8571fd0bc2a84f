/*
 * Turns the kinds of quantity a take-off can carry into texts and back, and works out an element's
 * value under such a rule. One table holds the stored name, label and unit of each kind and serves
 * all look-ups. A rule is written to and read from a single text with its limits, and its value is
 * the element's gross quantity or the one net of openings. Rounding goes through decimal numbers.
 */
#include "core/bim/bim_quantities.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QStringList>
#include <array>
#include <cmath>

namespace {

struct KindRow {
    BimQuantityKind kind;
    const char16_t* name;
    const char16_t* label;
    const char16_t* unit;
};

// The rows have to follow the order of BimQuantityKind, because kindRowOf uses the enum value as
// an index without comparing the kind.
constexpr std::array<KindRow, 6> kindRows{{
    {BimQuantityKind::count, u"count", u"Stück", u"Stk"},
    {BimQuantityKind::volume, u"volume", u"Volumen", u"m³"},
    {BimQuantityKind::mainArea, u"mainArea", u"Ansichtsfläche", u"m²"},
    {BimQuantityKind::area, u"area", u"Oberfläche", u"m²"},
    {BimQuantityKind::length, u"length", u"Länge", u"m"},
    {BimQuantityKind::height, u"height", u"Höhe", u"m"},
}};

const KindRow& kindRowOf(BimQuantityKind kind)
{
    return kindRows[static_cast<std::size_t>(kind)];
}

bool usesDeduction(BimQuantityKind kind)
{
    return kind == BimQuantityKind::volume || kind == BimQuantityKind::mainArea;
}

QString limitText(double value)
{
    return QString::fromStdString(ZarnJson::formatReal(value));
}

double limitOf(const QString& piece, const QString& whole)
{
    bool ok = false;
    const double value = piece.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw ZarnError(QStringLiteral("Die Mengenart „%1“ enthält keine gültige Zahl.").arg(whole));
    return value;
}

double roundedTo(double value, int decimals)
{
    // Infinity and NaN skip the decimal conversion and come back unchanged.
    if (!std::isfinite(value))
        return value;
    return ZarnDecimal::fromDouble(value).roundTo(decimals).toDouble();
}

} // namespace

namespace BimQuantityKindText {

QString name(BimQuantityKind kind)
{
    return QString::fromUtf16(kindRowOf(kind).name);
}

QString label(BimQuantityKind kind)
{
    return QString::fromUtf16(kindRowOf(kind).label);
}

QString unit(BimQuantityKind kind)
{
    return QString::fromUtf16(kindRowOf(kind).unit);
}

std::optional<BimQuantityKind> parse(const QString& text)
{
    for (const KindRow& row : kindRows)
        if (text == QStringView(row.name))
            return row.kind;
    return std::nullopt;
}

} // namespace BimQuantityKindText

BimQuantityKind bimKindForUnit(const QString& unit)
{
    QString normal = unit.trimmed().toLower();
    // Points and blanks go wherever they stand, so "Qm." becomes "qm" and "l.f.m." becomes "lfm"
    // before the comparison.
    normal.remove(QLatin1Char('.'));
    normal.remove(QLatin1Char(' '));
    if (normal == u"m3" || normal == u"m³" || normal == u"cbm")
        return BimQuantityKind::volume;
    if (normal == u"m2" || normal == u"m²" || normal == u"qm")
        return BimQuantityKind::mainArea;
    if (normal == u"m" || normal == u"lfm" || normal == u"lm" || normal == u"mtr")
        return BimQuantityKind::length;
    return BimQuantityKind::count;
}

QString BimQuantitySpec::dbName() const
{
    QString text = BimQuantityKindText::name(kind);
    // The volume limit is written only together with a deduction limit; valueOf likewise ignores
    // it when deductOver is not set.
    if (deductOver && usesDeduction(kind)) {
        text += QStringLiteral("|net:") + limitText(*deductOver);
        if (kind == BimQuantityKind::volume && volumeOver)
            text += QStringLiteral("|vol:") + limitText(*volumeOver);
    }
    return text;
}

BimQuantitySpec BimQuantitySpec::parse(const std::optional<QString>& text)
{
    const QString whole = text.value_or(QString());
    // Splitting an empty text still yields one empty piece, so first() is valid and the kind falls
    // back to count. Limits are read whatever the kind, so a malformed one throws even after an
    // unknown name.
    const QStringList pieces = whole.split(QLatin1Char('|'));
    BimQuantitySpec parsed;
    parsed.kind = BimQuantityKindText::parse(pieces.first()).value_or(BimQuantityKind::count);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.startsWith(QLatin1String("net:")))
            parsed.deductOver = limitOf(piece.mid(4), whole);
        else if (piece.startsWith(QLatin1String("vol:")))
            parsed.volumeOver = limitOf(piece.mid(4), whole);
    }
    return parsed;
}

double BimQuantitySpec::valueOf(const IfcElementQuantities& quantities, const std::vector<double>& openings) const
{
    if (kind == BimQuantityKind::count)
        return 1;
    // The net quantities are worked out only for a kind that uses the deduction. A deductOver of 0
    // is a set limit and still deducts, unlike an absent one.
    const IfcElementQuantities q =
        deductOver && usesDeduction(kind) ? quantities.net(openings, volumeOver, *deductOver) : quantities;
    switch (kind) {
    case BimQuantityKind::count:
        return 1;
    case BimQuantityKind::volume:
        return q.volume;
    case BimQuantityKind::mainArea:
        return q.mainArea;
    case BimQuantityKind::area:
        return q.area;
    case BimQuantityKind::length:
        return q.length;
    case BimQuantityKind::height:
        return q.height;
    }
    return 0;
}

namespace BimQuantityRounding {

double value(double v)
{
    return roundedTo(v, 4);
}

double lvQuantity(double v)
{
    // One place fewer than take-off values: 1.2345 stays as it is there and becomes 1.235 here.
    return roundedTo(v, 3);
}

} // namespace BimQuantityRounding
