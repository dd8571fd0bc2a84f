/*
 * Keeps the data behind one project's controlling page and tells its view what changed through the
 * changed signal. The start sequence reads profile and saved preferences, then hands over to the
 * reload, which fetches rows, figures and snapshots for the current system and search. Amounts are
 * held as loaded, and the gross factor is applied only when a value is asked for. Writes that
 * alter snapshots, budget or a row end in another reload, while amount and column settings are
 * shown first and saved afterwards. Database work runs through ZarnAsync, and its answers have no
 * effect on the page once the state is closed.
 */
#include "costs/controlling/controlling_page_state.h"

#include "core/ava/controlling_columns.h"

#include "core/ava/controlling_levels.h"
#include "core/data/controlling/controlling_page_read.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/cost_structure_read.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_executor.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"

#include <QPointer>
#include <utility>

namespace {

using ControllingSettings::AmountSettings;

// What the start reads before the first reload.
struct StartRead {
    // Without a profile, the system and VAT rate the state already holds stay in force.
    std::optional<UnifiedCore::ProjectStandardProfile> profile;
    // The preference texts are kept raw here and parsed only in the answer, against the settings
    // held at that moment.
    std::optional<QString> amounts;
    std::optional<QString> columns;
};

// Formats the stored amount as it is, without the gross factor, so these sums don't move with the
// net/gross toggle.
QString moneyOf(const ZarnRow& row, const char* key)
{
    return ZarnFormat::money(row.real(QString::fromLatin1(key)));
}

} // namespace

ControllingPageState::ControllingPageState(ControllingProject project, QObject* parent)
    : QObject(parent), m_project(std::move(project))
{
}

// Runs `apply` before the signal, so a directly connected slot already reads the new values. Pass
// every flag the step touches: listeners learn of the change from nothing else.
void ControllingPageState::change(ControllingChanges changes, const std::function<void()>& apply)
{
    apply();
    emit changed(changes);
}

// Without a host the text goes to the log instead; after closing it is dropped altogether.
void ControllingPageState::snack(const QString& text) const
{
    if (m_closed)
        return;
    if (m_host)
        m_host->snack(text, snackMilliseconds);
    else
        ErrorLog::info(text);
}

// For failures of an action while the page stays usable. A failed start goes into m_error instead,
// which takes the place of the content.
void ControllingPageState::failed(const QString& action, std::exception_ptr error) const
{
    if (m_closed)
        return;
    ZarnFailure::report(action, error, [this](const QString& text) {
        if (m_host)
            m_host->snack(text, snackMilliseconds);
    });
}

void ControllingPageState::initialize()
{
    ZarnAsync::run(
        this,
        [projectId = m_project.id] {
            ZarnDatabase& database = ZarnDatabase::instance();
            CostControllingRepository repository(database);
            StartRead read;
            // Comes before the other reads and before the first reload, so the rows are loaded
            // from a project whose cost structure has been ensured.
            repository.ensureProjectCostStructure(projectId);
            read.profile = UnifiedCoreRepository(database).loadProjectProfile(projectId);
            read.amounts = repository.loadTablePreference(projectId, ControllingSettings::amountKey);
            read.columns = repository.loadTablePreference(projectId, ControllingSettings::columnsKey);
            return read;
        },
        [this](StartRead read) {
            if (m_closed)
                return;
            change(ControllingChanges(ControllingChange::system) | ControllingChange::amounts |
                       ControllingChange::columns,
                   [&] {
                       // The order matters: the country's VAT rate goes into m_amounts first, and
                       // that is the base readAmountSettings gets along with the saved text.
                       // Swapped, the country's rate would overwrite a rate the user had saved.
                       if (read.profile) {
                           m_system = uiSystemForClassification(read.profile->classificationSystem());
                           m_amounts.vatPct = ControllingSettings::vatForCountry(read.profile->countryCode());
                       }
                       m_amounts = ControllingSettings::readAmountSettings(read.amounts, m_amounts);
                       m_columns = ControllingSettings::readColumnPreferences(read.columns, m_columns);
                   });
            // Only now, because the reload copies m_system when it starts. m_started stays false
            // until that reload answers, so its failure still counts as a failed start.
            reload();
        },
        [this](std::exception_ptr error) {
            if (m_closed)
                return;
            ErrorLog::info(ZarnFailure::text(QStringLiteral("Controlling laden"), error));
            change(ControllingChanges(ControllingChange::loading) | ControllingChange::error, [&] {
                // A failed start also counts as started; otherwise the page would go on waiting
                // for a reload that this path never triggers.
                m_started = true;
                m_loading = false;
                m_error = ZarnFailure::message(error);
            });
        });
}

