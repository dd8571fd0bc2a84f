/*
 * Tests fee documents, the fee page with its state object, the invoice line text and the
 * accounting panel against a test database. Most database tests seed agreements for project p1,
 * load them into a FeePageState or FeePage, trigger an offer or invoice action and then compare
 * three traces: the files in the report folder, the stored rows, and what the scripted host
 * recorded. Loads and actions finish asynchronously, so a test has to wait through feeLoad,
 * feeRoad or feeSettle before it looks at results. The fixture fixes the clock, on which file
 * names and invoice numbers depend. Checks that need python3 or pdftotext come last in their tests
 * and are skipped where the tool is not installed.
 */
#include "core/accounting/accounting_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/fees/fee_documents.h"
#include "core/format/zarn_format.h"
#include "core/platform/data_folder.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"
#include "fees/accounting_panel.h"
#include "fees/fee_agreement_editor.h"
#include "fees/fee_invoice_view.h"
#include "fees/fee_page.h"
#include "support/database_fixture.h"
#include "support/fee_fixture.h"
#include "support/fee_road_host.h"
#include "support/pdf_tools.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The id has to match the row that SetUp inserts, and the number is also the folder name used in
// reports(). Changing either here alone breaks the tests that read files or agreements back.
const FeeProject testbau{QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Testbau"),
                         QStringLiteral("CHF"), QStringLiteral("CH")};

// Gives each test a database holding project p1, a light theme, a fixed clock and a fresh host.
// gtest builds a new fixture object per test, so answers and recordings in host do not carry over.
class FeePageTest : public ZarnDatabaseFixture {
protected:
    // The base part runs first because the project row is written through db(). The clock override
    // is a member and therefore already exists here, since gtest constructs the fixture before it
    // calls SetUp.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        const QString now = ZarnClock::nowUtc().toIso8601();
        db().execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                                    "VALUES ('p1', '24-001', 'Testbau', 0, ?, ?)"),
                     {now, now});
    }
    // Takes things down in the reverse order of SetUp, after waiting for background tasks, so that
    // none of them is still using the theme or the database when these go away.
    void TearDown() override
    {
        ZarnTask::waitForIdle();
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }

    // Only country and IBAN vary between tests, because they decide which payment part or notice
    // an invoice gets. Passing {} as the IBAN stands for a firm that has not entered one. The user
    // name set here is what the mail body is expected to end with.
    static void saveProfile(const QString& country, const QString& iban)
    {
        CompanyProfile profile;
        profile.name = QStringLiteral("Planbüro Muster AG");
        profile.street = QStringLiteral("Seestrasse 5");
        profile.zipCity = QStringLiteral("8002 Zürich");
        profile.country = country;
        profile.iban = iban;
        profile.userName = QStringLiteral("Anna Planer");
        CompanyProfileRepository().save(profile);
    }

    // Folder in which the tests expect a project's PDFs and mail drafts: Berichte, then the
    // project number, below the data directory.
    static QString reports() { return ZarnPath::join({ZarnPlatform::dataDirectory(), "Berichte", "24-001"}); }

    FeeRepository fees{ZarnDatabase::instance()};
    // Offer file names end in this date as 2026-03-05, and the first invoice created becomes
    // RE-2026-001. Moving the date means changing those expected names too.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 5, 9, 0)};
    // Stands in for the user. Its answer is true for sending by mail, false for opening the PDF
    // and unset for closing the question; dialogs, opened files and snacks are recorded for the
    // checks.
    FeeScriptedHost host;
};

// python3's email package reading the draft: its headers, parts and the attachment's bytes.
nlohmann::json readEml(const QString& path)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A null JSON value tells the caller that python3 is not installed, and the caller then skips
    // its mail checks.
    if (python.isEmpty())
        return nullptr;
    QProcess process;
    // With -c, Python puts the script's own marker in sys.argv[0], so the path passed after it
    // arrives as sys.argv[1]. The script indexes the first attachment and the first plain text
    // part, so a draft lacking either ends it with an exception before it prints anything.
    process.start(python, {QStringLiteral("-c"), QStringLiteral(R"(import email, json, sys, hashlib
m = email.message_from_bytes(open(sys.argv[1], 'rb').read())
parts = [p for p in m.walk() if not p.is_multipart()]
att = [p for p in parts if p.get_filename()]
body = [p for p in parts if p.get_content_type() == 'text/plain'][0].get_payload(decode=True).decode('utf-8')
print(json.dumps({'unsent': m['X-Unsent'], 'to': m['To'],
  'subject': str(email.header.make_header(email.header.decode_header(m['Subject']))),
  'attachments': len(att), 'sha': hashlib.sha1(att[0].get_payload(decode=True)).hexdigest(), 'body': body}))
)"),
                           path});
    process.waitForFinished(30000);
    // If the script failed, its standard output is empty and parse throws, which gtest reports as
    // a failure. A broken draft is therefore not confused with the null result for an absent
    // python3.
    return nlohmann::json::parse(process.readAllStandardOutput().toStdString());
}

