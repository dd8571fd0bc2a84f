#pragma once

#include "core/ui/app_export.h"
#include "core/domain/workspace_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ZarnovaShellState;

// The shell's side of the training project: open it, or create (and reset) it from the
// training scenario, keeping it off the automatic cloud sharing.
class ZARN_APP_EXPORT ShellTraining {
public:
    static constexpr const char* notAutoSharedSetting = "cloud.not_auto_shared";

    static void openTrainingProject(ZarnovaShellState& state);
    // `done` runs when the project is built or the attempt failed.
    static void createTrainingProject(ZarnovaShellState& state, std::function<void()> done = {});
    // Enters the training id in "cloud.not_auto_shared" when that setting exists.
    static void keepTrainingProjectLocal();
    // The setting's new value with `id` added at the end, or none when it is in already.
    // Throws ZarnError when `value` is no JSON array.
    static std::optional<QString> withProjectId(const QString& value, const QString& id);

    // The dialog that shows the seeder's report lines.
    static void showDemoLog(ZarnovaShellState& state, const QStringList& lines, const QString& title);
};
