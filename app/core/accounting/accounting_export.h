#pragma once

#include "core/accounting/accounting_booking.h"
#include "core/accounting/accounting_settings.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// Writes bookings as one file for an accounting program: the general CSV, a DATEV EXTF booking
// batch, BMD, Banana or Abacus, as the settings' format says. Pure: it reads the clock once
// (local time, for the name and the DATEV header) and touches no file, database or screen.
class AccountingExport {
public:
    // One line per booking in the given order after the header; every line ends in CR LF. An
    // empty list gives the header lines only. DATEV and BMD are written in Windows-1252. A DATEV
    // batch is refused (ZarnError) without consultant and client number, and when its bookings
    // belong to more than one fiscal year.
    static AccountingFile build(const QList<AccountingBooking>& bookings, const AccountingSettings& settings);
    // The files of the bookings: for DATEV one batch per fiscal year, the earliest first, each
    // named with its fiscal year when there are several; one file for every other format. Each
    // file's rows are the places of its bookings in the list.
    static QList<AccountingFile> buildFiles(const QList<AccountingBooking>& bookings,
                                            const AccountingSettings& settings);

    // "ZARNOVA_Buchungen_", the format's name, "_", with a fiscal year "WJ" and the year and "_",
    // yyyyMMdd, "_", HHmm, ".csv" (".txt" for Banana).
    static QString fileName(AccountingFormat format, const ZarnDateTime& exportTime,
                            std::optional<int> fiscalYear = std::nullopt);
    // The year in which the fiscal year of the day begins.
    static int fiscalYear(const QDate& day, int startMonth);
};
