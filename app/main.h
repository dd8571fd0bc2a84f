#pragma once

#include "core/ui/app_export.h"

#include <QStringList>
#include <functional>

// The application entry: runs the program inside an existing QApplication with the
// command-line arguments after the program path. Returns the exit code.
ZARN_APP_EXPORT int zarnAppMain(const QStringList& arguments);

class QWidget;
// Handed the main window's home page as soon as it is built, before the event loop runs; unset, as
// in the program itself, nothing is handed. Lets a developer tool drive the real start.
ZARN_APP_EXPORT void zarnSetHomeObserver(std::function<void(QWidget* home)> observer);

// A further window of this process, described by its argument string (a JSON object with
// "type"); nothing for an unreadable argument or an unknown type.
ZARN_APP_EXPORT QWidget* zarnOpenWindow(const QString& windowArgument);
