/*
 * Drives a Bim3dFileServer over real loopback connections and checks what it answers, what it
 * turns away and how it treats its WebSocket. The fixture fills a fresh cache folder, starts the
 * server on it and keeps the token that has to lead a path. HTTP cases are built as raw text by
 * get() and upgrade(), sent by rawRequest() and judged by status, headers and body, while the
 * socket cases use a QWebSocket client with signal spies. Server and client live in the same
 * process, so waiting for either means running an event loop, and a memory reading covers both.
 */
#include "core/bim/bim_3d_server.h"

#include "support/sanitizer.h"
#include "support/test_env.h"
#include "support/viewer_socket.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace {

// Status 0 means that no complete head arrived. `bodyBytes` counts the body even when `body` is
// left empty on request, so a large answer can be checked for its length without being stored.
struct RawAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    qint64 bodyBytes = 0;
    qint64 peakRssKb = 0;
};

// Takes the resident size of this process from the kernel's status text: "VmRSS:   51200 kB" loses
// its first six characters and the padding, and the first word gives 51200. Without /proc or the
// line the result is 0.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Finds the first header of that name in any letter case. The split is at the first colon, so a
// value may hold colons itself, and trimming also drops the '\r' left over from splitting at '\n'.
// The status line has no colon and is passed over; a missing header gives an empty value.
QByteArray headerOf(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// One request written as raw text (so paths reach the server as given) and its answer; the body
// is kept only when asked, and the resident memory is sampled while it arrives.
RawAnswer rawRequest(quint16 port, const QByteArray& request, bool keepBody = true, bool expectBody = true)
{
    RawAnswer answer;
    // The loop outlives the socket: the socket's destructor still reports "disconnected".
    QEventLoop loop;
    QTcpSocket socket;
    QByteArray pending;
    qint64 length = -1;
    bool headDone = false;
    auto finish = [&] { loop.quit(); };
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::disconnected, finish);
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray piece = socket.readAll();
        if (!headDone) {
            pending += piece;
            // The head may arrive in several pieces, so they are gathered until the blank line
            // shows up. Whatever follows it in the same piece is already body and is counted from
            // four bytes further on.
            const int end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            headDone = true;
            answer.head = pending.left(end);
            answer.status = answer.head.split(' ').value(1).toInt();
            // An answer without Content-Length gives 0 here, so the wait then ends with the head.
            length = headerOf(answer.head, "content-length").toLongLong();
            const QByteArray rest = pending.mid(end + 4);
            answer.bodyBytes += rest.size();
            if (keepBody)
                answer.body += rest;
        } else {
            answer.bodyBytes += piece.size();
            if (keepBody)
                answer.body += piece;
        }
        answer.peakRssKb = std::max(answer.peakRssKb, residentKb());
        // A HEAD answer names the length of a body that does not follow, and an upgraded
        // connection stays open. Without `expectBody` set to false such a request would sit here
        // until the server hangs up or the timeout strikes.
        if (!expectBody || answer.bodyBytes >= length)
            finish();
    });
    // Ends the wait after 60 s with whatever has arrived, so a silent server shows up as a wrong
    // status and not as a hanging test. The loop is the timer's context, so the callback is
    // dropped once the loop is gone.
    QTimer::singleShot(60000, &loop, finish);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    return answer;
}

// The Host header has to name the address and port the server listens on, since another host or
// port is answered with 404. The path goes in unchanged, which lets the tests send escapes such as
// %2e literally.
QByteArray get(const Bim3dFileServer& server, const QByteArray& path, const QByteArray& method = "GET")
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n\r\n";
}

