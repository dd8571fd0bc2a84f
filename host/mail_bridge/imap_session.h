#pragma once

#include <memory>
#include <string>
#include <vector>

namespace MailBridge {

// One value of an IMAP response: an atom, a string (quoted or literal, bytes as sent), NIL, or a
// parenthesised list.
struct ImapValue {
    enum class Kind { atom, string, nil, list };
    Kind kind = Kind::nil;
    std::string text;
    std::vector<ImapValue> items;

    bool isList() const { return kind == Kind::list; }
    bool isNil() const { return kind == Kind::nil; }
    // The atom or string, or "" for NIL and lists.
    const std::string& str() const;
    // Upper-case copy of an atom (for comparing keywords).
    std::string upper() const;
};

// The answer to one command: its untagged lines (each split into values after "*") and the
// tagged status with its text.
struct ImapReply {
    std::vector<std::vector<ImapValue>> untagged;
    std::string status;
    std::string text;
};

struct ImapAccount {
    std::string host;
    int port = 993;
    std::string security;
    std::string user;
    std::string password;
    std::string address;
};

// A failure whose text is meant for the user as it is.
struct BridgeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One logged-in IMAP connection. The library does the connection, TLS with the certificate
// checked against the system's trusted roots and the host name, and the login; the commands of
// the bridge go over the same connection and are read by the small reader here.
class ImapSession {
public:
    explicit ImapSession(const ImapAccount& account);
    ~ImapSession();

    // Sends one command (without tag) and reads its reply; a NO or BAD raises BridgeError.
    ImapReply command(const std::string& text, bool mayFail = false);
    char separator() const { return m_separator; }

    static std::string quoted(const std::string& text);
    static std::string toModifiedUtf7(const std::string& utf8);
    static std::string fromModifiedUtf7(const std::string& mutf7);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    char m_separator = '/';
    int m_tag = 0;
};

} // namespace MailBridge
