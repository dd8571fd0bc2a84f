#pragma once

#include "core/domain/print_order.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// An order's ZIP for the print shop and the names of its entries in their order.
struct PrintOrderArchive {
    QByteArray bytes;
    QStringList entries;
};

// The export of an order: the order sheet first, then the print files that exist. Reads every
// file, so it runs on a worker.
class PrintOrderExport {
public:
    // "PLT-0007_Bestellblatt.html".
    static QString sheetEntryName(const PrintOrder& order);
    // "Druckdateien/<Titel>_<Revision>_<Datei>" with the characters no file system takes, and
    // control characters, as "_".
    static QString printEntryName(const PrintOrderItem& item);
    // "PLT-0007_P-24-01.zip".
    static QString suggestedFileName(const PrintOrder& order, const QString& projectNumber);
    // Items without a file on the disk are left out (they stay on the sheet); a second entry of
    // an equal name gets "_2", "_3", … before its extension. Throws ZarnError when a file that
    // exists cannot be read.
    static PrintOrderArchive build(const PrintOrder& order, const QString& projectNumber, const QString& projectName);
};
