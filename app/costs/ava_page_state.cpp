/*
 * Keeps what the AVA page currently shows (stage, open LV, open library, selections, project
 * country) and runs the jobs that read or store its data. An action sets its members inside
 * change(), whose signal then tells the page by flags what to rebuild. Lists load in the
 * background and are tied to a reload counter: raising it asks for new rows and makes older loads
 * worthless. Questions, file choice and messages go through the host, which may be unset, and the
 * answers check through a QPointer that the state still exists.
 */
#include "costs/ava_page_state.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/lv_norm.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/files/exchange_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_host.h"
#include "costs/controlling/invoice_details_editor.h"

#include <QFile>
#include <QFileInfo>

#include <QPointer>
#include <utility>

// Loads nothing yet; start() does that, so listeners can be connected before the first signal.
AvaPageState::AvaPageState(AvaProject project, QObject* parent) : QObject(parent), m_project(std::move(project)) {}

// `apply` runs before the signal, so listeners read the new values. It has finished when this
// returns, which is why callers may capture by reference. The signal goes out even if the values
// end up the same.
void AvaPageState::change(AvaChanges changes, const std::function<void()>& apply)
{
    apply();
    emit changed(changes);
}

void AvaPageState::start()
{
    loadProjectCountry();
    installStandardLibraries();
}

void AvaPageState::installStandardLibraries()
{
    ZarnTask::run(
        this, [assets = m_assets] { return AvaStandardLibraries(assets).ensureInstalled(); },
        [this](int installed) {
            // When nothing was installed the lists are already right, and a reload would only read
            // them a second time.
            if (installed > 0)
                raiseReload();
        },
        // Swallowed without message or log line, as the page's start wants it.
        [](std::exception_ptr) {});
}

void AvaPageState::setProject(const AvaProject& project)
{
    // Compared before the assignment, since afterwards the two ids would always be equal. The same
    // project with, say, a new name is taken over without a signal or reload.
    const bool other = project.id != m_project.id;
    m_project = project;
    if (other) {
        // Every list reads the new project's rows.
        change(AvaChange::reload, [&] { ++m_reloadCounter; });
        loadProjectCountry();
    }
}

// Numbers each load so that the latest wins. If project A starts load 1 and a switch to B starts
// load 2, a late answer to 1 no longer equals the member and is dropped. The reload counter would
// not do here, as new lists do not make the country outdated.
void AvaPageState::loadProjectCountry()
{
    const int load = ++m_countryLoad;
    ZarnAsync::run(
        this,
        [projectId = m_project.id] {
            const auto profile = UnifiedCoreRepository(ZarnDatabase::instance()).loadProjectProfile(projectId);
            // A project without a profile gives an empty country, which is stored like any other
            // result; only an error keeps the former one.
            return profile ? std::optional<QString>(profile->countryCode()) : std::nullopt;
        },
        [this, load](std::optional<QString> country) {
            if (load != m_countryLoad)
                return;
            change(AvaChange::country, [&] { m_projectCountry = std::move(country); });
        },
        // The country then stays as it was.
        [](std::exception_ptr) {});
}

// Leaves whatever was open: an open LV is closed even when its own stage is tapped, while an open
// library stays if the library stage is the target.
void AvaPageState::tapStage(int index)
{
    if (index < 0 || index >= AvaPageRules::stageCount)
        return;
    // The flags are worked out before the change, because the change clears the very members they
    // depend on.
    AvaChanges changes = AvaChange::stage;
    if (m_openTender)
        changes |= AvaChange::openLv;
    if (index != AvaPageRules::libraryStage && m_openLibrary)
        changes |= AvaChange::openLibrary;
    change(changes, [&] {
        m_stage = index;
        m_openTender.reset();
        if (index != AvaPageRules::libraryStage)
            m_openLibrary.reset();
    });
}

void AvaPageState::tapNavTender(const ZarnRow& listed)
{
    openFreshTender(listed, false);
}

// The chosen offer belonged to the former tender, so it is cleared with it. The raised counter
// keeps rows still loading for that tender from arriving under the new one.
void AvaPageState::chooseStageTender(const QString& tenderId)
{
    change(AvaChanges(AvaChange::selection) | AvaChange::reload, [&] {
        m_stageTenderId = tenderId;
        m_selectedOfferId.reset();
        ++m_reloadCounter;
    });
}

