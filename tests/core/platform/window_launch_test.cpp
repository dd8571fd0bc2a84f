/*
 * Checks which window a start opens, decided from the command line arguments and a JSON text
 * describing the window, and that the payload comes through intact.
 */
#include "core/platform/window_launch.h"
#include "core/util/base64url.h"

#include <gtest/gtest.h>

namespace {
QString encoded(const QByteArray& json)
{
    // Padding is cut off, so decoding has to work without it.
    QByteArray text = Base64Url::encode(json);
    while (text.endsWith('='))
        text.chop(1);
    return QString::fromLatin1(text);
}
} // namespace

TEST(WindowLaunch, DecidesTheWindowKind)
{
    using Kind = WindowLaunch::Kind;
    const QString flag = QString::fromLatin1(WindowLaunch::planViewerFlag);
    struct Case {
        QStringList arguments;
        QString window;
        Kind kind;
    };
    // The flag alone is not enough: its value must decode to a JSON object, so a missing value,
    // "[1,2]", broken base64 and invalid UTF-8 all lead to the main window. A useless flag value
    // does not block the window text, as the last case shows.
    const Case cases[] = {
        {{flag, encoded(R"({"projectId":"p1","pdf":"ä.pdf"})")}, {}, Kind::planViewer},
        {{flag}, {}, Kind::main},
        {{flag, encoded("[1,2]")}, {}, Kind::main},
        {{flag, QStringLiteral("%%%nicht base64")}, {}, Kind::main},
        {{flag, encoded("\xff\xfe")}, {}, Kind::main},
        {{QStringLiteral("--anders"), encoded("{}")}, {}, Kind::main},
        {{}, QStringLiteral("   "), Kind::main},
        {{}, QStringLiteral(R"( {"type":"planViewerWorkspace","x":1} )"), Kind::planViewerWorkspace},
        {{}, QStringLiteral(R"({"type":"documentWorkspace"})"), Kind::documentWorkspace},
        {{}, QStringLiteral(R"({"type":"sonst"})"), Kind::main},
        {{}, QStringLiteral(R"({"x":1})"), Kind::main},
        {{}, QStringLiteral("{kaputt"), Kind::main},
        {{flag, encoded("[]")}, QStringLiteral(R"({"type":"documentWorkspace"})"), Kind::documentWorkspace},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(WindowLaunch::decide(c.arguments, c.window).kind, c.kind) << "case " << i++;

    const WindowLaunch viewer = WindowLaunch::decide({flag, encoded(R"({"projectId":"p1","pdf":"ä.pdf"})")}, {});
    EXPECT_EQ(viewer.payload["pdf"], "ä.pdf");
}
