#pragma once

#include "core/format/zarn_json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The signed-in user of the cloud.
struct CloudSession {
    QString userId;
    QString email;
    QString displayName;
};

// A cloud project of the signed-in user; `meta` is the project's JSON form as the cloud keeps it.
struct CloudProject {
    QString id;
    ordered_json meta = ordered_json::object();
};

struct CloudCompany {
    QString id;
    QString name;
};

// A workspace entry that others changed: `kind` is the entry key ("project", "plan.<id>", …).
struct WorkspaceRow {
    std::optional<ordered_json> data; // none for a deleted entry
    bool deleted = false;
    QString kind;
    QString projectId;
};

struct SyncPullResult {
    int applied = 0;   // table rows applied by the pull
    int conflicts = 0; // rows skipped for a duplicate number or tag
    QList<WorkspaceRow> workspaceRows;
    // The pull position that confirmPull() stores, when there is one to confirm.
    std::optional<QString> position;
    QString positionKey;
};

struct CloudStatus {
    bool running = false;
    std::optional<QDateTime> lastSync; // local time of the last finished run
    QString error;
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
    virtual std::optional<CloudSession> session() const = 0;
    bool signedIn() const { return session().has_value(); }
    virtual CloudStatus status() const = 0;

    // Changes the signed-in user's display name when it differs; nothing when signed out. Throws.
    virtual void updateDisplayName(const QString& name) = 0;
    // Updates rows of a cloud table matched by `query` with `values`. Throws.
    virtual void update(const QString& table, const QString& query, const ordered_json& values) = 0;

    // One run at a time: uploads changed entries, pulls, and hands `done` the pull result, or
    // none when the cloud is not set up, nobody is signed in or the run failed.
    virtual void syncNow(const WorkspaceFunction& workspace,
                         std::function<void(std::optional<SyncPullResult>)> done) = 0;
    virtual QList<CloudProject> projects() const = 0;
    virtual std::optional<CloudCompany> company() const = 0;
    // Runs the sync hook first (when signed in, at most 20 s), then signs out; `done` afterwards.
    virtual void signOutAfterSync(std::function<void()> done) = 0;

    // The sync metadata (entry hashes under "ws:" + project id + ":" + entry key).
    virtual std::optional<QString> meta(const QString& key) const = 0;
    virtual void setMeta(const QString& key, const QString& value) = 0;
    // Advances the pull position past the result's workspace rows.
    virtual void confirmPull(const SyncPullResult& result) = 0;

    // Whether a pulled entry may replace the local one (a locally changed entry wins).
    bool shouldApplyWorkspace(const QString& projectId, const QString& kind, const std::optional<ordered_json>& local,
                              const ordered_json& remote) const;

    // Run before a sign-out; it calls its argument when it is done.
    std::function<void(std::function<void()> done)> syncHook;
};

// The service while no cloud is set up: nobody is signed in and nothing is synchronised.
class SignedOutCloudService : public CloudService {
public:
    void start() override {}
    std::optional<CloudSession> session() const override { return std::nullopt; }
    CloudStatus status() const override { return {}; }
    void updateDisplayName(const QString&) override {}
    void update(const QString& table, const QString& query, const ordered_json& values) override;
    void syncNow(const WorkspaceFunction&, std::function<void(std::optional<SyncPullResult>)> done) override;
    QList<CloudProject> projects() const override { return {}; }
    std::optional<CloudCompany> company() const override { return std::nullopt; }
    void signOutAfterSync(std::function<void()> done) override;
    std::optional<QString> meta(const QString&) const override { return std::nullopt; }
    void setMeta(const QString&, const QString&) override {}
    void confirmPull(const SyncPullResult&) override {}
};