// Lower-case hex, the same form as Python's hexdigest, so both strings can be compared directly.
QString sha1(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
}

TEST(FeeDocumentsTest, ParsesNumbersAsTheFieldsDo)
{
    // Where both separators occur, the later one is the decimal sign: in 1.250,50 the point only
    // groups thousands, giving 1250.5. An apostrophe groups as well. Blank text and letters give
    // no value rather than 0, so a caller can tell an empty field from a typed zero. Exact
    // comparison works because 1250.5 and the whole numbers have exact binary forms.
    const std::vector<std::pair<QString, std::optional<double>>> cases{
        {"1'250.50", 1250.5}, {"1.250,50", 1250.5}, {"1250,5", 1250.5}, {"abc", std::nullopt},
        {" 12 ", 12},         {"", std::nullopt},   {"-3", -3}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(FeeDocuments::parse(text), expected) << text.toStdString();
}

TEST(FeeDocumentsTest, BaseValuesAndTheDraftBesideThePdf)
{
    FeeAgreement agreement;
    agreement.clientName = QStringLiteral("Bauherr");
    agreement.title = QStringLiteral("Bauleitung");
    agreement.paymentDays = 20;
    CompanyProfile profile;
    profile.name = QStringLiteral("Firma AG");
    profile.iban = QStringLiteral("CH93 0076 2011 6238 5295 7");
    // First pass with the optional data left out: no validity date gives a dash, and without a
    // user name in the profile the passed fallback becomes the sender.
    QHash<QString, QString> values = FeeDocuments::baseValues(agreement, testbau, profile, QStringLiteral("Benutzer"),
                                                              ZarnDateTime::local(2025, 7, 3));
    EXPECT_EQ(values.value(QString::fromUtf8("Gültig bis")), QString::fromUtf8("–"));
    EXPECT_EQ(values.value("Datum"), "03.07.2025");
    EXPECT_EQ(values.value("Absender"), "Benutzer");
    EXPECT_EQ(values.value("Zahlungsfrist"), "20");
    EXPECT_EQ(values.value("IBAN"), profile.iban);
    // Second pass with name, role and validity date set. Name and role are joined by a comma, and
    // the fallback is no longer used although it is still passed.
    profile.userName = QStringLiteral("Anna");
    profile.userRole = QStringLiteral("Bauleiterin");
    agreement.validUntil = ZarnDateTime::local(2026, 4, 30);
    values = FeeDocuments::baseValues(agreement, testbau, profile, QStringLiteral("Benutzer"),
                                      ZarnDateTime::local(2025, 7, 3));
    EXPECT_EQ(values.value("Absender"), "Anna, Bauleiterin");
    EXPECT_EQ(values.value(QString::fromUtf8("Gültig bis")), "30.04.2026");
    // Only the extension changes, so the draft lies in the same folder as its PDF and the hyphens
    // in the invoice number are kept.
    EXPECT_EQ(FeeDocuments::mailDraftPath("/a/Rechnung_RE-2025-001.pdf"), "/a/Rechnung_RE-2025-001.eml");
}

TEST_F(FeePageTest, LoadSelectsTheAcceptedAgreementAndAnotherProjectClearsIt)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    EXPECT_FALSE(state.loading());
    ASSERT_EQ(state.agreements().size(), 4);
    // The list runs from newest to oldest, so HA-04 leads although it is not the one selected.
    EXPECT_EQ(state.agreements().front().code, "HA-04");
    // HA-02 is the newest accepted one, newer drafts come before it.
    EXPECT_EQ(state.selectedId(), ids.time);

    // Set before the project changes, so that the last check can show that the tab survives the
    // switch while the selection does not.
    state.setTab(FeePageState::invoicesTab);
    ZarnTestDatabase::insertProject("p2");
    FeeProject other = testbau;
    other.id = QStringLiteral("p2");
    state.setProject(other);
    // Checked before the reload is awaited: setProject itself drops the selection, so an agreement
    // of the old project is not left selected while the new data loads. The check is repeated
    // after the reload, because loading could select one again.
    EXPECT_FALSE(state.selectedId());
    ASSERT_TRUE(feeSettle([&] { return !state.reloading(); }));
    EXPECT_TRUE(state.agreements().isEmpty());
    EXPECT_FALSE(state.selectedId());
    EXPECT_EQ(state.tab(), FeePageState::invoicesTab);
}

