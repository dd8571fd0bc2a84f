// The AVA page state's award and contract flows: the refusal of a second award on a contracted
// tender, the confirmations, the store's transactions and the messages after them.
#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_state.h"

#include <QPointer>

namespace {

constexpr int storedMessageMs = 4000;

void finishFlow(const std::function<void()>& done)
{
    if (done)
        done();
}

AvaQuestion questionOf(const AvaPageRules::AvaQuestionText& text)
{
    AvaQuestion asked;
    asked.title = text.title;
    asked.text = text.text;
    asked.confirmLabel = text.confirm;
    return asked;
}

// The failure in red under `action`: "<Aktion> fehlgeschlagen: <Meldung>".
void reportInRed(AvaPageState* state, const QString& action, std::exception_ptr error)
{
    AvaPageHost* host = state->host();
    ZarnFailure::report(action, error, [host](const QString& text) {
        if (host)
            host->errorSnack(text);
    });
}

// Runs `store` on the database worker; afterwards the counter rises and `stored` shows for 4 s,
// or the failure is reported in red under `action`. `done` runs either way.
void storeThenReload(AvaPageState* state, const QString& action, const QString& stored,
                     std::function<QString(CostControllingRepository&)> store, std::function<void()> done)
{
    const QPointer<AvaPageState> self(state);
    ZarnAsync::run(
        state,
        [store = std::move(store)] {
            CostControllingRepository costs(ZarnDatabase::instance());
            return store(costs);
        },
        [self, stored, done](QString) {
            self->raiseReload();
            if (AvaPageHost* host = self->host())
                host->snackFor(stored, storedMessageMs);
            finishFlow(done);
        },
        [self, action, done](std::exception_ptr error) {
            reportInRed(self, action, error);
            finishFlow(done);
        });
}

} // namespace

void AvaPageState::awardOffer(const ZarnRow& offer, std::function<void()> done)
{
    const QString offerId = offer.text(QStringLiteral("id"));
    const QString tenderId = offer.text(QStringLiteral("tender_id"));
    const QPointer<AvaPageState> self(this);
    const auto confirmed = [self, offerId, done](bool yes) {
        if (!self || !yes)
            return finishFlow(done);
        storeThenReload(
            self, QStringLiteral("Vergabe"), AvaPageRules::awardStored,
            [offerId](CostControllingRepository& costs) { return costs.awardAvaOffer(offerId); }, done);
    };
    // Whether the tender's current award already has a contract: then nothing is asked or stored.
    ZarnAsync::run(
        this,
        [tenderId, projectId = m_project.id] {
            CostControllingRepository costs(ZarnDatabase::instance());
            const std::optional<ZarnRow> award = costs.avaAwardForTender(tenderId);
            return award && AvaPageRules::awardHasContract(*award, costs.avaContracts(projectId));
        },
        [self, offer, confirmed, done](bool contracted) {
            AvaPageHost* host = self->host();
            if (contracted) {
                if (host)
                    host->errorSnack(AvaPageRules::awardRefusal);
                return finishFlow(done);
            }
            if (!host)
                return finishFlow(done);
            host->ask(questionOf(AvaPageRules::awardQuestion(offer)), confirmed);
        },
        [self, done](std::exception_ptr error) {
            reportInRed(self, QStringLiteral("Vergabe"), error);
            finishFlow(done);
        });
}

void AvaPageState::createContractFromAward(const ZarnRow& award, std::function<void()> done)
{
    if (!m_host)
        return finishFlow(done);
    const QString awardId = award.text(QStringLiteral("id"));
    const QPointer<AvaPageState> self(this);
    m_host->ask(questionOf(AvaPageRules::contractQuestion(award)), [self, awardId, done](bool yes) {
        if (!self || !yes)
            return finishFlow(done);
        storeThenReload(
            self, QStringLiteral("Auftrag erstellen"), AvaPageRules::contractStored,
            [awardId](CostControllingRepository& costs) { return costs.createContractFromAward(awardId); }, done);
    });
}
