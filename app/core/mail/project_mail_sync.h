#pragma once

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/project_mail_repository.h"
#include "core/mail/mail_bridge.h"
#include "core/mail/mail_folder_plan.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

// The outcome of one fetch.
struct MailSyncResult {
    int added = 0;
    int resorted = 0;
    QStringList errors;

    // "3 neu · 1 umsortiert", "keine neuen Mails · 2 nicht gespeichert".
    QString summary() const;
};

// What creating a project's folders gave: the plan with the root actually used, and the bridge's
// answer.
struct MailEnsureResult {
    MailFolderPlan plan;
    OutlookFolderResult folders;
};

// Files a project's mail: creates its folders in the mail program, lists their mails, records
// each with its category and firm, counts the ones the user moved and archives every mail not yet
// archived below the archive folder. Keeps no state between calls. Each call runs its store steps
// through ZarnAsync and its bridge calls on ZarnTask, one after the other, and answers on the
// context's thread; nothing is answered once the context is gone.
class ProjectMailSync {
public:
    using Failed = std::function<void(std::exception_ptr)>;

    // The archive folder is "Schriftverkehr" of the data folder in the program.
    ProjectMailSync(std::shared_ptr<const PowerShellOutlookBridge> bridge, QString archiveDirectory,
                    const ProjectMailRepository& mails = ProjectMailRepository(),
                    const CompanyDirectoryRepository& directory = CompanyDirectoryRepository());

    const QString& archiveDirectory() const { return m_archive; }

    void plan(QObject* context, const QString& projectId, const QString& projectNumber, const QString& projectName,
              std::function<void(MailFolderPlan)> done, Failed failed) const;
    void projectCompanies(QObject* context, const QString& projectId, std::function<void(QList<ProjectCompany>)> done,
                          Failed failed) const;
    // Creates the missing folders and stores where the project folder lies. A project folder
    // once created keeps its names after the project is renamed.
    void ensureFolders(QObject* context, const QString& projectId, const QString& projectNumber,
                       const QString& projectName, std::function<void(MailEnsureResult)> done, Failed failed) const;
    // One fetch; refused (OutlookException) before the folders exist.
    void sync(QObject* context, const QString& projectId, const QString& projectNumber, const QString& projectName,
              std::function<void(MailSyncResult)> done, Failed failed) const;

    // Archive folder / number / folder parts / "YYYY-MM-DD_HHMM_<subject>" and the extension of
    // what the bridge saves (".msg" on Windows, ".eml" elsewhere).
    QString msgPathFor(const QString& projectNumber, const OutlookMail& mail) const;
    // True when the path, cleaned and absolute, lies below the archive folder.
    bool isInsideArchive(const QString& path) const;

    // A text fit for one name of a path on every system, at most maxLength characters; "ohne
    // Betreff" when nothing is left.
    static QString safe(const QString& text, int maxLength = 80);
    static QString archiveExtension();
    static QString notCreatedText();
    static QString outsideArchiveText();

private:
    std::shared_ptr<const PowerShellOutlookBridge> m_bridge;
    QString m_archive;
    ProjectMailRepository m_mails;
    CompanyDirectoryRepository m_directory;
};
