#pragma once

#include "core/ui/app_export.h"

#include <QStringList>

// The application entry: runs the program inside an existing QApplication with the
// command-line arguments after the program path. Returns the exit code.
ZARN_APP_EXPORT int zarnAppMain(const QStringList& arguments);

class QWidget;
// A further window of this process, described by its argument string (a JSON object with
// "type"); nothing for an unreadable argument or an unknown type.
ZARN_APP_EXPORT QWidget* zarnOpenWindow(const QString& windowArgument);
