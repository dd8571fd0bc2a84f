#pragma once

#include "core/cloud/cloud_service.h"
#include "core/cloud/planviewer_cloud.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class CloudClient;
class QObject;

struct CloudRunOutcome;
class CloudSyncRun;

// The cloud service over the cloud client: the signed-in context (companies, shared projects,
// deleted projects), the rules read from it, the team administration and the sync runs. Its
// calls run as ZarnTask jobs with the blocking client and answer on the UI thread, where a
// finished load replaces the lists (the last load to finish wins). Its SQL runs on the database
// worker or inside those jobs. Lives on the UI thread.
class ClientCloudService : public CloudService {
public:
    // `planviewer` reads and saves the plan viewer states for the runs; without it they leave
    // the plan viewer out.
    explicit ClientCloudService(CloudClient& client, PlanviewerStates planviewer = {});
    ~ClientCloudService() override;
    ClientCloudService(const ClientCloudService&) = delete;
    ClientCloudService& operator=(const ClientCloudService&) = delete;

    CloudClient& client() { return m_client; }
    CloudSync& sync() { return *m_sync; }

    // Installs the change triggers, loads the connection and the stored session, and records
    // changes only while signed in.
    void start() override;
    bool isConfigured() const override;
    std::optional<CloudSession> session() const override;
    CloudStatus status() const override { return m_status; }
    std::optional<CloudConfig> config() const override;
    void updateDisplayName(const QString& name) override;
    void update(const QString& table, const QString& query, const ordered_json& values) override;
    // The run is one job from the invitations to the outbox count (CloudSyncRun); the status
    // comes from its outcome, unless the user signed out meanwhile.
    void syncNow(const CloudSyncInput& input, std::function<void(std::optional<SyncPullResult>)> done) override;
    // Set up each run on its worker before it starts (tests, the probe: break points, steps).
    std::function<void(CloudSyncRun& run)> prepareRun;

    QList<CloudCompany> companies() const { return m_companies; }
    QList<CloudProject> projects() const override { return m_projects; }
    QList<CloudDeletedProject> deletedProjects() const override { return m_deleted; }
    std::optional<CloudCompany> company() const override;

    void deleteProject(const QString& projectId, std::function<void(int files)> done, CloudFailure failed) override;
    void shareProject(const QString& projectId, const QString& number, const QString& name, const ordered_json& meta,
                      std::function<void(int rows)> done, CloudFailure failed) override;
    void saveConfig(const QString& url, const QString& key, std::function<void()> done, CloudFailure failed) override;
    void resetPassword(const QString& email, std::function<void()> done, CloudFailure failed) override;
    // Signs out on this computer, stops recording and empties the context; the run under way
    // and the loads begun before publish nothing. The server hears of it afterwards.
    void signOut(std::function<void()> done, CloudFailure failed) override;
    void signOutAfterSync(std::function<void()> done) override;

    // The hashes the last run read for its workspace rows, and those set since.
    std::optional<QString> meta(const QString& key) const override;
    // Answered at once by meta(); stored by the database worker, in call order with confirmPull.
    void setMeta(const QString& key, const QString& value) override;
    void confirmPull(const SyncPullResult& result) override;

    void loadContext(std::function<void()> done, CloudFailure failed) override;
    void signIn(const QString& email, const QString& password, std::function<void(CloudSession)> done,
                CloudFailure failed) override;
    void signUp(const QString& email, const QString& password, const QString& displayName,
                std::function<void(std::optional<CloudSession>)> done, CloudFailure failed) override;
    void createCompany(const QString& name, std::function<void()> done, CloudFailure failed) override;
    void invite(const QString& email, const QString& role, const std::optional<QString>& projectId, const QString& firm,
                const QStringList& functions, std::function<void()> done, CloudFailure failed) override;
    void openInvitations(const QString& companyId, const std::optional<QString>& projectId,
                         std::function<void(QList<CloudInvitation>)> done, CloudFailure failed) override;
    void cancelInvitation(const QString& invitationId, std::function<void()> done, CloudFailure failed) override;
    void companyMembers(const QString& companyId, std::function<void(QList<CloudMember>)> done,
                        CloudFailure failed) override;
    void projectMembers(const QString& projectId, std::function<void(QList<CloudMember>)> done,
                        CloudFailure failed) override;
    void setProjectMember(const QString& projectId, const QString& userId, const QString& firm,
                          const QStringList& functions, const QString& role, std::function<void()> done,
                          CloudFailure failed) override;
    void removeFromProject(const QString& projectId, const QString& userId, std::function<void()> done,
                           CloudFailure failed) override;
    void setCompanyRole(const QString& companyId, const QString& userId, const QString& role,
                        std::function<void()> done, CloudFailure failed) override;
    void removeFromCompany(const QString& companyId, const QString& userId, std::function<void()> done,
                           CloudFailure failed) override;
    void history(const QString& projectId, std::function<void(QList<CloudChange>)> done, CloudFailure failed) override;

    struct Loaded;

private:
    template <class Job, class Done> void call(Job job, Done done, CloudFailure failed);
    // A job that ends with a context load (after a sign-in, a company, a share, a member change).
    template <class Job, class Result>
    void callThenLoad(Job job, std::function<void(Result)> done, CloudFailure failed);
    void failLater(CloudFailure failed, const CloudException& error);
    void apply(const Loaded& loaded);
    struct Running;
    void finishRun(const std::shared_ptr<Running>& running, const CloudRunOutcome& outcome);
    void setStatus(const CloudStatus& status);

    CloudClient& m_client;
    PlanviewerStates m_planviewer;
    std::shared_ptr<CloudSync> m_sync;
    std::unique_ptr<QObject> m_receiver;
    CloudStatus m_status;
    // Counts sign-outs: a load begun before one is dropped.
    int m_generation = 0;
    QList<CloudCompany> m_companies;
    QList<CloudProject> m_projects;
    QList<CloudDeletedProject> m_deleted;
    std::shared_ptr<Running> m_running;
    QHash<QString, QString> m_hashes;
    // Keys whose setMeta has not reached the database yet: a run's older read leaves them be.
    QHash<QString, int> m_hashWrites;
};
