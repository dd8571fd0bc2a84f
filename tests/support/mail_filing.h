#pragma once

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_async.h"
#include "core/mail/mail_bridge.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Stands in for the mail bridge with a mailbox in memory: "ensure" notes the folders, "list"
// gives the mails as they are now, "saveMany" writes each mail's subject into a new file (beside
// a taken name, as the bridge does). The calls run on workers; the test changes the mailbox only
// between calls.
class ZarnMailboxStandIn : public PowerShellOutlookBridge {
public:
    struct Mailbox {
        std::mutex lock;
        QSet<QString> folders; // full paths in lower case
        std::vector<OutlookMail> mails;
        // Raised as OutlookException by the call of that action ("ensure", "list", "saveMany").
        QMap<QString, QString> failures;
        // Entry ids "saveMany" answers with an error.
        QSet<QString> unsaveable;
        int listCalls = 0;
        int saveCalls = 0;
        int savedFiles = 0;
    };

    explicit ZarnMailboxStandIn(std::shared_ptr<Mailbox> mailbox)
        : PowerShellOutlookBridge(QString()), m_mailbox(std::move(mailbox))
    {
    }

    OutlookFolderResult ensureFolders(const QStringList& root, const QList<QStringList>& folders) const override
    {
        std::lock_guard guard(m_mailbox->lock);
        fail("ensure");
        OutlookFolderResult result;
        const QString top = root.join(QLatin1Char('/'));
        for (const QStringList& path : folders) {
            const QString key = (top + QLatin1Char('/') + path.join(QLatin1Char('/'))).toLower();
            if (!m_mailbox->folders.contains(key)) {
                m_mailbox->folders.insert(key);
                ++result.created;
            }
        }
        result.root = top;
        result.rootId = QStringLiteral("id:") + top;
        result.storeId = QStringLiteral("store:1");
        return result;
    }

    std::vector<OutlookMail> listMails(const QStringList&, const QString&, const QString&) const override
    {
        std::lock_guard guard(m_mailbox->lock);
        ++m_mailbox->listCalls;
        fail("list");
        return m_mailbox->mails;
    }

    QMap<QString, std::pair<std::optional<QString>, std::optional<QString>>>
    saveMany(const QList<std::pair<QString, QString>>& items) const override
    {
        std::lock_guard guard(m_mailbox->lock);
        ++m_mailbox->saveCalls;
        fail("saveMany");
        QMap<QString, std::pair<std::optional<QString>, std::optional<QString>>> saved;
        for (const auto& [entryId, target] : items) {
            if (m_mailbox->unsaveable.contains(entryId)) {
                saved.insert(entryId, {QStringLiteral("Die Mail ist gesperrt."), std::nullopt});
                continue;
            }
            const QFileInfo info(target);
            QDir().mkpath(info.absolutePath());
            QString path = target;
            for (int n = 2; QFileInfo::exists(path); ++n)
                path = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("_%1.").arg(n) +
                                                   info.suffix());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                saved.insert(entryId, {QStringLiteral("nicht schreibbar"), std::nullopt});
                continue;
            }
            file.write(entryId.toUtf8());
            ++m_mailbox->savedFiles;
            saved.insert(entryId, {std::nullopt, path});
        }
        return saved;
    }

private:
    void fail(const char* action) const
    {
        if (const auto it = m_mailbox->failures.constFind(QLatin1String(action)); it != m_mailbox->failures.cend())
            throw OutlookException(it.value());
    }

    std::shared_ptr<Mailbox> m_mailbox;
};

namespace ZarnMailFiling {

// Runs one call of the filing (context, done, failed) until it answers; its failure is raised.
template <class Result, class Call> Result await(Call call, int timeoutMs = 60'000)
{
    QObject context;
    std::optional<Result> result;
    std::exception_ptr error;
    call(
        &context, [&](Result answer) { result = std::move(answer); }, [&](std::exception_ptr e) { error = e; });
    QElapsedTimer timer;
    timer.start();
    while (!result && !error && timer.elapsed() < timeoutMs) {
        ZarnAsync::waitForIdle();
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
    }
    if (error)
        std::rethrow_exception(error);
    if (!result)
        throw std::runtime_error("the filing did not answer");
    return std::move(*result);
}

// A participant with its firm's short name; returns the firm's id.
inline QString addFirm(const QString& projectId, const QString& name, const QString& shortName, const QString& email,
                       ProjectCompanyRole role, const QString& trade)
{
    CompanyDirectoryRepository directory;
    directory.addParticipant(projectId, name, email, role, trade);
    for (const Company& company : directory.companies()) {
        if (company.name == name) {
            directory.saveCompany(company.copyWith(std::nullopt, shortName));
            return company.id;
        }
    }
    return {};
}

// An OutlookMail as the bridge lists it.
inline OutlookMail listedMail(const QString& entryId, const QString& messageId, const QString& folder,
                              const QString& subject, const ZarnDateTime& received,
                              const QString& senderEmail = QStringLiteral("info@meier-elektro.de"))
{
    OutlookMail mail;
    mail.entryId = entryId;
    mail.messageId = messageId;
    mail.folder = folder;
    mail.subject = subject;
    mail.senderName = QStringLiteral("Meier");
    mail.senderEmail = senderEmail;
    mail.to = QStringLiteral("Bauleitung");
    mail.received = received.toLocal();
    return mail;
}

} // namespace ZarnMailFiling
