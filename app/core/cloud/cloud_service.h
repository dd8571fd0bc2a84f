#pragma once

#include "core/cloud/cloud_session.h"
#include "core/cloud/cloud_sync.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

// The label of a project function key ("bauleitung" gives "Bauleitung"); other keys unchanged.
QString cloudFunctionLabel(const QString& functionKey);
// The label of a company or project role ("owner" gives "Inhaber"); other keys unchanged.
QString cloudRoleLabel(const QString& roleKey);
// What a synchronised table is called in the change history ("project_issues" gives
// "Mangel / Aufgabe"); other names unchanged.
QString cloudTableLabel(const QString& table);

// A member of a company or a shared project with the keys of its project functions.
struct CloudMember {
    QString userId;
    QString displayName;
    QString email;
    QString firm;
    QStringList functions;
    QString role = QStringLiteral("member");

    // A row of "company_members" or "project_members"; throws a ZarnError without "user_id".
    static CloudMember fromRow(const ordered_json& row);
    // The display name, or the e-mail without one.
    QString label() const;
    // "Firm (label)", the label alone without a firm.
    QString labelWithFirm() const;
};

// A cloud project of the signed-in user; `meta` is the project's JSON form as the cloud keeps it.
struct CloudProject {
    QString id;
    ordered_json meta = ordered_json::object();
    QString number;
    QString name;
    // In e-mail order.
    QList<CloudMember> members;
    // The signed-in user's own project functions, gathered when the cloud context is loaded.
    QStringList ownFunctions;
    QString companyId;
    // "lead", "member" or "viewer"; none when the user neither has a member row nor manages the
    // owning company.
    std::optional<QString> ownRole;

    bool canWrite() const;
    bool isLead() const;
    // The members whose functions include the key.
    QList<CloudMember> holders(const QString& functionKey) const;
    // labelWithFirm() of the holders, joined with ", ".
    QString holderText(const QString& functionKey) const;
    // The schedule rule: a writer who holds the scheduling or the project management, or any
    // writer while nobody holds the scheduling.
    bool canEdit() const;
};

// A project deleted in the cloud (the newest by deletion time).
struct CloudDeletedProject {
    QString id;
    QString number;
    QString name;
    QDateTime deletedAt;
};

using CloudFailure = std::function<void(const CloudException&)>;

struct CloudCompany {
    QString id;
    QString name;
    QString role = QStringLiteral("member"); // "owner", "admin" or "member"

    bool canManage() const;
};

// An open invitation into a company or one of its projects.
struct CloudInvitation {
    QString id;
    QString email;
    QString role = QStringLiteral("member");
};

// One entry of a project's change history in the cloud.
struct CloudChange {
    QString table;
    bool deleted = false;
    QString userName;
    QString firm;
    QDateTime at; // local time
};

struct CloudStatus {
    bool running = false;
    std::optional<QDateTime> lastSync; // local time of the last finished run
    QString error;
};

// Announces on the UI thread that CloudService::status() has changed.
class CloudStatusSignal : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// Project id -> the project's workspace entries (a JSON object, keys in entry order).
using WorkspaceFunction = std::function<ordered_json(const QString& projectId)>;

// The process-wide cloud service: client session, synchronisation runs and the sync metadata.
// Until the real service is installed, instance() is one that nobody is signed in to.
class CloudService {
public:
    virtual ~CloudService() = default;

    static CloudService& instance();
    // Replaces the process-wide service (not owned); null puts back the signed-out one.
    static void setInstance(CloudService* service);

    // Loads the connection settings and a remembered sign-in. Throws on failure.
    virtual void start() = 0;
    // True when a complete connection (address and key) is set, signed in or not.
    virtual bool isConfigured() const = 0;
    virtual std::optional<CloudSession> session() const = 0;
    bool signedIn() const { return session().has_value(); }
    virtual CloudStatus status() const = 0;
    // Emits whenever status() changes, on the UI thread.
    CloudStatusSignal& statusSignal() { return m_statusSignal; }
    // The connection as stored (the built-in one until the user saves one); none without one.
    virtual std::optional<CloudConfig> config() const { return std::nullopt; }

    // Changes the signed-in user's display name when it differs; nothing when signed out. Throws.
    virtual void updateDisplayName(const QString& name) = 0;
    // Updates rows of a cloud table matched by `query` with `values`. Throws.
    virtual void update(const QString& table, const QString& query, const ordered_json& values) = 0;

    // One run at a time: uploads changed entries, pulls, and hands `done` the pull result, or
    // none when the cloud is not set up, nobody is signed in or the run failed.
    virtual void syncNow(const WorkspaceFunction& workspace,
                         std::function<void(std::optional<SyncPullResult>)> done) = 0;
    virtual QList<CloudProject> projects() const = 0;
    // The shared project with that id among projects(); none when signed out or not shared.
    std::optional<CloudProject> projectById(const QString& projectId) const;
    virtual QList<CloudDeletedProject> deletedProjects() const = 0;
    virtual std::optional<CloudCompany> company() const = 0;
    // The calls below answer later on the UI thread: `done` with the result or `failed`.
    // Deletes the project's files and the project in the cloud; `done` gets the number of files.
    virtual void deleteProject(const QString& projectId, std::function<void(int files)> done, CloudFailure failed) = 0;
    // Shares the project with the user's company and queues its rows; `done` gets the number of rows.
    virtual void shareProject(const QString& projectId, const QString& number, const QString& name,
                              const ordered_json& meta, std::function<void(int rows)> done, CloudFailure failed) = 0;
    // Records this state of a workspace part as synchronised, so the next run does not upload it.
    virtual void markWorkspaceSynced(const QString& projectId, const QString& part, const ordered_json& entry,
                                     std::function<void()> done);
    // Runs the sync hook first (when signed in, at most 20 s), then signs out; `done` afterwards.
    virtual void signOutAfterSync(std::function<void()> done) = 0;

