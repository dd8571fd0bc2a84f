/*
 * Holds what the calculation page shows and does the reading and saving behind it. Database work
 * goes through ZarnAsync::run with copied values; the answers change the state and emit changed().
 * initialize() and reload() hand their result to apply() unless a newer read has begun, which
 * m_reloads tells by number. m_afterReload holds one step to run after the next good reload, and
 * m_closed keeps late reads and messages from having an effect.
 */
#include "costs/structure/cost_structure_page_state.h"

#include "core/ava/controlling_levels.h"
#include "core/ava/cost_structure_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/domain/project_standard_profile.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_clock.h"

#include <QPointer>
#include <utility>

namespace {

// What the opening reads: the profile's values and the first reload.
struct OpenRead {
    // Empty for a project without a profile: the rows are then read for
    // ControllingLevels::zarnova, and system, country and currency keep their present values.
    std::optional<UnifiedCore::ProjectStandardProfile> profile;
    CostStructureRead read;
};

} // namespace

CostStructurePageState::CostStructurePageState(CostStructureProject project, QObject* parent)
    : QObject(parent), m_project(std::move(project))
{
}

std::optional<double> CostStructurePageState::referencePrice(const QString& zarnId) const
{
    const auto found = m_read.averages.constFind(zarnId);
    if (found == m_read.averages.constEnd())
        return std::nullopt;
    return *found;
}

bool CostStructurePageState::isSelected(const ZarnRow& row) const
{
    return m_read.selected && m_read.selected->text(QStringLiteral("zarn_id")) == row.text(QStringLiteral("zarn_id"));
}

void CostStructurePageState::snack(const QString& text) const
{
    if (m_closed)
        return;
    if (m_host)
        m_host->snack(text, snackMilliseconds);
    else
        ErrorLog::info(text);
}

void CostStructurePageState::failed(const QString& action, std::exception_ptr error) const
{
    if (m_closed)
        return;
    ZarnFailure::report(action, error, [this](const QString& text) {
        if (m_host)
            m_host->snack(text, snackMilliseconds);
    });
}

// Fills the page with the failure through m_error, since there are no rows to keep showing.
// m_started is set even so, which makes a later failed reload() end in a message; m_error stays
// until apply() clears it.
void CostStructurePageState::firstLoadFailed(std::exception_ptr error)
{
    ErrorLog::info(ZarnFailure::text(QStringLiteral("Kalkulation laden"), error));
    m_started = true;
    m_loading = false;
    m_error = ZarnFailure::message(error);
    emit changed();
}

// Reads profile and rows together, as the profile decides which system the rows are read for. The
// opening counts as a reload: if it is number 1 and number 2 starts before it answers, the
// profile's values are still taken over, but its rows are not.
void CostStructurePageState::initialize()
{
    const int number = ++m_reloads;
    ZarnAsync::run(
        this,
        [projectId = m_project.id, search = m_search] {
            ZarnDatabase& database = ZarnDatabase::instance();
            OpenRead open;
            open.profile = CostStructureRead::prepare(database, projectId);
            const QString system =
                open.profile ? ControllingLevels::systemForClassification(open.profile->classificationSystem())
                             : ControllingLevels::zarnova;
            open.read = CostStructureRead::load(database, rowLimit, projectId, system, search, std::nullopt);
            return open;
        },
        [this, number](OpenRead open) {
            if (m_closed)
                return;
            if (open.profile) {
                m_system = ControllingLevels::systemForClassification(open.profile->classificationSystem());
                m_country = open.profile->countryCode();
                m_currency = UnifiedCore::ProjectStandardProfile::currencyOf(open.profile->currency(),
                                                                             open.profile->countryCode());
            }
            if (number == m_reloads)
                apply(std::move(open.read));
            else
                emit changed();
        },
        [this](std::exception_ptr error) {
            if (!m_closed)
                firstLoadFailed(error);
        });
}

