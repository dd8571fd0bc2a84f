/*
 * Drives the problem report dialog the way a user would, by finding its widgets through their
 * object names, typing and clicking, and then reading labels, buttons and the files or requests
 * that result. The fixture puts a scripted file picker in place of the program's file dialogs
 * before each test and takes it back afterwards, together with the dialog and any cloud session.
 * Work started by a click ends on worker threads, so a test has to settle before it looks at a
 * result, and looks without settling where the click itself must already have answered. The
 * signed-in tests use either an invented session that reaches no backend or a real account on the
 * test cloud server.
 */
#include "help/report_problem_dialog.h"

#include "core/cloud/cloud_client.h"
#include "core/data/workspace/current_user.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/help/support_package.h"
#include "core/platform/file_opener.h"
#include "core/platform/session_store_io.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_task.h"
#include "help/report_problem_support.h"
#include "support/cloud_test_server.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace {

class ReportProblemDialogTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The service in place is remembered before it is replaced, so that TearDown can put back
        // exactly that one.
        previous = FileDialogService::instance();
        FileDialogService::setInstance(picker);
    }
    void TearDown() override
    {
        // The dialog is made without a parent, so the fixture has to delete it. It goes first,
        // while the picker, the session and the database are still in place. The QPointer is null
        // if no dialog was opened or a test has deleted it already.
        if (dialog)
            delete dialog.data();
        // Only a test that signed in has a session in the client to drop. The session store below
        // is emptied after every test.
        if (signedIn)
            CloudClient::instance()._storeSession(std::nullopt);
        SessionStore::write(std::nullopt);
        FileDialogService::setInstance(previous);
        ZarnDatabaseFixture::TearDown();
    }

    // A session the client believes in; nothing is asked of a server before the checks pass.
    void pretendSignedIn()
    {
        // The order is address and key first, then load, then the session. The expiry lies 3600
        // seconds ahead, so the session does not run out while a test is going on.
        CloudClient& client = CloudClient::instance();
        client.saveConfig(QStringLiteral("https://127.0.0.1:9"),
                          QStringLiteral("zarn_publishable_Qm4tPzR8wVn2Jc6hXd0Ls5"));
        client.load();
        CloudSession session;
        session.userId = QStringLiteral("00000000-0000-0000-0000-000000000001");
        session.accessToken = QStringLiteral("t");
        session.refreshToken = QStringLiteral("r");
        session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        client._storeSession(session);
        // Tells TearDown to take the session out of the client again.
        signedIn = true;
    }
    // The pointer to an earlier dialog is overwritten, not deleted. A test that opens a second one
    // has to delete the first itself.
    ReportProblemDialog* open(const QString& page = QStringLiteral("Pläne"))
    {
        dialog = new ReportProblemDialog(page);
        dialog->show();
        return dialog;
    }
    // Yields null when no child has both the name and the type. With the default QWidget a test
    // can ask whether something exists without knowing its class.
    template <class T = QWidget> T* find(const QString& name) const { return dialog->findChild<T*>(name); }
    bool visible(const QString& name) const
    {
        QWidget* widget = find(name);
        // isVisibleTo asks whether the widget would show inside the dialog, whatever the state of
        // the window itself. A widget that was never made counts as not visible, the same as a
        // hidden one.
        return widget && widget->isVisibleTo(dialog);
    }
    QString errorText() const
    {
        auto* error = find<QLabel>(QStringLiteral("support.error"));
        // A hidden error label reads as an empty string even if it still holds an old text, so
        // empty means that the user sees no error.
        return error && error->isVisibleTo(dialog) ? error->text() : QString();
    }
    // Lets the workers' results arrive until the condition holds.
    bool settle(const std::function<bool()>& done)
    {
        // Each round first lets the workers finish, then delivers what they posted to this thread,
        // and only then tests the condition. Callers assert the returned value, since the
        // condition may never come true.
        return ZarnSettle::until([&] {
            ZarnTask::waitForIdle();
            QCoreApplication::processEvents();
            return done();
        });
    }
    void settle()
    {
        settle([] { return false; });
    }
    void settleShort()
    {
        // Several rounds instead of a condition, because a result delivered in one round may start
        // work that only the next round can wait for.
        for (int i = 0; i < 5; ++i) {
            ZarnTask::waitForIdle();
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
            // processEvents leaves deferred deletions alone, so they are sent here by hand.
            // Otherwise widgets given to deleteLater would still be found by name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Writes exactly size bytes of filler, whatever the extension promises; size 0 gives an empty
    // file. The QFile closes when the function returns, so the content is on disk before the path
    // is used.
    QString file(const QString& name, qint64 size)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(size, 'z'));
        return path;
    }
    void pick(const QStringList& paths)
    {
        // The answer has to be set before the click, because the picker hands out whatever next
        // holds when the dialog asks.
        picker->next = paths;
        QTest::mouseClick(find<QPushButton>(QStringLiteral("support.attach")), Qt::LeftButton);
        settleShort();
    }
    // Names the visible push buttons except the one for attaching. They are sorted, so expected
    // lists are alphabetical and do not depend on the layout.
    QStringList buttons() const
    {
        QStringList names;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisibleTo(dialog) && button->objectName() != QLatin1String("support.attach"))
                names << button->objectName();
        names.sort();
        return names;
    }

    // Becomes null by itself when the dialog is deleted, so TearDown never deletes one twice.
    QPointer<ReportProblemDialog> dialog;
    // Shared with the file dialog service. The fixture keeps its own hold on it to set the next
    // answer and to read the recorded requests.
    std::shared_ptr<PickedFiles> picker = std::make_shared<PickedFiles>();
    std::shared_ptr<FileDialogService> previous;
    QTemporaryDir files;
    // Has to be set by whatever signs in, or TearDown leaves the session in the client.
    bool signedIn = false;
};

