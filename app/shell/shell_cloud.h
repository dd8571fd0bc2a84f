#pragma once

#include "core/cloud/cloud_service.h"
#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"
#include "core/workspace/workspace_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ZarnovaShellState;
struct CompanyProfile;
struct UserProfile;

// The shell's side of the cloud: the start of the service, the 120 s synchronisation, the
// workspace entries handed up per project, the merge of the entries others changed, and the
// sign-out of the user menu.
class ZARN_APP_EXPORT ShellCloud {
public:
    static constexpr int syncInterval = 120000; // ms

    // Hands the top bar its cloud actions (the shell's cloud service) and starts the service.
    static void install(ZarnovaShellState& state);
    static void startCloud(ZarnovaShellState& state);
    // Never reports an error (every failing step is logged); `done` runs when the run has ended.
    static void cloudSync(ZarnovaShellState& state, std::function<void()> done = {});
    // The project's workspace entries from the shell's lists as they are now.
    static ordered_json cloudWorkspace(const ZarnovaShellState& state, const QString& projectId);
    // What a run takes: every local project's entries and the signer's name for the team (none
    // when it is only the fallback name).
    static CloudSyncInput syncInput(const ZarnovaShellState& state);
    static void signOutFromMenu(ZarnovaShellState& state);
    // "Mein Profil" with the shell's prefill; a new name becomes the company profile's signer
    // (saved, then taken by the shell) and, when signed in, a sync run follows.
    static void openMyProfile(ZarnovaShellState& state);

    // The prefill: no user id, the user name (empty when it is an e-mail address), the own firm's
    // name else the cloud company's, the session's e-mail, no phone, no picture.
    static UserProfile profilePrefill(const QString& userName, const CompanyProfile& company,
                                      const QString& cloudCompany, const QString& email);
    // The company profile with the profile's trimmed name as its user name, or none when that
    // name is empty or already the company profile's (trimmed).
    static std::optional<CompanyProfile> withSignerName(const UserProfile& profile, const CompanyProfile& company);

    // --- the rules, on plain lists
    // "project", "structure" (when there is one), "plan." + id, "doc." + id, "folders"; an empty
    // object for a project that is not in the list.
    static ordered_json workspaceMap(const ShellWorkspace& workspace, const QString& projectId);
    // The stored JSON forms of the document manager's records, every key in order.
    static ordered_json folderJson(const ordered_json& folder);

    struct Merge {
        bool changed = false;
        QStringList failures; // the log lines of entries that could not be taken over
    };
    // Cloud projects with a non-empty meta map that are not local yet become local projects.
    static Merge mergeCloudProjects(ShellWorkspace& workspace, const QList<CloudProject>& projects,
                                    CloudService& service);
    // Applies the pulled entries that the apply rule lets through and records their hashes;
    // deletions are not applied here.
    static Merge mergeWorkspaceRows(ShellWorkspace& workspace, const QList<WorkspaceRow>& rows, CloudService& service);
    // Makes the first project active when the active one is gone; true when it changed.
    static bool repairActiveProject(ShellWorkspace& workspace);

    static ShellWorkspace workspaceOf(const ZarnovaShellState& state);
    static void applyWorkspace(ZarnovaShellState& state, const ShellWorkspace& workspace);
};
