// The filed project mails: store a fetched mail, list, count, link and the link candidates.
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/site_records/project_mail_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/mail/mail_account.h"
#include "core/mail/mail_bridge.h"
#include "core/mail/project_mail_sync.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/mail_filing.h"

namespace {

using ZarnJson::str;

// Turns a category name into its value and refuses an unknown one. A misspelled filter thus fails,
// where falling back to no filter would list every mail.
MailCategory categoryOf(const QString& text)
{
    const std::optional<MailCategory> category = findMailCategory(text);
    if (!category)
        throw ZarnError(QStringLiteral("Unbekannte Mail-Kategorie: %1").arg(text));
    return *category;
}

// Answer for list, link and unlink. Attachments and links are built as explicit arrays, so a mail
// without any prints [] and not null; a mail without a company prints null for its id and name.
ordered_json mailJson(const ProjectMail& mail)
{
    ordered_json attachments = ordered_json::array();
    for (const QString& name : mail.attachmentNames)
        attachments.push_back(str(name));
    ordered_json links = ordered_json::array();
    for (const ProjectMailLink& link : mail.links)
        links.push_back({{"id", str(link.id)}, {"label", str(link.label)}, {"type", str(link.type)}});
    return {{"id", str(mail.id)},
            {"entryId", str(mail.entryId)},
            {"outlookFolder", str(mail.outlookFolder)},
            {"subject", str(mail.subject)},
            {"senderName", str(mail.senderName)},
            {"senderEmail", str(mail.senderEmail)},
            {"recipients", str(mail.recipients)},
            {"receivedAt", str(mail.receivedAt.toIso8601())},
            {"attachmentNames", attachments},
            {"preview", str(mail.preview)},
            {"msgPath", str(mail.msgPath)},
            {"companyId", ZarnJson::orNull(mail.companyId)},
            {"companyName", ZarnJson::orNull(mail.companyName)},
            {"isSent", mail.isSent},
            {"links", links}};
}

// The fetched mail from a JSON object with the keys of the synchronisation.
ProjectMailRepository::FetchedMail fetchedOf(const QString& projectId, const QString& text)
{
    // Parse failure and a value that is not an object, such as a list, get the same message, since
    // the keys below can only be read from an object.
    const std::optional<ordered_json> json = ZarnJson::tryParse(text.toUtf8());
    if (!json || !json->is_object())
        throw ZarnError(QStringLiteral("Die Mail muss ein JSON-Objekt sein."));
    ProjectMailRepository::FetchedMail mail;
    mail.projectId = projectId;
    mail.messageKey = ZarnJson::readText(*json, "messageKey");
    // The key identifies the mail within its project; upsert looks it up again by it. Spaces alone
    // count as missing, but a valid key is stored as given, since the trimming serves the test
    // only.
    if (mail.messageKey.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Die Mail braucht einen \"messageKey\"."));
    mail.entryId = ZarnJson::readText(*json, "entryId");
    mail.folder = ZarnJson::readText(*json, "folder");
    // A mail without a category is filed under "allgemein"; one with an unknown category is
    // refused by categoryOf().
    mail.category = categoryOf(ZarnJson::readText(*json, "category", QStringLiteral("allgemein")));
    mail.companyId = ZarnJson::readOptText(*json, "companyId");
    mail.subject = ZarnJson::readText(*json, "subject");
    mail.senderName = ZarnJson::readText(*json, "senderName");
    mail.senderEmail = ZarnJson::readText(*json, "senderEmail");
    mail.recipients = ZarnJson::readText(*json, "recipients");
    const QString received = ZarnJson::readText(*json, "receivedAt");
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(received);
    // Separates a missing time from a broken one. An empty "receivedAt" passes and the mail gets
    // the current time below, while a text such as "gestern" that cannot be parsed is an error.
    if (!received.isEmpty() && !time)
        throw ZarnError(QStringLiteral("Der Zeitpunkt \"receivedAt\" ist nicht lesbar: %1").arg(received));
    mail.receivedAt = time.value_or(ZarnClock::nowUtc());
    mail.attachmentNames = ZarnJson::readStringList(*json, "attachmentNames");
    mail.preview = ZarnJson::readText(*json, "preview");
    mail.isSent = ZarnJson::readBool(*json, "isSent");
    return mail;
}

