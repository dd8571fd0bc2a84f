#pragma once

#include "core/ava/invoice_calculation.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"

#include <QCryptographicHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <mutex>

// The repository's private steps for tests, the bench and the probe: taking a snapshot and
// appending an event on a given executor.
struct CostControllingRepositoryTestAccess {
    static QString createInvoiceSnapshot(CostControllingRepository& repository, ZarnExecutor& executor,
                                         const QString& invoiceId, const QString& snapshotType)
    {
        return repository.createInvoiceSnapshot(executor, invoiceId, snapshotType);
    }
    static void appendInvoiceAudit(CostControllingRepository& repository, ZarnExecutor& executor,
                                   const QString& invoiceId, const QString& eventType, const QString& description,
                                   const ordered_json& details, const std::optional<QString>& fromStatus = {},
                                   const std::optional<QString>& toStatus = {})
    {
        repository.appendInvoiceAudit(executor, invoiceId, eventType, description, details,
                                      {.fromStatus = fromStatus, .toStatus = toStatus});
    }
};

// Tendering and execution rows for cost controlling: master items, a contract chain (tender,
// bidder, offer, award, contract), items on it, change orders, dayworks, invoices, credit
// notes and hand-kept values. Plain SQL with every required column, for tests, the bench and
// the probe alike.
class CostFixture {
public:
    struct Item {
        QString id;
        QString name;
        QString dinCode = {};
        QString dinTitle = {};
    };
    struct Chain {
        QString tenderId;
        QString awardId;
        QString contractId;
    };

    CostFixture(ZarnDatabase& database, QString projectId) : m_database(database), m_project(std::move(projectId)) {}

