#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_state_document.h"

#include <QString>
#include <functional>
#include <optional>

// Stores the plan viewer state document of one project: in the database first, and on every
// save in a JSON file of the data folder that survives a crash. A state found only in the file
// is moved into the database on load.
//
// Saves of one storage run one after the other (the caller queues them on the database worker),
// so the later document is the one that stays; every write has a temporary file of its own.
//
// A state file that does not read is never taken as the backup: it is kept aside as
// "<file>.unreadable-<UTC time>" and the caller tells the user.
class PlanviewerStorage {
public:
    // Told the project id once a save has put the state where it is read from: after the database
    // write, or after the file write when that failed. The issue store mirrors the plan pins there.
    using AfterStore = std::function<void(const QString& projectId)>;
    // The same, told after a database write the document just stored (its books may be left out),
    // so it need not be read back; else null.
    using AfterStoreWith = std::function<void(const QString& projectId, const ordered_json* state)>;

    explicit PlanviewerStorage(QString projectId = {}, AfterStore afterStore = {});
    PlanviewerStorage(QString projectId, AfterStoreWith afterStore);

    const QString& projectId() const { return m_projectId; }

    // "planviewer_project_<cleaned id>_state.json", or "planviewer_v7_state.json" without an id.
    static QString stateFileName(const QString& projectId);
    // Per project: the UTC time of a load that failed, empty once a load succeeded again. While it
    // is set, the issue store deletes no plan issue of that project.
    static inline const ZarnSettingFamily<QString> loadFailedSetting{QStringLiteral("planviewer_load_failed_")};
    // The state file's full path; creates the data folder when missing.
    QString stateFile() const;
    // Next to the state file while the database holds an older state than the file.
    QString pendingMarkerFile() const;

    // Database row and `afterStore` first, then the file: the current file, when it reads,
    // becomes "<file>.bak", and the new one replaces it in one step. Throws ZarnError when the
    // file cannot be written. `keptAside` receives the path of an unreadable state file that was
    // moved aside, else stays as it is. A failed database write is logged and returned as a
    // German sentence: the state is then only in the file, where `afterStore` reads it instead.
    // A failure of `afterStore` is logged.
    std::optional<QString> save(const ordered_json& state, QString* keptAside = nullptr);
    // The same with the texts written already (off the UI thread, from a snapshot).
    std::optional<QString> saveWritten(const PlanStateWrite& state, QString* keptAside = nullptr);
    // The stored document, or none when there is none or it cannot be read. Never throws.
    // A state file that has to be read and turns out unreadable is moved aside as in `save`.
    std::optional<ordered_json> load(QString* keptAside = nullptr);

    // The file's state while the database is behind it (a failed database write left the
    // marker); none otherwise or when the file does not read. Reads only.
    std::optional<ordered_json> stateAheadOfDatabase() const;
    // The project's stored state as a reader of the database sees it: the file's while the
    // database is behind it (none then without a project row), else the stored row's (`rowText`
    // when already read), the row's without its "performanceBooks". None when absent or no JSON;
    // not necessarily an object. Reads only.
    std::optional<ordered_json> storedState(const std::optional<QString>& rowText = std::nullopt) const;

    // For a project removed for good: the state file, its backup and its marker go, the state
    // file after a copy into the backups folder. Failures are logged; the caller goes on.
    void removeFiles(const QString& backupReason) const;

    // The German notice for the user about a state file kept aside.
    static QString keptAsideMessage(const QString& keptFile);

private:
    void writeFile(const QByteArray& text, QString* keptAside) const;
    std::optional<ordered_json> readFile(QString* keptAside) const;
    QString keepAside(const QString& file) const;
    std::optional<ordered_json> loadFromDatabase(const QString& id) const;
    void migrateFile(const QString& id, const ordered_json& state) const;
    void markDatabaseBehind() const;
    void markDatabaseCurrent() const;

    QString m_projectId;
    AfterStoreWith m_afterStore;
};
