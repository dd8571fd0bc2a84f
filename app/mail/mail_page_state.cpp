/*
 * Drives the project mail page without widgets: reads stored mail data, fetches from the mailbox,
 * creates folders, opens mails and writes links. Database work goes through ZarnAsync::run, whose
 * second callback puts the result into the members and ends in notify(), which tells the signal's
 * listeners and the attached host. A host should be attached before open(), since load results are
 * dropped while none is shown. Generation numbers discard outdated reads, m_busy lets one fetch or
 * folder creation run at a time, and the captured project id keeps a late answer out of another
 * project.
 */
#include "mail/mail_page_state.h"

#include "core/cloud/cloud_files.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/mail/mail_account.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// Everything one load reads, gathered in the background job and handed over as a whole, so the
// members change together and a failed read leaves the old ones in place.
struct Loaded {
    std::optional<ProjectMailSettings> settings;
    QList<ProjectCompany> participants;
    MailFolderPlan plan;
    QList<ProjectMail> mails;
    QMap<QString, int> counts;
};

struct Listed {
    QList<ProjectMail> mails;
    QMap<QString, int> counts;
};

// The counts take neither category nor search, so the numbers per category stay the same while the
// list itself is narrowed.
Listed listOf(const QString& projectId, const std::optional<MailCategory>& category, const QString& search)
{
    ProjectMailRepository mails;
    return {mails.list(projectId, category, search), mails.counts(projectId)};
}

// The selected mail as the new list holds it, or none when it is no longer listed.
std::optional<ProjectMail> stillListed(const std::optional<ProjectMail>& selected, const QList<ProjectMail>& mails)
{
    if (!selected)
        return std::nullopt;
    std::optional<ProjectMail> found;
    // Returns the copy from the new list, not the old selection, so a company or link stored in
    // the meantime shows up in the selected mail.
    for (const ProjectMail& mail : mails)
        if (mail.id == selected->id)
            found = mail;
    return found;
}

} // namespace

MailPageServices MailPageServices::standard()
{
    MailPageServices services;
    const QDir data(ZarnDatabase::instance().dataDirectory());
    const QString tools = data.filePath(QStringLiteral("tools"));
    services.archiveDirectory = data.filePath(QStringLiteral("Schriftverkehr"));
    services.openDirectory = QDir(tools).filePath(QStringLiteral("open"));
    // Captures `tools` by value because the function outlives this call. The account is loaded on
    // each call, so a changed account takes effect with the next bridge made, without rebuilding
    // the services.
    services.bridge = [tools](WorkspaceRepository& settings) -> std::shared_ptr<const PowerShellOutlookBridge> {
        return std::make_shared<PowerShellOutlookBridge>(tools, MailAccount::load(settings));
    };
    // On Windows this answers true without reading the settings, so ensure() goes straight to
    // creating folders there; elsewhere a configured account is required.
    services.hasAccount = [](WorkspaceRepository& settings) {
#ifdef Q_OS_WIN
        (void)settings;
        return true;
#else
        return MailAccount::load(settings).isConfigured();
#endif
    };
    services.ensureLocal = [](const QString& path, std::function<void(bool)> done) {
        CloudFiles().ensureLocal(path, std::move(done));
    };
    services.open = [](const QString& path) { ReportFiles::open(path); };
    return services;
}

ProjectMailPageState::ProjectMailPageState(MailPageServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // 600,000 ms, so a tick every ten minutes. The timer is only configured here; open() starts
    // it.
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &ProjectMailPageState::tick);
}

// The host is not owned. It has to call detach() before it is destroyed, because shown() and
// notify() use the pointer.
void ProjectMailPageState::attach(ProjectMailPageHost* host)
{
    m_host = host;
}

void ProjectMailPageState::detach(ProjectMailPageHost* host)
{
    // A page built again (theme, project) attached before the old one goes.
    if (m_host != host)
        return;
    m_host = nullptr;
    close();
}

// The signal goes out even when no page is attached; the host is called only while it is shown.
void ProjectMailPageState::notify()
{
    emit changed();
    if (shown())
        m_host->changed();
}

