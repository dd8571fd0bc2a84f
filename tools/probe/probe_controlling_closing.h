#pragma once

#include "core/format/zarn_json.h"

#include <QStringList>

// The controlling page's closing panel and lifecycle strip, each in a window of its own.
ordered_json probeClosingPanel(const QStringList& arguments);
ordered_json probeLifecycleStrip(const QStringList& arguments);
