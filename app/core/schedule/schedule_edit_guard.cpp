/*
 * Asks the cloud service afresh on each check and hands any lock text to the stored callback
 * before reporting the project as blocked.
 */
#include "core/schedule/schedule_edit_guard.h"

#include "core/cloud/cloud_service.h"

ScheduleEditGuard::ScheduleEditGuard(std::function<void(const QString&)> show) : m_show(std::move(show)) {}

std::optional<QString> ScheduleEditGuard::lock(const QString& projectId)
{
    return CloudService::instance().editLock(projectId);
}

bool ScheduleEditGuard::blocked(const QString& projectId) const
{
    const std::optional<QString> text = lock(projectId);
    if (!text)
        return false;
    // Without a callback the text is not shown, but the project still counts as blocked.
    if (m_show)
        m_show(*text);
    return true;
}
