#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Four fee agreements of the project as test material, with their ids and codes.
nlohmann::ordered_json probeSeedFee(const QString& projectId);
