#pragma once

#include "core/data/zarn_executor.h"
#include "core/fees/fee_calculator.h"
#include "core/util/zarn_time.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class ZarnDatabase;

enum class FeeAgreementStatus { draft, offered, accepted, declined, closed };

struct FeeAgreementStatusLabel {
    static QString name(FeeAgreementStatus status);
    static QString label(FeeAgreementStatus status);
    static QColor color(FeeAgreementStatus status);
    // "FeeAgreementStatus.draft".
    static QString text(FeeAgreementStatus status);
    // The status of exactly that name; anything else, null too, is draft.
    static FeeAgreementStatus parse(const QVariant& value);
};

enum class FeeInvoiceKind { akonto, time, finalInvoice };

struct FeeInvoiceKindLabel {
    static QString name(FeeInvoiceKind kind);
    static QString label(FeeInvoiceKind kind);
    // "FeeInvoiceKind.akonto".
    static QString text(FeeInvoiceKind kind);
    // The kind of exactly that name; anything else, null too, is akonto.
    static FeeInvoiceKind parse(const QVariant& value);
};

// One fee offer and, once accepted, one commission.
struct FeeAgreement {
    QString id;
    QString projectId;
    QString code;
    QString title;
    QString clientName;
    QString clientStreet;
    QString clientZipCity;
    QString clientCountry;
    QString clientEmail;
    FeeMethod method = FeeMethod::time;
    FeeParameters parameters;
    QList<FeePhase> phases;
    FeeAgreementStatus status = FeeAgreementStatus::draft;
    double vatPercent = 0;
    QString currency = QStringLiteral("CHF");
    double netAmount = 0;
    ZarnDateTime offerDate;
    std::optional<ZarnDateTime> validUntil;
    int paymentDays = 30;

    // A value of the wrong kind, or JSON that does not decode, fails the read with a ZarnError.
    static FeeAgreement fromRow(const ZarnRow& row);
    // The VAT of the net fee, to cents.
    double vat() const;
};

// The project's sums from cost controlling, proposed as the construction cost.
struct FeeCostBase {
    double budget = 0;
    double calculation = 0;
};

// Fee agreements of a project with their time entries and fee invoices. Synchronous and
// throwing: screens call it through ZarnAsync. Refusals are ZarnErrors with the sentence to show.
class FeeRepository {
public:
    // On the shared database service.
    FeeRepository();
    explicit FeeRepository(ZarnDatabase& database) : m_database(database) {}

    // Creates the three fee tables and the invoice index when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    QList<FeeAgreement> agreements(const QString& projectId);
    std::optional<FeeAgreement> agreement(const QString& id);

    // Calculates and writes the agreement; returns its id. Code, status, net amount and offer date
    // are the store's. Without an id it is new: numbered "HA-01", "HA-02" … and a draft. With one,
    // the stored code, status, project, creation and acceptance stay; an id no longer stored
    // writes nothing and is still returned.
    QString saveAgreement(const FeeAgreement& agreement);
    // Refused while an invoice of the agreement is sent, paid or cancelled; otherwise the
    // agreement goes with its time entries and draft invoices.
    void deleteAgreement(const QString& id);
    FeeCostBase costBaseSuggestion(const QString& projectId);
    ZarnRows timeEntries(const QString& agreementId, bool openOnly = false);
    // Both filters optional; with agreement code and title, client, project number and name.
    ZarnRows invoices(const std::optional<QString>& agreementId = {}, const std::optional<QString>& projectId = {});
    // As invoices(), with the client's address and e-mail.
    std::optional<ZarnRow> invoice(const QString& id);

    QString addTime(const QString& agreementId, const QDate& workDate, const QString& note, const QString& person,
                    const QString& phaseCode, double hours, double km, double rate);
    // A billed entry is refused; an unknown id is no error.
    void deleteTime(const QString& id);
    QString createProgressInvoice(const QString& agreementId, bool finalInvoice, const FeeProgress& progress);
    QString createTimeInvoice(const QString& agreementId);

    static double previousNet(ZarnExecutor& tx, const QString& agreementId);
    // The year's largest all-digit sequence + 1, at least three digits: RE-2026-001.
    static QString nextInvoiceNo(ZarnExecutor& tx, const QDate& date);
    static QString insertInvoice(ZarnExecutor& tx, const FeeAgreement& agreement, const ZarnDateTime& date,
                                 FeeInvoiceKind kind, const FeeProgress& progress, const ZarnDecimal& earnedNet,
                                 const ZarnDecimal& net, const ZarnDecimal& previous);

    void setStatus(const QString& agreementId, FeeAgreementStatus status);
    void setReference(const QString& invoiceId, const QString& reference);
    void setPdfPath(const QString& invoiceId, const QString& path);
    // Only a draft becomes sent; any other status stays without error.
    void markSent(const QString& invoiceId);
    // A blank reason is refused; a paid invoice is refused; otherwise cancelled with the note
    // "Storniert: <reason>" and its time entries open again, in one transaction. An unknown id
    // does nothing.
    void cancelInvoice(const QString& invoiceId, const QString& reason);
    // Paid in full today (paid_at the local day, paid_amount the gross); a cancelled invoice is
    // refused. Read and write in one transaction, so a cancellation in between is never
    // overwritten. An unknown id does nothing.
    void markPaid(const QString& invoiceId);
    // Sets each invoice's export mark to the time of its own update, one statement an invoice in
    // the given order and no transaction; an unknown id changes nothing.
    void markExported(const QStringList& invoiceIds);

private:
    ZarnDatabase& m_database;
};
