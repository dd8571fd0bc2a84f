/*
 * Keeps the shell's workspace in step with the process-wide cloud service and handles signing out
 * and the user's own profile. A project is split into keyed JSON entries, and pulled projects and
 * rows are merged back into a copy of the workspace. The timer, the service's hook and the account
 * actions all lead to cloudSync, which pulls, lets the project list be reconciled, merges, saves
 * and confirms the pull last. Callbacks hold the state through a QPointer, because it may be gone
 * when they run.
 */
#include "shell/shell_cloud.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/workspace_entries.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/company_profile.h"
#include "core/profile/profile_directory.h"
#include "core/util/zarn_error.h"
#include "shell/services/cloud_account.h"
#include "shell/services/profile_dialog.h"
#include "shell/services/project_presence.h"
#include "shell/services/project_removal.h"
#include "shell/shell_documents.h"
#include "shell/shell_issue_counts.h"
#include "shell/shell_navigation.h"
#include "shell/zarnova_shell.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <memory>
#include <utility>

namespace {

// The signed-in account of the process-wide cloud service, for this shell's top bar.
class ShellCloudAccount : public CloudAccount {
public:
    explicit ShellCloudAccount(ZarnovaShellState& state) : m_state(&state) {}
    bool signedIn() const override { return CloudService::instance().signedIn(); }
    QString email() const override
    {
        // Signed out there is no session, and the address is then an empty string.
        const std::optional<CloudSession> session = CloudService::instance().session();
        return session ? session->email : QString();
    }
    QString companyName() const override
    {
        const std::optional<CloudCompany> company = CloudService::instance().company();
        return company ? company->name : QString();
    }
    ShellCloudStatus status() const override
    {
        const CloudStatus status = CloudService::instance().status();
        return ShellCloudStatus{status.running, status.lastSync};
    }
    void sync(std::function<void()> done) override
    {
        // A caller waiting for `done` gets its call even when there is no shell left to sync.
        if (m_state && m_state->shown())
            ShellCloud::cloudSync(*m_state, std::move(done));
        else if (done)
            done();
    }
    void openMyProfile() override
    {
        if (m_state && m_state->shown())
            ShellCloud::openMyProfile(*m_state);
    }
    void signOut() override
    {
        if (m_state && m_state->shown())
            ShellCloud::signOutFromMenu(*m_state);
    }

private:
    // Weak, because the account is shared through a shared_ptr and may outlast the state; the
    // actions then have no effect on the shell.
    QPointer<ZarnovaShellState> m_state;
};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The given value wins over one in the data, so an entry lands in the project its row names: a row
// of "p1" whose data says "p2" is read as "p1". Data that is no object becomes an object with this
// key alone.
ordered_json withKey(const ordered_json& data, const char* key, const QString& value)
{
    ordered_json copy = data.is_object() ? data : ordered_json::object();
    copy[key] = utf8(value);
    return copy;
}

// Remembers the entry as it was just merged. The hash must be taken from the same JSON form
// workspaceMap builds, or an untouched entry would look changed at the next comparison.
void storeHash(CloudService& service, const QString& projectId, const QString& key, const ordered_json& entry)
{
    service.setMeta(WorkspaceEntries::metaKey(projectId, key), WorkspaceEntries::entryHash(entry));
}

ordered_json foldersEntry(const QList<ordered_json>& folders)
{
    // Created as an array on purpose: a project without folders gives an empty list, where a
    // default-constructed value would be null.
    ordered_json items = ordered_json::array();
    for (const ordered_json& folder : folders)
        items.push_back(ShellCloud::folderJson(folder));
    return ordered_json{{"items", std::move(items)}};
}

// A document in its one JSON form, except that a time the entry lacks stays null: the reader's
// "now" would change the entry's hash on every run. Throws the reader's ZarnError.
ordered_json syncedForm(const ordered_json& document)
{
    ordered_json json = ShellDocuments::documentJson(document);
    // contains() has to be asked first, since operator[] on a const object must not be used with a
    // missing key.
    for (const char* key : {"createdAt", "modifiedAt"})
        if (!document.contains(key) || document[key].is_null())
            json[key] = nullptr;
    return json;
}

// A stored document as the sync compares it; one the reader refuses goes as it is stored.
ordered_json syncedDocument(const ordered_json& document)
{
    // One document the reader refuses would otherwise make workspaceMap throw and take the whole
    // project's map with it.
    try {
        return syncedForm(document);
    } catch (const ZarnError&) {
        return document;
    }
}

bool belongsTo(const ordered_json& record, const QString& projectId)
{
    return ZarnJson::readString(record, "projectId") == projectId;
}

// Applies one pulled row; false when the row is of no kind this merge takes.
bool applyRow(ShellWorkspace& workspace, const WorkspaceRow& row, CloudService& service)
{
    const QString& projectId = row.projectId;
    const QString& kind = row.kind;
    // Needs a row with data; mergeWorkspaceRows skips the others before it calls this.
    const ordered_json& data = *row.data;
    if (kind == QLatin1String("project")) {
        // Parsing comes first in each branch. An unreadable entry throws before the workspace is
        // changed, and mergeWorkspaceRows notes it and goes on with the next row.
        const ProjectInfo project = ProjectInfo::fromJson(withKey(data, "id", projectId));
        QList<ProjectInfo> projects = workspace.projects;
        auto it =
            std::find_if(projects.begin(), projects.end(), [&](const ProjectInfo& p) { return p.id == projectId; });
        if (it != projects.end())
            *it = project;
        else
            projects.append(project);
        workspace.projects = projects;
        // Hashed is the project as read and written again, not the data as received. Fields the
        // reader drops or fills in would otherwise make the hash differ from that of the local
        // entry.
        storeHash(service, projectId, kind, project.toJson());
        return true;
    }
    if (kind.startsWith(QLatin1String("plan."))) {
        // The kind's "plan." prefix only selects this branch; the plan id comes from the data.
        // Project and plan id are compared together, so the same plan id in two projects means two
        // plans.
        const ProjectPlan plan = ProjectPlan::fromJson(withKey(data, "projectId", projectId));
        QList<ProjectPlan> plans = workspace.plans;
        auto it = std::find_if(plans.begin(), plans.end(), [&](const ProjectPlan& p) {
            return p.projectId == projectId && p.planId == plan.planId;
        });
        if (it != plans.end())
            *it = plan;
        else
            plans.append(plan);
        workspace.plans = plans;
        storeHash(service, projectId, kind, plan.toJson());
        return true;
    }
    if (kind.startsWith(QLatin1String("doc."))) {
        // Brought into the same form syncedDocument gives for local documents, so the stored hash
        // fits the next comparison.
        const ordered_json document = syncedForm(withKey(data, "projectId", projectId));
        const QString id = ZarnJson::readString(document, "id");
        QList<ordered_json> documents = workspace.documents;
        auto it = std::find_if(documents.begin(), documents.end(), [&](const ordered_json& d) {
            return belongsTo(d, projectId) && ZarnJson::readString(d, "id") == id;
        });
        if (it != documents.end())
            *it = document;
        else
            documents.append(document);
        workspace.documents = documents;
        storeHash(service, projectId, kind, document);
        return true;
    }
    if (kind == QLatin1String("folders")) {
        // Folders travel as one entry per project, so a pulled list replaces the project's folders
        // as a whole. List elements that are no objects are dropped.
        QList<ordered_json> pulled;
        const auto items = data.find("items");
        if (items != data.end() && items->is_array())
            for (const ordered_json& item : *items)
                if (item.is_object())
                    pulled.append(ShellCloud::folderJson(withKey(item, "projectId", projectId)));
        // An empty or malformed list must not wipe the local folders. False also means that no
        // hash is stored and the workspace does not count as changed.
        if (pulled.isEmpty())
            return false;
        // Folders of other projects keep their order and the pulled ones follow: with A1, B1, A2
        // here and A3 pulled for project A, the result is B1, A3.
        QList<ordered_json> folders;
        for (const ordered_json& folder : workspace.documentFolders)
            if (!belongsTo(folder, projectId))
                folders.append(folder);
        folders.append(pulled);
        workspace.documentFolders = folders;
        storeHash(service, projectId, kind, foldersEntry(pulled));
        return true;
    }
    if (kind == QLatin1String("structure")) {
        const ProjectStructure pulled = ProjectStructure::fromJson(withKey(data, "projectId", projectId));
        auto it = std::find_if(workspace.projectStructures.begin(), workspace.projectStructures.end(),
                               [&](const ProjectStructure& s) { return s.projectId == projectId; });
        // A structure that is already there takes over the buildings only; its other fields stay
        // as they are on this device.
        if (it != workspace.projectStructures.end())
            it->buildings = pulled.buildings;
        else
            workspace.projectStructures.append(pulled);
        storeHash(service, projectId, kind, pulled.toJson());
        return true;
    }
    return false;
}

} // namespace

