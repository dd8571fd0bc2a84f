#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

// Stores the plan viewer state document of one project: in the database first, and on every
// save in a JSON file of the data folder that survives a crash. A state found only in the file
// is moved into the database on load.
//
// Saves of one storage must run one after the other (the caller queues them on the database
// worker): two overlapping saves would share the temporary file.
class PlanviewerStorage {
public:
    explicit PlanviewerStorage(QString projectId = {});

    const QString& projectId() const { return m_projectId; }

    // "planviewer_project_<cleaned id>_state.json", or "planviewer_v7_state.json" without an id.
    static QString stateFileName(const QString& projectId);
    // The state file's full path; creates the data folder when missing.
    QString stateFile() const;
    // Next to the state file while the database holds an older state than the file.
    QString pendingMarkerFile() const;

    // Database row and issue mirror first (their failures are logged and otherwise ignored),
    // then the file through "<file>.tmp" and "<file>.bak". Throws ZarnError when the file
    // cannot be written.
    void save(const ordered_json& state);
    // The stored document, or none when there is none or it cannot be read. Never throws.
    std::optional<ordered_json> load();

private:
    void writeFile(const ordered_json& state) const;
    std::optional<ordered_json> readFile() const;
    std::optional<ordered_json> loadFromDatabase(const QString& id) const;
    void migrateFile(const QString& id, const ordered_json& state) const;
    void markDatabaseBehind() const;
    void markDatabaseCurrent() const;

    QString m_projectId;
};
