// The AVA page state's offers stage: loading offers and items, recording an offer, editing a unit price and the
// discount, and reading an offer file through the LV editor.
#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_state.h"

#include <QPointer>
#include <QTimer>

namespace {

// Takes an empty `done` as well: calling an empty std::function would throw, so the paths below
// end through here instead of calling `done` themselves.
void ended(const std::function<void()>& done)
{
    if (done)
        done();
}

// The end of a store job: every list reloads after it, a failure is reported under `action`;
// `done` runs either way.
struct StoreEnd {
    // The flag carries no news: the jobs return true only to have a result to hand over, and the
    // handler ignores it.
    std::function<void(bool)> stored;
    std::function<void(std::exception_ptr)> failed;
};

// Both handlers hold the bare `state` pointer, so the state must still exist when either runs.
// Only success raises the reload; after a failure the lists stay as they are.
StoreEnd reloadAfter(AvaPageState* state, const QString& action, std::function<void()> done)
{
    return {[state, done](bool) {
                state->raiseReload();
                ended(done);
            },
            [state, action, done](std::exception_ptr error) {
                state->reportFailure(action, error);
                ended(done);
            }};
}

} // namespace

// Leaves the reload counter alone, so loads already under way still deliver their rows.
void AvaPageState::selectOffer(const QString& offerId)
{
    change(AvaChange::selection, [&] { m_selectedOfferId = offerId; });
}

// The rows reach `loaded` only while the reload counter is unchanged. After a reload neither
// callback runs, so the caller has to start a new load then instead of waiting for this one.
void AvaPageState::offers(QObject* receiver, const QString& tenderId, std::function<void(ZarnRows)> loaded,
                          std::function<void(std::exception_ptr)> failed)
{
    // Wrapped before the job starts, because whileCurrent notes the counter at this moment.
    CurrentRows current = whileCurrent(std::move(loaded), std::move(failed));
    ZarnAsync::run(
        receiver,
        [tenderId] { return CostControllingRepository(ZarnDatabase::instance()).avaOffersForTender(tenderId); },
        std::move(current.loaded), std::move(current.failed));
}

// Works as offers() does, for the positions of one offer. The job keeps its own copy of the id,
// since the caller's reference may be gone by the time it runs.
void AvaPageState::offerItems(QObject* receiver, const QString& offerId, std::function<void(ZarnRows)> loaded,
                              std::function<void(std::exception_ptr)> failed)
{
    CurrentRows current = whileCurrent(std::move(loaded), std::move(failed));
    ZarnAsync::run(
        receiver, [offerId] { return CostControllingRepository(ZarnDatabase::instance()).avaOfferItems(offerId); },
        std::move(current.loaded), std::move(current.failed));
}

// Runs in three steps: load the firm names, let the host ask for the bidder, then store through
// createOffer. `done` is handed from step to step and runs where the chain ends, be it a missing
// host, a cancelled question, a blank name, a stored offer or a failure.
void AvaPageState::createOfferDialog(const QString& tenderId, std::function<void()> done)
{
    const QPointer<AvaPageState> self(this);
    // Shared by both outcomes of the name load; after a failure it gets an empty list, so the
    // question is still put. The state and host are checked here because either may have gone
    // while the names were loading.
    const auto ask = [self, tenderId, done](const QStringList& names) {
        if (!self || !self->m_host)
            return ended(done);
        self->m_host->offerBidder(names, [self, tenderId, done](std::optional<QString> name) {
            if (self && name)
                self->createOffer(tenderId, *name, done);
            else
                ended(done);
        });
    };
    ZarnAsync::run(
        this,
        // The names offered for the bidder: the project's participants, then the directory's firms.
        [projectId = m_project.id] {
            // The repository is opened inside the job. A firm that is both a participant and in
            // the directory ends up in the list twice, first at its participant place.
            CompanyDirectoryRepository directory(ZarnDatabase::instance());
            QStringList names;
            for (const ProjectCompany& participant : directory.projectCompanies(projectId))
                names << participant.company.name;
            for (const Company& company : directory.companies())
                names << company.name;
            return names;
        },
        ask,
        // The Part's rule: a failed load offers no names and is not reported.
        [ask](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Firmennamen für den Bieter nicht geladen: ") + ErrorLog::describe(error));
            ask({});
        });
}

