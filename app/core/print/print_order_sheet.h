#pragma once

#include "core/domain/print_order.h"

#include <QString>

// The order sheet for the print shop: one line of HTML with the order's settings and a row per
// sheet to print.
class PrintOrderSheet {
public:
    // The style rules of the sheet, as the print shops receive them.
    static const QString& style();
    // Every text of the order and the project is escaped; the fixed texts stand as they are.
    static QString html(const PrintOrder& order, const QString& projectNumber, const QString& projectName);
    // "&", "<", ">", both quote marks and "/" as character references.
    static QString escape(const QString& text);
};
