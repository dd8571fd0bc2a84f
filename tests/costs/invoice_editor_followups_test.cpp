/*
 * Checks the follow-up buttons of the invoice editor: which ones a status offers, which leave the
 * editor open and which close it first. Invoices are brought to the wanted status through
 * repository calls, and the editor is opened through the page state. The host writes opened files,
 * histories and follow-up requests to a shared log, which the tests read once the workers are
 * drained. Corrections and cancellations are answered by a scripted host that also notes whether
 * the editor was already gone when it was asked.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "costs/controlling/invoice_details_editor.h"
#include "costs/invoice_editor_host.h"
#include "shell/shell_support.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

class InvoiceEditorFollowUpsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        // Large enough for many invoices of 1000, as one test books one per status.
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau AG"), 1000000);
        window.resize(1280, 800);
        window.show();
        state.setHost(&host);
    }
    void TearDown() override
    {
        // A test may leave more than one editor behind. findChildren returns its own list, so
        // deleting the editors does not disturb the loop.
        for (InvoiceDetailsEditor* open : window.findChildren<InvoiceDetailsEditor*>())
            delete open;
        ZarnDatabaseFixture::TearDown();
    }
    // Walks an invoice through its states instead of writing the status directly. Anything but
    // in_review is approved first, so "paid" runs in_review, approved, paid.
    QString invoice(const QString& status)
    {
        const QString id = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"),
                                                              project, QStringLiteral("Abschlag"), 1000,
                                                              {.status = QStringLiteral("in_review"), .vatPct = 20});
        if (status != u"in_review") {
            // The stage approvals are entered before the status moves to approved.
            fixture.approvals(id);
            repository.updateAvaExecutionStatus(QStringLiteral("invoice"), id, QStringLiteral("approved"));
        }
        // Both payment states record the same 100; just the status differs.
        if (status == u"paid" || status == u"partially_paid")
            repository.updateAvaExecutionStatus(QStringLiteral("invoice"), id, status, {.paidAmount = 100});
        if (status == u"cancelled")
            repository.cancelAvaInvoice(id, QStringLiteral("Doppelt"));
        return id;
    }
    InvoiceDetailsEditor* open(const QString& id)
    {
        state.editInvoiceDetails(id);
        InvoiceDetailsEditor* editor = nullptr;
        settle([&] {
            // Several editors can exist under the window, so the match is on the invoice id as
            // well as on visibility. The result is null if none turns up in time.
            for (InvoiceDetailsEditor* candidate : window.findChildren<InvoiceDetailsEditor*>())
                if (candidate->isVisible() && candidate->state().invoiceId() == id)
                    editor = candidate;
            return editor != nullptr;
        });
        return editor;
    }
    // Returns the names in the order of the list below, not in layout order, and counts a button
    // that exists even if it is hidden.
    static QStringList shown(InvoiceDetailsEditor* editor)
    {
        QStringList names;
        for (const char* name : {"invoice.history", "invoice.protocol", "invoice.correction", "invoice.openDocument",
                                 "invoice.addDocument", "invoice.creditNote", "invoice.cancelInvoice"})
            if (editor->findChild<QWidget*>(QString::fromUtf8(name)))
                names << QString::fromUtf8(name).mid(8);
        return names;
    }

    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    CostFixture::Chain chain;
    QWidget window;
    // Shared, so that a second host created inside a test can write to the same log. It must be
    // declared before the host that receives it.
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    EditorHost host{log, &window};
    AvaPageState state{{project, QStringLiteral("24-001"), QStringLiteral("Projekt")}};
};

} // namespace

TEST_F(InvoiceEditorFollowUpsTest, TheButtonsFollowTheStatus)
{
    // Correction is offered for approved invoices alone, while credit note and cancellation stay
    // available after payment. None of these invoices has a document, so openDocument appears
    // nowhere.
    const struct {
        const char* status;
        QStringList buttons;
    } cases[] = {
        {"in_review", {"history", "protocol", "addDocument"}},
        {"approved", {"history", "protocol", "correction", "addDocument", "creditNote", "cancelInvoice"}},
        {"partially_paid", {"history", "protocol", "addDocument", "creditNote", "cancelInvoice"}},
        {"paid", {"history", "protocol", "addDocument", "creditNote", "cancelInvoice"}},
        {"cancelled", {"history", "protocol", "addDocument"}},
    };
    for (const auto& c : cases) {
        // Adds the status to the message of any failure inside the loop.
        SCOPED_TRACE(c.status);
        InvoiceDetailsEditor* editor = open(invoice(QString::fromUtf8(c.status)));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(shown(editor), c.buttons);
        EXPECT_EQ(editor->findChild<QToolButton*>("invoice.history")->toolTip(), "Revisionshistorie");
        EXPECT_EQ(editor->findChild<QToolButton*>("invoice.protocol")->toolTip(), "Prüfprotokoll PDF");
        EXPECT_EQ(editor->findChild<QPushButton*>("invoice.addDocument")->text(), "Dokument hinzufügen");
        // Removed at once, so the next round starts without a leftover editor.
        delete editor;
    }
}

TEST_F(InvoiceEditorFollowUpsTest, TheTitleActionsKeepTheEditorOpenAndOpenTheNewestVersion)
{
    const QString id = invoice(QStringLiteral("paid"));
    QTemporaryDir files;
    for (const char* name : {"v1.pdf", "v2.pdf"}) {
        QFile file(files.filePath(QString::fromUtf8(name)));
        // Opening for writing creates the empty file; its content plays no part in the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        repository.addAvaInvoiceDocument(QString::fromUtf8(name), file.fileName(), id);
    }
    InvoiceDetailsEditor* editor = open(id);
    ASSERT_NE(editor, nullptr);
    auto* openDocument = editor->findChild<QPushButton*>("invoice.openDocument");
    ASSERT_NE(openDocument, nullptr);
    // The document added last counts as the newest, so the button names version 2 and the other
    // one offers a new version instead of a first document.
    EXPECT_EQ(openDocument->text(), "Rechnung öffnen · V2");
    EXPECT_EQ(editor->findChild<QPushButton*>("invoice.addDocument")->text(), "Neue Version");

    // Would turn null if one of the actions closed the editor, which the raw pointer could not
    // reveal.
    const QPointer<InvoiceDetailsEditor> alive(editor);
    openDocument->click();
    // The file is opened from background work, so the log is read after the workers have finished.
    drainWorkers();
    EXPECT_EQ(log->opened, QStringList{files.filePath("v2.pdf")});
    editor->findChild<QToolButton*>("invoice.protocol")->click();
    drainWorkers();
    // The first entry is the invoice document, the second the protocol that was just written.
    ASSERT_EQ(log->opened.size(), 2);
    EXPECT_TRUE(log->opened[1].contains("invoice_protocols/Rechnungspruefprotokoll_")) << "written and opened";
    editor->findChild<QToolButton*>("invoice.history")->click();
    drainWorkers();
    EXPECT_EQ(log->histories.size(), 1);
    ASSERT_TRUE(alive) << "the title actions leave the editor open";
    EXPECT_TRUE(alive->isVisible());
}

TEST_F(InvoiceEditorFollowUpsTest, ClosingActionsRunOnceTheEditorIsGone)
{
    const QString id = invoice(QStringLiteral("approved"));
    InvoiceDetailsEditor* editor = open(id);
    ASSERT_NE(editor, nullptr);
    const QPointer<InvoiceDetailsEditor> alive(editor);
    bool editorGoneWhenAsked = false;
    class AskingHost : public EditorHost {
    public:
        using EditorHost::EditorHost;
        std::function<void()> onAsk;
        void askInvoiceFollowUp(const InvoiceFollowUpRequest& request,
                                std::function<void(std::optional<InvoiceFollowUpInput>)> answer) override
        {
            // The hook runs before the base class answers, so it sees the editor's state at the
            // moment of asking.
            if (onAsk)
                onAsk();
            EditorHost::askInvoiceFollowUp(request, std::move(answer));
        }
    };
    AskingHost asking(log, &window);
    asking.onAsk = [&] { editorGoneWhenAsked = alive.isNull(); };
    // The canned answer the base host returns to the request; its reason is replaced for the
    // second round.
    asking.followUp = InvoiceFollowUpInput{QStringLiteral("Falscher Satz"), {}, {}, ZarnDateTime::local(2026, 4, 1)};
    state.setHost(&asking);
    // The scripted host is local and dies with this test, while the page state outlives it. The
    // guard is declared after the host and so runs before the host is destroyed, on an early
    // return too.
    const auto restore = qScopeGuard([this] { state.setHost(&host); });

    editor->findChild<QPushButton*>("invoice.correction")->click();
    ASSERT_TRUE(settle([&] { return asking.edited.size() == 1; }));
    EXPECT_TRUE(editorGoneWhenAsked) << "the dialog asks only once the editor is gone";
    ASSERT_EQ(log->followUps.size(), 1);
    EXPECT_EQ(log->followUps[0].kind, InvoiceFollowUp::correction);
    // The editor opens on the new correction invoice.
    const ZarnRows corrections =
        db().rawQuery(QStringLiteral("SELECT id, code, status FROM ava_invoices WHERE corrects_invoice_id = ?"), {id});
    ASSERT_EQ(corrections.size(), 1);
    // The editor was requested for the new invoice that points back to the approved one, not for
    // the approved one itself.
    EXPECT_EQ(asking.edited[0], corrections[0].text("id"));
    EXPECT_EQ(corrections[0].text("status"), "corrected");
    InvoiceDetailsEditor* correction = nullptr;
    settle([&] {
        for (InvoiceDetailsEditor* candidate : window.findChildren<InvoiceDetailsEditor*>())
            if (candidate->isVisible() && candidate->state().invoiceId() == corrections[0].text("id"))
                correction = candidate;
        return correction != nullptr;
    });
    ASSERT_NE(correction, nullptr);
    // Closed by hand, so that the second round starts without an open editor.
    delete correction;

    // "Stornieren" on the original: closed first, then the cancellation and its protocol.
    editor = open(id);
    ASSERT_NE(editor, nullptr);
    const QPointer<InvoiceDetailsEditor> second(editor);
    // The hook has to watch the second editor, because the first pointer is already null and would
    // always report success.
    asking.onAsk = [&] { editorGoneWhenAsked = second.isNull(); };
    // Reset, since the true from the correction would otherwise hide a failure here.
    editorGoneWhenAsked = false;
    asking.followUp->reason = QStringLiteral("Doppelt erfasst");
    editor->findChild<QPushButton*>("invoice.cancelInvoice")->click();
    ASSERT_TRUE(settle([&] { return log->followUps.size() == 2; }));
    // The request is logged before the cancellation is stored, so the status is read after the
    // workers are done.
    drainWorkers();
    EXPECT_TRUE(editorGoneWhenAsked);
    EXPECT_EQ(log->followUps[1].kind, InvoiceFollowUp::cancellation);
    EXPECT_EQ(repository.avaInvoiceAccounting(id)->text("status"), "cancelled");
}