// A name of blanks only, such as "   ", trims to nothing and ends without storing an offer.
void AvaPageState::createOffer(const QString& tenderId, const QString& bidderName, std::function<void()> done)
{
    const QString name = bidderName.trimmed();
    if (name.isEmpty())
        return ended(done);
    ZarnAsync::run(
        this,
        [name, projectId = m_project.id, tenderId] {
            return CostControllingRepository(ZarnDatabase::instance()).createAvaOfferFromLv(name, projectId, tenderId);
        },
        [this, done](QString offerId) {
            // Selection and counter change together, so listeners get one signal and already find
            // the new offer selected. Raising the counter also discards a list load begun earlier,
            // which might lack the new offer.
            change(AvaChanges(AvaChange::selection) | AvaChange::reload, [&] {
                m_selectedOfferId = offerId;
                ++m_reloadCounter;
            });
            ended(done);
        },
        [this, done](std::exception_ptr error) {
            // This failure has its own wording and does not go through reportFailure. The log line
            // is written in any case, the message appears only with a host.
            const QString text = QStringLiteral("Angebot konnte nicht angelegt werden: ") + ZarnFailure::message(error);
            ErrorLog::info(text);
            if (m_host)
                m_host->snack(text);
            ended(done);
        });
}

void AvaPageState::editOfferItem(const ZarnRow& item, std::function<void()> done)
{
    if (!m_host)
        return ended(done);
    // The heading joins number and short text: "01.02" and "Beton" give "01.02 · Beton". The
    // present price is the starting value.
    const AvaNumberQuestion question{item.text(QStringLiteral("position_no")) + QStringLiteral(" · ") +
                                         item.text(QStringLiteral("short_text")),
                                     QStringLiteral("Angebots-EP"), item.text(QStringLiteral("unit")),
                                     AvaPageRules::offerNumberText(item.optReal(QStringLiteral("unit_price"))), 420};
    const QPointer<AvaPageState> self(this);
    m_host->offerNumber(question, [self, itemId = item.text(QStringLiteral("id")), done](std::optional<double> price) {
        // The test is for an answer, not for its value: a price of 0 is stored, and only a
        // cancelled question skips the store.
        if (self && price)
            self->setOfferItemPrice(itemId, *price, done);
        else
            ended(done);
    });
}

// `done` is moved into the end handlers and must not be used here afterwards.
void AvaPageState::setOfferItemPrice(const QString& itemId, double unitPrice, std::function<void()> done)
{
    StoreEnd end = reloadAfter(this, QStringLiteral("Angebots-EP speichern"), std::move(done));
    ZarnAsync::run(
        this,
        [itemId, unitPrice] {
            CostControllingRepository(ZarnDatabase::instance()).updateAvaOfferItemPrice(itemId, unitPrice);
            return true;
        },
        std::move(end.stored), std::move(end.failed));
}

// The same path as editOfferItem, for the offer as a whole. The number goes on unscaled in
// percent: an answer of 5 is stored as 5, not as 0.05.
void AvaPageState::editOfferDiscount(const ZarnRow& offer, std::function<void()> done)
{
    if (!m_host)
        return ended(done);
    const AvaNumberQuestion question{QStringLiteral("Nachlass · ") + offer.text(QStringLiteral("bidder_name")),
                                     QStringLiteral("Nachlass"), QStringLiteral("%"),
                                     AvaPageRules::offerNumberText(offer.optReal(QStringLiteral("discount_pct"))), 360};
    // The answer may come after the page has closed, so the state is held through a QPointer and
    // checked first.
    const QPointer<AvaPageState> self(this);
    m_host->offerNumber(question,
                        [self, offerId = offer.text(QStringLiteral("id")), done](std::optional<double> percent) {
                            if (self && percent)
                                self->setOfferDiscount(offerId, *percent, done);
                            else
                                ended(done);
                        });
}

void AvaPageState::setOfferDiscount(const QString& offerId, double percent, std::function<void()> done)
{
    StoreEnd end = reloadAfter(this, QStringLiteral("Nachlass speichern"), std::move(done));
    ZarnAsync::run(
        this,
        [offerId, percent] {
            CostControllingRepository(ZarnDatabase::instance()).updateAvaOfferDiscount(offerId, percent);
            return true;
        },
        std::move(end.stored), std::move(end.failed));
}

// Reads no file itself. It loads the tender, opens it at the LV stage and leaves the action
// "offer" for the editor to find.
void AvaPageState::importOffer(const ZarnRow& listed)
{
    const QString tenderId = listed.text(QStringLiteral("id"));
    ZarnAsync::run(
        this, [tenderId] { return CostControllingRepository(ZarnDatabase::instance()).avaTender(tenderId); },
        [this, listed](std::optional<ZarnRow> stored) {
            // Stage, action and tender are all set before the signal goes out, because an editor
            // built in answer to it reads them at once.
            change(AvaChanges(AvaChange::stage) | AvaChange::openLv, [&] {
                m_stage = AvaPageRules::lvStage;
                m_editorAction = QStringLiteral("offer");
                m_openTender = AvaPageRules::mergedTender(listed, stored);
            });
            // The editor built in this change has taken the action; a later opening starts no import.
            QTimer::singleShot(0, this, [this] { m_editorAction.reset(); });
        },
        [this](std::exception_ptr error) { reportFailure(QStringLiteral("Angebot einlesen"), error); });
}
