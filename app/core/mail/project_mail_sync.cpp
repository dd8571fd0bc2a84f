/*
 * Brings a project's mails from the mail program into the store and onto disk, as a chain of
 * callbacks that alternates store steps with bridge calls. A fetch reads the settings and
 * participants, lists the mails, records them in batches, has the bridge save the unarchived ones
 * and then stores the saved paths and the summary. A MailSyncResult travels through the later
 * steps inside RecordedMails and gathers counts and error texts. Folder creation has to come
 * first, because a fetch needs the settings it stores. Helpers turn mail folders and subjects into
 * file paths and keep those paths below the archive folder.
 */
#include "core/mail/project_mail_sync.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// Mails recorded in one transaction: a commit per mail would cost more than the rest of a fetch.
constexpr size_t recordBatch = 500;

// What the first store step of a fetch or a folder creation reads.
struct ProjectMailStart {
    // Empty while the project has no stored mail settings: a fetch then stops, while folder
    // creation goes on with freshly built names.
    std::optional<ProjectMailSettings> settings;
    // Used to build the folder plan and, in a fetch, to match a mail's address to a firm.
    QList<ProjectCompany> participants;
};

// What recording the listed mails leaves for archiving.
struct RecordedMails {
    // The counts and path errors so far; storeArchived adds the errors of saving and hands it on.
    MailSyncResult result;
    // In listing order; a key listed twice is archived twice and keeps the later path.
    QList<std::pair<QString, QString>> queue;
    // Entry id to message key. The bridge answers by entry id but rows are found by message key,
    // so storeArchived needs this way back.
    QMap<QString, QString> keyOfEntry;
};

using SavedMails = QMap<QString, std::pair<std::optional<QString>, std::optional<QString>>>;

// Compares the part before the first dot, without blanks around it and in any case: "nul.msg"
// gives "nul" and matches, while "COM10" does not, since the pattern is anchored at both ends.
bool isDeviceName(const QString& name)
{
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.section(QLatin1Char('.'), 0, 0).trimmed()).hasMatch();
}

// The key that finds a mail's row again in later fetches. The entry id stands in when the message
// id is blank; if that is empty too, the key is empty and recordOne skips the mail.
QString messageKey(const OutlookMail& mail)
{
    const QString id = mail.messageId.trimmed();
    return id.isEmpty() ? mail.entryId : id;
}

// The last step of a fetch: the archived paths on their rows, then the fetch noted.
MailSyncResult storeArchived(ProjectMailRepository mails, const QString& projectId, RecordedMails recorded,
                             const std::optional<SavedMails>& saved)
{
    MailSyncResult& result = recorded.result;
    // Without a value nothing was queued or the bridge call failed as a whole; no path is stored
    // then, but the fetch is still noted below.
    if (saved) {
        try {
            const qsizetype count = recorded.queue.size();
            // With 1200 queued mails the batches cover 0–499, 500–999 and 1000–1199. An exception
            // leaves the loop, so the batches after the failing one are not tried.
            for (qsizetype from = 0; from < count; from += qsizetype(recordBatch))
                mails.inTransaction([&] {
                    for (qsizetype i = from; i < std::min(count, from + qsizetype(recordBatch)); ++i) {
                        const QString& entryId = recorded.queue[i].first;
                        // Looked up by entry id, so the order in which the bridge answers does not
                        // matter.
                        const auto answer = saved->constFind(entryId);
                        if (answer == saved->cend())
                            continue;
                        const auto& [error, savedPath] = answer.value();
                        // Without a path the mail counts as not saved, and its row keeps the path
                        // it had. The next fetch queues it again as long as no file exists there.
                        if (!savedPath) {
                            result.errors.push_back(error.value_or(QStringLiteral("nicht gespeichert")));
                            continue;
                        }
                        // The queue holds no row id, so the row is looked up again by its message
                        // key. The path stored is the one the bridge reported, not the one that
                        // was queued.
                        if (const std::optional<ZarnRow> row =
                                mails.byKey(projectId, recorded.keyOfEntry.value(entryId)))
                            mails.setMsgPath(row->text(QStringLiteral("id")), *savedPath);
                    }
                });
        } catch (...) {
            // Turned into an error text instead of passed on: the mails are already recorded, so
            // the fetch still ends with a result.
            result.errors.push_back(ZarnFailure::message(std::current_exception()));
        }
    }
    // Has to come last, because the summary counts the errors gathered above.
    mails.markSynced(projectId, result.summary());
    return result;
}

