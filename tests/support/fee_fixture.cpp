/*
 * Seeds a project and its fee agreements with direct inserts, so the stored figures are exactly
 * those written here and nothing is calculated on the way. The parameter sets and phases are built
 * first, then combined into a list of Seeded entries, and one loop turns each entry into a row.
 * Enums pass through their label classes and records through their own JSON conversion, which
 * keeps the columns in step with those types. The ids made for the list are handed back by
 * position.
 */
#include "support/fee_fixture.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/fees/fee_parameters.h"
#include "core/fees/fee_repository.h"
#include "core/util/zarn_clock.h"

namespace {

// Holds what differs between the agreements; values common to them are set in the insert loop. The
// entries are initialised by position, so a change in field order must be carried into the list in
// seed().
struct Seeded {
    QString id;
    QString code;
    QString title;
    FeeMethod method;
    FeeAgreementStatus status;
    FeeParameters parameters;
    QList<FeePhase> phases;
    // Written to net_amount as given. It has to be kept in line with the phases or the lump sum by
    // hand.
    double netAmount;
    double vatPercent;
    bool withClient;
};

} // namespace

FeeFixture::Ids FeeFixture::seed(ZarnDatabase& database, const QString& projectId)
{
    ZarnConnection& db = database.database();
    // Four seconds back in microseconds, so the stamps at 0, 1, 2 and 3 seconds after it all lie
    // in the past; the last is one second before the clock reading.
    const ZarnDateTime start = ZarnClock::nowUtc().addMicros(-4'000'000);
    // OR IGNORE keeps a project row that already exists, with its own number and name.
    db.execute(
        QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, "
                       "updated_at) VALUES (?, ?, ?, 0, ?, ?)"),
        {projectId, QStringLiteral("P-") + projectId, QStringLiteral("Projekt"), start.toIso8601(), start.toIso8601()});

    FeeParameters sia;
    sia.costBase = 1'500'000;
    sia.hourlyRate = 130;
    FeeParameters time;
    time.hourlyRate = 120;
    time.kmRate = 0.70;
    time.discountPercent = 10;
    time.expensesPercent = 5;
    FeeParameters lump;
    lump.lumpSum = 10'000;
    // The closing figures 9,000 and 21,000 add up to the 30,000 net amount of HA-01; change them
    // together.
    const QList<FeePhase> siaPhases{
        {QStringLiteral("31"), QStringLiteral("Vorprojekt"), 9, true, 0, 9'000},
        {QStringLiteral("32"), QStringLiteral("Bauprojekt"), 21, true, 0, 21'000},
    };
    // Called once per entry while the list is built, so the rows and the returned ids share the
    // same values.
    const auto id = [] { return QStringLiteral("fee-") + QString::number(ZarnIdFactory::uniqueMicros()); };
    const QList<Seeded> agreements{
        {id(), QStringLiteral("HA-01"), QStringLiteral("Bauleitung"), FeeMethod::costSia, FeeAgreementStatus::accepted,
         sia, siaPhases, 30'000, 8.1, true},
        {id(),
         QStringLiteral("HA-02"),
         QStringLiteral("Beratung nach Aufwand"),
         FeeMethod::time,
         FeeAgreementStatus::accepted,
         time,
         {},
         0,
         8.1,
         true},
        {id(),
         QStringLiteral("HA-03"),
         QStringLiteral("Pauschale Bauherrenberatung"),
         FeeMethod::lump,
         FeeAgreementStatus::draft,
         lump,
         {},
         10'000,
         8.1,
         true},
        {id(),
         QStringLiteral("HA-04"),
         QStringLiteral("Aufwand ohne Ansatz"),
         FeeMethod::time,
         FeeAgreementStatus::draft,
         FeeParameters(),
         {},
         0,
         0,
         false},
    };
    for (qsizetype k = 0; k < agreements.size(); ++k) {
        const Seeded& a = agreements[k];
        // The index sets the spacing: HA-03 has k = 2 and is stamped two seconds after `start`.
        // The same stamp serves as offer, creation and update time, so reordering the list also
        // changes which agreement is newest.
        const QString stamp = start.addMicros(qint64(k) * 1'000'000).toIso8601();
        QVariantMap row{{QStringLiteral("id"), a.id},
                        {QStringLiteral("project_id"), projectId},
                        {QStringLiteral("code"), a.code},
                        {QStringLiteral("title"), a.title},
                        {QStringLiteral("method"), FeeMethodLabel::name(a.method)},
                        {QStringLiteral("parameters_json"), ZarnJson::writeString(a.parameters.toJson())},
                        {QStringLiteral("phases_json"), ZarnJson::writeString(FeePhase::listToJson(a.phases))},
                        {QStringLiteral("status"), FeeAgreementStatusLabel::name(a.status)},
                        {QStringLiteral("vat_percent"), a.vatPercent},
                        {QStringLiteral("currency"), QStringLiteral("CHF")},
                        {QStringLiteral("net_amount"), a.netAmount},
                        {QStringLiteral("offer_date"), stamp},
                        {QStringLiteral("payment_days"), 30},
                        {QStringLiteral("created_at"), stamp},
                        {QStringLiteral("updated_at"), stamp}};
        // Drafts leave the column out, so it takes the table's default instead of a date.
        if (a.status == FeeAgreementStatus::accepted)
            row.insert(QStringLiteral("accepted_at"), stamp);
        // HA-04 is the one entry without a client, which covers an agreement whose client columns
        // were never filled.
        if (a.withClient) {
            row.insert(QStringLiteral("client_name"), QStringLiteral("Bauherr Müller"));
            row.insert(QStringLiteral("client_street"), QStringLiteral("Bahnhofstrasse 1"));
            row.insert(QStringLiteral("client_zip_city"), QStringLiteral("8001 Zürich"));
            row.insert(QStringLiteral("client_country"), QStringLiteral("Schweiz"));
            row.insert(QStringLiteral("client_email"), QStringLiteral("bauherr@example.ch"));
        }
        db.insert(QStringLiteral("fee_agreements"), row);
    }
    // Relies on the list order matching the members of Ids: sia, time, lump, plain. A new entry
    // placed in between would shift the ids without a compile error.
    return {agreements[0].id, agreements[1].id, agreements[2].id, agreements[3].id};
}
