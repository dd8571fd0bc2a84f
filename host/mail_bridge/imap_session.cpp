/*
 * Opens a connection to an IMAP account through VMime, then runs IMAP commands as plain text on
 * VMime's own socket. A command goes out as one tagged line; Reader collects the incoming bytes,
 * Parser turns the untagged lines into trees of ImapValue, and the line bearing the tag ends the
 * exchange. VMime does the TLS, certificate check and login first, because the socket and its
 * Reader are only taken over once that has succeeded. The Reader lives as long as the session, so
 * bytes it received ahead of need are kept for the next read. Two further helpers convert folder
 * names between UTF-8 and IMAP's modified UTF-7.
 */
#include "imap_session.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vmime/net/imap/IMAPConnection.hpp>
#include <vmime/net/imap/IMAPStore.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/cert/certificateException.hpp>
#include <vmime/vmime.hpp>

namespace MailBridge {

namespace {

// A reply that does not come within this time counts as a lost connection.
constexpr std::chrono::seconds replyLimit{120};

std::string upperOf(std::string text)
{
    // The cast matters because std::toupper is undefined for negative values, which a plain char
    // above 0x7F can have.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The roots a server certificate must lead to: the file named by SSL_CERT_FILE, the usual
// variable of TLS libraries, else the system's bundle.
std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> trustedRoots()
{
    // An empty variable counts as unset. A file that cannot be opened raises nothing here; it
    // yields an empty list of roots.
    const char* named = std::getenv("SSL_CERT_FILE");
    const std::string path = named && *named ? named : "/etc/ssl/certs/ca-certificates.crt";
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string pem = all.str();
    std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> roots;
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    // Cuts the bundle into single PEM blocks, both marker lines included, since each certificate
    // is imported separately. Text between blocks is ignored, a last block without its end marker
    // ends the scan, and a block that import returns as null is left out.
    for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
        const size_t stop = pem.find(end, at);
        if (stop == std::string::npos)
            break;
        const std::string one = pem.substr(at, stop + end.size() - at);
        if (auto cert = vmime::security::cert::X509Certificate::import(
                reinterpret_cast<const vmime::byte_t*>(one.data()), one.size()))
            roots.push_back(cert);
    }
    return roots;
}

// Reads lines and literals from the connection.
class Reader {
public:
    explicit Reader(vmime::shared_ptr<vmime::net::socket> socket) : m_socket(std::move(socket)) {}

    // Returns the next line without its CRLF. Whatever arrived after it stays in the buffer for
    // the next call.
    std::string line()
    {
        size_t at;
        while ((at = m_buffer.find("\r\n")) == std::string::npos)
            fill();
        std::string text = m_buffer.substr(0, at);
        m_buffer.erase(0, at + 2);
        return text;
    }

    // Takes exactly count bytes whatever they contain. Literals need this because their content
    // may hold CRLF, which line() would take for the end.
    std::string bytes(size_t count)
    {
        while (m_buffer.size() < count)
            fill();
        std::string text = m_buffer.substr(0, count);
        m_buffer.erase(0, count);
        return text;
    }

private:
    void fill()
    {
        // The limit runs anew for each call, so a long reply may take more than 120 seconds in
        // total as long as data keeps coming in. An empty chunk only means that nothing has
        // arrived yet.
        const auto deadline = std::chrono::steady_clock::now() + replyLimit;
        std::string chunk;
        while (chunk.empty()) {
            m_socket->receive(chunk);
            if (chunk.empty() && std::chrono::steady_clock::now() > deadline)
                throw BridgeError("Das E-Mail-Postfach antwortet nicht (Zeitüberschreitung).");
        }
        m_buffer += chunk;
    }

    vmime::shared_ptr<vmime::net::socket> m_socket;
    // Bytes received but not yet handed out. They are gone from the socket, so replies have to be
    // read through this Reader.
    std::string m_buffer;
};

// Walks through one server response and builds values from it. It needs the Reader as well as the
// line, because a literal continues the response beyond the first line; the Reader must outlive
// it.
class Parser {
public:
    Parser(Reader& reader, std::string line) : m_reader(reader), m_line(std::move(line)) {}

