/*
 * Carries requests to the mail program as JSON files through a child process and turns the answers
 * into plain structs. The public calls build a request object with an action name and hand it to
 * run, which owns the whole exchange: folder, files, child and result checks. Calls share nothing
 * but the bridge folder, and one stamp per call names both its files. Failures reach the caller as
 * exceptions, so the code after run sees only results whose ok is true. It reads them leniently: a
 * missing or null field becomes an empty value.
 */
#include "core/mail/mail_bridge.h"

#include "core/domain/id_factory.h"
#include "core/platform/child_run.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// The script lives in the static core library; without this the linker may drop it.
static void initMailResources()
{
    // The static local registers the resource once, on the first call, even when several workers
    // arrive together. The function stands outside the unnamed namespace because Q_INIT_RESOURCE
    // cannot be used inside a namespace.
    static const bool registered = [] {
        Q_INIT_RESOURCE(mail);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// The name of the mail program in the user's messages.
#ifdef Q_OS_WIN
const QString product = QStringLiteral("Outlook");
#else
const QString product = QStringLiteral("E-Mail-Postfach");
#endif

QString missingProgramText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("PowerShell wurde nicht gefunden – Outlook kann nicht angesprochen werden.");
#else
    return QStringLiteral(
        "Das Mail-Hilfsprogramm wurde nicht gefunden – das E-Mail-Postfach kann nicht angesprochen werden.");
#endif
}

QString timeoutText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Outlook antwortet nicht (Zeitüberschreitung). Ist ein Dialog in Outlook offen?");
#else
    return QStringLiteral("Das E-Mail-Postfach antwortet nicht (Zeitüberschreitung).");
#endif
}

QString unreachableText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Outlook konnte nicht angesprochen werden.");
#else
    return QStringLiteral("Das E-Mail-Postfach konnte nicht angesprochen werden.");
#endif
}

ordered_json nameList(const QStringList& names)
{
    // Starts as an explicit array, so that an empty list goes out as [] and not as null.
    ordered_json list = ordered_json::array();
    for (const QString& name : names)
        list.push_back(ZarnJson::str(name));
    return list;
}

// Missing and null both read as an empty string, so callers cannot tell them apart. Other values,
// numbers included, pass through textForm.
QString text(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? QString() : ZarnJson::textForm(*it);
}

// The outcome is ignored on purpose: the file may never have been written, and FilePair calls this
// from its destructor, where an exception would end the program.
void removeQuietly(const QString& path)
{
    QFile::remove(path);
}

// Request and result files of runs that ended without their clean-up (a crash, a killed program).
void removeStale(const QString& directory)
{
    // A younger file may belong to a call still running elsewhere, so age decides and not mere
    // presence. The 9,060 seconds equal the limit saveMany grants 3,000 items: 60 s + 3,000 × 3 s.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-PowerShellOutlookBridge::staleSeconds);
    const QFileInfoList files =
        QDir(directory).entryInfoList({QStringLiteral("request_*.json"), QStringLiteral("result_*.json")}, QDir::Files);
    for (const QFileInfo& file : files) {
        if (file.lastModified().toUTC() < limit)
            removeQuietly(file.absoluteFilePath());
    }
}

// Both files of one call go, however the call ends.
struct FilePair {
    QString request;
    QString result;
    // Runs on a normal return and on every throw once the pair exists. A copy would delete the
    // files when it goes out of scope, so the pair must stay where run builds it.
    ~FilePair()
    {
        removeQuietly(request);
        removeQuietly(result);
    }
};

} // namespace