TEST_F(FeePageTest, AFailedLoadEndsTheProgressWithItsMessage)
{
    // Renaming the table makes the query fail while the database stays open, which leads the load
    // into its error path.
    db().execute(QStringLiteral("ALTER TABLE fee_agreements RENAME TO fee_agreements_gone"));
    FeePageState state(testbau, host);
    // feeLoad succeeds here as well: it reports that loading came to an end, not that it worked.
    // The outcome is read from loadFailure().
    ASSERT_TRUE(feeLoad(state));
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.loadFailure().startsWith("Honorare laden fehlgeschlagen: ")) << state.loadFailure().toStdString();
}

TEST_F(FeePageTest, OfferSentAsMailWritesPdfAndDraftAndMakesTheDraftOffered)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    saveProfile("CH", {});
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    host.answer = true;
    // Counted before the action, so the later comparison shows that a reload was started by the
    // action and not by the first load.
    const int loads = state.loadsStarted();
    // The agreement is read from the repository at call time; ids.lump is HA-03, which is still a
    // draft and can therefore move to offered.
    ASSERT_TRUE(feeRoad(state, [&] { state.offerPdf(*fees.agreement(ids.lump)); }));

    const QString pdf = ZarnPath::join(reports(), "Honorarangebot_HA-03_2026-03-05.pdf");
    const QString eml = ZarnPath::join(reports(), "Honorarangebot_HA-03_2026-03-05.eml");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    ASSERT_TRUE(QFileInfo::exists(eml));
    ASSERT_EQ(host.dialogs.size(), 1);
    EXPECT_EQ(host.dialogs[0].title, "Angebot HA-03 erstellt");
    EXPECT_EQ(host.dialogs[0].email, "bauherr@example.ch");
    // Comparing the whole list also shows that the PDF itself was not opened next to the draft.
    EXPECT_EQ(host.opened, QStringList{eml});
    EXPECT_TRUE(host.snacks.isEmpty());
    EXPECT_EQ(fees.agreement(ids.lump)->status, FeeAgreementStatus::offered);
    EXPECT_GT(state.loadsStarted(), loads);

    const nlohmann::json mail = readEml(eml);
    // Placed after the file, dialog and status checks, so these still count on a machine without
    // python3.
    if (mail.is_null())
        GTEST_SKIP() << "python3 fehlt";
    EXPECT_EQ(mail["unsent"], "1");
    EXPECT_EQ(mail["to"], "bauherr@example.ch");
    EXPECT_EQ(mail["subject"], "Honorarangebot HA-03 – 24-001 Testbau");
    EXPECT_EQ(mail["attachments"], 1);
    // Equal hashes mean that the attachment, once decoded, has the same bytes as the PDF on disk.
    EXPECT_EQ(QString::fromStdString(mail["sha"]), sha1(pdf));
    const QString body = QString::fromStdString(mail["body"]);
    EXPECT_TRUE(body.contains("Das Angebot finden Sie im Anhang.")) << body.toStdString();
    EXPECT_TRUE(body.contains("Bauvorhaben Testbau")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("Anna Planer")) << body.toStdString();
}

TEST_F(FeePageTest, OfferAnswersKeepTheirStatusAndReloadAsTheyShould)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));

    // An accepted agreement stays accepted after the mail.
    host.answer = true;
    ASSERT_TRUE(feeRoad(state, [&] { state.offerPdf(*fees.agreement(ids.sia)); }));
    EXPECT_EQ(fees.agreement(ids.sia)->status, FeeAgreementStatus::accepted);

    // "PDF öffnen" opens the PDF and changes no status.
    host.answer = false;
    // The mail run above already opened its draft; without clearing, the size check below would
    // count that entry too.
    host.opened.clear();
    ASSERT_TRUE(feeRoad(state, [&] { state.offerPdf(*fees.agreement(ids.lump)); }));
    EXPECT_EQ(fees.agreement(ids.lump)->status, FeeAgreementStatus::draft);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_TRUE(host.opened[0].endsWith("Honorarangebot_HA-03_2026-03-05.pdf"));

    // Closing the question after an offer does not reload.
    host.answer.reset();
    const int loads = state.loadsStarted();
    ASSERT_TRUE(feeRoad(state, [&] { state.offerPdf(*fees.agreement(ids.lump)); }));
    EXPECT_EQ(state.loadsStarted(), loads);
    // HA-03 went through two runs here, one answered with opening the PDF and one closed. Neither
    // may leave a mail draft, since that file is written only for the mail answer.
    EXPECT_FALSE(QFileInfo::exists(ZarnPath::join(reports(), "Honorarangebot_HA-03_2026-03-05.eml")));
}

