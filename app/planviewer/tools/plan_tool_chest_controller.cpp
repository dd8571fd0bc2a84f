/*
 * Builds the filtered list of the tool chest, markup presets first and quantity tools after them,
 * and lets the user rename, delete and restore the presets. A change to the presets takes one
 * path: the list in the page state is altered, the panels are notified and the whole list is
 * saved. List entries refer to presets and tools by index, so they hold only until those lists
 * change and must then be built again. Quantity tools are only read here.
 */
#include "planviewer/tools/plan_tool_chest_controller.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/markup_preset_store.h"
#include "core/plan/plan_markup.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

using Entry = PlanToolChestController::Entry;

// Ignores case and finds the text anywhere in the name. An empty search matches every name.
bool chestNameMatches(const QString& name, const QString& search)
{
    return name.toLower().contains(search.toLower());
}

// Gives -1 when no preset has the id; callers test for that before using the index.
qsizetype chestPresetIndex(const QList<MarkupPreset>& presets, const QString& id)
{
    const auto found =
        std::find_if(presets.begin(), presets.end(), [&id](const MarkupPreset& p) { return p.id == id; });
    return found == presets.end() ? -1 : std::distance(presets.begin(), found);
}

QString chestQuoted(const QString& name)
{
    return QStringLiteral("„") + name + QStringLiteral("“");
}

} // namespace

PlanToolChestController::PlanToolChestController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanToolChestController::state()
{
    return m_parts.state;
}

PlanSelection& PlanToolChestController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanToolChestController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanToolChestController::selection() const
{
    return m_parts.selection;
}

// Groups appear in the order of their first matching preset, and a group without a match gets no
// header. Presets of groups A, B, A give header A, 0, 2, header B, 1, where the numbers index the
// unfiltered list.
QList<Entry> PlanToolChestController::markupPresetSection() const
{
    const QList<MarkupPreset>& presets = state().markupPresets;
    QStringList groups;
    QList<int> kept;
    for (int i = 0; i < presets.size(); ++i) {
        if (!chestNameMatches(presets.at(i).name, state().toolSearchText))
            continue;
        kept.append(i);
        if (!groups.contains(presets.at(i).group))
            groups.append(presets.at(i).group);
    }
    QList<Entry> section;
    for (const QString& group : groups) {
        section.append({Entry::Kind::presetHeader, QStringLiteral("Vorlagen · ") + group, -1});
        for (int i : kept)
            if (presets.at(i).group == group)
                section.append({Entry::Kind::preset, QString(), i});
    }
    return section;
}

QList<Entry> PlanToolChestController::toolChestEntries() const
{
    QList<Entry> entries = markupPresetSection();
    const std::vector<QuantityTool>& tools = m_parts.document.data().quantityTools;
    // Unlike the presets, a tool group keeps its header even when the search hides all of its
    // tools.
    for (const QString& group : quantityToolGroups()) {
        entries.append({Entry::Kind::toolHeader, group, -1});
        for (size_t i = 0; i < tools.size(); ++i)
            if (tools[i].group == group && chestNameMatches(tools[i].name, state().toolSearchText))
                entries.append({Entry::Kind::tool, QString(), int(i)});
    }
    return entries;
}

void PlanToolChestController::setToolSearchText(const QString& text)
{
    // Unchanged text causes no notification, so the panels are not rebuilt for nothing.
    if (state().toolSearchText == text)
        return;
    state().toolSearchText = text;
    m_parts.viewer.notify(PlanChange::panels);
}

void PlanToolChestController::renameMarkupPreset(const MarkupPreset& preset)
{
    // Copied before the dialog, because the reference may point into the preset list, which can
    // change while the dialog is open.
    const QString id = preset.id;
    const std::optional<QString> name = askToolName(QStringLiteral("Vorlage umbenennen"), preset.name);
    if (!name || m_parts.viewer.closed())
        return;
    // Looked up again: the list may have changed while the dialog was open.
    const qsizetype index = chestPresetIndex(state().markupPresets, id);
    if (index < 0)
        return;
    state().markupPresets[index].name = *name;
    m_parts.viewer.notify(PlanChange::panels);
    saveMarkupPresets();
}

