#pragma once

#include "core/data/zarn_executor.h"
#include "core/domain/project_mail.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ZarnConnection;
class ZarnDatabase;

// The project mails copied from the mail folders of each project, their settings and their
// links to issues, change orders and invoices. Synchronous and throwing; screens call it
// through ZarnAsync.
class ProjectMailRepository {
public:
    static constexpr int listLimit = 2000;
    static constexpr int candidateLimit = 500;

    // One fetched mail as the synchronisation hands it over.
    struct FetchedMail {
        QString projectId;
        QString messageKey;
        QString entryId;
        QString folder;
        MailCategory category = MailCategory::allgemein;
        std::optional<QString> companyId;
        QString subject;
        QString senderName;
        QString senderEmail;
        QString recipients;
        ZarnDateTime receivedAt;
        QStringList attachmentNames;
        QString preview;
        bool isSent = false;
    };

    struct Candidate {
        QString id;
        QString label;
    };

    ProjectMailRepository();
    explicit ProjectMailRepository(ZarnDatabase& database);

    // Creates the mail settings and mail tables with their index when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // Nothing when the project's folder tree was never created.
    std::optional<ProjectMailSettings> settings(const QString& projectId);
    // Inserts the row or replaces the four folder values; the last fetch and its note stay.
    void saveSettings(const QString& projectId, const QStringList& rootFolders, const QString& rootEntryId,
                      const QString& rootPath, const QString& storeId);
    // Notes a finished fetch; without a settings row nothing changes.
    void markSynced(const QString& projectId, const QString& note);

    // Runs body, which calls this store, in one transaction (a savepoint inside another).
    void inTransaction(const std::function<void()>& body);

    std::optional<ZarnRow> byKey(const QString& projectId, const QString& messageKey);
    // True when a new row was made; false when the stored one took the mail's entry id, folder
    // and category (and the company only when it had none).
    bool upsert(const FetchedMail& mail);
    void setMsgPath(const QString& mailId, const QString& path);
    void setCompany(const QString& mailId, const std::optional<QString>& companyId);

    // The project's mails (of the category, when given) whose subject, sender, preview or
    // attachment names contain the search text regardless of case; newest first, at most 2000.
    QList<ProjectMail> list(const QString& projectId, std::optional<MailCategory> category = std::nullopt,
                            const QString& search = {});
    // Category name -> number of the project's mails; categories without mails are absent.
    QMap<QString, int> counts(const QString& projectId);

    // Creates the link, or makes a removed one live again; a live one stays as it is.
    void link(const QString& projectId, const QString& mailId, const QString& targetType, const QString& targetId);
    void unlink(const QString& projectId, const QString& mailId, const QString& targetType, const QString& targetId);
    // Up to 500 targets of the type ("issue", "change", "invoice"); another type gives none.
    QList<Candidate> linkCandidates(const QString& projectId, const QString& targetType);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
};