TEST_F(FeePageTest, InvoiceRoadStoresPathAndSentAndTellsAboutTheMissingIban)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    // The country is written out here, while other tests use CH. The notice about the QR payment
    // part shows that this spelling is treated as Swiss too.
    saveProfile("Schweiz", {});
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    host.answer = true;
    ASSERT_TRUE(feeRoad(state, [&] { state.invoicePdf(invoice); }));

    const QString pdf = ZarnPath::join(reports(), "Rechnung_RE-2026-001.pdf");
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(QFileInfo::exists(ZarnPath::join(reports(), "Rechnung_RE-2026-001.eml")));
    const std::optional<ZarnRow> row = fees.invoice(invoice);
    // The row is read again from the repository after the run, so path and status are checked as
    // stored and not as held in the page state. Without an IBAN there is no payment reference to
    // store.
    EXPECT_EQ(row->text("pdf_path"), pdf);
    EXPECT_EQ(row->text("status"), "sent");
    EXPECT_TRUE(row->text("reference").isEmpty());
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(host.snacks[0].first,
              QString::fromUtf8("Ohne QR-Zahlteil: Für den QR-Zahlteil fehlt die IBAN unter Administration → Firma."));
    // False marks an ordinary notice: the invoice was still written and sent. Failures set this
    // flag to true.
    EXPECT_FALSE(host.snacks[0].second);
    // value(0) yields a default-built entry if no dialog was recorded, so the check fails with a
    // readable difference instead of indexing past the end.
    EXPECT_EQ(host.dialogs.value(0).title, "Rechnung RE-2026-001 erstellt");
}

TEST_F(FeePageTest, InvoiceOfAFirmWithoutIbanSaysSoAndLeavesThePaymentSentenceOut)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    // Writes the same invoice again under a given IBAN and returns its text. Both runs use the
    // same PDF path, so the text has to be read before the next run replaces the file. Snacks are
    // cleared at the start, which leaves in host only those of the latest run.
    const auto road = [&](const QString& iban) {
        saveProfile("Deutschland", iban);
        host.snacks.clear();
        FeePageState state(testbau, host);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a lambda that returns a QString.
        EXPECT_TRUE(feeLoad(state));
        EXPECT_TRUE(feeRoad(state, [&] { state.invoicePdf(invoice, false); }));
        // The final "-" sends the text to standard output. simplified() then turns line breaks and
        // repeated blanks into single spaces, so a sentence that wraps in the PDF can still be
        // found as one string.
        const ZarnPdfTools::Run text = ZarnPdfTools::run(
            QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          ZarnPath::join(reports(), "Rechnung_RE-2026-001.pdf"), QStringLiteral("-")});
        return text.out.simplified();
    };
    const QString without = road({});
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(host.snacks[0],
              std::make_pair(QString::fromUtf8("Im Firmenprofil fehlt die IBAN (Administration → Firma): Die Rechnung "
                                               "nennt keine Bankverbindung, und eine QR-Rechnung braucht die IBAN."),
                             false));
    const QString with = road(QStringLiteral("DE89 3704 0044 0532 0130 00"));
    EXPECT_TRUE(host.snacks.isEmpty());
    // The snack checks above do not need the tool and have already run. The extracted texts are
    // used only from here on.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    EXPECT_FALSE(without.contains("IBAN")) << without.toStdString();
    EXPECT_FALSE(without.contains("Zahlbar innert")) << without.toStdString();
    // Shows that text was really extracted and that the closing words remain. Without it, the two
    // negative checks above would also pass on an empty string.
    EXPECT_TRUE(without.contains("Besten Dank")) << without.toStdString();
    EXPECT_TRUE(with.contains("ohne Abzug auf IBAN DE89 3704 0044 0532 0130 00.")) << with.toStdString();
}

