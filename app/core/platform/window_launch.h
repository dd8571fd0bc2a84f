#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>
#include <optional>

// What one process or window of the program shows, decided from the command line and the
// argument string of a window the program opened itself.
struct WindowLaunch {
    enum class Kind { main, planViewer, planViewerWorkspace, documentWorkspace };

    static constexpr const char* planViewerFlag = "--zarnova-plan-viewer";

    Kind kind = Kind::main;
    ordered_json payload = ordered_json::object();

    // "--zarnova-plan-viewer <base64url JSON object>"; nothing for any other or unreadable form.
    static std::optional<WindowLaunch> fromArguments(const QStringList& arguments);
    // A JSON object with "type" "documentWorkspace" or "planViewerWorkspace"; nothing otherwise.
    static std::optional<WindowLaunch> fromWindowArgument(const QString& argument);
    // The plan viewer command line first, then the window argument, else the main window.
    static WindowLaunch decide(const QStringList& arguments, const QString& windowArgument);
};