void PlanToolChestController::deleteMarkupPreset(const MarkupPreset& preset)
{
    QList<MarkupPreset>& presets = state().markupPresets;
    const qsizetype index = chestPresetIndex(presets, preset.id);
    if (index < 0)
        return;
    // The preset passed in may be an element of this very list, so from here on only the removed
    // copy is used.
    const MarkupPreset removed = presets.takeAt(index);
    // The selection must not keep the id of a preset that is gone.
    if (selection().selectedMarkupPresetId == removed.id)
        selection().selectedMarkupPresetId.reset();
    m_parts.viewer.notify(PlanChange::panels);
    saveMarkupPresets();
    m_parts.viewer.showActionSnack(QStringLiteral("Vorlage ") + chestQuoted(removed.name) +
                                       QStringLiteral(" gelöscht."),
                                   QStringLiteral("Rückgängig"), [this, removed, index] {
                                       // Undo works on the list as it is at that moment, with its
                                       // own copies of the preset and its old index.
                                       QList<MarkupPreset>& list = state().markupPresets;
                                       // Restoring the built-in presets may have brought it back meanwhile: one
                                       // id must not stand twice in the list.
                                       if (chestPresetIndex(list, removed.id) >= 0)
                                           return;
                                       // The list may have become shorter since: old index 5 in a
                                       // list of 3 is clamped to 3, which appends.
                                       list.insert(std::clamp<qsizetype>(index, 0, list.size()), removed);
                                       m_parts.viewer.notify(PlanChange::panels);
                                       saveMarkupPresets();
                                   });
}

// Saves a copy of the list taken at the call, so later changes do not reach a save already under
// way. A failure is only logged; the change stays in the page state.
void PlanToolChestController::saveMarkupPresets()
{
    // The application, not the session, hears of the result: a failure after the viewer closed
    // still reaches the log.
    ZarnAsync::run(
        QCoreApplication::instance(), [presets = state().markupPresets] { MarkupPresetStore().save(presets); }, [] {},
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA markup presets could not be saved: ") + ErrorLog::describe(error));
        });
}

void PlanToolChestController::loadMarkupPresets()
{
    ZarnAsync::run(
        m_parts.viewer.lifetime(), [] { return MarkupPresetStore().load(); },
        [this](QList<MarkupPreset> presets) {
            if (m_parts.viewer.closed())
                return;
            // Replaces the whole list, so presets changed before the loading finished are not
            // merged in.
            state().markupPresets = std::move(presets);
            m_parts.viewer.notify(PlanChange::panels);
        },
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA markup presets could not be loaded: ") + ErrorLog::describe(error));
        });
}

// Adds only the built-in presets whose id is absent, at the end of the list. One that was renamed
// keeps its id and is therefore neither doubled nor reset.
void PlanToolChestController::restoreDefaultMarkupPresets()
{
    QList<MarkupPreset> missing;
    for (const MarkupPreset& preset : MarkupPreset::defaults())
        if (chestPresetIndex(state().markupPresets, preset.id) < 0)
            missing.append(preset);
    if (missing.isEmpty()) {
        m_parts.viewer.showInfo(QStringLiteral("Alle Startvorlagen sind vorhanden."));
        return;
    }
    state().markupPresets.append(missing);
    m_parts.viewer.notify(PlanChange::panels);
    saveMarkupPresets();
    m_parts.viewer.showInfo(QString::number(missing.size()) + QStringLiteral(" Startvorlagen hinzugefügt."));
}

// Gives the trimmed answer. No host, a closed viewer, a cancelled dialog and a blank name all end
// as an empty optional, so callers have one case to check.
std::optional<QString> PlanToolChestController::askToolName(const QString& title, const QString& initialText)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return std::nullopt;
    const std::optional<QString> answer = m_parts.viewer.host()->askToolName(title, initialText);
    const QString name = answer ? answer->trimmed() : QString();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

// Collects each group name once from all tools, regardless of the search text, which is why
// toolChestEntries() shows headers for groups without a match.
QStringList PlanToolChestController::quantityToolGroups() const
{
    QStringList groups;
    for (const QuantityTool& tool : m_parts.document.data().quantityTools)
        if (!groups.contains(tool.group))
            groups.append(tool.group);
    // QString's operator< compares UTF-16 code units, which is character-code order.
    std::sort(groups.begin(), groups.end());
    return groups;
}