    // The project row when it is missing.
    void project(const QString& number = QStringLiteral("24-001"), const QString& name = QStringLiteral("Projekt"))
    {
        db().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, "
                                    "updated_at) VALUES (?, ?, ?, 0, ?, ?)"),
                     {m_project, number, name, now(), now()});
    }

    static void importItems(ZarnDatabase& database, const QList<Item>& items)
    {
        ordered_json list = ordered_json::array();
        for (const Item& item : items) {
            list.push_back({{"zarnId", item.id.toStdString()},
                            {"name", item.name.toStdString()},
                            {"level", 2},
                            {"dinCode", item.dinCode.toStdString()},
                            {"dinTitle", item.dinTitle.toStdString()}});
        }
        CostControllingRepository(database).importMasterClassification(list);
    }

    Chain contract(const QString& status = QStringLiteral("active"),
                   const QString& bidder = QStringLiteral("Muster Bau AG"), double totalAmount = 0)
    {
        Chain chain;
        const QString snapshot = next("snap");
        db().execute(QStringLiteral("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, "
                                    "status, fixed_at) VALUES (?, ?, (SELECT COALESCE(MAX(revision_no), 1000) + 1 "
                                    "FROM calculation_snapshots WHERE project_id = ?), ?, 'draft', ?)"),
                     {snapshot, m_project, m_project, snapshot, now()});
        chain.tenderId = next("tender");
        db().execute(QStringLiteral("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, "
                                    "created_at) VALUES (?, ?, ?, ?, ?)"),
                     {chain.tenderId, m_project, snapshot, chain.tenderId, now()});
        const QString bidderId = next("bidder");
        db().execute(QStringLiteral("INSERT INTO ava_bidders (id, project_id, name, created_at) VALUES (?, ?, ?, ?)"),
                     {bidderId, m_project, bidder, now()});
        const QString offer = next("offer");
        db().execute(QStringLiteral("INSERT INTO ava_offers (id, tender_id, bidder_id, created_at, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {offer, chain.tenderId, bidderId, now(), now()});
        chain.awardId = next("award");
        db().execute(QStringLiteral("INSERT INTO ava_awards (id, tender_id, offer_id, bidder_id, award_code, "
                                    "awarded_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     {chain.awardId, chain.tenderId, offer, bidderId, chain.awardId, now()});
        chain.contractId = next("contract");
        db().execute(QStringLiteral("INSERT INTO ava_contracts (id, project_id, tender_id, award_id, bidder_id, "
                                    "contract_code, status, total_amount, contract_date, created_at, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {chain.contractId, m_project, chain.tenderId, chain.awardId, bidderId, code("AU", "ava_contracts"),
                      status, totalAmount, now(), now(), now()});
        return chain;
    }

    // An LV position of the chain's tender; a null total leaves calculation_total at its default.
    QString lvPosition(const Chain& chain, const QString& zarnId, double total,
                       const QString& kind = QStringLiteral("normal"))
    {
        const QString id = next("lv");
        db().execute(QStringLiteral("INSERT INTO ava_lv_nodes (id, tender_id, zarn_id, node_type, calculation_total, "
                                    "position_kind, created_at, updated_at) VALUES (?, ?, ?, 'position', ?, ?, ?, ?)"),
                     {id, chain.tenderId, zarnId, total, kind, now(), now()});
        return id;
    }

    // An award item and the contract item on it.
    void contractItem(const Chain& chain, const QString& zarnId, double total, double awardTotal = 0)
    {
        const QString node = lvPosition(chain, zarnId, 0);
        const QString awardItem = next("award-item");
        db().execute(QStringLiteral("INSERT INTO ava_award_items (id, award_id, lv_node_id, zarn_id, total_price) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {awardItem, chain.awardId, node, zarnId, awardTotal});
        db().execute(QStringLiteral("INSERT INTO ava_contract_items (id, contract_id, award_item_id, lv_node_id, "
                                    "zarn_id, total_price) VALUES (?, ?, ?, ?, ?, ?)"),
                     {next("contract-item"), chain.contractId, awardItem, node, zarnId, total});
    }

    QString changeOrder(const Chain& chain, const QString& status, const QString& zarnId, double amount,
                        const QString& title = QStringLiteral("Nachtrag"))
    {
        const QString id = next("change");
        db().execute(
            QStringLiteral("INSERT INTO ava_change_orders (id, project_id, contract_id, code, title, status, "
                           "amount, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, m_project, chain.contractId, code("NT", "ava_change_orders"), title, status, amount, now(), now()});
        db().execute(QStringLiteral("INSERT INTO ava_change_order_items (id, change_order_id, zarn_id, amount) "
                                    "VALUES (?, ?, ?, ?)"),
                     {next("change-item"), id, zarnId, amount});
        return id;
    }

    QString daywork(const Chain& chain, const QString& status, const QString& zarnId, double amount)
    {
        const QString id = next("daywork");
        db().execute(
            QStringLiteral("INSERT INTO ava_dayworks (id, project_id, contract_id, code, title, work_date, "
                           "status, amount, created_at, updated_at) VALUES (?, ?, ?, ?, 'Regie', ?, ?, ?, ?, ?)"),
            {id, m_project, chain.contractId, code("RG", "ava_dayworks"), now(), status, amount, now(), now()});
        db().execute(QStringLiteral("INSERT INTO ava_daywork_items (id, daywork_id, zarn_id, amount) "
                                    "VALUES (?, ?, ?, ?)"),
                     {next("daywork-item"), id, zarnId, amount});
        return id;
    }

    // An invoice with one item (on no cost position for an empty id); `values` sets further
    // columns (payable_gross, paid_amount, …).
    QString invoice(const Chain& chain, const QString& status, const QString& zarnId, double itemAmount,
                    QVariantMap values = {})
    {
        const QString id = next("invoice");
        values.insert(QStringLiteral("id"), id);
        values.insert(QStringLiteral("project_id"), m_project);
        values.insert(QStringLiteral("contract_id"), chain.contractId);
        values.insert(QStringLiteral("code"), code("RE", "ava_invoices"));
        values.insert(QStringLiteral("status"), status);
        if (!values.contains(QStringLiteral("title")))
            values.insert(QStringLiteral("title"), QStringLiteral("Rechnung"));
        if (!values.contains(QStringLiteral("invoice_date")))
            values.insert(QStringLiteral("invoice_date"), QStringLiteral("2026-02-20T00:00:00"));
        if (!values.contains(QStringLiteral("amount")))
            values.insert(QStringLiteral("amount"), itemAmount);
        values.insert(QStringLiteral("created_at"), now());
        values.insert(QStringLiteral("updated_at"), now());
        db().insert(QStringLiteral("ava_invoices"), values);
        db().execute(QStringLiteral("INSERT INTO ava_invoice_items (id, invoice_id, zarn_id, amount) "
                                    "VALUES (?, ?, ?, ?)"),
                     {next("invoice-item"), id, zarnId.isEmpty() ? QVariant() : QVariant(zarnId), itemAmount});
        return id;
    }

    // The approved decisions of stages 1 to `upToStage` of the invoice's approval, each by
    // another person, as the controlling workflow records them.
    void approvals(const QString& invoiceId, int upToStage = 3)
    {
        for (int stage = 1; stage <= upToStage; ++stage)
            db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                        "decided_at) VALUES (?, ?, ?, 'approved', ?, ?)"),
                         {next("approval"), invoiceId, stage, QStringLiteral("Prüfer %1").arg(stage), now()});
    }

    // A further item of an invoice.
    void invoiceItem(const QString& invoiceId, const QString& zarnId, double amount)
    {
        db().execute(QStringLiteral("INSERT INTO ava_invoice_items (id, invoice_id, zarn_id, amount) "
                                    "VALUES (?, ?, ?, ?)"),
                     {next("invoice-item"), invoiceId, zarnId, amount});
    }

    // An invoice of a contract whose performance is `net` at `vatPct`, its figures computed as the
    // review computes them, with no earlier invoices taken off.
    QString reviewedInvoice(const Chain& chain, const QString& status, const QString& zarnId, double net, double vatPct)
    {
        InvoiceCalculationInput input;
        input.performanceNet = net;
        input.vatPct = vatPct;
        const InvoiceCalculationResult result = InvoiceCalculator::calculate(input);
        return invoice(chain, status, zarnId, result.currentNet,
                       {{QStringLiteral("performance_net"), net},
                        {QStringLiteral("vat_pct"), vatPct},
                        {QStringLiteral("vat_amount"), result.vatAmount},
                        {QStringLiteral("approved_net"), result.currentNet},
                        {QStringLiteral("gross_amount"), result.grossAmount},
                        {QStringLiteral("payable_gross"), result.payableGross}});
    }

    // A review of `performance` net at 20 % VAT as the review form saves it, without discount,
    // skonto or deductions.
    static AvaInvoiceAccounting review(double performance)
    {
        AvaInvoiceAccounting values;
        values.invoiceNo = QStringLiteral("AR-7");
        values.invoiceType = QStringLiteral("Teilrechnung");
        values.invoiceDate = ZarnDateTime::local(2026, 3, 1);
        values.performanceNet = performance;
        values.vatPct = 20;
        return values;
    }

    // Runs `job` for each of `writers` writers at once: the first on the database worker, the
    // others on task threads, as the UI flow and a background job would. Waits for all of them;
    // the messages of the calls that failed.
    static QStringList runConcurrently(int writers, const std::function<void(int number)>& job)
    {
        auto failures = std::make_shared<std::pair<std::mutex, QStringList>>();
        const auto writer = [job, failures](int number) {
            try {
                job(number);
            } catch (const std::exception& e) {
                const std::lock_guard lock(failures->first);
                failures->second << QString::fromUtf8(e.what());
            }
        };
        QObject context;
        for (int number = 1; number <= writers; ++number) {
            if (number == 1)
                ZarnAsync::run(
                    &context, [writer, number] { writer(number); }, [] {}, [](std::exception_ptr) {});
            else
                ZarnTask::run(
                    nullptr, [writer, number] { writer(number); }, [] {});
        }
        ZarnAsync::waitForIdle();
        ZarnTask::waitForIdle();
        const std::lock_guard lock(failures->first);
        return failures->second;
    }

    // Appends `each` events to the invoice from each of `writers` writers at once; the messages
    // of the appends that failed.
    static QStringList appendAuditConcurrently(ZarnDatabase& database, const QString& invoiceId, int writers, int each)
    {
        QStringList failures;
        std::mutex mutex;
        const QStringList thrown = runConcurrently(writers, [&database, &invoiceId, &failures, &mutex,
                                                             each](int number) {
            CostControllingRepository repository(database);
            for (int i = 1; i <= each; ++i) {
                try {
                    repository.appendInvoiceAuditEvent(invoiceId, QStringLiteral("approval_stage"),
                                                       QStringLiteral("Schreiber %1, Eintrag %2").arg(number).arg(i),
                                                       {{"stage", i}, {"by", number}});
                } catch (const std::exception& e) {
                    const std::lock_guard lock(mutex);
                    failures << QString::fromUtf8(e.what());
                }
            }
        });
        return failures + thrown;
    }

    // One stored event checked against its columns alone: its number follows the one before,
    // its previous hash is the event hash before it, its own hash recomputes.
    struct AuditCheck {
        qint64 sequence = 0;
        bool sequenceOk = false;
        bool linkOk = false;
        bool hashOk = false;
    };
    static QList<AuditCheck> auditChecks(const ZarnRows& events)
    {
        QList<AuditCheck> checks;
        QString previous;
        qint64 expected = 1;
        for (const ZarnRow& event : events) {
            AuditCheck check;
            check.sequence = event.int64(QStringLiteral("sequence_no"));
            check.sequenceOk = check.sequence == expected;
            check.linkOk = event.text(QStringLiteral("previous_hash")) == previous;
            const QStringList parts{event.text(QStringLiteral("invoice_id")),
                                    QString::number(check.sequence),
                                    event.text(QStringLiteral("event_type")),
                                    event.optText(QStringLiteral("from_status")).value_or(QStringLiteral("null")),
                                    event.optText(QStringLiteral("to_status")).value_or(QStringLiteral("null")),
                                    event.text(QStringLiteral("description")),
                                    event.text(QStringLiteral("payload_json")),
                                    event.text(QStringLiteral("previous_hash")),
                                    event.text(QStringLiteral("created_at"))};
            const QString hash = QString::fromLatin1(
                QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256).toHex());
            check.hashOk = hash == event.text(QStringLiteral("event_hash"));
            checks.append(check);
            previous = event.text(QStringLiteral("event_hash"));
            expected = check.sequence + 1;
        }
        return checks;
    }

    // What is wrong with an invoice's audit chain, recomputed from the stored columns alone: gaps
    // in the numbering, links to another hash than the one before, hashes that do not match.
    // Empty for a sound chain.
    static QStringList auditChainFindings(const ZarnRows& events)
    {
        QStringList findings;
        qint64 expected = 1;
        for (const AuditCheck& check : auditChecks(events)) {
            if (!check.sequenceOk)
                findings << QStringLiteral("sequence %1 where %2 was due").arg(check.sequence).arg(expected);
            if (!check.linkOk)
                findings << QStringLiteral("sequence %1 links to a stale hash").arg(check.sequence);
            if (!check.hashOk)
                findings
                    << QStringLiteral("sequence %1 has a hash that does not match its columns").arg(check.sequence);
            expected = check.sequence + 1;
        }
        return findings;
    }

    // The answers of mixed writes on one invoice: rule refusals by message and everything else
    // that failed (a busy or locked database, a unique key, a lost write).
    struct MixedWrites {
        int operations = 0;
        QMap<QString, int> refusals;
        QStringList failures;
    };

    // Whether a message is one of the repository's rule refusals, an expected answer of a write
    // that the stored state no longer allows.
    static bool isRuleRefusal(const QString& message)
    {
        static const QStringList rules{
            QStringLiteral("Statuswechsel von "),
            QStringLiteral("Eine Rechnung muss vor der Zahlung freigegeben sein."),
            QStringLiteral("Freigegebene, bezahlte oder stornierte Rechnungen sind revisionssicher gesperrt."),
            QStringLiteral("Gutschriften sind nur für freigegebene Rechnungen möglich."),
            QStringLiteral("Die Gutschrift überschreitet den verbleibenden Rechnungsbetrag."),
            QStringLiteral("Freigabe nicht möglich: "),
        };
        for (const QString& rule : rules) {
            if (message.startsWith(rule))
                return true;
        }
        return false;
    }

    // `each` operations from each of `writers` writers at once on one released invoice, in turn:
    // status confirmations, partial payments of one more unit, accounting saves, credit notes of
    // one unit, document versions and audit appends.
    static MixedWrites mixedInvoiceWrites(ZarnDatabase& database, const QString& invoiceId, int writers, int each)
    {
        MixedWrites result;
        std::mutex mutex;
        // Made here: the writers only read them (local-time conversions are no thread's business).
        const MixedInputs inputs{review(1000), ZarnDateTime::local(2026, 4, 1)};
        const QStringList thrown = runConcurrently(writers, [&](int number) {
            CostControllingRepository repository(database);
            for (int i = 1; i <= each; ++i) {
                try {
                    mixedInvoiceWrite(database, repository, invoiceId, inputs, (number + i) % 6,
                                      QStringLiteral("%1-%2").arg(number).arg(i));
                    const std::lock_guard lock(mutex);
                    ++result.operations;
                } catch (const std::exception& e) {
                    const QString message = QString::fromUtf8(e.what());
                    const std::lock_guard lock(mutex);
                    ++result.operations;
                    if (isRuleRefusal(message))
                        ++result.refusals[message];
                    else
                        result.failures << message;
                }
            }
        });
        result.failures << thrown;
        return result;
    }

    void creditNote(const QString& invoiceId, const QString& status, double net, double gross)
    {
        const QString id = next("credit");
        db().execute(QStringLiteral("INSERT INTO ava_invoice_credit_notes (id, invoice_id, credit_no, credit_date, "
                                    "reason, net_amount, gross_amount, status, created_at) "
                                    "VALUES (?, ?, ?, ?, 'Minderleistung', ?, ?, ?, ?)"),
                     {id, invoiceId, id, now(), net, gross, status, now()});
    }

    // A hand-kept row of project_cost_control with the given columns.
    void kept(const QString& zarnId, QVariantMap values)
    {
        values.insert(QStringLiteral("project_id"), m_project);
        values.insert(QStringLiteral("zarn_id"), zarnId);
        values.insert(QStringLiteral("updated_at"), now());
        db().insert(QStringLiteral("project_cost_control"), values);
    }

    const QString& projectId() const { return m_project; }

private:
    struct MixedInputs {
        AvaInvoiceAccounting review;
        ZarnDateTime creditDate;
    };
    static void mixedInvoiceWrite(ZarnDatabase& database, CostControllingRepository& repository,
                                  const QString& invoiceId, const MixedInputs& inputs, int kind, const QString& tag)
    {
        const auto current = [&] {
            return database.database()
                .rawQuery(QStringLiteral("SELECT status, paid_amount FROM ava_invoices WHERE id = ?"), {invoiceId})
                .front();
        };
        switch (kind) {
        case 0:
            repository.updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId,
                                                current().text(QStringLiteral("status")));
            break;
        case 1:
            repository.updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId, QStringLiteral("partially_paid"),
                                                {.paidAmount = current().real(QStringLiteral("paid_amount")) + 1});
            break;
        case 2:
            repository.updateAvaInvoiceAccounting(invoiceId, inputs.review);
            break;
        case 3:
            repository.createAvaInvoiceCreditNote(inputs.creditDate, QStringLiteral("GS-%1").arg(tag), invoiceId,
                                                  QStringLiteral("Minderleistung"), 1);
            break;
        case 4:
            repository.addAvaInvoiceDocument(QStringLiteral("rechnung-%1.pdf").arg(tag),
                                             QStringLiteral("/belege/rechnung-%1.pdf").arg(tag), invoiceId);
            break;
        default:
            repository.appendInvoiceAuditEvent(invoiceId, QStringLiteral("approval_stage"),
                                               QStringLiteral("Freigabe %1").arg(tag), {{"stage", 3}});
        }
    }

    // Asked for each time: tests reopen the database between cases.
    ZarnConnection& db() { return m_database.database(); }
    static QString now() { return ZarnClock::nowUtc().toIso8601(); }
    // Unique across fixtures on one database too (the probe seeds again in every call).
    QString next(const char* prefix)
    {
        ++m_counter;
        return QStringLiteral("%1-%2-%3-%4").arg(QLatin1String(prefix), m_project, m_stamp).arg(m_counter);
    }
    QString code(const char* prefix, const char* table)
    {
        const qint64 count =
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE project_id = ?").arg(QLatin1String(table)),
                        {m_project})
                .toLongLong();
        return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(count + 1, 3, 10, QLatin1Char('0'));
    }

    ZarnDatabase& m_database;
    QString m_project;
    QString m_stamp = QString::number(ZarnIdFactory::uniqueMicros() % 1000000000);
    int m_counter = 0;
};