// Gives a folder one fixed shape, so local and pulled folders can be compared. Fields not named
// here are dropped, and ordered_json keeps the order of insertion, so the order in the source does
// not matter.
ordered_json ShellCloud::folderJson(const ordered_json& folder)
{
    const ordered_json source = folder.is_object() ? folder : ordered_json::object();
    ordered_json json = ordered_json::object();
    json["id"] = utf8(ZarnJson::readString(source, "id"));
    json["projectId"] = utf8(ZarnJson::readString(source, "projectId"));
    const std::optional<QString> parent = ZarnJson::readOptString(source, "parentId");
    // A folder without a parent keeps the key with an explicit null, so both cases have the same
    // set of keys.
    json["parentId"] = parent ? ordered_json(utf8(*parent)) : ordered_json(nullptr);
    json["name"] = utf8(ZarnJson::readString(source, "name"));
    json["isSystem"] = ZarnJson::readBool(source, "isSystem");
    json["sortOrder"] = ZarnJson::readInt(source, "sortOrder");
    return json;
}

// The keys are the `kind` values of the workspace rows, so a row finds its local counterpart by
// its kind alone. A project with plan "A1" and document "d7" gives "project", "plan.A1", "doc.d7",
// "folders" and, if it has one, "structure". An unknown project gives an empty object, while a
// known one has "folders" even when the list is empty.
ordered_json ShellCloud::workspaceMap(const ShellWorkspace& workspace, const QString& projectId)
{
    ordered_json map = ordered_json::object();
    const auto project = std::find_if(workspace.projects.begin(), workspace.projects.end(),
                                      [&](const ProjectInfo& p) { return p.id == projectId; });
    if (project == workspace.projects.end())
        return map;
    map["project"] = project->toJson();
    for (const ProjectStructure& structure : workspace.projectStructures)
        if (structure.projectId == projectId) {
            map["structure"] = structure.toJson();
            // The first match counts here, as it does in applyRow, so both work on the same
            // record.
            break;
        }
    for (const ProjectPlan& plan : workspace.plans)
        if (plan.projectId == projectId)
            map[utf8(QStringLiteral("plan.") + plan.planId)] = plan.toJson();
    for (const ordered_json& document : workspace.documents)
        if (belongsTo(document, projectId))
            map[utf8(QStringLiteral("doc.") + ZarnJson::readString(document, "id"))] = syncedDocument(document);
    QList<ordered_json> folders;
    for (const ordered_json& folder : workspace.documentFolders)
        if (belongsTo(folder, projectId))
            folders.append(folder);
    map["folders"] = foldersEntry(folders);
    return map;
}

