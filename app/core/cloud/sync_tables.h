#pragma once

#include <QString>
#include <array>

// Whether a synchronised table belongs to a project or to the whole company.
enum class SyncScope { project, company };

// One synchronised table: its key columns and the SQL that finds the project of a row
// (over the row alias "X").
struct SyncTable {
    const char* table;
    std::array<const char*, 2> keyColumns; // the second is null for a single-column key
    SyncScope scope;
    const char* projectIdExpr; // not used for company-wide tables

    // The row's key text: the single key column, or the key columns joined by "|".
    QString keyExpr(const QString& alias) const;
};

// The synchronised tables, in the order their triggers are installed.
const std::array<SyncTable, 87>& syncTables();

// The entry of a table, or null when the table is not synchronised.
const SyncTable* syncTableOf(const QString& table);
