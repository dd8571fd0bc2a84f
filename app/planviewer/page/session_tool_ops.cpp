/*
 * Arms stamps and plan captures, switches the toolbar labels and serves the tools drawer. The
 * drawer works with plain words: three lists sort them into tools, markup kinds and object types,
 * and the remaining words are handled one by one. The same lists decide which entry shows as
 * active and what a click does, so a word added to one of them affects both.
 */
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_menu_controller.h"

#include <QStringList>

namespace {

// The drawer's words that name a tool, a markup kind or an object type of the same name.
const QStringList& toolWords()
{
    // Each word must be a name parsePlanTool knows, since activateToolFromOverflow dereferences
    // its result directly.
    static const QStringList words{QStringLiteral("hand"), QStringLiteral("select"),    QStringLiteral("length"),
                                   QStringLiteral("area"), QStringLiteral("perimeter"), QStringLiteral("count")};
    return words;
}

const QStringList& markupWords()
{
    // Words that armedByActionWord does not claim go to parsePlanMarkupKind and must be names it
    // knows.
    static const QStringList words{QStringLiteral("pen"),   QStringLiteral("marker"), QStringLiteral("text"),
                                   QStringLiteral("note"),  QStringLiteral("arrow"),  QStringLiteral("rectangle"),
                                   QStringLiteral("cloud"), QStringLiteral("line"),   QStringLiteral("angle"),
                                   QStringLiteral("height")};
    return words;
}

const QStringList& objectWords()
{
    // These words are passed on unchanged as menu actions, and compared with the pending object
    // type's name to show the active entry.
    static const QStringList words{QStringLiteral("defect"), QStringLiteral("task"), QStringLiteral("rfi")};
    return words;
}

// The kinds the drawer arms through the menu row's action words rather than directly.
bool armedByActionWord(const QString& word)
{
    // "note" is sent on as "markup_note", while "pen" goes straight to activateMarkup.
    return word == QLatin1String("note") || word == QLatin1String("arrow") || word == QLatin1String("rectangle") ||
           word == QLatin1String("cloud");
}

} // namespace

// ---- Stamps and plan captures ----

void PlanMenuController::armStamp(const QString& text)
{
    // A pending object placement is dropped and the tool set back to select, so that the stamp
    // alone is armed for the next press.
    selection().pendingObjectType.reset();
    state().tool = PlanTool::select;
    selection().markupKind = PlanMarkupKind::stamp;
    selection().pendingMarkupText = text;
    m_parts.viewer.refresh();
}

void PlanMenuController::armScreenshot(PlanMarkupKind kind)
{
    const bool round = kind == PlanMarkupKind::screenshotEllipse;
    // Any kind other than the two captures is turned away before the selection or tool has
    // changed.
    if (!round && kind != PlanMarkupKind::screenshotRect)
        return;
    selection().pendingObjectType.reset();
    state().tool = PlanTool::select;
    selection().markupKind = kind;
    // A first corner clicked under another kind would start this capture.
    state().markupStart.reset();
    m_parts.viewer.refresh();
    m_parts.viewer.showSnack(round ? QStringLiteral("Runder Screenshot: zwei Eckpunkte wählen.")
                                   : QStringLiteral("Screenshot: zwei Eckpunkte wählen."));
}

// ---- Toolbar switches ----

void PlanMenuController::toggleToolbarLabels()
{
    // The setting is part of the document, so besides the notification it needs a save.
    m_parts.document.edit().showToolbarLabels = !m_parts.document.edit().showToolbarLabels;
    m_parts.viewer.notify(PlanChange::tool);
    m_parts.viewer.scheduleSave();
}

// ---- The tools drawer ----

bool PlanMenuController::overflowToolActive(const QString& word) const
{
    // The current tool's name is compared with the word: "area" is active exactly while the area
    // tool is set. Markup and object words also need something armed, or they are inactive.
    if (toolWords().contains(word))
        return PlanEnum::name(state().tool) == word;
    if (markupWords().contains(word))
        return selection().markupKind && PlanEnum::name(*selection().markupKind) == word;
    if (objectWords().contains(word))
        return selection().pendingObjectType && PlanEnum::name(*selection().pendingObjectType) == word;
    if (word == QLatin1String("quantities"))
        return m_parts.document.data().bottomPanelVisible;
    if (word == QLatin1String("layers"))
        return state().revisionOverlayEnabled;
    // "compare" ends here too: it opens a choice and has no on state of its own in the drawer.
    return false;
}

void PlanMenuController::activateToolFromOverflow(const QString& word)
{
    if (toolWords().contains(word)) {
        // Unlike the toolbar's cells, only the tool changes: an armed kind or placement stays.
        state().tool = *parsePlanTool(word);
        m_parts.viewer.notify(PlanChange::tool);
    } else if (markupWords().contains(word)) {
        if (armedByActionWord(word))
            handleTopMenuAction(QStringLiteral("markup_") + word);
        else
            m_controllers.markups.activateMarkup(*parsePlanMarkupKind(word));
    } else if (objectWords().contains(word)) {
        // Goes through the menu's action handler, so the drawer and the menu arm an object in the
        // same way.
        handleTopMenuAction(word);
    } else if (word == QLatin1String("quantities")) {
        // Written with the page's next save.
        m_parts.document.edit().bottomPanelVisible = !m_parts.document.edit().bottomPanelVisible;
        m_parts.viewer.refresh();
    } else if (word == QLatin1String("layers")) {
        // An overlay needs a second plan to lay over the first, so with fewer than two open the
        // split view choice is offered and the overlay flag stays as it was.
        if (m_parts.document.data().openPdfPaths.size() < 2) {
            m_controllers.navigation.chooseSplitView();
            return;
        }
        // Overlay and split view exclude each other here: switching the overlay on ends the split
        // view, but switching it off does not bring the split view back.
        state().revisionOverlayEnabled = !state().revisionOverlayEnabled;
        if (state().revisionOverlayEnabled)
            state().splitViewEnabled = false;
        m_parts.viewer.notify(PlanChange::view);
    } else if (word == QLatin1String("compare")) {
        m_controllers.navigation.chooseSplitView();
    }
}
