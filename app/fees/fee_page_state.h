#pragma once

#include "core/data/zarn_row.h"
#include "core/domain/company_profile.h"
#include "core/fees/fee_billing.h"
#include "core/fees/fee_documents.h"
#include "core/fees/fee_repository.h"
#include "core/ui/app_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

// What the fee page's state asks of its screen: whether it is still shown, snacks, the send
// question and opening files. The page implements it with its widgets; tests and the probe with
// a script.
class FeePageHost {
public:
    virtual ~FeePageHost() = default;

    // False once the page is closed: late roads stop before their dialogs.
    virtual bool shown() const = 0;
    // A snack bar that does not persist; with `error` on the red background.
    virtual void snack(const QString& text, bool error) = 0;
    // The send question: true makes an e-mail draft, false opens the PDF, none was closed.
    virtual std::optional<bool> askSend(const QString& title, const QString& path, const QString& email) = 0;
    // The cancellation reason: the trimmed text, none when cancelled or left empty.
    virtual std::optional<QString> askText() = 0;
    // Opens the file in its default program (a failure is only logged).
    virtual void open(const QString& path) = 0;
    // The state's records or its loading changed: the page rebuilds.
    virtual void changed() = 0;
};

// The fee page without widgets: the project's agreements, invoices, the agreement of the time
// tab with its entries and the firm's profile, replaced as a whole by each load; the current tab;
// the offer and invoice document roads. Store calls go through ZarnAsync, PDF and file work
// through ZarnTask with copies; nothing is delivered once the state is gone.
class ZARN_APP_EXPORT FeePageState : public QObject {
    Q_OBJECT
public:
    static inline const QString agreementsTab = QStringLiteral("Honorare");
    static inline const QString timeTab = QStringLiteral("Stunden & km");
    static inline const QString invoicesTab = QStringLiteral("Rechnungen");
    static inline const QString accountingTab = QStringLiteral("Buchhaltung");
    static const QStringList& tabs();

    FeePageState(FeeProject project, FeePageHost& host, QString tab = agreementsTab, QObject* parent = nullptr);

    const FeeProject& project() const { return m_project; }
    // Another project id clears the selection and reloads; the tab stays.
    void setProject(const FeeProject& project);
    const QString& tab() const { return m_tab; }
    // Only rebuilds.
    void setTab(const QString& tab);

    FeeRepository repository() const;
    // The data folder's "Vorlagen".
    static QString templatesRoot();

    const QList<FeeAgreement>& agreements() const { return m_agreements; }
    const ZarnRows& invoices() const { return m_invoices; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    const ZarnRows& timeEntries() const { return m_timeEntries; }
    // All hours and kilometres booked on a time agreement, billed or not; none for other methods.
    std::optional<FeeTimeOpen> booked(const QString& agreementId) const
    {
        const auto it = m_booked.constFind(agreementId);
        return it == m_booked.cend() ? std::nullopt : std::optional<FeeTimeOpen>(*it);
    }
    const CompanyProfile& profile() const { return m_profile; }
    bool loading() const { return m_loading; }
    // "Honorare laden fehlgeschlagen: …" after a failed load while nothing was loaded, else empty.
    const QString& loadFailure() const { return m_loadFailure; }
    int loadsStarted() const { return m_loadsStarted; }
    // True while a load has not come back yet.
    bool reloading() const { return m_loadsEnded < m_loadsStarted; }

    // Agreements, invoices, profile and time entries in one store job, then the templates' defaults
    // on a worker; only a load newer than the last applied one is taken over.
    void load();
    // Stores the status and reloads; a refusal shows in the red snack.
    void setStatus(const QString& agreementId, FeeAgreementStatus status);

    QHash<QString, QString> baseValues(const FeeAgreement& agreement) const;
    // ZarnFormat::money in the currency, the project's without one.
    QString money(double value, const QString& currency = {}) const;

    // The offer PDF, the send question, the draft or the PDF opened, "offered" for a draft sent.
    void offerPdf(const FeeAgreement& agreement);
    // The invoice PDF with its reference and path stored, the QR problems, and with `askSend` the
    // send question, the draft and "sent".
    void invoicePdf(const QString& invoiceId, bool askSend = true);

    // The invoice list's menu entry of the key ("pdf", "sent", "paid", "cancel"), then a reload; a
    // refusal shows its sentence alone in the red snack and does not reload.
    void invoiceAction(const QString& invoiceId, const QString& key);
    // The PDF button: the stored file when it exists, else the PDF written anew without asking.
    void invoiceFile(const QString& invoiceId, const QString& pdfPath);

    // The agreement of the time tab, none when the selection matches none.
    std::optional<FeeAgreement> selectedAgreement() const;
    // The current user's name of the last load (the time entry's preset person).
    const QString& userName() const { return m_userName; }
    // Selects the agreement of the time tab and reloads.
    void select(const QString& agreementId);
    // True while a store call of the time tab or the invoice dialog runs: their buttons wait.
    bool storing() const { return m_storing; }
    // Stores the entry and reloads; a refusal shows in the red snack.
    void addTime(const QString& agreementId, const FeeTimeEntry& entry);
    // Deletes the open entry at once and reloads; a failure goes to the error log.
    void deleteTime(const QString& entryId);
    // The time invoice of the selected agreement, the tab "Rechnungen" and its PDF with the send
    // question; a refusal shows its sentence alone in the red snack.
    void billTime();
    // The agreement card's "Rechnung": a time agreement opens the time tab with it selected;
    // otherwise `ask` gets the agreement's invoices (newest first) for the invoice dialog.
    void bill(const FeeAgreement& agreement, const std::function<void(const ZarnRows& invoices)>& ask);
    // The progress invoice, then as billTime; a refusal keeps the tab.
    void createInvoice(const QString& agreementId, bool finalInvoice, const FeeProgress& progress);

signals:
    // After each load taken over or failed.
    void loaded();
    // After each document road ended, whatever way.
    void roadEnded();
    // After each invoice action ended, whatever way.
    void actionEnded();
    // After each store call of the time tab or the invoice dialog ended, whatever way.
    void storeEnded();
    // The state switched the tab itself (a time agreement's "Rechnung", a new invoice).
    void tabSwitched(const QString& tab);

private:
    struct Loaded;
    struct InvoiceRead;

    void apply(int number, const Loaded& result);
    void loadFailed(int number, std::exception_ptr error);
    void roadFailed(const QString& lead, std::exception_ptr error);
    void endRoad();
    void invoiceCreated(const QString& invoiceId);
    void storeFailed(std::exception_ptr error);
    void invoiceRead(const InvoiceRead& read, bool askSend);
    void invoiceWritten(const InvoiceRead& read, const QString& path, const QString& note, bool askSend,
                        const QString& body, const QString& subject);

    FeeProject m_project;
    FeePageHost& m_host;
    QString m_tab;
    QList<FeeAgreement> m_agreements;
    ZarnRows m_invoices;
    std::optional<QString> m_selectedId;
    ZarnRows m_timeEntries;
    QHash<QString, FeeTimeOpen> m_booked;
    CompanyProfile m_profile;
    QString m_userName;
    bool m_loading = true;
    QString m_loadFailure;
    int m_loadsStarted = 0;
    int m_lastApplied = 0;
    int m_loadsEnded = 0;
    bool m_storing = false;
};
