/*
 * Runs the invoice follow-ups of the page state against a real database: cancellation, credit
 * note, correction, payment reversal, document versions and protocol. A scripted host answers the
 * dialogs and writes what it was asked, told and made to open into a shared log. A test sets the
 * answer, calls the state, drains the workers and only then compares the log, the stored rows, the
 * protocol folder and the reload counter. The answer stays in force until it is replaced or reset,
 * so consecutive calls may share one.
 */
#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

class InvoiceFollowUpTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The order matters: the base prepares the database, then come the item, the project and
        // the contract that each invoice refers to. The host is attached last, before any test
        // calls the state.
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 1000000);
        state.setHost(&host);
    }

    // An invoice of `net` at 20 % VAT, "approved" through the status machine unless it is to stay
    // "received".
    QString invoice(double net, const QString& status = QStringLiteral("approved"))
    {
        const bool received = status == u"received";
        const QString id = repository.createAvaExecutionEntry(
            chain.contractId, item, QStringLiteral("invoice"), project, QStringLiteral("Abschlag"), net,
            {.status = received ? status : QStringLiteral("in_review"), .invoiceNo = "AR-1", .vatPct = 20});
        // A new invoice starts in review, and its approvals are entered before the move to
        // "approved". A received one skips both and stays unapproved, which the credit note test
        // needs for its refusal.
        if (!received) {
            fixture.approvals(id);
            move(id, QStringLiteral("approved"));
        }
        return id;
    }
    void move(const QString& id, const QString& status, const AvaExecutionStatusOptions& options = {})
    {
        repository.updateAvaExecutionStatus(QStringLiteral("invoice"), id, status, options);
    }
    // The id must exist, since the first row is taken without looking whether there is one. It
    // reads the table afresh on each call, so a row fetched before an action has to be fetched
    // again after it.
    ZarnRow row(const QString& id)
    {
        return db().rawQuery(QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), {id}).front();
    }
    // Carries nothing but the id, so the state's actions have to find status, amounts and payments
    // in the store and not in the row they are given.
    static ZarnRow idRow(const QString& id)
    {
        ZarnRow r;
        r.insert(QStringLiteral("id"), id);
        return r;
    }
    // The next dialogs are confirmed with these inputs.
    void answer(const QString& reason, const QString& number = {}, const QString& amount = {},
                const ZarnDateTime& date = ZarnDateTime::local(2026, 4, 1, 9, 30))
    {
        host.followUp = InvoiceFollowUpInput{reason, number, amount, date};
    }
    QString lastSnack() const { return log->snacks.isEmpty() ? QString() : log->snacks.back(); }
    // The protocol files of the data folder.
    QStringList protocols() const
    {
        // Listing a folder that does not exist gives an empty list, so this also works before the
        // first protocol has been written.
        return QDir(ZarnDatabase::instance().dataDirectory() + QStringLiteral("/invoice_protocols"))
            .entryList(QDir::Files);
    }
    // Needed after each call on the state: until the workers are done, neither the message nor the
    // stored change can be relied on.
    static void drain() { drainWorkers(); }

    // These initialisers run when the fixture is constructed, before SetUp, so the service must
    // already be available then.
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    CostFixture::Chain chain;
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    // Declared after the log it shares and before the state that points to it. Members are
    // destroyed in reverse, so the state goes first and its host pointer does not dangle.
    ScriptedAvaHost host{log};
    AvaPageState state{{project, QStringLiteral("24-001"), QStringLiteral("Projekt")}};
};

} // namespace