// The stored account; with --set its keys changed first ("password" in clear, kept protected).
ordered_json mailAccount(const ZarnToolArgs& args)
{
    // The account lives in the workspace settings, not with a project, so this command needs no
    // --project.
    WorkspaceRepository settings(ZarnDatabase::instance());
    MailAccount account = MailAccount::load(settings);
    if (const std::optional<QString> changes = args.option(QStringLiteral("set"))) {
        const std::optional<ordered_json> json = ZarnJson::tryParse(changes->toUtf8());
        if (!json)
            throw ZarnError(QStringLiteral("Die Kontodaten sind kein lesbares JSON."));
        // The JSON changes the loaded account instead of replacing it, so a call can name just the
        // keys it wants to alter. Without --set nothing is saved.
        account = account.changedBy(*json);
        account.save(settings);
    }
    // The answer is the account's public form, taken after the change, so it shows the values now
    // in force.
    return account.publicJson();
}

// One exchange with the mail bridge: the request file's object out, the result back.
ordered_json mailBridge(const ZarnToolArgs& args)
{
    const QString path = args.positional(1, QStringLiteral("<request.json>"));
    // The request comes from a file, not from the command line, which spares the caller quoting
    // JSON for the shell.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Anfrage „%1“ kann nicht gelesen werden.").arg(path));
    const std::optional<ordered_json> request = ZarnJson::tryParse(file.readAll());
    if (!request || !request->is_object())
        throw ZarnError(QStringLiteral("Die Anfrage muss ein JSON-Objekt sein."));
    ZarnDatabase& database = ZarnDatabase::instance();
    WorkspaceRepository settings(database);
    // The account is loaded on each call, so a change made with "account --set" applies to the
    // next exchange. The bridge works in the "tools" folder below the data directory.
    const PowerShellOutlookBridge bridge(QDir(database.dataDirectory()).filePath(QStringLiteral("tools")),
                                         MailAccount::load(settings));
    // Without --limit-ms the bridge's own default limit applies.
    return bridge.run(*request,
                      args.intOption(QStringLiteral("limit-ms")).value_or(PowerShellOutlookBridge::defaultLimitMs));
}

// The filing as the mail page makes it: the bridge on "tools", the archive "Schriftverkehr".
ProjectMailSync mailSync()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    WorkspaceRepository settings(database);
    const QDir data(database.dataDirectory());
    // The bridge is handed over as a shared pointer, so it lives on in the returned object after
    // this function ends. The settings repository is needed only while the account is loaded.
    return ProjectMailSync(
        std::make_shared<PowerShellOutlookBridge>(data.filePath(QStringLiteral("tools")), MailAccount::load(settings)),
        data.filePath(QStringLiteral("Schriftverkehr")));
}

// Used for folder paths, which stay lists of names: a folder name that contains a slash is then
// still one element.
ordered_json namesJson(const QStringList& names)
{
    ordered_json list = ordered_json::array();
    for (const QString& name : names)
        list.push_back(str(name));
    return list;
}

// Shows the planned folder tree as a flat list of nodes. Each node carries its full path as names,
// its relative path as text, the category it stands for, and the company id, or null where the
// folder belongs to none.
ordered_json planJson(const MailFolderPlan& plan)
{
    ordered_json nodes = ordered_json::array();
    for (const MailFolderNode& node : plan.nodes)
        nodes.push_back({{"path", namesJson(node.path)},
                         {"relative", str(node.relative)},
                         {"category", str(name(node.category))},
                         {"companyId", ZarnJson::orNull(node.companyId)}});
    return {{"root", namesJson(plan.root)}, {"nodes", nodes}};
}

// A project without stored mail settings gives null as a whole, which differs from settings whose
// "lastSyncAt" is null because no fetch is recorded.
ordered_json settingsJson(const std::optional<ProjectMailSettings>& settings)
{
    if (!settings)
        return nullptr;
    return {{"rootFolders", namesJson(settings->rootFolders)},
            {"rootEntryId", str(settings->rootEntryId)},
            {"storeId", str(settings->storeId)},
            {"lastSyncAt", settings->lastSyncAt ? str(settings->lastSyncAt->toIso8601()) : ordered_json()},
            {"lastNote", str(settings->lastNote)}};
}

