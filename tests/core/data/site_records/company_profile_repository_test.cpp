/*
 * Tests the company profile: the value type with its footer, signer and JSON forms, and the
 * repository that keeps it as JSON in the setting "company.profile", the user's name in
 * "user.display_name" and logo files in the Branding folder. Loading fills in a blank user name
 * without storing it, saving writes the settings, and both renew a cached copy. That copy is
 * static, so repository objects and threads share it, and the last test reads it while it is being
 * replaced.
 */
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "support/account_names.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <atomic>
#include <thread>

namespace {

class CompanyProfileRepositoryTest : public ZarnDatabaseFixture {
protected:
    // Gives no value for a setting that was not written, which differs from one holding blank
    // text.
    static std::optional<QString> setting(const QString& name)
    {
        return WorkspaceRepository(service()).readAppSetting(name);
    }
    static void setSetting(const QString& name, const QString& value)
    {
        WorkspaceRepository(service()).writeAppSetting(name, value);
    }

    static QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(ZarnTestEnv::freshDir()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The format argument alone decides the encoding, so a test can store an image under a file
    // name that claims another type.
    static QByteArray imageBytes(const QSize& size, const char* format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format)) << format;
        return bytes;
    }

    CompanyProfileRepository repository;
};

TEST(CompanyProfile, FooterLineAndSignerJoinOnlyTheFieldsThatAreSet)
{
    // The blank street drops out together with its separator. Postcode with town and the country
    // form one part joined by a comma; the parts are joined by a middle dot.
    CompanyProfile profile{.name = "Muster AG", .street = "  ", .zipCity = "9490 Vaduz", .country = "Liechtenstein"};
    EXPECT_EQ(profile.footerLine(), "Muster AG · 9490 Vaduz, Liechtenstein");
    profile.vatId = "LI12345";
    EXPECT_EQ(profile.footerLine(), "Muster AG · 9490 Vaduz, Liechtenstein · UID LI12345");
    EXPECT_EQ(CompanyProfile{.country = " Schweiz "}.footerLine(), "Schweiz");

    // The comma appears only when name and role are both set, and each is trimmed first.
    const struct {
        const char* name;
        const char* role;
        const char* signer;
    } cases[] = {
        {" Anna Muster ", "Bauleitung", "Anna Muster, Bauleitung"}, {"  ", " Bauleitung ", "Bauleitung"}, {"", "", ""}};
    for (const auto& c : cases)
        EXPECT_EQ((CompanyProfile{.userName = c.name, .userRole = c.role}.signer()), c.signer) << c.name;
    EXPECT_FALSE(CompanyProfile{.name = "  "}.hasCompany());
}

TEST(CompanyProfile, JsonKeepsTheThirteenKeysInOrderAndReadsNumbersAsTheirDecimalText)
{
    const CompanyProfile profile{.name = "Muster AG", .userRole = "Bauleitung", .bankName = "LLB"};
    EXPECT_EQ(ZarnJson::writeString(profile.toJson()),
              R"({"name":"Muster AG","street":"","zipCity":"","country":"","phone":"","email":"","website":"",)"
              R"("vatId":"","logoPath":"","userName":"","userRole":"Bauleitung","iban":"","bankName":"LLB"})");
    // A number becomes its digits, null becomes empty text and the unknown key is ignored. Blanks
    // around a name are kept, so trimming is left to the code that uses the fields.
    const CompanyProfile read = CompanyProfile::fromJson(
        ZarnJson::parse(QStringLiteral(R"({"phone":4231234,"email":null,"name":" A ","x":1})")));
    EXPECT_EQ(read.phone, "4231234");
    EXPECT_EQ(read.email, "");
    EXPECT_EQ(read.name, " A ");
    EXPECT_EQ(CompanyProfile::fromJson(profile.toJson()), profile);

    // Fields not named in the initialiser stay as they were.
    const CompanyProfile renamed = profile.copyWith({.name = "Neu AG", .userName = "Eva"});
    EXPECT_EQ(renamed.name, "Neu AG");
    EXPECT_EQ(renamed.userName, "Eva");
    EXPECT_EQ(renamed.userRole, "Bauleitung");
    EXPECT_EQ(renamed.bankName, "LLB");
}