// If reads 4 and 5 are both under way, only 5 may change anything, in whichever order they answer.
// The first changed() lets the page show its loading state at once.
void CostStructurePageState::reload()
{
    if (m_closed)
        return;
    const int number = ++m_reloads;
    m_loading = true;
    emit changed();
    ZarnAsync::run(
        this,
        [projectId = m_project.id, system = m_system, search = m_search, previous = m_read.selected] {
            return CostStructureRead::load(ZarnDatabase::instance(), rowLimit, projectId, system, search, previous);
        },
        [this, number](CostStructureRead read) {
            // Only the newest reload is applied.
            if (m_closed || number != m_reloads)
                return;
            apply(std::move(read));
        },
        [this, number](std::exception_ptr error) {
            if (m_closed || number != m_reloads)
                return;
            // The waiting step counted on fresh data, so it is dropped; otherwise some later
            // reload would run it out of place. An overtaken read returns before this line and
            // leaves the step to the newer one.
            m_afterReload = nullptr;
            if (!m_started) {
                firstLoadFailed(error);
                return;
            }
            m_loading = false;
            emit changed();
            failed(QStringLiteral("Kalkulation laden"), error);
        });
}

// changed() comes first, so the waiting step finds the page already showing the new data.
// std::exchange empties the slot before the call, so the step may itself set another one.
void CostStructurePageState::apply(CostStructureRead read)
{
    m_read = std::move(read);
    m_started = true;
    m_loading = false;
    m_error.reset();
    emit changed();
    if (m_afterReload)
        std::exchange(m_afterReload, nullptr)();
}

// There is one slot: a step set while another still waits replaces it.
void CostStructurePageState::afterReload(std::function<void()> next)
{
    m_afterReload = std::move(next);
    reload();
}

// The old selection stays until stats and prices have arrived. All three then change together, so
// the page does not show one row with another's prices.
void CostStructurePageState::selectRow(const ZarnRow& row)
{
    ZarnAsync::run(
        this,
        [id = row.text(QStringLiteral("zarn_id"))] {
            CostControllingRepository repository(ZarnDatabase::instance());
            return std::make_pair(repository.statsFor(id), repository.pricesFor(id));
        },
        [this, row](std::pair<std::optional<CostPriceStats>, ZarnRows> result) {
            if (m_closed)
                return;
            m_read.selected = row;
            m_read.stats = std::move(result.first);
            m_read.selectedPrices = std::move(result.second);
            emit changed();
        },
        [this](std::exception_ptr error) { failed(QStringLiteral("Position laden"), error); });
}

void CostStructurePageState::setSystem(const QString& system)
{
    m_system = system;
    reload();
}

// Starts no read. changed() goes out even for the same section, and the tabs rely on it to get
// their check mark back.
void CostStructurePageState::setSection(const QString& section)
{
    m_section = section;
    emit changed();
}

void CostStructurePageState::addPrice()
{
    if (!m_read.selected || !m_host)
        return;
    CostPriceInput defaults;
    defaults.priceDate = ZarnClock::nowLocal();
    defaults.unit = m_read.selected->text(QStringLiteral("unit"));
    // The dialog can answer after the state is gone; the QPointer is null by then.
    m_host->editPrice(*m_read.selected, defaults,
                      [self = QPointer<CostStructurePageState>(this)](std::optional<CostPriceInput> input) {
                          if (self && input)
                              self->savePrice(*input);
                      });
}

// Refuses, with one text for both, when the unit price cannot be read or no row is selected. An
// unreadable quantity is accepted and just leaves the total uncomputed; 12.5 at a unit price of 80
// gives 1000.
std::optional<HistoricalCostPrice> CostStructurePageState::priceOf(const CostPriceInput& input, QString* refusal) const
{
    const std::optional<double> unitPrice = CostStructureRules::readNumber(input.unitPrice);
    if (!unitPrice || !m_read.selected) {
        if (refusal)
            *refusal = QStringLiteral("Bitte einen gültigen Einheitspreis eingeben.");
        return std::nullopt;
    }
    const ZarnRow& row = *m_read.selected;
    HistoricalCostPrice price;
    price.id = QStringLiteral("price-") + QString::number(ZarnIdFactory::uniqueMicros());
    price.zarnId = row.text(QStringLiteral("zarn_id"));
    price.projectId = m_project.id;
    price.projectName = m_project.name;
    price.region = m_project.location;
    price.supplier = input.supplier.trimmed();
    price.unit = input.unit.trimmed();
    price.note = input.note.trimmed();
    price.priceType = input.priceType;
    price.quantity = CostStructureRules::readNumber(input.quantity);
    price.unitPrice = *unitPrice;
    if (price.quantity)
        price.totalPrice = *price.quantity * *unitPrice;
    price.currency = m_currency;
    // Kept in UTC: 00:30 on 5 March, one hour ahead of UTC, becomes 23:30 on 4 March, so a reader
    // must convert back to get the day typed.
    price.priceDate = input.priceDate.toUtc();
    price.sourceSystem = m_system;
    price.sourceCode = row.text(QStringLiteral("display_code"));
    return price;
}

