#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <optional>

// One problem found before an LV export.
struct LvExportIssue {
    // A complete German sentence.
    QString message;
    // The export must not go ahead while it stands.
    bool blocking = false;
    // The LV node row it is about; nothing when it concerns the LV as a whole.
    std::optional<QString> nodeId;
    // Renumbering the LV with its mask removes it.
    bool fixedByRenumbering = false;

    bool operator==(const LvExportIssue&) const = default;
};

// The header data of every LV export.
struct LvExportMeta {
    QString projectNumber;
    QString projectName;
    QString tenderCode;
    QString tenderTitle;
    // ISO currency code (`currencyOf`).
    QString currency;
    QString client;
    // The moment of the export, local time.
    ZarnDateTime date;
    QString normRules;

    // The export moment's own calendar fields, no zone conversion: "2024-03-05" and "13:07:09".
    QString dateText() const;
    QString timeText() const;

    // "EUR" for the money symbol "€", any other configured code unchanged.
    static QString currencyOf(const QString& moneySymbol);
};