void ProjectMailPageState::open(const MailPageProject& project)
{
    // Compared before m_project is overwritten below. Reopening the same project keeps its list,
    // selection and banner visible while the load runs; another project starts empty with the
    // loading flag set, so mails of the previous one are never shown under the new name.
    if (project.id != m_project.id) {
        m_selected.reset();
        m_category.reset();
        m_settings.reset();
        m_plan.reset();
        m_mails.clear();
        m_counts.clear();
        m_participants.clear();
        m_banner.reset();
        m_loading = true;
    }
    m_project = project;
    // Starting a running timer restarts it, so the next tick comes a full interval after the page
    // was opened.
    m_timer.start();
    load(true);
}

// Stops only the periodic fetch. Work already running goes on and its callbacks still arrive,
// which is why they check shown() before touching the page.
void ProjectMailPageState::close()
{
    m_timer.stop();
}

void ProjectMailPageState::setTickInterval(int ms)
{
    m_timer.setInterval(ms);
}

// Sums the counts of the whole project, not the filtered list: counts of 3, 2 and 0 give 5 even if
// a search leaves one mail listed.
int ProjectMailPageState::totalCount() const
{
    int total = 0;
    for (const int count : m_counts)
        total += count;
    return total;
}

// Reads settings, participants, plan, mails and counts in one job. With fetchAfter, a quiet fetch
// follows, but only if the project has stored settings. On failure the old contents stay and an
// error banner appears.
void ProjectMailPageState::load(bool fetchAfter)
{
    const int generation = ++m_loadGeneration;
    // A load also brings mails and counts, so a reload still under way is made outdated here;
    // otherwise its older list could overwrite the load's.
    ++m_reloadGeneration;
    // Project and filter are copied before the job starts, so the background thread never reads
    // members that the user may be changing.
    const MailPageProject project = m_project;
    const std::optional<MailCategory> category = m_category;
    const QString search = m_search;
    ZarnAsync::run(
        this,
        [project, category, search] {
            Loaded loaded;
            loaded.settings = ProjectMailRepository().settings(project.id);
            loaded.participants = CompanyDirectoryRepository().projectCompanies(project.id);
            loaded.plan = MailFolderPlan::build(loaded.participants, project.name, project.number);
            const Listed listed = listOf(project.id, category, search);
            loaded.mails = listed.mails;
            loaded.counts = listed.counts;
            return loaded;
        },
        [this, generation, fetchAfter](Loaded loaded) {
            // Counted before the checks, so a discarded load counts as ended too and a waiting
            // caller is not left hanging.
            ++m_loadsEnded;
            if (generation != m_loadGeneration || !shown())
                return;
            m_settings = std::move(loaded.settings);
            m_participants = std::move(loaded.participants);
            m_plan = std::move(loaded.plan);
            m_mails = std::move(loaded.mails);
            m_counts = std::move(loaded.counts);
            m_selected = stillListed(m_selected, m_mails);
            m_loading = false;
            notify();
            if (fetchAfter && m_settings)
                fetch(true);
        },
        [this, generation](std::exception_ptr error) {
            ++m_loadsEnded;
            if (generation != m_loadGeneration || !shown())
                return;
            m_loading = false;
            ZarnFailure::report(QStringLiteral("Laden"), error,
                                [this](const QString& text) { showBanner(text, true); });
        });
}

// The light variant of load(): mails and counts for the present filter, with no loading flag and
// no fetch.
void ProjectMailPageState::reload()
{
    // The latest request wins. If a search starts reload 4 and a category click starts reload 5,
    // the answer to 4 no longer matches m_reloadGeneration and is dropped, whichever arrives
    // first.
    const int generation = ++m_reloadGeneration;
    const QString projectId = m_project.id;
    ZarnAsync::run(
        this, [projectId, category = m_category, search = m_search] { return listOf(projectId, category, search); },
        [this, generation, projectId](Listed listed) {
            ++m_reloadsEnded;
            if (generation != m_reloadGeneration || projectId != m_project.id || !shown())
                return;
            m_mails = std::move(listed.mails);
            m_counts = std::move(listed.counts);
            m_selected = stillListed(m_selected, m_mails);
            notify();
        },
        [this, generation](std::exception_ptr error) {
            ++m_reloadsEnded;
            if (generation != m_reloadGeneration || !shown())
                return;
            ZarnFailure::report(QStringLiteral("Laden"), error,
                                [this](const QString& text) { showBanner(text, true); });
        });
}

ProjectMailSync ProjectMailPageState::filing(std::shared_ptr<const PowerShellOutlookBridge> bridge) const
{
    return ProjectMailSync(std::move(bridge), m_services.archiveDirectory);
}