// Records one listed mail and queues it when it has no archive file yet.
void recordOne(const ProjectMailSync& sync, ProjectMailRepository& mails, const QString& projectId,
               const QString& projectNumber, const MailFolderPlan& plan, const QList<ProjectCompany>& participants,
               const OutlookMail& mail, RecordedMails& recorded)
{
    const QString key = messageKey(mail);
    if (key.isEmpty())
        return;
    // The folder decides first, so a mail filed under a firm's folder belongs to that firm
    // whatever its address says. The address is a fallback for folders that name no firm.
    std::optional<QString> company = plan.companyForFolder(mail.folder);
    if (!company) {
        // A sent mail tells its firm by the first recipient.
        const QString address = mail.sent ? mail.to.section(QLatin1Char(';'), 0, 0) : mail.senderEmail;
        company = matchCompanyByEmail(address, participants);
    }
    // Read before the upsert, because the old folder and the old archive path are needed
    // afterwards for comparison.
    const std::optional<ZarnRow> stored = mails.byKey(projectId, key);
    ProjectMailRepository::FetchedMail fetched;
    fetched.projectId = projectId;
    fetched.messageKey = key;
    fetched.entryId = mail.entryId;
    fetched.folder = mail.folder;
    fetched.category = mailCategoryFromFolder(mail.folder);
    fetched.companyId = company;
    fetched.subject = mail.subject;
    fetched.senderName = mail.senderName;
    fetched.senderEmail = mail.senderEmail;
    fetched.recipients = mail.to;
    fetched.receivedAt = mail.received;
    fetched.attachmentNames = mail.attachments;
    fetched.preview = mail.preview;
    fetched.isSent = mail.sent;
    // A mail counts as new or as moved, not both. One stored under folder "A" and now listed in
    // "B" raises resorted if the upsert reports no new row.
    if (mails.upsert(fetched))
        ++recorded.result.added;
    else if (stored && stored->text(QStringLiteral("outlook_folder")) != mail.folder)
        ++recorded.result.resorted;
    // The path alone is not enough: the file has to exist on this device. A mail whose file was
    // deleted, or was archived under a path that does not exist here, is therefore queued again.
    const QString archived = stored ? stored->text(QStringLiteral("msg_path")) : QString();
    if (!archived.isEmpty() && QFileInfo::exists(archived))
        return;
    const QString path = sync.msgPathFor(projectNumber, mail);
    // The cleaned names cannot climb out; this holds whatever the names were.
    if (!sync.isInsideArchive(path)) {
        // The mail stays recorded and is counted as not saved; it just gets no archive file.
        recorded.result.errors.push_back(ProjectMailSync::outsideArchiveText());
        return;
    }
    recorded.queue.push_back({mail.entryId, path});
    recorded.keyOfEntry.insert(mail.entryId, key);
}

// Records every listed mail in listing order and queues the ones without an archive file.
RecordedMails recordListed(const ProjectMailSync& sync, ProjectMailRepository mails, const QString& projectId,
                           const QString& projectNumber, const QString& projectName,
                           const QList<ProjectCompany>& participants, const std::vector<OutlookMail>& listed)
{
    // Built once for the whole listing from the current participants. Here it serves to find the
    // firm a folder belongs to, so the stored root names are not needed.
    const MailFolderPlan plan = MailFolderPlan::build(participants, projectName, projectNumber);
    RecordedMails recorded;
    // A failure keeps the batches recorded before it.
    for (size_t from = 0; from < listed.size(); from += recordBatch)
        mails.inTransaction([&] {
            for (size_t i = from; i < std::min(listed.size(), from + recordBatch); ++i)
                recordOne(sync, mails, projectId, projectNumber, plan, participants, listed[i], recorded);
        });
    // Reached when each batch went through. An exception ends the fetch through its failure
    // callback, before archiving; mails from earlier batches have no archive path yet, so the next
    // fetch queues them again.
    return recorded;
}