// The project's filed mails as the filing left them, oldest first.
ordered_json filedMailsJson(const QString& projectId)
{
    // Queries the table directly, so the answer shows the stored message key, folder and path of
    // each mail. The message key as second sort term keeps the order stable when two mails share
    // the same time.
    ordered_json mails = ordered_json::array();
    for (const ZarnRow& row : ZarnDatabase::instance().database().rawQuery(
             QStringLiteral("SELECT message_key, outlook_folder, category, company_id, msg_path, subject "
                            "FROM project_mails WHERE project_id = ? ORDER BY received_at, message_key"),
             {projectId})) {
        // An empty company id is printed as null, so a reader needs to test for one form only.
        const QString company = row.text(QStringLiteral("company_id"));
        mails.push_back({{"key", str(row.text(QStringLiteral("message_key")))},
                         {"folder", str(row.text(QStringLiteral("outlook_folder")))},
                         {"category", str(row.text(QStringLiteral("category")))},
                         {"companyId", company.isEmpty() ? ordered_json() : str(company)},
                         {"msgPath", str(row.text(QStringLiteral("msg_path")))},
                         {"subject", str(row.text(QStringLiteral("subject")))}});
    }
    return mails;
}

// The folder plan, creating the folders, one fetch, and the archive path of a mail object.
ordered_json mailFiling(const QString& command, const ZarnToolArgs& args)
{
    // Built once for all four commands from the account stored at this moment.
    const ProjectMailSync sync = mailSync();
    // "path" is answered before a project is asked for, because it needs only the mail file and an
    // optional --number. A missing number is passed on as an empty text.
    if (command == QLatin1String("path")) {
        const QString path = args.positional(1, QStringLiteral("<mail.json>"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("Die Mail „%1“ kann nicht gelesen werden.").arg(path));
        const std::optional<ordered_json> json = ZarnJson::tryParse(file.readAll());
        if (!json || !json->is_object())
            throw ZarnError(QStringLiteral("Die Mail muss ein JSON-Objekt sein."));
        return {{"path", str(sync.msgPathFor(args.option(QStringLiteral("number")).value_or(QString()),
                                             OutlookMail::fromJson(*json)))}};
    }
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // Doubles as the check that the project exists. Number and name are taken as stored; unlike
    // storedProject(), an empty number is not replaced by the id.
    const ZarnRow project = storedProjectRow(projectId);
    const QString number = project.text(QStringLiteral("number"));
    const QString projectName = project.text(QStringLiteral("name"));
    // The filing reports through callbacks. ZarnMailFiling::await() supplies the context and both
    // callbacks and hands the result back as a value, so each command reads as one plain call;
    // ensure and sync below use it the same way.
    if (command == QLatin1String("plan"))
        return planJson(ZarnMailFiling::await<MailFolderPlan>([&](QObject* context, auto done, auto failed) {
            sync.plan(context, projectId, number, projectName, done, failed);
        }));
    if (command == QLatin1String("ensure")) {
        const MailEnsureResult result =
            ZarnMailFiling::await<MailEnsureResult>([&](QObject* context, auto done, auto failed) {
                sync.ensureFolders(context, projectId, number, projectName, done, failed);
            });
        // The settings are read from the repository after the folders are ensured, so the answer
        // shows what is stored at that point beside the plan that was used.
        return {{"created", result.folders.created},
                {"root", str(result.folders.root)},
                {"plan", planJson(result.plan)},
                {"settings", settingsJson(ProjectMailRepository().settings(projectId))}};
    }
    // Only "sync" is left here: projectMail() passes four command names on, and the other three
    // have returned above.
    const MailSyncResult result = ZarnMailFiling::await<MailSyncResult>([&](QObject* context, auto done, auto failed) {
        sync.sync(context, projectId, number, projectName, done, failed);
    });
    // Errors collected during a fetch are part of the answer and do not throw. The counts and the
    // filed mails are printed beside them, so a fetch that worked in part can be judged.
    ordered_json errors = ordered_json::array();
    for (const QString& error : result.errors)
        errors.push_back(str(error));
    return {{"added", result.added},
            {"resorted", result.resorted},
            {"errors", errors},
            {"summary", str(result.summary())},
            {"mails", filedMailsJson(projectId)}};
}

// Entry point of the command; the words start at the subcommand. One option list serves every
// subcommand, so an option a subcommand has no use for is parsed and then not read.
ordered_json projectMail(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("category"), QStringLiteral("search"),
                                        QStringLiteral("set"), QStringLiteral("limit-ms"), QStringLiteral("number")});
    const QString command = args.positional(
        0, QStringLiteral("<upsert|list|counts|link|unlink|candidates|account|bridge|plan|ensure|sync|path>"));
    // These four, the account and the bridge branch off before --project is required. Account,
    // bridge and path work without a project, and mailFiling() asks for it itself where it needs
    // one.
    if (command == QLatin1String("plan") || command == QLatin1String("ensure") || command == QLatin1String("sync") ||
        command == QLatin1String("path"))
        return mailFiling(command, args);
    if (command == QLatin1String("account"))
        return mailAccount(args);
    if (command == QLatin1String("bridge"))
        return mailBridge(args);
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    ProjectMailRepository repository;
    if (command == QLatin1String("upsert")) {
        const ProjectMailRepository::FetchedMail mail =
            fetchedOf(projectId, args.positional(1, QStringLiteral("<json>")));
        // upsert() tells only whether the mail was new. The id is therefore looked up by message
        // key, which works both for a new mail and for one already filed.
        const bool inserted = repository.upsert(mail);
        const std::optional<ZarnRow> row = repository.byKey(projectId, mail.messageKey);
        return {{"inserted", inserted}, {"id", row ? str(row->text(QStringLiteral("id"))) : ordered_json()}};
    }
    if (command == QLatin1String("list")) {
        // Left empty without --category, which passes no category filter on; a missing --search
        // likewise becomes an empty text.
        std::optional<MailCategory> category;
        if (const std::optional<QString> text = args.option(QStringLiteral("category")))
            category = categoryOf(*text);
        ordered_json mails = ordered_json::array();
        for (const ProjectMail& mail :
             repository.list(projectId, category, args.option(QStringLiteral("search")).value_or(QString())))
            mails.push_back(mailJson(mail));
        return {{"project", str(projectId)}, {"mails", mails}};
    }
    if (command == QLatin1String("counts")) {
        // Starting from an object makes a project without mails print {} and not null. QMap walks
        // its keys in sorted order, so the categories come out in the same order on each call.
        ordered_json counts = ordered_json::object();
        const QMap<QString, int> byCategory = repository.counts(projectId);
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
            counts[it.key().toStdString()] = it.value();
        return {{"project", str(projectId)}, {"counts", counts}};
    }
    // Both directions take the same three words after the command: mail, type and target. For
    // example, "link --project p1 m1 issue i7" links mail m1 to the issue i7, and "unlink" with
    // the same words takes that link away.
    if (command == QLatin1String("link") || command == QLatin1String("unlink")) {
        const QString mailId = args.positional(1, QStringLiteral("<mail id>"));
        const QString type = args.positional(2, QStringLiteral("<issue|change|invoice>"));
        const QString target = args.positional(3, QStringLiteral("<target id>"));
        if (command == QLatin1String("link"))
            repository.link(projectId, mailId, type, target);
        else
            repository.unlink(projectId, mailId, type, target);
        // The mail is read again after the change, so the answer carries its links as they are now
        // stored. A mail id that the project does not list ends in the error below.
        for (const ProjectMail& mail : repository.list(projectId)) {
            if (mail.id == mailId)
                return mailJson(mail);
        }
        throw ZarnError(QStringLiteral("Die Mail %1 gibt es in diesem Projekt nicht.").arg(mailId));
    }
    // Lists what a mail could be linked to. Each "id" can be given to "link" as the target
    // together with the same type, which the answer repeats for that purpose.
    if (command == QLatin1String("candidates")) {
        const QString type = args.positional(1, QStringLiteral("<issue|change|invoice>"));
        ordered_json candidates = ordered_json::array();
        for (const ProjectMailRepository::Candidate& candidate : repository.linkCandidates(projectId, type))
            candidates.push_back({{"id", str(candidate.id)}, {"label", str(candidate.label)}});
        return {{"project", str(projectId)}, {"type", str(type)}, {"candidates", candidates}};
    }
    // Reached only by a word that none of the branches above took. As the project is checked
    // earlier, an unknown command without --project is first told about the missing option.
    throw ZarnError(QStringLiteral("Unbekannter Befehl: mail %1").arg(command));
}

} // namespace

// Registers one command with its usage, description and handler. A new subcommand needs a branch
// in projectMail(), its name in the list shown for a missing word there, and its line in this
// usage text.
QList<ZarnToolCommand> probeProjectMailCommands()
{
    return {
        {QStringLiteral("mail"),
         QStringLiteral("mail upsert --project <id> <json> | list --project <id> [--category <name>] [--search <text>] "
                        "| counts --project <id> | link|unlink --project <id> <mail id> <issue|change|invoice> "
                        "<target id> | candidates --project <id> <type> | account [--set <json>] "
                        "| bridge [--limit-ms N] <request.json> | plan|ensure|sync --project <id> "
                        "| path [--number N] <mail.json>"),
         QStringLiteral("the filed mails of a project and their links, the mail account, one exchange with the "
                        "mail bridge, the project's folder plan, creating its folders, one fetch and a mail's "
                        "archive path"),
         projectMail},
    };
}