// Only adds projects this workspace lacks; changes to known ones arrive as rows of the kind
// "project". It runs before the rows are merged, so workspaceMap already knows a new project when
// its rows are compared.
ShellCloud::Merge ShellCloud::mergeCloudProjects(ShellWorkspace& workspace, const QList<CloudProject>& projects,
                                                 CloudService& service)
{
    Merge merge;
    for (const CloudProject& cloud : projects) {
        const bool known = std::any_of(workspace.projects.begin(), workspace.projects.end(),
                                       [&](const ProjectInfo& p) { return p.id == cloud.id; });
        // Without metadata there is nothing to build a project from.
        if (known || !cloud.meta.is_object() || cloud.meta.empty())
            continue;
        try {
            const ProjectInfo project = ProjectInfo::fromJson(withKey(cloud.meta, "id", cloud.id));
            QList<ProjectInfo> list = workspace.projects;
            list.append(project);
            workspace.projects = list;
            storeHash(service, cloud.id, QStringLiteral("project"), project.toJson());
            merge.changed = true;
        } catch (const std::exception&) {
            // One unreadable project costs only itself: it becomes a line for the log, and the
            // loop goes on.
            merge.failures.append(QStringLiteral("Cloud-Projekt ") + cloud.id + QStringLiteral(" nicht übernommen: ") +
                                  ErrorLog::describe(std::current_exception()));
        }
    }
    return merge;
}

