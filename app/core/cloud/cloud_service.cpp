#include "core/cloud/cloud_service.h"

#include "core/cloud/workspace_entries.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

namespace {

// Answers of the asynchronous calls come on the UI thread after the call has returned.
void later(std::function<void()> call)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

CloudException signedOutError()
{
    return CloudException(QStringLiteral("Nicht in der Cloud angemeldet."));
}

void failSignedOut(CloudFailure failed)
{
    later([failed = std::move(failed)] {
        if (failed)
            failed(signedOutError());
    });
}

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

void CloudService::markWorkspaceSynced(const QString& projectId, const QString& part, const ordered_json& entry,
                                       std::function<void()> done)
{
    setMeta(WorkspaceEntries::metaKey(projectId, part), WorkspaceEntries::entryHash(entry));
    later([done = std::move(done)] {
        if (done)
            done();
    });
}

void SignedOutCloudService::deleteProject(const QString&, std::function<void(int)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void SignedOutCloudService::shareProject(const QString&, const QString&, const QString&, const ordered_json&,
                                         std::function<void(int)>, CloudFailure failed)
{
    failSignedOut(std::move(failed));
}

void SignedOutCloudService::update(const QString&, const QString&, const ordered_json&)
{
    throw signedOutError();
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

std::optional<QString> CloudService::editLock(const QString&) const
{
    // Roles and functions of shared projects come with the cloud client; until then nobody is
    // signed in to a shared project, so nothing is locked.
    return std::nullopt;
}

QString cloudFunctionLabel(const QString& functionKey)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("projektleitung"), QStringLiteral("Projektleitung")},
        {QStringLiteral("bauleitung"), QStringLiteral("Bauleitung")},
        {QStringLiteral("termine"), QStringLiteral("Terminplanung")},
        {QStringLiteral("kosten"), QStringLiteral("Kostencontrolling")},
        {QStringLiteral("buchhaltung"), QStringLiteral("Buchhaltung")},
    };
    return labels.value(functionKey, functionKey);
}

QString CloudMember::labelWithFirm() const
{
    const QString person = displayName.isEmpty() ? email : displayName;
    return firm.isEmpty() ? person : QStringLiteral("%1 (%2)").arg(firm, person);
}

QList<CloudMember> CloudProject::holders(const QString& functionKey) const
{
    QList<CloudMember> result;
    for (const CloudMember& member : members) {
        if (member.functions.contains(functionKey))
            result.append(member);
    }
    return result;
}

std::optional<CloudProject> CloudService::projectById(const QString& projectId) const
{
    if (!signedIn())
        return std::nullopt;
    for (const CloudProject& project : projects()) {
        if (project.id == projectId)
            return project;
    }
    return std::nullopt;
}
