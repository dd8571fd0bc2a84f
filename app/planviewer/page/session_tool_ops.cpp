#include "planviewer/page/plan_viewer_session.h"

#include <QStringList>

namespace {

// The drawer's words that name a tool, a markup kind or an object type of the same name.
const QStringList& toolWords()
{
    static const QStringList words{QStringLiteral("hand"), QStringLiteral("select"),    QStringLiteral("length"),
                                   QStringLiteral("area"), QStringLiteral("perimeter"), QStringLiteral("count")};
    return words;
}

const QStringList& markupWords()
{
    static const QStringList words{QStringLiteral("pen"),   QStringLiteral("marker"), QStringLiteral("text"),
                                   QStringLiteral("note"),  QStringLiteral("arrow"),  QStringLiteral("rectangle"),
                                   QStringLiteral("cloud"), QStringLiteral("line"),   QStringLiteral("angle"),
                                   QStringLiteral("height")};
    return words;
}

const QStringList& objectWords()
{
    static const QStringList words{QStringLiteral("defect"), QStringLiteral("task"), QStringLiteral("rfi")};
    return words;
}

// The kinds the drawer arms through the menu row's action words rather than directly.
bool armedByActionWord(const QString& word)
{
    return word == QLatin1String("note") || word == QLatin1String("arrow") || word == QLatin1String("rectangle") ||
           word == QLatin1String("cloud");
}

} // namespace

// ---- Stamps and plan captures ----

void PlanViewerSession::armStamp(const QString& text)
{
    m_state.pendingObjectType.reset();
    m_state.tool = PlanTool::select;
    m_state.markupKind = PlanMarkupKind::stamp;
    m_state.pendingMarkupText = text;
    refresh();
}

void PlanViewerSession::armScreenshot(PlanMarkupKind kind)
{
    const bool round = kind == PlanMarkupKind::screenshotEllipse;
    if (!round && kind != PlanMarkupKind::screenshotRect)
        return;
    m_state.pendingObjectType.reset();
    m_state.tool = PlanTool::select;
    m_state.markupKind = kind;
    // A first corner clicked under another kind would start this capture.
    m_state.markupStart.reset();
    refresh();
    showSnack(round ? QStringLiteral("Runder Screenshot: zwei Eckpunkte wählen.")
                    : QStringLiteral("Screenshot: zwei Eckpunkte wählen."));
}

// ---- Toolbar switches ----

void PlanViewerSession::toggleToolbarLabels()
{
    m_state.document.showToolbarLabels = !m_state.document.showToolbarLabels;
    notify(PlanChange::tool);
    scheduleSave();
}

// ---- The tools drawer ----

bool PlanViewerSession::overflowToolActive(const QString& word) const
{
    if (toolWords().contains(word))
        return PlanEnum::name(m_state.tool) == word;
    if (markupWords().contains(word))
        return m_state.markupKind && PlanEnum::name(*m_state.markupKind) == word;
    if (objectWords().contains(word))
        return m_state.pendingObjectType && PlanEnum::name(*m_state.pendingObjectType) == word;
    if (word == QLatin1String("quantities"))
        return m_state.document.bottomPanelVisible;
    if (word == QLatin1String("layers"))
        return m_state.revisionOverlayEnabled;
    return false;
}

void PlanViewerSession::activateToolFromOverflow(const QString& word)
{
    if (toolWords().contains(word)) {
        // Unlike the toolbar's cells, only the tool changes: an armed kind or placement stays.
        m_state.tool = *parsePlanTool(word);
        notify(PlanChange::tool);
    } else if (markupWords().contains(word)) {
        if (armedByActionWord(word))
            handleTopMenuAction(QStringLiteral("markup_") + word);
        else
            activateMarkup(*parsePlanMarkupKind(word));
    } else if (objectWords().contains(word)) {
        handleTopMenuAction(word);
    } else if (word == QLatin1String("quantities")) {
        // Written with the page's next save.
        m_state.document.bottomPanelVisible = !m_state.document.bottomPanelVisible;
        refresh();
    } else if (word == QLatin1String("layers")) {
        if (m_state.document.openPdfPaths.size() < 2) {
            chooseSplitView();
            return;
        }
        m_state.revisionOverlayEnabled = !m_state.revisionOverlayEnabled;
        if (m_state.revisionOverlayEnabled)
            m_state.splitViewEnabled = false;
        notify(PlanChange::view);
    } else if (word == QLatin1String("compare")) {
        chooseSplitView();
    }
}