ShellCloud::Merge ShellCloud::mergeWorkspaceRows(ShellWorkspace& workspace, const QList<WorkspaceRow>& rows,
                                                 CloudService& service)
{
    Merge merge;
    for (const WorkspaceRow& row : rows) {
        // A row marked as deleted takes nothing out of the workspace here.
        if (row.deleted || !row.data)
            continue;
        try {
            // Built again for each row, because an earlier row of the same pull may have changed
            // the entry the next one is compared with.
            const ordered_json map = workspaceMap(workspace, row.projectId);
            const auto found = map.find(utf8(row.kind));
            // An empty optional means that this device has no such entry, which is different from
            // an entry holding JSON null.
            const std::optional<ordered_json> local =
                found != map.end() ? std::optional<ordered_json>(*found) : std::nullopt;
            // The service decides from the local and the pulled entry which one stays; a refused
            // row leaves both workspace and hash alone.
            if (!service.shouldApplyWorkspace(row.projectId, row.kind, local, *row.data))
                continue;
            if (applyRow(workspace, row, service))
                merge.changed = true;
        } catch (const std::exception&) {
            merge.failures.append(QStringLiteral("Cloud-Projektdaten ") + row.kind + QLatin1Char(' ') + row.projectId +
                                  QStringLiteral(" nicht übernommen: ") + ErrorLog::describe(std::current_exception()));
        }
    }
    return merge;
}

// Makes the first project active when the active id names none of them: with p2 and p3 in the list
// and p1 active, p2 becomes active. True tells cloudSync that there is something to save. An empty
// list leaves the id as it is.
bool ShellCloud::repairActiveProject(ShellWorkspace& workspace)
{
    if (workspace.projects.isEmpty())
        return false;
    for (const ProjectInfo& project : workspace.projects)
        if (project.id == workspace.activeProjectId)
            return false;
    workspace.activeProjectId = workspace.projects.first().id;
    return true;
}

// Returned by value, so a merge can work on it without the shell seeing a half-finished state;
// applyWorkspace puts the result in place.
ShellWorkspace ShellCloud::workspaceOf(const ZarnovaShellState& state)
{
    return state.workspace().data();
}

void ShellCloud::applyWorkspace(ZarnovaShellState& state, const ShellWorkspace& workspace)
{
    state.workspace().replace(workspace);
}

ordered_json ShellCloud::cloudWorkspace(const ZarnovaShellState& state, const QString& projectId)
{
    return workspaceMap(workspaceOf(state), projectId);
}

void ShellCloud::install(ZarnovaShellState& state)
{
    state.services().provide<CloudAccount>(std::make_shared<ShellCloudAccount>(state));
    startCloud(state);
}

void ShellCloud::startCloud(ZarnovaShellState& state)
{
    CloudService& service = CloudService::instance();
    QPointer<ZarnovaShellState> guard(&state);
    // The service lives as long as the process and this hook with it, hence the weak pointer.
    // Without a shown shell the hook still answers `done`, so that the service does not wait in
    // vain.
    service.syncHook = [guard](std::function<void()> done) {
        if (guard && guard->shown())
            cloudSync(*guard, std::move(done));
        else if (done)
            done();
    };
    // Independent of the start below: a profile that cannot be loaded is logged and holds nothing
    // up.
    ProfileDirectory::instance().loadOwn({}, [](std::exception_ptr error) {
        ErrorLog::info(QStringLiteral("Eigenes Profil nicht geladen: ") + ErrorLog::describe(error));
    });
    try {
        service.start();
        if (!state.shown())
            return;
        // A session that is already there syncs at once instead of waiting for the first interval.
        if (service.signedIn())
            cloudSync(state);
        auto* timer = new QTimer(&state);
        timer->setInterval(syncInterval);
        // The timer also ticks while nobody is signed in, and the session is checked at each tick.
        // A later sign-in is therefore picked up without starting a new timer.
        QObject::connect(timer, &QTimer::timeout, &state, [guard] {
            if (guard && guard->shown() && CloudService::instance().signedIn())
                cloudSync(*guard);
        });
        timer->start();
        state.cloudSyncTimer = timer;
    } catch (const std::exception&) {
        // When the start throws, no timer is set up, so there is no regular sync for this shell.
        ZarnFailure::report(QStringLiteral("Cloud-Start"), std::current_exception());
    }
}