TEST_F(InvoiceFollowUpTest, ACancellationWaitsForEveryReversalThenWritesItsProtocolUnopened)
{
    const QString id = invoice(1000);
    move(id, QStringLiteral("partially_paid"), {.paidAmount = 500});

    answer(QStringLiteral("Doppelt erfasst"));
    state.cancelInvoice(idRow(id));
    drain();
    // The dialog was asked although the payment blocks the cancellation: the refusal comes after
    // the confirmation, not instead of the dialog.
    ASSERT_EQ(log->followUps.size(), 1);
    EXPECT_EQ(log->followUps[0].kind, InvoiceFollowUp::cancellation);
    EXPECT_EQ(log->snacks,
              QStringList{"Vor dem Rechnungsstorno müssen alle Zahlungen durch Gegenbuchungen storniert werden."})
        << "the sentence alone";
    EXPECT_EQ(state.reloadCounter(), 0);
    EXPECT_TRUE(protocols().isEmpty()) << "a refusal writes no protocol";

    // The 500 are still booked here, yet the answer is about the reason. A blank reason is thus
    // refused before the payments are looked at, and spaces do not count as one.
    answer(QStringLiteral("   "));
    state.cancelInvoice(idRow(id));
    drain();
    EXPECT_EQ(lastSnack(), "Ein Stornogrund ist erforderlich.");

    // A cancelled dialog does nothing at all.
    host.followUp.reset();
    state.cancelInvoice(idRow(id));
    drain();
    // Still the two refusals from above; the cancelled dialog added no message.
    EXPECT_EQ(log->snacks.size(), 2);

    answer(QStringLiteral("Irrtum"));
    // The invoice has this single booking, so reversing it leaves nothing paid and the status
    // falls back to "approved", from which it can be cancelled.
    state.reverseInvoicePayment(id, repository.avaInvoicePayments(id).front());
    drain();
    EXPECT_EQ(row(id).text("status"), "approved");
    EXPECT_EQ(state.reloadCounter(), 1);

    answer(QStringLiteral("Doppelt erfasst"));
    state.cancelInvoice(idRow(id));
    drain();
    EXPECT_EQ(row(id).text("status"), "cancelled");
    // Approving already left a snapshot, so finding the cancellation at the front shows that
    // snapshots are read newest first. The audit below is read from its other end, where the
    // latest event stands.
    EXPECT_EQ(repository.avaInvoiceSnapshots(id).front().text("snapshot_type"), "cancellation");
    const QStringList files = protocols();
    ASSERT_EQ(files.size(), 1);
    const QString path = ZarnDatabase::instance().dataDirectory() + "/invoice_protocols/" + files.front();
    EXPECT_EQ(lastSnack(), "Prüfprotokoll erstellt: " + path);
    EXPECT_TRUE(log->opened.isEmpty()) << "written, not opened";
    EXPECT_EQ(repository.avaInvoiceAudit(id).back().text("event_type"), "protocol_generated");
    // One reload for the reversal and one for the cancellation; the refusals and the cancelled
    // dialog caused none.
    EXPECT_EQ(state.reloadCounter(), 2);
}

TEST_F(InvoiceFollowUpTest, CreditNotesStayWithinTheNetAndEachWritesItsProtocol)
{
    const QString received = invoice(400, QStringLiteral("received"));
    answer(QStringLiteral("Minderleistung"), QStringLiteral("GS-1"), QStringLiteral("100"));
    state.createInvoiceCreditNote(idRow(received));
    drain();
    EXPECT_EQ(lastSnack(), "Gutschriften sind nur für freigegebene Rechnungen möglich.");

    const QString id = invoice(400);
    // The limit is the net of 400, not the gross of 480. 150,50 and 249.50 use it up exactly, so
    // even one more cent is refused. Both the comma and the point are read as decimal signs.
    const struct {
        const char* amount;
        const char* refusal; // none: booked
    } steps[] = {
        {"abc", "Der Gutschriftbetrag muss größer als 0 sein."},
        {"", "Der Gutschriftbetrag muss größer als 0 sein."},
        {"150,50", nullptr},
        {"249.50", nullptr}, // together exactly the net
        {"0,01", "Die Gutschrift überschreitet den verbleibenden Rechnungsbetrag."},
    };
    // Counts the credit notes booked so far and gives the next number. A refused step does not use
    // its number up: the first two steps and the first booking all try GS-1, the second booking
    // takes GS-2.
    int booked = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.amount);
        // Emptied for each step, so that exactly one message per attempt can be checked.
        log->snacks.clear();
        answer(QStringLiteral("Minderleistung"), QStringLiteral("GS-%1").arg(booked + 1),
               QString::fromUtf8(step.amount));
        state.createInvoiceCreditNote(idRow(id));
        drain();
        if (step.refusal) {
            EXPECT_EQ(log->snacks, QStringList{QString::fromUtf8(step.refusal)});
            continue;
        }
        ++booked;
        ASSERT_EQ(log->snacks.size(), 1);
        EXPECT_TRUE(log->snacks[0].startsWith("Prüfprotokoll erstellt: ")) << log->snacks[0].toStdString();
        // One protocol file per booked credit note. The refusals, including the one for the
        // received invoice, have left none.
        EXPECT_EQ(protocols().size(), booked);
    }
    const ZarnRows credits = repository.avaInvoiceCreditNotes(id);
    ASSERT_EQ(credits.size(), 2);
    EXPECT_DOUBLE_EQ(credits[0].real("net_amount"), 150.5);
    EXPECT_DOUBLE_EQ(credits[1].real("net_amount"), 249.5);
    EXPECT_EQ(AvaPageRules::executionDateLabel(credits[0].value("credit_date")), "01.04.2026") << "the chosen date";
    EXPECT_EQ(row(id).text("status"), "approved") << "a credit note leaves the invoice";
    EXPECT_EQ(state.reloadCounter(), 2);
    EXPECT_TRUE(log->opened.isEmpty());
}