    bool atEnd()
    {
        skipSpaces();
        return m_pos >= m_line.size();
    }

    std::string rest()
    {
        skipSpaces();
        // The position can lie one past the end after a quoted string that lacks its closing
        // quote, and substr would throw for such a start.
        std::string text = m_line.substr(std::min(m_pos, m_line.size()));
        m_pos = m_line.size();
        return text;
    }

    char peek()
    {
        skipSpaces();
        return m_pos < m_line.size() ? m_line[m_pos] : '\0';
    }

    // Reads one value at the current position and moves past it; the first character decides
    // between list, quoted string, literal and atom. Lists call this method again for each item,
    // so they nest to any depth the response has.
    ImapValue value()
    {
        skipSpaces();
        if (m_pos >= m_line.size())
            throw BridgeError("Die Antwort des E-Mail-Postfachs ist unvollständig.");
        const char c = m_line[m_pos];
        ImapValue v;
        if (c == '(') {
            ++m_pos;
            v.kind = ImapValue::Kind::list;
            while (true) {
                skipSpaces();
                if (m_pos >= m_line.size())
                    throw BridgeError("Die Antwort des E-Mail-Postfachs ist unvollständig.");
                if (m_line[m_pos] == ')') {
                    ++m_pos;
                    break;
                }
                v.items.push_back(value());
            }
            return v;
        }
        if (c == '"') {
            ++m_pos;
            v.kind = ImapValue::Kind::string;
            while (m_pos < m_line.size() && m_line[m_pos] != '"') {
                // A backslash is dropped and the character after it taken as it is, so an escaped
                // quote does not end the string.
                if (m_line[m_pos] == '\\' && m_pos + 1 < m_line.size())
                    ++m_pos;
                v.text += m_line[m_pos++];
            }
            ++m_pos;
            return v;
        }
        if (c == '{') {
            const size_t close = m_line.find('}', m_pos);
            if (close == std::string::npos)
                throw BridgeError("Die Antwort des E-Mail-Postfachs ist nicht lesbar.");
            // A literal gives its byte count in braces at the end of a line, and the content
            // follows. For "(BODY[] {5}" and then "hello)", the count is 5, the text becomes
            // "hello", and the current line is replaced by the remaining ")". The enclosing list
            // then carries on at position 0 and finds its end there.
            const size_t count = std::stoull(m_line.substr(m_pos + 1, close - m_pos - 1));
            v.kind = ImapValue::Kind::string;
            v.text = m_reader.bytes(count);
            m_line = m_reader.line();
            m_pos = 0;
            return v;
        }
        v.kind = ImapValue::Kind::atom;
        // Blanks and parentheses end an atom only outside square brackets, so "BODY[HEADER.FIELDS
        // (FROM TO)]" stays one atom.
        int depth = 0;
        while (m_pos < m_line.size()) {
            const char d = m_line[m_pos];
            if (d == '[')
                ++depth;
            else if (d == ']')
                --depth;
            else if (depth == 0 && (d == ' ' || d == '(' || d == ')'))
                break;
            v.text += d;
            ++m_pos;
        }
        // Only the bare word means "no value"; a quoted "NIL" has already been returned above as
        // an ordinary string.
        if (upperOf(v.text) == "NIL") {
            v.kind = ImapValue::Kind::nil;
            v.text.clear();
        }
        return v;
    }

private:
    void skipSpaces()
    {
        while (m_pos < m_line.size() && m_line[m_pos] == ' ')
            ++m_pos;
    }