TEST_F(FeePageTest, InvoiceWithQrIbanStoresTheQrReferenceAndClosingStillReloads)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    // The five digits after the check digits are 31999, within the range 30000 to 31999 that marks
    // a QR-IBAN. Such an account calls for the numeric QR reference checked below.
    saveProfile("CH", QStringLiteral("CH44 3199 9123 0008 8901 2"));
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    const int loads = state.loadsStarted();
    ASSERT_TRUE(feeRoad(state, [&] { state.invoicePdf(invoice); }));

    const QString reference = fees.invoice(invoice)->text("reference");
    // The digits of RE-2026-001 are 2026001, filled with zeros on the left to 26 places; a check
    // digit makes 27. The prefix compared next covers the zeros and 202600, leaving the final 1
    // and the check digit open.
    EXPECT_EQ(reference.size(), 27) << reference.toStdString();
    EXPECT_TRUE(reference.startsWith("0000000000000000000202600")) << reference.toStdString();
    EXPECT_TRUE(host.snacks.isEmpty());
    EXPECT_EQ(fees.invoice(invoice)->text("status"), "draft");
    // Unlike an offer, an invoice reloads even when the question is closed, because the run has
    // already stored the reference in its row.
    EXPECT_GT(state.loadsStarted(), loads);
}

TEST_F(FeePageTest, InvoiceWithoutQuestionAndUnknownInvoiceStopQuietly)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    saveProfile("Deutschland", QStringLiteral("DE89 3704 0044 0532 0130 00"));
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    // The second argument turns the question off; the PDF is still written and its path stored.
    ASSERT_TRUE(feeRoad(state, [&] { state.invoicePdf(invoice, false); }));
    EXPECT_TRUE(host.dialogs.isEmpty());
    EXPECT_FALSE(fees.invoice(invoice)->text("pdf_path").isEmpty());
    // An id without a row ends the run with neither question nor notice. feeRoad still has to see
    // it end, otherwise the page would stay busy.
    ASSERT_TRUE(feeRoad(state, [&] { state.invoicePdf("no-such-invoice"); }));
    EXPECT_TRUE(host.dialogs.isEmpty());
    EXPECT_TRUE(host.snacks.isEmpty());
}

TEST_F(FeePageTest, AFailingWriteShowsTheRedSnack)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    // A file where the project's report folder would be.
    QDir().mkpath(ZarnPath::join(ZarnPlatform::dataDirectory(), "Berichte"));
    // An empty plain file under the folder's name is enough to make creating the folder fail, with
    // no need to change access rights.
    QFile blocker(reports());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    // Set on purpose although no question is expected: if one were asked after the failure, the
    // mail answer would move the draft to offered and the status check would notice.
    host.answer = true;
    ASSERT_TRUE(feeRoad(state, [&] { state.offerPdf(*fees.agreement(ids.lump)); }));
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_TRUE(host.snacks[0].first.startsWith("Angebot konnte nicht erstellt werden: "))
        << host.snacks[0].first.toStdString();
    EXPECT_TRUE(host.snacks[0].second);
    EXPECT_TRUE(host.dialogs.isEmpty());
    EXPECT_EQ(fees.agreement(ids.lump)->status, FeeAgreementStatus::draft);
}

// The page's text of the label with the object name.
QString textOf(QWidget& page, const QString& name)
{
    auto* label = page.findChild<QLabel*>(name);
    // Returns a marker with the object name instead of failing on null, so a comparison that goes
    // wrong names the label that was not found.
    return label ? label->text() : QStringLiteral("<fehlt: %1>").arg(name);
}

TEST_F(FeePageTest, PageShowsTheEmptyCardAndBothButtonsOpenTheEditor)
{
    FeePage page({testbau});
    ASSERT_TRUE(feeSettle([&] { return !page.state().reloading(); }));
    EXPECT_NE(page.findChild<QWidget*>("fee.empty"), nullptr);
    for (const QString name : {"fee.calculate", "fee.new"}) {
        auto* button = page.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // click() runs the connected slot before it returns, so the editor can be looked up at
        // once.
        button->click();
        auto* editor = page.findChild<FeeAgreementEditor*>();
        ASSERT_NE(editor, nullptr) << name.toStdString();
        EXPECT_TRUE(editor->state().isNew());
        editor->reject();
        QApplication::processEvents();
        // The editor is looked up again because it may already be gone after the events were
        // processed; deleting null does nothing. If it stayed a child of the page, the second
        // round would find this old editor and pass without its button having worked.
        delete page.findChild<FeeAgreementEditor*>();
    }
}

