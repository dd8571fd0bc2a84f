// The operations of the left sidebar: the plans tab, the tool chest with its markup presets and
// quantity tools, and the name written as author of new markups.
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/markup_preset_store.h"
#include "core/plan/plan_labels.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_tool_service.h"
#include "planviewer/document/session_internal.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// Puts a name in German quotation marks, low at the start and high at the end.
QString quoted(const QString& name)
{
    return QStringLiteral("„") + name + QStringLiteral("“");
}

QString unitForTool(PlanTool tool)
{
    switch (tool) {
    case PlanTool::area:
        return QStringLiteral("m²");
    case PlanTool::count:
        return QStringLiteral("Stk.");
    // Tools that measure neither an area nor a count are taken in metres.
    default:
        return QStringLiteral("m");
    }
}

} // namespace

void PlanViewerSession::showInfo(const QString& text)
{
    showSnack(text, 1800);
}

// ---- Tool chest ----

void PlanViewerSession::activateMarkupPreset(const MarkupPreset& preset)
{
    // A copy: the preset may stand in the list the views are reading.
    const MarkupPreset chosen = preset;
    // The kind is armed first and the preset's id and style are written afterwards, so the
    // preset's values are the ones in place at the refresh.
    m_markups->activateMarkup(chosen.kind);
    PlanViewerPageState& s = m_state;
    m_selection.selectedMarkupPresetId = chosen.id;
    s.colorValue = chosen.colorValue;
    s.fillColorValue = chosen.fillColorValue;
    s.lineWidth = chosen.lineWidth;
    s.strokeOpacity = chosen.opacity;
    s.fillOpacity = chosen.fillOpacity;
    s.lineStyle = chosen.lineStyle;
    s.fillPattern = chosen.fillPattern;
    s.startSymbol = chosen.startSymbol;
    s.endSymbol = chosen.endSymbol;
    // A stamp needs words to place, so a preset without text falls back to "GEPRÜFT". For other
    // kinds the pending text is not touched here.
    if (chosen.kind == PlanMarkupKind::stamp)
        m_selection.pendingMarkupText = chosen.text.isEmpty() ? QStringLiteral("GEPRÜFT") : chosen.text;
    refresh();
}