void ControllingPageState::reload()
{
    if (m_closed)
        return;
    // Numbers the reloads so that a late answer can't overwrite a newer one. If reload 2 starts
    // while 1 is running, the answer to 1 finds 1 != 2 and is dropped, and m_loading stays true
    // until 2 answers.
    const int number = ++m_reloads;
    change(ControllingChange::loading, [&] { m_loading = true; });
    ZarnAsync::run(
        this,
        [projectId = m_project.id, system = m_system, search = m_search] {
            return ControllingPageRead::load(ZarnDatabase::instance(), rowLimit, projectId, system, search);
        },
        [this, number](ControllingPageRead read) {
            // Only the newest reload is applied.
            if (m_closed || number != m_reloads)
                return;
            applyReload(std::move(read));
        },
        [this, number](std::exception_ptr error) {
            if (m_closed || number != m_reloads)
                return;
            // Nothing has been shown yet, so the error itself becomes the content; once started, a
            // failure is only reported.
            if (!m_started) {
                ErrorLog::info(ZarnFailure::text(QStringLiteral("Controlling laden"), error));
                change(ControllingChanges(ControllingChange::loading) | ControllingChange::error, [&] {
                    m_started = true;
                    m_loading = false;
                    m_error = ZarnFailure::message(error);
                });
                return;
            }
            // Later reloads keep what is shown.
            change(ControllingChange::loading, [&] { m_loading = false; });
            failed(QStringLiteral("Controlling laden"), error);
        });
}

void ControllingPageState::applyReload(ControllingPageRead read)
{
    change(ControllingChanges(ControllingChange::loading) | ControllingChange::rows | ControllingChange::error, [&] {
        // Has to come before the next line, which moves the rows out of `read`.
        m_selected = keptSelection(m_selected, read.rows);
        m_rows = std::move(read.rows);
        // Figures are looked up by row index, so they are taken only if there is one per row. With
        // 3 rows and 2 figures they are worked out again from the rows; m_rows already holds the
        // new rows here.
        m_figures = read.figures.size() == size_t(m_rows.size()) ? std::move(read.figures)
                                                                 : ControllingTotals::storedFigures(m_rows);
        m_snapshots = std::move(read.snapshots);
        m_facts = std::move(read.facts);
        m_started = true;
        m_loading = false;
        // A successful reload also clears the error left by a failed start.
        m_error.reset();
    });
}

void ControllingPageState::close()
{
    // Cancels nothing: a save already handed over may still reach the database, but its answer
    // finds this flag and neither shows a message nor reloads.
    m_closed = true;
}

void ControllingPageState::setTab(const QString& label)
{
    change(ControllingChange::tab, [&] { m_tab = label; });
}

void ControllingPageState::setSystem(const QString& system)
{
    // The old rows stay until the reload answers, yet displayLevel and isHeading judge them by the
    // new system from here on.
    change(ControllingChange::system, [&] { m_system = system; });
    reload();
}

void ControllingPageState::setSearch(const QString& text)
{
    // Sends no signal of its own; listeners first hear of it through the loading change. Each call
    // starts a reload, and the numbering there drops the overtaken ones.
    m_search = text;
    reload();
}

void ControllingPageState::select(const ControllingRow& row)
{
    // Holds a copy of the row, not a reference into m_rows, so it survives the rows being
    // replaced; applyReload then matches it to the new ones.
    change(ControllingChange::rows, [&] { m_selected = row; });
}

void ControllingPageState::raiseExecutionVersion()
{
    // Travels with the rows flag, so listeners refresh without the rows being read again.
    change(ControllingChange::rows, [&] { ++m_executionVersion; });
}

void ControllingPageState::setGross(bool gross)
{
    // Needs no reload, since the loaded figures don't contain the factor.
    change(ControllingChange::amounts, [&] { m_amounts.gross = gross; });
    saveAmountSettings();
}