TEST_F(CompanyProfileRepositoryTest, AnAbsentOrUnreadableSettingGivesTheEmptyProfileWithTheUserNameFilledIn)
{
    // Replaces the account name for the length of the test, so the result does not depend on who
    // runs it.
    const AccountNames names(nullptr, "anna");
    CompanyProfile expected{.userName = "anna"};
    EXPECT_EQ(repository.load(), expected);
    EXPECT_FALSE(setting("company.profile").has_value());

    // Blank text, an array, broken JSON and a bare string: two of them are valid JSON but no
    // object, and they too must give the empty profile instead of an error.
    for (const char* stored : {"   ", "[1,2]", "{kaputt", "\"Muster AG\""}) {
        setSetting("company.profile", stored);
        EXPECT_EQ(repository.load(), expected) << stored;
        EXPECT_EQ(CompanyProfileRepository::cached(), expected);
    }

    // The display name goes before the account name and is trimmed when it is filled in.
    setSetting("user.display_name", "  Eva Beispiel ");
    setSetting("company.profile", R"({"name":"Muster AG","userName":"  ","phone":4231234})");
    const CompanyProfile loaded = repository.load();
    EXPECT_EQ(loaded.userName, "Eva Beispiel");
    EXPECT_EQ(loaded.phone, "4231234");
    EXPECT_EQ(loaded.name, "Muster AG");
    // The filled-in name is not written back.
    EXPECT_TRUE(setting("company.profile")->contains("\"userName\":\"  \""));

    setSetting("company.profile", R"({"userName":" Max "})");
    // A user name that is not blank is returned exactly as stored, blanks included, although a
    // display name is set.
    EXPECT_EQ(repository.load().userName, " Max ");
}

TEST_F(CompanyProfileRepositoryTest, WithoutAnyNameTheUserIsCalledBenutzer)
{
    const AccountNames names(nullptr, nullptr);
    // The last resort when neither the settings nor the account supply a name.
    EXPECT_EQ(repository.load().userName, "Benutzer");
}

TEST_F(CompanyProfileRepositoryTest, SaveStoresTheJsonAndTheTrimmedDisplayNameButABlankNameLeavesIt)
{
    const CompanyProfile profile{.name = "Muster AG", .userName = "  Anna Muster ", .userRole = "Bauleitung"};
    repository.save(profile);
    // The profile keeps the user name with its blanks; just the separate display name is trimmed.
    EXPECT_EQ(*setting("company.profile"), ZarnJson::writeString(profile.toJson()));
    EXPECT_EQ(*setting("user.display_name"), "Anna Muster");
    EXPECT_EQ(CompanyProfileRepository::cached(), profile);

    repository.save(profile.copyWith({.userName = " "}));
    EXPECT_EQ(*setting("user.display_name"), "Anna Muster");
    // The blank name was saved in the profile, and loading fills it from the display name that the
    // save left in place.
    EXPECT_EQ(repository.load().userName, "Anna Muster");
}

TEST_F(CompanyProfileRepositoryTest, StoreLogoCopiesTheBytesIntoBrandingUnderATimeStampedName)
{
    const QByteArray bytes = imageBytes(QSize(40, 20), "JPEG");
    const QString jpeg = repository.storeLogo(writeFile("logo.JPEG", bytes));
    // The ending .JPEG becomes .jpg, and the 13 digits are the time in milliseconds, which has
    // that length from 2001 until 2286.
    const QRegularExpression jpgName(QStringLiteral("/Branding/firmenlogo_\\d{13}\\.jpg$"));
    EXPECT_TRUE(jpgName.match(jpeg).hasMatch()) << jpeg.toStdString();
    EXPECT_TRUE(jpeg.startsWith(service().dataDirectory()));
    QFile copy(jpeg);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Identical bytes show that the file is copied and not encoded again, which would change a
    // JPEG.
    EXPECT_EQ(copy.readAll(), bytes);

    // With the clock fixed, the time in the file name can be computed exactly.
    const ZarnClock::Override clock(ZarnDateTime::utc(2025, 6, 1, 12));
    const QString png = repository.storeLogo(writeFile("LOGO.PNG", imageBytes(QSize(40, 20), "PNG")));
    EXPECT_TRUE(png.endsWith("/Branding/firmenlogo_" + QString::number(ZarnClock::nowMillis()) + ".png"));
    // A newer logo does not delete the earlier file.
    EXPECT_TRUE(QFile::exists(jpeg));
}

