#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct PlanSelection;

// The tool chest of the left sidebar: the markup presets ("Vorlagen") and the quantity tools with
// the search over their names, and the name dialog of a new tool or preset.
class PlanToolChestController {
public:
    explicit PlanToolChestController(PlanViewerParts parts);

    struct Entry {
        enum class Kind { presetHeader, preset, toolHeader, tool };
        Kind kind = Kind::presetHeader;
        // A header's title as given ("Vorlagen · Baustelle"); shown in capitals.
        QString title;
        // The row's position in markupPresets or quantityTools; -1 for a header.
        int index = -1;
    };
    // The presets whose name holds the search, under a header per group in order of first
    // appearance; empty when none matches.
    QList<Entry> markupPresetSection() const;
    // The preset section, then every tool group with its tools that match the search; a group's
    // header stays when none of its tools does.
    QList<Entry> toolChestEntries() const;
    void setToolSearchText(const QString& text);
    // The quantity tools' groups, sorted.
    QStringList quantityToolGroups() const;
    void renameMarkupPreset(const MarkupPreset& preset);
    // Removes it and offers "Rückgängig", which puts it back where it stood.
    void deleteMarkupPreset(const MarkupPreset& preset);
    // Hands a copy of the list to the database worker; failures only reach the log.
    void saveMarkupPresets();
    // Once when the session starts; failures only reach the log.
    void loadMarkupPresets();
    // Appends the built-in presets whose ids are missing.
    void restoreDefaultMarkupPresets();
    // The name dialog: the trimmed name, none when cancelled or blank.
    std::optional<QString> askToolName(const QString& title, const QString& initialText);

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
};