// Sets the stage too, so it works from any stage. The selected node is cleared because it came
// from the library open before.
void AvaPageState::openLibraryDetail(const ZarnRow& library)
{
    change(AvaChanges(AvaChange::stage) | AvaChange::openLibrary, [&] {
        m_stage = AvaPageRules::libraryStage;
        m_openLibrary = library;
        m_selectedLibraryNode.reset();
    });
}

// The stage is left as it is, so the page falls back to the library stage without a detail.
void AvaPageState::closeLibraryDetail()
{
    change(AvaChange::openLibrary, [&] {
        m_openLibrary.reset();
        m_selectedLibraryNode.reset();
    });
}

void AvaPageState::selectLibraryNode(const ZarnRow& node)
{
    // Only positions can be selected; a tap on any other node leaves the present selection alone.
    if (node.text(QStringLiteral("node_type")) != u"position")
        return;
    change(AvaChange::selection, [&] { m_selectedLibraryNode = node; });
}

// Asks first and stores only after a yes. The id is copied into the answer's handler, since the
// row passed in may be gone by then.
void AvaPageState::deleteLibrary(const ZarnRow& library)
{
    if (!m_host)
        return;
    AvaQuestion question;
    question.title = QStringLiteral("Bibliothek entfernen?");
    question.text = QStringLiteral("„") + library.text(QStringLiteral("title")) +
                    QStringLiteral("“ wird aus der aktiven Bibliotheksliste entfernt. Bereits in Projekt-LVs "
                                   "übernommene Positionen bleiben erhalten.");
    question.confirmLabel = QStringLiteral("Entfernen");
    const QPointer<AvaPageState> self(this);
    m_host->ask(question, [self, libraryId = library.text(QStringLiteral("id"))](bool confirmed) {
        if (!confirmed || !self)
            return;
        ZarnAsync::run(
            self.data(),
            [libraryId] { CostControllingRepository(ZarnDatabase::instance()).deleteAvaLibrary(libraryId); },
            [self] {
                // Runs only once the store has succeeded. Whatever library is open is closed, so
                // no detail of a removed one stays on screen, and the counter makes the list load
                // anew.
                self->change(AvaChanges(AvaChange::openLibrary) | AvaChange::reload, [&] {
                    self->m_openLibrary.reset();
                    self->m_selectedLibraryNode.reset();
                    ++self->m_reloadCounter;
                });
            },
            [self](std::exception_ptr error) { self->reportFailure(QStringLiteral("Bibliothek entfernen"), error); });
    });
}

void AvaPageState::importLibraryFile()
{
    if (!m_host)
        return;
    static const QStringList extensions = {QStringLiteral("onlb"), QStringLiteral("onlv"), QStringLiteral("xml"),
                                           QStringLiteral("crbx"), QStringLiteral("x80"),  QStringLiteral("x81"),
                                           QStringLiteral("x82"),  QStringLiteral("x83"),  QStringLiteral("x84"),
                                           QStringLiteral("x85"),  QStringLiteral("x86"),  QStringLiteral("x87")};
    const QPointer<AvaPageState> self(this);
    m_host->chooseFile(QStringLiteral("Leistungsbibliothek einlesen"), extensions, [self](std::optional<QString> path) {
        if (self && path)
            self->importLibraryFrom(*path);
    });
}

// Reading and parsing share one job, so an error in either ends in the same message. Nothing is
// stored here; the result first goes to confirmLibrary.
void AvaPageState::importLibraryFrom(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    ZarnTask::run(
        this, [path, fileName] { return AvaImportService::parse(ExchangeFile::read(path), fileName); },
        [this, fileName](const AvaImportResult& result) { confirmLibrary(fileName, result); },
        [this](std::exception_ptr error) {
            if (m_host)
                m_host->snack(QStringLiteral("Bibliothek konnte nicht gelesen werden: ") + ZarnFailure::message(error));
        });
}

