#pragma once

#include "settings.h"

#include <set>
#include <string>
#include <vector>

namespace ZarnCloud {

struct MigrationFile {
    int version = 0;
    std::string name; // "0002_auth.sql"
    std::string path;
};

// The files NNNN_*.sql of the folder by version. Throws std::runtime_error (German) for a
// missing folder or two files of one version.
std::vector<MigrationFile> listMigrations(const std::string& folder);

struct MigrationReport {
    std::vector<std::string> applied;
    std::vector<std::string> skipped;
};

// Makes the database when it is missing, applies every file not yet applied (each once, in one
// transaction with its record) and sets the server login's password from its file.
MigrationReport migrate(const Settings& settings, const std::set<int>& skip);

} // namespace ZarnCloud
