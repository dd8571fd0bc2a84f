#pragma once

#include <QString>
#include <initializer_list>

namespace ZarnPath {

// Joins path parts with one separator ("/", which Qt accepts on every system).
QString join(std::initializer_list<QString> parts);
inline QString join(const QString& a, const QString& b)
{
    return join({a, b});
}

// The part after the last separator, backslashes read as "/".
QString fileName(const QString& path);

// Each of the nine characters Windows refuses in a name becomes "_"; everything else stays.
QString withoutReserved(const QString& text);

} // namespace ZarnPath
