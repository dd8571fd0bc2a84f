#pragma once

#include "core/plan/zarn_room.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the opening entry dialog holds: the chosen kind and the fields as typed.
struct RoomOpeningForm {
    QString kind = QStringLiteral("Tür");
    QString component;
    QString width;
    QString height;
    QString sill;
    QString type;
    QString identifier;
    QString soundInsulation;
    QString remark;
    QString count = QStringLiteral("1");

    // The three kinds of the "Art" choice, with their captions.
    static QStringList kinds();
    static QStringList kindCaptions();
    // The start of the width field: three decimals and a point, empty for none.
    static QString widthText(const std::optional<double>& meters);

    // The sill field is offered for a window only.
    bool hasSill() const { return kind == QLatin1String("Fenster"); }
    // A new opening with the id, not placed; none when a size or the count is not valid. The text
    // fields are trimmed; a sill typed under another kind than a window is dropped.
    std::optional<RoomOpening> read(const QString& id) const;
};

// Texts of an opening in the list and on the card.
namespace RoomOpeningText {

// Component, kind and count: "C-0109.T01 · Tür · 1 Stk.", or from the kind on without a component.
QString title(const RoomOpening& opening);
// "1,20 × 1,40 m · BRH 0,90 m · 1,68 m²", then type and identifier when set.
QString subtitle(const RoomOpening& opening);
// A card's number field: two decimals and a point, empty for none.
QString fieldText(const std::optional<double>& value);
// The room as the dialogs name it: its number, else its name.
QString roomLabel(const ZarnRoom& room);

} // namespace RoomOpeningText