TEST_F(ReportProblemDialogTest, SignedOutOffersThePackageAndTheTip)
{
    open();
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("support.cancel"), QStringLiteral("support.create")}));
    EXPECT_TRUE(visible(QStringLiteral("support.tip")));
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("support.logs"))->isChecked());
    EXPECT_EQ(dialog->width(), 520);
}

TEST_F(ReportProblemDialogTest, SignedInOffersDirectSendingWithoutTheTip)
{
    pretendSignedIn();
    open();
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("support.cancel"), QStringLiteral("support.paket"),
                                      QStringLiteral("support.send")}));
    EXPECT_FALSE(visible(QStringLiteral("support.tip")));
}

TEST_F(ReportProblemDialogTest, PackageViewShowsThePathAndReachesTheOpeners)
{
    // Stored with a blank on each side; the mail link at the end of the test expects it without
    // them.
    WorkspaceRepository(ZarnDatabase::instance())
        .write(SupportPackage::emailSetting, QStringLiteral(" hilfe@firma.de "));
    open();
    settleShort();
    find<QPlainTextEdit>(QStringLiteral("support.description"))->setPlainText(QStringLiteral("Plan bleibt weiß"));
    find<QLineEdit>(QStringLiteral("support.contact"))->setText(QStringLiteral("Eva"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.create")), Qt::LeftButton);
    // The package is written after the click has returned, and the path label marks the finished
    // view. If it does not appear, the dialog's error text goes into the failure message.
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("support.path")) != nullptr; })) << errorText().toStdString();
    // Lets the widgets of the form go before the buttons are listed, so that only those of the
    // package view count.
    settleShort();

    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("support.close"), QStringLiteral("support.folder"),
                                      QStringLiteral("support.mail")}));
    // The label shows the separators of the platform. They are turned back into slashes so that
    // the comparison with Qt's own paths holds on each system.
    const QString path = QDir::fromNativeSeparators(find<QLabel>(QStringLiteral("support.path"))->text());
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(),
              QDir(ZarnDatabase::instance().dataDirectory()).absoluteFilePath(QStringLiteral("Support")));
    // The package is read back from disk: the contact typed above must stand in beschreibung.txt,
    // and the page given to the constructor in system.txt.
    SafeZipArchive zip = SafeZip::readArchiveFile(path);
    EXPECT_TRUE(
        QString::fromUtf8(zip.read(QStringLiteral("beschreibung.txt"))).contains(QStringLiteral("Kontakt: Eva")));
    EXPECT_TRUE(QString::fromUtf8(zip.read(QStringLiteral("system.txt"))).contains(QStringLiteral("Seite: Pläne")));

    // The folder and the prepared mail both go to the desktop, neither opens here.
    QStringList opened;
    // Records the targets and reports success. It has to exist before the first of the two clicks
    // and stays in place until the test ends.
    FileOpener::Override opener([&opened](const QString& target, QString*) {
        opened << target;
        return true;
    });
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.folder")), Qt::LeftButton);
    // The button hands over the folder that holds the package, not the package file itself.
    EXPECT_EQ(opened, QStringList{QFileInfo(path).absolutePath()});

    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.mail")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    // The expected link comes from the same function the program has for it. What is checked here
    // is that description, page, trimmed address and path all arrive there.
    EXPECT_EQ(opened[1], SupportPackage::mailto(QStringLiteral("Plan bleibt weiß"), QStringLiteral("Pläne"),
                                                QStringLiteral("hilfe@firma.de"), path));
}

