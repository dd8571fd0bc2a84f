/*
 * Runs the company profile page on a fixture database and checks loading, editing, saving, the
 * logo and the layout. A test may write settings or install file dialog answers first, since
 * open() builds the page and waits for its load. Edits then go through the line edits or buttons,
 * and results are compared in three places: the page's own state, the lists filled by its
 * callbacks, and the settings read back from the database. Loading, saving and taking over a logo
 * finish later than the call, so each is waited for.
 */
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/format/zarn_json.h"
#include "settings/company_profile_page.h"
#include "shell/shell_file_dialogs.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CompanyProfilePageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The profile can also be read through the static cached(), which belongs to no page, so
        // each test begins by saving an empty one over whatever was there.
        CompanyProfileRepository().save(CompanyProfile{});
    }
    void TearDown() override
    {
        // The page goes before the dialog answers and the database it uses. Tests that install no
        // answers leave picks null.
        page.reset();
        if (picks)
            picks->uninstall();
        ZarnDatabaseFixture::TearDown();
    }

    static std::optional<QString> setting(const QString& name)
    {
        return WorkspaceRepository(service()).readAppSetting(name);
    }

    void open(QSize size = {900, 1400})
    {
        CompanyProfilePageInputs inputs;
        inputs.onSaved = [this](const CompanyProfile& profile) { saved.append(profile); };
        inputs.notice = [this](const QString& text, int ms) { notices.append(text + " | " + QString::number(ms)); };
        inputs.failure = [this](const QString& text) { failures.append(text); };
        page = std::make_unique<CompanyProfilePage>(std::move(inputs));
        page->resize(size);
        page->show();
        ASSERT_TRUE(ZarnSettle::until([&] { return !page->loading(); }));
    }
    QPushButton* saveButton() { return page->findChild<QPushButton*>("company.save"); }
    QLineEdit* field(const char* key) { return page->findChild<QLineEdit*>(QString("company.") + key); }
    bool settled(const std::function<bool()>& done) { return ZarnSettle::until(done); }
    // The wait only means something if saving() is already true when the click returns. With the
    // button disabled the click does nothing and the wait ends at once, so a test has to make a
    // change first.
    void saveAndWait()
    {
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        ASSERT_TRUE(settled([&] { return !page->saving(); }));
    }
    // The format is passed apart from the name, so the extension can be spelt in an unusual way.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    static QString imageFile(const QString& name, const char* format, QColor color = Qt::red)
    {
        QImage image(QSize(120, 40), QImage::Format_RGB32);
        image.fill(color);
        const QString path = QDir(ZarnTestEnv::freshDir()).filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    std::unique_ptr<CompanyProfilePage> page;
    std::shared_ptr<ShellTest::AnsweredFilePicks> picks;
    QList<CompanyProfile> saved;
    QStringList notices;
    QStringList failures;
};

TEST_F(CompanyProfilePageTest, LoadFillsTheFieldsAndOnlyAKeystrokeAfterwardsEnablesSaving)
{
    WorkspaceRepository(service()).writeAppSetting(
        "company.profile", R"({"name":"Muster AG","street":"Au 1","vatId":"CHE-1","iban":"LI21","userRole":"PL"})");
    WorkspaceRepository(service()).writeAppSetting("user.display_name", "Anna Muster");
    open();
    QStringList values;
    for (QLineEdit* edit : page->fields())
        values << edit->text();
    // The values follow the order of fields(). Keys missing from the JSON, such as zipCity and
    // bankName, give empty fields, and the ninth value comes from user.display_name because the
    // stored profile has no userName.
    EXPECT_EQ(values, (QStringList{"Muster AG", "Au 1", "", "", "", "", "", "CHE-1", "Anna Muster", "PL", "LI21", ""}));
    EXPECT_FALSE(page->changed());
    EXPECT_FALSE(saveButton()->isEnabled());

    QTest::keyClick(field("phone"), Qt::Key_1);
    EXPECT_TRUE(page->changed());
    EXPECT_TRUE(saveButton()->isEnabled());
    // The preview follows the keystroke.
    EXPECT_EQ(page->preview()->input().profile.phone, "1");
}

TEST_F(CompanyProfilePageTest, SavingStoresTheTrimmedProfileTheDisplayNameAndSaysSoForFourSeconds)
{
    open();
    const QStringList typed{" Muster AG ", "Au 1",  "9490 Vaduz",      "Liechtenstein", "+423 1",    "a@b.li",
                            "muster.li",   "CHE-1", "  Anna Muster  ", "Bauleitung",    "LI21 0000", "LLB"};
    for (int i = 0; i < typed.size(); ++i)
        page->fields()[i]->setText(typed[i]);
    saveAndWait();

    const ordered_json stored = ordered_json::parse(setting("company.profile")->toStdString());
    QStringList keys;
    // ordered_json keeps the stored order, so the sequence of the keys is checked too: the twelve
    // fields, with logoPath between vatId and userName.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"name", "street", "zipCity", "country", "phone", "email", "website", "vatId",
                                 "logoPath", "userName", "userRole", "iban", "bankName"}));
    EXPECT_EQ(stored["name"], "Muster AG");
    EXPECT_EQ(stored["userName"], "Anna Muster");
    EXPECT_EQ(*setting("user.display_name"), "Anna Muster");
    ASSERT_EQ(saved.size(), 1);
    // The callback must hand over the same profile that the cache now holds, so listeners and
    // later readers agree.
    EXPECT_EQ(saved[0], CompanyProfileRepository::cached());
    EXPECT_EQ(notices, QStringList{"Firmendaten gespeichert – sie gelten ab jetzt für alle Berichte. | 4000"});
    EXPECT_FALSE(page->changed());
    EXPECT_FALSE(saveButton()->isEnabled());
}

