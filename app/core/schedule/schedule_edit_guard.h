#pragma once

#include <QString>
#include <functional>
#include <optional>

// The schedule's edit guard: every changing action asks it first. While the cloud locks the
// project's schedule for the user it shows the lock text (in the screen's snack bar) and says no.
class ScheduleEditGuard {
public:
    explicit ScheduleEditGuard(std::function<void(const QString& text)> show);

    // The lock text of CloudService::editLock, or none.
    static std::optional<QString> lock(const QString& projectId);
    // True, with the text shown, when the project is locked for the user.
    bool blocked(const QString& projectId) const;

private:
    std::function<void(const QString&)> m_show;
};