// Has to be reached on each way out of fetch() and runEnsure(), success or failure; otherwise
// m_busy stays set and every later fetch, tick and folder creation is refused.
void ProjectMailPageState::endBusy()
{
    m_busy = false;
    if (m_fetchWaiting) {
        m_fetchWaiting = false;
        if (m_settings) {
            // No notify() is needed before this return, because fetch() sets m_busy again and
            // notifies itself.
            fetch(true);
            return;
        }
    }
    notify();
}

// Makes a bridge in the background, lets it sync the project, then refreshes the settings and the
// list. A quiet fetch, from the timer or after a load, shows no failure banner; a fetch the user
// asked for does.
void ProjectMailPageState::fetch(bool quiet)
{
    if (m_busy) {
        // The running one belongs to another project: this project's fetch follows it.
        if (quiet && m_busyProject != m_project.id)
            m_fetchWaiting = true;
        return;
    }
    m_busy = true;
    // Meaningful only while m_busy is set; it is not cleared afterwards.
    m_busyProject = m_project.id;
    m_fetchWaiting = false;
    notify();
    // The project is copied because the user may switch while the sync runs. The sync then still
    // files under the project it was started for.
    const MailPageProject project = m_project;
    // Shared by the making of the bridge and the sync itself, so either failure counts the fetch
    // once and frees the busy flag.
    const auto failed = [this, quiet, project](std::exception_ptr error) {
        ++m_fetchesEnded;
        if (!quiet && project.id == m_project.id && shown())
            showFailure(error);
        endBusy();
    };
    ZarnAsync::run(
        this,
        [make = m_services.bridge] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            return make(settings);
        },
        [this, quiet, project, failed](std::shared_ptr<const PowerShellOutlookBridge> bridge) {
            filing(std::move(bridge))
                .sync(
                    this, project.id, project.number, project.name,
                    [this, quiet, project](const MailSyncResult& result) {
                        ++m_fetchesEnded;
                        if (project.id == m_project.id) {
                            // Covers going from A to B and back to A during A's fetch: the wait
                            // noted for B would otherwise make endBusy() fetch A again right after
                            // it finished.
                            m_fetchWaiting = false;
                            if (shown())
                                if (const auto banner = ProjectMailTexts::fetchBanner(result, quiet))
                                    showBanner(banner->text, banner->error);
                            // The header shows the new fetch time.
                            ZarnAsync::run(
                                this, [id = project.id] { return ProjectMailRepository().settings(id); },
                                [this, id = project.id](std::optional<ProjectMailSettings> settings) {
                                    if (id == m_project.id && shown()) {
                                        m_settings = std::move(settings);
                                        notify();
                                    }
                                },
                                [](std::exception_ptr) {});
                            // Runs alongside the settings read above; the two are independent and
                            // either may finish first. A failed settings read is ignored and
                            // leaves the old values standing.
                            reload();
                        }
                        endBusy();
                    },
                    failed);
        },
        failed);
}

// A tick during running work is skipped, not queued, and a project without stored settings is not
// fetched.
void ProjectMailPageState::tick()
{
    if (m_settings && !m_busy)
        fetch(true);
}

// Checks for an account first and only then creates folders. m_busy is not yet set during that
// check, so runEnsure() tests it again: a tick may have started a fetch in between.
void ProjectMailPageState::ensure()
{
    if (m_busy)
        return;
    ZarnAsync::run(
        this,
        [has = m_services.hasAccount] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            // Without a hasAccount function an account is taken to exist and the dialog is never
            // asked for.
            return !has || has(settings);
        },
        [this](bool hasAccount) {
            if (hasAccount) {
                runEnsure();
                return;
            }
            // The saved callback starts from the top, so the newly stored account is checked like
            // any other.
            if (shown())
                m_host->connectAccount([this] { ensure(); });
        },
        [this](std::exception_ptr error) {
            if (shown())
                showFailure(error);
        });
}