void ControllingPageState::editVat()
{
    if (!m_host)
        return;
    // The dialog may answer after the state is gone, hence the QPointer, which must be tested
    // before m_closed is read.
    m_host->editVat(ControllingSettings::vatFieldText(m_amounts.vatPct),
                    [self = QPointer<ControllingPageState>(this)](std::optional<QString> text) {
                        if (!self || self->m_closed || !text)
                            return;
                        // Text that can't be parsed leaves the rate as it was, and nothing is
                        // saved.
                        const std::optional<double> rate = ControllingSettings::parseVatField(*text);
                        if (!rate)
                            return;
                        self->change(ControllingChange::amounts, [&] { self->m_amounts.vatPct = *rate; });
                        self->saveAmountSettings();
                    });
}

void ControllingPageState::saveAmountSettings()
{
    ZarnAsync::run(
        this,
        [projectId = m_project.id, text = ControllingSettings::writeAmountSettings(m_amounts)] {
            CostControllingRepository(ZarnDatabase::instance())
                .saveTablePreference(projectId, ControllingSettings::amountKey, text);
        },
        [] {}, [this](std::exception_ptr error) { failed(QStringLiteral("Betragsbasis speichern"), error); });
}

double ControllingPageState::num(const ControllingRow& row, const QString& key) const
{
    return shown(key, row.value(key));
}

// `out` must have room for one number per key, in the order of the keys.
void ControllingPageState::nums(const ControllingRow& row, const QStringList& sortedKeys, double* out) const
{
    for (qsizetype i = 0; i < sortedKeys.size(); ++i)
        out[i] = num(row, sortedKeys[i]);
}

// Fast path for whole tables: takes the figures prepared at reload instead of looking up each key
// in the row.
void ControllingPageState::nums(qsizetype index, const ControllingRow& row, const QStringList& sortedKeys,
                                double* out) const
{
    // Keys and row are compared by address, not content. An equal copy of either takes the slower
    // path with the same meaning, so callers should pass figureKeys() itself and the element of
    // m_rows.
    if (index < 0 || size_t(index) >= m_figures.size() || &sortedKeys != &ControllingTotals::figureKeys() ||
        &row != &m_rows[index]) {
        nums(row, sortedKeys, out);
        return;
    }
    // Which of the keys are money, as `shown` asks.
    static const std::vector<bool> money = [] {
        std::vector<bool> keys;
        for (const QString& key : ControllingTotals::figureKeys())
            keys.push_back(ControllingSettings::moneyKeys().contains(key));
        return keys;
    }();
    const ControllingTotals::StoredFigures& stored = m_figures[size_t(index)];
    const bool gross = m_amounts.gross;
    const double factor = grossFactor();
    // With gross on and a factor of 1.19, a stored 100 becomes 119 under a money key and stays 100
    // under another, such as a quantity.
    for (size_t i = 0; i < stored.values.size(); ++i)
        out[i] = gross && money[i] ? stored.values[i] * factor : stored.values[i];
}

double ControllingPageState::shown(const QString& key, const QVariant& value) const
{
    // A value that isn't a number counts as 0, so sums can run over rows with gaps.
    if (!isSqlNumber(value))
        return 0.0;
    const double number = value.toDouble();
    if (m_amounts.gross && ControllingSettings::moneyKeys().contains(key))
        return number * grossFactor();
    return number;
}

QString ControllingPageState::money(double net) const
{
    // Expects a net amount. A money value from `num` already contains the factor when gross is on:
    // 100 would become 119 there and 141.61 here.
    return ZarnFormat::money(net * grossFactor());
}

int ControllingPageState::displayLevel(const ControllingRow& row) const
{
    return ControllingLevels::displayLevel(m_system, row.displayCode, row.level);
}

bool ControllingPageState::isHeading(const ControllingRow& row) const
{
    // Asks with the display level, not row.level, so the answer can change with the chosen system.
    return ControllingLevels::isHeading(m_system, displayLevel(row));
}

QString ControllingPageState::amountBasis() const
{
    return ControllingSettings::amountBasis(m_amounts);
}

QString ControllingPageState::vatButtonText() const
{
    return QStringLiteral("USt ") + ZarnFormat::percent(m_amounts.vatPct, 1);
}

QString ControllingPageState::projectNumber() const
{
    return m_project.number.isEmpty() ? m_project.id : m_project.number;
}

QString ControllingPageState::uiSystemForClassification(const QString& code)
{
    return ControllingLevels::systemForClassification(code);
}

