/*
 * Runs the text templates panel against a fresh template folder and the fixture's database, then
 * compares the labels and buttons with the files on disk. A test usually opens the panel for a
 * firm name, edits through the document or a click on a named widget, and waits for the signal
 * that ends the work before it reads the store. The waiting matters because results arrive through
 * the event loop, not when the click returns. Folder, store, panel and the list of reported
 * failures are shared through the fixture, which takes the panel down before the database. One
 * last test covers the page that holds this panel next to the layout panel.
 */
#include "core/data/site_records/company_profile_repository.h"
#include "core/fees/fee_documents.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_opener.h"
#include "core/templates/rich_template.h"
#include "core/util/zarn_task.h"
#include "settings/print_layout_panel.h"
#include "settings/rich_template_editor.h"
#include "settings/templates_page.h"
#include "settings/text_templates_panel.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, which the umlauts, dashes and German quotation marks in the
// expected texts need.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Opened without text mode, so "\r\n" reaches the caller unchanged and can be counted. A file that
// can't be opened gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since opening a file for writing doesn't. The assertion ends
// only this helper: a caller runs on after a failed open, with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The template's id is also the stem of its files, as in Standard/honorar_angebot_einleitung.json,
// and the last part of its button's object name.
const QString einleitung = QStringLiteral("honorar_angebot_einleitung");

// Holds one panel per test together with what it reports. The helpers expect open() to have run,
// because they reach through the panel pointer without checking it.
class TextTemplatesPanelTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        root = ZarnTestEnv::freshDir(QStringLiteral("vorlagen"));
        store = TemplateStore(root);
    }
    // The order counts. The write fault is cleared first, in case a failed assertion left it set.
    // Then the panel goes, running tasks end, and the event loop delivers their results while the
    // database fixture still stands.
    void TearDown() override
    {
        ZarnPlatform::setWriteFaultForTests({});
        panel.reset();
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
        ZarnDatabaseFixture::TearDown();
    }

    // The firm is saved before the panel is built, so the panel finds it when it loads. An empty
    // name stands for a user without a firm. Failures the panel reports are collected in the list
    // instead of being shown.
    void open(const QString& firm)
    {
        CompanyProfile profile;
        profile.name = firm;
        CompanyProfileRepository().save(profile);
        TextTemplatesPanelInputs inputs;
        inputs.store = store;
        inputs.failure = [this](const QString& text) { failures.append(text); };
        panel = std::make_unique<TextTemplatesPanel>(std::move(inputs));
        panel->resize(1200, 800);
        panel->show();
        ASSERT_TRUE(ZarnSettle::until([&] { return panel->loaded(); }));
    }
    // Gives null for an unknown name or a child of another type. text() uses the result unchecked,
    // so its key must name an existing label.
    template <class T> T* find(const QString& key) { return panel->findChild<T*>(key); }
    QString text(const char* key) { return find<QLabel>(QString::fromLatin1(key))->text(); }
    void click(const QString& key) { QTest::mouseClick(find<QAbstractButton>(key), Qt::LeftButton); }
    // Runs act and waits for the signal it ends with.
    template <class Signal> void waitFor(Signal signal, const std::function<void()>& act)
    {
        // Connected before act runs, so a signal sent while act is still running counts too.
        bool done = false;
        const auto connection = QObject::connect(panel.get(), signal, [&] { done = true; });
        act();
        EXPECT_TRUE(ZarnSettle::until([&] { return done; }));
        // The lambda refers to the local flag, so the connection must end before this method
        // returns. That is why the wait above uses EXPECT: after a timeout an ASSERT would return
        // early and leave the connection in place.
        QObject::disconnect(connection);
    }
    // Writes through a cursor of its own on the document, without key events or focus. The text
    // goes to the very end, and a leading "\n" starts a new paragraph there.
    void type(const QString& words)
    {
        QTextCursor cursor(panel->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(words);
    }
    // The dialog is a window of its own, so it is looked for among the top-level widgets and not
    // below the panel. The visibility test skips one that is closed but not yet deleted.
    static QDialog* discardQuestion()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "templates.discard" && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }
    // Waits for the question, checks its wording and presses one of its two buttons. The expected
    // text names the introduction template, so this helper fits only edits made to that one. It
    // returns once the dialog is gone, so a following question can't be mistaken for this one.
    void answerDiscard(bool discard)
    {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(ZarnSettle::until([&] { return (dialog = discardQuestion()) != nullptr; }));
        EXPECT_EQ(dialog->windowTitle(), q("Änderungen verwerfen?"));
        EXPECT_EQ(dialog->findChild<QLabel*>("templates.discard.text")->text(),
                  q("„Honorarangebot – Einleitung“ ist noch nicht gespeichert."));
        QTest::mouseClick(
            dialog->findChild<QPushButton*>(discard ? "templates.discard.confirm" : "templates.discard.back"),
            Qt::LeftButton);
        ASSERT_TRUE(ZarnSettle::until([] { return discardQuestion() == nullptr; }));
    }

    QString root;
    // Built with an empty path only because a member needs a value; SetUp replaces it once the
    // folder exists.
    TemplateStore store{QString()};
    // Held by pointer so that a test can destroy the panel midway and TearDown can do so at a
    // fixed point.
    std::unique_ptr<TextTemplatesPanel> panel;
    QStringList failures;
};

} // namespace

