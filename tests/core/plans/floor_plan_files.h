#pragma once

#include "support/floor_plan_fixture.h"
#include "support/test_env.h"

#include <QHash>
#include <nlohmann/json.hpp>

// The floor plan fixtures of this test process, each written once on first use.
namespace FloorPlanFiles {

struct File {
    QString path;
    nlohmann::ordered_json truth;
};

inline const File& get(const QString& name)
{
    static const QString dir = ZarnTestEnv::freshDir(QStringLiteral("floor-plans"));
    static QHash<QString, File> files;
    auto it = files.find(name);
    if (it == files.end()) {
        File file;
        file.path = ZarnFloorPlanFixture::write(dir, name, &file.truth);
        it = files.insert(name, file);
    }
    return *it;
}

} // namespace FloorPlanFiles