// Same course as fetch(): take the busy flag, make the bridge, run the work, report, release. A
// failure is shown whenever its project is still open, as this runs at the user's request.
void ProjectMailPageState::runEnsure()
{
    if (m_busy)
        return;
    m_busy = true;
    m_busyProject = m_project.id;
    notify();
    const MailPageProject project = m_project;
    const auto failed = [this, project](std::exception_ptr error) {
        ++m_actionsEnded;
        if (project.id == m_project.id && shown())
            showFailure(error);
        endBusy();
    };
    ZarnAsync::run(
        this,
        [make = m_services.bridge] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            return make(settings);
        },
        [this, project, failed](std::shared_ptr<const PowerShellOutlookBridge> bridge) {
            filing(std::move(bridge))
                .ensureFolders(
                    this, project.id, project.number, project.name,
                    [this, project](const MailEnsureResult& result) {
                        ++m_actionsEnded;
                        if (project.id == m_project.id) {
                            if (shown())
                                showBanner(ProjectMailTexts::ensureText(result.folders), false);
                            // A full load, because reload() would leave settings and plan as they
                            // were. False keeps it from starting a fetch of its own.
                            load(false);
                        }
                        endBusy();
                    },
                    failed);
        },
        failed);
}

void ProjectMailPageState::setCategory(std::optional<MailCategory> category)
{
    m_category = category;
    // Notifies before the reload so the chosen category shows at once; until the answer arrives
    // the list still holds the mails of the previous filter.
    notify();
    reload();
}

void ProjectMailPageState::setSearch(const QString& text)
{
    m_search = text;
    reload();
}

void ProjectMailPageState::select(const std::optional<QString>& mailId)
{
    // An empty id, or one not in the loaded list, ends with no selection. The mail is copied, so
    // the selection does not depend on the list's storage.
    m_selected.reset();
    if (mailId)
        for (const ProjectMail& mail : m_mails)
            if (mail.id == *mailId)
                m_selected = mail;
    notify();
}

void ProjectMailPageState::closeBanner()
{
    m_banner.reset();
    notify();
}

void ProjectMailPageState::showBanner(const QString& text, bool error)
{
    m_banner = ProjectMailTexts::Banner{text, error};
    notify();
}

void ProjectMailPageState::showFailure(std::exception_ptr error)
{
    showBanner(ZarnFailure::message(error), true);
}

// Writes do not alter the members directly. The reload brings the changed mail back from the
// database, and stillListed() passes it on to the selection.
void ProjectMailPageState::stored()
{
    ++m_actionsEnded;
    reload();
}

void ProjectMailPageState::storeFailed(std::exception_ptr error)
{
    ++m_actionsEnded;
    ZarnFailure::report(QStringLiteral("Speichern"), error, [this](const QString& text) {
        if (shown())
            showBanner(text, true);
    });
}

void ProjectMailPageState::setCompany(const QString& mailId, const std::optional<QString>& companyId)
{
    ZarnAsync::run(
        this, [mailId, companyId] { ProjectMailRepository().setCompany(mailId, companyId); }, [this] { stored(); },
        [this](std::exception_ptr error) { storeFailed(error); });
}

void ProjectMailPageState::link(const QString& mailId, const QString& kind)
{
    const QString projectId = m_project.id;
    ZarnAsync::run(
        this, [projectId, kind] { return ProjectMailRepository().linkCandidates(projectId, kind); },
        [this, projectId, mailId, kind](QList<ProjectMailRepository::Candidate> candidates) {
            // The page may have closed or moved to another project while the candidates were read.
            // The check also guards m_host, which is null after detach().
            if (!shown() || projectId != m_project.id)
                return;
            m_host->chooseLink(kind, candidates,
                               [this, mailId, kind](const QString& id) { storeLink(mailId, kind, id); });
        },
        [this](std::exception_ptr error) {
            if (shown())
                showFailure(error);
        });
}

void ProjectMailPageState::storeLink(const QString& mailId, const QString& kind, const QString& targetId)
{
    ZarnAsync::run(
        this,
        [projectId = m_project.id, mailId, kind, targetId] {
            ProjectMailRepository().link(projectId, mailId, kind, targetId);
        },
        [this] { stored(); }, [this](std::exception_ptr error) { storeFailed(error); });
}

void ProjectMailPageState::unlink(const QString& mailId, const ProjectMailLink& link)
{
    ZarnAsync::run(
        this,
        [projectId = m_project.id, mailId, link] {
            ProjectMailRepository().unlink(projectId, mailId, link.type, link.id);
        },
        [this] { stored(); }, [this](std::exception_ptr error) { storeFailed(error); });
}

void ProjectMailPageState::openFile(const QString& path)
{
    if (m_services.open)
        m_services.open(path);
}

