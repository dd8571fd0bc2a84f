#pragma once

#include <QString>
#include <optional>

// The classification systems in which the controlling pages list cost positions, and the level
// and heading rules of their codes. Pure functions, shared by the controlling workspace and the
// cost structure page.
namespace ControllingLevels {

// "ZARNOVA" (the master items' own codes), "OENORM", "DIN" and "BKP".
inline const QString zarnova = QStringLiteral("ZARNOVA");
inline const QString oenorm = QStringLiteral("OENORM");
inline const QString din = QStringLiteral("DIN");
inline const QString bkp = QStringLiteral("BKP");

// The shown name of a system: "ZARNOVA", "ÖNORM", "DIN 276", "BKP"; other codes as given.
QString label(const QString& system);

// The system of the cost rows for a project's classification code, in any case: "OENORM_B1801"
// and "OENORM" give "OENORM", "DIN_276" and "DIN" give "DIN", "BKP" and "EBKP" give "BKP", any
// other code "ZARNOVA".
QString systemForClassification(const QString& code);

// The hierarchy level 1 to 4 of a code in the system; `masterLevel` is the master item's level
// (read for "ZARNOVA", 1 when missing). The code is trimmed.
int displayLevel(const QString& system, const QString& code, std::optional<qint64> masterLevel);

// Whether a row of that level is a group heading: level 1 and 2, in "BKP" also 3.
bool isHeading(const QString& system, int level);

} // namespace ControllingLevels