void CostStructurePageState::savePrice(const CostPriceInput& input)
{
    QString refusal;
    const std::optional<HistoricalCostPrice> price = priceOf(input, &refusal);
    if (!price) {
        snack(refusal);
        return;
    }
    ZarnAsync::run(
        this, [price = *price] { CostControllingRepository(ZarnDatabase::instance()).savePrice(price); },
        [this] { reload(); }, [this](std::exception_ptr error) { failed(QStringLiteral("Preis speichern"), error); });
}

// Refuses before the dialog opens when there is nothing to fix. The proposed code counts on from
// the snapshots last read: with 3 of them revisionCode() is asked for number 4.
void CostStructurePageState::fixCalculation()
{
    if (m_read.estimatePrices == 0) {
        snack(QStringLiteral("Noch keine Kalkulationspreise vorhanden. Speichere zuerst Positionen mit Preisart "
                             "„Kalkulation“."));
        return;
    }
    if (!m_host)
        return;
    const QString code = CostStructureRules::revisionCode(m_read.snapshots.size() + 1);
    m_host->confirmFixing(
        code, m_read.estimatePrices,
        [self = QPointer<CostStructurePageState>(this), code](std::optional<QString> note) {
            if (!self || !note)
                return;
            ZarnAsync::run(
                self.data(),
                [projectId = self->m_project.id, note = note->trimmed(), code] {
                    return CostControllingRepository(ZarnDatabase::instance())
                        .fixCalculationSnapshot(note, projectId, QStringLiteral("Kalkulationsstand ") + code);
                },
                [self](ZarnRow fixed) {
                    // The message waits for the reload, so the page already holds the new data
                    // when it appears. It quotes revision_code from the returned row, not the code
                    // proposed in the dialog.
                    self->afterReload([self, fixed] {
                        self->snack(fixed.text(QStringLiteral("revision_code")) +
                                    QStringLiteral(" wurde festgeschrieben · ") +
                                    QString::number(fixed.int64(QStringLiteral("item_count"))) +
                                    QStringLiteral(" Positionen · ") +
                                    ZarnFormat::money(fixed.real(QStringLiteral("total_amount"))));
                    });
                },
                [self](std::exception_ptr error) { self->failed(QStringLiteral("Kalkulation festschreiben"), error); });
        });
}

// Reloads first so that the dialog gets the snapshots stored now. If the state is gone when a
// tender is asked for, done is still answered, with false.
void CostStructurePageState::showSnapshots()
{
    afterReload([this] {
        if (m_host)
            m_host->showSnapshots(m_read.snapshots, [self = QPointer<CostStructurePageState>(this)](
                                                        const QString& id, std::function<void(bool)> done) {
                if (self)
                    self->createTender(id, std::move(done));
                else if (done)
                    done(false);
            });
    });
}

// m_creating holds the ids under way, so a repeated click starts no second tender from the same
// snapshot; the repeat returns without calling done.
void CostStructurePageState::createTender(const QString& snapshotId, std::function<void(bool)> done)
{
    if (m_creating.contains(snapshotId))
        return;
    m_creating.insert(snapshotId);
    ZarnAsync::run(
        this,
        [projectId = m_project.id, snapshotId] {
            return CostControllingRepository(ZarnDatabase::instance()).createAvaFromSnapshot(projectId, snapshotId);
        },
        [this, snapshotId, done](ZarnRow tender) {
            // Removing the id on success and on failure allows another try. m_closed is not tested
            // here, because done needs its answer in any case; snack() and failed() test it
            // themselves.
            m_creating.remove(snapshotId);
            if (done)
                done(true);
            snack(tender.text(QStringLiteral("tender_code")) + QStringLiteral(" wurde aus ") +
                  tender.text(QStringLiteral("source_revision")) + QStringLiteral(" erstellt · ") +
                  QString::number(tender.int64(QStringLiteral("item_count"))) + QStringLiteral(" Positionen."));
        },
        [this, snapshotId, done](std::exception_ptr error) {
            m_creating.remove(snapshotId);
            if (done)
                done(false);
            failed(QStringLiteral("An AVA"), error);
        });
}