OutlookMail OutlookMail::fromJson(const ordered_json& json)
{
    OutlookMail mail;
    // An entry that is no object gives a mail with default fields instead of failing the whole
    // listing.
    if (!json.is_object())
        return mail;
    mail.entryId = text(json, "entryId");
    mail.messageId = text(json, "messageId").trimmed();
    // Slashes are the separator MailFolderPlan::companyForFolder splits on: "05 Gewerke\Muster"
    // becomes "05 Gewerke/Muster".
    mail.folder = text(json, "folder").replace(QLatin1Char('\\'), QLatin1Char('/'));
    mail.subject = text(json, "subject");
    mail.senderName = text(json, "senderName");
    mail.senderEmail = text(json, "senderEmail").trimmed().toLower();
    mail.to = text(json, "to");
    // A missing or unreadable time becomes the present moment, so received is set either way.
    const std::optional<ZarnDateTime> received = ZarnDateTime::parse(text(json, "received"));
    mail.received = received ? received->toLocal() : ZarnClock::nowLocal();
    if (const auto it = json.find("attachments"); it != json.end() && it->is_array()) {
        for (const ordered_json& name : *it)
            mail.attachments.push_back(ZarnJson::textForm(name));
    }
    mail.preview = text(json, "preview");
    // Only a JSON true counts; the text "true" or the number 1 leaves the mail as received.
    mail.sent = json.contains("sent") && json["sent"].is_boolean() && json["sent"].get<bool>();
    return mail;
}

PowerShellOutlookBridge::PowerShellOutlookBridge(QString directory, std::optional<MailAccount> account)
    : m_directory(std::move(directory)), m_account(std::move(account))
{
}

OutlookFolderResult PowerShellOutlookBridge::ensureFolders(const QStringList& root,
                                                           const QList<QStringList>& folders) const
{
    // Each folder travels as a list of names rather than a joined path, so the child has no
    // separator to interpret.
    ordered_json paths = ordered_json::array();
    for (const QStringList& path : folders)
        paths.push_back(nameList(path));
    // A braced list made up of pairs that start with a string becomes a JSON object; this is how
    // all requests here are written.
    const ordered_json result = run({{"action", "ensure"}, {"root", nameList(root)}, {"folders", paths}});
    OutlookFolderResult folder;
    folder.root = text(result, "root");
    folder.rootId = text(result, "rootId");
    folder.storeId = text(result, "storeId");
    // Read as a double so that 3 and 3.0 are both taken. Without a number the count stays 0, which
    // ensureText reports as a complete tree.
    if (const auto it = result.find("created"); it != result.end() && it->is_number())
        folder.created = int(it->get<double>());
    return folder;
}

std::vector<OutlookMail> PowerShellOutlookBridge::listMails(const QStringList& root, const QString& rootId,
                                                            const QString& storeId) const
{
    // The start is fixed at local midnight on 1 January 2000, sent in UTC, so each call asks for
    // the same span and not just for what is new. The cap of 3,000 also goes out with the request;
    // nothing here shortens the list that comes back.
    const QString since = ZarnDateTime::local(2000, 1, 1).toUtc().toIso8601();
    const ordered_json result = run({{"action", "list"},
                                     {"root", nameList(root)},
                                     {"rootId", ZarnJson::str(rootId)},
                                     {"storeId", ZarnJson::str(storeId)},
                                     {"since", ZarnJson::str(since)},
                                     {"max", 3000}},
                                    listLimitMs);
    std::vector<OutlookMail> mails;
    if (const auto it = result.find("mails"); it != result.end() && it->is_array()) {
        for (const ordered_json& mail : *it)
            mails.push_back(OutlookMail::fromJson(mail));
    }
    return mails;
}