// A failed ASSERT in here leaves this helper and not the calling test, which runs on with the
// failure recorded. The file is flushed and closed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets its own folders, server and token, so it may restart or stop the server without
// touching the others.
class Bim3dServerTest : public ::testing::Test {
protected:
    // Besides three servable files, the folder gets entries that exist but must not be served:
    // another file type, a name with two dots, a link leading outside, a file one level down and a
    // directory named like a JSON file. Because they exist, a 404 for them shows a refusal and not
    // a missing file.
    void SetUp() override
    {
        folder = ZarnTestEnv::freshDir(QStringLiteral("cache"));
        outside = ZarnTestEnv::freshDir(QStringLiteral("outside"));
        writeFile(folder + QStringLiteral("/viewer.html"), "<html>Ä</html>");
        writeFile(folder + QStringLiteral("/0123456789abcdef.json"), "{\"elements\":[]}");
        writeFile(folder + QStringLiteral("/0123456789abcdef.bin"), "ZAM1");
        writeFile(folder + QStringLiteral("/style.css"), "body{}");
        writeFile(folder + QStringLiteral("/a..b.json"), "{}");
        writeFile(outside + QStringLiteral("/secret.json"), "{\"secret\":1}");
        QFile::link(outside + QStringLiteral("/secret.json"), folder + QStringLiteral("/out.json"));
        QDir(folder).mkpath(QStringLiteral("edge-3d"));
        writeFile(folder + QStringLiteral("/edge-3d/profile.json"), "{}");
        QDir(folder).mkpath(QStringLiteral("dir.json"));
        server.start(folder);
        // Has to follow start(), which draws a new token each time; a test that starts the server
        // again must not go on using this copy.
        token = server.token().toLatin1();
    }

    QString folder;
    QString outside;
    Bim3dFileServer server;
    QByteArray token;
};