// Asks the bridge to open the mail by its entry id, and falls back to the archived file if that
// fails. Each path through here raises m_actionsEnded exactly once.
void ProjectMailPageState::openMail(const ProjectMail& mail)
{
    const QString entryId = mail.entryId;
    const QString archived = mail.msgPath;
    // The text is shown only if the archived copy cannot be used either; a fallback that works
    // stays silent. Paths are captured by value since `mail` may be gone by then.
    const auto fallBack = [this, archived](const QString& text) {
        ++m_actionsEnded;
        if (ProjectMailTexts::archiveFileReady(archived, m_services.archiveDirectory)) {
            openFile(archived);
            return;
        }
        if (shown())
            showBanner(text, true);
    };
    ZarnAsync::run(
        this,
        [make = m_services.bridge] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            return make(settings);
        },
        [this, entryId, fallBack](std::shared_ptr<const PowerShellOutlookBridge> bridge) {
            // The call to the mailbox runs as a separate task, after the database job that made
            // the bridge has ended. Capturing the shared pointer keeps the bridge alive until it
            // answers.
            ZarnTask::run(
                this, [bridge, entryId](const ZarnTask::Token&) { return bridge->open(entryId); },
                [this, fallBack](const ordered_json& answer) {
                    const auto path = answer.find("path");
                    if (path == answer.end() || !path->is_string()) {
                        // The desktop program showed it itself.
                        ++m_actionsEnded;
                        return;
                    }
                    const QString copy = ZarnJson::toQString(path->get<std::string>());
                    // The path comes from the bridge's answer, so it is opened only if it passes
                    // the check against the directory where copies are expected.
                    if (!ProjectMailTexts::openedCopyAllowed(copy, m_services.openDirectory)) {
                        fallBack(QStringLiteral("Die Mail konnte nicht geöffnet werden."));
                        return;
                    }
                    ++m_actionsEnded;
                    openFile(copy);
                },
                [fallBack](std::exception_ptr error) { fallBack(ZarnFailure::message(error)); });
        },
        [fallBack](std::exception_ptr error) { fallBack(ZarnFailure::message(error)); });
}

// Opens the archived file, fetching it to this computer first if needed. The path is checked
// before anything else, so a path outside the rule is neither looked up nor requested.
void ProjectMailPageState::openArchived(const ProjectMail& mail)
{
    const QString path = mail.msgPath;
    const QString archive = m_services.archiveDirectory;
    const auto missing = [this] {
        ++m_actionsEnded;
        if (shown())
            showBanner(ProjectMailTexts::archivedMissingText(), true);
    };
    if (!ProjectMailTexts::archivePathAllowed(path, archive)) {
        missing();
        return;
    }
    // Ignores the flag it is given and tests the file itself, so a reported success without a
    // usable file still ends in the banner for a missing one.
    const auto after = [this, path, archive, missing](bool) {
        if (!ProjectMailTexts::archiveFileReady(path, archive)) {
            missing();
            return;
        }
        ++m_actionsEnded;
        openFile(path);
    };
    // A file already on disk needs no download. Without an ensureLocal function the same route is
    // taken, and the check in `after` decides.
    if (QFileInfo(path).isFile() || !m_services.ensureLocal) {
        after(true);
        return;
    }
    // ensureLocal() is given no owner object, so its callback may come after this state is
    // destroyed; the guarded pointer is then null and nothing happens.
    QPointer<ProjectMailPageState> self(this);
    m_services.ensureLocal(path, [self, after](bool found) {
        if (self)
            after(found);
    });
}

// Loads, changes and saves the account within one background job. `done` is called without a
// check, so it must not be empty; it gets nothing on success and the message on failure.
void ProjectMailPageState::saveAccount(const ordered_json& changes, std::function<void(std::optional<QString>)> done)
{
    ZarnAsync::run(
        this,
        [changes] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            MailAccount::load(settings).changedBy(changes).save(settings);
        },
        [done] { done(std::nullopt); }, [done](std::exception_ptr error) { done(ZarnFailure::message(error)); });
}

// On a failed read `done` is not called at all, so a caller must not depend on an answer.
void ProjectMailPageState::readAccount(std::function<void(MailAccount)> done)
{
    ZarnAsync::run(
        this,
        [] {
            WorkspaceRepository settings(ZarnDatabase::instance());
            return MailAccount::load(settings);
        },
        std::move(done), [](std::exception_ptr) {});
}
