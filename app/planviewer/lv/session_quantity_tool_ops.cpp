/*
 * Creates, edits, duplicates and deletes quantity tools and keeps the tools generated from LV
 * positions in step with them. A generated tool is not edited or deleted here directly: editing
 * leads to its LV position, and deleting is refused with a hint. User tools are found by id in the
 * document's list, which is searched again after a dialog because pointers into it may have become
 * stale.
 */
#include "core/domain/id_factory.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/lv/plan_lv_controller.h"

#include <algorithm>

namespace {

// Returns a pointer into the vector, or null if the id is unknown. It holds only until the vector
// is changed.
QuantityTool* toolById(std::vector<QuantityTool>& tools, const QString& id)
{
    const auto it = std::find_if(tools.begin(), tools.end(), [&](const QuantityTool& t) { return t.id == id; });
    return it == tools.end() ? nullptr : &*it;
}

} // namespace

void PlanLvController::createQuantityTool()
{
    PlanViewerServices& viewer = m_parts.viewer;
    if (viewer.closed())
        return;
    const QuantityTool tool = LvQuantityTools::newUserTool(QString::number(ZarnIdFactory::uniqueMicros()));
    // Added before the editor opens, since editQuantityTool() looks the tool up by id and would
    // otherwise return at once.
    m_parts.document.edit().quantityTools.push_back(tool);
    // The tool stays also when its editor is cancelled.
    editQuantityTool(tool);
    if (viewer.closed())
        return;
    // Needed here because a cancelled editor returns without refreshing or saving, and the new
    // tool would stay unseen.
    viewer.refresh();
    viewer.scheduleSave();
}

void PlanLvController::editQuantityTool(const QuantityTool& tool)
{
    PlanViewerServices& viewer = m_parts.viewer;
    if (viewer.closed())
        return;
    // The position is the source of a generated tool: editLvPosition() changes it and then syncs
    // the tool. If the position no longer exists, nothing happens.
    if (tool.generatedFromLv) {
        if (const LvPosition* position = m_parts.document.lvById(tool.lvPositionId))
            editLvPosition(*position);
        return;
    }
    if (!viewer.host())
        return;
    const QString id = tool.id;
    const QuantityTool* current = toolById(m_parts.document.edit().quantityTools, id);
    if (!current)
        return;
    const std::optional<QuantityToolEdit> edit =
        viewer.host()->askQuantityTool(QuantityToolEdit::of(*current), m_parts.document.data().lvPositions);
    QuantityTool* stored = toolById(m_parts.document.edit().quantityTools, id);
    if (!edit || viewer.closed() || !stored)
        return;
    edit->applyTo(*stored);
    viewer.refresh();
    viewer.scheduleSave();
}

void PlanLvController::duplicateQuantityTool(const QuantityTool& tool)
{
    PlanViewerServices& viewer = m_parts.viewer;
    if (viewer.closed())
        return;
    const QuantityTool copy = LvQuantityTools::duplicate(tool, QString::number(ZarnIdFactory::uniqueMicros()));
    m_parts.document.edit().quantityTools.push_back(copy);
    // Refreshed and saved before the editor opens, so the copy is kept even if the user cancels.
    // The editor gets the local copy, which stays valid however the list moves.
    viewer.refresh();
    viewer.scheduleSave();
    editQuantityTool(copy);
}

void PlanLvController::deleteQuantityTool(const QuantityTool& tool)
{
    PlanViewerServices& viewer = m_parts.viewer;
    // A generated tool disappears together with its position, in deleteLvPosition().
    if (tool.generatedFromLv) {
        viewer.showSnack(QStringLiteral(
            "Dieses Werkzeug wird aus der LV-Position erzeugt. Bitte die LV-Position bearbeiten oder löschen."));
        return;
    }
    std::vector<QuantityTool>& tools = m_parts.document.edit().quantityTools;
    tools.erase(std::remove_if(tools.begin(), tools.end(), [&](const QuantityTool& t) { return t.id == tool.id; }),
                tools.end());
    // The measuring tool stays armed.
    if (m_parts.selection.activeQuantityTool && m_parts.selection.activeQuantityTool->id == tool.id)
        m_parts.selection.activeQuantityTool.reset();
    viewer.refresh();
    viewer.scheduleSave();
}

void PlanLvController::syncLvQuantityTool(const LvPosition& position)
{
    LvQuantityTools::sync(m_parts.document.edit().quantityTools, position);
}

std::optional<PlanTool> PlanLvController::planToolForMeasurementRule(const std::optional<QString>& ruleId)
{
    return LvQuantityTools::planToolForMeasurementRule(ruleId);
}

std::optional<QString> PlanLvController::tradeIdFromName(const QString& text)
{
    return LvQuantityTools::tradeIdFromName(text);
}
