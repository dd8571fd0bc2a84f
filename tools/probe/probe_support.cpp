// The problem report without its dialog: the support package, the prepared mail, the checks and
// safe names of attachments, and a report sent to the configured cloud. Never prints a token.
#include "zarn_tool.h"

#include "core/cloud/cloud_client.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/help/support_package.h"
#include "core/help/support_sender.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

// Carries out the steps of a problem report one at a time and answers each with JSON. A dispatcher
// picks the step by the first word and hands on the rest. Packages are built in the data folder
// and read back, the mail takes its address from the workspace setting, and the check and the
// upload load attachments through the same helper, so both work on the same bytes. Only the upload
// loads the cloud client.
QString supportDataFolder()
{
    return ZarnDatabase::instance().dataDirectory();
}

// Writes a real package into the Support folder under the data folder, then lists name and size of
// its entries.
ordered_json supportPackage(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words,
                            {QStringLiteral("description"), QStringLiteral("contact"), QStringLiteral("page"),
                             QStringLiteral("log-folder"), QStringLiteral("now")},
                            {QStringLiteral("no-logs")});
    // The optional keeps the override alive until the function returns, so the package is created
    // under the given time. Without --now it stays empty and no override is made.
    std::optional<ZarnClock::Override> clock;
    if (const std::optional<QString> now = args.option(QStringLiteral("now"))) {
        // An unreadable time is refused here, before a package is written.
        const std::optional<ZarnDateTime> at = ZarnDateTime::parse(*now);
        if (!at)
            throw ZarnError(QStringLiteral("Die Zeit „%1“ ist nicht lesbar.").arg(*now));
        clock.emplace(*at);
    }
    const QString data = supportDataFolder();
    // The log folder is chosen in three steps: the option, then the directory of the running error
    // log, then logs under the data folder. The fallback is worked out even when the option is
    // given, so the test for a current log is needed in either case.
    const QString logs = args.option(QStringLiteral("log-folder"))
                             .value_or(ErrorLog::current() ? ErrorLog::current()->directory()
                                                           : QDir(data).filePath(QStringLiteral("logs")));
    // Nearly all arguments are strings, so a swapped pair would still compile: contact, data
    // folder, description, whether logs go in, log folder, target folder, page. The flag is
    // negated because it says what to leave out.
    const QString path = SupportPackage::create(
        args.option(QStringLiteral("contact")).value_or(QString()), data,
        args.option(QStringLiteral("description")).value_or(QString()), !args.flag(QStringLiteral("no-logs")), logs,
        QDir(data).filePath(QStringLiteral("Support")), args.option(QStringLiteral("page")).value_or(QString()));
    // The list comes from the finished file on disk, not from what was meant to go in, so it shows
    // what the package really holds.
    SafeZipArchive zip = SafeZip::readArchiveFile(path);
    ordered_json entries = ordered_json::array();
    for (const SafeZipArchive::Entry& entry : zip.entries())
        entries.push_back({{"name", str(entry.name)}, {"size", entry.size}});
    return {{"path", str(path)}, {"entries", entries}};
}

// Prepares the link only; the package is not opened here. A missing --path is an error, while
// description and page fall back to empty texts.
ordered_json supportMailto(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words, {QStringLiteral("description"), QStringLiteral("page"), QStringLiteral("path")});
    // The stored setting is not used as it stands: supportAddress turns it into the address for
    // the mail.
    const QString setting = WorkspaceRepository(ZarnDatabase::instance()).read(SupportPackage::emailSetting);
    return {{"address", str(SupportPackage::mailto(args.option(QStringLiteral("description")).value_or(QString()),
                                                   args.option(QStringLiteral("page")).value_or(QString()),
                                                   SupportPackage::supportAddress(setting),
                                                   args.requireOption(QStringLiteral("path"))))}};
}

