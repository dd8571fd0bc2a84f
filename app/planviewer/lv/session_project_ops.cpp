#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/page/plan_viewer_session.h"

void PlanLvController::editProjectStandard()
{
    if (m_session.closed() || !m_session.host())
        return;
    const std::optional<ProjectCountry> country =
        m_session.host()->askProjectStandard(m_session.document().data().projectStandardProfile.country);
    if (!country || m_session.closed())
        return;
    // The whole profile is replaced by the country's built-in one.
    m_session.document().edit().projectStandardProfile = ProjectStandardProfile::builtIn(*country);
    m_session.refresh();
    m_session.scheduleSave();
}

QString PlanLvController::projectStandardSummary() const
{
    const ProjectStandardProfile& profile = m_session.document().data().projectStandardProfile;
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
    if (m_session.closed() || !m_session.host())
        return;
    const std::optional<QString> name =
        m_session.host()->askProjectName(m_session.document().data().projectDisplayName);
    if (!name || m_session.closed() || name->trimmed().isEmpty())
        return;
    m_session.document().edit().projectDisplayName = name->trimmed();
    m_session.refresh();
    m_session.scheduleSave();
}
