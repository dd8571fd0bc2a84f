/*
 * Carries out one sync pass: local changes go up first, then what others changed comes down. run()
 * sends the display name and calls steps(), which fills the outcome in place and collects counts
 * in a CloudRunTotals for summaryOf(). The plan viewer, company profile and file steps each catch
 * their own failure, so the pass goes on without them; a throw elsewhere in steps() ends the pass
 * in run(). The order matters, since later steps use the project lists, queued rows and refusals
 * of earlier ones.
 */
#include "core/cloud/cloud_sync_run.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_files.h"
#include "core/cloud/workspace_entries.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"

#include <QSet>
#include <utility>

namespace {

// Takes an exception_ptr so that a catch-all block can pass on whatever it caught.
QString failureText(std::exception_ptr error)
{
    return CloudService::cloudFailure(error).message();
}

// Call it from inside a catch block: elsewhere std::current_exception() is null and there is no
// failure to describe.
void logSkipped(const QString& lead)
{
    ErrorLog::info(QStringLiteral("Cloud-Abgleich: ") + lead + failureText(std::current_exception()));
}

} // namespace

// The client is kept by reference, here and in the sync engine, so it must outlive the run.
CloudSyncRun::CloudSyncRun(CloudClient& client, CloudSyncInput input)
    : m_client(client), m_input(std::move(input)), m_sync(client)
{
}

QString CloudSyncRun::summaryOf(const CloudRunTotals& totals, const QList<CloudProject>& projects)
{
    QStringList parts;
    if (totals.uploaded > 0)
        parts << QString::number(totals.uploaded) + QStringLiteral(" hochgeladen");
    if (totals.files > 0)
        parts << QString::number(totals.files) + QStringLiteral(" Dateien hochgeladen");
    if (totals.planviewerDown > 0)
        parts << QString::number(totals.planviewerDown) + QStringLiteral(" Planstände übernommen");
    if (totals.companyProfileDown)
        parts << QStringLiteral("Firmenprofil übernommen");
    if (totals.applied > 0)
        parts << QString::number(totals.applied) + QStringLiteral(" übernommen");
    if (totals.workspaceRows > 0)
        parts << QString::number(totals.workspaceRows) + QStringLiteral(" Projektdaten");
    if (!totals.denied.isEmpty())
        parts << QString::number(totals.denied.size()) + QStringLiteral(" abgelehnt (") +
                     CloudService::_deniedText(totals.denied, projects) + QLatin1Char(')');
    if (!totals.conflicts.isEmpty())
        parts << QString::number(totals.conflicts.size()) + QStringLiteral(" doppelt (") +
                     CloudService::_conflictText(totals.conflicts) + QStringLiteral("), bitte prüfen");
    // Duplicates are news that leave everything else as it was.
    const bool nothing = totals.uploaded == 0 && totals.files == 0 && totals.planviewerDown == 0 &&
                         !totals.companyProfileDown && totals.applied == 0 && totals.workspaceRows == 0 &&
                         totals.denied.isEmpty();
    // Conflicts are left out of the test, so a run with one duplicate and nothing else reads "1
    // doppelt (…), bitte prüfen · alles aktuell".
    if (nothing)
        parts << QStringLiteral("alles aktuell");
    return parts.join(QStringLiteral(" · "));
}

// Writes the name to the account first, then to the user's member rows. A throw from the first
// request skips the second; either way the failure is logged and run() carries on.
void CloudSyncRun::sendName()
{
    const QString name = m_input.displayName.trimmed();
    if (name.isEmpty())
        return;
    try {
        m_client.updateDisplayName(name);
        const std::optional<CloudSession> session = m_client.session();
        if (session && !session->userId.isEmpty())
            // The id goes into the filter of a request: encoded so it stays one value.
            m_client.update(QStringLiteral("company_members"),
                            QStringLiteral("user_id=eq.") + CloudClient::queryValue(session->userId),
                            ordered_json{{"display_name", name.toStdString()}});
    } catch (...) {
        ErrorLog::info(QStringLiteral("Cloud: Name nicht übernommen: ") + failureText(std::current_exception()));
    }
}

