/*
 * Drives the state objects behind the profile dialog and its picture crop without opening a
 * window, and the loader for a chosen picture file. MyProfileDialogState starts from the user's
 * own profile, the stored picture and a prefill, takes edits through its setters and hands out the
 * profile to store from beginSave(). AvatarCropState keeps zoom, offsets and view size and derives
 * from them both the rectangle to draw and the square to cut. loadAvatarCropSource() supplies the
 * decoded picture with a smaller preview, or nothing when the file cannot be used.
 */
#include "core/profile/my_profile_state.h"
#include "core/profile/profile_identity.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The id and the picture key are fixed, so two profiles made here differ in the four texts alone.
UserProfile person(const QString& name, const QString& firm, const QString& phone, const QString& email)
{
    UserProfile p;
    p.userId = QStringLiteral("u-1");
    p.name = name;
    p.firm = firm;
    p.phone = phone;
    p.email = email;
    p.avatarKey = QStringLiteral("u-1/profilbild_1.jpg");
    return p;
}

TEST(MyProfileDialogState, BlankOwnValuesComeFromThePrefillAndOwnValuesWin)
{
    const UserProfile prefill = person(QStringLiteral("Benutzer"), QStringLiteral("Bau AG"),
                                       QStringLiteral("+43 664 1234567"), QStringLiteral("anna@bau.at"));
    // A phone of two blanks counts as empty, as does the empty email; both are filled from the
    // prefill, while the given name and firm stay.
    MyProfileDialogState blankPhone(
        person(QStringLiteral("Anna Huber"), QStringLiteral("Plan KG"), QStringLiteral("  "), QString()), std::nullopt,
        prefill);
    EXPECT_EQ(blankPhone.phone(), QStringLiteral("+43 664 1234567"));
    EXPECT_EQ(blankPhone.name(), QStringLiteral("Anna Huber"));
    EXPECT_EQ(blankPhone.firm(), QStringLiteral("Plan KG"));
    EXPECT_EQ(blankPhone.email(), QStringLiteral("anna@bau.at"));
    // Only the four texts come from the prefill.
    EXPECT_EQ(blankPhone.start().userId, QStringLiteral("u-1"));
    EXPECT_EQ(blankPhone.start().avatarKey, QStringLiteral("u-1/profilbild_1.jpg"));

    // The reverse case: the user's own phone wins over the prefill, and the empty name is filled
    // in.
    MyProfileDialogState ownPhone(person(QString(), QString(), QStringLiteral("0664 9"), QString()), std::nullopt,
                                  prefill);
    EXPECT_EQ(ownPhone.phone(), QStringLiteral("0664 9"));
    EXPECT_EQ(ownPhone.name(), QStringLiteral("Benutzer"));
}

TEST(MyProfileDialogState, ABlankNameIsRefusedEvenWithAnEmailAndSavingTakesTheTrimmedFields)
{
    const UserProfile own = person(QString(), QString(), QString(), QString());
    // The empty prefill leaves the fields blank, so what the setters put in is the whole input.
    MyProfileDialogState state(own, std::nullopt, UserProfile{});
    state.setName(QStringLiteral("   "));
    state.setEmail(QStringLiteral("max.mustermann@bau.de"));
    // While the name is blank, label and initials are taken from the email. That is for display
    // and does not count as a name when saving.
    EXPECT_EQ(state.labelText(), QStringLiteral("max.mustermann@bau.de"));
    EXPECT_EQ(state.previewInitials(), QStringLiteral("MM"));
    // A refused save returns nothing, sets the message and leaves saving() false, so another try
    // is possible.
    EXPECT_FALSE(state.beginSave(own));
    EXPECT_EQ(state.message(), QStringLiteral("Bitte einen Namen eintragen."));
    EXPECT_FALSE(state.saving());

    state.setName(QStringLiteral(" Max Muster "));
    state.setFirm(QStringLiteral(" Bau AG "));
    // The colour is worked out from the trimmed texts, so blanks typed around them do not change
    // it.
    EXPECT_EQ(state.previewColor(), profileColor(QStringLiteral("Bau AG"), QStringLiteral("Max Muster")));
    // The directory's own profile as it is at the save, with the four fields.
    const UserProfile current = own.copyWith({.avatarPath = QStringLiteral("/p/profilbild_2.jpg")});
    // beginSave() merges the fields into the profile passed at that moment, not the one the dialog
    // was opened with. The picture path shows it: `own` has none, and the saved profile carries
    // the one from `current`.
    const std::optional<UserProfile> saved = state.beginSave(current);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("Max Muster"));
    EXPECT_EQ(saved->firm, QStringLiteral("Bau AG"));
    EXPECT_EQ(saved->email, QStringLiteral("max.mustermann@bau.de"));
    EXPECT_EQ(saved->avatarPath, QStringLiteral("/p/profilbild_2.jpg"));
    EXPECT_EQ(saved->userId, QStringLiteral("u-1"));
    EXPECT_TRUE(state.saving());
    // A second press while saving does nothing.
    EXPECT_FALSE(state.beginSave(current));
}

