#pragma once

#include "core/format/zarn_json.h"

#include <QStringList>

// "project from-folder <Ordner> …": the words from "from-folder" on.
ordered_json probeProjectFromFolder(const QStringList& arguments);
