#pragma once

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"

#include <QString>
#include <QVariantMap>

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
                   const QString& bidder = QStringLiteral("Muster Bau AG"))
    {
        Chain chain;
        const QString snapshot = next("snap");
        db().execute(QStringLiteral("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, "
                                    "status, fixed_at) VALUES (?, ?, ?, ?, 'draft', ?)"),
                     {snapshot, m_project, m_counter + 1000, snapshot, now()});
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
        m_contractNo += 1;
        db().execute(QStringLiteral("INSERT INTO ava_contracts (id, project_id, tender_id, award_id, bidder_id, "
                                    "contract_code, status, contract_date, created_at, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {chain.contractId, m_project, chain.tenderId, chain.awardId, bidderId,
                      QStringLiteral("AU-%1").arg(m_contractNo, 3, 10, QLatin1Char('0')), status, now(), now(), now()});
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

    // An invoice with one item; `values` sets further columns (payable_gross, paid_amount, …).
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
                     {next("invoice-item"), id, zarnId, itemAmount});
        return id;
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
    // Asked for each time: tests reopen the database between cases.
    ZarnConnection& db() { return m_database.database(); }
    static QString now() { return ZarnClock::nowUtc().toIso8601(); }
    QString next(const char* prefix)
    {
        ++m_counter;
        return QStringLiteral("%1-%2-%3").arg(QLatin1String(prefix), m_project).arg(m_counter);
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
    int m_counter = 0;
    int m_contractNo = 0;
};