TEST_F(Bim3dServerTest, ListensOnLoopbackWithAFreshTokenEachStart)
{
    EXPECT_TRUE(server.isListening());
    EXPECT_NE(server.port(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(server.token()).hasMatch());
    EXPECT_EQ(server.base(), QStringLiteral("http://127.0.0.1:%1/%2/").arg(server.port()).arg(server.token()));
    // Copied before the restart, as the server's own value is replaced by it. The second start()
    // comes without a stop() in between, so it has to work on a running server too.
    const QString first = server.token();
    server.start(folder);
    EXPECT_NE(server.token(), first);
    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(server.base().isEmpty());
}

TEST_F(Bim3dServerTest, ServesTheFilesOfTheFolderWithTypeLengthAndNoStore)
{
    struct Case {
        const char* name;
        QByteArray type;
        QByteArray body;
    };
    const Case cases[] = {
        {"viewer.html", "text/html; charset=utf-8", "<html>Ä</html>"},
        {"0123456789abcdef.json", "application/json; charset=utf-8", "{\"elements\":[]}"},
        {"0123456789abcdef.bin", "application/octet-stream", "ZAM1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawAnswer answer = rawRequest(server.port(), get(server, "/" + token + "/" + c.name));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(headerOf(answer.head, "content-type"), c.type);
        EXPECT_EQ(headerOf(answer.head, "cache-control"), "no-store");
        EXPECT_EQ(headerOf(answer.head, "content-length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(answer.body, c.body);
    }
    // HEAD must report the length a GET would have. It is 15 and not 14 because "Ä" takes two
    // bytes in UTF-8: 6 for the opening tag, 2 for the letter, 7 for the closing tag.
    const RawAnswer head = rawRequest(server.port(), get(server, "/" + token + "/viewer.html", "HEAD"), true, false);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(headerOf(head.head, "content-length"), "15");
    EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(Bim3dServerTest, AnswersEverythingElseWithAnEmpty404)
{
    const QByteArray port = QByteArray::number(server.port());
    struct Case {
        const char* what;
        QByteArray request;
    };
    const auto at = [&](const QByteArray& path) { return get(server, path); };
    // Most cases change one part of a request that would otherwise succeed, such as the token, the
    // number of segments, the name, the host or the method, so a 200 points at the check that let
    // it through. The percent escapes stay encoded on the wire and have to be refused in that
    // form.
    const Case cases[] = {
        {"wrong token", at("/0123456789abcdef0123456789abcdef/viewer.html")},
        {"token only", at("/" + token)},
        {"token and slash", at("/" + token + "/")},
        {"three segments", at("/" + token + "/edge-3d/profile.json")},
        {"a style sheet", at("/" + token + "/style.css")},
        {"two dots", at("/" + token + "/a..b.json")},
        {"encoded dots", at("/" + token + "/%2e%2e")},
        {"encoded way out", at("/" + token + "/%2e%2e%2foutside%2fsecret.json")},
        {"a link out", at("/" + token + "/out.json")},
        {"a folder", at("/" + token + "/dir.json")},
        {"a missing file", at("/" + token + "/fedcba9876543210.bin")},
        {"another host", "GET /" + token + "/viewer.html HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n"},
        {"another port", "GET /" + token + "/viewer.html HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n"},
        {"no host", "GET /" + token + "/viewer.html HTTP/1.0\r\n\r\n"},
        {"a post",
         "POST /" + token + "/viewer.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nContent-Length: 2\r\n\r\n{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawAnswer answer = rawRequest(server.port(), c.request);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(headerOf(answer.head, "content-length"), "0");
        EXPECT_TRUE(answer.body.isEmpty());
    }
}

// Builds a WebSocket handshake by hand, so that single parts can be wrong. An empty origin leaves
// the whole header out, which is a different case from sending one with an empty value.
QByteArray upgrade(const Bim3dFileServer& server, const QByteArray& path, const QByteArray& origin)
{
    const QByteArray port = QByteArray::number(server.port());
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n" +
           (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n") + "\r\n";
}

TEST_F(Bim3dServerTest, OnlyTheTokensSocketFromAPageOfTheServerIsUpgraded)
{
    // An origin consists of scheme, host and port, without a path or closing slash, and has to
    // match in this form for the upgrade to pass.
    const QByteArray self = "http://127.0.0.1:" + QByteArray::number(server.port());
    struct Case {
        const char* what;
        QByteArray request;
    };
    const Case refused[] = {
        {"wrong token", upgrade(server, "/0123456789abcdef0123456789abcdef/ws", self)},
        {"one segment", upgrade(server, "/ws", self)},
        {"three segments", upgrade(server, "/" + token + "/ws/x", self)},
        {"another name", upgrade(server, "/" + token + "/viewer.html", self)},
        {"another origin", upgrade(server, "/" + token + "/ws", "http://evil.example")},
        {"no origin", upgrade(server, "/" + token + "/ws", QByteArray())},
        {"ws without an upgrade", get(server, "/" + token + "/ws")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const RawAnswer answer = rawRequest(server.port(), c.request);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(headerOf(answer.head, "content-length"), "0");
        EXPECT_TRUE(answer.body.isEmpty());
        EXPECT_FALSE(server.hasSocket());
    }
    // The same request with nothing wrong, so the refusals above come from the part each one
    // changes. The answer is complete with its head, hence no wait for a body.
    const RawAnswer accepted = rawRequest(server.port(), upgrade(server, "/" + token + "/ws", self), true, false);
    EXPECT_EQ(accepted.status, 101);
    EXPECT_EQ(headerOf(accepted.head, "upgrade").toLower(), "websocket");
}

std::unique_ptr<QWebSocket> connectedSocket(const Bim3dFileServer& server)
{
    return openViewerSocket(server.port(), server.token());
}

TEST_F(Bim3dServerTest, TheNewestSocketCarriesObjectsBothWaysAndItsEndIsReported)
{
    QSignalSpy connects(&server, &Bim3dFileServer::socketConnected);
    QSignalSpy messages(&server, &Bim3dFileServer::socketMessage);
    QSignalSpy gone(&server, &Bim3dFileServer::socketGone);
    std::unique_ptr<QWebSocket> first = connectedSocket(server);
    ASSERT_TRUE(first);
    // The client can consider itself connected before the server has registered the socket, so the
    // server's side is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasSocket(); }, 5000));
    EXPECT_EQ(connects.size(), 1);

    // Only JSON objects reach the signal.
    for (const char* text : {"kein json", "[1,2]", "\"text\"", "{\"type\":\"ready\"}"})
        first->sendTextMessage(QString::fromLatin1(text));
    first->sendBinaryMessage("{\"type\":\"binary\"}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    // Messages arrive in order, and the binary one was sent last. The extra 100 ms give it time to
    // show up, or else the count of one could be taken too early.
    QTest::qWait(100);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][0].value<QJsonObject>().value(QStringLiteral("type")).toString(), "ready");

    QSignalSpy received(first.get(), &QWebSocket::textMessageReceived);
    EXPECT_TRUE(server.sendText(QStringLiteral("{\"cmd\":\"fit\"}")));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received[0][0].toString(), "{\"cmd\":\"fit\"}");

    // A second socket (a reload) replaces the first without a "gone" for the first.
    QSignalSpy firstEnded(first.get(), &QWebSocket::disconnected);
    std::unique_ptr<QWebSocket> second = connectedSocket(server);
    ASSERT_TRUE(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects.size() == 2; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !firstEnded.isEmpty(); }, 5000));
    EXPECT_TRUE(gone.isEmpty());

    // Now the current socket ends, and this is reported: one "gone" in total, none of it owed to
    // the replaced socket.
    second->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.size() == 1; }, 5000));
    EXPECT_FALSE(server.hasSocket());
    EXPECT_FALSE(server.sendText(QStringLiteral("{}")));
}

TEST_F(Bim3dServerTest, TheLastMessageArrivesBeforeTheSocketCloses)
{
    std::unique_ptr<QWebSocket> client = connectedSocket(server);
    ASSERT_TRUE(client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasSocket(); }, 5000));
    QSignalSpy received(client.get(), &QWebSocket::textMessageReceived);
    QSignalSpy ended(client.get(), &QWebSocket::disconnected);
    QSignalSpy gone(&server, &Bim3dFileServer::socketGone);
    // The server lets go of the socket at once, so hasSocket() is false while the message is still
    // under way.
    EXPECT_TRUE(server.closeSocketAfter(QStringLiteral("{\"cmd\":\"closeWindow\"}"), 250));
    EXPECT_FALSE(server.hasSocket());
    // The server stops at once; the socket still gets its message and then its end.
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 5000));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toString(), "{\"cmd\":\"closeWindow\"}");
    // An end the server itself asked for is not reported as "gone"; that signal is left to sockets
    // that end from the other side.
    EXPECT_TRUE(gone.isEmpty());
    EXPECT_FALSE(server.closeSocketAfter(QStringLiteral("{}"), 0));
}