TEST_F(FeePageTest, CardsShowTheirThreeLines)
{
    FeeFixture::seed(service(), "p1");
    FeePage page({testbau});
    ASSERT_TRUE(feeSettle([&] { return !page.state().reloading(); }));
    // 8.1 % of 10,000 is 810, which gives the gross of 10,810.
    EXPECT_EQ(textOf(page, "fee.agreement.amount.HA-03"),
              QString::fromUtf8("10.000,00 CHF netto · 10.810,00 CHF inkl. MWST 8,1 %"));
    EXPECT_TRUE(textOf(page, "fee.agreement.amount.HA-02").startsWith(QString::fromUtf8("geschätzt ")));
    EXPECT_TRUE(textOf(page, "fee.agreement.client.HA-04").startsWith("Auftraggeber offen · "));
    // The bill button depends on the status: the draft HA-03 has none, but it has the offer
    // button. The last step of this test accepts HA-03 and waits for its bill button.
    EXPECT_NE(page.findChild<QWidget*>("fee.bill.HA-01"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("fee.bill.HA-03"), nullptr);
    EXPECT_NE(page.findChild<QWidget*>("fee.offer.HA-03"), nullptr);

    // An empty title.
    db().execute(QStringLiteral("UPDATE fee_agreements SET title = '' WHERE code = 'HA-03'"));
    // The title was changed directly in the database, which the page does not notice by itself.
    page.state().load();
    ASSERT_TRUE(feeSettle([&] { return !page.state().reloading(); }));
    EXPECT_EQ(textOf(page, "fee.agreement.title.HA-03"), "(ohne Bezeichnung)");

    // The status menu stores and reloads.
    page.state().setStatus(page.state().agreements().value(1).id, FeeAgreementStatus::accepted);
    ASSERT_TRUE(feeSettle([&] { return page.findChild<QWidget*>("fee.bill.HA-03") != nullptr; }));
}

TEST_F(FeePageTest, EachSumKeepsItsCurrencyAndTheEditorShowsTheAgreementsOwn)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    // The project went over to EUR after its agreements were made in CHF.
    const FeeProject euro{testbau.id, testbau.number, testbau.name, QStringLiteral("EUR"), QStringLiteral("DE")};
    FeePage page({euro});
    ASSERT_TRUE(feeSettle([&] { return !page.state().reloading(); }));
    EXPECT_TRUE(textOf(page, "fee.agreement.amount.HA-03").startsWith(QString::fromUtf8("10.000,00 CHF netto")));
    page.findChild<QPushButton*>("fee.editAgreement.HA-03")->click();
    auto* editor = page.findChild<FeeAgreementEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(textOf(*editor, "fee.edit.net"), QString::fromUtf8("Netto: 10.000,00 CHF"));
    editor->reject();
    QApplication::processEvents();
    delete page.findChild<FeeAgreementEditor*>();

    // Open items of two currencies: one sum each.
    for (const auto& [id, currency, gross] :
         {std::tuple{"e1", "CHF", 1076.0}, std::tuple{"e2", "EUR", 500.0}, std::tuple{"e3", "CHF", 4.0}})
        ZarnTestDatabase::insertRow(db(), "fee_invoices",
                                    {{"id", id},
                                     {"agreement_id", ids.sia},
                                     {"project_id", "p1"},
                                     {"invoice_no", QStringLiteral("RE-2026-") + QLatin1String(id)},
                                     {"invoice_date", "2026-03-02"},
                                     {"status", "sent"},
                                     {"currency", currency},
                                     {"gross_amount", gross}});
    FeePage invoices({euro, FeePageState::invoicesTab});
    ASSERT_TRUE(feeSettle([&] { return !invoices.state().reloading(); }));
    EXPECT_EQ(textOf(invoices, "fee.invoices.open"),
              QString::fromUtf8("Offene Posten: 1.080,00 CHF + 500,00 EUR · 3 Rechnungen"));

    AccountingPanel panel([] {}, [](const QString&, bool) {});
    ASSERT_TRUE(feeSettle([&] { return panel.session().lines().size() == 3; }));
    // The session has its lines at this point, but the labels may be rebuilt only in a later
    // event, so pending events run before the text is read.
    QApplication::processEvents();
    // The zero is formatted by the same function without naming a currency, so this check does not
    // fix which currency an empty sum shows.
    EXPECT_EQ(textOf(panel, "acc.summary"),
              QString::fromUtf8("3 Buchungen · Ausgang 1.080,00 CHF + 500,00 EUR · Eingang ") + ZarnFormat::money(0.0) +
                  QStringLiteral(" (brutto)"));
}

