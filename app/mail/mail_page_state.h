#pragma once

#include "core/data/site_records/project_mail_repository.h"
#include "core/domain/company_directory.h"
#include "core/domain/project_mail.h"
#include "core/format/zarn_json.h"
#include "core/mail/mail_folder_plan.h"
#include "core/mail/mail_page_texts.h"
#include "core/mail/project_mail_sync.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class WorkspaceRepository;

struct MailPageProject {
    QString id;
    QString number;
    QString name;
};

// What the page state asks of its screen; tests use a script.
class ProjectMailPageHost {
public:
    virtual ~ProjectMailPageHost() = default;
    virtual bool shown() const = 0;
    // Anything the page shows changed.
    virtual void changed() = 0;
    // The link dialog of the kind; `chosen` with the candidate's id, never when cancelled.
    virtual void chooseLink(const QString& kind, const QList<ProjectMailRepository::Candidate>& candidates,
                            std::function<void(const QString& id)> chosen) = 0;
    // The account dialog; `saved` once the account is stored.
    virtual void connectAccount(std::function<void()> saved) = 0;
};

// Where the page reaches the mailbox, the archive, the cloud and the desktop.
struct MailPageServices {
    // Called on the database worker before each call of the bridge, with the stored settings.
    std::function<std::shared_ptr<const PowerShellOutlookBridge>(WorkspaceRepository& settings)> bridge;
    // Whether an IMAP account is set up; on the database worker.
    std::function<bool(WorkspaceRepository& settings)> hasAccount;
    QString archiveDirectory;
    // Where the bridge's "open" puts the copy it answers.
    QString openDirectory;
    std::function<void(const QString& path, std::function<void(bool)> done)> ensureLocal;
    std::function<void(const QString& path)> open;

    // The program's own: the bridge on "tools" with the stored account, "Schriftverkehr",
    // the cloud file store and the desktop's program for a file.
    static MailPageServices standard();
};

// The project mail page without widgets: settings, plan, mails, counts, participants, filter,
// selection, banner, the busy and loading flags and the fetch timer. It lives in the module's
// state; the page attaches while it is shown.
class ZARN_APP_EXPORT ProjectMailPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMs = 600'000;

    explicit ProjectMailPageState(MailPageServices services = MailPageServices::standard(), QObject* parent = nullptr);

    void attach(ProjectMailPageHost* host);
    // The page that goes; when it is the one shown, the timer stops.
    void detach(ProjectMailPageHost* host);
    bool shown() const { return m_host && m_host->shown(); }

    // The page opens for the project: another project clears selection and filter; either way it
    // loads with a fetch afterwards and the timer starts.
    void open(const MailPageProject& project);
    // The page closes: the timer stops.
    void close();
    void setTickInterval(int ms);
    int tickInterval() const { return m_timer.interval(); }
    bool timerActive() const { return m_timer.isActive(); }

    void load(bool fetchAfter);
    void reload();
    void fetch(bool quiet);
    // Creates or completes the folders; without an account the account dialog comes first.
    void ensure();
    void tick();

    const MailPageProject& project() const { return m_project; }
    const std::optional<ProjectMailSettings>& settings() const { return m_settings; }
    const std::optional<MailFolderPlan>& plan() const { return m_plan; }
    const QList<ProjectMail>& mails() const { return m_mails; }
    const QMap<QString, int>& counts() const { return m_counts; }
    int totalCount() const;
    const QList<ProjectCompany>& participants() const { return m_participants; }
    const std::optional<MailCategory>& category() const { return m_category; }
    const std::optional<ProjectMail>& selected() const { return m_selected; }
    const QString& search() const { return m_search; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    const std::optional<ProjectMailTexts::Banner>& banner() const { return m_banner; }
    const MailPageServices& services() const { return m_services; }

    void setCategory(std::optional<MailCategory> category);
    // Enter in the search field.
    void setSearch(const QString& text);
    void select(const std::optional<QString>& mailId);
    void closeBanner();

    // --- the detail panel
    void setCompany(const QString& mailId, const std::optional<QString>& companyId);
    void link(const QString& mailId, const QString& kind);
    void storeLink(const QString& mailId, const QString& kind, const QString& targetId);
    void unlink(const QString& mailId, const ProjectMailLink& link);
    void openMail(const ProjectMail& mail);
    void openArchived(const ProjectMail& mail);
    // Stores the account ("host", "port", …, "password" in clear); `done` with the failure's text
    // or nothing.
    void saveAccount(const ordered_json& changes, std::function<void(std::optional<QString>)> done);
    // The stored account without its secret.
    void readAccount(std::function<void(MailAccount)> done);

    // How many loads, reloads, fetches and detail actions have ended (tests and the probe wait).
    int loadsEnded() const { return m_loadsEnded; }
    int reloadsEnded() const { return m_reloadsEnded; }
    int fetchesEnded() const { return m_fetchesEnded; }
    int actionsEnded() const { return m_actionsEnded; }

signals:
    void changed();

private:
    void notify();
    void showBanner(const QString& text, bool error);
    void showFailure(std::exception_ptr error);
    void endBusy();
    ProjectMailSync filing(std::shared_ptr<const PowerShellOutlookBridge> bridge) const;
    void runEnsure();
    // After a write of the detail panel: a reload, or "Speichern fehlgeschlagen: …".
    void stored();
    void storeFailed(std::exception_ptr error);
    void openFile(const QString& path);

    MailPageServices m_services;
    ProjectMailPageHost* m_host = nullptr;
    MailPageProject m_project;
    std::optional<ProjectMailSettings> m_settings;
    std::optional<MailFolderPlan> m_plan;
    QList<ProjectMail> m_mails;
    QMap<QString, int> m_counts;
    QList<ProjectCompany> m_participants;
    std::optional<MailCategory> m_category;
    std::optional<ProjectMail> m_selected;
    QString m_search;
    bool m_busy = false;
    bool m_loading = true;
    // A quiet fetch of the shown project asked for while another one's fetch ran.
    bool m_fetchWaiting = false;
    // The project whose fetch or folder creation runs.
    QString m_busyProject;
    std::optional<ProjectMailTexts::Banner> m_banner;
    QTimer m_timer;
    int m_loadGeneration = 0;
    int m_reloadGeneration = 0;
    int m_loadsEnded = 0;
    int m_reloadsEnded = 0;
    int m_fetchesEnded = 0;
    int m_actionsEnded = 0;
};
