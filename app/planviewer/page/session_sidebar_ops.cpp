// The operations of the left sidebar: the plans tab, the tool chest with its markup presets and
// quantity tools, and the name written as author of new markups.
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/markup_preset_store.h"
#include "core/plan/plan_labels.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_tool_service.h"
#include "planviewer/interaction/session_internal.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

using Entry = PlanViewerSession::ToolChestEntry;

bool nameMatches(const QString& name, const QString& search)
{
    return name.toLower().contains(search.toLower());
}

QString quoted(const QString& name)
{
    return QStringLiteral("„") + name + QStringLiteral("“");
}

qsizetype presetIndex(const QList<MarkupPreset>& presets, const QString& id)
{
    const auto found =
        std::find_if(presets.begin(), presets.end(), [&id](const MarkupPreset& p) { return p.id == id; });
    return found == presets.end() ? -1 : std::distance(presets.begin(), found);
}

QString unitForTool(PlanTool tool)
{
    switch (tool) {
    case PlanTool::area:
        return QStringLiteral("m²");
    case PlanTool::count:
        return QStringLiteral("Stk.");
    default:
        return QStringLiteral("m");
    }
}

} // namespace

// ---- Plans tab ----

void PlanViewerSession::setLeftSidebarTab(int tab)
{
    if (m_state.leftSidebarTab == tab)
        return;
    m_state.leftSidebarTab = tab;
    notify(PlanChange::panels);
}

void PlanViewerSession::showRoomsSidebarTab()
{
    m_state.leftSidebarTab = PlanViewerPageState::roomsSidebarTab;
    refresh();
}

void PlanViewerSession::setPlanSearchText(const QString& text)
{
    if (m_state.planSearchText == text)
        return;
    m_state.planSearchText = text;
    notify(PlanChange::panels);
}

QList<int> PlanViewerSession::listedPlanIndexes() const
{
    const PlanStateDocument& doc = m_state.document;
    const QString search = m_state.planSearchText.toLower();
    QList<int> listed;
    for (int i = 0; i < doc.openPdfPaths.size(); ++i) {
        const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.at(i));
        // The parts joined by single blanks, so "A-101 B" finds plan A-101 in revision B.
        const QString text = QStringList{doc.openPdfNames.value(i), record ? record->title : QString(),
                                         record ? record->planNumber : QString(), record ? record->revision : QString()}
                                 .join(QLatin1Char(' '))
                                 .toLower();
        if (text.contains(search))
            listed.append(i);
    }
    return listed;
}

void PlanViewerSession::togglePlanFavorite(const QString& path)
{
    PlanRecord* record = m_state.document.planRecords.find(path);
    if (!record)
        return;
    record->favorite = !record->favorite;
    notify(PlanChange::tabs);
    scheduleSave();
}

void PlanViewerSession::showInfo(const QString& text)
{
    showSnack(text, 1800);
}

// ---- Tool chest ----

QList<Entry> PlanViewerSession::markupPresetSection() const
{
    const QList<MarkupPreset>& presets = m_state.markupPresets;
    QStringList groups;
    QList<int> kept;
    for (int i = 0; i < presets.size(); ++i) {
        if (!nameMatches(presets.at(i).name, m_state.toolSearchText))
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

QList<Entry> PlanViewerSession::toolChestEntries() const
{
    QList<Entry> entries = markupPresetSection();
    const std::vector<QuantityTool>& tools = m_state.document.quantityTools;
    for (const QString& group : quantityToolGroups()) {
        entries.append({Entry::Kind::toolHeader, group, -1});
        for (size_t i = 0; i < tools.size(); ++i)
            if (tools[i].group == group && nameMatches(tools[i].name, m_state.toolSearchText))
                entries.append({Entry::Kind::tool, QString(), int(i)});
    }
    return entries;
}

void PlanViewerSession::setToolSearchText(const QString& text)
{
    if (m_state.toolSearchText == text)
        return;
    m_state.toolSearchText = text;
    notify(PlanChange::panels);
}

void PlanViewerSession::activateMarkupPreset(const MarkupPreset& preset)
{
    // A copy: the preset may stand in the list the views are reading.
    const MarkupPreset chosen = preset;
    activateMarkup(chosen.kind);
    PlanViewerPageState& s = m_state;
    s.selectedMarkupPresetId = chosen.id;
    s.colorValue = chosen.colorValue;
    s.fillColorValue = chosen.fillColorValue;
    s.lineWidth = chosen.lineWidth;
    s.strokeOpacity = chosen.opacity;
    s.fillOpacity = chosen.fillOpacity;
    s.lineStyle = chosen.lineStyle;
    s.fillPattern = chosen.fillPattern;
    s.startSymbol = chosen.startSymbol;
    s.endSymbol = chosen.endSymbol;
    if (chosen.kind == PlanMarkupKind::stamp)
        s.pendingMarkupText = chosen.text.isEmpty() ? QStringLiteral("GEPRÜFT") : chosen.text;
    refresh();
}

void PlanViewerSession::renameMarkupPreset(const MarkupPreset& preset)
{
    const QString id = preset.id;
    const std::optional<QString> name = askToolName(QStringLiteral("Vorlage umbenennen"), preset.name);
    if (!name || m_closed)
        return;
    // Looked up again: the list may have changed while the dialog was open.
    const qsizetype index = presetIndex(m_state.markupPresets, id);
    if (index < 0)
        return;
    m_state.markupPresets[index].name = *name;
    notify(PlanChange::panels);
    saveMarkupPresets();
}

void PlanViewerSession::deleteMarkupPreset(const MarkupPreset& preset)
{
    QList<MarkupPreset>& presets = m_state.markupPresets;
    const qsizetype index = presetIndex(presets, preset.id);
    if (index < 0)
        return;
    const MarkupPreset removed = presets.takeAt(index);
    if (m_state.selectedMarkupPresetId == removed.id)
        m_state.selectedMarkupPresetId.reset();
    notify(PlanChange::panels);
    saveMarkupPresets();
    showActionSnack(QStringLiteral("Vorlage ") + quoted(removed.name) + QStringLiteral(" gelöscht."),
                    QStringLiteral("Rückgängig"), [this, removed, index] {
                        QList<MarkupPreset>& list = m_state.markupPresets;
                        // Restoring the built-in presets may have brought it back meanwhile: one
                        // id must not stand twice in the list.
                        if (presetIndex(list, removed.id) >= 0)
                            return;
                        list.insert(std::clamp<qsizetype>(index, 0, list.size()), removed);
                        notify(PlanChange::panels);
                        saveMarkupPresets();
                    });
}

void PlanViewerSession::saveMarkupPresets()
{
    // The application, not the session, hears of the result: a failure after the viewer closed
    // still reaches the log.
    ZarnAsync::run(
        QCoreApplication::instance(), [presets = m_state.markupPresets] { MarkupPresetStore().save(presets); }, [] {},
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA markup presets could not be saved: ") + ErrorLog::describe(error));
        });
}

void PlanViewerSession::loadMarkupPresets()
{
    ZarnAsync::run(
        this, [] { return MarkupPresetStore().load(); },
        [this](QList<MarkupPreset> presets) {
            if (m_closed)
                return;
            m_state.markupPresets = std::move(presets);
            notify(PlanChange::panels);
        },
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA markup presets could not be loaded: ") + ErrorLog::describe(error));
        });
}