QString ControllingPageState::snapshotsLabel() const
{
    if (m_snapshots.isEmpty())
        return QStringLiteral("Datenstand: aktuell");
    return QStringLiteral("Stichtage: ") + QString::number(m_snapshots.size());
}

QList<CostPositionOption> ControllingPageState::reserveOptions() const
{
    QList<CostPositionOption> options;
    options.reserve(m_rows.size());
    // Offers just the rows of the last reload, in their order.
    for (const ControllingRow& row : m_rows)
        options.append(CostPositionOption::fromRow(row));
    return options;
}

std::optional<ControllingRow> ControllingPageState::keptSelection(const std::optional<ControllingRow>& selected,
                                                                  const ControllingRows& rows)
{
    return CostStructureRead::keptSelectionBy(selected, rows, [](const ControllingRow& row) { return row.zarnId; });
}

QString ControllingPageState::todayLabel()
{
    return ZarnClock::today().toString(QStringLiteral("dd.MM.yyyy"));
}

ControllingSnapshotInput ControllingPageState::snapshotDefaults()
{
    // Read once, so that title and cut-off day agree even around midnight.
    const QDate today = ZarnClock::today();
    return {QStringLiteral("Monatsstand ") + today.toString(QStringLiteral("MM/yyyy")), today, QString()};
}

ControllingApprovalInput ControllingPageState::approvalDefaults()
{
    return {QStringLiteral("Budgetfreigabe ") + todayLabel(), QString()};
}

// Builds the list from its arguments alone. Both sections appear even without entries, with (0) in
// the heading and their empty line set.
ControllingSnapshotList ControllingPageState::snapshotList(const ZarnRows& revisions, const ZarnRows& snapshots)
{
    const QString dot = QStringLiteral(" · ");
    ControllingListSection approvals{QStringLiteral("Budgetrevisionen (%1)").arg(revisions.size()),
                                     QStringLiteral("Noch keine Budgetfreigabe vorhanden."),
                                     {}};
    for (const ZarnRow& row : revisions)
        approvals.entries.append({row.text(QStringLiteral("revision_code")) + dot + row.text(QStringLiteral("title")),
                                  moneyOf(row, "total_budget") + QStringLiteral(" · Änderung ") +
                                      moneyOf(row, "change_amount") + u'\n' + row.text(QStringLiteral("reason"))});
    ControllingListSection cutoffs{QStringLiteral("Controlling-Stichtage (%1)").arg(snapshots.size()),
                                   QStringLiteral("Noch kein Stichtag gespeichert."),
                                   {}};
    for (const ZarnRow& row : snapshots)
        cutoffs.entries.append({row.text(QStringLiteral("snapshot_code")) + dot + row.text(QStringLiteral("title")),
                                QStringLiteral("Budget ") + moneyOf(row, "budget_total") +
                                    QStringLiteral(" · Prognose ") + moneyOf(row, "forecast_total") +
                                    QStringLiteral(" · Abweichung ") + moneyOf(row, "variance_total") + u'\n' +
                                    QStringLiteral("Prüfsumme ") + row.text(QStringLiteral("checksum"))});
    return {{approvals, cutoffs}};
}

void ControllingPageState::showSnapshots()
{
    ZarnAsync::run(
        this,
        [projectId = m_project.id] {
            return CostControllingRepository(ZarnDatabase::instance()).budgetRevisions(projectId);
        },
        [this](ZarnRows revisions) {
            if (m_closed || !m_host)
                return;
            // The revisions are read afresh for each call, while the snapshots are those of the
            // last reload.
            m_host->showSnapshotList(snapshotList(revisions, m_snapshots));
        },
        // Not shown to the user: the dialog just does not open.
        [](std::exception_ptr error) {
            ErrorLog::info(ZarnFailure::text(QStringLiteral("Budgetrevisionen laden"), error));
        });
}

// Success handler shared by snapshot and budget approval. It ignores the store's answer and
// reloads, which is how a new snapshot gets into m_snapshots and the label. It holds a plain
// `this`; both callers run it with this state as the context object.
std::function<void(const QString&)> ControllingPageState::stored(const QString& done)
{
    return [this, done](const QString&) {
        if (m_closed)
            return;
        snack(done);
        reload();
    };
}

// Shows the error's message alone, without an action name as `failed` takes.
std::function<void(std::exception_ptr)> ControllingPageState::refused()
{
    // The store's sentence; nothing is reloaded.
    return [this](std::exception_ptr error) { snack(ZarnFailure::message(error)); };
}

