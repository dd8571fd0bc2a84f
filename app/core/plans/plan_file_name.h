#pragma once

#include <QString>

// Names of plans, storeys and buildings as keys that ignore spelling variants.
class PlanFileName {
public:
    // Lower case without white space, ".", "_", "-" and "/"; long storey and building words
    // shortened ("erdgeschoss" -> "eg", "gebäude" -> "haus", …); a bare "og" is "1og".
    static QString normalizeName(const QString& text);
};