TEST_F(CompanyProfilePageTest, AReadOnlyDatabaseKeepsTheEditsAndTheSaveButton)
{
    open();
    field("name")->setText("Neue AG");
    // query_only makes SQLite refuse writes on the one connection it is set on. It is run through
    // ZarnAsync and not called directly here, and waitForIdle makes sure it is in force before the
    // save is pressed.
    ZarnAsync::run(
        nullptr, [] { ZarnDatabase::instance().database().execute(QStringLiteral("PRAGMA query_only = ON")); }, [] {},
        [](std::exception_ptr) {});
    ZarnAsync::waitForIdle();
    saveAndWait();
    // Writing is allowed again before the first ASSERT, so a failing check cannot leave the
    // connection read-only for the teardown.
    ZarnAsync::run(
        nullptr, [] { ZarnDatabase::instance().database().execute(QStringLiteral("PRAGMA query_only = OFF")); }, [] {},
        [](std::exception_ptr) {});
    ZarnAsync::waitForIdle();

    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("Speichern nicht möglich: ")) << failures[0].toStdString();
    EXPECT_GT(failures[0].size(), QString("Speichern nicht möglich: ").size());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(field("name")->text(), "Neue AG");
    EXPECT_TRUE(field("name")->isEnabled());
    EXPECT_TRUE(page->changed());
    EXPECT_TRUE(saveButton()->isEnabled());
}

TEST_F(CompanyProfilePageTest, AChosenLogoIsCopiedByItsExtensionAndRemovingItStoresNone)
{
    // Written in capitals and in the long form on purpose: the copy must end in .jpg, and the one
    // made from LOGO.PNG in .png.
    const QString jpeg = imageFile("logo.JPEG", "JPEG");
    const QString png = imageFile("LOGO.PNG", "PNG", Qt::blue);
    picks = ShellTest::AnsweredFilePicks::install({jpeg, png});
    open();
    QPushButton* pick = page->findChild<QPushButton*>("company.logo");
    QPushButton* remove = page->findChild<QPushButton*>("company.logoRemove");
    EXPECT_FALSE(remove->isVisible());

    QTest::mouseClick(pick, Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return !page->logoPath().isEmpty(); }));
    const QString first = page->logoPath();
    EXPECT_TRUE(QRegularExpression("/Branding/firmenlogo_\\d+\\.jpg$").match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(picks->requests[0].allowedExtensions, (QStringList{"png", "jpg", "jpeg"}));
    EXPECT_TRUE(picks->requests[0].title.isNull());
    EXPECT_TRUE(page->changed());
    EXPECT_TRUE(remove->isVisible());
    EXPECT_FALSE(page->preview()->input().logo.isNull());

    QTest::mouseClick(pick, Qt::LeftButton);
    // A path is already set from the first pick, so waiting for any path would end at once; it has
    // to differ from the first.
    ASSERT_TRUE(settled([&] { return page->logoPath() != first && !page->logoPath().isEmpty(); }));
    EXPECT_TRUE(page->logoPath().endsWith(".png")) << page->logoPath().toStdString();

    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(page->logoPath().isEmpty());
    EXPECT_TRUE(page->preview()->input().logo.isNull());
    saveAndWait();
    EXPECT_EQ(ordered_json::parse(setting("company.profile")->toStdString())["logoPath"], "");
    // The copies stay.
    EXPECT_TRUE(QFile::exists(first));
}

TEST_F(CompanyProfilePageTest, ALogoThatIsNoPictureIsRefusedAndTheOldOneStays)
{
    const QString text = QDir(ZarnTestEnv::freshDir()).filePath("logo.png");
    {
        // The inner block closes the file, so its content is on disk before the page reads it. The
        // name ends in .png but the content is text, so the refusal must come from reading the
        // picture.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kein Bild");
    }
    picks = ShellTest::AnsweredFilePicks::install({text, std::nullopt});
    open();
    QTest::mouseClick(page->findChild<QPushButton*>("company.logo"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures[0].startsWith("Das Logo kann nicht verwendet werden: ")) << failures[0].toStdString();
    EXPECT_TRUE(page->logoPath().isEmpty());
    EXPECT_FALSE(page->changed());
    // A cancelled dialog changes nothing.
    QTest::mouseClick(page->findChild<QPushButton*>("company.logo"), Qt::LeftButton);
    EXPECT_FALSE(page->changed());
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(CompanyProfilePageTest, ThePreviewStandsBesideTheFormFrom980Pixels)
{
    // One pixel below the limit, where the preview still stands under the form; 980 is the first
    // wide size.
    open({979, 1400});
    EXPECT_FALSE(page->wide());
    const QWidget* form = page->findChild<QWidget*>("company.form");
    EXPECT_GT(page->preview()->y(), form->y());
    page->resize(980, 1400);
    // Lets pending layout events run, so that the positions below belong to the new width.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->wide());
    EXPECT_LE(page->preview()->width(), LetterheadPreview::maxWidth);
    EXPECT_GT(page->preview()->x(), form->x() + form->width());
}

} // namespace
