#pragma once

#include <QString>

namespace ZarnPlatform {

// The program's data folder: APPDATA + "ZARNOVA" whenever APPDATA is set (even empty);
// when it is unset, the working directory's "ZARNOVA" on Windows and the user's data
// location + "ZARNOVA" elsewhere. Nothing is created on disk.
QString dataDirectory();

} // namespace ZarnPlatform