// Saves the queued mails in one bridge call, then stores their paths and notes the fetch.
void archiveRecorded(QObject* context, const std::shared_ptr<const PowerShellOutlookBridge>& bridge,
                     const ProjectMailRepository& mails, const QString& projectId, const RecordedMails& recorded,
                     const std::function<void(MailSyncResult)>& done, const ProjectMailSync::Failed& failed)
{
    // The common ending for an empty queue, a successful save and a failed one. A failed save adds
    // its message to the errors and still goes on to the store step, so the caller gets the counts
    // of what was recorded.
    const auto finish = [context, mails, projectId, recorded, done, failed](std::optional<SavedMails> saved,
                                                                            const QString& failure) {
        // The captured value is const inside the lambda, so the error is added to a copy.
        RecordedMails copy = recorded;
        if (!failure.isEmpty())
            copy.result.errors.push_back(failure);
        ZarnAsync::run(
            context, [mails, projectId, copy, saved] { return storeArchived(mails, projectId, copy, saved); }, done,
            failed);
    };
    // Skips the bridge call when there is nothing to save, but the fetch still has to be noted.
    if (recorded.queue.isEmpty()) {
        finish(std::nullopt, {});
        return;
    }
    // The task takes its own copy of the queue and shares the bridge, so neither depends on the
    // caller's variables while it runs.
    ZarnTask::run(
        context, [bridge, queue = recorded.queue] { return bridge->saveMany(queue); },
        [finish](SavedMails saved) { finish(std::move(saved), {}); },
        [finish](std::exception_ptr error) { finish(std::nullopt, ZarnFailure::message(error)); });
}

} // namespace

QString MailSyncResult::summary() const
{
    // Zero counts are left out: 0 added, 2 resorted and 1 error give "2 umsortiert · 1 nicht
    // gespeichert". The text for no new mails appears when both counts are zero, even if there
    // were errors.
    QStringList parts;
    if (added > 0)
        parts.push_back(QString::number(added) + QStringLiteral(" neu"));
    if (resorted > 0)
        parts.push_back(QString::number(resorted) + QStringLiteral(" umsortiert"));
    if (added == 0 && resorted == 0)
        parts.push_back(QStringLiteral("keine neuen Mails"));
    if (!errors.isEmpty())
        parts.push_back(QString::number(errors.size()) + QStringLiteral(" nicht gespeichert"));
    return parts.join(QStringLiteral(" · "));
}

ProjectMailSync::ProjectMailSync(std::shared_ptr<const PowerShellOutlookBridge> bridge, QString archiveDirectory,
                                 const ProjectMailRepository& mails, const CompanyDirectoryRepository& directory)
    : m_bridge(std::move(bridge)), m_archive(std::move(archiveDirectory)), m_mails(mails), m_directory(directory)
{
}

QString ProjectMailSync::archiveExtension()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".msg");
#else
    return QStringLiteral(".eml");
#endif
}

QString ProjectMailSync::notCreatedText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Der Outlook-Projektordner ist noch nicht angelegt.");
#else
    return QStringLiteral("Der Projektordner im E-Mail-Postfach ist noch nicht angelegt.");
#endif
}

QString ProjectMailSync::outsideArchiveText()
{
    return QStringLiteral("Ablagepfad außerhalb von „Schriftverkehr“");
}

