#pragma once

#include "core/data/zarn_executor.h"
#include "core/domain/project_standard_profile.h"

#include <QString>
#include <optional>

class ZarnDatabase;

// Stores a project's standard profile in its `projects` row and in project_standard_profiles.
class UnifiedCoreRepository {
public:
    explicit UnifiedCoreRepository(ZarnDatabase& database) : m_database(database) {}

    // Writes both tables in one transaction; a project without a `projects` row fails.
    void saveProjectProfile(const QString& projectId, const UnifiedCore::ProjectStandardProfile& profile);
    // The stored profile, or nothing when neither table knows the project.
    std::optional<UnifiedCore::ProjectStandardProfile> loadProjectProfile(const QString& projectId);

private:
    static UnifiedCore::ProjectStandardProfile profileFromRow(const ZarnRow& row);

    ZarnDatabase& m_database;
};