// Every path ends in `done`, also one that synced nothing, so it means the end of the run and not
// its success.
void ShellCloud::cloudSync(ZarnovaShellState& state, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    // mergeCloudProjects adds every cloud project the workspace lacks, so a run during a removal
    // could bring back what is just being taken out. The run is dropped, not queued; the next tick
    // or call makes up for it.
    if (const ProjectRemoval* removal = state.services().find<ProjectRemoval>(); removal && removal->running(state)) {
        finish();
        return;
    }
    CloudService& service = CloudService::instance();
    const QString name = state.companyUserName.trimmed();
    // An empty name or the fallback one is not sent, so it cannot replace a real name in the
    // cloud.
    if (!name.isEmpty() && name != CurrentUser::fallbackName()) {
        try {
            service.updateDisplayName(name);
            const std::optional<CloudSession> session = service.session();
            if (session && !session->userId.isEmpty()) {
                // The id goes into the filter of a request: encoded so it stays one value.
                const QString userId = CloudClient::queryValue(session->userId);
                service.update(QStringLiteral("company_members"), QStringLiteral("user_id=eq.") + userId,
                               ordered_json{{"display_name", utf8(name)}});
            }
        } catch (const std::exception&) {
            // The name is a side matter: a failure is logged and the sync goes on.
            ErrorLog::info(QStringLiteral("Cloud: Name nicht übernommen: ") +
                           ErrorLog::describe(std::current_exception()));
        }
    }
    QPointer<ZarnovaShellState> guard(&state);
    // The guard is tested at each call, since the service may ask for a project when the state is
    // already gone.
    const WorkspaceFunction workspace = [guard](const QString& projectId) {
        return guard ? cloudWorkspace(*guard, projectId) : ordered_json::object();
    };
    service.syncNow(workspace, [guard, finish](std::optional<SyncPullResult> result) {
        // Whatever the run brought: the team's profiles come next, without waiting for them.
        ProfileDirectory::instance().refresh();
        // Leaving here skips confirmPull, so the pull stays unconfirmed.
        if (!result || !guard || !guard->shown()) {
            finish();
            return;
        }
        ZarnovaShellState& s = *guard;
        // Merging into the sample before the stored workspace is there would save over it; the
        // unconfirmed rows come again with the next run.
        if (!s.workspaceLoaded) {
            finish();
            return;
        }
        const SyncPullResult pull = *result;
        // Runs either at once or after the presence step has answered. Time may have passed by
        // then, so the guard is tested again.
        auto merge = [guard, pull, finish](bool sharedMore) {
            if (!guard || !guard->shown()) {
                finish();
                return;
            }
            ZarnovaShellState& s = *guard;
            CloudService& cloud = CloudService::instance();
            // Read now and not when the pull arrived, so changes made during the presence step are
            // part of the copy and are not overwritten.
            ShellWorkspace merged = workspaceOf(s);
            const Merge projects = mergeCloudProjects(merged, cloud.projects(), cloud);
            const Merge rows = mergeWorkspaceRows(merged, pull.workspaceRows, cloud);
            for (const QString& line : projects.failures + rows.failures)
                ErrorLog::info(line);
            // Has to follow both merges, because only then is the project list complete.
            const bool activeChanged = repairActiveProject(merged);

            // Handed to saveWorkspace when something changed. Confirmed any earlier, rows lost
            // before they were stored would not be fetched again.
            auto confirm = [guard, pull, sharedMore, finish] {
                // A pull whose merge this run may not store is fetched again next time.
                if (!guard || guard->savesAllowed())
                    CloudService::instance().confirmPull(pull);
                if (guard && pull.applied > 0)
                    ShellIssueCounts::refresh(*guard);
                // Projects shared during this run were not part of its upload, so another run
                // follows. `finish` does not wait for it.
                if (guard && sharedMore && guard->shown())
                    cloudSync(*guard);
                finish();
            };
            if (activeChanged || projects.changed || rows.changed) {
                s.redraw([&] { applyWorkspace(s, merged); });
                s.saveWorkspace(confirm);
            } else {
                confirm();
            }
        };
        ProjectPresence* presence = s.services().find<ProjectPresence>();
        if (!presence) {
            merge(false);
            return;
        }
        // Answered once: a presence step that reports twice must not merge twice.
        auto answered = std::make_shared<bool>(false);
        // A failed presence step counts as one that shared nothing: the pulled rows are merged all
        // the same.
        const auto failed = [merge, answered](std::exception_ptr error) {
            // exchange() returns the old value, so the first answer sees false and goes on, while
            // a later one sees true and stops.
            if (std::exchange(*answered, true))
                return;
            ErrorLog::info(QStringLiteral("Abgleich der Projektliste fehlgeschlagen: ") + ErrorLog::describe(error));
            merge(false);
        };
        // A step that throws instead of calling `failed` takes the same path. If it had already
        // answered, the flag stops the second merge.
        try {
            presence->reconcile(
                s,
                [merge, answered](bool sharedMore) {
                    if (!std::exchange(*answered, true))
                        merge(sharedMore);
                },
                failed);
        } catch (const std::exception&) {
            failed(std::current_exception());
        }
    });
}