// The order of the steps matters: forbidden characters become blanks before runs of blanks are
// merged, and the end is cleaned after the cut, which may leave a dot or blank there. "AW: Plan
// 3/4?" becomes "AW Plan 3 4".
QString ProjectMailSync::safe(const QString& text, int maxLength)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\r\\n\\t]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression dotsOnly(QStringLiteral("^[. ]*\\.[. ]*$"));
    static const QRegularExpression trailing(QStringLiteral("[. ]+$"));
    QString result = text;
    result.replace(forbidden, QStringLiteral(" "));
    result.replace(blanks, QStringLiteral(" "));
    result = result.trimmed();
    // Trimmed a second time because the cut can fall right behind a blank.
    if (result.size() > maxLength)
        result = result.left(maxLength).trimmed();
    // "." and ".." would leave the folder they are meant to name; Windows reads ". ." as "".
    if (dotsOnly.match(result).hasMatch())
        return QStringLiteral("_");
    // Windows drops trailing dots and blanks, so two names could meet in one file.
    result.remove(trailing);
    if (result.isEmpty())
        return QStringLiteral("ohne Betreff");
    // Windows opens a device, not a file, for these names, whatever the extension.
    if (isDeviceName(result))
        result.prepend(QLatin1Char('_'));
    return result;
}

// Cleans each part by itself, so a slash inside a subject or project number cannot add a folder
// level. The slashes of the mail's folder are the exception: they separate real levels and are
// split first.
QString ProjectMailSync::msgPathFor(const QString& projectNumber, const OutlookMail& mail) const
{
    QStringList parts{m_archive, safe(projectNumber, 40)};
    // A mail without a folder, one lying directly in the project folder, is filed under the
    // general category's folder name.
    const QString folder = mail.folder.isEmpty() ? mailFolderName(MailCategory::allgemein) : mail.folder;
    for (const QString& part : folder.split(QLatin1Char('/')))
        parts.push_back(safe(part, 60));
    // The name carries local time, so the same mail can get another name on a device in another
    // time zone.
    const ZarnDateTime received = mail.received.toLocal();
    // Fixed widths make the names sort by time: 5 March 2026, 14:07 gives "2026-03-05_1407_". The
    // subject is appended after the arg calls, so a "%1" in it stays plain text.
    parts.push_back(QStringLiteral("%1-%2-%3_%4%5_")
                        .arg(received.year(), 4, 10, QLatin1Char('0'))
                        .arg(received.month(), 2, 10, QLatin1Char('0'))
                        .arg(received.day(), 2, 10, QLatin1Char('0'))
                        .arg(received.hour(), 2, 10, QLatin1Char('0'))
                        .arg(received.minute(), 2, 10, QLatin1Char('0')) +
                    safe(mail.subject, 80) + archiveExtension());
    return QDir::cleanPath(parts.join(QLatin1Char('/')));
}