void PlanViewerSession::saveCurrentAsTool()
{
    // What gets saved is settled in this order: the armed markup kind, then the selected media
    // markup, then the current measurement tool. The first two lead to a markup preset, the last
    // to a quantity tool.
    std::optional<PlanMarkupKind> kind = m_selection.markupKind;
    std::optional<PlanMarkup> source;
    if (!kind) {
        // Set only when no kind is armed. Further down, a filled source also means that the style
        // is read from that markup instead of the current drawing settings.
        source = m_markups->selectedMediaMarkup();
        if (source)
            kind = source->kind;
    }
    if (!kind) {
        const PlanTool tool = m_state.tool;
        // A tool that does not measure, with no markup armed or selected, leaves nothing to save,
        // so the user gets a hint instead of a name dialog.
        if (!PlanToolService::isMeasurementTool(tool)) {
            showSnack(QStringLiteral("Zuerst ein Markup- oder Messwerkzeug wählen oder ein Markup auswählen."));
            return;
        }
        const std::optional<QString> name =
            m_toolChest->askToolName(QStringLiteral("Als Mengenwerkzeug speichern"), PlanLabels::tool(tool));
        // The page may close while the dialog is open, so the flag is checked after it as well as
        // the answer.
        if (!name || m_closed)
            return;
        QuantityTool made;
        made.id = SessionOps::newId();
        made.name = *name;
        made.tool = tool;
        made.colorValue = m_state.colorValue;
        made.fillColorValue = m_state.fillColorValue;
        made.fillPattern = m_state.fillPattern;
        made.unit = unitForTool(tool);
        made.group = QStringLiteral("Eigene Werkzeuge");
        made.generatedFromLv = false;
        // Quantity tools belong to the project's document, hence the scheduled save below. Markup
        // presets take another path and are written by the tool chest.
        m_document.edit().quantityTools.push_back(made);
        // The new tool becomes the active one at once, so the user can go on measuring with it.
        m_selection.activeQuantityTool = made;
        refresh();
        scheduleSave();
        showSnack(QStringLiteral("Mengenwerkzeug ") + quoted(*name) +
                  QStringLiteral(" im Werkzeugkasten gespeichert."));
        return;
    }
    // Checked before the dialog, so nobody is asked to name something that cannot be saved.
    if (!MarkupPreset::supports(*kind)) {
        showSnack(QStringLiteral("Bilder und Planausschnitte können nicht als Vorlage gespeichert werden."));
        return;
    }
    // The stamp text counts only while the stamp is armed, not for a selected stamp.
    const std::optional<QString> stampText = !source && *kind == PlanMarkupKind::stamp &&
                                                     m_selection.pendingMarkupText &&
                                                     !m_selection.pendingMarkupText->isEmpty()
                                                 ? m_selection.pendingMarkupText
                                                 : std::nullopt;
    const QString label = PlanLabels::markupKind(*kind);
    // An armed stamp reading "GEPRÜFT" proposes "Stempel GEPRÜFT"; without stamp text the kind's
    // label is proposed, and "Markup" if that is empty.
    const QString proposed =
        stampText ? QStringLiteral("Stempel ") + *stampText : (label.isEmpty() ? QStringLiteral("Markup") : label);
    const std::optional<QString> name =
        m_toolChest->askToolName(QStringLiteral("Als Werkzeug-Vorlage speichern"), proposed);
    if (!name || m_closed)
        return;
    const QString id = QStringLiteral("preset-") + SessionOps::newId();
    MarkupPreset preset;
    // A selected markup supplies its own look; an armed kind takes the colours, widths, patterns
    // and end symbols currently set in the page state.
    if (source) {
        preset = MarkupPreset::fromMarkup(*source, id, *name);
    } else {
        preset.id = id;
        preset.name = *name;
        preset.group = QStringLiteral("Meine Vorlagen");
        preset.kind = *kind;
        preset.text = stampText.value_or(QString());
        preset.colorValue = m_state.colorValue;
        preset.fillColorValue = m_state.fillColorValue;
        preset.lineWidth = m_state.lineWidth;
        preset.opacity = m_state.strokeOpacity;
        preset.fillOpacity = m_state.fillOpacity;
        preset.lineStyle = m_state.lineStyle;
        preset.fillPattern = m_state.fillPattern;
        preset.startSymbol = m_state.startSymbol;
        preset.endSymbol = m_state.endSymbol;
    }
    m_state.markupPresets.append(preset);
    // The preset is marked as chosen only while its kind is armed. For one taken from a selected
    // markup no kind was armed at the start, and an empty kind equals none.
    if (m_selection.markupKind == preset.kind)
        m_selection.selectedMarkupPresetId = preset.id;
    // The presets live in the page state outside the document, so the panels are notified and the
    // list is stored by its own call, without scheduleSave.
    notify(PlanChange::panels);
    m_toolChest->saveMarkupPresets();
    showSnack(QStringLiteral("Vorlage ") + quoted(*name) +
              QStringLiteral(" im Werkzeugkasten gespeichert (in allen Projekten verfügbar)."));
}

// ---- Markup author ----

void PlanViewerSession::loadCurrentUser()
{
    // The name arrives later through the callback. Until then, and also when loading fails, the
    // name already in the state stays; a failure is only logged.
    ZarnAsync::run(
        this, [] { return CurrentUser::load(); },
        [this](const QString& name) {
            // The page may have closed before the result came in.
            if (m_closed)
                return;
            m_state.currentUserName = name;
            notify(PlanChange::panels);
        },
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA user name could not be loaded: ") + ErrorLog::describe(error));
        });
}

void PlanViewerSession::editCurrentUserName()
{
    const std::optional<QString> name =
        m_toolChest->askToolName(QStringLiteral("Mein Name für Markups und Antworten"), m_state.currentUserName);
    if (!name || m_closed)
        return;
    // Set before the save starts, so the panels show the new name without waiting for storage.
    m_state.currentUserName = *name;
    notify(PlanChange::panels);
    // Built once because success and failure show the same message; a failed save differs only by
    // its log entry.
    const QString told =
        QStringLiteral("Neue Markups und Antworten erscheinen unter ") + quoted(*name) + QStringLiteral(".");
    // The new name stays in use while the viewer is open, stored or not.
    ZarnAsync::run(
        this, [name = *name] { CurrentUser::save(name); }, [this, told] { showSnack(told); },
        [this, told](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA user name could not be saved: ") + ErrorLog::describe(error));
            showSnack(told);
        });
}
