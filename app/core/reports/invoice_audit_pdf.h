#pragma once

#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class CostControllingRepository;
class ZarnDatabase;

// What one protocol prints: the protocol data of the invoice, the findings of its chain check
// and the currency of its amounts.
struct InvoiceAuditProtocol {
    ZarnRow data;
    QStringList findings;
    int approvals = 0;
    QString currency = QStringLiteral("EUR");
};

// The invoice audit protocol ("Rechnungsprüfprotokoll") as PDF: the figures, deductions,
// payments, credit notes, snapshots and audit trail of one invoice, checked against its hash
// chain. Every protocol is a new file in "invoice_protocols" of the data folder and an audit
// event of the invoice. Plain code without widgets.
class InvoiceAuditPdfService {
public:
    InvoiceAuditPdfService(CostControllingRepository& repository, ZarnDatabase& database)
        : repository(repository), database(database)
    {
    }

    // The protocol written on the database worker; done gets the file's path, failed the
    // German message ("Rechnung wurde nicht gefunden.", a write error).
    void generate(QObject* context, const QString& invoiceId, std::function<void(const QString&)> done,
                  std::function<void(const QString&)> failed);
    // The same, synchronous (on the worker, in tools and tests): the path. Throws ZarnError; a
    // missing invoice leaves no folder, file or event, a failed write no event.
    QString generateNow(const QString& invoiceId);

    // The protocol's data, chain findings and the project's currency ("EUR" without one).
    InvoiceAuditProtocol load(const QString& invoiceId);
    // The PDF bytes of a loaded protocol. Throws ZarnError when it cannot be rendered.
    static QByteArray render(const InvoiceAuditProtocol& protocol);
    // "Rechnungspruefprotokoll_<key>_<yyyyMMdd>_<HHmmss>_<mmm>.pdf" at the UTC time; the key is
    // the number (else the code) with every character but A–Z, a–z, 0–9, ".", "_", "-" as "_".
    static QString fileName(const ZarnRow& invoice, const ZarnDateTime& now);
    // The path in the folder that names no existing file: "_2", "_3" … before ".pdf".
    static QString freePath(const QString& folder, const QString& fileName);

    // The label tables and formats of the protocol.
    static QString statusLabel(const QString& status);
    static QString eventLabel(const QString& type);
    static QString snapshotTypeLabel(const QString& type);
    static QString basisLabel(const QString& basis);
    static QString money(const QVariant& value, const QString& currency);
    // Day, month and year in local time, "-" when absent or unreadable; with the time "HH:mm".
    static QString date(const QVariant& value, bool withTime = false);
    // Integers without decimals, real numbers with at least one ("19.0", "8.1").
    static QString plain(const QVariant& value);

    CostControllingRepository& repository;
    ZarnDatabase& database;
};
