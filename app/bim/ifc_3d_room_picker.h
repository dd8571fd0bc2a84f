#pragma once

#include "core/data/bim/bim_room_repository.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The dialog that picks a project room for model elements.
namespace Ifc3dRoomPicker {

// Whether the room's full label, lower-cased, holds the trimmed search text; every room while it
// is blank.
ZARN_APP_EXPORT bool matches(const BimRoomRef& room, const QString& search);
// The rooms whose full label, lower-cased, holds the trimmed search text (all while it is blank);
// those whose level name holds the storey key first, otherwise in the given order.
ZARN_APP_EXPORT QList<BimRoomRef> shown(const QList<BimRoomRef>& rooms, const QString& storeyKey,
                                        const QString& search);
// The room's level and building, the non-empty ones joined with " · ".
ZARN_APP_EXPORT QString subLine(const BimRoomRef& room);

// Opens the picker window-modal over `parent`; `answer` gets the room clicked, none after
// "Abbrechen" or Escape. Return in the search field takes the first room shown. The dialog
// deletes itself when it closes.
ZARN_APP_EXPORT QDialog* open(QWidget* parent, const QString& title, const QList<BimRoomRef>& rooms,
                              const QString& storeyKey, std::function<void(std::optional<BimRoomRef>)> answer);

} // namespace Ifc3dRoomPicker