    Reader& m_reader;
    std::string m_line;
    size_t m_pos = 0;
};

} // namespace

const std::string& ImapValue::str() const
{
    // Lists and nil share this one empty string, so the returned reference stays valid and callers
    // need not check the kind first.
    static const std::string none;
    return kind == Kind::atom || kind == Kind::string ? text : none;
}

std::string ImapValue::upper() const
{
    return upperOf(str());
}

// Keeps the VMime types out of the class itself. The reader shares ownership of the socket, and
// session and store stay here so that the destructor can still disconnect.
struct ImapSession::Impl {
    vmime::shared_ptr<vmime::net::session> session;
    vmime::shared_ptr<vmime::net::store> store;
    vmime::shared_ptr<vmime::net::socket> socket;
    std::unique_ptr<Reader> reader;
};

// Connects and logs in, or throws. The failures caught below become a BridgeError with a message
// for the user; other exceptions pass through unchanged. If it throws, the destructor does not
// run, and the members already built are released on their own.
ImapSession::ImapSession(const ImapAccount& account) : m_impl(std::make_unique<Impl>())
{
    // VMime takes sockets, time and other system services from this handler, so it must be set
    // before the session is created.
    vmime::platform::setHandler<vmime::platforms::posix::posixHandler>();
    const std::string host = "„" + account.host + "“";
    try {
        m_impl->session = vmime::net::session::create();
        // "ssl" selects the imaps protocol, with TLS from the first byte. "starttls" begins as
        // plain imap and then must switch to TLS, which is why both TLS properties depend on it.
        const vmime::utility::url url(account.security == "ssl" ? "imaps" : "imap", account.host, account.port);
        m_impl->store = m_impl->session->getStore(url);
        m_impl->store->setProperty("connection.tls", account.security == "starttls");
        m_impl->store->setProperty("connection.tls.required", account.security == "starttls");
        m_impl->store->setProperty("options.need-authentication", true);
        m_impl->store->setProperty("options.sasl", false);
        m_impl->store->setProperty("auth.username", account.user);
        m_impl->store->setProperty("auth.password", account.password);
        // The verifier has to be in place before connect(), as the handshake happens in there.
        auto verifier = vmime::make_shared<vmime::security::cert::defaultCertificateVerifier>();
        verifier->setX509RootCAs(trustedRoots());
        m_impl->store->setCertificateVerifier(verifier);
        m_impl->store->connect();
    } catch (const vmime::exceptions::authentication_error& error) {
        // The server's answer may end in a line break, which would otherwise end up inside the
        // message.
        std::string answer = error.response();
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
            answer.pop_back();
        throw BridgeError("Die Anmeldung am E-Mail-Postfach wurde abgelehnt: " + answer);
    } catch (const vmime::security::cert::certificateException&) {
        throw BridgeError("Das Zertifikat des Mailservers " + host + " ist nicht vertrauenswürdig.");
    } catch (const vmime::exceptions::tls_exception&) {
        throw BridgeError("Das Zertifikat des Mailservers " + host + " ist nicht vertrauenswürdig.");
    } catch (const vmime::exceptions::socket_exception&) {
        throw BridgeError("Der Mailserver " + host + " ist nicht erreichbar.");
    } catch (const vmime::exceptions::connection_greeting_error&) {
        throw BridgeError("Der Mailserver " + host + " ist nicht erreichbar.");
    }
    auto imap = vmime::dynamicCast<vmime::net::imap::IMAPStore>(m_impl->store);
    auto connection = imap->getConnection();
    m_separator = connection->hierarchySeparator();
    // A separator of zero means the server named none; "/" then stands in for it.
    if (m_separator == '\0')
        m_separator = '/';
    // The library hands the socket out read-only; the bridge's commands write to it between its own.
    m_impl->socket = vmime::constCast<vmime::net::socket>(connection->getSocket());
    m_impl->reader = std::make_unique<Reader>(m_impl->socket);
}

ImapSession::~ImapSession()
{
    // An exception leaving a destructor would end the program, so a failed disconnect is
    // swallowed.
    try {
        if (m_impl->store && m_impl->store->isConnected())
            m_impl->store->disconnect();
    } catch (...) {
        // The server may have closed first; nothing is pending then.
    }
}

// Sends one command and reads until its tagged answer, collecting untagged replies in order of
// arrival. The text must be a complete command on one line: continuation requests are skipped, so
// a command that sends a literal would never get its data out. With mayFail set, the caller has to
// look at the status itself.
ImapReply ImapSession::command(const std::string& text, bool mayFail)
{
    const std::string tag = "Z" + std::to_string(++m_tag);
    std::string line = tag;
    line.push_back(' ');
    line.append(text);
    line.append("\r\n");
    m_impl->socket->send(line);
    ImapReply reply;
    while (true) {
        std::string line = m_impl->reader->line();
        if (line.rfind("* ", 0) == 0) {
            Parser parser(*m_impl->reader, line.substr(2));
            std::vector<ImapValue> values;
            values.push_back(parser.value());
            const std::string first = values.front().upper();
            // Status replies end in free text that may hold quotes or parentheses, so it is not
            // parsed but kept whole. "* OK [UIDVALIDITY 42] UIDs valid" gives three values: "OK",
            // "[UIDVALIDITY 42]" and "UIDs valid". Without a bracketed code there are two.
            if (first == "OK" || first == "NO" || first == "BAD" || first == "BYE" || first == "PREAUTH") {
                if (parser.peek() == '[')
                    values.push_back(parser.value());
                ImapValue rest;
                rest.kind = ImapValue::Kind::atom;
                rest.text = parser.rest();
                values.push_back(rest);
            } else {
                while (!parser.atEnd())
                    values.push_back(parser.value());
            }
            reply.untagged.push_back(std::move(values));
            continue;
        }
        // The blank belongs to the comparison, so that "Z1" does not match a line starting with
        // "Z12". From "Z7 NO No such mailbox" come the status "NO" and the text "No such mailbox".
        if (line.rfind(tag + " ", 0) == 0) {
            const std::string rest = line.substr(tag.size() + 1);
            const size_t blank = rest.find(' ');
            reply.status = upperOf(rest.substr(0, blank));
            reply.text = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
            break;
        }
        // Continuation requests and stray lines carry nothing the bridge needs.
    }
    if (reply.status != "OK" && !mayFail)
        throw BridgeError("E-Mail-Postfach: " + reply.text);
    return reply;
}

// Makes an IMAP quoted string, with a backslash before quotes and backslashes. Line breaks are
// left out, because they would end the command line early. Empty text gives a pair of quotes.
std::string ImapSession::quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\r' || c == '\n')
            continue;
        out += c;
    }
    return out + "\"";
}

