#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "support/account_names.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <thread>

namespace {

class CompanyProfileRepositoryTest : public ZarnDatabaseFixture {
protected:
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

    CompanyProfileRepository repository;
};

TEST(CompanyProfile, FooterLineAndSignerJoinOnlyTheFieldsThatAreSet)
{
    CompanyProfile profile{.name = "Muster AG", .street = "  ", .zipCity = "9490 Vaduz", .country = "Liechtenstein"};
    EXPECT_EQ(profile.footerLine(), "Muster AG · 9490 Vaduz, Liechtenstein");
    profile.vatId = "LI12345";
    EXPECT_EQ(profile.footerLine(), "Muster AG · 9490 Vaduz, Liechtenstein · UID LI12345");
    EXPECT_EQ(CompanyProfile{.country = " Schweiz "}.footerLine(), "Schweiz");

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
    const CompanyProfile read = CompanyProfile::fromJson(
        ZarnJson::parse(QStringLiteral(R"({"phone":4231234,"email":null,"name":" A ","x":1})")));
    EXPECT_EQ(read.phone, "4231234");
    EXPECT_EQ(read.email, "");
    EXPECT_EQ(read.name, " A ");
    EXPECT_EQ(CompanyProfile::fromJson(profile.toJson()), profile);

    const CompanyProfile renamed = profile.copyWith({.name = "Neu AG", .userName = "Eva"});
    EXPECT_EQ(renamed.name, "Neu AG");
    EXPECT_EQ(renamed.userName, "Eva");
    EXPECT_EQ(renamed.userRole, "Bauleitung");
    EXPECT_EQ(renamed.bankName, "LLB");
}

TEST_F(CompanyProfileRepositoryTest, AnAbsentOrUnreadableSettingGivesTheEmptyProfileWithTheUserNameFilledIn)
{
    const AccountNames names(nullptr, "anna");
    CompanyProfile expected{.userName = "anna"};
    EXPECT_EQ(repository.load(), expected);
    EXPECT_FALSE(setting("company.profile").has_value());

    for (const char* stored : {"   ", "[1,2]", "{kaputt", "\"Muster AG\""}) {
        setSetting("company.profile", stored);
        EXPECT_EQ(repository.load(), expected) << stored;
        EXPECT_EQ(CompanyProfileRepository::cached(), expected);
    }

    setSetting("user.display_name", "  Eva Beispiel ");
    setSetting("company.profile", R"({"name":"Muster AG","userName":"  ","phone":4231234})");
    const CompanyProfile loaded = repository.load();
    EXPECT_EQ(loaded.userName, "Eva Beispiel");
    EXPECT_EQ(loaded.phone, "4231234");
    EXPECT_EQ(loaded.name, "Muster AG");
    // The filled-in name is not written back.
    EXPECT_TRUE(setting("company.profile")->contains("\"userName\":\"  \""));

    setSetting("company.profile", R"({"userName":" Max "})");
    EXPECT_EQ(repository.load().userName, " Max ");
}

TEST_F(CompanyProfileRepositoryTest, WithoutAnyNameTheUserIsCalledBenutzer)
{
    const AccountNames names(nullptr, nullptr);
    EXPECT_EQ(repository.load().userName, "Benutzer");
}

TEST_F(CompanyProfileRepositoryTest, SaveStoresTheJsonAndTheTrimmedDisplayNameButABlankNameLeavesIt)
{
    const CompanyProfile profile{.name = "Muster AG", .userName = "  Anna Muster ", .userRole = "Bauleitung"};
    repository.save(profile);
    EXPECT_EQ(*setting("company.profile"), ZarnJson::writeString(profile.toJson()));
    EXPECT_EQ(*setting("user.display_name"), "Anna Muster");
    EXPECT_EQ(CompanyProfileRepository::cached(), profile);

    repository.save(profile.copyWith({.userName = " "}));
    EXPECT_EQ(*setting("user.display_name"), "Anna Muster");
    EXPECT_EQ(repository.load().userName, "Anna Muster");
}

TEST_F(CompanyProfileRepositoryTest, StoreLogoCopiesTheBytesIntoBrandingUnderATimeStampedName)
{
    const QByteArray bytes = QByteArrayLiteral("\xFF\xD8\xFF\xE0 logo bytes");
    const QString jpeg = repository.storeLogo(writeFile("x.JPEG", bytes));
    const QRegularExpression jpgName(QStringLiteral("/Branding/firmenlogo_\\d{13}\\.jpg$"));
    EXPECT_TRUE(jpgName.match(jpeg).hasMatch()) << jpeg.toStdString();
    EXPECT_TRUE(jpeg.startsWith(service().dataDirectory()));
    QFile copy(jpeg);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);

    const ZarnClock::Override clock(ZarnDateTime::utc(2025, 6, 1, 12));
    const QString png = repository.storeLogo(writeFile("Logo.PNG", "png"));
    EXPECT_TRUE(png.endsWith("/Branding/firmenlogo_" + QString::number(ZarnClock::nowMillis()) + ".png"));
    EXPECT_TRUE(QFile::exists(jpeg));
}

TEST_F(CompanyProfileRepositoryTest, AMissingLogoFileFailsInGermanAndLeavesTheCachedProfile)
{
    repository.save(CompanyProfile{.name = "Muster AG"});
    const QString message = errorOf([&] { repository.storeLogo(ZarnTestEnv::freshDir() + "/fehlt.png"); });
    EXPECT_TRUE(message.startsWith("Die Logodatei")) << message.toStdString();
    EXPECT_EQ(CompanyProfileRepository::cached().name, "Muster AG");
}

// Report builders read the copy from workers while the UI thread saves.
TEST_F(CompanyProfileRepositoryTest, CachedCanBeReadFromWorkersWhileProfilesAreSaved)
{
    const CompanyProfile first{.name = "Erste AG", .userName = "Anna"};
    const CompanyProfile second{.name = "Zweite GmbH mit einem längeren Namen", .userName = "Bert"};
    repository.save(first);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const CompanyProfile seen = CompanyProfileRepository::cached();
                if (!(seen == first) && !(seen == second))
                    ++torn;
            }
        });
    for (int i = 0; i < 100; ++i)
        repository.save(i % 2 ? first : second);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