TEST_F(Bim3dServerTest, StreamsALargeMeshWithoutHoldingIt)
{
    if (ZarnSanitizer::address)
        GTEST_SKIP() << "AddressSanitizer keeps freed buffers resident in its quarantine";
    // The file has 200 MiB, or 204800 kB, while the resident size may grow by less than 30720 kB.
    // A server that read the file whole, or queued it all for sending, would go far beyond that.
    const qint64 size = 200LL * 1024 * 1024;
    {
        QFile big(folder + QStringLiteral("/fedcba9876543210.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the length without writing the content, so that preparing the file needs no large
        // buffer in this process.
        ASSERT_TRUE(big.resize(size));
    }
    const qint64 before = residentKb();
    // The body is counted but not kept, since the client's copy would sit in the same process and
    // spoil the measurement.
    const RawAnswer answer = rawRequest(server.port(), get(server, "/" + token + "/fedcba9876543210.bin"), false);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(headerOf(answer.head, "content-length"), QByteArray::number(size));
    EXPECT_EQ(answer.bodyBytes, size);
    EXPECT_LT(answer.peakRssKb - before, 30 * 1024) << "resident before " << before << " kB, peak " << answer.peakRssKb;
}

TEST(Bim3dServerNames, ThePatternOfServableNames)
{
    for (const char* name : {"viewer.html", "0123456789abcdef.bin", "a_b-c.json", "A.B.json"})
        EXPECT_TRUE(Bim3dFileServer::acceptableName(QString::fromLatin1(name))) << name;
    // The refused names fail on a wrong ending, two dots in a row, a slash, a space, an empty text
    // or a letter outside ASCII. That last one is why this list is read as UTF-8.
    for (const char* name : {"style.css", "..json", "a..bin", "a/b.json", "a b.json", ".html.txt", "", "ä.json"})
        EXPECT_FALSE(Bim3dFileServer::acceptableName(QString::fromUtf8(name))) << name;
}

} // namespace