// Encodes a folder name for use in commands. Printable ASCII stays as it is, "&" becomes "&-", and
// neighbouring other characters are gathered into one run, which also keeps surrogate pairs
// together. "Entwürfe" becomes "Entw&APw-rfe": ü is the bytes 00 FC, in Base64 "APw".
std::string ImapSession::toModifiedUtf7(const std::string& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    std::string out;
    QString run;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        QByteArray utf16;
        for (const QChar c : run) {
            // The high byte goes first, as the encoding demands big-endian UTF-16 on every
            // machine.
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xff));
        }
        QByteArray encoded = utf16.toBase64(QByteArray::OmitTrailingEquals);
        encoded.replace('/', ',');
        out.push_back('&');
        out.append(encoded.constData(), size_t(encoded.size()));
        out.push_back('-');
        run.clear();
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            out += u == '&' ? std::string("&-") : std::string(1, char(u));
        } else {
            run.append(c);
        }
    }
    // A name may end in a run that no ASCII character has closed yet.
    flush();
    return out;
}

// The reverse of toModifiedUtf7. An "&" without a closing "-" is not treated as an error; the
// remainder is taken over as it stands.
std::string ImapSession::fromModifiedUtf7(const std::string& mutf7)
{
    QString out;
    for (size_t i = 0; i < mutf7.size(); ++i) {
        if (mutf7[i] != '&') {
            out.append(QChar(static_cast<unsigned char>(mutf7[i])));
            continue;
        }
        const size_t end = mutf7.find('-', i);
        if (end == std::string::npos) {
            out.append(QString::fromStdString(mutf7.substr(i)));
            break;
        }
        if (end == i + 1) {
            out.append(QLatin1Char('&'));
        } else {
            QByteArray encoded = QByteArray::fromStdString(mutf7.substr(i + 1, end - i - 1));
            encoded.replace(',', '/');
            const QByteArray utf16 = QByteArray::fromBase64(encoded);
            // Two bytes make one UTF-16 unit; a single byte left at the end is dropped.
            for (qsizetype k = 0; k + 1 < utf16.size(); k += 2)
                out.append(QChar(char16_t((uchar(utf16[k]) << 8) | uchar(utf16[k + 1]))));
        }
        // Stands on the closing "-", which the loop's own increment then passes.
        i = end;
    }
    return out.toStdString();
}

} // namespace MailBridge
