/*
 * Keeps what the fee page shows for one project and carries out its actions. Reads, writes and
 * document steps are handed to ZarnAsync or ZarnTask as a work function with callbacks for success
 * and failure; the work functions hold copies and never this object. A change is stored first and
 * becomes visible through a fresh load(), whose result apply() takes over before it calls the
 * host. Making an offer or an invoice is a chain of such steps that reports its end with
 * roadEnded.
 */
#include "fees/fee_page_state.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/templates/template_store.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Goes in front of the log entry as well as the snack when the offer chain fails.
const QString offerLead = QStringLiteral("Angebot konnte nicht erstellt werden: ");
const QString invoiceLead = QStringLiteral("Rechnung konnte nicht erstellt werden: ");

// The first accepted agreement (the newest accepted), else the first (the newest).
std::optional<QString> firstChoice(const QList<FeeAgreement>& agreements)
{
    // With the statuses draft, accepted, accepted the second agreement is chosen; with draft,
    // declined it is the first; an empty list gives no choice.
    for (const FeeAgreement& agreement : agreements) {
        if (agreement.status == FeeAgreementStatus::accepted)
            return agreement.id;
    }
    if (agreements.isEmpty())
        return std::nullopt;
    return agreements.front().id;
}

} // namespace

// The result of one load, handed over as a whole so that the members change together. The project
// id and the selection tell apply() whether it still fits, and the entries belong to exactly that
// selection. The booked sums are kept by agreement id and exist for time agreements.
struct FeePageState::Loaded {
    QString projectId;
    QList<FeeAgreement> agreements;
    ZarnRows invoices;
    CompanyProfile profile;
    QString userName;
    std::optional<QString> selected;
    ZarnRows entries;
    QHash<QString, FeeTimeOpen> booked;
};

// What the invoice chain needs from the repository, read in one go. The entries are filled for an
// invoice of the time kind and stay empty for the others.
struct FeePageState::InvoiceRead {
    ZarnRow invoice;
    FeeAgreement agreement;
    ZarnRows entries;
};

const QStringList& FeePageState::tabs()
{
    static const QStringList all{agreementsTab, timeTab, invoicesTab, accountingTab};
    return all;
}