TEST_F(ReportProblemDialogTest, WithoutAnAddressTheBuiltInOneIsUsed)
{
    // The stored text is not an address, so the mail has to go to the built-in one.
    WorkspaceRepository(ZarnDatabase::instance()).write(SupportPackage::emailSetting, QStringLiteral("keine Adresse"));
    open();
    settleShort();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.create")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("support.mail")) != nullptr; }));
    // This time FileOpener is not overridden. The link goes as far as QDesktopServices, where this
    // handler for mailto catches it, so it must be registered before the click.
    OpenedLinks mails(QStringLiteral("mailto"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.mail")), Qt::LeftButton);
    ASSERT_EQ(mails.urls.size(), 1);
    // Compared in encoded form, and only as far as the start of the subject: it is the recipient
    // that matters here.
    EXPECT_TRUE(
        QString::fromUtf8(mails.urls[0].toEncoded())
            .startsWith(QStringLiteral("mailto:") + SupportPackage::builtInEmail() + QStringLiteral("?subject=")));
}

TEST_F(ReportProblemDialogTest, SendingChecksBeforeAnything)
{
    pretendSignedIn();
    open();
    // Three blanks count as no description, and nothing is attached yet.
    find<QPlainTextEdit>(QStringLiteral("support.description"))->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.send")), Qt::LeftButton);
    // Read straight after the click without settling, so the check has to answer within the click.
    // The button stays usable, and no Support folder means that no package was begun.
    EXPECT_EQ(errorText(),
              QStringLiteral("Bitte beschreibe kurz, was passiert ist, oder hänge ein Foto oder Video an."));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("support.send"))->isEnabled());
    EXPECT_FALSE(QDir(QDir(ZarnDatabase::instance().dataDirectory()).filePath(QStringLiteral("Support"))).exists());

    // Ten files and the log as the eleventh.
    QStringList ten;
    // Ten is the most a report may carry, so picking them raises no error. Only the log package
    // added on sending makes it eleven. The description is still blank, but attachments are enough
    // on their own.
    for (int i = 0; i < 10; ++i)
        ten << file(QStringLiteral("foto%1.jpg").arg(i), 10);
    pick(ten);
    ASSERT_EQ(errorText(), QString());
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.send")), Qt::LeftButton);
    // Checked before settling: the button is off while the sending runs, and it comes back with
    // the error below so that the user can try again.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("support.send"))->isEnabled());
    ASSERT_TRUE(settle([&] { return !errorText().isEmpty(); }));
    EXPECT_EQ(errorText(), QStringLiteral("Senden hat nicht geklappt: Höchstens 10 Dateien je Meldung."));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("support.send"))->isEnabled());

    // Without the log the ten go out, here to a backend nobody answers for.
    find<QCheckBox>(QStringLiteral("support.logs"))->setChecked(false);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.send")), Qt::LeftButton);
    // The message of the first attempt may still be showing when this wait begins, so waiting for
    // just any error could end too early. The wait is over when a different, non-empty text is
    // there.
    ASSERT_TRUE(settle([&] {
        return errorText() != QStringLiteral("Senden hat nicht geklappt: Höchstens 10 Dateien je "
                                             "Meldung.") &&
               !errorText().isEmpty();
    }));
    // Only the beginning is compared, and the whole text is printed if it differs.
    EXPECT_TRUE(errorText().startsWith(QStringLiteral("Senden hat nicht geklappt: Keine Verbindung zur Cloud")))
        << errorText().toStdString();
}