void AvaPageState::confirmLibrary(const QString& fileName, const AvaImportResult& result)
{
    if (!m_host)
        return;
    // A title that is empty or only blanks gives way to the file name, for instance "katalog.x83".
    const QString title = result.title.trimmed().isEmpty() ? fileName : result.title.trimmed();
    // Counts the positions alone: 3 nodes of another type and 40 positions are announced as 40.
    const auto positions = std::count_if(result.nodes.begin(), result.nodes.end(),
                                         [](const AvaImportNode& node) { return node.node_type == u"position"; });
    AvaQuestion question;
    question.title = QStringLiteral("Als Leistungsbibliothek speichern");
    question.lead = title;
    question.text = QString::number(positions) +
                    QStringLiteral(" Positionen werden dauerhaft als Vorlage gespeichert.\nSystem: ") +
                    AvaPageRules::profileLabel(result.standardProfileCode);
    question.note = QStringLiteral("Projekt-LVs bleiben davon getrennt. Positionen werden später gezielt über „Aus "
                                   "Bibliothek“ übernommen.");
    question.confirmLabel = QStringLiteral("Bibliothek speichern");
    question.width = 520;
    const QPointer<AvaPageState> self(this);
    // Title and result are captured by copy, because the references end with this call while the
    // answer may come later.
    m_host->ask(question, [self, fileName, title, result](bool confirmed) {
        if (!confirmed || !self)
            return;
        // Filled by member order, so a change to the order in AvaLibraryRecord has to be followed
        // here.
        const AvaLibraryRecord record{QStringLiteral("Import ") + result.formatLabel, fileName, title, {}};
        ZarnAsync::run(
            self.data(),
            [result, record] {
                return CostControllingRepository(ZarnDatabase::instance())
                    .createAvaLibraryWithNodes(record.description, result.formatCode, record.sourceFileName,
                                               result.standardProfileCode, record.title, record.versionLabel,
                                               AvaStandardLibraries::nodeRows(result));
            },
            [self](ZarnRow library) {
                // The row that comes back from the store is opened right away, with no node
                // selected, and the lists reload to include it.
                self->change(AvaChanges(AvaChange::openLibrary) | AvaChange::reload, [&] {
                    self->m_stage = AvaPageRules::libraryStage;
                    self->m_openLibrary = std::move(library);
                    self->m_selectedLibraryNode.reset();
                    ++self->m_reloadCounter;
                });
            },
            [self](std::exception_ptr error) { self->reportFailure(QStringLiteral("Bibliothek speichern"), error); });
    });
}

// The request is filled from the row at once, with the subtitle joined as "code · bidder". Lists
// reload only when the host reports a decision.
void AvaPageState::openInvoiceApproval(const ZarnRow& row)
{
    if (!m_host)
        return;
    const InvoiceApprovalRequest request{
        row.text(QStringLiteral("id")), m_project.id, row.text(QStringLiteral("title")),
        row.text(QStringLiteral("code")) + QStringLiteral(" · ") + row.text(QStringLiteral("bidder_name"))};
    m_host->approveInvoice(request, [guard = QPointer<AvaPageState>(this)](bool decided) {
        if (decided && guard)
            guard->raiseReload();
    });
}

// The host gets two callbacks: one it can call to have a cost item picked, which leads back
// through pickMasterCostItem to the host, and one for the end. Only a true flag at the end reloads
// the lists.
void AvaPageState::openDamageAllocation()
{
    if (!m_host)
        return;
    const QPointer<AvaPageState> self(this);
    m_host->allocateDamage(
        {m_project.id, m_project.name, m_project.number},
        [self](std::function<void(std::optional<CostPositionOption>)> picked) {
            if (self)
                self->pickMasterCostItem({}, [picked = std::move(picked)](std::optional<ZarnRow> row) {
                    // A cancelled pick is passed on as an empty option, so the dialog still gets
                    // its answer.
                    picked(row ? std::optional(CostPositionOption::fromRow(*row)) : std::nullopt);
                });
        },
        [self](bool attempted) {
            if (attempted && self)
                self->raiseReload();
        });
}

void AvaPageState::openNotices()
{
    if (m_host)
        m_host->showNotices(m_project.id);
}

