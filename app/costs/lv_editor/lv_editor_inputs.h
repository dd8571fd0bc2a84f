#pragma once

#include "core/data/zarn_row.h"

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// What the tendering workspace hands the LV editor of one tender; fixed while the editor lives.
struct LvEditorInputs {
    // The tender's ava_tenders row (id, tender_code, title, standard_profile are read).
    ZarnRow tender;
    QString projectId;
    QString projectNumber;
    QString projectName;
    double defaultVatPercent = 0.0;
    // Profile code -> label: the norm profiles the editor may offer; the LV's own is always offered.
    QMap<QString, QString> profileLabels;
    // The back button, after pending edits are saved.
    std::function<void()> onClose;
    std::function<void()> onDelete;
    // Called with the new profile code; `done` once the caller has stored it (it then builds a new editor).
    std::function<void(const QString& profileCode, std::function<void()> done)> onProfileChanged;
    // Reads an LV file into the tender; `done` when it has ended either way.
    std::function<void(std::function<void()> done)> onImportFile;
    // Asks for a cost item with a search text; `done` with the chosen row (with zarn_id) or nothing.
    std::function<void(const QString& search, std::function<void(std::optional<ZarnRow>)> done)> onPickClassification;
    // "offer": the editor starts an offer import once it has loaded.
    QString pendingAction;
    std::function<void()> onOfferImported;
    // A written export: its folder shown (`reveal`) or the file opened; without it the system's
    // file opener does so.
    std::function<void(const QString& path, bool reveal)> onShowFile;

    QString tenderId() const { return tender.text(QStringLiteral("id")); }
    QString profileCode() const { return tender.text(QStringLiteral("standard_profile")); }
};