TEST_F(ReportProblemDialogTest, AttachingChecksTheWholeListAndShowsSizes)
{
    open();
    QStringList eleven;
    // One file too many. The hint is still visible afterwards, so the list was refused as a whole
    // and not cut down to the first ten.
    for (int i = 0; i < 11; ++i)
        eleven << file(QStringLiteral("v%1.mp4").arg(i), 1);
    pick(eleven);
    EXPECT_EQ(errorText(), QStringLiteral("Höchstens 10 Dateien je Meldung."));
    EXPECT_TRUE(visible(QStringLiteral("support.hint")));
    ASSERT_EQ(picker->requests.size(), 1);
    EXPECT_EQ(picker->requests[0].title, QStringLiteral("Fotos oder Videos anhängen"));
    EXPECT_EQ(picker->requests[0].allowedExtensions.size(), 11);

    // These four are accepted, which clears the earlier error. The sizes sit at the edges of the
    // format: an empty file shows 0 KB, a single byte already 1 KB, 999999 bytes still 1000 KB,
    // and 1500000 bytes 1,5 MB with a decimal comma.
    pick({file(QStringLiteral("leer.png"), 0), file(QStringLiteral("eins.txt"), 1),
          file(QStringLiteral("fast.pdf"), 999999), file(QStringLiteral("clip.mov"), 1500000)});
    EXPECT_EQ(errorText(), QString());
    EXPECT_FALSE(visible(QStringLiteral("support.hint")));
    const QList<std::pair<QString, QString>> chips = {
        {QStringLiteral("leer.png"), QStringLiteral("leer.png (0 KB)")},
        {QStringLiteral("eins.txt"), QStringLiteral("eins.txt (1 KB)")},
        {QStringLiteral("fast.pdf"), QStringLiteral("fast.pdf (1000 KB)")},
        {QStringLiteral("clip.mov"), QStringLiteral("clip.mov (1,5 MB)")}};
    for (const auto& [name, label] : chips) {
        // The widgets of an attachment carry its file name in their object name, so the label for
        // leer.png is support.anhang.leer.png.label.
        auto* text = find<QLabel>(QStringLiteral("support.anhang.") + name + QStringLiteral(".label"));
        ASSERT_NE(text, nullptr) << name.toStdString();
        EXPECT_EQ(text->text(), label);
    }
    // The first size shown in MB, one byte above the 1000 KB case.
    EXPECT_EQ(ReportProblemDialog::groesse(1000000), QStringLiteral("1,0 MB"));

    // A refused type names the file and keeps the attachments; removing one leaves the message.
    pick({file(QStringLiteral("notiz.docx"), 5)});
    EXPECT_TRUE(errorText().startsWith(QStringLiteral("„notiz.docx“: Dieser Dateityp geht nicht.")));
    QTest::mouseClick(find<QWidget>(QStringLiteral("support.anhang.eins.txt.remove")), Qt::LeftButton);
    // The row of the removed file may be deleted later than the click, so this has to run before
    // looking for it.
    settleShort();
    EXPECT_EQ(find(QStringLiteral("support.anhang.eins.txt")), nullptr);
    EXPECT_NE(find(QStringLiteral("support.anhang.clip.mov")), nullptr);
    EXPECT_FALSE(errorText().isEmpty());
}

