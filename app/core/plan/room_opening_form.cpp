/*
 * Turns the typed fields of an opening into a RoomOpening and formats openings for display. The
 * reading is all or nothing: every field is parsed first, and the opening is built only once all
 * of them pass. The display texts work from a finished opening and leave out parts that are not
 * set.
 */
#include "core/plan/room_opening_form.h"

#include "core/format/zarn_format.h"

namespace {

const QString openingSeparator = QStringLiteral(" · ");

// An optional field: empty is no value, anything else must be a number of at least 0.
struct Reading {
    bool valid = true;
    std::optional<double> value;
};

Reading optionalNonNegative(const QString& text)
{
    // Blank text returns the defaults, valid without a value. "0" is valid with value 0, while
    // "-1" keeps its value but is not valid, so callers must test valid first.
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<double> value = ZarnFormat::parseDecimal(text);
    return {value && *value >= 0, value};
}

} // namespace

QStringList RoomOpeningForm::kinds()
{
    return {QStringLiteral("Tür"), QStringLiteral("Fenster"), QStringLiteral("Öffnung")};
}

QStringList RoomOpeningForm::kindCaptions()
{
    // Pairs with kinds() by index, so both lists must keep the same order and length.
    return {QStringLiteral("Türöffnung"), QStringLiteral("Fensteröffnung"), QStringLiteral("Sonstige Öffnung")};
}

QString RoomOpeningForm::widthText(const std::optional<double>& meters)
{
    return meters ? QString::number(*meters, 'f', 3) : QString();
}

std::optional<RoomOpening> RoomOpeningForm::read(const QString& id) const
{
    const std::optional<double> w = ZarnFormat::parseDecimal(width);
    const std::optional<double> h = ZarnFormat::parseDecimal(height);
    bool countOk = false;
    const int n = count.trimmed().toInt(&countOk);
    const Reading sound = optionalNonNegative(soundInsulation);
    // Under another kind the sill text is not even parsed, so a leftover "abc" cannot block a
    // door.
    const Reading sillReading = hasSill() ? optionalNonNegative(sill) : Reading{};
    // Width and height must be above 0, whereas a sill or sound insulation of 0 passes. The null
    // tests come before each dereference.
    if (!w || *w <= 0 || !h || *h <= 0 || !countOk || n < 1 || !sound.valid || !sillReading.valid)
        return std::nullopt;
    RoomOpening opening;
    opening.id = id;
    opening.kind = kind;
    opening.widthMeters = *w;
    opening.heightMeters = *h;
    opening.sillHeightMeters = sillReading.value;
    opening.component = component.trimmed();
    opening.type = type.trimmed();
    opening.identifier = identifier.trimmed();
    opening.soundInsulationDb = sound.value;
    opening.remark = remark.trimmed();
    opening.count = n;
    return opening;
}

namespace RoomOpeningText {

QString title(const RoomOpening& opening)
{
    const QString rest = opening.kind + openingSeparator + QString::number(opening.count) + QStringLiteral(" Stk.");
    return opening.component.isEmpty() ? rest : opening.component + openingSeparator + rest;
}

QString subtitle(const RoomOpening& opening)
{
    QString text = ZarnFormat::number(opening.widthMeters) + QStringLiteral(" × ") +
                   ZarnFormat::number(opening.heightMeters) + QStringLiteral(" m");
    // Tests whether a sill is set, not its value, so a window with sill 0 still shows it.
    if (opening.isWindow() && opening.sillHeightMeters)
        text += QStringLiteral(" · BRH ") + ZarnFormat::number(*opening.sillHeightMeters) + QStringLiteral(" m");
    text += openingSeparator + ZarnFormat::number(opening.areaSquareMeters()) + QStringLiteral(" m²");
    if (!opening.type.isEmpty())
        text += openingSeparator + opening.type;
    if (!opening.identifier.isEmpty())
        text += openingSeparator + opening.identifier;
    return text;
}

QString fieldText(const std::optional<double>& value)
{
    // A stored 0 gives "0.00", which keeps it apart from an unset value.
    return value ? QString::number(*value, 'f', 2) : QString();
}

QString roomLabel(const ZarnRoom& room)
{
    return room.number.isEmpty() ? room.name : room.number;
}

} // namespace RoomOpeningText