TEST_F(FeePageTest, InvoiceActionsCancelPayAndRefuseWithTheSentenceAlone)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    // Runs one action on the first invoice and waits for its end and for a reload it may have
    // started. The signal is connected before the call, so an action that ends at once is not
    // missed. It must be disconnected before returning, because the slot writes to the local
    // variable ended.
    auto act = [&](const QString& key) {
        bool ended = false;
        const auto connection = QObject::connect(&state, &FeePageState::actionEnded, [&] { ended = true; });
        state.invoiceAction(invoice, key);
        const bool done = feeSettle([&] { return ended && !state.reloading(); });
        QObject::disconnect(connection);
        return done;
    };
    // No reason (cancelled or blank in the dialog): nothing changes, nothing is said.
    ASSERT_TRUE(act("cancel"));
    EXPECT_EQ(host.reasonsAsked, 1);
    EXPECT_EQ(fees.invoice(invoice)->text("status"), "draft");
    EXPECT_TRUE(host.snacks.isEmpty());
    host.reason = QStringLiteral("Kunde zahlt nicht");
    ASSERT_TRUE(act("cancel"));
    EXPECT_EQ(fees.invoice(invoice)->text("status"), "cancelled");
    // The refused payment below must start no reload, since it changed nothing.
    const int loads = state.loadsStarted();
    ASSERT_TRUE(act("paid"));
    ASSERT_EQ(host.snacks.size(), 1);
    // The sentence stands alone, without a "failed" prefix in front, yet it carries the error
    // flag.
    EXPECT_EQ(host.snacks[0], std::make_pair(QStringLiteral("Stornierte Rechnung."), true));
    EXPECT_EQ(state.loadsStarted(), loads);

    const QString other = fees.createProgressInvoice(ids.sia, false, {{"31", 60}});
    state.invoiceAction(other, "sent");
    // Polls the stored row instead of using act, which is bound to the first, cancelled invoice.
    ASSERT_TRUE(feeSettle([&] { return fees.invoice(other)->text("status") == u"sent"; }));
}

TEST_F(FeePageTest, PdfButtonRewritesAMissingFileWithoutTheQuestion)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    FeePageState state(testbau, host);
    ASSERT_TRUE(feeLoad(state));
    // The given path does not exist, so the PDF is written anew and its path stored, without
    // asking about mail.
    ASSERT_TRUE(feeRoad(state, [&] { state.invoiceFile(invoice, "/gibt/es/nicht.pdf"); }));
    EXPECT_TRUE(host.dialogs.isEmpty());
    const QString path = fees.invoice(invoice)->text("pdf_path");
    ASSERT_TRUE(QFileInfo::exists(path));
    state.invoiceFile(invoice, path);
    // The list holds exactly this one entry, so the rewriting run before it opened nothing by
    // itself.
    EXPECT_EQ(host.opened, QStringList{path});
}

TEST(FeeInvoiceLineTest, ShowsChipTitleSubtitleAndGross)
{
    ZarnRow row;
    row.insert("id", "i1");
    row.insert("invoice_no", "RE-2026-002");
    row.insert("kind", "time");
    row.insert("client_name", "Bauherr");
    row.insert("invoice_date", "2026-03-01");
    // A null due date is shown as a dash. It also keeps the chip at "Versendet", although the date
    // passed to of() lies after the invoice date.
    row.insert("due_date", QVariant());
    row.insert("net_amount", 1000.0);
    row.insert("gross_amount", 1081.0);
    row.insert("currency", "CHF");
    row.insert("status", "sent");
    // A filled export time is what adds "in Buchhaltung" to the subtitle.
    row.insert("exported_at", "2026-03-02T10:00:00Z");
    const FeeInvoiceLine line = FeeInvoiceLine::of(row, QDate(2026, 3, 10));
    EXPECT_EQ(line.chip, "Versendet");
    EXPECT_EQ(line.title, "RE-2026-002 · Rechnung nach Aufwand · Bauherr");
    EXPECT_EQ(line.subtitle, QString::fromUtf8("01.03.2026 · fällig – · 1.000,00 CHF netto · in Buchhaltung"));
    EXPECT_EQ(line.gross, "1.081,00 CHF");
}