void PlanViewerSession::restoreDefaultMarkupPresets()
{
    QList<MarkupPreset> missing;
    for (const MarkupPreset& preset : MarkupPreset::defaults())
        if (presetIndex(m_state.markupPresets, preset.id) < 0)
            missing.append(preset);
    if (missing.isEmpty()) {
        showInfo(QStringLiteral("Alle Startvorlagen sind vorhanden."));
        return;
    }
    m_state.markupPresets.append(missing);
    notify(PlanChange::panels);
    saveMarkupPresets();
    showInfo(QString::number(missing.size()) + QStringLiteral(" Startvorlagen hinzugefügt."));
}

std::optional<QString> PlanViewerSession::askToolName(const QString& title, const QString& initialText)
{
    if (!m_host || m_closed)
        return std::nullopt;
    const std::optional<QString> answer = m_host->askToolName(title, initialText);
    const QString name = answer ? answer->trimmed() : QString();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

void PlanViewerSession::saveCurrentAsTool()
{
    std::optional<PlanMarkupKind> kind = m_state.markupKind;
    std::optional<PlanMarkup> source;
    if (!kind) {
        source = selectedMediaMarkup();
        if (source)
            kind = source->kind;
    }
    if (!kind) {
        const PlanTool tool = m_state.tool;
        if (!PlanToolService::isMeasurementTool(tool)) {
            showSnack(QStringLiteral("Zuerst ein Markup- oder Messwerkzeug wählen oder ein Markup auswählen."));
            return;
        }
        const std::optional<QString> name =
            askToolName(QStringLiteral("Als Mengenwerkzeug speichern"), PlanLabels::tool(tool));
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
        m_state.document.quantityTools.push_back(made);
        m_state.activeQuantityTool = made;
        refresh();
        scheduleSave();
        showSnack(QStringLiteral("Mengenwerkzeug ") + quoted(*name) +
                  QStringLiteral(" im Werkzeugkasten gespeichert."));
        return;
    }
    if (!MarkupPreset::supports(*kind)) {
        showSnack(QStringLiteral("Bilder und Planausschnitte können nicht als Vorlage gespeichert werden."));
        return;
    }
    // The stamp text counts only while the stamp is armed, not for a selected stamp.
    const std::optional<QString> stampText =
        !source && *kind == PlanMarkupKind::stamp && m_state.pendingMarkupText && !m_state.pendingMarkupText->isEmpty()
            ? m_state.pendingMarkupText
            : std::nullopt;
    const QString label = PlanLabels::markupKind(*kind);
    const QString proposed =
        stampText ? QStringLiteral("Stempel ") + *stampText : (label.isEmpty() ? QStringLiteral("Markup") : label);
    const std::optional<QString> name = askToolName(QStringLiteral("Als Werkzeug-Vorlage speichern"), proposed);
    if (!name || m_closed)
        return;
    const QString id = QStringLiteral("preset-") + SessionOps::newId();
    MarkupPreset preset;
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
    if (m_state.markupKind == preset.kind)
        m_state.selectedMarkupPresetId = preset.id;
    notify(PlanChange::panels);
    saveMarkupPresets();
    showSnack(QStringLiteral("Vorlage ") + quoted(*name) +
              QStringLiteral(" im Werkzeugkasten gespeichert (in allen Projekten verfügbar)."));
}

// ---- Markup author ----

void PlanViewerSession::loadCurrentUser()
{
    ZarnAsync::run(
        this, [] { return CurrentUser::load(); },
        [this](const QString& name) {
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
        askToolName(QStringLiteral("Mein Name für Markups und Antworten"), m_state.currentUserName);
    if (!name || m_closed)
        return;
    m_state.currentUserName = *name;
    notify(PlanChange::panels);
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
