#pragma once

#include <QString>
#include <functional>

class QWidget;
struct ZarnRoom;

// "Raum anlegen" or "Raum bearbeiten": number, level, name, clear height, the stamp's area (NGF)
// and the three finishes of one room, above its measured area and perimeter. Modal over its
// context: a click beside it does nothing, Esc, "Abbrechen" ("Schließen" for an existing room) and
// the window's close button cancel.
class RoomDialog {
public:
    // Width of the fields' column.
    static constexpr int contentWidth = 430;

    // Told a German sentence when "Speichern" finds an invalid number; the dialog stays open.
    using Complain = std::function<void(const QString& message)>;

    // True when "Speichern" took the input: the fields, trimmed, are then written into room and
    // the room is confirmed; false and room unchanged otherwise.
    static bool edit(QWidget* context, ZarnRoom& room, bool isNew, const Complain& complain);
};
