#pragma once

#include "core/domain/company_directory.h"
#include "core/plans/participant_finder.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CompanyDirectoryRepository;

// One run of the suggestions from the plans' title blocks, from the reading to the apply step.
struct CompaniesPlanRun {
    int done = 0;
    int total = 0;
    bool progressClosed = false;
    QList<ParticipantCandidate> candidates;
    QSet<QString> existing;
    QSet<QString> selection;

    bool selected(const ParticipantCandidate& candidate) const
    {
        return selection.contains(ParticipantFinder::fold(candidate.name));
    }
    bool inProject(const ParticipantCandidate& candidate) const
    {
        return existing.contains(ParticipantFinder::fold(candidate.name));
    }
};

// What the page state asks of its screen: whether it is still shown, the snack bar, a rebuild,
// and the two dialogs of the suggestions from plans. The page implements it; tests use a script.
class CompaniesPageHost {
public:
    virtual ~CompaniesPageHost() = default;
    virtual bool shown() const = 0;
    virtual void notice(const QString& text) = 0;
    virtual void failure(const QString& text) = 0;
    // The lists, the loading flag or the view changed.
    virtual void changed() = 0;
    // Only the search text changed: the current view filters again.
    virtual void searched() = 0;

    // The modal progress dialog of the reading; it sets `progressClosed` when it closes.
    virtual void openReadProgress(std::shared_ptr<CompaniesPlanRun> run) = 0;
    virtual void readProgressed(const CompaniesPlanRun& run) = 0;
    virtual void closeReadProgress() = 0;
    // The selection dialog; `apply` only when it closes through its apply button.
    virtual void chooseCandidates(std::shared_ptr<CompaniesPlanRun> run, std::function<void()> apply) = 0;
};

// Where the page reads the plans' title blocks and names the project's client; the shell binds
// it to the active project.
struct CompaniesPlanSource {
    std::function<void(std::function<void(int, int)> progress, std::function<void(QList<PlanFolderText>)> done,
                       std::function<void(std::exception_ptr)> failed)>
        readTitleBlocks;
    std::function<void(const QString& name)> onClientFound;
};

struct CompaniesProject {
    QString id;
    QString number;
    QString name;
};

// The companies page without widgets: the last loaded participants, address book and trades,
// the view and the search text, the loads and the action runner. It lives in the module's state,
// so a page built again for another project shows the old lists until the new ones arrive.
class ZARN_APP_EXPORT CompaniesPageState : public QObject {
    Q_OBJECT
public:
    enum View { participantsView = 0, companiesView = 1, tradesView = 2 };
    using Job = std::function<void(CompanyDirectoryRepository& directory)>;
    // Runs on the UI thread after the job; `finish` starts the reload.
    using Then = std::function<void(std::function<void()> finish)>;

    explicit CompaniesPageState(QObject* parent = nullptr);

    // The page that shows the state now (null: none); a page going away passes itself to detach.
    void attach(CompaniesPageHost* host);
    void detach(CompaniesPageHost* host);
    bool shown() const { return m_host && m_host->shown(); }

    // The page starts: the inputs are taken over and the lists load.
    void start(const CompaniesProject& project, CompaniesPlanSource plans);
    const CompaniesProject& project() const { return m_project; }

    int view() const { return m_view; }
    void setView(int view);
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    bool loading() const { return m_loading; }
    const QList<ProjectCompany>& participants() const { return m_participants; }
    const QList<Company>& companies() const { return m_companies; }
    const QList<Trade>& trades() const { return m_trades; }
    // The trade of that id among the loaded ones.
    std::optional<Trade> trade(const QString& id) const;

    bool matches(const QStringList& texts) const;
    QList<ProjectCompany> shownParticipants() const;
    QList<Company> shownCompanies() const;
    QList<Trade> shownTrades() const;
    // The positions in the loaded list of the rows of the view that match the search.
    QList<qsizetype> shownIndexes(int view) const;
    QString figures() const;

    void load();
    // The job on the database worker, `then` on the UI thread, then a reload. A rejected input
    // shows its sentence and still reloads; any other failure shows "Speichern fehlgeschlagen: …",
    // is logged and leaves the lists as they are.
    void run(Job job, Then then = {});

    // --- the page's actions
    void deleteCompany(const QString& companyId);
    void saveCompany(const Company& company);
    // The firm of that name (made when missing), then `edit` with it while the page shows.
    void newCompany(const QString& name, std::function<void(const Company&, std::function<void()> handled)> edit);
    void addTrade(const QString& name);
    void renameTrade(const QString& tradeId, const QString& name);
    void deleteTrade(const QString& tradeId);
    void importFromProjectData();
    void removeParticipant(const QString& participationId);
    void updateParticipant(const QString& participationId, const QString& contactName, const QString& notes,
                           ProjectCompanyRole role, const std::optional<QString>& tradeId, const QString& contactEmail,
                           const QString& contactPhone);
    void addParticipant(const QString& name, ProjectCompanyRole role, const std::optional<QString>& tradeId);
    void suggestFromPlans();
    void applyCandidates(const CompaniesPlanRun& run);

    // How many loads and actions have ended (tests wait on them).
    int loadsEnded() const { return m_loadsEnded; }
    int actionsEnded() const { return m_actionsEnded; }

signals:
    void loaded();
    void actionEnded();

private:
    struct Lists;
    void apply(int number, const QString& projectId, const Lists& lists);
    void loadFailed(std::exception_ptr error);
    void candidatesFound(std::shared_ptr<CompaniesPlanRun> run, QList<ParticipantCandidate> candidates);

    CompaniesPageHost* m_host = nullptr;
    CompaniesProject m_project;
    CompaniesPlanSource m_plans;
    int m_view = participantsView;
    QString m_search;
    bool m_loading = true;
    QList<ProjectCompany> m_participants;
    QList<Company> m_companies;
    QList<Trade> m_trades;
    // The searched texts of each loaded row in lower case, in the lists' order.
    QStringList m_participantKeys;
    QStringList m_companyKeys;
    QStringList m_tradeKeys;
    int m_loadsStarted = 0;
    int m_lastApplied = 0;
    int m_loadsEnded = 0;
    int m_actionsEnded = 0;
};