void CloudSyncRun::steps(CloudRunOutcome& outcome)
{
    // Comes before loadContext(), so memberships it adds are in the lists read next. Unlike in
    // CloudTeam::acceptInvitations(), a failure here ends the run.
    m_client.rpc(QStringLiteral("zarn_accept_invitations"));

    const std::optional<CloudSession> session = m_client.session();
    CloudTeam::loadContext(m_client, session ? session->userId : QString(), outcome.context);
    const QList<CloudProject> projects = outcome.context.projects.value_or(QList<CloudProject>());
    // The first company in answer order counts as the user's own; further ones play no part in the
    // push or the profile step.
    const std::optional<CloudCompany> company = outcome.context.companies && !outcome.context.companies->isEmpty()
                                                    ? std::optional<CloudCompany>(outcome.context.companies->first())
                                                    : std::nullopt;

    QSet<QString> writable;
    QStringList shared;
    for (const CloudProject& project : projects) {
        shared.append(project.id);
        if (project.canWrite())
            writable.insert(project.id);
    }

    CloudRunTotals totals;
    // Must come before push(): a part refused here joins the denied list of the next push, and so
    // reaches this run's totals.
    for (const CloudProject& project : projects) {
        if (!project.canWrite())
            continue;
        const ordered_json parts = m_input.workspaces.value(project.id, ordered_json::object());
        if (parts.is_object() && !parts.empty())
            totals.uploaded += m_sync.pushWorkspace(project.id, parts);
    }
    // Queued before the push, so rows of newly synchronised tables go out in this same run.
    m_sync.enqueueNewTables(writable, company.has_value());
    totals.uploaded += m_sync.push(company ? std::optional<QString>(company->id) : std::nullopt, writable);
    totals.denied = m_sync.denied();
    // The server's state replaces the refused local rows. The count returned is not added to the
    // totals, which show these rows as refused.
    if (!totals.denied.isEmpty())
        m_sync.restoreDenied(totals.denied);

    if (planviewerStates.storedText && planviewerStates.save) {
        try {
            const PlanviewerSyncResult plans =
                PlanviewerCloud(m_sync, m_client, planviewerStates).syncProjects(shared, writable);
            // Both totals change only after syncProjects() has returned, so a throw leaves this
            // step out of the summary.
            totals.uploaded += plans.up;
            totals.planviewerDown = plans.down;
        } catch (...) {
            logSkipped(QStringLiteral("Planviewer nicht abgeglichen: "));
        }
    }

    // An unset std::function tests false; calling it would throw std::bad_function_call.
    if (company && companyProfile) {
        try {
            const CompanyProfileSyncResult profile = companyProfile(company->id);
            if (profile.up)
                totals.uploaded += 1;
            totals.companyProfileDown = profile.down;
            if (profile.down)
                outcome.companyProfile = profile.profile;
        } catch (...) {
            logSkipped(QStringLiteral("Firmenprofil nicht abgeglichen: "));
        }
    }

    try {
        totals.files = CloudFiles(ZarnDatabase::instance(), m_client).uploadPending(writable);
    } catch (...) {
        logSkipped(QStringLiteral("Dateien nicht hochgeladen: "));
    }

    // The result may carry a pending cursor. It is not confirmed here, because the workspace rows
    // still have to be taken over by whoever receives the outcome.
    SyncPullResult pull = m_sync.pull();
    outcome.pending = m_sync.pendingCount();
    // The hashes the shell's merge compares against, read with the rows.
    for (const WorkspaceRow& row : pull.workspaceRows) {
        const QString key = WorkspaceEntries::metaKey(row.projectId, row.kind);
        // A row without a stored hash gets no entry, so a missing key means that no hash is known.
        if (const std::optional<QString> hash = m_sync.meta(key))
            outcome.hashes.insert(key, *hash);
    }

    totals.applied = pull.applied;
    totals.workspaceRows = int(pull.workspaceRows.size());
    totals.conflicts = pull.conflicts;
    outcome.summary = summaryOf(totals, projects);
    if (totals.uploaded > 0 || totals.applied > 0)
        ErrorLog::info(QStringLiteral("Cloud-Abgleich: ") + outcome.summary);
    if (!totals.conflicts.isEmpty()) {
        QStringList named;
        for (const SyncConflict& conflict : totals.conflicts)
            named << conflict.table + QLatin1Char(' ') + conflict.key;
        ErrorLog::info(QStringLiteral("Cloud-Abgleich: übersprungen wegen gleicher Nummer/gleichem Tag: ") +
                       named.join(QStringLiteral(", ")));
    }
    // Moved last, because the loops and totals above still read from it.
    outcome.pull = std::move(pull);
}

CloudRunOutcome CloudSyncRun::run()
{
    CloudRunOutcome outcome;
    sendName();
    try {
        steps(outcome);
    } catch (...) {
        // Nothing is rolled back: what finished stays done and the next run starts over.
        outcome.pull.reset();
        // A failed run hands over nothing to apply, even if the profile step had succeeded. The
        // context stays, with the lists loaded so far.
        outcome.companyProfile.reset();
        outcome.hashes.clear();
        outcome.error = failureText(std::current_exception());
        ErrorLog::info(QStringLiteral("Cloud-Abgleich fehlgeschlagen: ") + *outcome.error);
        // Counting reads the database and can fail as well; the inner try keeps run() from
        // throwing.
        try {
            outcome.pending = m_sync.pendingCount();
        } catch (...) {
            outcome.pending = 0;
        }
    }
    return outcome;
}