TEST_F(FeePageTest, InvoiceTabShowsOpenItemsOrTheEmptyText)
{
    FeePage empty({testbau, FeePageState::invoicesTab});
    ASSERT_TRUE(feeSettle([&] { return !empty.state().reloading(); }));
    EXPECT_EQ(textOf(empty, "fee.invoices.empty"),
              "Noch keine Rechnungen. Rechnungen entstehen aus einem beauftragten Honorar.");

    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    // A new invoice is a draft; marking it as sent makes it count as an open item.
    fees.markSent(invoice);
    FeePage page({testbau, FeePageState::invoicesTab});
    ASSERT_TRUE(feeSettle([&] { return !page.state().reloading(); }));
    // The expected sum comes from the stored gross, so this test does not depend on how the fee is
    // calculated.
    const QString gross = ZarnFormat::money(fees.invoice(invoice)->value("gross_amount").toDouble(), "CHF");
    EXPECT_EQ(textOf(page, "fee.invoices.open"), QStringLiteral("Offene Posten: ") + gross + " · 1 Rechnungen");
    auto* list = page.findChild<FeeInvoiceList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listModel()->rowCount(), 1);
    // Pressing a button of an invoice that is not in the list reports false instead of acting on
    // some other row.
    EXPECT_FALSE(list->press("fee.invoice.RE-1999-001.pdf"));
}

TEST_F(FeePageTest, AccountingPanelListsTwelveExportsAllAndKeepsTypedFields)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    for (int k = 1; k <= 30; ++k)
        ZarnTestDatabase::insertRow(db(), "fee_invoices",
                                    {{"id", QStringLiteral("inv-%1").arg(k)},
                                     {"agreement_id", ids.sia},
                                     {"project_id", "p1"},
                                     {"invoice_no", QStringLiteral("RE-2026-%1").arg(k, 3, 10, QLatin1Char('0'))},
                                     {"invoice_date", "2026-03-02"},
                                     {"status", "sent"},
                                     {"gross_amount", 100.0}});
    QStringList snacks;
    int reloads = 0;
    AccountingPanel panel([&] { ++reloads; }, [&](const QString& text, bool) { snacks << text; });
    ASSERT_TRUE(feeSettle([&] { return panel.session().lines().size() == 30; }));
    QApplication::processEvents();
    EXPECT_TRUE(textOf(panel, "acc.summary").startsWith("30 Buchungen · Ausgang "))
        << textOf(panel, "acc.summary").toStdString();
    // Twelve lines are shown, so 30 - 12 = 18 remain. Labels count from 0: acc.line.11 is the
    // twelfth, and acc.line.12 must not exist.
    EXPECT_EQ(textOf(panel, "acc.more"), QString::fromUtf8("… und 18 weitere"));
    EXPECT_NE(panel.findChild<QLabel*>("acc.line.11"), nullptr);
    EXPECT_EQ(panel.findChild<QLabel*>("acc.line.12"), nullptr);
    EXPECT_EQ(panel.findChild<QLineEdit*>("acc.len"), nullptr);

    bool done = false;
    // Connected before the click, so the signal cannot be missed if the export ends quickly.
    QObject::connect(&panel, &AccountingPanel::exported, [&] { done = true; });
    panel.findChild<QPushButton*>("acc.export")->click();
    // Waits for two things: the export has ended and the list has been read again. Exported
    // invoices drop out of it, which leaves it empty and later disables the button.
    ASSERT_TRUE(feeSettle([&] { return done && panel.session().lines().isEmpty(); }));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].startsWith("30 Buchungen exportiert: ")) << snacks[0].toStdString();
    EXPECT_EQ(reloads, 1);
    // One log row per exported invoice, including the 18 that were not shown as lines.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounting_export_log").toInt(), 30);
    QApplication::processEvents();
    EXPECT_FALSE(panel.findChild<QPushButton*>("acc.export")->isEnabled());

    // DATEV shows its fields; letters in the length store 4 and stay in the field.
    auto* format = panel.findChild<QComboBox*>("acc.format");
    format->setCurrentIndex(1);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the signal
    // is emitted by hand.
    emit format->activated(1);
    ASSERT_TRUE(feeSettle([&] { return panel.findChild<QLineEdit*>("acc.len") != nullptr; }));
    QLineEdit* length = panel.findChild<QLineEdit*>("acc.len");
    length->setText("abc");
    // In the same way setText does not send textEdited, the signal for typing by a user.
    emit length->textEdited("abc");
    ASSERT_TRUE(feeSettle([&] { return AccountingRepository().loadSettings().format == AccountingFormat::datev; }));
    EXPECT_EQ(AccountingRepository().loadSettings().datevAccountLength, 4);
    // The field is looked up again instead of using the earlier pointer, so the check also holds
    // if the panel has rebuilt its fields meanwhile.
    EXPECT_EQ(panel.findChild<QLineEdit*>("acc.len")->text(), "abc");
}

} // namespace