TEST_F(InvoiceFollowUpTest, OneOpenCorrectionAtATimeAlwaysTheFirst)
{
    const QString id = invoice(1000);
    const QString code = row(id).text("code");
    answer(QStringLiteral("Falscher Satz"));
    state.createInvoiceCorrection(idRow(id));
    drain();
    ASSERT_EQ(log->followUps.back().kind, InvoiceFollowUp::correction);
    const ZarnRows corrections =
        db().rawQuery(QStringLiteral("SELECT * FROM ava_invoices WHERE corrects_invoice_id = ?"), {id});
    ASSERT_EQ(corrections.size(), 1);
    const QString first = corrections[0].text("id");
    EXPECT_EQ(corrections[0].text("code"), code + "-K1");
    // "corrected" is the status of the new correction itself and marks it as open. While such a
    // row exists, a second request is refused.
    EXPECT_EQ(corrections[0].text("status"), "corrected");
    EXPECT_EQ(state.reloadCounter(), 1);
    EXPECT_TRUE(protocols().isEmpty()) << "no protocol for a correction";

    state.createInvoiceCorrection(idRow(id));
    drain();
    EXPECT_EQ(lastSnack(), "Für diese Rechnung existiert bereits eine offene Korrekturrechnung.");

    answer(QStringLiteral("Verworfen"));
    // A correction is cancelled through the same action as an ordinary invoice, and that frees the
    // original for another one.
    state.cancelInvoice(idRow(first));
    drain();
    ASSERT_EQ(row(first).text("status"), "cancelled");
    answer(QStringLiteral("Zweiter Anlauf"));
    state.createInvoiceCorrection(idRow(id));
    drain();
    // The status filter is needed because the cancelled correction still points to the same
    // invoice. The new one is K1 again and not K2, so a cancelled correction does not advance the
    // suffix.
    const ZarnRows again = db().rawQuery(
        QStringLiteral("SELECT code FROM ava_invoices WHERE corrects_invoice_id = ? AND status = 'corrected'"), {id});
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].text("code"), code + "-K1");

    const QString paid = invoice(500);
    // The partial payment changes the status, so this refusal comes from the status and not from
    // the amount paid.
    move(paid, QStringLiteral("partially_paid"), {.paidAmount = 100});
    state.createInvoiceCorrection(idRow(paid));
    drain();
    EXPECT_EQ(lastSnack(), "Eine Korrekturrechnung kann nur aus einer freigegebenen oder stornierten Rechnung erstellt "
                           "werden.");
    // An approved invoice that still shows a payment (as another computer may have synced it).
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 0.01 WHERE id = ?"), {id});
    state.createInvoiceCorrection(idRow(id));
    drain();
    EXPECT_EQ(lastSnack(), "Für bezahlte Rechnungen ist eine Gutschrift/Stornorechnung erforderlich.");
}