TEST_F(ReportProblemDialogTest, ALatePrefillNeverOverwritesATypedContact)
{
    // The database worker is held until the contact has been typed.
    std::promise<void> release;
    // A shared future can be copied into the task, which a plain one cannot.
    std::shared_future<void> released = release.get_future().share();
    // Queued before the dialog opens, so that whatever the dialog asks of the same worker has to
    // line up behind it.
    ZarnAsync::run(
        nullptr, [released] { released.wait(); }, [] {}, [](std::exception_ptr) {});
    open();
    find<QLineEdit>(QStringLiteral("support.contact"))->setText(QStringLiteral("Bauleitung 0316 1"));
    // Must come before settling, which waits for the worker and would otherwise never end.
    release.set_value();
    settleShort();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("support.contact"))->text(), QStringLiteral("Bauleitung 0316 1"));

    // open() only overwrites the pointer, so the first dialog is removed by hand. The second one
    // finds a stored name and an empty field, and shows the name without its outer blanks.
    delete dialog.data();
    WorkspaceRepository(ZarnDatabase::instance())
        .write(CurrentUser::displayNameSetting, QStringLiteral(" Eva Holzer "));
    open();
    settleShort();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("support.contact"))->text(), QStringLiteral("Eva Holzer"));
}

TEST_F(ReportProblemDialogTest, SendsStraightToTheCloudWithTheLogAlong)
{
    const std::optional<CloudTestServer::Info> server = CloudTestServer::info();
    if (!server)
        GTEST_SKIP() << "cloud_env is not running";
    // Names the test server's certificate authority for the client, before the first connection is
    // made.
    qputenv("ZARNOVA_CLOUD_CA", server->ca.toUtf8());
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    CloudClient& client = CloudClient::instance();
    client.saveConfig(extra.url(), server->anonKey);
    client.load();
    // A new address for each run, so that signing up does not meet an account that exists already.
    const QString email = CloudTestServer::freshEmail(QStringLiteral("dialog"));
    client.signUp(email, QStringLiteral("geheim-123"), QStringLiteral("Test"));
    client.signIn(email, QStringLiteral("geheim-123"));
    // This test signs in for real and not through pretendSignedIn, so it sets the flag itself.
    signedIn = true;

    open();
    pick({file(QStringLiteral("bild.png"), 10), file(QStringLiteral("clip.mp4"), 20)});
    find<QPlainTextEdit>(QStringLiteral("support.description"))->setPlainText(QStringLiteral("Plan bleibt weiß"));
    // Sign-up and sign-in have been logged by now. Only the lines after this mark belong to the
    // report.
    const int mark = int(extra.accessLines().size());
    QTest::mouseClick(find<QPushButton>(QStringLiteral("support.send")), Qt::LeftButton);
    // An error ends the wait too, so a failed sending shows its message at once instead of running
    // into the time limit.
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("support.sent")) != nullptr || !errorText().isEmpty(); }));
    ASSERT_NE(find(QStringLiteral("support.sent")), nullptr) << errorText().toStdString();
    // Counts the two files the user picked. The log package travels along as a third upload but is
    // not mentioned.
    EXPECT_EQ(find<QLabel>(QStringLiteral("support.sent"))->text(),
              QStringLiteral("Danke! Deine Meldung ist beim ZARNOVA-Support angekommen, mit 2 Anhängen. Wir melden uns "
                             "so bald wie möglich per E-Mail oder Telefon."));
    settleShort();
    EXPECT_EQ(buttons(), QStringList{QStringLiteral("support.close")});

    QStringList uploaded;
    const QList<ordered_json> lines = extra.accessLines();
    // Only the last part of each path is kept, which is the file name for an upload and the
    // function name for a call.
    for (qsizetype i = mark; i < lines.size(); ++i)
        uploaded << ZarnJson::readString(lines[i], "path").section(QLatin1Char('/'), -1);
    // The order matters: the picked files, then the package, and the call that hands in the report
    // only after all of its files are up.
    EXPECT_EQ(uploaded, (QStringList{QStringLiteral("bild.png"), QStringLiteral("clip.mp4"),
                                     QStringLiteral("support-paket.zip"), QStringLiteral("zarn_support_senden")}));
}

} // namespace
