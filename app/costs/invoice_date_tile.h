#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <memory>

struct ZarnDialogFrame;

// The chosen date-time of an invoice dialog and its tile: the title above the date as DD.MM.YYYY;
// a click opens the date picker of 1 January 2000 to 1 January 2100 on the chosen day, and a
// picked day (its local midnight) replaces it. At first the current local date and time.
struct InvoiceDateTile {
    std::shared_ptr<ZarnDateTime> chosen;

    InvoiceDateTile();
    // Adds the tile, named `objectName`, at the end of the frame's content; with an icon before it.
    void add(const ZarnDialogFrame& frame, const QString& objectName, const QString& title,
             const QString& icon = {}) const;
};