TEST(MyProfileDialogState, PictureChoiceAndRemovalOnlyChangeTheDialog)
{
    // The button text follows whether a picture is there: `Anderes Bild …` with one, `Bild wählen
    // …` without.
    MyProfileDialogState state(UserProfile{}, QByteArray("old"), UserProfile{});
    EXPECT_EQ(state.pickText(), QStringLiteral("Anderes Bild …"));
    state.pictureUnreadable();
    EXPECT_EQ(state.message(),
              QStringLiteral("Das Bild konnte nicht gelesen werden. Bitte ein JPG- oder PNG-Bild wählen."));
    state.takePicture(QByteArray("new"));
    // Taking a picture also clears the message about the one that could not be read.
    EXPECT_FALSE(state.message());
    EXPECT_EQ(state.newPicture(), QByteArray("new"));
    // Chosen, then deleted: the save still removes the stored picture.
    state.removePicture();
    EXPECT_TRUE(state.removed());
    EXPECT_FALSE(state.picture());
    EXPECT_FALSE(state.newPicture());
    EXPECT_EQ(state.pickText(), QStringLiteral("Bild wählen …"));
    state.takePicture(QByteArray("again"));
    // A new choice cancels the removal, so the save would store the picture instead of deleting
    // it.
    EXPECT_FALSE(state.removed());
}

TEST(AvatarCropState, AWidePictureShowsASquareRegionThatOnlyMovesSideways)
{
    // 4000 × 1000 after the 2048 cap.
    AvatarCropState state(QSize(2048, 512));
    // Distances given to drag() are in pixels of this view. At 300 the picture is drawn 1200 ×
    // 300, which leaves 900 pixels of overflow in width and none in height.
    state.setViewSize(300);
    EXPECT_EQ(state.crop(), (AvatarCrop{768, 0, 512}));
    EXPECT_DOUBLE_EQ(state.pictureRect().height(), 300);

    // The picture follows the pointer: 1.5 V of overflow on each side.
    state.drag(450, 0);
    // The offset runs against the movement: pulling the picture 450 to the right brings its left
    // edge into view, which is offset -1.
    EXPECT_DOUBLE_EQ(state.offsetX(), -1);
    EXPECT_EQ(state.crop().left, 0);
    EXPECT_DOUBLE_EQ(state.pictureRect().left(), 0);
    // The full overflow of 900 takes the offset from -1 to 1, and the square to 2048 - 512 = 1536.
    state.drag(-900, 0);
    EXPECT_DOUBLE_EQ(state.offsetX(), 1);
    EXPECT_EQ(state.crop(), (AvatarCrop{1536, 0, 512}));
    // Beyond the edge nothing moves further.
    state.drag(-50, 0);
    EXPECT_DOUBLE_EQ(state.offsetX(), 1);
    state.drag(0, 200);
    EXPECT_DOUBLE_EQ(state.offsetY(), 0);

    // Zoomed in the vertical overflow lets it move; the offsets stay through a zoom.
    state.setZoom(2);
    EXPECT_DOUBLE_EQ(state.offsetX(), 1);
    // At zoom 2 the picture is 600 high, so 150 pixels of overflow lie above the view and a pull
    // of 150 reaches the top edge.
    state.drag(0, 150);
    EXPECT_DOUBLE_EQ(state.offsetY(), -1);
    // The side is 512 / 2 = 256 and the left edge 2048 - 256 = 1792.
    EXPECT_EQ(state.crop(), (AvatarCrop{1792, 0, 256}));
}