TEST_F(InvoiceFollowUpTest, ReversalsFromTheHistoryFollowTheBookingsLeft)
{
    const QString id = invoice(1000); // 1,200.00 gross
    move(id, QStringLiteral("partially_paid"), {.paidAmount = 500, .paymentDate = ZarnDateTime::local(2026, 3, 2, 10)});
    // Without an amount the rest is booked: 1,200 less the 500 already paid makes a second booking
    // of 700.
    move(id, QStringLiteral("paid"), {.paymentDate = ZarnDateTime::local(2026, 3, 9, 10)});
    ASSERT_EQ(repository.avaInvoicePayments(id).size(), 2);

    // Counts the bookings from 1, oldest first: 1 is the booking of 500, 2 the one of 700.
    host.reverseBooking = 1;
    answer(QStringLiteral("Irrtum"), {}, {}, ZarnDateTime::local(2026, 3, 20));
    state.showInvoiceHistory(id);
    drain();
    ASSERT_EQ(log->histories.size(), 1);
    ASSERT_EQ(log->followUps.size(), 1);
    EXPECT_EQ(log->followUps[0].kind, InvoiceFollowUp::paymentReversal);
    EXPECT_EQ(log->followUps[0].paymentAmount, AvaPageRules::money(500.0));
    ZarnRow after = row(id);
    EXPECT_EQ(after.text("status"), "partially_paid");
    // 1,200 paid less the reversed 500 leaves 700, which is why the status goes back one step
    // only.
    EXPECT_DOUBLE_EQ(after.real("paid_amount"), 700);
    EXPECT_EQ(AvaPageRules::executionDateLabel(after.value("payment_date")), "20.03.2026") << "the counter-booking's";
    EXPECT_EQ(state.reloadCounter(), 1);
    EXPECT_EQ(log->histories.size(), 1) << "the history is not opened again";

    host.reverseBooking = 2;
    state.showInvoiceHistory(id);
    drain();
    after = row(id);
    EXPECT_EQ(after.text("status"), "approved");
    EXPECT_DOUBLE_EQ(after.real("paid_amount"), 0);
    // With both bookings reversed nothing is paid any more, so the payment date is emptied and
    // does not keep the day of the last counter-booking.
    EXPECT_TRUE(after.value("payment_date").isNull());

    // The reversed booking still offers "Stornieren"; the store refuses it.
    host.reverseBooking = 1;
    state.showInvoiceHistory(id);
    drain();
    EXPECT_EQ(lastSnack(), "Diese Zahlung wurde bereits storniert.");
    // Section 1 holds the bookings. The two payments come first and their two counter-bookings
    // follow at 2 and 3; the refused third attempt added no line.
    const InvoiceHistorySection& bookings = log->histories.back()[1];
    EXPECT_EQ(bookings.heading, "Zahlungsbuchungen (4)");
    for (qsizetype i : {2, 3}) {
        EXPECT_EQ(bookings.lines[i].icon, "undo");
        EXPECT_FALSE(bookings.lines[i].reversible);
    }
    EXPECT_TRUE(bookings.lines[0].reversible);
    EXPECT_EQ(log->histories.back()[0].heading, "Freigabe-Snapshots (1)");
    // Two reversals, two reloads: the refusal does not reload the page.
    EXPECT_EQ(state.reloadCounter(), 2);

    // "Schließen" ends the history without a dialog.
    host.reverseBooking.reset();
    state.showInvoiceHistory(id);
    drain();
    // Three reversal dialogs so far, the refused one included. Closing the history adds no fourth.
    EXPECT_EQ(log->followUps.size(), 3);
}