// Every later PDF decodes the logo, so what is no small PNG or JPEG is never copied.
TEST_F(CompanyProfileRepositoryTest, StoreLogoRefusesWhatIsNoUsablePngOrJpegAndCopiesNothing)
{
    const QString huge = writeFile("gross.png", imageBytes(QSize(8, 8), "PNG"));
    {
        // Stretches a valid PNG to one byte over the limit, so its beginning still looks right and
        // the size has to be the reason for the refusal. The block closes the file before it is
        // used.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(CompanyProfileRepository::logoMaxBytes + 1));
    }
    // The BMP data under a .jpg name shows that the content decides and not the ending. The two
    // long images are one pixel over the allowed side, once in width and once in height.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {writeFile("text.png", "kein Bild"), "kein PNG- oder JPEG-Bild"},
        {writeFile("bild.jpg", imageBytes(QSize(8, 8), "BMP")), "kein PNG- oder JPEG-Bild"},
        {writeFile("breit.png", imageBytes(QSize(10001, 1), "PNG")), "10001 × 1 Pixel"},
        {writeFile("hoch.jpg", imageBytes(QSize(1, 10001), "JPEG")), "1 × 10001 Pixel"},
        {huge, "größer als 20 MB"},
    };
    for (const auto& c : cases) {
        const QString message = errorOf([&] { repository.storeLogo(c.path); });
        EXPECT_TRUE(message.startsWith("Das Logo kann nicht verwendet werden: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    }
    // Not even the folder may exist, so the checks have to come before it is created.
    EXPECT_FALSE(QDir(service().dataDirectory() + "/Branding").exists());
    // The largest allowed side still passes.
    EXPECT_NO_THROW(repository.storeLogo(writeFile("grenze.png", imageBytes(QSize(10000, 1), "PNG"))));
}

TEST_F(CompanyProfileRepositoryTest, AMissingLogoFileFailsInGermanAndLeavesTheCachedProfile)
{
    repository.save(CompanyProfile{.name = "Muster AG"});
    // The error concerns the file alone; the profile saved before stays in the cache.
    const QString message = errorOf([&] { repository.storeLogo(ZarnTestEnv::freshDir() + "/fehlt.png"); });
    EXPECT_TRUE(message.startsWith("Die Logodatei")) << message.toStdString();
    EXPECT_EQ(CompanyProfileRepository::cached().name, "Muster AG");
}

// Report builders read the copy from workers while the UI thread saves.
TEST_F(CompanyProfileRepositoryTest, CachedCanBeReadFromWorkersWhileProfilesAreSaved)
{
    // The two profiles differ in both fields and in the length of the name, so a mixture of them
    // would equal neither.
    const CompanyProfile first{.name = "Erste AG", .userName = "Anna"};
    const CompanyProfile second{.name = "Zweite GmbH mit einem längeren Namen", .userName = "Bert"};
    // Saved before the readers start; otherwise they could see an older cached profile and count
    // it as torn.
    repository.save(first);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                // Takes a whole copy and compares that, so both comparisons look at the same
                // state.
                const CompanyProfile seen = CompanyProfileRepository::cached();
                if (!(seen == first) && !(seen == second))
                    ++torn;
            }
        });
    for (int i = 0; i < 100; ++i)
        repository.save(i % 2 ? first : second);
    // Has to be set before the joins, as the readers loop until they see it. Once they are joined,
    // the count is final.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
