/*
 * Edits the project's standard profile and display name through host dialogs and builds the short
 * summary of the profile. Both edits write to the document first, then refresh the views and
 * schedule the save.
 */
#include "planviewer/page/plan_viewer_session.h"

void PlanViewerSession::editProjectStandard()
{
    if (m_closed || !m_host)
        return;
    const std::optional<ProjectCountry> country =
        m_host->askProjectStandard(m_state.document.projectStandardProfile.country);
    // Cancelling leaves the profile untouched, including any preferred systems it holds.
    if (!country || m_closed)
        return;
    // The whole profile is replaced by the country's built-in one.
    m_state.document.projectStandardProfile = ProjectStandardProfile::builtIn(*country);
    refresh();
    scheduleSave();
}

QString PlanViewerSession::projectStandardSummary() const
{
    const ProjectStandardProfile& profile = m_state.document.projectStandardProfile;
    QStringList parts{ProjectCountryX::shortCode(profile.country)};
    int named = 0;
    // International systems are skipped without counting towards the limit of two. An
    // international system followed by national A, B and C gives the country code, A and B.
    for (const ClassificationSystem system : profile.preferredSystems) {
        if (ClassificationSystemX::isInternational(system))
            continue;
        parts << ClassificationSystemX::label(system);
        if (++named == 2)
            break;
    }
    return parts.join(QStringLiteral(" · "));
}

void PlanViewerSession::editProjectName()
{
    if (m_closed || !m_host)
        return;
    const std::optional<QString> name = m_host->askProjectName(m_state.document.projectDisplayName);
    // A name of blanks alone is dropped, so the old one stays; other names are stored without
    // outer blanks.
    if (!name || m_closed || name->trimmed().isEmpty())
        return;
    m_state.document.projectDisplayName = name->trimmed();
    refresh();
    scheduleSave();
}
