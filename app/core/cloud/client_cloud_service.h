#pragma once

#include "core/cloud/cloud_service.h"

#include <QList>
#include <QString>
#include <memory>

class CloudClient;
class QObject;

// The cloud service over the cloud client: the signed-in context (companies, shared projects,
// deleted projects), the rules read from it and the team administration. Its calls run as
// ZarnTask jobs with the blocking client and answer on the UI thread, where a finished load
// replaces the lists (the last load to finish wins). Lives on the UI thread.
class ClientCloudService : public CloudService {
public:
    explicit ClientCloudService(CloudClient& client);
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
    // The sync run is not part of this service yet: it answers none, as while signed out.
    void syncNow(const WorkspaceFunction& workspace, std::function<void(std::optional<SyncPullResult>)> done) override;

    QList<CloudCompany> companies() const { return m_companies; }
    QList<CloudProject> projects() const override { return m_projects; }
    QList<CloudDeletedProject> deletedProjects() const override { return m_deleted; }
    std::optional<CloudCompany> company() const override;

    void deleteProject(const QString& projectId, std::function<void(int files)> done, CloudFailure failed) override;
    void shareProject(const QString& projectId, const QString& number, const QString& name, const ordered_json& meta,
                      std::function<void(int rows)> done, CloudFailure failed) override;
    void saveConfig(const QString& url, const QString& key, std::function<void()> done, CloudFailure failed) override;
    void resetPassword(const QString& email, std::function<void()> done, CloudFailure failed) override;
    void signOut(std::function<void()> done, CloudFailure failed) override;
    void signOutAfterSync(std::function<void()> done) override;

    std::optional<QString> meta(const QString& key) const override;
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

    CloudClient& m_client;
    std::shared_ptr<CloudSync> m_sync;
    std::unique_ptr<QObject> m_receiver;
    CloudStatus m_status;
    // Counts sign-outs: a load begun before one is dropped.
    int m_generation = 0;
    QList<CloudCompany> m_companies;
    QList<CloudProject> m_projects;
    QList<CloudDeletedProject> m_deleted;
};