// Compares text and needs no existing file. Cleaning resolves ".." first, and the added slash
// keeps a neighbour such as "Schriftverkehr2" from passing as "Schriftverkehr". The archive folder
// itself does not count as inside.
bool ProjectMailSync::isInsideArchive(const QString& path) const
{
    const QString archive = QDir::cleanPath(QFileInfo(m_archive).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target.startsWith(archive + QLatin1Char('/'));
}

void ProjectMailSync::projectCompanies(QObject* context, const QString& projectId,
                                       std::function<void(QList<ProjectCompany>)> done, Failed failed) const
{
    // The lambda owns a copy of the repository, so the read does not depend on this object staying
    // alive.
    ZarnAsync::run(
        context, [directory = m_directory, projectId]() mutable { return directory.projectCompanies(projectId); },
        std::move(done), std::move(failed));
}

// Reads the participants and builds the plan from the names passed in. Stored root names are not
// consulted, so after a rename the root shown here can differ from the one ensureFolders uses.
void ProjectMailSync::plan(QObject* context, const QString& projectId, const QString& projectNumber,
                           const QString& projectName, std::function<void(MailFolderPlan)> done, Failed failed) const
{
    projectCompanies(
        context, projectId,
        [done = std::move(done), projectNumber, projectName](const QList<ProjectCompany>& participants) {
            done(MailFolderPlan::build(participants, projectName, projectNumber));
        },
        std::move(failed));
}

// Three steps: read settings and participants, let the bridge create the folders, then store the
// root and the ids it answered. The caller is told after the settings are stored, so a fetch
// started from its callback finds them.
void ProjectMailSync::ensureFolders(QObject* context, const QString& projectId, const QString& projectNumber,
                                    const QString& projectName, std::function<void(MailEnsureResult)> done,
                                    Failed failed) const
{
    ZarnAsync::run(
        context,
        [mails = m_mails, directory = m_directory, projectId]() mutable {
            return ProjectMailStart{mails.settings(projectId), directory.projectCompanies(projectId)};
        },
        [context, bridge = m_bridge, mails = m_mails, projectId, projectNumber, projectName, done,
         failed](const ProjectMailStart& start) {
            // Built from the current names; below, just the root is replaced by the stored one, so
            // new participants still get their folders under the old project folder.
            MailFolderPlan plan = MailFolderPlan::build(start.participants, projectName, projectNumber);
            // A project folder keeps the names it was created under.
            if (start.settings && !start.settings->rootFolders.isEmpty())
                plan.root = start.settings->rootFolders;
            QList<QStringList> paths;
            for (const MailFolderNode& node : plan.nodes)
                paths.push_back(node.path);
            ZarnTask::run(
                context, [bridge, root = plan.root, paths] { return bridge->ensureFolders(root, paths); },
                [context, mails, projectId, plan, done, failed](const OutlookFolderResult& folders) {
                    // Runs after the bridge has succeeded; a failed creation leaves the stored
                    // settings as they were.
                    ZarnAsync::run(
                        context,
                        [mails, projectId, root = plan.root, folders]() mutable {
                            mails.saveSettings(projectId, root, folders.rootId, folders.root, folders.storeId);
                        },
                        [plan, folders, done] {
                            done(MailEnsureResult{plan, folders});
                        },
                        failed);
                },
                failed);
        },
        failed);
}

void ProjectMailSync::sync(QObject* context, const QString& projectId, const QString& projectNumber,
                           const QString& projectName, std::function<void(MailSyncResult)> done, Failed failed) const
{
    // Every step holds copies: it may outlive this object, never the context.
    ZarnAsync::run(
        context,
        [mails = m_mails, directory = m_directory, projectId]() mutable {
            // The participants are read after the check, so a refused fetch does not load them.
            ProjectMailStart start{mails.settings(projectId), {}};
            if (!start.settings)
                throw OutlookException(notCreatedText());
            start.participants = directory.projectCompanies(projectId);
            return start;
        },
        [context, self = *this, projectId, projectNumber, projectName, done, failed](const ProjectMailStart& start) {
            // Has a value here, because the step before throws when the settings are missing.
            const ProjectMailSettings settings = *start.settings;
            ZarnTask::run(
                context,
                [bridge = self.m_bridge, settings] {
                    return bridge->listMails(settings.rootFolders, settings.rootEntryId, settings.storeId);
                },
                [context, self, projectId, projectNumber, projectName, participants = start.participants, done,
                 failed](const std::vector<OutlookMail>& listed) {
                    ZarnAsync::run(
                        context,
                        [self, projectId, projectNumber, projectName, participants, listed] {
                            return recordListed(self, self.m_mails, projectId, projectNumber, projectName, participants,
                                                listed);
                        },
                        [context, self, projectId, done, failed](const RecordedMails& recorded) {
                            // Started once the records are stored: a failing save can then cost
                            // archive files, but not the recorded mails.
                            archiveRecorded(context, self.m_bridge, self.m_mails, projectId, recorded, done, failed);
                        },
                        failed);
                },
                failed);
        },
        failed);
}