TEST(AvatarCropState, TheSquareFollowsTheWindow)
{
    struct Case {
        QSize window;
        int view;
    };
    // The sizes stay between 160 and 300: the large window stops at 300, the very low and the very
    // narrow one at 160. In between the tighter direction decides, as for 350 × 900, where the
    // width leaves 230.
    for (const Case& c : {Case{{1024, 600}, 270}, Case{{1000, 400}, 160}, Case{{1600, 1000}, 300},
                          Case{{350, 900}, 230}, Case{{200, 900}, 160}})
        EXPECT_EQ(AvatarCropState::viewSizeFor(c.window), c.view) << c.window.width() << "x" << c.window.height();
}

TEST(AvatarCropState, TheWheelZoomsByStepsWithinOneToFour)
{
    AvatarCropState state(QSize(800, 600));
    // `true` zooms out and `false` zooms in, by 8 percent a step. The steps do not cancel out: 2 ·
    // 0.92 = 1.84, then 1.84 · 1.08 = 1.9872.
    state.wheel(true);
    EXPECT_DOUBLE_EQ(state.zoom(), 1);
    state.setZoom(2);
    state.wheel(true);
    EXPECT_DOUBLE_EQ(state.zoom(), 1.84);
    state.wheel(false);
    EXPECT_NEAR(state.zoom(), 1.9872, 1e-12);
    state.setZoom(4);
    state.wheel(false);
    EXPECT_DOUBLE_EQ(state.zoom(), 4);
    // setZoom() keeps to the same upper limit as the wheel.
    state.setZoom(9);
    EXPECT_DOUBLE_EQ(state.zoom(), 4);
}

TEST(AvatarCropState, ThePreviewKeepsAtMost900PixelsOnTheLongerSide)
{
    EXPECT_EQ(AvatarCropState::previewSize({2048, 512}), QSize(900, 225));
    EXPECT_EQ(AvatarCropState::previewSize({1536, 2048}), QSize(675, 900));
    // 333 · 900 / 1001 is 299.4, rounded to 299.
    EXPECT_EQ(AvatarCropState::previewSize({1001, 333}), QSize(900, 299));
    EXPECT_EQ(AvatarCropState::previewSize({900, 300}), QSize(900, 300));
}

TEST(AvatarCropSourceTest, AChosenFileIsDecodedWithAPreviewAndAnythingElseGivesNothing)
{
    const QDir dir(ZarnTestEnv::freshDir());
    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    const QString png = dir.filePath(QStringLiteral("breit.png"));
    ASSERT_TRUE(wide.save(png, "PNG"));
    const std::optional<AvatarCropSource> source = loadAvatarCropSource(png);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->source.size(), QSize(2048, 512));
    EXPECT_EQ(source->preview.size(), QSize(900, 225));

    const QString text = dir.filePath(QStringLiteral("kein-bild.jpg"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The .jpg ending does not help here, since the content decides.
    file.write("Das ist kein Bild.");
    file.close();
    EXPECT_FALSE(loadAvatarCropSource(text));
    EXPECT_FALSE(loadAvatarCropSource(dir.filePath(QStringLiteral("fehlt.png"))));

    // Above 20 MB the file is refused unread, even when it begins like a picture.
    const QString big = dir.filePath(QStringLiteral("gross.png"));
    ASSERT_TRUE(QFile::copy(png, big));
    QFile grow(big);
    // One byte over the limit is the smallest size that must be refused. The copy still starts
    // with the valid PNG, so its size is the reason for the refusal.
    ASSERT_TRUE(grow.resize(MyProfileDialogState::maxPictureFileBytes + 1));
    EXPECT_FALSE(loadAvatarCropSource(big));
    QFile::remove(big);
}

} // namespace
