/*
 * Holds the lists of the companies page, filters them by the search text, and carries out changes
 * to them through the company directory. A change runs as a job on its own repository, and a
 * completed or rejected job is followed by a fresh load instead of a patch to the lists in memory.
 * Loads are numbered so that a late result cannot replace a newer one. Reading the plans' title
 * blocks passes one shared run object from progress display to choice of candidates to the saving
 * job. The host page can come and go, so calls to it stand behind shown().
 */
#include "companies/companies_page_state.h"

#include "core/companies/companies_rules.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_error.h"

#include <QPointer>

namespace {

// The repositories' way of rejecting input; a database failure is no such sentence.
std::optional<QString> formatMessage(std::exception_ptr error)
{
    // An exception_ptr can only be inspected by throwing it again, so the type is sorted out by
    // the catch clauses. A text comes back only for rejected input; nullopt tells run() to treat
    // the error as a real failure.
    try {
        std::rethrow_exception(error);
    } catch (const ZarnSqlError&) {
        // Stands before the ZarnError clause so that a database error yields no message even where
        // it also is a ZarnError.
        return std::nullopt;
    } catch (const ZarnError& rejected) {
        return rejected.message();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The result of one load, gathered apart from the members so that they change together in apply()
// or not at all.
struct CompaniesPageState::Lists {
    QList<ProjectCompany> participants;
    QList<Company> companies;
    QList<Trade> trades;
};

CompaniesPageState::CompaniesPageState(QObject* parent) : QObject(parent) {}

void CompaniesPageState::attach(CompaniesPageHost* host)
{
    // Replaces an earlier host without telling it, and does not call changed() on the new one.
    m_host = host;
}

void CompaniesPageState::detach(CompaniesPageHost* host)
{
    // Only the current host can detach itself. If page B attaches before page A is destroyed, A's
    // late detach leaves B in place.
    if (m_host == host)
        m_host = nullptr;
}

void CompaniesPageState::start(const CompaniesProject& project, CompaniesPlanSource plans)
{
    // The project must be set before load(), which copies its id. From here on, results still
    // under way for another project id are dropped in apply(), while the old lists stay until the
    // new ones arrive.
    m_project = project;
    m_plans = std::move(plans);
    load();
}

void CompaniesPageState::setView(int view)
{
    // The range check relies on participantsView and tradesView being the lowest and highest view
    // numbers. Choosing the current view again causes no refresh.
    if (view < participantsView || view > tradesView || view == m_view)
        return;
    m_view = view;
    if (shown())
        m_host->changed();
}

void CompaniesPageState::setSearch(const QString& text)
{
    if (text == m_search)
        return;
    // The search keys depend on the rows alone, so a new text needs neither a load nor new keys,
    // and the host gets the lighter searched() instead of changed().
    m_search = text;
    if (shown())
        m_host->searched();
}

std::optional<Trade> CompaniesPageState::trade(const QString& id) const
{
    for (const Trade& trade : m_trades)
        if (trade.id == id)
            return trade;
    return std::nullopt;
}

bool CompaniesPageState::matches(const QStringList& texts) const
{
    return CompaniesRules::matches(m_search, texts);
}

namespace {

// Keeps the rows whose key matches, in their order. keys[i] must belong to rows[i], so both lists
// need the same length; with matches at 0 and 2 of three rows, the result holds rows 0 and 2. An
// empty query returns all rows without looking at the keys.
template <class T> QList<T> shownOf(const QList<T>& rows, const QStringList& keys, const QString& search)
{
    const QString query = CompaniesRules::query(search);
    if (query.isEmpty())
        return rows;
    QList<T> shown;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (CompaniesRules::keyMatches(query, keys[i]))
            shown.append(rows[i]);
    return shown;
}

// Builds one key per row in row order, the pairing that shownOf() and indexesOf() depend on.
template <class T, class Texts> QStringList keysOf(const QList<T>& rows, Texts texts)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const T& row : rows)
        keys.append(CompaniesRules::searchKey(texts(row)));
    return keys;
}

// Gives positions in the full list, not rows, so a caller can filter without copying them.
QList<qsizetype> indexesOf(const QStringList& keys, const QString& search)
{
    const QString query = CompaniesRules::query(search);
    QList<qsizetype> shown;
    shown.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (CompaniesRules::keyMatches(query, keys[i]))
            shown.append(i);
    return shown;
}

} // namespace

QList<qsizetype> CompaniesPageState::shownIndexes(int view) const
{
    // Any view other than participants and companies falls through to the trades.
    return indexesOf(view == participantsView ? m_participantKeys
                     : view == companiesView  ? m_companyKeys
                                              : m_tradeKeys,
                     m_search);
}

QList<ProjectCompany> CompaniesPageState::shownParticipants() const
{
    return shownOf(m_participants, m_participantKeys, m_search);
}

QList<Company> CompaniesPageState::shownCompanies() const
{
    return shownOf(m_companies, m_companyKeys, m_search);
}

QList<Trade> CompaniesPageState::shownTrades() const
{
    return shownOf(m_trades, m_tradeKeys, m_search);
}

QString CompaniesPageState::figures() const
{
    // Counts the full lists, so the figures do not change while a search narrows the tables.
    return CompaniesRules::figures(m_project.number, m_project.name, int(m_participants.size()),
                                   int(m_companies.size()), int(m_trades.size()));
}

void CompaniesPageState::load()
{
    // The number fixes the order in which loads were started, since they may finish in another
    // order. The project id is copied because m_project can change before the result arrives.
    const int number = ++m_loadsStarted;
    const QString projectId = m_project.id;
    ZarnAsync::run(
        this,
        [projectId] {
            CompanyDirectoryRepository repository;
            Lists lists;
            lists.participants = repository.projectCompanies(projectId);
            lists.companies = repository.companies();
            lists.trades = repository.trades();
            return lists;
        },
        [this, number, projectId](const Lists& lists) { apply(number, projectId, lists); },
        [this](std::exception_ptr error) { loadFailed(error); });
}

void CompaniesPageState::apply(int number, const QString& projectId, const Lists& lists)
{
    // Counted and signalled by loaded() even when the result is dropped, so started and ended
    // loads stay comparable.
    ++m_loadsEnded;
    // A load for a project shown before, or overtaken by a newer one, changes nothing.
    if (number > m_lastApplied && projectId == m_project.id) {
        // With loads 1 and 2 under way and 2 finishing first, this becomes 2; load 1 then fails
        // the test 1 > 2 and is ignored.
        m_lastApplied = number;
        m_participants = lists.participants;
        m_companies = lists.companies;
        m_trades = lists.trades;
        // The keys must be rebuilt with the lists and before the host is told, because its refresh
        // may filter by them at once.
        m_participantKeys = keysOf(m_participants, &CompaniesRules::participantTexts);
        m_companyKeys = keysOf(m_companies, &CompaniesRules::companyTexts);
        m_tradeKeys = keysOf(m_trades, &CompaniesRules::tradeTexts);
        m_loading = false;
        if (shown())
            m_host->changed();
    }
    emit loaded();
}

void CompaniesPageState::loadFailed(std::exception_ptr error)
{
    // A failed load leaves the lists, keys and m_lastApplied as they were, so an older load still
    // under way can be applied.
    ++m_loadsEnded;
    ZarnFailure::report(QStringLiteral("Firmen laden"), error, [this](const QString& text) {
        if (shown())
            m_host->failure(text);
    });
    emit loaded();
}

// The common path of all changes: the job gets a repository of its own and should work on captured
// copies, not on members. An optional follow-up receives finish and must call it exactly once, now
// or later; until then there is no reload and no actionEnded().
void CompaniesPageState::run(Job job, Then then)
{
    ZarnAsync::run(
        this,
        [job = std::move(job)] {
            CompanyDirectoryRepository repository;
            job(repository);
        },
        [this, then = std::move(then)] {
            // The reload is started before the signal, so a receiver of actionEnded() sees the new
            // load counted but cannot expect its lists yet.
            const auto finish = [this] {
                ++m_actionsEnded;
                load();
                emit actionEnded();
            };
            if (then)
                then(finish);
            else
                finish();
        },
        [this](std::exception_ptr error) {
            // Rejected input is shown as a plain notice and followed by a reload, which brings the
            // host back to the stored values. Other errors go through the failure report and start
            // no load.
            if (const std::optional<QString> message = formatMessage(error)) {
                if (shown())
                    m_host->notice(*message);
                ++m_actionsEnded;
                load();
                emit actionEnded();
                return;
            }
            ZarnFailure::report(QStringLiteral("Speichern"), error, [this](const QString& text) {
                if (shown())
                    m_host->failure(text);
            });
            ++m_actionsEnded;
            emit actionEnded();
        });
}

void CompaniesPageState::deleteCompany(const QString& companyId)
{
    run([companyId](CompanyDirectoryRepository& directory) { directory.deleteCompany(companyId); });
}

void CompaniesPageState::saveCompany(const Company& company)
{
    run([company](CompanyDirectoryRepository& directory) { directory.saveCompany(company); });
}

void CompaniesPageState::newCompany(const QString& name,
                                    std::function<void(const Company&, std::function<void()> handled)> edit)
{
    // Shared between job and follow-up: the job fills it, and the follow-up reads it only after
    // the job has succeeded.
    auto company = std::make_shared<Company>();
    run([name, company](CompanyDirectoryRepository& directory) { *company = directory.addCompany(name); },
        [this, company, edit = std::move(edit)](std::function<void()> finish) {
            // Without a page or an editor nobody would call finish, so it is called here.
            // Otherwise the editor takes it over, and the reload waits until the editor calls it.
            if (!shown() || !edit) {
                finish();
                return;
            }
            edit(*company, std::move(finish));
        });
}

void CompaniesPageState::addTrade(const QString& name)
{
    run([name](CompanyDirectoryRepository& directory) { directory.addTrade(name); });
}

void CompaniesPageState::renameTrade(const QString& tradeId, const QString& name)
{
    run([tradeId, name](CompanyDirectoryRepository& directory) { directory.renameTrade(tradeId, name); });
}

void CompaniesPageState::deleteTrade(const QString& tradeId)
{
    run([tradeId](CompanyDirectoryRepository& directory) { directory.deleteTrade(tradeId); });
}

void CompaniesPageState::importFromProjectData()
{
    auto count = std::make_shared<int>(0);
    run([projectId = m_project.id,
         count](CompanyDirectoryRepository& directory) { *count = directory.importFromProjectData(projectId); },
        [this, count](std::function<void()> finish) {
            if (shown())
                m_host->notice(CompaniesRules::importNotice(*count));
            finish();
        });
}

void CompaniesPageState::removeParticipant(const QString& participationId)
{
    run([participationId](CompanyDirectoryRepository& directory) { directory.removeFromProject(participationId); });
}

void CompaniesPageState::updateParticipant(const QString& participationId, const QString& contactName,
                                           const QString& notes, ProjectCompanyRole role,
                                           const std::optional<QString>& tradeId, const QString& contactEmail,
                                           const QString& contactPhone)
{
    // Captures by value, so the job keeps its own copies of the arguments after this method
    // returns.
    run([=](CompanyDirectoryRepository& directory) {
        directory.updateProjectCompany(participationId, contactName, notes, role, tradeId, contactEmail, contactPhone);
    });
}

void CompaniesPageState::addParticipant(const QString& name, ProjectCompanyRole role,
                                        const std::optional<QString>& tradeId)
{
    run([projectId = m_project.id, name, role, tradeId](CompanyDirectoryRepository& directory) {
        // The company comes first because its id is needed to link it to the project.
        const Company company = directory.addCompany(name);
        directory.addToProject(projectId, company.id, role, tradeId);
    });
}

void CompaniesPageState::suggestFromPlans()
{
    if (!shown())
        return;
    // One object shared by the progress display, the reader's callbacks and the later choice; it
    // lives as long as any of them holds it.
    auto run = std::make_shared<CompaniesPlanRun>();
    m_host->openReadProgress(run);
    // Uses this unguarded, so the reader's callbacks below check self before calling it. It ends
    // in candidatesFound() with an empty list, which also closes the progress display.
    const auto failed = [this, run](std::exception_ptr error) {
        if (shown())
            m_host->notice(QStringLiteral("Planköpfe konnten nicht gelesen werden: ") + ZarnFailure::message(error));
        candidatesFound(run, {});
    };
    if (!m_plans.readTitleBlocks) {
        failed(std::make_exception_ptr(ZarnError(QStringLiteral("Die Pläne des Projekts sind nicht erreichbar."))));
        return;
    }
    // The reader may answer after this object is gone; the pointer then turns null and the
    // callbacks leave it alone.
    QPointer<CompaniesPageState> self(this);
    m_plans.readTitleBlocks(
        [self, run](int done, int total) {
            run->done = done;
            run->total = total;
            if (self && self->shown())
                self->m_host->readProgressed(*run);
        },
        [self, run, failed](QList<PlanFolderText> folders) {
            if (!self)
                return;
            QList<ParticipantCandidate> candidates;
            // An exception from the finder is turned into the same failure path as a reading error
            // instead of escaping into the reader.
            try {
                candidates = ParticipantFinder::find(folders);
            } catch (...) {
                failed(std::current_exception());
                return;
            }
            self->candidatesFound(run, std::move(candidates));
        },
        [self, failed](std::exception_ptr error) {
            if (self)
                failed(error);
        });
}

void CompaniesPageState::candidatesFound(std::shared_ptr<CompaniesPlanRun> run, QList<ParticipantCandidate> candidates)
{
    // progressClosed keeps the display from being closed a second time. It is set even when no
    // page is shown.
    if (shown() && !run->progressClosed)
        m_host->closeReadProgress();
    run->progressClosed = true;
    if (!shown())
        return;
    if (candidates.isEmpty()) {
        m_host->notice(QStringLiteral("In den Planköpfen wurden keine Firmen gefunden."));
        return;
    }
    run->candidates = std::move(candidates);
    // Taken from the participants loaded at this moment. The initial selection is worked out from
    // these keys, so they must be set first.
    run->existing = CompaniesRules::existingKeys(m_participants);
    run->selection = CompaniesRules::initialSelection(run->candidates, run->existing);
    QPointer<CompaniesPageState> self(this);
    // The callback reads the run when it is called, so applyCandidates() gets the selection as it
    // stands then.
    m_host->chooseCandidates(run, [self, run] {
        if (self && self->shown())
            self->applyCandidates(*run);
    });
}

void CompaniesPageState::applyCandidates(const CompaniesPlanRun& planRun)
{
    struct Applied {
        int count = 0;
        QString client;
    };
    // Filled by the job and read by the follow-up once the job has succeeded.
    auto applied = std::make_shared<Applied>();
    run(
        [projectId = m_project.id, candidates = planRun.candidates, selection = planRun.selection,
         applied](CompanyDirectoryRepository& directory) {
            for (const ParticipantCandidate& candidate : candidates) {
                // The selection holds folded names, so the candidate's name must be folded the
                // same way before the lookup.
                if (!selection.contains(ParticipantFinder::fold(candidate.name)))
                    continue;
                directory.addParticipant(projectId, candidate.name, candidate.email,
                                         CompaniesRules::projectRole(candidate.role),
                                         CompaniesRules::candidateTrade(candidate));
                ++applied->count;
                // Only the first selected client is kept: with clients A and B both selected, A is
                // reported, while the count includes both.
                if (candidate.role == ParticipantRole::client && applied->client.isEmpty())
                    applied->client = candidate.name;
            }
        },
        [this, applied](std::function<void()> finish) {
            // Passed on even when no page is shown, as the client concerns the plan source and not
            // the display.
            if (!applied->client.isEmpty() && m_plans.onClientFound)
                m_plans.onClientFound(applied->client);
            if (shown())
                m_host->notice(CompaniesRules::appliedNotice(applied->count, applied->client));
            finish();
        });
}
