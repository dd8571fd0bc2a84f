/*
 * Checks that avatars follow the user's own profile: the picture if there is one, otherwise
 * initials on the colour of a firm. The profile is saved through the process-wide directory, and
 * avatars that already exist must change with it, without being built again. Which look is shown
 * is read from the object name, and colours are sampled from a rendered image. Because the
 * directory outlives a test, the profile is emptied again on tear-down.
 */
#include "core/profile/avatar_image.h"
#include "core/profile/profile_directory.h"
#include "core/profile/profile_identity.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/my_avatar.h"
#include "core/ui/person_avatar.h"
#include "support/database_fixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The crop covers the whole 512 pixel square, so the result is one plain colour.
QByteArray picture(QColor color)
{
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(color);
    return cropAvatarImage(image, {0, 0, 512});
}

// Each channel may be off by less than 30, so slight shifts from image coding or scaling do not
// matter.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 30 && std::abs(qGreen(a) - b.green()) < 30 &&
           std::abs(qBlue(a) - b.blue()) < 30;
}

// The own profile of the process-wide directory, signed out: saved on this PC only.
class MyAvatarTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
    }
    void TearDown() override
    {
        // Later tests find nobody again.
        save(UserProfile{}, std::nullopt, true);
        // The profile is emptied above while theme and database still exist; the fixture's own
        // tear-down comes last.
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }
    // Saving answers through callbacks, so this waits for one of them before the test goes on. A
    // note returned with a successful save counts as a failure too.
    static void save(const UserProfile& profile, const std::optional<QByteArray>& bytes, bool remove = false)
    {
        bool done = false;
        ProfileDirectory::instance().saveOwn(
            profile, bytes, remove,
            [&done](std::optional<QString> note) {
                EXPECT_FALSE(note);
                done = true;
            },
            [&done](std::exception_ptr) {
                ADD_FAILURE() << "not saved";
                done = true;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }
    static QImage shot(QWidget& w)
    {
        QImage image(w.size(), QImage::Format_ARGB32);
        // A new QImage has undefined content, and render() need not paint each pixel.
        image.fill(Qt::transparent);
        w.render(&image);
        return image;
    }
};

TEST_F(MyAvatarTest, ShowsTheOwnPictureElseTheInitialsOnTheOwnFirmsColour)
{
    UserProfile eva;
    eva.name = QStringLiteral("Eva Maier");
    eva.firm = QStringLiteral("Plan KG");
    eva.email = QStringLiteral("eva@plan.de");
    // The firm given here differs from the one in the profile, so the colour tells which of the
    // two was used.
    MyAvatar avatar(QStringLiteral("Eva M."), QStringLiteral("Bau AG"), 38);
    EXPECT_EQ(avatar.objectName(), QStringLiteral("myAvatar.initials"));

    save(eva, picture(Qt::red));
    EXPECT_EQ(avatar.objectName(), QStringLiteral("myAvatar.image"));
    // The middle of the 38 pixel avatar.
    EXPECT_TRUE(near(shot(avatar).pixel(19, 19), Qt::red));
    // Every other avatar of the user shows it too, found by name or e-mail.
    PersonAvatar byName(QStringLiteral(" eva maier "), {}, {}, {}, 30);
    PersonAvatar byMail({}, {}, QStringLiteral("EVA@plan.de"), {}, 30);
    PersonAvatar stranger(QStringLiteral("Otto"), {}, {}, {}, 30);
    // Found although the name was given in lower case with spaces around it; the e-mail below
    // matches regardless of case.
    EXPECT_EQ(byName.objectName(), QStringLiteral("avatar.image"));
    EXPECT_EQ(byMail.objectName(), QStringLiteral("avatar.image"));
    EXPECT_EQ(byMail.look().name, QStringLiteral("Eva Maier"));
    EXPECT_EQ(byMail.look().firm, QStringLiteral("Plan KG"));
    EXPECT_EQ(stranger.objectName(), QStringLiteral("avatar.initials"));

    // Without the picture: the own firm's colour, then the given firm's once the own one is blank.
    save(ProfileDirectory::instance().own(), std::nullopt, true);
    EXPECT_EQ(avatar.objectName(), QStringLiteral("myAvatar.initials"));
    EXPECT_EQ(byName.objectName(), QStringLiteral("avatar.initials"));
    // Near the upper edge, away from the initials in the middle, so the background colour is
    // sampled.
    EXPECT_TRUE(near(shot(avatar).pixel(19, 3), QColor::fromRgba(profileColor(QStringLiteral("Plan KG"), {}))));
    // Changes the firm only. The empty text is a value to set, unlike leaving the field out.
    save(ProfileDirectory::instance().own().copyWith({.firm = QString()}), std::nullopt);
    EXPECT_TRUE(near(shot(avatar).pixel(19, 3), QColor::fromRgba(profileColor(QStringLiteral("Bau AG"), {}))));

    MyAvatar keyed(QStringLiteral("Eva"), {}, 40, QStringLiteral("cloud.avatar"));
    // A given key replaces the object name, so it no longer tells picture from initials; lookKey()
    // still does.
    EXPECT_EQ(keyed.objectName(), QStringLiteral("cloud.avatar"));
    EXPECT_EQ(keyed.lookKey(), QStringLiteral("myAvatar.initials"));
}

} // namespace