void ShellCloud::signOutFromMenu(ZarnovaShellState& state)
{
    QMessageBox box(state.shellWidget());
    box.setWindowTitle(QStringLiteral("Abmelden?"));
    box.setText(QStringLiteral("Abmelden?"));
    box.setInformativeText(QStringLiteral("Offene Änderungen werden vorher noch hochgeladen. Danach wird nur noch "
                                          "lokal gearbeitet, bis du dich wieder anmeldest."));
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* confirm = box.addButton(QStringLiteral("Abmelden"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("signOut.confirm"));
    confirm->setDefault(true);
    box.exec();
    // Escape or closing the box also ends here, since only the confirm button goes on. exec() runs
    // its own event loop, so the shell may have been taken down while the question was open.
    if (box.clickedButton() != confirm || !state.shown())
        return;
    QPointer<ZarnovaShellState> guard(&state);
    CloudService::instance().signOutAfterSync([guard] {
        // The directory is shared by the whole process, so it is cleared before the guard is
        // tested, even when this shell is gone.
        ProfileDirectory::instance().clearCloud();
        if (!guard || !guard->shown())
            return;
        guard->redraw();
        guard->showSnack(QStringLiteral("Abgemeldet. Lokal wird weitergearbeitet."));
    });
}

// A user name with an "@" is taken for an e-mail address and leaves the name blank for the user to
// fill in. The cloud's company name is used only when the own one is empty or just spaces.
UserProfile ShellCloud::profilePrefill(const QString& userName, const CompanyProfile& company,
                                       const QString& cloudCompany, const QString& email)
{
    UserProfile prefill;
    prefill.name = userName.contains(QLatin1Char('@')) ? QString() : userName;
    prefill.firm = company.name.trimmed().isEmpty() ? cloudCompany : company.name;
    prefill.email = email;
    return prefill;
}

// No value means there is nothing to store: the name is empty or, apart from spaces at the ends,
// the one the company profile already has.
std::optional<CompanyProfile> ShellCloud::withSignerName(const UserProfile& profile, const CompanyProfile& company)
{
    const QString name = profile.name.trimmed();
    if (name.isEmpty() || name == company.userName.trimmed())
        return std::nullopt;
    return company.copyWith({.userName = name});
}

void ShellCloud::openMyProfile(ZarnovaShellState& state)
{
    ProfileDialog* dialog = state.services().find<ProfileDialog>();
    if (!dialog) {
        state.showSnack(QStringLiteral("Dieser Bereich ist in Vorbereitung."));
        return;
    }
    CloudService& cloud = CloudService::instance();
    const std::optional<CloudSession> session = cloud.session();
    const std::optional<CloudCompany> company = cloud.company();
    // Signed out, the company and the address are prefilled with empty strings.
    const UserProfile prefill =
        profilePrefill(state.userName(), state.companyProfile, company ? company->name : QString(),
                       session ? session->email : QString());
    QPointer<ZarnovaShellState> guard(&state);
    dialog->showMyProfile(state, prefill, [guard](std::optional<UserProfile> profile) {
        if (!profile || !guard || !guard->shown())
            return;
        // Compared with the company profile as it is now, not as it was when the dialog opened, so
        // changes made in between are kept.
        const std::optional<CompanyProfile> signer = withSignerName(*profile, guard->companyProfile);
        if (!signer) {
            // Nothing to store in the company profile, but pages showing the user's own profile
            // may need the new values.
            guard->redraw();
            return;
        }
        const CompanyProfile changed = *signer;
        // The worker gets its own copy of the profile and does not touch the state. The shell
        // takes over the new name only after the save, so a failed one leaves the old name in
        // place.
        ZarnAsync::run(
            guard.data(), [changed] { CompanyProfileRepository().save(changed); },
            [guard, changed] {
                if (!guard || !guard->shown())
                    return;
                guard->setOwnCompany(changed);
                // cloudSync sends the user name before it pulls, so a run right away spares the
                // wait for the next tick.
                if (CloudService::instance().signedIn())
                    cloudSync(*guard);
            },
            [guard](std::exception_ptr error) {
                if (guard && guard->shown())
                    guard->showErrorSnack(QStringLiteral("Name nicht ins Firmenprofil übernommen: ") +
                                          ErrorLog::describe(error));
            });
    });
}
