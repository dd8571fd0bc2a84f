#pragma once

#include <QString>
#include <optional>

// Names of plans, storeys and buildings as keys that ignore spelling variants.
class PlanFileName {
public:
    // Lower case without white space, ".", "_", "-" and "/"; long storey and building words
    // shortened ("erdgeschoss" -> "eg", "gebäude" -> "haus", …); a bare "og" is "1og".
    static QString normalizeName(const QString& text);
    // The level label of a short level code ("o2" -> "2.OG", "KG" -> "UG"); nothing for an unknown code.
    static std::optional<QString> levelForCode(const QString& code);
};