QMap<QString, std::pair<std::optional<QString>, std::optional<QString>>>
PowerShellOutlookBridge::saveMany(const QList<std::pair<QString, QString>>& items) const
{
    QMap<QString, std::pair<std::optional<QString>, std::optional<QString>>> saved;
    if (items.isEmpty())
        return saved;
    ordered_json list = ordered_json::array();
    for (const auto& [entryId, path] : items)
        list.push_back({{"entryId", ZarnJson::str(entryId)}, {"path", ZarnJson::str(path)}});
    // One minute plus three seconds per item: 10 items get 90,000 ms. The count is capped at
    // 100,000 before the conversion, which gives at most 300,060,000 ms and keeps the sum within
    // an int.
    const ordered_json result = run({{"action", "saveMany"}, {"items", list}},
                                    60'000 + 3'000 * int(std::min<qsizetype>(items.size(), 100'000)));
    if (const auto it = result.find("saved"); it != result.end() && it->is_array()) {
        for (const ordered_json& entry : *it) {
            if (!entry.is_object())
                continue;
            std::optional<QString> error;
            std::optional<QString> path;
            if (entry.contains("error") && !entry["error"].is_null())
                error = ZarnJson::textForm(entry["error"]);
            if (entry.contains("path") && !entry["path"].is_null())
                path = ZarnJson::textForm(entry["path"]);
            // A repeated entry id replaces the earlier outcome. Ids the child did not mention are
            // absent from the map, so a caller must look for them and not assume one entry per
            // item.
            saved.insert(text(entry, "entryId"), {error, path});
        }
    }
    return saved;
}

ordered_json PowerShellOutlookBridge::open(const QString& entryId) const
{
    return run({{"action", "open"}, {"entryId", ZarnJson::str(entryId)}});
}

ordered_json PowerShellOutlookBridge::showFolder(const QStringList& root, const QString& rootId,
                                                 const QString& storeId) const
{
    return run({{"action", "show"},
                {"root", nameList(root)},
                {"rootId", ZarnJson::str(rootId)},
                {"storeId", ZarnJson::str(storeId)}});
}

ordered_json PowerShellOutlookBridge::run(const ordered_json& request, int limitMs) const
{
#ifndef Q_OS_WIN
    // Tested before anything touches the disk; it also guarantees that m_account holds a value
    // where the request body is completed below.
    if (!m_account || !m_account->isConfigured())
        throw OutlookException(QStringLiteral("Es ist noch kein E-Mail-Postfach verbunden."));
#endif
    if (!QDir().mkpath(m_directory))
        throw OutlookException(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(m_directory));
    removeStale(m_directory);
#ifdef Q_OS_WIN
    // Checked on each run, so a deleted or changed copy is put back before PowerShell reads it.
    ensureScript(m_directory);
#endif
    // One stamp ties the two files of a call together. Calls running at the same time in one
    // folder depend on getting different stamps.
    const QString stamp = QString::number(ZarnIdFactory::uniqueMicros());
    const QDir dir(m_directory);
    // Created before the first write, so each exit below, by return or exception, takes the files
    // along.
    FilePair files{dir.filePath(QStringLiteral("request_") + stamp + QStringLiteral(".json")),
                   dir.filePath(QStringLiteral("result_") + stamp + QStringLiteral(".json"))};
    ordered_json body = request;
#ifndef Q_OS_WIN
    body["account"] = m_account->requestJson();
#endif
    {
        // QSaveFile writes to a temporary file and renames it on commit, so a half-written request
        // never appears under the final name. The inner block closes the object before the child
        // starts.
        QSaveFile file(files.request);
        if (!file.open(QIODevice::WriteOnly) || file.write(ZarnJson::writeUtf8(body)) < 0 || !file.commit())
            throw OutlookException(QStringLiteral("Die Anfrage an %1 konnte nicht geschrieben werden: %2")
                                       .arg(product, file.errorString()));
    }
#ifdef Q_OS_WIN
    const QString program = QStringLiteral("powershell.exe");
    // PowerShell treats everything after -File as the script and its parameters, so its own
    // switches have to come first.
    const QStringList arguments{QStringLiteral("-NoProfile"),
                                QStringLiteral("-NonInteractive"),
                                QStringLiteral("-ExecutionPolicy"),
                                QStringLiteral("Bypass"),
                                QStringLiteral("-File"),
                                dir.filePath(QLatin1String(scriptName)),
                                QStringLiteral("-RequestFile"),
                                files.request,
                                QStringLiteral("-ResultFile"),
                                files.result};
#else
    const QString program = programPath();
    if (program.isEmpty())
        throw OutlookException(missingProgramText());
    const QStringList arguments{QStringLiteral("-RequestFile"), files.request, QStringLiteral("-ResultFile"),
                                files.result};
#endif
    const ChildRunOutcome outcome =
        ChildRun::runAndWait(QStringLiteral("Mail bridge"), program, arguments, limitMs, endGraceMs);
    if (!outcome.started)
        throw OutlookException(missingProgramText());
    // Tested before the result file: a child stopped at its limit counts as failed even if it left
    // a result, which might be incomplete.
    if (outcome.timedOut)
        throw OutlookException(timeoutText());
    QFile resultFile(files.result);
    // The result file decides, not the exit code. Without one, the first line of the error output
    // becomes the message; the last trimmed() drops the carriage return that a Windows line end
    // leaves before the split.
    if (!resultFile.exists()) {
        const QString error = outcome.errorOutput.trimmed();
        if (!error.isEmpty())
            throw OutlookException(product + QStringLiteral(": ") + error.section(QLatin1Char('\n'), 0, 0).trimmed());
        throw OutlookException(unreachableText());
    }
    if (!resultFile.open(QIODevice::ReadOnly))
        throw OutlookException(unreachableText());
    QByteArray bytes = resultFile.readAll();
    resultFile.close();
    // A child may put a byte-order mark before its UTF-8 text; the three bytes go so that parsing
    // starts at the JSON itself.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    ordered_json result = ZarnJson::parse(bytes);
    if (!result.is_object())
        throw ZarnError(QStringLiteral("Die Antwort von %1 ist kein JSON-Objekt.").arg(product));
    const auto ok = result.find("ok");
    // Anything but a true ok is a failure, including a missing field or one of another type.
    if (ok == result.end() || !ok->is_boolean() || !ok->get<bool>()) {
        const auto error = result.find("error");
        throw OutlookException(friendly(error == result.end() || error->is_null() ? QStringLiteral("Unbekannter Fehler")
                                                                                  : ZarnJson::textForm(*error)));
    }
    return result;
}

QString PowerShellOutlookBridge::friendly(const QString& error)
{
    // Failures are recognised by a piece of their text, so the search words must be lower case:
    // "0x80040154" and "Class not registered" lead to the same sentence. An unknown error is
    // returned unchanged.
    const QString lower = error.toLower();
    if (lower.contains(QLatin1String("80040154")) || lower.contains(QLatin1String("class not registered")) ||
        lower.contains(QLatin1String("klasse nicht registriert")))
        return QStringLiteral("Das klassische Outlook ist auf diesem PC nicht installiert (das neue Outlook wird noch "
                              "nicht unterstützt).");
    if (lower.contains(QLatin1String("80080005")) || lower.contains(QLatin1String("server execution failed")))
        return QStringLiteral("Outlook läuft mit anderen Rechten (z. B. als Administrator) – Outlook normal starten "
                              "und erneut versuchen.");
    return error;
}

QByteArray PowerShellOutlookBridge::scriptText()
{
    // Must come before the file is opened, since the ":/" path exists only once the resource is
    // registered.
    initMailResources();
    QFile file(QStringLiteral(":/assets/mail/zarn_outlook_v1.ps1"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool PowerShellOutlookBridge::ensureScript(const QString& directory)
{
    const QByteArray script = scriptText();
    const QString path = QDir(directory).filePath(QLatin1String(scriptName));
    QFile current(path);
    if (current.open(QIODevice::ReadOnly)) {
        QByteArray bytes = current.readAll();
        // The mark is added on writing and is not part of the script text. Left in place, it would
        // make the comparison fail and the file be rewritten on each call.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        if (bytes == script)
            return false;
    }
    QDir().mkpath(directory);
    QSaveFile file(path);
    // Windows PowerShell reads a script without the mark in the system's code page, which garbles
    // umlauts. The replacement takes effect on commit, so a run starting meanwhile finds the old
    // file or the new one.
    if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF", 3) != 3 || file.write(script) != script.size() ||
        !file.commit())
        throw OutlookException(
            QStringLiteral("Das Outlook-Skript konnte nicht geschrieben werden: %1").arg(file.errorString()));
    return true;
}

QString PowerShellOutlookBridge::programPath()
{
    // Tests whether the variable is set, not whether it has content, so an empty value switches
    // the bridge off instead of falling back to the program below.
    if (qEnvironmentVariableIsSet(programVariable))
        return qEnvironmentVariable(programVariable);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zarnova_mail_bridge"));
    // A file that is missing or not executable gives an empty path, which run turns into its
    // message about the missing program.
    return QFileInfo(beside).isExecutable() ? beside : QString();
}