// The files as the dialog reads them: past the size limit only as far as the check needs.
QList<SupportAnhang> supportFiles(const QStringList& paths)
{
    QList<SupportAnhang> files;
    for (const QString& path : paths) {
        QFile file(path);
        // One unreadable file ends the whole call, so a check or an upload never goes on with part
        // of the list.
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
        // The one byte beyond the limit is what shows that a file is too large. If the limit were
        // 10 bytes, a file of 10 would give 10 and one of 25 would give 11, without loading the
        // rest. The attachment keeps the bare file name, without its folder.
        files.append(SupportAnhang{QFileInfo(path).fileName(), file.read(SupportSender::maxBytes + 1)});
    }
    return files;
}

// A null problem means the check raised no objection; otherwise the text is the one the sender's
// rules give.
ordered_json supportCheck(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words);
    const std::optional<QString> problem = SupportSender::pruefen(supportFiles(args.positional()));
    return {{"problem", problem ? str(*problem) : ordered_json()}};
}

// The words are taken as they come, without option parsing, so a name that begins with two dashes
// can be tried as well. Order and duplicates are kept, one result for each word.
ordered_json supportSafeNames(const QStringList& words)
{
    ordered_json names = ordered_json::array();
    for (const QString& name : words)
        names.push_back({{"name", str(name)}, {"safe", str(SupportSender::sichererName(name))}});
    return names;
}

// Prints a JSON line for each progress call and returns the answer as the result, so a reader of
// the output must expect several JSON values from one run.
ordered_json supportSend(const QStringList& words)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words, {QStringLiteral("description"), QStringLiteral("contact"), QStringLiteral("page")});
    CloudClient& client = CloudClient::instance();
    // The client is a shared instance; its settings are loaded before the sender is built on it.
    client.load();
    SupportSender sender(client);
    try {
        const QString answer = sender.senden(
            supportFiles(args.positional()), args.option(QStringLiteral("description")).value_or(QString()),
            [](int done, int total) {
                // The first arg fills %1 and the second %2, so done 1 and total 3 read as “1 von 3
                // Dateien hochgeladen”.
                ZarnTool::printJsonLine(
                    {{"progress", str(QStringLiteral("%1 von %2 Dateien hochgeladen").arg(done).arg(total))}});
            },
            args.option(QStringLiteral("contact")).value_or(QString()),
            args.option(QStringLiteral("page")).value_or(QString()));
        return {{"answer", str(answer)}};
    } catch (const CloudException& error) {
        // Status 404 gets a text of its own that points to the package and mail as the other way.
        // Any other cloud error keeps its message behind a common opening.
        if (error.status() == 404)
            throw ZarnError(QStringLiteral("Direktes Senden ist noch nicht eingerichtet. Bitte „Support-Paket“ "
                                           "verwenden und per E-Mail schicken."));
        throw ZarnError(QStringLiteral("Senden hat nicht geklappt: ") + error.message());
    }
}

ordered_json support(const QStringList& arguments)
{
    // Without arguments the name is empty and falls through to the error that lists the known
    // commands.
    const QString sub = arguments.value(0);
    if (sub == QLatin1String("package"))
        return supportPackage(arguments.mid(1));
    if (sub == QLatin1String("mailto"))
        return supportMailto(arguments.mid(1));
    if (sub == QLatin1String("check"))
        return supportCheck(arguments.mid(1));
    if (sub == QLatin1String("safe-name"))
        return supportSafeNames(arguments.mid(1));
    if (sub == QLatin1String("send"))
        return supportSend(arguments.mid(1));
    throw ZarnError(
        QStringLiteral("Unbekannter Supportbefehl „%1“: package, mailto, check, safe-name oder send.").arg(sub));
}

} // namespace

QList<ZarnToolCommand> probeSupportCommands()
{
    return {
        {QStringLiteral("support"),
         QStringLiteral("support package [--description T] [--contact C] [--page P] [--no-logs] [--log-folder D] "
                        "[--now T] | mailto [--description T] [--page P] --path F | check <Datei>… | safe-name "
                        "<Name>… | send [--description T] [--contact C] [--page P] <Datei>…"),
         QStringLiteral("die Problemmeldung: das Support-Paket mit seinen Einträgen, die vorbereitete E-Mail, die "
                        "Prüfung und sicheren Namen von Anhängen und eine Meldung an die eingerichtete Cloud"),
         support},
    };
}