TEST_F(InvoiceFollowUpTest, DocumentVersionsOpenOnlyTheirOwnKindOfFile)
{
    const QString id = invoice(1000);
    state.openInvoiceDocument(id);
    drain();
    EXPECT_EQ(lastSnack(), "Noch kein Rechnungsdokument hinterlegt.");

    QTemporaryDir files;
    // Writes a small file and returns its full path. It checks with EXPECT because ASSERT leaves
    // by a bare return, which a lambda with a return value does not allow. The file is closed when
    // the lambda ends, before anyone opens it.
    const auto make = [&](const QString& name) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
        return file.fileName();
    };
    const QString first = make(QStringLiteral("rechnung.pdf"));
    // The upper-case ending shows that the kind of file is recognised regardless of case.
    const QString second = make(QStringLiteral("rechnung-v2.PDF"));
    host.file = first;
    state.addInvoiceDocument(id);
    drain();
    host.file = second;
    state.addInvoiceDocument(id);
    drain();
    EXPECT_EQ(log->fileDialogs, QStringList(2, "Dateien auswählen: pdf png jpg jpeg"));
    // Versions are read newest first: index 0 is version 2 and the current one, and adding it took
    // the mark from version 1.
    const ZarnRows documents = repository.avaInvoiceDocuments(id);
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(documents[0].int64("version_no"), 2);
    EXPECT_EQ(documents[0].int64("is_current"), 1);
    EXPECT_EQ(documents[1].int64("is_current"), 0);
    EXPECT_EQ(documents[0].text("file_name"), "rechnung-v2.PDF");
    EXPECT_EQ(state.reloadCounter(), 2);

    state.openInvoiceDocument(id);
    drain();
    // The file is opened at the path it was chosen from. Removing it there, as below, therefore
    // makes the document unavailable.
    EXPECT_EQ(log->opened, QStringList{second});

    // Moved away, or a stored kind that would start a program.
    QFile::remove(second);
    state.openInvoiceDocument(id);
    drain();
    EXPECT_EQ(lastSnack(), "Die Rechnungsdatei wurde nicht gefunden.");
    const QString script = make(QStringLiteral("rechnung.sh"));
    // Stored directly through the repository, past the file dialog with its list of endings. The
    // file does exist, so the refusal below can only come from its kind.
    repository.addAvaInvoiceDocument(QStringLiteral("rechnung.sh"), script, id);
    // The same sentence was shown just before; without clearing, the old message could pass for
    // the new one.
    log->snacks.clear();
    state.openInvoiceDocument(id);
    drain();
    EXPECT_EQ(log->snacks, QStringList{"Die Rechnungsdatei wurde nicht gefunden."});
    EXPECT_EQ(log->opened, QStringList{second});

    // Nothing chosen: nothing stored.
    host.file.reset();
    state.addInvoiceDocument(id);
    drain();
    // The two invoices added by dialog and the script; the empty choice added nothing.
    EXPECT_EQ(repository.avaInvoiceDocuments(id).size(), 3);
}

TEST_F(InvoiceFollowUpTest, AFailedDocumentAndAFailedProtocolAreTold)
{
    // Failures and refusals show on the red of failures, the written protocol as a plain message.
    class RedHost : public ScriptedAvaHost {
    public:
        using ScriptedAvaHost::ScriptedAvaHost;
        QStringList red;
        void errorSnack(const QString& text) override
        {
            // Noted here and passed on, so the shared log still holds all messages in order and
            // the two lists can be compared.
            red << text;
            ScriptedAvaHost::errorSnack(text);
        }
    } redHost(log);
    state.setHost(&redHost);
    // The host is local to this test while the state lives on in the fixture. The guard is
    // declared later and so runs before the host is destroyed, also when an ASSERT leaves the test
    // early.
    const auto restore = qScopeGuard([this] { state.setHost(&host); });
    QTemporaryDir files;
    redHost.file = files.filePath(QStringLiteral("fehlt.pdf"));
    state.addInvoiceDocument(QStringLiteral("missing"));
    drain();
    ASSERT_EQ(log->snacks.size(), 1);
    EXPECT_TRUE(log->snacks[0].startsWith("Dokument hinzufügen fehlgeschlagen: ")) << log->snacks[0].toStdString();
    EXPECT_EQ(state.reloadCounter(), 0);

    bool then = false;
    // The callback writes to a local variable by reference, so the drain must come before the test
    // ends.
    state.generateInvoiceProtocol(QStringLiteral("missing"), true, [&] { then = true; });
    drain();
    EXPECT_EQ(lastSnack(), "Prüfprotokoll konnte nicht erstellt werden: Rechnung wurde nicht gefunden.");
    EXPECT_TRUE(then) << "the caller goes on";

    const QString id = invoice(1000);
    // Called with the id alone, the protocol is opened once it is written, unlike the one a
    // cancellation or credit note writes.
    state.generateInvoiceProtocol(id);
    drain();
    ASSERT_EQ(log->opened.size(), 1);
    EXPECT_EQ(lastSnack(), "Prüfprotokoll erstellt: " + log->opened[0]);
    EXPECT_TRUE(QFileInfo(log->opened[0]).isFile());
    // Three messages were logged but only the two failures are red; the written protocol was the
    // third.
    ASSERT_EQ(redHost.red.size(), 2);
    EXPECT_EQ(redHost.red[0], log->snacks[0]);
    EXPECT_EQ(redHost.red[1], log->snacks[1]);
}