TEST_F(TextTemplatesPanelTest, ABoldWordSavedInStandardModeIsInBothFiles)
{
    open(QString());
    EXPECT_EQ(panel->current().id, einleitung);
    EXPECT_EQ(text("templates.title"), q("Honorarangebot – Einleitung"));
    EXPECT_EQ(find<QPushButton>("templates.reset")->text(), "ZARNOVA-Text wiederherstellen");
    auto* save = find<QPushButton>("templates.save");
    EXPECT_FALSE(save->isEnabled());
    // The panel's start wrote the standard files.
    EXPECT_TRUE(QFileInfo::exists(store.file(einleitung)));

    // Only a few characters at the start become bold. That is enough to make the template
    // formatted while its wording stays the same.
    panel->editor()->select(0, 4);
    panel->editor()->toggleInline("bold");
    EXPECT_TRUE(panel->changed());
    EXPECT_TRUE(save->isEnabled());
    waitFor(&TextTemplatesPanel::settled, [&] { QTest::mouseClick(save, Qt::LeftButton); });

    const QString json = root + "/Standard/honorar_angebot_einleitung.json";
    const QString txt = root + "/Standard/honorar_angebot_einleitung.txt";
    EXPECT_TRUE(bytesOf(json).contains("\"bold\": true")) << bytesOf(json).constData();
    const QByteArray plain = bytesOf(txt);
    // Equal counts mean that no "\n" stands without its "\r". With the next check, the text has
    // exactly four line breaks, all in Windows form.
    EXPECT_EQ(plain.count("\r\n"), plain.count('\n'));
    EXPECT_EQ(plain.count("\r\n"), 4);
    // The plain file must not be older than the JSON file. Equal times pass, because both can be
    // written within one step of the file system's clock.
    EXPECT_GE(QFileInfo(txt).lastModified(), QFileInfo(json).lastModified());
    EXPECT_EQ(text("templates.message"), q("Gespeichert – gilt für alle Firmen ohne eigene Vorlage."));
    // Opened again from the files: as stored, nothing unsaved.
    EXPECT_FALSE(panel->changed());
    EXPECT_FALSE(save->isEnabled());
    // After the save the content comes from the files again, so this shows that the bold survived
    // the round trip through the JSON.
    EXPECT_TRUE(panel->content().isFormatted());
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

// Follows a firm's version through its whole life: standard text shown, own files created, used
// for an offer, removed again.
TEST_F(TextTemplatesPanelTest, TheFirmsOwnVersionIsCreatedUsedByTheOfferAndRemoved)
{
    // The name holds a colon and a slash on purpose. Labels must show it as typed, while its
    // folder is called "Muster Bau AG".
    open(QStringLiteral("Muster: Bau/AG"));
    EXPECT_FALSE(find<QLabel>("templates.companyLine")->isVisible());
    auto* company = find<QPushButton>("templates.mode.company");
    EXPECT_EQ(company->text(), "Muster: Bau/AG");
    waitFor(&TextTemplatesPanel::opened, [&] { QTest::mouseClick(company, Qt::LeftButton); });
    EXPECT_TRUE(panel->companyMode());
    EXPECT_EQ(text("templates.companyLine"),
              q("Noch keine eigene Vorlage – angezeigt wird der Standard. Speichern legt eine Firmenvorlage an."));
    EXPECT_EQ(panel->content().plainText(), TemplateStore::byId(einleitung).defaultText);
    EXPECT_EQ(find<QPushButton>("templates.reset")->text(), "Firmenvorlage entfernen");

    type(QStringLiteral("\nMit Gruss aus Vaduz"));
    waitFor(&TextTemplatesPanel::settled, [&] { click("templates.save"); });
    const QString folder = root + "/Muster Bau AG";
    EXPECT_TRUE(QFileInfo::exists(folder + "/honorar_angebot_einleitung.json"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/honorar_angebot_einleitung.txt"));
    // The save went to the firm's folder alone: the standard still has no formatted file.
    EXPECT_FALSE(QFileInfo::exists(store.richFile(einleitung)));
    EXPECT_EQ(text("templates.message"), q("Gespeichert – gilt für Muster: Bau/AG."));
    EXPECT_EQ(text("templates.companyLine"), q("Eigene Vorlage für Muster: Bau/AG."));
    // The offer of that firm takes its text.
    const FeeTemplateText offer =
        FeeDocuments::templateText(root, einleitung, {{"Projekt", "Neubau"}}, "Muster: Bau/AG");
    EXPECT_TRUE(offer.plain.endsWith(q("\nMit Gruss aus Vaduz"))) << offer.plain.toStdString();
    // The offer's values were filled in as well: the placeholder for "Projekt" became "Neubau" in
    // the firm's text.
    EXPECT_TRUE(offer.plain.contains("Bauvorhaben Neubau"));

    waitFor(&TextTemplatesPanel::settled, [&] { click("templates.reset"); });
    EXPECT_FALSE(QFileInfo::exists(folder + "/honorar_angebot_einleitung.json"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/honorar_angebot_einleitung.txt"));
    EXPECT_EQ(text("templates.message"), q("Firmenvorlage entfernt – es gilt wieder der Standard."));
    EXPECT_FALSE(panel->hasCompanyVersion());
    EXPECT_EQ(panel->content().plainText(), TemplateStore::byId(einleitung).defaultText);
    // Removing the version doesn't switch the mode. The panel stays with the firm and shows the
    // standard text, as it did before the first save.
    EXPECT_TRUE(panel->companyMode());

    // Back to the standard: the message goes.
    waitFor(&TextTemplatesPanel::opened, [&] { click("templates.mode.standard"); });
    EXPECT_FALSE(panel->companyMode());
    EXPECT_EQ(text("templates.message"), "");
    EXPECT_FALSE(find<QLabel>("templates.companyLine")->isVisible());
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

// A name of blanks counts as no name, so the button falls back to "Meine Firma" and stays
// disabled.
TEST_F(TextTemplatesPanelTest, WithoutAFirmNameOnlyTheStandardCanBeChosen)
{
    open(QStringLiteral("  "));
    auto* company = find<QPushButton>("templates.mode.company");
    EXPECT_EQ(company->text(), "Meine Firma");
    EXPECT_FALSE(company->isEnabled());
    // Called directly, because a disabled button takes no mouse click. The panel itself has to
    // refuse the mode, not just its button.
    panel->chooseMode(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->companyMode());
    EXPECT_FALSE(company->isChecked());
    EXPECT_FALSE(find<QLabel>("templates.companyLine")->isVisible());
}

TEST_F(TextTemplatesPanelTest, RestoringTheBuiltInTextDropsTheFormatting)
{
    // Stored before the panel opens, so that it loads a template with its own font, size and
    // italic text, which the reset then has to drop.
    store.saveRich(
        einleitung,
        RichTemplate({{{"insert", "Eigen"}, {"attributes", {{"italic", true}}}}, {{"insert", "\n"}}}, "Arial", 12));
    open(QString());
    EXPECT_EQ(panel->baseFont(), "Arial");
    EXPECT_EQ(find<QComboBox>("templates.size")->currentText(), "12");

    waitFor(&TextTemplatesPanel::settled, [&] { click("templates.reset"); });
    EXPECT_FALSE(QFileInfo::exists(store.richFile(einleitung)));
    // A copy, since replace() changes the string it is called on. The built-in text uses "\n" and
    // the file "\r\n", so the breaks are converted before the bytes are compared.
    QString builtIn = TemplateStore::byId(einleitung).defaultText;
    EXPECT_EQ(bytesOf(store.file(einleitung)), builtIn.replace("\n", "\r\n").toUtf8());
    EXPECT_EQ(text("templates.message"), q("Auf den ZARNOVA-Text zurückgesetzt."));
    // Font and size belong to the formatting, so Arial 12 falls back to Inter 10 both in the
    // panel's state and in the two boxes.
    EXPECT_EQ(panel->baseFont(), "Inter");
    EXPECT_EQ(panel->baseSize(), 10);
    EXPECT_EQ(find<QComboBox>("templates.font")->currentText(), "Inter");
    EXPECT_EQ(find<QComboBox>("templates.size")->currentText(), "10");
    EXPECT_FALSE(panel->content().isFormatted());
    EXPECT_EQ(panel->content().plainText(), TemplateStore::byId(einleitung).defaultText);
}

TEST_F(TextTemplatesPanelTest, EditsAreKeptUnlessTheUserDiscardsThem)
{
    open(QStringLiteral("Muster AG"));
    // Without edits another template opens at once.
    waitFor(&TextTemplatesPanel::opened, [&] { click("templates.item.zahlungsbedingungen"); });
    EXPECT_EQ(panel->current().id, "zahlungsbedingungen");
    waitFor(&TextTemplatesPanel::opened, [&] { click("templates.item." + einleitung); });

    type(QStringLiteral(" Entwurf"));
    // Kept to prove after each refused switch that the text is still the edited one, not a freshly
    // loaded copy.
    const QString edited = panel->content().plainText();
    // Choosing the current template again asks nothing.
    click("templates.item." + einleitung);
    EXPECT_EQ(discardQuestion(), nullptr);

    // Two ways to lose edits, changing the template and changing the mode, have to ask the same
    // question.
    const char* choices[] = {"templates.item.honorar_angebot_schluss", "templates.mode.company"};
    for (const char* choice : choices) {
        click(QString::fromLatin1(choice));
        // Going back must undo the click completely. The clicked button may not stay checked, and
        // the edits must survive, because the second round relies on them to make the question
        // appear again.
        answerDiscard(false);
        EXPECT_EQ(panel->current().id, einleitung) << choice;
        EXPECT_FALSE(panel->companyMode()) << choice;
        EXPECT_TRUE(find<QPushButton>("templates.mode.standard")->isChecked()) << choice;
        EXPECT_TRUE(find<QAbstractButton>("templates.item." + einleitung)->isChecked()) << choice;
        EXPECT_EQ(panel->content().plainText(), edited) << choice;
        EXPECT_TRUE(panel->changed()) << choice;
    }

    // The answer is given inside the action, since the other template opens only after the
    // confirmation. The wait is thus already connected when that happens.
    waitFor(&TextTemplatesPanel::opened, [&] {
        click("templates.item.honorar_angebot_schluss");
        answerDiscard(true);
    });
    EXPECT_EQ(panel->current().id, "honorar_angebot_schluss");
    EXPECT_FALSE(panel->changed());
    EXPECT_TRUE(find<QAbstractButton>("templates.item.honorar_angebot_schluss")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("templates.item." + einleitung)->isChecked());
}

TEST_F(TextTemplatesPanelTest, ThePreviewShowsUnsavedEditsWithSampleValues)
{
    // The PDF's words can only be read with this external tool, so the test is skipped where it
    // isn't installed.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    open(QString());
    // Covers two placeholder cases at once. {Foo} has no value and must stay as typed, while {
    // Leistung } is filled in despite its inner blanks, which gives "Offen: {Foo} Bauleitung".
    type(QStringLiteral("\nOffen: {Foo} { Leistung }"));
    waitFor(&TextTemplatesPanel::previewed, [&] { click("templates.preview"); });
    ASSERT_TRUE(panel->previewDialog());
    EXPECT_TRUE(panel->previewDialog()->isVisible());
    // 760 × 900, or what the screen leaves of that.
    EXPECT_EQ(panel->previewDialog()->width(), std::min(760, panel->screen()->availableSize().width()));
    EXPECT_LE(panel->previewDialog()->height(), 900);
    EXPECT_EQ(panel->previewDialog()->findChild<QLabel*>("templates.previewDialog.title")->text(),
              q("Vorschau – Honorarangebot – Einleitung"));

    const QString pdf = ZarnTestEnv::freshDir(QStringLiteral("vorschau")) + "/vorschau.pdf";
    writeFile(pdf, panel->previewBytes());
    // simplified() turns line breaks and runs of blanks into single blanks, so the checks below
    // don't depend on where the PDF wraps its lines.
    const QString words = ZarnPdfTools::text(pdf).simplified();
    EXPECT_TRUE(words.contains("Bauvorhaben Neubau Musterhaus")) << words.toStdString();
    EXPECT_TRUE(words.contains("Leistungen: Bauleitung.")) << words.toStdString();
    EXPECT_TRUE(words.contains("Offen: {Foo} Bauleitung")) << words.toStdString();
    EXPECT_TRUE(ZarnPdfTools::info(pdf, "Page size").contains("(A4)"))
        << ZarnPdfTools::info(pdf, "Page size").toStdString();
    // Nothing written: neither the template nor a report file.
    EXPECT_TRUE(panel->changed());
    EXPECT_FALSE(QFileInfo::exists(store.richFile(einleitung)));
    EXPECT_FALSE(QFileInfo::exists(ZarnDatabase::instance().dataDirectory() + "/Berichte"));

    QTest::mouseClick(panel->previewDialog()->findChild<QPushButton*>("templates.previewDialog.close"), Qt::LeftButton);
    EXPECT_TRUE(ZarnSettle::until([&] { return panel->previewDialog() == nullptr; }));
}

// The boxes can show only their own entries, but a stored font or size outside them must not be
// lost by a save that didn't touch it.
TEST_F(TextTemplatesPanelTest, AFontOutsideTheChoicesShowsInterAndIsKeptWhenSaved)
{
    store.saveRich(einleitung, RichTemplate::fromPlain("Alt", "Helvetica", 13));
    open(QString());
    auto* font = find<QComboBox>("templates.font");
    auto* size = find<QComboBox>("templates.size");
    QStringList sizes;
    for (int i = 0; i < size->count(); ++i)
        sizes << size->itemText(i);
    EXPECT_EQ(sizes, (QStringList{"8", "9", "9,5", "10", "10,5", "11", "12"}));
    EXPECT_EQ(font->count(), 9);
    // Helvetica and 13 are not on offer, so the boxes fall back to Inter and 10. That is display
    // only: the next check finds the stored font still in the panel.
    EXPECT_EQ(font->currentText(), "Inter");
    EXPECT_EQ(size->currentText(), "10");
    EXPECT_EQ(panel->baseFont(), "Helvetica");

    type(QStringLiteral(" und neu"));
    waitFor(&TextTemplatesPanel::settled, [&] { click("templates.save"); });
    RichTemplate saved = store.loadRich(einleitung);
    EXPECT_EQ(saved.font(), "Helvetica");
    EXPECT_EQ(saved.size(), 13);
    EXPECT_EQ(saved.plainText(), "Alt und neu");

    // A template in Inter 10: only the font changes, and that is a formatting of its own.
    waitFor(&TextTemplatesPanel::opened, [&] { click("templates.item.zahlungsbedingungen"); });
    EXPECT_FALSE(panel->content().isFormatted());
    EXPECT_FALSE(find<QPushButton>("templates.save")->isEnabled());
    font->setCurrentIndex(font->findText("Georgia"));
    // Setting the index from code doesn't emit activated(), which Qt sends for a user's choice.
    // The test sends it to act like one.
    emit font->activated(font->currentIndex());
    EXPECT_TRUE(find<QPushButton>("templates.save")->isEnabled());
    waitFor(&TextTemplatesPanel::settled, [&] { click("templates.save"); });
    saved = store.loadRich("zahlungsbedingungen");
    EXPECT_TRUE(saved.isFormatted());
    EXPECT_EQ(saved.font(), "Georgia");
    EXPECT_EQ(font->currentText(), "Georgia");

    size->setCurrentIndex(size->findText("10,5"));
    emit size->activated(size->currentIndex());
    // The entry "10,5" has a decimal comma and must arrive as the number 10.5, not as 10.
    EXPECT_EQ(panel->baseSize(), 10.5);
    waitFor(&TextTemplatesPanel::settled, [&] { click("templates.save"); });
    EXPECT_EQ(store.loadRich("zahlungsbedingungen").size(), 10.5);
}

TEST_F(TextTemplatesPanelTest, AFailedSaveOrResetSaysSoAndKeepsTheEdits)
{
    open(QString());
    // Each button is paired with the start of the message its failure must report. The two go
    // through the same checks.
    const std::pair<const char*, const char*> cases[] = {
        {"templates.save", "Speichern fehlgeschlagen: "},
        {"templates.reset", "Zurücksetzen fehlgeschlagen: "},
    };
    for (const auto& [button, lead] : cases) {
        failures.clear();
        // Typed anew in each round, so the second starts from the text kept by the first plus one
        // more addition.
        type(QStringLiteral(" ungespeichert"));
        const QString edited = panel->content().plainText();
        // The fault answers true for every path, so no write under this hook succeeds. The wait
        // below also shows that settled is sent after a failure, not just after a success.
        ZarnPlatform::setWriteFaultForTests([](const QString&) { return true; });
        waitFor(&TextTemplatesPanel::settled, [&] { click(QString::fromLatin1(button)); });
        // Cleared before the checks, so an assertion that ends the test here can't leave the fault
        // active for later code.
        ZarnPlatform::setWriteFaultForTests({});
        ASSERT_EQ(failures.size(), 1) << button;
        EXPECT_TRUE(failures.front().startsWith(q(lead))) << failures.front().toStdString();
        EXPECT_TRUE(failures.front().contains(q("Die Vorlage „"))) << failures.front().toStdString();
        EXPECT_FALSE(panel->message());
        EXPECT_TRUE(panel->changed());
        EXPECT_TRUE(find<QPushButton>("templates.save")->isEnabled());
        EXPECT_EQ(panel->content().plainText(), edited);
    }
}

// Destroys the panel while a preview and a save may still be running, and checks that their late
// results find no panel and open no dialog.
TEST_F(TextTemplatesPanelTest, WorkThatEndsAfterThePanelIsGoneChangesNothing)
{
    open(QString());
    type(QStringLiteral(" spät"));
    panel->preview();
    panel->save();
    panel.reset();
    // Waiting lets the work finish, and the event loop then delivers whatever it queued. Without
    // both steps the check below could pass simply because nothing had arrived yet.
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_NE(widget->objectName(), "templates.previewDialog");
}

TEST_F(TextTemplatesPanelTest, ThePageShowsTheLayoutFirstAndOpensTheFolder)
{
    TemplatesPageInputs inputs;
    inputs.store = TemplateStore(root);
    TemplatesPage page(std::move(inputs));
    page.resize(1280, 860);
    page.show();
    // Both panels load, even the one that isn't visible yet, so the wait covers the two of them
    // before the tabs are checked.
    ASSERT_TRUE(ZarnSettle::until([&] { return page.textsPanel()->loaded() && !page.layoutPanel()->loading(); }));
    EXPECT_EQ(page.currentTab(), TemplatesPage::layoutTab);
    EXPECT_TRUE(page.layoutPanel()->isVisible());
    EXPECT_FALSE(page.textsPanel()->isVisible());
    EXPECT_EQ(page.findChild<QPushButton*>("templates.tab.layout")->text(), "Druckbild (Aussehen)");
    QTest::mouseClick(page.findChild<QPushButton*>("templates.tab.texts"), Qt::LeftButton);
    EXPECT_EQ(page.currentTab(), TemplatesPage::textsTab);
    EXPECT_TRUE(page.textsPanel()->isVisible());
    EXPECT_FALSE(page.layoutPanel()->isVisible());
    EXPECT_TRUE(QFileInfo::exists(root + "/LIESMICH.txt"));

    QStringList opened;
    // Takes the place of the real opener, so no file manager starts. Returning true reports
    // success to the page. The list is declared first because the lambda refers to it and must not
    // outlive it.
    const FileOpener::Override opener([&](const QString& path, QString*) {
        opened << path;
        return true;
    });
    QTest::mouseClick(page.findChild<QPushButton*>("templates.folder"), Qt::LeftButton);
    ASSERT_TRUE(ZarnSettle::until([&] { return !opened.isEmpty(); }));
    // Comparing the whole list also checks that the folder was opened only once.
    EXPECT_EQ(opened, QStringList{root});
}
