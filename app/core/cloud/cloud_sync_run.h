#pragma once

#include "core/cloud/cloud_service.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/cloud_team.h"
#include "core/cloud/company_profile_cloud.h"
#include "core/cloud/planviewer_cloud.h"
#include "core/domain/company_profile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class CloudClient;

// What a run brought, for its summary line.
struct CloudRunTotals {
    int uploaded = 0; // workspace parts, rows, plan viewer states and the company profile
    int files = 0;
    int planviewerDown = 0;
    bool companyProfileDown = false;
    int applied = 0;
    int workspaceRows = 0;
    QList<SyncDenied> denied;
    QList<SyncConflict> conflicts;
};

// What a run hands back to the UI thread.
struct CloudRunOutcome {
    // None when the run failed.
    std::optional<SyncPullResult> pull;
    // The error's text form when it failed.
    std::optional<QString> error;
    int pending = 0;
    QString summary;
    // The lists the run loaded (those it reached before a failure).
    CloudTeam::Context context;
    // Meta key -> stored hash, for each workspace row of the pull that has one.
    QHash<QString, QString> hashes;
    std::optional<CompanyProfile> companyProfile;
};

// One sync run from the invitations to the outbox count, blocking, on a worker. It works on
// copies (the workspace parts, the name) and on a row sync engine of its own; it reaches the
// database through the database service and the cloud through the client. A run never throws:
// every failure ends in the outcome and the error log.
class CloudSyncRun {
public:
    CloudSyncRun(CloudClient& client, CloudSyncInput input);

    // The plan viewer's stored states; without them the plan viewer step is left out.
    PlanviewerStates planviewerStates;
    // The company profile step, with the own company's id; by default nothing is taken over or
    // uploaded. A failure is logged and counts as nothing taken over.
    std::function<CompanyProfileSyncResult(const QString& companyId)> companyProfile;

    CloudSync& sync() { return m_sync; }
    CloudClient& client() { return m_client; }

    CloudRunOutcome run();

    // The parts that apply, joined with " · ": "3 hochgeladen", "1 Dateien hochgeladen",
    // "2 Planstände übernommen", "Firmenprofil übernommen", "2 übernommen", "1 Projektdaten",
    // the refused and the duplicate rows; "alles aktuell" last when nothing came or went.
    static QString summaryOf(const CloudRunTotals& totals, const QList<CloudProject>& projects);

private:
    void sendName();
    // Steps 4 to 18; throws where the run must end.
    void steps(CloudRunOutcome& outcome);

    CloudClient& m_client;
    CloudSyncInput m_input;
    CloudSync m_sync;
};
