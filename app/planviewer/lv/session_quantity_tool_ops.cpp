#include "core/domain/id_factory.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/page/plan_viewer_session.h"

#include <algorithm>

namespace {

QuantityTool* toolById(std::vector<QuantityTool>& tools, const QString& id)
{
    const auto it = std::find_if(tools.begin(), tools.end(), [&](const QuantityTool& t) { return t.id == id; });
    return it == tools.end() ? nullptr : &*it;
}

} // namespace

void PlanViewerSession::createQuantityTool()
{
    if (m_closed)
        return;
    const QuantityTool tool = LvQuantityTools::newUserTool(QString::number(ZarnIdFactory::uniqueMicros()));
    m_document.edit().quantityTools.push_back(tool);
    // The tool stays also when its editor is cancelled.
    editQuantityTool(tool);
    if (m_closed)
        return;
    refresh();
    scheduleSave();
}

void PlanViewerSession::editQuantityTool(const QuantityTool& tool)
{
    if (m_closed)
        return;
    if (tool.generatedFromLv) {
        if (const LvPosition* position = m_document.lvById(tool.lvPositionId))
            lv().editLvPosition(*position);
        return;
    }
    if (!m_host)
        return;
    const QString id = tool.id;
    const QuantityTool* current = toolById(m_document.edit().quantityTools, id);
    if (!current)
        return;
    const std::optional<QuantityToolEdit> edit =
        m_host->askQuantityTool(QuantityToolEdit::of(*current), m_document.data().lvPositions);
    QuantityTool* stored = toolById(m_document.edit().quantityTools, id);
    if (!edit || m_closed || !stored)
        return;
    edit->applyTo(*stored);
    refresh();
    scheduleSave();
}

void PlanViewerSession::duplicateQuantityTool(const QuantityTool& tool)
{
    if (m_closed)
        return;
    const QuantityTool copy = LvQuantityTools::duplicate(tool, QString::number(ZarnIdFactory::uniqueMicros()));
    m_document.edit().quantityTools.push_back(copy);
    refresh();
    scheduleSave();
    editQuantityTool(copy);
}

void PlanViewerSession::deleteQuantityTool(const QuantityTool& tool)
{
    if (tool.generatedFromLv) {
        showSnack(QStringLiteral(
            "Dieses Werkzeug wird aus der LV-Position erzeugt. Bitte die LV-Position bearbeiten oder löschen."));
        return;
    }
    std::vector<QuantityTool>& tools = m_document.edit().quantityTools;
    tools.erase(std::remove_if(tools.begin(), tools.end(), [&](const QuantityTool& t) { return t.id == tool.id; }),
                tools.end());
    // The measuring tool stays armed.
    if (m_selection.activeQuantityTool && m_selection.activeQuantityTool->id == tool.id)
        m_selection.activeQuantityTool.reset();
    refresh();
    scheduleSave();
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
