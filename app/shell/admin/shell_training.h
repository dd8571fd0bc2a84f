#pragma once

#include "core/domain/workspace_records.h"
#include "core/training/not_auto_shared.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ShellContext;
class TrainingProject;

// The shell's side of the training project: open it, or create (and reset) it from the
// training scenario, keeping it off the automatic cloud sharing.
class ZARN_APP_EXPORT ShellTraining {
public:
    // JSON array of project ids kept off the automatic cloud sharing; absent until the cloud
    // presence step creates it.
    static inline const ZarnSetting<QString>& notAutoSharedSetting = NotAutoShared::setting;

    static void openTrainingProject(ShellContext& context);
    // The action as the service for the other rooms.
    static std::shared_ptr<TrainingProject> service();
    // Returns at once; the backup, the file copies and the seeding run on workers. `done` runs on
    // the UI thread when the project is built or the attempt failed.
    static void createTrainingProject(ShellContext& context, std::function<void()> done = {});
    // Enters the training id in "cloud.not_auto_shared" when that setting exists, on the database
    // worker; then `done`, or `failed` when the database could not be read, on the UI thread.
    static void keepTrainingProjectLocal(std::function<void()> done, std::function<void(std::exception_ptr)> failed);
    // The setting's new value with `id` added at the end, or none when it is in already.
    // Throws ZarnError when `value` is no JSON array.
    static std::optional<QString> withProjectId(const QString& value, const QString& id);
    // The ids of the setting's value, each once, non-text elements by their JSON text. Throws
    // ZarnError when `value` is no JSON array.
    static QStringList notAutoSharedIds(const QString& value);
    static QString notAutoSharedValue(const QStringList& ids);
};