    // The signed-in context and the team administration. Each call answers later on the UI
    // thread; the services that nobody is signed in to fail with "Nicht in der Cloud angemeldet.".
    // Checks and stores a new connection (CloudClient::saveConfig), then answers.
    virtual void saveConfig(const QString& url, const QString& key, std::function<void()> done, CloudFailure failed);
    // Asks the cloud to send the address a mail to set a new password.
    virtual void resetPassword(const QString& email, std::function<void()> done, CloudFailure failed);
    // Signs out on this computer, stops recording and empties the context.
    virtual void signOut(std::function<void()> done, CloudFailure failed);
    // Reloads the companies, the shared projects and the deleted projects; each list is replaced
    // when its reads have answered, so a failure leaves the lists read before it replaced.
    virtual void loadContext(std::function<void()> done, CloudFailure failed);
    // Signs in, switches change recording on, accepts open invitations and loads the context.
    virtual void signIn(const QString& email, const QString& password, std::function<void(CloudSession)> done,
                        CloudFailure failed);
    // With a session (the address needs no confirmation) the steps after a sign-in follow.
    virtual void signUp(const QString& email, const QString& password, const QString& displayName,
                        std::function<void(std::optional<CloudSession>)> done, CloudFailure failed);
    // Creates a company of the user, queues the company-wide rows and reloads the context.
    virtual void createCompany(const QString& name, std::function<void()> done, CloudFailure failed);
    // Invites into the own company, or into a shared project when `projectId` is given.
    virtual void invite(const QString& email, const QString& role, const std::optional<QString>& projectId,
                        const QString& firm, const QStringList& functions, std::function<void()> done,
                        CloudFailure failed);
    // The open invitations into the company itself, or into one of its projects; newest first.
    virtual void openInvitations(const QString& companyId, const std::optional<QString>& projectId,
                                 std::function<void(QList<CloudInvitation>)> done, CloudFailure failed);
    virtual void cancelInvitation(const QString& invitationId, std::function<void()> done, CloudFailure failed);
    // In e-mail order, without firm and functions.
    virtual void companyMembers(const QString& companyId, std::function<void(QList<CloudMember>)> done,
                                CloudFailure failed);
    // In e-mail order.
    virtual void projectMembers(const QString& projectId, std::function<void(QList<CloudMember>)> done,
                                CloudFailure failed);
    // Changes a project member's role, firm and functions, then reloads the context.
    virtual void setProjectMember(const QString& projectId, const QString& userId, const QString& firm,
                                  const QStringList& functions, const QString& role, std::function<void()> done,
                                  CloudFailure failed);
    virtual void removeFromProject(const QString& projectId, const QString& userId, std::function<void()> done,
                                   CloudFailure failed);
    // Only "admin" and "member"; another role fails before any request.
    virtual void setCompanyRole(const QString& companyId, const QString& userId, const QString& role,
                                std::function<void()> done, CloudFailure failed);
    virtual void removeFromCompany(const QString& companyId, const QString& userId, std::function<void()> done,
                                   CloudFailure failed);
    // The project's latest changes in the cloud, newest first, at most 200.
    virtual void history(const QString& projectId, std::function<void(QList<CloudChange>)> done, CloudFailure failed);

    // The sync metadata (entry hashes under "ws:" + project id + ":" + entry key).
    virtual std::optional<QString> meta(const QString& key) const = 0;
    virtual void setMeta(const QString& key, const QString& value) = 0;
    // Advances the pull position past the result's workspace rows.
    virtual void confirmPull(const SyncPullResult& result) = 0;

    // Why the user may not change the project's schedule, or none: "Du hast in diesem Projekt nur
    // Leserechte." or who leads the scheduling. Reads only the loaded context; never fails. None
    // while signed out, for a project that is not shared and where CloudProject::canEdit holds.
    virtual std::optional<QString> editLock(const QString& projectId) const;

    // Whether a pulled entry may replace the local one (a locally changed entry wins).
    bool shouldApplyWorkspace(const QString& projectId, const QString& kind, const std::optional<ordered_json>& local,
                              const ordered_json& remote) const;

    // Run before a sign-out; it calls its argument when it is done.
    std::function<void(std::function<void()> done)> syncHook;

    // The error of a call that ends with `failed`: a CloudException as it is, any other failure
    // as one of status 0 with its message.
    static CloudException cloudFailure(std::exception_ptr error);

private:
    CloudStatusSignal m_statusSignal;
};

// The service while no cloud is set up: nobody is signed in and nothing is synchronised.
class SignedOutCloudService : public CloudService {
public:
    void start() override {}
    bool isConfigured() const override { return false; }
    std::optional<CloudSession> session() const override { return std::nullopt; }
    CloudStatus status() const override { return {}; }
    void updateDisplayName(const QString&) override {}
    void update(const QString& table, const QString& query, const ordered_json& values) override;
    void syncNow(const WorkspaceFunction&, std::function<void(std::optional<SyncPullResult>)> done) override;
    QList<CloudProject> projects() const override { return {}; }
    QList<CloudDeletedProject> deletedProjects() const override { return {}; }
    std::optional<CloudCompany> company() const override { return std::nullopt; }
    void deleteProject(const QString&, std::function<void(int)>, CloudFailure failed) override;
    void shareProject(const QString&, const QString&, const QString&, const ordered_json&, std::function<void(int)>,
                      CloudFailure failed) override;
    void signOutAfterSync(std::function<void()> done) override;
    std::optional<QString> meta(const QString&) const override { return std::nullopt; }
    void setMeta(const QString&, const QString&) override {}
    void confirmPull(const SyncPullResult&) override {}
};
