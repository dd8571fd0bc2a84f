#pragma once

#include "core/accounting/accounting_booking.h"
#include "core/accounting/accounting_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes bookings as one file for an accounting program: the general CSV, a DATEV EXTF booking
// batch, BMD, Banana or Abacus, as the settings' format says. Pure: it reads the clock once
// (local time, for the name and the DATEV header) and touches no file, database or screen.
class AccountingExport {
public:
    // One line per booking in the given order after the header; every line ends in CR LF. An
    // empty list gives the header lines only.
    static AccountingFile build(const QList<AccountingBooking>& bookings, const AccountingSettings& settings);

    // "ZARNOVA_Buchungen_", the format's name, "_", yyyyMMdd, "_", HHmm, ".csv" (".txt" for Banana).
    static QString fileName(AccountingFormat format, const ZarnDateTime& exportTime);
};
