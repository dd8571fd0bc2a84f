#pragma once

#include <QString>

// The project and cost item under which most tests store their rows. Files take them with a
// using-declaration, which may repeat where the files are compiled in one batch.
namespace ZarnTestIds {

inline const QString project = QStringLiteral("p1");
inline const QString item = QStringLiteral("ZRNV-000001");

} // namespace ZarnTestIds