void AvaPageState::editInvoiceDetails(const QString& invoiceId)
{
    if (!m_host)
        return;
    // The follow-up actions are made before the dialog opens and handed over with the ids. Closing
    // it without saving causes no reload.
    m_host->editInvoiceDetails({invoiceId, m_project.id, invoiceFollowUpActions(invoiceId)},
                               [guard = QPointer<AvaPageState>(this)](bool saved) {
                                   if (saved && guard)
                                       guard->raiseReload();
                               });
}

// Does two things at once: the signal has the lists load again, and the new number invalidates
// loads still under way.
void AvaPageState::raiseReload()
{
    change(AvaChange::reload, [&] { ++m_reloadCounter; });
}

// Ties both callbacks to the counter of this moment. A load started at 4 is dropped without a word
// if a reload has made it 5 by the time it ends. `failed` may be empty, and an error then passes
// unnoticed; `loaded` is called unchecked and must be set.
AvaPageState::CurrentRows AvaPageState::whileCurrent(std::function<void(ZarnRows)> loaded,
                                                     std::function<void(std::exception_ptr)> failed) const
{
    const int counter = m_reloadCounter;
    const QPointer<const AvaPageState> self(this);
    return {[self, counter, loaded = std::move(loaded)](ZarnRows rows) {
                // The pointer is tested first, as reading the counter needs a living state.
                if (self && self->m_reloadCounter == counter)
                    loaded(std::move(rows));
            },
            [self, counter, failed = std::move(failed)](std::exception_ptr error) {
                if (self && self->m_reloadCounter == counter && failed)
                    failed(error);
            }};
}

// The project id is copied at the call, so a later setProject does not alter a running job; its
// raised counter drops the result instead.
void AvaPageState::tenders(QObject* receiver, std::function<void(ZarnRows)> loaded,
                           std::function<void(std::exception_ptr)> failed)
{
    CurrentRows current = whileCurrent(std::move(loaded), std::move(failed));
    ZarnAsync::run(
        receiver,
        [projectId = m_project.id] {
            return CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId);
        },
        std::move(current.loaded), std::move(current.failed));
}

// Takes no project id: the libraries are read alike for every project.
void AvaPageState::libraries(QObject* receiver, std::function<void(ZarnRows)> loaded,
                             std::function<void(std::exception_ptr)> failed)
{
    CurrentRows current = whileCurrent(std::move(loaded), std::move(failed));
    ZarnAsync::run(
        receiver, [] { return CostControllingRepository(ZarnDatabase::instance()).avaLibraries(); },
        std::move(current.loaded), std::move(current.failed));
}

void AvaPageState::libraryNodes(QObject* receiver, const QString& libraryId, std::function<void(ZarnRows)> loaded,
                                std::function<void(std::exception_ptr)> failed)
{
    CurrentRows current = whileCurrent(std::move(loaded), std::move(failed));
    ZarnAsync::run(
        receiver,
        [libraryId] { return CostControllingRepository(ZarnDatabase::instance()).avaLibraryNodes(libraryId); },
        std::move(current.loaded), std::move(current.failed));
}

QString AvaPageState::pickerSystem() const
{
    // Without an open LV, or with one that names no profile, the rule gets an empty value and
    // settles the system itself.
    return AvaPageRules::classificationSystemForProfile(
        m_openTender ? m_openTender->optText(QStringLiteral("standard_profile")) : std::nullopt);
}

// `picked` must be set, as it is called unchecked. Without a host it gets an empty answer at once,
// so the caller is not left waiting; if the state is gone when the host answers, it is not called
// at all.
void AvaPageState::pickMasterCostItem(const QString& initialSearch, std::function<void(std::optional<ZarnRow>)> picked)
{
    if (!m_host) {
        picked(std::nullopt);
        return;
    }
    const QPointer<AvaPageState> self(this);
    m_host->pickMasterCostItem(pickerSystem(), initialSearch,
                               [self, picked = std::move(picked)](std::optional<ZarnRow> row) {
                                   if (self)
                                       picked(std::move(row));
                               });
}

void AvaPageState::reportFailure(const QString& action, std::exception_ptr error) const
{
    // Copied to a local so that the handler does not capture `this`. The failure is reported even
    // without a host; only the message on screen is then left out.
    AvaPageHost* host = m_host;
    ZarnFailure::report(action, error, [host](const QString& text) {
        if (host)
            host->snack(text);
    });
}
