/*
 * Carries out one mailbox request given as JSON over IMAP and returns a JSON answer: it creates a
 * project's folders, lists their mails, saves mails as files or fetches one for opening. The entry
 * function at the end checks the action, reads the account, opens one session and passes it to the
 * handler. Folder names are compared in decoded form, while commands, cache keys and entry ids
 * carry the server's raw form. Listing fills a cache file and hands out entry ids, which saving
 * and opening take apart again. Failures travel as BridgeError; a batch save turns them into
 * per-item errors.
 */
#include "bridge_actions.h"

#include "imap_session.h"

#include "core/format/zarn_json.h"
#include "core/security/dpapi_windows.h"
#include "core/util/zarn_time.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>
#include <algorithm>
#include <deque>
#include <map>
#include <vmime/vmime.hpp>

namespace MailBridge {

namespace {

// Counted in UTF-16 units of the finished text, not in bytes.
constexpr int previewLength = 600;
// Enough bytes of a text part for its first 600 characters in any transfer encoding.
constexpr int previewBytes = 12'000;
// Mails per FETCH command, which bounds the length of a command and of its reply: 1,000 missing
// mails take three commands of 400, 400 and 200.
constexpr size_t fetchChunk = 400;

// A missing key and a value that is no string both give an empty text, so callers need to test for
// emptiness only.
std::string text(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

QString qtext(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Compares as Unicode text, so that "Übersicht" and "übersicht" are equal too, which a byte-wise
// comparison of the UTF-8 would miss.
bool sameName(const std::string& a, const std::string& b)
{
    return qtext(a).compare(qtext(b), Qt::CaseInsensitive) == 0;
}

// Both spellings are kept side by side: `raw` goes back to the server unchanged, `name` serves
// comparisons and the joining of paths.
struct Mailbox {
    std::string raw;  // as the server names it (modified UTF-7)
    std::string name; // decoded, full path with the server's separator
    bool selectable = true;
};

// Checks the whole account before any connection is made and throws BridgeError at the first
// problem. An empty secret is no error here; the password then simply stays unset.
ImapAccount accountOf(const ordered_json& request)
{
    const auto it = request.find("account");
    if (it == request.end() || !it->is_object())
        throw BridgeError("Es ist noch kein E-Mail-Postfach verbunden.");
    ImapAccount account;
    account.host = text(*it, "host");
    // A port that is missing or not an integer falls back to 993, so "143" given as a string also
    // ends up there.
    account.port = it->contains("port") && (*it)["port"].is_number_integer() ? (*it)["port"].get<int>() : 993;
    account.security = text(*it, "security");
    account.user = text(*it, "user");
    account.address = text(*it, "address");
    if (account.host.empty() || account.user.empty())
        throw BridgeError("Es ist noch kein E-Mail-Postfach verbunden.");
    // The comparison is exact: "SSL" in capitals is refused.
    if (account.security != "ssl" && account.security != "starttls" && account.security != "none")
        throw BridgeError("Die Verbindungssicherheit muss „ssl“, „starttls“ oder „none“ sein.");
    if (account.security == "none") {
        // Checks the host as written, without a name lookup; only these three spellings of the
        // local machine pass.
        const QString host = qtext(account.host).toLower();
        if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1") && host != QLatin1String("::1"))
            throw BridgeError("Ohne Verschlüsselung ist nur ein Mailserver auf diesem Rechner erlaubt.");
    }
    // The password comes only in its protected form and is opened here for the one connection.
    const QString secret = qtext(text(*it, "secret"));
    if (!secret.isEmpty()) {
        if (!Dpapi::isProtected(secret))
            throw BridgeError("Das Kennwort des E-Mail-Postfachs ist nicht geschützt gespeichert.");
        // A secret that cannot be opened stops the request here, instead of leading to a login
        // with an empty password.
        const std::optional<QString> clear = Dpapi::unprotect(secret);
        if (!clear)
            throw BridgeError("Das gespeicherte Kennwort des E-Mail-Postfachs kann nicht gelesen werden.");
        account.password = clear->toStdString();
    }
    return account;
}

// Identifies a mailbox account by user, host and port. The cache file's name is derived from it,
// so a change of any of the three starts a new cache.
std::string storeIdOf(const ImapAccount& account)
{
    return "imap://" + account.user + "@" + account.host + ":" + std::to_string(account.port);
}

std::vector<Mailbox> listMailboxes(ImapSession& session)
{
    std::vector<Mailbox> boxes;
    // Asks for the folders of all levels at once. In each reply line, item 1 holds the flags and
    // item 3 the name.
    const ImapReply reply = session.command("LIST \"\" \"*\"");
    for (const std::vector<ImapValue>& line : reply.untagged) {
        // A server may mix other untagged lines into the reply, so lines are picked by keyword and
        // length.
        if (line.size() < 4 || line[0].upper() != "LIST")
            continue;
        Mailbox box;
        box.raw = line[3].str();
        box.name = ImapSession::fromModifiedUtf7(box.raw);
        // A folder that cannot be opened stays in the list, marked, because it may still have
        // children that can; `list` walks through it without reading mails.
        for (const ImapValue& flag : line[1].items) {
            if (flag.upper() == "\\NOSELECT" || flag.upper() == "\\NONEXISTENT")
                box.selectable = false;
        }
        boxes.push_back(box);
    }
    return boxes;
}

// An empty parent means the top level, where a leading separator would give a wrong name.
std::string joined(const std::string& parent, const std::string& name, char separator)
{
    return parent.empty() ? name : parent + separator + name;
}

// The listed mailbox of that full name, letters compared without regard to case.
const Mailbox* findBox(const std::vector<Mailbox>& boxes, const std::string& name)
{
    // The first match wins. The pointer refers into the vector and is valid only until that grows,
    // which happens when `level` appends a new folder.
    for (const Mailbox& box : boxes) {
        if (sameName(box.name, name))
            return &box;
    }
    return nullptr;
}

// Anything but an array gives no names, and entries that are not strings are left out.
std::vector<std::string> namesOf(const ordered_json& list)
{
    std::vector<std::string> names;
    if (list.is_array()) {
        for (const ordered_json& name : list) {
            if (name.is_string())
                names.push_back(name.get<std::string>());
        }
    }
    return names;
}

// A separator inside a name would create two levels instead of one: on a server that separates
// with ".", the name "1.2" would become "2" inside "1". Such names are refused instead.
void checkName(const std::string& name, char separator)
{
    if (name.empty() || name.find(separator) != std::string::npos)
        throw BridgeError("Der Ordnername „" + name + "“ ist im E-Mail-Postfach nicht möglich.");
}

// Walks one level: the existing child (any case) or a new one; returns its full name.
std::string level(ImapSession& session, std::vector<Mailbox>& boxes, const std::string& parent, const std::string& name,
                  int* created)
{
    checkName(name, session.separator());
    const std::string wanted = joined(parent, name, session.separator());
    // Returns the server's own spelling, not the requested one, so that the next level is built
    // below the folder that exists: a request for "projekte" continues under "Projekte".
    if (const Mailbox* box = findBox(boxes, wanted))
        return box->name;
    const std::string raw = ImapSession::toModifiedUtf7(wanted);
    session.command("CREATE " + ImapSession::quoted(raw));
    session.command("SUBSCRIBE " + ImapSession::quoted(raw));
    // Adding the new folder to the list lets later paths find it, so a parent shared by two paths
    // is created once, and the subscription pass in `ensure` sees it too.
    boxes.push_back({raw, wanted, true});
    // The caller passes null for levels that should not count as created, as `ensure` does for the
    // project folder's own path.
    if (created)
        ++*created;
    return wanted;
}

// Callers outside get paths with "/" whatever separator the server uses.
std::string slashed(const std::string& name, char separator)
{
    std::string out = name;
    if (separator != '/')
        std::replace(out.begin(), out.end(), separator, '/');
    return out;
}

// The personal namespace's prefix without its trailing separator ("INBOX" on servers that keep
// every folder below the inbox), empty where the folders start at the top or the server does not
// say.
std::string personalRoot(ImapSession& session)
{
    // The status is examined here because a server may not know this command; any answer but OK
    // then means that folders start at the top.
    const ImapReply reply = session.command("NAMESPACE", true);
    if (reply.status != "OK")
        return {};
    for (const std::vector<ImapValue>& line : reply.untagged) {
        // The first list of the reply holds the personal namespaces, each a list that starts with
        // its prefix. A NIL in that place is no list and is passed over.
        if (line.size() < 2 || line[0].upper() != "NAMESPACE" || !line[1].isList() || line[1].items.empty() ||
            !line[1].items[0].isList() || line[1].items[0].items.empty())
            continue;
        std::string prefix = ImapSession::fromModifiedUtf7(line[1].items[0].items[0].str());
        // "INBOX." becomes "INBOX", since `joined` puts the separator in again.
        while (!prefix.empty() && prefix.back() == session.separator())
            prefix.pop_back();
        return prefix;
    }
    return {};
}

// Creates what is missing of the project folder's path and of each requested path below it, and
// leaves existing folders in place. Repeating a request therefore creates nothing and reports 0.
ordered_json ensure(ImapSession& session, const ImapAccount& account, const ordered_json& request)
{
    std::vector<Mailbox> boxes = listMailboxes(session);
    const std::vector<std::string> root = namesOf(request.value("root", ordered_json::array()));
    if (root.empty())
        throw BridgeError("Der Projektordner hat keinen Namen.");
    const std::string base = personalRoot(session);
    std::string project = base;
    // Each round goes one level deeper, with the name returned by the previous one as the parent.
    for (const std::string& name : root)
        project = level(session, boxes, project, name, nullptr);
    // Starts after the project's own path, so the answer counts the folders below the project
    // only.
    int created = 0;
    for (const ordered_json& path : request.value("folders", ordered_json::array())) {
        // Each path begins at the project again; ["Pläne", "Eingang"] leads to "Eingang" inside
        // "Pläne".
        std::string folder = project;
        for (const std::string& name : namesOf(path))
            folder = level(session, boxes, folder, name, &created);
    }
    // Folders that existed before are subscribed as well, so every mail program shows them.
    const ImapReply subscribed = session.command("LSUB \"\" \"*\"");
    std::vector<std::string> known;
    for (const std::vector<ImapValue>& line : subscribed.untagged) {
        if (line.size() >= 4 && line[0].upper() == "LSUB")
            known.push_back(line[3].str());
    }
    // The separator belongs to the prefix, or "Projekt 1" would also claim the folders of "Projekt
    // 10".
    const std::string prefix = project + session.separator();
    for (const Mailbox& box : boxes) {
        const bool inProject = box.name == project || box.name.rfind(prefix, 0) == 0;
        // True for the project's parents. They are subscribed as well, because a program that
        // shows subscribed folders only may need them to reach the project.
        const bool aboveProject = project.rfind(box.name + session.separator(), 0) == 0;
        // Compares the raw names, as the subscription list gives them undecoded, and spares a
        // command for each folder already subscribed.
        if ((inProject || aboveProject) && std::find(known.begin(), known.end(), box.raw) == known.end())
            session.command("SUBSCRIBE " + ImapSession::quoted(box.raw));
    }
    // The namespace prefix and its separator are cut off the reported root: with the base "INBOX",
    // "INBOX.Projekte.24-001" loses 6 characters and becomes "Projekte/24-001".
    return {{"ok", true},
            {"root", slashed(base.empty() ? project : project.substr(base.size() + 1), session.separator())},
            {"rootId", ""},
            {"storeId", storeIdOf(account)},
            {"created", created}};
}

// ---- list ---------------------------------------------------------------------------------

std::string base64Url(const std::string& bytes)
{
    // This alphabet has "-" and "_" in place of "+" and "/", and the padding is dropped, so an id
    // needs no escaping in a URL or a file name.
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Packs "validity:uid:mailbox", for example "7:42:INBOX". The mailbox comes last because its name
// may contain colons itself.
std::string entryIdOf(const std::string& raw, quint64 validity, quint64 uid)
{
    return base64Url(std::to_string(validity) + ":" + std::to_string(uid) + ":" + raw);
}

// A UID means something only together with its mailbox and that mailbox's UIDVALIDITY, so the
// three stay together.
struct EntryId {
    std::string raw;
    quint64 validity = 0;
    quint64 uid = 0;
};

EntryId parseEntryId(const std::string& id)
{
    const std::string bytes =
        QByteArray::fromBase64(QByteArray::fromStdString(id), QByteArray::Base64UrlEncoding).toStdString();
    const size_t first = bytes.find(':');
    // Without a first colon there is no second one either, so the one check below covers both
    // cases.
    const size_t second = first == std::string::npos ? first : bytes.find(':', first + 1);
    if (second == std::string::npos)
        throw BridgeError("Die Kennung der Mail ist nicht lesbar.");
    EntryId entry;
    entry.validity = std::strtoull(bytes.substr(0, first).c_str(), nullptr, 10);
    entry.uid = std::strtoull(bytes.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
    entry.raw = bytes.substr(second + 1);
    // strtoull gives 0 for text without digits, and IMAP numbers its mails from 1, so 0 marks an
    // unreadable id.
    if (entry.uid == 0)
        throw BridgeError("Die Kennung der Mail ist nicht lesbar.");
    return entry;
}

// Selects the mailbox for the UID commands that follow, read-only, so that reading changes no
// flags. Returns its UIDVALIDITY, or 0 when the server names none.
quint64 examine(ImapSession& session, const std::string& raw)
{
    const ImapReply reply = session.command("EXAMINE " + ImapSession::quoted(raw));
    for (const std::vector<ImapValue>& line : reply.untagged) {
        if (line.size() >= 2 && line[0].upper() == "OK") {
            const std::string code = line[1].upper();
            // "[UIDVALIDITY " has 13 characters; the number is read from there and ends at the
            // closing bracket by itself.
            if (code.rfind("[UIDVALIDITY ", 0) == 0)
                return std::strtoull(code.substr(13).c_str(), nullptr, 10);
        }
    }
    return 0;
}

std::string decoded(const std::string& raw)
{
    try {
        // Decodes the encoded words of mail headers; text that cannot be decoded is returned as it
        // came, so a file name is not lost.
        return vmime::text::decodeAndUnfold(raw)->getConvertedText(vmime::charsets::UTF_8);
    } catch (const vmime::exception&) {
        return raw;
    }
}

// "17-Jul-1996 02:44:25 -0700" as UTC with seven decimals and "Z".
std::string receivedOf(const std::string& internalDate)
{
    QDateTime time = QDateTime::fromString(qtext(internalDate).trimmed(), QStringLiteral("d-MMM-yyyy HH:mm:ss t"));
    if (!time.isValid()) {
        // The month names are English whatever the locale; read the offset by hand.
        static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
        const QStringList parts = qtext(internalDate).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() == 3) {
            const QStringList day = parts[0].split(QLatin1Char('-'));
            const QStringList clock = parts[1].split(QLatin1Char(':'));
            int month = 0;
            // The size check guards the access to day[1]. With any other number of parts `month`
            // stays 0, and the block below is skipped.
            for (int m = 0; m < 12 && day.size() == 3; ++m) {
                if (day[1].compare(QLatin1String(months[m]), Qt::CaseInsensitive) == 0)
                    month = m + 1;
            }
            const QString zone = parts[2];
            if (month && clock.size() == 3 && zone.size() == 5) {
                const int sign = zone[0] == QLatin1Char('-') ? -1 : 1;
                // "-0700" gives -(7 × 3600) = -25,200 seconds, so 02:44:25 at that offset becomes
                // 09:44:25 UTC.
                const int offset = sign * (zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60);
                time = QDateTime(QDate(day[2].toInt(), month, day[0].toInt()),
                                 QTime(clock[0].toInt(), clock[1].toInt(), clock[2].toInt()), QTimeZone(offset));
            }
        }
    }
    // A missing or unreadable date counts as now, so the answer still carries a valid time.
    if (!time.isValid())
        time = QDateTime::currentDateTimeUtc();
    // Qt supplies three decimals and the quoted text adds four zeros:
    // "1996-07-17T09:44:25.0000000Z".
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'0000Z'")).toStdString();
}

// One leaf of a mail's structure. `section` is the number under which the server hands out its
// content; type, subtype and encoding are held in capitals.
struct Part {
    std::string section;
    std::string type;
    std::string subtype;
    std::string encoding;
    std::string charset;
    std::string filename;
    bool attachment = false;
};

// The parameters form one flat list of names and values in turn. `key` must be given in capitals,
// and a NIL in place of the list gives an empty text.
std::string paramOf(const ImapValue& params, const std::string& key)
{
    if (!params.isList())
        return {};
    for (size_t i = 0; i + 1 < params.items.size(); i += 2) {
        if (params.items[i].upper() == key)
            return params.items[i + 1].str();
    }
    return {};
}

// RFC 2231: charset''percent-encoded text.
std::string extendedValue(const std::string& value)
{
    const size_t quote = value.find("''");
    // "utf-8''T%C3%BCr.pdf" yields "Tür.pdf"; without the two quotes the whole value is
    // percent-decoded.
    const std::string encoded = quote == std::string::npos ? value : value.substr(quote + 2);
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString();
}

// The name in the disposition takes precedence over the one in the content type, and in each place
// the plain form comes before the extended one.
std::string fileNameOf(const ImapValue& params, const ImapValue* disposition)
{
    if (disposition && disposition->isList() && disposition->items.size() >= 2) {
        const ImapValue& dparams = disposition->items[1];
        if (std::string name = paramOf(dparams, "FILENAME"); !name.empty())
            return decoded(name);
        if (std::string name = paramOf(dparams, "FILENAME*"); !name.empty())
            return extendedValue(name);
    }
    if (std::string name = paramOf(params, "NAME"); !name.empty())
        return decoded(name);
    if (std::string name = paramOf(params, "NAME*"); !name.empty())
        return extendedValue(name);
    return {};
}

// Flattens the nested BODYSTRUCTURE into its leaves, depth first. The second child of the first
// part gets section "1.2"; a mail that is not multipart has the single section "1".
void walk(const ImapValue& body, const std::string& section, std::vector<Part>& parts)
{
    if (!body.isList() || body.items.empty())
        return;
    if (body.items[0].isList()) {
        size_t n = 0;
        // In a multipart body the children come first and the subtype follows as plain text, which
        // ends the loop.
        for (const ImapValue& child : body.items) {
            if (!child.isList())
                break;
            ++n;
            walk(child, section.empty() ? std::to_string(n) : section + "." + std::to_string(n), parts);
        }
        return;
    }
    const std::vector<ImapValue>& f = body.items;
    Part part;
    part.section = section.empty() ? "1" : section;
    part.type = f[0].upper();
    part.subtype = f.size() > 1 ? f[1].upper() : std::string();
    // Gives `params` something to refer to when the field is absent, so it must live as long as
    // that reference.
    const ImapValue empty;
    const ImapValue& params = f.size() > 2 ? f[2] : empty;
    part.encoding = f.size() > 5 ? f[5].upper() : std::string();
    part.charset = paramOf(params, "CHARSET");
    // The disposition follows the seven basic fields and the MD5, hence index 8. A text part has
    // its line count in between (9), an enclosed message its envelope, structure and line count
    // (11).
    size_t dispositionAt = 8;
    if (part.type == "TEXT")
        dispositionAt = 9;
    else if (part.type == "MESSAGE" && part.subtype == "RFC822")
        dispositionAt = 11;
    const ImapValue* disposition = f.size() > dispositionAt ? &f[dispositionAt] : nullptr;
    part.filename = fileNameOf(params, disposition);
    const bool attachmentDisposition = disposition && disposition->isList() && !disposition->items.empty() &&
                                       disposition->items[0].upper() == "ATTACHMENT";
    // A named image counts as an attachment even when it is shown inline. A text part needs the
    // explicit disposition, so one that merely has a name can still serve as the preview.
    part.attachment = attachmentDisposition || (!part.filename.empty() && part.type != "TEXT");
    // Gives unnamed attachments a display name, so the list in the answer has no empty entries.
    if (part.attachment && part.filename.empty())
        part.filename = part.type == "MESSAGE" ? "Nachricht.eml" : "Anhang";
    parts.push_back(part);
}

std::string decodeTransfer(std::string raw, const std::string& encoding)
{
    std::string name;
    if (encoding == "BASE64") {
        // Line breaks must go before the length is trimmed: base64 decodes in groups of four
        // characters, so 11,998 left after a cut shrink to 11,996.
        raw.erase(std::remove_if(raw.begin(), raw.end(), [](char c) { return std::isspace(uchar(c)); }), raw.end());
        raw.resize(raw.size() - raw.size() % 4);
        name = "base64";
    } else if (encoding == "QUOTED-PRINTABLE") {
        // A cut in the middle of "=XX" would be read as text.
        const size_t eq = raw.rfind('=');
        // "=C" at the end leaves a distance of 2 and is cut off; a complete "=C3" leaves 3 and
        // stays.
        if (eq != std::string::npos && raw.size() - eq < 3)
            raw.resize(eq);
        name = "quoted-printable";
    } else {
        // Other encodings, such as 7BIT and 8BIT, pass through unchanged.
        return raw;
    }
    try {
        auto encoder = vmime::utility::encoder::encoderFactory::getInstance()->create(name);
        vmime::utility::inputStreamStringAdapter in(raw);
        std::string out;
        vmime::utility::outputStreamStringAdapter os(out);
        encoder->decode(in, os);
        return out;
    } catch (const vmime::exception&) {
        return raw;
    }
}

// Undoes the transfer encoding first and the character set second, then shortens the text; the
// order matters because the character set applies to the decoded bytes.
QString previewOf(const std::string& raw, const Part& part)
{
    const std::string bytes = decodeTransfer(raw, part.encoding);
    QString textValue;
    const std::string charset = part.charset.empty() ? "us-ascii" : part.charset;
    // ASCII is a subset of UTF-8, so both take the direct way. Mails that name no character set
    // count as ASCII and come out right if they hold UTF-8.
    if (sameName(charset, "utf-8") || sameName(charset, "us-ascii")) {
        textValue = qtext(bytes);
    } else {
        try {
            std::string out;
            vmime::charset::convert(bytes, out, vmime::charset(charset), vmime::charsets::UTF_8);
            textValue = qtext(out);
        } catch (const vmime::exception&) {
            // Latin-1 has a character for each byte, so an unknown character set still gives a
            // readable, if imperfect, preview.
            textValue = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
        }
    }
    // Done before the cut, so that a line break takes up one of the 600 characters, not two.
    textValue.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (textValue.size() > previewLength) {
        textValue.truncate(previewLength);
        // A surrogate pair is never split.
        if (textValue.back().isHighSurrogate())
            textValue.chop(1);
    }
    return textValue;
}

struct Headers {
    std::string subject;
    std::string senderName;
    std::string senderEmail;
    std::string to;
    std::string messageId;
};

// Reads the few header fields that the list shows. Fields that are absent stay empty, and an empty
// header block is allowed.
Headers headersOf(const std::string& raw)
{
    Headers h;
    vmime::header header;
    header.parse(raw);
    if (auto field = header.findField(vmime::fields::SUBJECT))
        h.subject = field->getValue<vmime::text>()->getConvertedText(vmime::charsets::UTF_8);
    if (auto field = header.findField(vmime::fields::FROM)) {
        if (auto box = field->getValue<vmime::mailbox>()) {
            h.senderName = box->getName().getConvertedText(vmime::charsets::UTF_8);
            h.senderEmail = box->getEmail().generate();
        }
    }
    if (auto field = header.findField(vmime::fields::TO)) {
        if (auto list = field->getValue<vmime::addressList>()) {
            std::string to;
            // Flattens address groups into single mailboxes. Each is shown by its name, or by its
            // address if it has none, joined with "; ".
            for (const vmime::shared_ptr<vmime::mailbox>& box : list->toMailboxList()->getMailboxList()) {
                std::string one = box->getName().getConvertedText(vmime::charsets::UTF_8);
                if (one.empty())
                    one = box->getEmail().generate();
                to += (to.empty() ? "" : "; ") + one;
            }
            h.to = to;
        }
    }
    if (auto field = header.findField(vmime::fields::MESSAGE_ID))
        h.messageId = field->getValue()->generate();
    // The name falls back to the address, so a sender without a display name is still shown.
    if (h.senderName.empty())
        h.senderName = h.senderEmail;
    return h;
}

// Joins up to `count` UIDs from position `from`: {5, 7, 9} from 1 gives "7,9". The last block may
// be shorter.
std::string uidSet(const std::vector<quint64>& uids, size_t from, size_t count)
{
    std::string set;
    for (size_t i = from; i < std::min(uids.size(), from + count); ++i)
        set += (set.empty() ? "" : ",") + std::to_string(uids[i]);
    return set;
}

// The value after a FETCH key, or null when the item list lacks it. A key with a section
// ("BODY[1]", "BODY[HEADER.FIELDS") also matches the answer's longer form ("BODY[1]<0>",
// "BODY[HEADER.FIELDS (SUBJECT …)]").
const ImapValue* fetchItem(const std::vector<ImapValue>& items, const std::string& key)
{
    const bool section = key.find('[') != std::string::npos;
    // The items alternate between key and value, so the loop advances by two and looks at keys
    // only.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        const std::string name = items[i].upper();
        if (name == key)
            return &items[i + 1];
        // After a key ending in "]" only "<" may follow, the start of a partial answer's offset;
        // an open key such as "BODY[HEADER.FIELDS" accepts any continuation.
        if (section && name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
            (key.back() != ']' || name[key.size()] == '<'))
            return &items[i + 1];
    }
    return nullptr;
}

QString cachePath(const QString& folder, const std::string& storeId)
{
    // The hash turns the store id, with its colons and slashes, into a valid file name; 16 hex
    // digits keep it short.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(storeId), QCryptographicHash::Sha1);
    return QDir(folder).filePath(QStringLiteral("mail_cache_") + QString::fromLatin1(digest.toHex().left(16)) +
                                 QStringLiteral(".json"));
}

// A missing, unreadable or damaged cache counts as empty. That costs a new fetch and nothing else.
ordered_json readCache(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ordered_json::object();
    const std::optional<ordered_json> cache = ZarnJson::tryParse(file.readAll());
    return cache && cache->is_object() ? *cache : ordered_json::object();
}

void writeCache(const QString& path, const ordered_json& cache)
{
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous cache
    // intact. Nothing is reported, as the cache can be rebuilt from the server.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(ZarnJson::writeUtf8(cache)) >= 0)
        file.commit();
}

// Lists the mails of one folder, those of the cache taken from it, the others fetched.
void listFolder(ImapSession& session, const Mailbox& box, const std::string& path, const std::string& since, size_t max,
                ordered_json& cache, ordered_json& mails)
{
    // Has to come first: it selects the folder to which the UID commands below refer.
    const quint64 validity = examine(session, box.raw);
    ordered_json& cached = cache[box.raw];
    // When the validity changes, the server has given out its UIDs anew and the cached ones may
    // mean other mails, so the folder's cache starts again.
    if (!cached.is_object() || cached.value("uidvalidity", quint64(0)) != validity)
        cached = {{"uidvalidity", validity}, {"mails", ordered_json::object()}};
    ordered_json& known = cached["mails"];
    const ImapReply search = session.command("UID SEARCH SINCE " + since);
    std::vector<quint64> uids;
    for (const std::vector<ImapValue>& line : search.untagged) {
        if (!line.empty() && line[0].upper() == "SEARCH") {
            for (size_t i = 1; i < line.size(); ++i)
                uids.push_back(std::strtoull(line[i].str().c_str(), nullptr, 10));
        }
    }
    std::sort(uids.begin(), uids.end());
    // Keeps the complete result before the limit shortens `uids`; the clean-up at the end needs
    // it, or it would drop cached mails merely for lying beyond the limit.
    const std::vector<quint64> present = uids;
    // The inner minimum prevents an unsigned underflow: with a limit of 3,000 and 2,900 mails
    // collected, 100 places remain, and with 3,000 collected none.
    const size_t room = max - std::min(max, mails.size());
    if (uids.size() > room)
        uids.resize(room);
    // Only mails that the cache lacks are fetched, so a repeated listing costs little more than
    // the search.
    std::vector<quint64> missing;
    for (const quint64 uid : uids) {
        if (!known.contains(std::to_string(uid)))
            missing.push_back(uid);
    }
    for (size_t from = 0; from < missing.size(); from += fetchChunk) {
        // PEEK leaves the mails unread on the server. The structure comes without any content, so
        // large attachments are not transferred.
        const ImapReply reply =
            session.command("UID FETCH " + uidSet(missing, from, fetchChunk) +
                            " (UID INTERNALDATE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (SUBJECT FROM TO MESSAGE-ID)])");
        // The first text part of each mail, fetched together for mails whose part has the same number.
        std::map<std::string, std::vector<quint64>> bySection;
        // Remembers for each mail of this block which part was chosen, since its encoding and
        // character set are needed once the text arrives.
        std::map<quint64, Part> textPart;
        for (const std::vector<ImapValue>& line : reply.untagged) {
            if (line.size() < 3 || line[1].upper() != "FETCH" || !line[2].isList())
                continue;
            const std::vector<ImapValue>& items = line[2].items;
            const ImapValue* uidValue = fetchItem(items, "UID");
            // A server may send FETCH lines on its own, for example about changed flags; without a
            // UID they cannot be assigned to a mail.
            if (!uidValue)
                continue;
            const quint64 uid = std::strtoull(uidValue->str().c_str(), nullptr, 10);
            std::vector<Part> parts;
            if (const ImapValue* structure = fetchItem(items, "BODYSTRUCTURE"))
                walk(*structure, {}, parts);
            ordered_json attachments = ordered_json::array();
            // Both pointers refer into `parts`, which is complete by now and does not grow any
            // more.
            const Part* first = nullptr;
            const Part* firstPlain = nullptr;
            for (const Part& part : parts) {
                if (part.attachment) {
                    attachments.push_back(part.filename);
                    continue;
                }
                if (part.type == "TEXT" && !first)
                    first = &part;
                if (part.type == "TEXT" && part.subtype == "PLAIN" && !firstPlain)
                    firstPlain = &part;
            }
            // Prefers plain text and otherwise takes the first text part, such as HTML. The part
            // is copied because `parts` ends with this iteration.
            if (const Part* chosen = firstPlain ? firstPlain : first) {
                bySection[chosen->section].push_back(uid);
                textPart[uid] = *chosen;
            }
            // The key is left open at the end because the server repeats the list of fields behind
            // it.
            const ImapValue* header = fetchItem(items, "BODY[HEADER.FIELDS");
            const Headers h = headersOf(header ? header->str() : std::string());
            const ImapValue* date = fetchItem(items, "INTERNALDATE");
            // Stored with an empty preview, which the next step fills in; a mail without a text
            // part keeps it empty.
            known[std::to_string(uid)] = {{"entryId", entryIdOf(box.raw, validity, uid)},
                                          {"messageId", h.messageId},
                                          {"folder", path},
                                          {"subject", h.subject},
                                          {"senderName", h.senderName},
                                          {"senderEmail", h.senderEmail},
                                          {"to", h.to},
                                          {"received", receivedOf(date ? date->str() : std::string())},
                                          {"attachments", attachments},
                                          {"preview", ""}};
        }
        // One command per section number: if 300 mails have their text in "1" and 100 in "1.1",
        // two commands are enough for all 400.
        for (const auto& [section, group] : bySection) {
            const std::string key = "BODY[" + section + "]";
            const ImapReply texts = session.command("UID FETCH " + uidSet(group, 0, group.size()) + " (UID BODY.PEEK[" +
                                                    section + "]<0." + std::to_string(previewBytes) + ">)");
            for (const std::vector<ImapValue>& line : texts.untagged) {
                if (line.size() < 3 || line[1].upper() != "FETCH" || !line[2].isList())
                    continue;
                const ImapValue* uidValue = fetchItem(line[2].items, "UID");
                const ImapValue* body = fetchItem(line[2].items, key);
                if (!uidValue || !body)
                    continue;
                const quint64 uid = std::strtoull(uidValue->str().c_str(), nullptr, 10);
                // Texts are accepted only for mails registered above, so an unexpected line adds
                // no incomplete entry to the cache.
                if (const auto part = textPart.find(uid); part != textPart.end())
                    known[std::to_string(uid)]["preview"] = previewOf(body->str(), part->second).toStdString();
            }
        }
    }
    // Takes cached and new mails alike, in ascending UID order. A mail that vanished between
    // search and fetch has no entry and is left out.
    for (const quint64 uid : uids) {
        const std::string key = std::to_string(uid);
        if (known.contains(key))
            mails.push_back(known[key]);
    }
    // Mails gone from the folder leave the cache.
    ordered_json kept = ordered_json::object();
    for (const quint64 uid : present) {
        const std::string key = std::to_string(uid);
        if (known.contains(key))
            kept[key] = known[key];
    }
    // `known` refers into the cache, so this assignment changes the cache that the caller writes
    // to disk.
    known = kept;
}

std::string imapDate(const std::string& iso)
{
    // IMAP requires English month names, so they are not taken from the locale.
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(qtext(iso));
    // A date that cannot be read falls back to 1 January 2000; "2025-03-05T08:00:00Z" becomes
    // "5-Mar-2025".
    const QDate day = time ? time->toUtc().date() : QDate(2000, 1, 1);
    return std::to_string(day.day()) + "-" + months[day.month() - 1] + "-" + std::to_string(day.year());
}

// Looks the project folder up without creating anything, then visits it and its subfolders level
// by level until the limit is reached. A project without a folder gives an empty list, not an
// error.
ordered_json list(ImapSession& session, const ImapAccount& account, const ordered_json& request, const QString& folder)
{
    const std::vector<Mailbox> boxes = listMailboxes(session);
    const std::vector<std::string> root = namesOf(request.value("root", ordered_json::array()));
    const char sep = session.separator();
    std::string projectName = personalRoot(session);
    const Mailbox* project = nullptr;
    for (const std::string& name : root) {
        projectName = joined(projectName, name, sep);
        project = findBox(boxes, projectName);
        if (!project)
            break;
        // Continues with the server's spelling, since the comparison ignores case but the names of
        // the children start with the actual one.
        projectName = project->name;
    }
    ordered_json mails = ordered_json::array();
    if (!project || root.empty())
        return {{"ok", true}, {"mails", mails}};
    // A negative limit becomes 0, with which no folder is read; a missing one means 3,000.
    const size_t max = request.contains("max") && request["max"].is_number_integer()
                           ? size_t(std::max<qint64>(0, request["max"].get<qint64>()))
                           : 3000;
    const std::string since = imapDate(text(request, "since"));
    const QString cacheFile = cachePath(folder, storeIdOf(account));
    ordered_json cache = readCache(cacheFile);
    // Pairs each folder with its path below the project, which is empty for the project itself.
    // The pointers stay valid because `boxes` is constant.
    std::deque<std::pair<const Mailbox*, std::string>> queue{{project, std::string()}};
    while (!queue.empty() && mails.size() < max) {
        // Copies the entry, as a reference would dangle after the pop_front.
        const auto [box, path] = queue.front();
        queue.pop_front();
        if (box->selectable)
            listFolder(session, *box, path, since, max, cache, mails);
        std::vector<const Mailbox*> children;
        const std::string prefix = box->name + sep;
        for (const Mailbox& child : boxes) {
            // Takes direct children only: below "P", "P.A" qualifies, while "P.A.B" has another
            // separator and is found when "P.A" has its turn.
            if (child.name.rfind(prefix, 0) == 0 && child.name.find(sep, prefix.size()) == std::string::npos)
                children.push_back(&child);
        }
        // Sorted by name, so the order of the answer, and what still fits under the limit, does
        // not depend on the server's listing order.
        std::sort(children.begin(), children.end(), [](const Mailbox* a, const Mailbox* b) {
            return qtext(a->name).compare(qtext(b->name), Qt::CaseInsensitive) < 0;
        });
        for (const Mailbox* child : children) {
            const std::string name = child->name.substr(prefix.size());
            queue.emplace_back(child, path.empty() ? name : path + "/" + name);
        }
    }
    writeCache(cacheFile, cache);
    const QString me = qtext(account.address).trimmed();
    // Works on the answer's copies after the cache was written, so the mark is not cached and
    // follows the account's present address.
    for (ordered_json& mail : mails) {
        const QString sender = qtext(text(mail, "senderEmail")).trimmed();
        // Without the checks for emptiness, a missing address and a missing sender would count as
        // equal.
        mail["sent"] = !me.isEmpty() && !sender.isEmpty() && me.compare(sender, Qt::CaseInsensitive) == 0;
    }
    return {{"ok", true}, {"mails", mails}};
}

// ---- saveMany, open -------------------------------------------------------------------------

// The whole message as the server keeps it.
std::string fetchMessage(ImapSession& session, const EntryId& entry, std::string& selected, quint64& validity)
{
    // `selected` and `validity` belong to the caller and survive between calls, so consecutive
    // mails from one folder need a single EXAMINE.
    if (selected != entry.raw) {
        validity = examine(session, entry.raw);
        selected = entry.raw;
    }
    // With another validity the UID could belong to a different mail, so the mail counts as not
    // found.
    if (validity != entry.validity)
        throw BridgeError("Die Mail wurde im E-Mail-Postfach nicht gefunden.");
    const ImapReply reply = session.command("UID FETCH " + std::to_string(entry.uid) + " (UID BODY.PEEK[])");
    for (const std::vector<ImapValue>& line : reply.untagged) {
        if (line.size() < 3 || line[1].upper() != "FETCH" || !line[2].isList())
            continue;
        const ImapValue* uid = fetchItem(line[2].items, "UID");
        const ImapValue* body = fetchItem(line[2].items, "BODY[]");
        // The UID is compared as well, because the reply may contain lines about other mails.
        if (uid && body && std::strtoull(uid->str().c_str(), nullptr, 10) == entry.uid)
            return body->str();
    }
    throw BridgeError("Die Mail wurde im E-Mail-Postfach nicht gefunden.");
}

// Writes bytes under the path, or beside it with "_2", "_3" … when the name is taken; never over
// a file.
QString writeNew(const QString& target, const std::string& bytes)
{
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        throw BridgeError("Der Ordner „" + info.absolutePath().toStdString() + "“ kann nicht angelegt werden.");
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Splits at the last dot, so a taken "Bericht.v2.eml" is followed by "Bericht.v2_2.eml".
    const QString base = info.completeBaseName();
    for (int counter = 1; counter < 100'000; ++counter) {
        const QString path =
            counter == 1 ? info.absoluteFilePath()
                         : info.absoluteDir().filePath(base + QLatin1Char('_') + QString::number(counter) + suffix);
        QFile file(path);
        // NewOnly tests for the file and creates it in one step, so a file that another program
        // creates in the meantime is not overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another number. Any other cause, such as missing rights,
            // would fail for each further name too and is reported at once.
            if (QFileInfo::exists(path))
                continue;
            throw BridgeError("Die Datei „" + path.toStdString() + "“ kann nicht geschrieben werden.");
        }
        if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush()) {
            // Closed before the removal, because Windows does not delete an open file; no
            // half-written mail stays behind.
            file.close();
            QFile::remove(path);
            throw BridgeError("Die Datei „" + path.toStdString() + "“ kann nicht geschrieben werden.");
        }
        return path;
    }
    throw BridgeError("Für „" + target.toStdString() + "“ ist kein freier Dateiname mehr da.");
}

// Gives one result per item, in the order of the request, with either a path or an error. A
// BridgeError for one mail does not stop the others, so the answer is "ok" even if some failed.
ordered_json saveMany(ImapSession& session, const ordered_json& request)
{
    ordered_json saved = ordered_json::array();
    std::string selected;
    quint64 validity = 0;
    for (const ordered_json& item : request.value("items", ordered_json::array())) {
        const std::string entryId = item.is_object() ? text(item, "entryId") : std::string();
        try {
            const std::string path = text(item, "path");
            if (path.empty())
                throw BridgeError("Für die Mail ist kein Zielpfad angegeben.");
            // The mail is fetched completely before a file is created, so a failed fetch leaves no
            // empty file.
            const std::string bytes = fetchMessage(session, parseEntryId(entryId), selected, validity);
            saved.push_back({{"entryId", entryId}, {"path", writeNew(qtext(path), bytes).toStdString()}});
        } catch (const BridgeError& error) {
            saved.push_back({{"entryId", entryId}, {"error", error.what()}});
        }
    }
    return {{"ok", true}, {"saved", saved}};
}

ordered_json openMail(ImapSession& session, const ordered_json& request, const QString& folder)
{
    const QDir dir(QDir(folder).filePath(QStringLiteral("open")));
    QDir().mkpath(dir.path());
    // Copies from earlier openings are cleared after a day; younger ones stay, as a mail program
    // may still have them open.
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& old : dir.entryInfoList(QDir::Files)) {
        if (old.lastModified().toUTC() < dayAgo)
            QFile::remove(old.absoluteFilePath());
    }
    const EntryId entry = parseEntryId(text(request, "entryId"));
    std::string selected;
    quint64 validity = 0;
    const std::string bytes = fetchMessage(session, entry, selected, validity);
    // Named after validity and UID, for example "7_42.eml", so opening the same mail again leads
    // to the same name.
    const QString target =
        dir.filePath(QStringLiteral("%1_%2.eml").arg(QString::number(entry.validity), QString::number(entry.uid)));
    // Makes room for the new copy. If the old one is in use and cannot be removed, `writeNew`
    // moves on to "_2".
    QFile::remove(target);
    return {{"ok", true}, {"path", writeNew(target, bytes).toStdString()}};
}

} // namespace

ordered_json answer(const ordered_json& request, const QString& folder)
{
    const std::string action = text(request, "action");
    // Answered without an account or a connection, as an ordinary reply with "ok" false instead of
    // an exception.
    if (action == "show")
        return {{"ok", false},
                {"error", "Das E-Mail-Postfach hat kein eigenes Fenster, das den Ordner zeigen könnte."}};
    // Unknown actions are refused before the account is read, so they cause no connection; what
    // passes here and is not handled below must be "open".
    if (action != "ensure" && action != "list" && action != "saveMany" && action != "open")
        throw BridgeError("Unbekannte Aktion " + action);
    const ImapAccount account = accountOf(request);
    // One session serves the whole request and ends with this function, also when a handler
    // throws.
    ImapSession session(account);
    if (action == "ensure")
        return ensure(session, account, request);
    if (action == "list")
        return list(session, account, request, folder);
    if (action == "saveMany")
        return saveMany(session, request);
    return openMail(session, request, folder);
}

} // namespace MailBridge
