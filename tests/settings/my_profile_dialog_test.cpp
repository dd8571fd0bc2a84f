/*
 * Exercises the profile dialog and its crop dialog through clicks, keys and text on widgets found
 * by object name, and checks both the screen and what reaches storage. open() wires the dialog's
 * callbacks to the fixture's answers and notes; press() starts work that may finish later, so
 * tests wait with settled() before they look at the outcome. File choices are queued before the
 * dialog asks for them. The profile directory is shared by the whole process, which is why the own
 * profile is wiped before and after a test.
 */
#include "core/data/workspace/workspace_repository.h"
#include "core/profile/avatar_image.h"
#include "core/profile/profile_directory.h"
#include "core/profile/user_profile_repository.h"
#include "core/theme/zarn_theme_context.h"
#include "settings/avatar_crop_dialog.h"
#include "settings/my_profile_dialog.h"
#include "shell/shell_file_dialogs.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The dialogs over the process-wide directory, signed out: saves stay on this PC.
class MyProfileDialogTest : public ZarnDatabaseFixture {
protected:
    // The base fixture goes first because own() stores through its database. The window size
    // matters too: the crop test expects a square of 270 in a window of 1024 by 600.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        window = std::make_unique<QWidget>();
        window->resize(1024, 600);
        window->show();
        own(UserProfile{}, std::nullopt, true);
    }
    // The base fixture is torn down last, since own() still needs the database to wipe the
    // profile. picks is null in tests that choose no file.
    void TearDown() override
    {
        if (picks)
            picks->uninstall();
        window.reset();
        own(UserProfile{}, std::nullopt, true);
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }
    // Blocks until the directory reports back, for at most 20 seconds. Both callbacks set the
    // flag, so the assertion is about the save ending, with either outcome. ASSERT_TRUE returns
    // from the function it stands in, so this helper must be void and the calling test runs on.
    static void own(const UserProfile& profile, const std::optional<QByteArray>& bytes, bool remove = false)
    {
        bool done = false;
        ProfileDirectory::instance().saveOwn(
            profile, bytes, remove, [&done](std::optional<QString>) { done = true; },
            [&done](std::exception_ptr) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }

    // find() and crop() search the dialog opened last. answers and notes are not emptied here, so
    // after a second open() the first dialog's entries are still in front. An empty optional among
    // the answers means that the dialog closed without saving.
    MyProfileDialog* open(const UserProfile& prefill = {})
    {
        MyProfileDialog::Callbacks callbacks;
        callbacks.answer = [this](std::optional<UserProfile> profile) {
            answers.append(profile);
            answered = true;
        };
        callbacks.note = [this](const QString& text) { notes.append(text); };
        dialog = MyProfileDialog::open(window.get(), ProfileDirectory::instance(), prefill, std::move(callbacks));
        return dialog;
    }
    template <class T> T* find(const char* name) const
    {
        return dialog->dialog()->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* field(const char* name) const { return find<QLineEdit>(name); }
    void press(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    bool settled(const std::function<bool()>& done) { return ZarnSettle::until(done); }
    // The flag is lowered before the click because an earlier dialog may have raised it; in the
    // crop test the second save would otherwise count as finished at once.
    void saveAndWait()
    {
        answered = false;
        press("profile.save");
        ASSERT_TRUE(settled([&] { return answered; }));
    }
    // Null while no crop dialog is visible. A closed one may still exist as a child for a while,
    // so visibility decides, and tests can wait for its closing as well as its opening.
    AvatarCropDialog* crop() const
    {
        auto* shown = dialog->dialog()->findChild<QDialog*>(QStringLiteral("profile.crop"));
        return shown && shown->isVisible() ? shown->findChild<AvatarCropDialog*>() : nullptr;
    }
    static QString imageFile(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = QDir(ZarnTestEnv::freshDir()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Lists the folder on disk instead of asking the directory, so a file left behind after a
    // deletion would show.
    static QStringList storedPictures()
    {
        return QDir(UserProfileRepository().folder()).entryList({QStringLiteral("profilbild_*")}, QDir::Files);
    }

    std::unique_ptr<QWidget> window;
    std::shared_ptr<ShellTest::AnsweredFilePicks> picks;
    MyProfileDialog* dialog = nullptr;
    QList<std::optional<UserProfile>> answers;
    QStringList notes;
    bool answered = false;
};

// The prefill fills gaps: name and e-mail come from the stored profile, while firm and phone,
// which that profile lacks, come from the prefill.
TEST_F(MyProfileDialogTest, FieldsStartFromTheOwnProfileAndABlankNameStoresNothing)
{
    UserProfile mine;
    mine.name = QStringLiteral("Anna Huber");
    mine.email = QStringLiteral("anna@plan.at");
    own(mine, std::nullopt);
    const QString stored = *WorkspaceRepository(service()).readAppSetting(QStringLiteral("user.profile"));

    UserProfile prefill;
    prefill.name = QStringLiteral("Benutzer");
    prefill.firm = QStringLiteral("Bau AG");
    prefill.phone = QStringLiteral("+43 664 1234567");
    prefill.email = QStringLiteral("anna@bau.at");
    open(prefill);
    EXPECT_EQ(field("profile.name")->text(), QStringLiteral("Anna Huber"));
    EXPECT_EQ(field("profile.firm")->text(), QStringLiteral("Bau AG"));
    EXPECT_EQ(field("profile.phone")->text(), QStringLiteral("+43 664 1234567"));
    EXPECT_EQ(field("profile.email")->text(), QStringLiteral("anna@plan.at"));
    EXPECT_EQ(field("profile.phone")->placeholderText(), QStringLiteral("z. B. +43 664 1234567"));
    EXPECT_EQ(find<QPushButton>("profile.pickImage")->text(), QStringLiteral("Bild wählen …"));
    EXPECT_FALSE(find<QPushButton>("profile.removeImage")->isVisible());
    // Typing redraws the initials at once.
    EXPECT_EQ(dialog->dialog()->findChild<QWidget*>(QStringLiteral("profile.preview.initials"))->toolTip(),
              QStringLiteral("AH"));
    // Blanks are not empty text, so this covers trimming as well. The initials change while the
    // stored name is still Anna Huber, which shows that the preview follows the typed field.
    field("profile.name")->setText(QStringLiteral("   "));
    EXPECT_EQ(dialog->dialog()->findChild<QWidget*>(QStringLiteral("profile.preview.initials"))->toolTip(),
              QStringLiteral("A"));

    press("profile.save");
    auto* message = find<QLabel>("profile.message");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Bitte einen Namen eintragen."));
    EXPECT_TRUE(dialog->dialog()->isVisible());
    // The condition is never true, so this lets events run until the limit of 100 is up. A save
    // started by mistake gets time to reach the database before the setting is compared.
    ZarnSettle::until([] { return false; }, 100);
    EXPECT_EQ(*WorkspaceRepository(service()).readAppSetting(QStringLiteral("user.profile")), stored);
    EXPECT_TRUE(answers.isEmpty());

    // Abbrechen answers nothing.
    press("profile.cancel");
    ASSERT_TRUE(settled([&] { return answered; }));
    EXPECT_EQ(answers, (QList<std::optional<UserProfile>>{std::nullopt}));
}

TEST_F(MyProfileDialogTest, AChosenPictureIsCroppedSavedAsA512JpegAndDeletedAgain)
{
    // The presses of the pick button take these answers in order: a cancelled choice, a path with
    // no file behind it, then the picture of 4000 by 1000.
    picks = ShellTest::AnsweredFilePicks::install(
        {std::nullopt, ZarnTestEnv::fixture(QStringLiteral("does-not-exist.png")),
         imageFile(QStringLiteral("breit.png"), {4000, 1000}), imageFile(QStringLiteral("noch.png"), {600, 600})});
    UserProfile prefill;
    prefill.name = QStringLiteral("Bernd Bauer");
    open(prefill);

    // The first pick is cancelled, the second is no readable picture.
    press("profile.pickImage");
    EXPECT_FALSE(find<QLabel>("profile.message")->isVisible());
    press("profile.pickImage");
    ASSERT_TRUE(settled([&] { return !dialog->loadingPicture(); }));
    EXPECT_EQ(find<QLabel>("profile.message")->text(),
              QStringLiteral("Das Bild konnte nicht gelesen werden. Bitte ein JPG- oder PNG-Bild wählen."));
    EXPECT_EQ(picks->requests.at(0).allowedExtensions,
              (QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}));

    // The wide picture: the crop dialog's square at this window, dragged to the right edge.
    press("profile.pickImage");
    ASSERT_TRUE(settled([&] { return crop() != nullptr; }));
    AvatarCropDialog* cropping = crop();
    EXPECT_EQ(cropping->state().viewSize(), 270);
    auto* area = cropping->dialog()->findChild<QWidget*>(QStringLiteral("profile.crop.area"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->size(), QSize(270, 270));
    // The starting square is centred. The numbers fit a picture held at 2048 by 512, the same 4 to
    // 1 as the file: (2048 - 512) / 2 = 768, with the full height as the side.
    EXPECT_EQ(cropping->state().crop(), (AvatarCrop{768, 0, 512}));
    // The drag goes 250 pixels to the left in two moves, 100 and then 150, so the moves have to
    // add up.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(260, 100));
    QTest::mouseMove(area, QPoint(160, 130));
    QTest::mouseMove(area, QPoint(10, 160));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(10, 160));
    // The offset is a share of half the overhang. At a height of 270 the 4 to 1 picture is 1080
    // wide and sticks out by 810; half of that is 405, and 250 / 405 is about 0.617. The 60 pixels
    // downwards change nothing because at zoom 1 the height fits exactly.
    EXPECT_NEAR(cropping->state().offsetX(), 250.0 / 405, 1e-9);
    EXPECT_DOUBLE_EQ(cropping->state().offsetY(), 0);
    // One wheel step towards the user at zoom 2 and the slider follows.
    cropping->dialog()->findChild<QSlider*>(QStringLiteral("profile.crop.zoom"))->setValue(200);
    QWheelEvent down(QPointF(100, 100), area->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &down);
    EXPECT_DOUBLE_EQ(cropping->state().zoom(), 1.84);
    EXPECT_EQ(cropping->dialog()->findChild<QSlider*>(QStringLiteral("profile.crop.zoom"))->value(), 184);
    cropping->dialog()->findChild<QSlider*>(QStringLiteral("profile.crop.zoom"))->setValue(100);
    QTest::mouseClick(cropping->dialog()->findChild<QPushButton*>(QStringLiteral("profile.crop.apply")),
                      Qt::LeftButton);
    // Both halves are awaited, since the crop dialog's closing and the picture's arrival need not
    // fall in the same moment.
    ASSERT_TRUE(settled([&] { return crop() == nullptr && dialog->state().showsPicture(); }));
    EXPECT_FALSE(find<QLabel>("profile.message")->isVisible());
    EXPECT_TRUE(dialog->dialog()->findChild<QWidget*>(QStringLiteral("profile.preview.image")));
    EXPECT_EQ(find<QPushButton>("profile.pickImage")->text(), QStringLiteral("Anderes Bild …"));
    // Nothing is stored before "Speichern".
    EXPECT_TRUE(storedPictures().isEmpty());

    saveAndWait();
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(answers.first());
    EXPECT_EQ(answers.first()->name, QStringLiteral("Bernd Bauer"));
    ASSERT_EQ(storedPictures().size(), 1);
    QImageReader stored(answers.first()->avatarPath);
    EXPECT_EQ(stored.format(), QByteArray("jpeg"));
    EXPECT_EQ(stored.size(), QSize(512, 512));
    EXPECT_TRUE(notes.isEmpty());

    // Deleted in the next dialog: every picture file goes, the key is empty.
    open();
    EXPECT_TRUE(dialog->dialog()->findChild<QWidget*>(QStringLiteral("profile.preview.image")));
    press("profile.removeImage");
    EXPECT_TRUE(dialog->dialog()->findChild<QWidget*>(QStringLiteral("profile.preview.initials")));
    EXPECT_FALSE(find<QPushButton>("profile.removeImage")->isVisible());
    saveAndWait();
    EXPECT_TRUE(storedPictures().isEmpty());
    EXPECT_FALSE(ProfileDirectory::instance().ownAvatar());
    EXPECT_EQ(ProfileDirectory::instance().own().avatarPath, QString());
    EXPECT_EQ(ProfileDirectory::instance().own().avatarKey, QString());
}

// Cancelling must be neutral: the stored picture stays byte for byte, and so does the message of
// the failed pick before it, whereas applying a crop hides that message in the test above.
TEST_F(MyProfileDialogTest, CancellingTheCropKeepsThePictureAndTheMessage)
{
    QImage red(100, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray before = cropAvatarImage(red, {0, 0, 100});
    own(UserProfile{}.copyWith({.name = QStringLiteral("Eva")}), before);
    picks = ShellTest::AnsweredFilePicks::install({ZarnTestEnv::fixture(QStringLiteral("does-not-exist.png")),
                                                   imageFile(QStringLiteral("quadrat.png"), {300, 300})});
    open();
    press("profile.pickImage");
    ASSERT_TRUE(settled([&] { return !dialog->loadingPicture(); }));
    press("profile.pickImage");
    ASSERT_TRUE(settled([&] { return crop() != nullptr; }));
    QTest::mouseClick(crop()->dialog()->findChild<QPushButton*>(QStringLiteral("profile.crop.cancel")), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return crop() == nullptr; }));
    EXPECT_FALSE(dialog->state().newPicture());
    EXPECT_EQ(dialog->state().picture(), before);
    EXPECT_TRUE(find<QLabel>("profile.message")->isVisible());
    // Escape closes without an answer.
    QTest::keyClick(dialog->dialog(), Qt::Key_Escape);
    ASSERT_TRUE(settled([&] { return answered; }));
    EXPECT_EQ(answers, (QList<std::optional<UserProfile>>{std::nullopt}));
}

} // namespace