void ControllingPageState::createSnapshot()
{
    if (!m_host)
        return;
    m_host->createSnapshot(snapshotDefaults(), [self = QPointer<ControllingPageState>(this)](
                                                   std::optional<ControllingSnapshotInput> input) {
        if (!self || self->m_closed || !input)
            return;
        const QDate day = input->cutoff;
        const ZarnDateTime cutoff = ZarnDateTime::local(day.year(), day.month(), day.day());
        ZarnAsync::run(
            self.get(),
            [projectId = self->m_project.id, input = *input, cutoff] {
                // Note, project id and title are all strings, so a mix-up in their order would
                // still compile.
                return CostControllingRepository(ZarnDatabase::instance())
                    .createControllingSnapshot(cutoff, input.note, projectId, input.title);
            },
            self->stored(QStringLiteral("Controlling-Stichtag wurde unveränderbar gespeichert.")), self->refused());
    });
}

void ControllingPageState::approveBudget()
{
    if (!m_host)
        return;
    m_host->approveBudget(approvalDefaults(), [self = QPointer<ControllingPageState>(this)](
                                                  std::optional<ControllingApprovalInput> input) {
        if (!self || self->m_closed || !input)
            return;
        // Passes only the project and the two texts, no figures: what gets approved is the budget
        // the repository finds, not the rows on screen.
        ZarnAsync::run(
            self.get(),
            [projectId = self->m_project.id, input = *input] {
                return CostControllingRepository(ZarnDatabase::instance())
                    .approveCurrentBudget(projectId, input.reason, input.title);
            },
            self->stored(QStringLiteral("Budgetrevision wurde unveränderbar freigegeben.")), self->refused());
    });
}

void ControllingPageState::exportData()
{
    snack(QStringLiteral("Export wird in einer der nächsten Ausbaustufen ergänzt."));
}

void ControllingPageState::saveColumns(const QStringList& order, const QStringList& visible, std::function<void()> done)
{
    // Shown at once and before the text for the job is written below, which reads m_columns. If
    // saving fails, the new columns stay on screen.
    change(ControllingChange::columns, [&] {
        m_columns.order = order;
        m_columns.visible = visible;
    });
    // `done` runs after success and failure alike, so a caller waiting for it isn't left hanging.
    const auto finish = [this, done](std::optional<std::exception_ptr> error) {
        if (error)
            failed(QStringLiteral("Spalten speichern"), *error);
        if (done)
            done();
    };
    ZarnAsync::run(
        this,
        [projectId = m_project.id, text = ControllingSettings::writeColumnPreferences(m_columns)] {
            CostControllingRepository(ZarnDatabase::instance())
                .saveTablePreference(projectId, ControllingSettings::columnsKey, text);
        },
        [finish] { finish(std::nullopt); }, [finish](std::exception_ptr error) { finish(error); });
}

// True means only that the input passed and the save was started; the outcome comes later through
// m_rowSaves and, on failure, a message.
bool ControllingPageState::saveRow(const ControllingRow& row, const QStringList& texts,
                                   const std::optional<QString>& chosen, const QString& comment)
{
    // A first check before the database job, so the editor can stay open with nothing typed lost.
    if (!ControllingColumns::editorValues(row, std::nullopt, texts, chosen, comment)) {
        snack(ControllingColumns::invalidNumbers);
        return false;
    }
    const QString zarnId = row.zarnId;
    ZarnAsync::run(
        this,
        [projectId = m_project.id, zarnId, row, texts, chosen, comment] {
            CostControllingRepository repository(ZarnDatabase::instance());
            // Worked out again inside the job, this time with the kept record as the database has
            // it now, which the first check had to do without.
            const std::optional<QVariantMap> values = ControllingColumns::editorValues(
                row, repository.keptCostControl(zarnId, projectId), texts, chosen, comment);
            repository.saveProjectCostControl(zarnId, projectId, values.value_or(QVariantMap()));
        },
        [this] {
            // Raised before the reload, so a listener reacting to its loading change already sees
            // the new count.
            ++m_rowSaves;
            reload();
        },
        [this](std::exception_ptr error) {
            // Counts failed saves too: the number stands for finished attempts, not stored ones.
            ++m_rowSaves;
            failed(QStringLiteral("Controllingwerte speichern"), error);
        });
    return true;
}
