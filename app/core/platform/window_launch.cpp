/*
 * Works out what a window shows from two untyped inputs, the command line and a window's argument
 * string. Each reader gives nullopt at the first step that fails, so decide() falls through to the
 * main window with an empty payload.
 */
#include "core/platform/window_launch.h"

#include "core/util/base64url.h"

#include <QStringDecoder>

std::optional<WindowLaunch> WindowLaunch::fromArguments(const QStringList& arguments)
{
    // The flag must be at index 0, so the list comes without the program name. Further entries are
    // ignored.
    if (arguments.size() < 2 || arguments.at(0) != QLatin1String(planViewerFlag))
        return std::nullopt;
    const std::optional<QByteArray> bytes = Base64Url::decode(arguments.at(1).toLatin1());
    if (!bytes)
        return std::nullopt;
    // Stateless makes a character cut off at the end an error. The decoding runs on conversion to
    // QString, so hasError() must come after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    const std::optional<ordered_json> parsed = ZarnJson::tryParse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return WindowLaunch{Kind::planViewer, *parsed};
}

std::optional<WindowLaunch> WindowLaunch::fromWindowArgument(const QString& argument)
{
    const QString trimmed = argument.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<ordered_json> parsed = ZarnJson::tryParse(trimmed.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const QString type = ZarnJson::readString(*parsed, "type");
    // The payload keeps the whole object, "type" included.
    if (type == QLatin1String("documentWorkspace"))
        return WindowLaunch{Kind::documentWorkspace, *parsed};
    if (type == QLatin1String("planViewerWorkspace"))
        return WindowLaunch{Kind::planViewerWorkspace, *parsed};
    return std::nullopt;
}

WindowLaunch WindowLaunch::decide(const QStringList& arguments, const QString& windowArgument)
{
    if (std::optional<WindowLaunch> viewer = fromArguments(arguments))
        return *viewer;
    if (std::optional<WindowLaunch> window = fromWindowArgument(windowArgument))
        return *window;
    return {};
}
