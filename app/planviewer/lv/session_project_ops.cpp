/*
 * Changes the project's standard and display name and builds the short text that describes the
 * standard. Both edits ask the host, give up if the dialog returns nothing or the viewer has
 * closed meanwhile, and otherwise write to the document, refresh and schedule a save.
 */
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/lv/plan_lv_controller.h"

void PlanLvController::editProjectStandard()
{
    if (m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    const std::optional<ProjectCountry> country =
        m_parts.viewer.host()->askProjectStandard(m_parts.document.data().projectStandardProfile.country);
    if (!country || m_parts.viewer.closed())
        return;
    // The whole profile is replaced by the country's built-in one.
    m_parts.document.edit().projectStandardProfile = ProjectStandardProfile::builtIn(*country);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

// Joins the country's short code with at most two labels of preferred systems, skipping
// international ones. An international system followed by A, B and C gives "code · A · B"; without
// preferred systems just the code remains. createLvPosition() hands this text to its form.
QString PlanLvController::projectStandardSummary() const
{
    const ProjectStandardProfile& profile = m_parts.document.data().projectStandardProfile;
    QStringList parts{ProjectCountryX::shortCode(profile.country)};
    int named = 0;
    for (const ClassificationSystem system : profile.preferredSystems) {
        if (ClassificationSystemX::isInternational(system))
            continue;
        parts << ClassificationSystemX::label(system);
        if (++named == 2)
            break;
    }
    return parts.join(QStringLiteral(" · "));
}

void PlanLvController::editProjectName()
{
    if (m_parts.viewer.closed() || !m_parts.viewer.host())
        return;
    const std::optional<QString> name =
        m_parts.viewer.host()->askProjectName(m_parts.document.data().projectDisplayName);
    // A name made of blanks counts as no input and keeps the old one. Otherwise outer blanks are
    // cut, so " Haus A " is stored as "Haus A".
    if (!name || m_parts.viewer.closed() || name->trimmed().isEmpty())
        return;
    m_parts.document.edit().projectDisplayName = name->trimmed();
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}
