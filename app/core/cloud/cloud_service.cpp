#include "core/cloud/cloud_service.h"

#include "core/cloud/workspace_entries.h"
#include "core/util/zarn_error.h"

namespace {

CloudService*& installed()
{
    static CloudService* service = nullptr;
    return service;
}

} // namespace

CloudService& CloudService::instance()
{
    static SignedOutCloudService signedOut;
    CloudService* service = installed();
    return service ? *service : signedOut;
}

void CloudService::setInstance(CloudService* service)
{
    installed() = service;
}

bool CloudService::shouldApplyWorkspace(const QString& projectId, const QString& kind,
                                        const std::optional<ordered_json>& local, const ordered_json& remote) const
{
    return WorkspaceEntries::shouldApply(local, remote, meta(WorkspaceEntries::metaKey(projectId, kind)));
}

void SignedOutCloudService::update(const QString&, const QString&, const ordered_json&)
{
    throw ZarnError(QStringLiteral("Nicht in der Cloud angemeldet."));
}

void SignedOutCloudService::syncNow(const WorkspaceFunction&, std::function<void(std::optional<SyncPullResult>)> done)
{
    if (done)
        done(std::nullopt);
}

void SignedOutCloudService::signOutAfterSync(std::function<void()> done)
{
    if (done)
        done();
}
