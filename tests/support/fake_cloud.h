/*
 * Replaces the process's CloudService with one that answers from public fields and records what it
 * was asked. A test fills the fields, runs the code under test and then reads the logs such as
 * deleteCalls, updates or uploaded. Calls that hand back a result through a callback mostly go
 * through later(), which posts the answer to the event loop or parks it while `hold` is set. Those
 * answers read the fields when they run, not when the call was made, so the fake has to outlive
 * them.
 */
#pragma once

#include "core/cloud/cloud_service.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QMap>
#include <QStringList>
#include <QTimer>
#include <functional>

// A cloud service under the test's control: installed for its lifetime, signed in, with the
// lists the test sets. Asynchronous calls answer from the event loop, as the real one does.
class FakeCloud : public CloudService {
public:
    FakeCloud() { CloudService::setInstance(this); }
    // Leaves no instance at all rather than the one before, so two fakes must not overlap.
    ~FakeCloud() override { CloudService::setInstance(nullptr); }

    void start() override
    {
        if (!startError.isEmpty())
            throw ZarnError(startError);
    }
    bool isConfigured() const override { return configured; }
    std::optional<CloudSession> session() const override { return signedInAs; }
    CloudStatus status() const override { return {}; }
    void updateDisplayName(const QString& name) override { displayNames << name; }
    void update(const QString& table, const QString& query, const ordered_json& values) override
    {
        // One entry reads as table, question mark, query, space, then the values as JSON text.
        updates << table + QLatin1Char('?') + query + QLatin1Char(' ') + ZarnJson::writeString(values);
    }
    void syncNow(const CloudSyncInput& input, std::function<void(std::optional<SyncPullResult>)> done) override
    {
        // Counting and recording happen during the call, so a test can check them while the answer
        // is still held.
        ++syncRuns;
        if (!input.displayName.isEmpty())
            displayNames << input.displayName;
        // A project absent from the input gives an empty object, whereas `uploaded` stays null
        // when no run recorded anything.
        if (!uploadProjectId.isEmpty())
            uploaded = input.workspaces.value(uploadProjectId, ordered_json::object());
        later([this, done] { done(pull); });
    }
    QList<CloudProject> projects() const override { return cloudProjects; }
    std::optional<QString> editLock(const QString& projectId) const override
    {
        const auto found = editLocks.constFind(projectId);
        return found == editLocks.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    QList<CloudDeletedProject> deletedProjects() const override { return deleted; }
    std::optional<CloudCompany> company() const override { return cloudCompany; }
    void deleteProject(const QString& projectId, std::function<void(int)> done, CloudFailure failed) override
    {
        deleteCalls << projectId;
        later([this, projectId, done, failed] {
            // Compared on delivery: a test may still set failDeleteOf after the call while the
            // answer is held. The call is logged in deleteCalls either way.
            if (failDeleteOf == projectId) {
                failed(CloudException(QStringLiteral("Die Cloud ist nicht erreichbar."), 503));
                return;
            }
            // The project leaves the list before done() runs, so a callback that reads projects()
            // no longer finds it.
            cloudProjects.removeIf([&](const CloudProject& p) { return p.id == projectId; });
            done(filesPerProject);
        });
    }
    void shareProject(const QString& projectId, const QString& number, const QString& name, const ordered_json& meta,
                      std::function<void(int)> done, CloudFailure failed) override
    {
        shareCalls << projectId;
        later([this, projectId, number, name, meta, done, failed] {
            if (failShareOf == projectId) {
                failed(CloudException(QStringLiteral("Zuerst eine Firma anlegen."), 400));
                return;
            }
            // A failed share returns above, so it leaves neither metadata nor a new project
            // behind.
            sharedMeta.insert(projectId, meta);
            cloudProjects.append({projectId, meta, number, name});
            done(1);
        });
    }
    void projectMembers(const QString& projectId, std::function<void(QList<CloudMember>)> done, CloudFailure) override
    {
        // An unknown project answers with an empty list; the failure callback is never used.
        later([this, projectId, done] { done(members.value(projectId)); });
    }
    // Calls back before returning, unaffected by `hold`, and leaves signedInAs as it is.
    void signOutAfterSync(std::function<void()> done) override { done(); }
    std::optional<QString> meta(const QString& key) const override
    {
        // A key stored with an empty text still counts as present.
        return metaStore.contains(key) ? std::optional<QString>(metaStore.value(key)) : std::nullopt;
    }
    void setMeta(const QString& key, const QString& value) override { metaStore.insert(key, value); }
    void confirmPull(const SyncPullResult&) override { ++confirms; }

    // Answers are held back while `hold` is set; release() sends them.
    void later(std::function<void()> answer)
    {
        if (hold) {
            held << std::move(answer);
            return;
        }
        // The zero timer lets the caller return before its callback runs, so the test needs a
        // running event loop.
        QTimer::singleShot(0, [answer = std::move(answer)] { answer(); });
    }
    void release()
    {
        // Cleared first, so calls made from now on are no longer parked. The answers are posted,
        // not run here; to hold again, a test sets `hold` anew.
        hold = false;
        const QList<std::function<void()>> answers = std::exchange(held, {});
        for (const auto& answer : answers)
            QTimer::singleShot(0, answer);
    }

    bool configured = true;
    std::optional<CloudSession> signedInAs = CloudSession{QStringLiteral("u-1"), QStringLiteral("a@b.ch"), {}};
    std::optional<CloudCompany> cloudCompany;
    std::optional<SyncPullResult> pull = SyncPullResult{};
    QList<CloudProject> cloudProjects;
    // Project id -> the members projectMembers answers.
    QMap<QString, QList<CloudMember>> members;
    // Project id -> the lock text editLock answers (none for other projects).
    QMap<QString, QString> editLocks;
    QList<CloudDeletedProject> deleted;
    QString failDeleteOf;
    QString failShareOf;
    int filesPerProject = 2;
    bool hold = false;
    QList<std::function<void()>> held;
    QStringList deleteCalls, shareCalls;
    QMap<QString, ordered_json> sharedMeta;
    QMap<QString, QString> metaStore;
    int syncRuns = 0;
    int confirms = 0;
    // start() throws this when set.
    QString startError;
    // displayNames is fed by updateDisplayName() and by sync runs whose input carries a name.
    QStringList displayNames, updates;
    // The workspace a sync run is handed for this project, when set.
    QString uploadProjectId;
    ordered_json uploaded;
};
