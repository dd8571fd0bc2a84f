#pragma once

#include "core/data/workspace/current_user.h"
#include "core/data/workspace/zarn_setting.h"

#include <QByteArray>
#include <QString>
#include <functional>

class CostControllingRepository;
class WorkspaceRepository;

// Makes sure the master cost classification is in the database; run once at every start of
// the main window before the first screen.
class MasterClassificationService {
public:
    using AssetLoader = std::function<QByteArray()>;

    static const QString assetPath; // the shipped asset in the program's resources

    explicit MasterClassificationService(CostControllingRepository& repository, AssetLoader loader = {});

    // Imports when the version marker is not "V2" or no active cost item exists; every
    // failure reaches the caller.
    void ensureSeeded();

private:
    CostControllingRepository& m_repository;
    AssetLoader m_loader;
};