// Keeps a reference to the host, which therefore has to outlive this object; the page ensures that
// by holding the state as a member. Nothing is loaded until load() is called.
FeePageState::FeePageState(FeeProject project, FeePageHost& host, QString tab, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_host(host), m_tab(std::move(tab))
{
}

void FeePageState::setProject(const FeeProject& project)
{
    // With the same id the new values are taken over without a reload or a redraw.
    const bool other = project.id != m_project.id;
    m_project = project;
    if (!other)
        return;
    // The selection belongs to the old project. It is dropped before load(), which copies it, so
    // that the new project gets its own first choice.
    m_selectedId.reset();
    load();
}

// Redraws without loading and without tabSwitched, because the caller already knows the tab it
// asked for.
void FeePageState::setTab(const QString& tab)
{
    m_tab = tab;
    m_host.changed();
}

FeeRepository FeePageState::repository() const
{
    return FeeRepository();
}

QString FeePageState::templatesRoot()
{
    return TemplateStore::inDataFolder().root();
}

void FeePageState::load()
{
    // Several loads can be under way at once. The number tells apply() and loadFailed() which of
    // them is newer.
    const int number = ++m_loadsStarted;
    // The project and the selection are copied, because the members may change while the work is
    // running.
    const QString projectId = m_project.id;
    const std::optional<QString> selected = m_selectedId;
    ZarnAsync::run(
        this,
        [repository = repository(), projectId, selected]() mutable {
            Loaded loaded;
            loaded.projectId = projectId;
            loaded.agreements = repository.agreements(projectId);
            loaded.invoices = repository.invoices({}, projectId);
            loaded.profile = CompanyProfileRepository().load();
            loaded.userName = CurrentUser::load();
            // A selection made earlier is kept; otherwise firstChoice() decides. Without any
            // agreement nothing is selected and the entries stay empty.
            loaded.selected = selected ? selected : firstChoice(loaded.agreements);
            if (loaded.selected)
                loaded.entries = repository.timeEntries(*loaded.selected);
            // What the cards of time agreements show instead of the phases' estimate.
            for (const FeeAgreement& agreement : loaded.agreements)
                if (agreement.method == FeeMethod::time)
                    loaded.booked.insert(agreement.id, FeeBilling::booked(repository.timeEntries(agreement.id),
                                                                          agreement.parameters.kmRate));
            return loaded;
        },
        [this, number](const Loaded& loaded) {
            // The project was changed while the load ran, so its result is of no use. It is still
            // counted, to keep started and ended loads in step.
            if (loaded.projectId != m_project.id) {
                ++m_loadsEnded;
                return;
            }
            // The selection is kept before the rest is taken over.
            if (!m_selectedId)
                m_selectedId = loaded.selected;
            // The default templates are put in place before the result is applied. If that fails,
            // the whole load counts as failed and its data is not shown.
            ZarnTask::run(
                this, [root = templatesRoot()] { TemplateStore(root).ensureDefaults(); },
                [this, number, loaded] { apply(number, loaded); },
                [this, number](std::exception_ptr error) { loadFailed(number, error); });
        },
        [this, number](std::exception_ptr error) { loadFailed(number, error); });
}

void FeePageState::apply(int number, const Loaded& result)
{
    ++m_loadsEnded;
    // Drops results that were overtaken. If loads 3 and 4 run and 4 ends first, m_lastApplied is 4
    // and the later arrival of 3 changes nothing. The project is compared again because it may
    // have changed during the template step.
    if (number < m_lastApplied || result.projectId != m_project.id)
        return;
    m_lastApplied = number;
    m_agreements = result.agreements;
    m_invoices = result.invoices;
    m_profile = result.profile;
    m_userName = result.userName;
    // If another agreement was selected since, these entries belong to the wrong one. An empty
    // list is shown until the load started by select() brings the right ones.
    m_timeEntries = m_selectedId == result.selected ? result.entries : ZarnRows();
    m_booked = result.booked;
    m_loading = false;
    m_loadFailure.clear();
    // The values are kept even when the page is not shown; just the redraw is left out.
    if (m_host.shown())
        m_host.changed();
    emit loaded();
}

void FeePageState::loadFailed(int number, std::exception_ptr error)
{
    ++m_loadsEnded;
    // Reported before any check, so that the failure of an overtaken load is recorded as well.
    const QString text = ZarnFailure::report(QStringLiteral("Honorare laden"), error);
    // As long as nothing has been loaded, the failure takes the place of the content. Afterwards
    // the data on screen stays, and a snack tells of the failed reload.
    if (number >= m_lastApplied && m_loading) {
        m_loading = false;
        m_loadFailure = text;
        if (m_host.shown())
            m_host.changed();
    } else if (m_host.shown()) {
        m_host.snack(text, true);
    }
    // Sent after a failure too, so that whoever waits for the end of a load is not left waiting.
    emit loaded();
}

void FeePageState::setStatus(const QString& agreementId, FeeAgreementStatus status)
{
    // The card is not changed in advance. The new status appears with the reload, and after a
    // failure the card still shows the old one while a snack gives the reason.
    ZarnAsync::run(
        this, [repository = repository(), agreementId, status]() mutable { repository.setStatus(agreementId, status); },
        [this] { load(); },
        [this](std::exception_ptr error) {
            if (m_host.shown())
                m_host.snack(ZarnFailure::message(error), true);
        });
}

// Profile and user name are those of the last applied load, combined with the present time.
QHash<QString, QString> FeePageState::baseValues(const FeeAgreement& agreement) const
{
    return FeeDocuments::baseValues(agreement, m_project, m_profile, m_userName, ZarnClock::nowLocal());
}

QString FeePageState::money(double value, const QString& currency) const
{
    return ZarnFormat::money(value, currency.isEmpty() ? m_project.currency : currency);
}

// The common end of a failed offer or invoice chain. The log is written even when the page is no
// longer shown, and it gets the description of the error while the snack gets its message.
void FeePageState::roadFailed(const QString& lead, std::exception_ptr error)
{
    ErrorLog::error(lead + ErrorLog::describe(error));
    if (m_host.shown())
        m_host.snack(lead + ZarnFailure::message(error), true);
    endRoad();
}

// The chains end here in success, in failure and when the question is dismissed. They skip it when
// this object was destroyed during the question.
void FeePageState::endRoad()
{
    emit roadEnded();
}

void FeePageState::offerPdf(const FeeAgreement& agreement)
{
    // Gathers copies of everything the writing needs, so the work function touches no member.
    const FeeOfferInput input{
        agreement, m_project, m_profile, baseValues(agreement), templatesRoot(), ZarnClock::nowLocal()};
    const QString sender = input.values.value(QStringLiteral("Absender"));
    auto failed = [this](std::exception_ptr error) { roadFailed(offerLead, error); };
    ZarnTask::run(
        this, [input] { return FeeDocuments::writeOffer(input); },
        [this, agreement, sender, failed](const FeeOfferWritten& written) {
            if (!m_host.shown())
                return endRoad();
            // The question runs an event loop of its own. The page can be closed during it, and
            // this object goes with the page.
            const QPointer<FeePageState> self(this);
            const std::optional<bool> answer =
                m_host.askSend(QStringLiteral("Angebot ") + agreement.code + QStringLiteral(" erstellt"), written.path,
                               agreement.clientEmail);
            // Not even endRoad() may be called here, since it would emit a signal from a destroyed
            // object.
            if (!self)
                return;
            // The answer has three cases: empty leaves the written PDF as it is, false opens it,
            // and true goes on to the mail draft.
            if (!answer)
                return endRoad();
            if (!*answer) {
                m_host.open(written.path);
                load();
                return endRoad();
            }
            const QString body = written.intro + QStringLiteral("\n\nDas Angebot finden Sie im Anhang.\n\n") + sender;
            // Agreement A1 in project 12 named Haus gives "Honorarangebot A1 – 12 Haus".
            const QString subject = QStringLiteral("Honorarangebot ") + agreement.code + QString::fromUtf8(" – ") +
                                    m_project.number + u' ' + m_project.name;
            ZarnTask::run(
                this,
                [path = written.path, body, subject, email = agreement.clientEmail] {
                    return FeeDocuments::writeMailDraft(path, body, subject, email);
                },
                [this, id = agreement.id, failed](const QString& eml) {
                    m_host.open(eml);
                    ZarnAsync::run(
                        this,
                        [repository = repository(), id]() mutable {
                            // The status is read again, because the agreement on the card may be
                            // out of date. A draft becomes offered; an agreement that is already
                            // accepted keeps its status when the offer is sent once more.
                            const std::optional<FeeAgreement> stored = repository.agreement(id);
                            if (stored && stored->status == FeeAgreementStatus::draft)
                                repository.setStatus(id, FeeAgreementStatus::offered);
                        },
                        [this] {
                            load();
                            endRoad();
                        },
                        failed);
                },
                failed);
        },
        failed);
}

// First step of the invoice chain: read the rows, prepare the texts and the QR bill, store the
// reference, write the PDF, store its path, then ask. askSend is carried through to
// invoiceWritten(), where it decides about the question.
void FeePageState::invoicePdf(const QString& invoiceId, bool askSend)
{
    auto failed = [this](std::exception_ptr error) { roadFailed(invoiceLead, error); };
    ZarnAsync::run(
        this,
        [repository = repository(), invoiceId]() mutable -> std::optional<InvoiceRead> {
            const std::optional<ZarnRow> invoice = repository.invoice(invoiceId);
            // When the invoice or its agreement does not exist, the chain ends without writing a
            // document.
            if (!invoice)
                return std::nullopt;
            const std::optional<FeeAgreement> agreement =
                repository.agreement(invoice->text(QStringLiteral("agreement_id")));
            if (!agreement)
                return std::nullopt;
            InvoiceRead read{*invoice, *agreement, {}};
            // An invoice by time lists its work, so the agreement's entries are narrowed down to
            // those billed with this very invoice.
            if (FeeInvoiceKindLabel::parse(invoice->value(QStringLiteral("kind"))) == FeeInvoiceKind::time)
                read.entries = FeeDocuments::billedEntries(repository.timeEntries(agreement->id), invoiceId);
            return read;
        },
        [this, askSend](const std::optional<InvoiceRead>& read) {
            if (!read)
                return endRoad();
            invoiceRead(*read, askSend);
        },
        failed);
}

void FeePageState::invoiceRead(const InvoiceRead& read, bool askSend)
{
    auto failed = [this](std::exception_ptr error) { roadFailed(invoiceLead, error); };
    const ZarnDateTime now = ZarnClock::nowLocal();
    const FeeInvoiceInput input{read.agreement,
                                read.invoice,
                                m_project,
                                m_profile,
                                FeeDocuments::invoiceValues(baseValues(read.agreement), read.invoice, now),
                                templatesRoot()};
    const QString id = read.invoice.text(QStringLiteral("id"));
    const QString number = read.invoice.text(QStringLiteral("invoice_no"));
    const QString kind =
        FeeInvoiceKindLabel::label(FeeInvoiceKindLabel::parse(read.invoice.value(QStringLiteral("kind"))));
    const QString subject = kind + u' ' + number + QString::fromUtf8(" – ") + m_project.number + u' ' + m_project.name;
    const QString sender = input.values.value(QStringLiteral("Absender"));
    // Prepared apart from the writing, because the payment reference has to be known and stored in
    // between.
    ZarnTask::run(
        this, [input] { return FeeDocuments::prepareInvoice(input); },
        [this, input, read, id, askSend, subject, sender, failed](const FeeInvoicePrepared& prepared) {
            // In a Swiss QR bill the type NON stands for a bill without a reference. Then, or
            // without a bill at all, the stored reference is left untouched.
            const std::optional<QString> reference = prepared.qr.bill && prepared.qr.bill->referenceType() != u"NON"
                                                         ? std::optional<QString>(prepared.qr.bill->reference())
                                                         : std::nullopt;
            const QString body =
                prepared.texts.intro + QStringLiteral("\n\nDie Rechnung finden Sie im Anhang.\n\n") + sender;
            // Stored before the PDF is written: if this step fails, the chain stops and no PDF
            // goes out whose reference the invoice does not know.
            ZarnAsync::run(
                this,
                [repository = repository(), id, reference]() mutable {
                    if (reference)
                        repository.setReference(id, *reference);
                },
                [this, input, read, prepared, id, askSend, subject, body, failed] {
                    ZarnTask::run(
                        this,
                        [input, prepared, entries = read.entries] {
                            return FeeDocuments::writeInvoice(input, prepared, entries);
                        },
                        [this, read, id, note = prepared.note, askSend, subject, body, failed](const QString& path) {
                            // The path is stored once the file has been written. If storing fails,
                            // the invoice keeps its former path, and invoiceFile() writes the
                            // document again when that path is empty or leads to no file.
                            ZarnAsync::run(
                                this,
                                [repository = repository(), id, path]() mutable { repository.setPdfPath(id, path); },
                                [this, read, path, note, askSend, subject, body] {
                                    // The text comes before the subject here, as in
                                    // writeMailDraft(). Both are strings, so the compiler would
                                    // not notice a swap.
                                    invoiceWritten(read, path, note, askSend, body, subject);
                                },
                                failed);
                        },
                        failed);
                },
                failed);
        },
        failed);
}

void FeePageState::invoiceWritten(const InvoiceRead& read, const QString& path, const QString& note, bool askSend,
                                  const QString& body, const QString& subject)
{
    auto failed = [this](std::exception_ptr error) { roadFailed(invoiceLead, error); };
    if (!note.isEmpty() && m_host.shown())
        m_host.snack(note, false);
    // File, reference and path are stored by now, so a page that is no longer shown misses nothing
    // but the question and the reload.
    if (!m_host.shown())
        return endRoad();
    // Without the question the caller's list is reloaded for the new path.
    if (!askSend) {
        load();
        return endRoad();
    }
    const QPointer<FeePageState> self(this);
    const QString number = read.invoice.text(QStringLiteral("invoice_no"));
    const QString email = read.agreement.clientEmail;
    const std::optional<bool> answer =
        m_host.askSend(QStringLiteral("Rechnung ") + number + QStringLiteral(" erstellt"), path, email);
    if (!self)
        return;
    // Unlike the offer, a dismissed question also reloads, because the invoice has a new PDF path
    // that the list must learn.
    if (!answer || !*answer) {
        if (answer)
            m_host.open(path);
        load();
        return endRoad();
    }
    const QString id = read.invoice.text(QStringLiteral("id"));
    // The invoice is marked as sent once the draft has been written and opened. Whether the mail
    // really leaves is not known here.
    ZarnTask::run(
        this, [path, body, subject, email] { return FeeDocuments::writeMailDraft(path, body, subject, email); },
        [this, id, failed](const QString& eml) {
            m_host.open(eml);
            ZarnAsync::run(
                this, [repository = repository(), id]() mutable { repository.markSent(id); },
                [this] {
                    load();
                    endRoad();
                },
                failed);
        },
        failed);
}

void FeePageState::invoiceAction(const QString& invoiceId, const QString& key)
{
    if (key == u"pdf") {
        invoicePdf(invoiceId, true);
        // Emitted at once, while the PDF chain is still running; the end of that chain is told by
        // roadEnded.
        emit actionEnded();
        return;
    }
    std::optional<QString> reason;
    // Cancelling is the one action that needs a reason. The work function relies on this when it
    // reads the reason without a test.
    if (key == u"cancel") {
        reason = m_host.askText();
        if (!reason) {
            load();
            emit actionEnded();
            return;
        }
    }
    // A key that matches none of the branches stores nothing and still leads to a reload.
    ZarnAsync::run(
        this,
        [repository = repository(), invoiceId, key, reason]() mutable {
            if (key == u"sent")
                repository.markSent(invoiceId);
            else if (key == u"paid")
                repository.markPaid(invoiceId);
            else if (key == u"cancel")
                repository.cancelInvoice(invoiceId, *reason);
        },
        [this] {
            load();
            emit actionEnded();
        },
        [this](std::exception_ptr error) {
            if (m_host.shown())
                m_host.snack(ZarnFailure::message(error), true);
            emit actionEnded();
        });
}

void FeePageState::invoiceFile(const QString& invoiceId, const QString& pdfPath)
{
    // A stored path can point to a file that was moved or deleted. The invoice is then written
    // again without the send question, and the reload brings the new path.
    if (!pdfPath.isEmpty() && QFileInfo::exists(pdfPath)) {
        m_host.open(pdfPath);
        return;
    }
    invoicePdf(invoiceId, false);
}

std::optional<FeeAgreement> FeePageState::selectedAgreement() const
{
    return FeeBilling::find(m_agreements, m_selectedId);
}

// Does not redraw by itself; the entries of the new selection arrive with the load.
void FeePageState::select(const QString& agreementId)
{
    m_selectedId = agreementId;
    load();
}

void FeePageState::addTime(const QString& agreementId, const FeeTimeEntry& entry)
{
    ZarnAsync::run(
        this,
        [repository = repository(), agreementId, entry]() mutable {
            repository.addTime(agreementId, entry.workDate, entry.note, entry.person, entry.phaseCode, entry.hours,
                               entry.km, entry.rate);
        },
        [this] {
            load();
            emit storeEnded();
        },
        [this](std::exception_ptr error) { storeFailed(error); });
}

void FeePageState::deleteTime(const QString& entryId)
{
    ZarnAsync::run(
        this, [repository = repository(), entryId]() mutable { repository.deleteTime(entryId); }, [this] { load(); },
        [](std::exception_ptr error) {
            ErrorLog::error(QStringLiteral("Eintrag löschen fehlgeschlagen: ") + ErrorLog::describe(error));
        });
}

void FeePageState::billTime()
{
    // A second press while an invoice is being stored would create another one. invoiceCreated()
    // and storeFailed() lift the block again.
    if (!m_selectedId || m_storing)
        return;
    // Set before changed(), so that the redraw already sees the running storage.
    m_storing = true;
    m_host.changed();
    ZarnAsync::run(
        this, [repository = repository(), id = *m_selectedId]() mutable { return repository.createTimeInvoice(id); },
        [this](const QString& invoiceId) { invoiceCreated(invoiceId); },
        [this](std::exception_ptr error) { storeFailed(error); });
}

void FeePageState::bill(const FeeAgreement& agreement, const std::function<void(const ZarnRows& invoices)>& ask)
{
    if (agreement.method == FeeMethod::time) {
        // A time agreement needs no dialog: its entries are billed from the time tab through
        // billTime(). Tab and selection are both set before changed(), so the page is not drawn
        // with one of them still old.
        m_tab = timeTab;
        select(agreement.id);
        m_host.changed();
        emit tabSwitched(m_tab);
        return;
    }
    // The invoices of this agreement are read fresh, since those of the last load may be out of
    // date when the dialog opens.
    ZarnAsync::run(
        this, [repository = repository(), id = agreement.id]() mutable { return repository.invoices(id); },
        [this, ask](const ZarnRows& invoices) {
            if (m_host.shown())
                ask(invoices);
        },
        [this](std::exception_ptr error) {
            if (m_host.shown())
                m_host.snack(ZarnFailure::message(error), true);
        });
}

void FeePageState::createInvoice(const QString& agreementId, bool finalInvoice, const FeeProgress& progress)
{
    // The same block as in billTime(), so the two ways of creating an invoice also exclude each
    // other.
    if (m_storing)
        return;
    m_storing = true;
    m_host.changed();
    ZarnAsync::run(
        this,
        [repository = repository(), agreementId, finalInvoice, progress]() mutable {
            return repository.createProgressInvoice(agreementId, finalInvoice, progress);
        },
        [this](const QString& invoiceId) { invoiceCreated(invoiceId); },
        [this](std::exception_ptr error) { storeFailed(error); });
}

void FeePageState::invoiceCreated(const QString& invoiceId)
{
    // Released before the signals and the reload, so that whatever they trigger finds the state
    // ready for the next invoice.
    m_storing = false;
    m_tab = invoicesTab;
    emit tabSwitched(m_tab);
    // The reload brings the new row into the list while the PDF chain runs on its own, asks the
    // send question and loads again. storeEnded therefore tells that the invoice is stored, not
    // that its PDF is finished.
    load();
    invoicePdf(invoiceId, true);
    emit storeEnded();
}

void FeePageState::storeFailed(std::exception_ptr error)
{
    m_storing = false;
    if (m_host.shown()) {
        // Redrawn first, with the block lifted; the snack follows on the finished page. A failed
        // time entry ends here too, although addTime() sets no block.
        m_host.changed();
        m_host.snack(ZarnFailure::message(error), true);
    }
    emit storeEnded();
}
