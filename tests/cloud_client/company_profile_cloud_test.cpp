/*
 * Tests how a company profile is synced between two PCs and the cloud, and the form it travels in.
 * The first group sets up PCs A and B with firmOf, changes local profiles with save, runs a sync
 * with syncOn, then compares the results with the server row and the stored sync state. Its
 * helpers call use(pc) first, because the repository and ZarnDatabase::instance() are reached
 * without naming a PC. The second group calls sharedOf and apply directly on one local data
 * folder.
 */
#include "cloud_client/cloud_pcs_fixture.h"
#include "core/cloud/company_profile_cloud.h"
#include "core/data/site_records/company_profile_repository.h"
#include "support/debug_lines.h"
#include "support/file_tree.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The size is also the seed, so two calls with the same size give the same bytes. A test that
// needs different content of equal length has to change a byte itself.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

// Phone, e-mail and logo path stay unset, so a test can fill them as its own change.
CompanyProfile firm(const QString& name)
{
    return {.name = name,
            .street = QStringLiteral("Hauptstraße 1"),
            .zipCity = QStringLiteral("80331 München"),
            .country = QStringLiteral("Deutschland"),
            .userName = QStringLiteral("Anna Planer"),
            .userRole = QStringLiteral("Geschäftsführerin"),
            .iban = QStringLiteral("DE02120300000000202051")};
}

class CompanyProfileCloudTest : public CloudPcsFixture {
protected:
    // A owns the company; B belongs to it in `role` ("member" or "admin").
    void firmOf(const QString& role)
    {
        // The order matters: the invitation needs B's e-mail and the company id, and B can accept
        // only after A has invited.
        newPc(a, QStringLiteral("a"));
        newPc(b, QStringLiteral("b"));
        use(a);
        company = ZarnJson::textForm(*a.client->rpc(QStringLiteral("zarn_create_company"), {{"p_name", "Bau GmbH"}}));
        a.client->rpc(
            QStringLiteral("zarn_invite"),
            {{"p_email", b.email.toStdString()}, {"p_company", company.toStdString()}, {"p_role", role.toStdString()}});
        use(b);
        b.client->rpc(QStringLiteral("zarn_accept_invitations"));
    }
    CompanyProfileSyncResult syncOn(SyncPc& pc)
    {
        use(pc);
        // A new CompanyProfileCloud for each run: what a later run knows of an earlier one has to
        // come from stored state, not from this object.
        return CompanyProfileCloud(*pc.sync, *pc.client).syncCompany(company);
    }
    void save(SyncPc& pc, const CompanyProfile& profile)
    {
        use(pc);
        CompanyProfileRepository().save(profile);
    }
    CompanyProfile load(SyncPc& pc)
    {
        use(pc);
        return CompanyProfileRepository().load();
    }
    // A logo of `size` bytes in the PC's data folder.
    QString logoOn(SyncPc& pc, qint64 size, const QString& name = QStringLiteral("logo.png"))
    {
        use(pc);
        return ZarnTestFiles::write(QDir(ZarnDatabase::instance().dataDirectory()).filePath(name), randomBytes(size));
    }
    // Reads stored sync state. The tests use it for two values: the hash of the shared form last
    // agreed (baseKey) and the row version that goes with it, as decimal text (versionKey).
    std::optional<QString> meta(SyncPc& pc, const QString& key)
    {
        use(pc);
        return pc.sync->meta(key);
    }
    // The company row's data as the server holds it.
    ordered_json cloudRow(SyncPc& pc)
    {
        use(pc);
        const QList<ordered_json> rows = pc.client->select(
            QStringLiteral("sync_rows"),
            QStringLiteral("select=data,version,deleted&scope_type=eq.company&scope_id=eq.") +
                CloudClient::queryValue(company) + QStringLiteral("&table_name=eq.cp.profile&row_key=eq.profile"));
        // With no matching row the result is a null JSON value, so a following at("data") throws
        // instead of comparing against nothing.
        return rows.isEmpty() ? ordered_json() : rows.first();
    }

    DebugLines debug;
};

} // namespace

TEST_F(CompanyProfileCloudTest, NamedProfileGoesUpAndAnEmptyMemberTakesItOverWithItsLogo)
{
    firmOf(QStringLiteral("member"));
    CompanyProfile profile = firm(QStringLiteral("Planer & Partner GmbH"));
    // 307200 bytes is below the limit of 409600. The upper-case suffix is there to show that
    // logoExt arrives in lower case.
    profile.logoPath = logoOn(a, 300 * 1024, QStringLiteral("Logo.PNG"));
    save(a, profile);

    const CompanyProfileSyncResult up = syncOn(a);
    EXPECT_TRUE(up.up);
    EXPECT_FALSE(up.down);
    // The agreed hash matches the profile as it lies on A now, which is why the second run finds
    // no local change to send.
    EXPECT_EQ(meta(a, CompanyProfileCloud::baseKey(company)),
              CompanyProfileCloud::_hash(CompanyProfileCloud::sharedOf(load(a))));
    const ordered_json row = cloudRow(a);
    EXPECT_EQ(meta(a, CompanyProfileCloud::versionKey(company)), QString::number(ZarnJson::readInt(row, "version")));
    // Signer and local path stay on the PC.
    const ordered_json& data = row.at("data");
    EXPECT_FALSE(data.contains("userName") || data.contains("userRole") || data.contains("logoPath"));
    EXPECT_EQ(ZarnJson::readString(data, "logoExt"), QStringLiteral("png"));
    // Nothing changed since: nothing goes up again.
    const CompanyProfileSyncResult again = syncOn(a);
    EXPECT_FALSE(again.up || again.down);

    // B's empty profile takes the firm's over, logo byte for byte; B's signer stays B's.
    save(b, CompanyProfile{.userName = QStringLiteral("Bernd Bauleiter")});
    // B's profile has a user name but no company name. That still counts as empty, so B takes the
    // firm's profile instead of uploading its own.
    const std::optional<ordered_json> taken = probe(b, {QStringLiteral("company-profile")});
    // ASSERT, since the next lines dereference the optional.
    ASSERT_TRUE(taken);
    EXPECT_EQ((*taken)["down"], true);
    EXPECT_EQ((*taken)["up"], false);
    EXPECT_EQ((*taken)["name"], "Planer & Partner GmbH");
    const CompanyProfile onB = load(b);
    EXPECT_EQ(onB.street, profile.street);
    EXPECT_EQ(onB.iban, profile.iban);
    EXPECT_EQ(onB.userName, QStringLiteral("Bernd Bauleiter"));
    EXPECT_TRUE(onB.userRole.isEmpty());
    // load(b) has just made B the current PC, so dataDirectory() is B's folder here. It is escaped
    // because a path may hold characters with a meaning in a pattern.
    const QRegularExpression logoName(QStringLiteral("^%1/Branding/firmenlogo_\\d{13}\\.png$")
                                          .arg(QRegularExpression::escape(ZarnDatabase::instance().dataDirectory())));
    EXPECT_TRUE(logoName.match(onB.logoPath).hasMatch()) << onB.logoPath.toStdString();
    const QByteArray sent = ZarnTestFiles::read(profile.logoPath);
    // Without the size check, two failed reads that both came back empty would pass the comparison
    // below.
    EXPECT_EQ(sent.size(), 300 * 1024);
    // EXPECT_TRUE on == keeps a failure from printing 300 KB of binary data, as EXPECT_EQ would.
    EXPECT_TRUE(ZarnTestFiles::read(onB.logoPath) == sent);
    // Taken over is agreed: B's next run leaves both sides alone.
    const CompanyProfileSyncResult settled = syncOn(b);
    EXPECT_FALSE(settled.up || settled.down);
    EXPECT_FALSE(settled.profile);
}

TEST_F(CompanyProfileCloudTest, LogoOverTheLimitStaysOutAndTheRestTravels)
{
    firmOf(QStringLiteral("member"));
    CompanyProfile profile = firm(QStringLiteral("Großlogo AG"));
    // One byte over, 409600 + 1 = 409601: the limit itself is still allowed. The upload must go
    // through without the logo.
    profile.logoPath = logoOn(a, CompanyProfileCloud::logoMaxBytes + 1, QStringLiteral("logo.jpg"));
    save(a, profile);
    EXPECT_TRUE(syncOn(a).up);
    EXPECT_TRUE(debug.take().contains(QStringLiteral("Firmenlogo zu groß für den Abgleich (409601 Bytes)")));
    EXPECT_FALSE(cloudRow(a).at("data").contains("logo"));

    // B had a logo of its own: the firm's form without one clears the path, the file stays.
    const QString ownLogo = logoOn(b, 1000);
    save(b, CompanyProfile{.logoPath = ownLogo});
    const CompanyProfileSyncResult taken = syncOn(b);
    ASSERT_TRUE(taken.down && taken.profile);
    EXPECT_EQ(taken.profile->name, QStringLiteral("Großlogo AG"));
    // A form with no logo key clears the path. A logo key with an unusable value keeps it, see
    // ApplyWritesOnlyALogoThatDiffers.
    EXPECT_TRUE(taken.profile->logoPath.isEmpty());
    EXPECT_TRUE(QFile::exists(ownLogo));
}

TEST_F(CompanyProfileCloudTest, ChangedOnBothSidesTheLocalSideWinsAndEqualContentAgrees)
{
    // B has to be an admin here: the server refuses a plain member's change, and B could not win.
    firmOf(QStringLiteral("admin"));
    save(a, firm(QStringLiteral("Bau GmbH")));
    ASSERT_TRUE(syncOn(a).up);
    // B's first run with a named profile of its own counts as changed: it wins over the firm's.
    save(b, firm(QStringLiteral("Bau GmbH Niederlassung Süd")));
    const CompanyProfileSyncResult first = syncOn(b);
    EXPECT_TRUE(first.up);
    EXPECT_FALSE(first.down);
    const CompanyProfileSyncResult followed = syncOn(a);
    ASSERT_TRUE(followed.down);
    EXPECT_EQ(load(a).name, QStringLiteral("Bau GmbH Niederlassung Süd"));

    // Both change the phone; A is first, B's own change still wins and A follows it.
    save(a, load(a).copyWith({.phone = QStringLiteral("089 1")}));
    ASSERT_TRUE(syncOn(a).up);
    // Read before B's run, to show afterwards that B stored the version of its own upload and not
    // the one it replaced.
    const QString versionOfA = QString::number(ZarnJson::readInt(cloudRow(a), "version"));
    // B has not synced since A's change, so both the local profile and the cloud row now differ
    // from the state B last agreed.
    save(b, load(b).copyWith({.phone = QStringLiteral("089 2")}));
    const CompanyProfileSyncResult bothChanged = syncOn(b);
    EXPECT_TRUE(bothChanged.up);
    EXPECT_FALSE(bothChanged.down);
    EXPECT_NE(meta(b, CompanyProfileCloud::versionKey(company)), versionOfA);
    // value_or turns a missing takeover into an empty phone, so the check fails cleanly instead of
    // reading an empty optional.
    EXPECT_EQ(syncOn(a).profile.value_or(CompanyProfile{}).phone, QStringLiteral("089 2"));

    // Both come to the same e-mail address: nothing moves, the common state is agreed.
    save(a, load(a).copyWith({.email = QStringLiteral("info@bau.de")}));
    ASSERT_TRUE(syncOn(a).up);
    save(b, load(b).copyWith({.email = QStringLiteral("info@bau.de")}));
    const qint64 before = ZarnJson::readInt(cloudRow(b), "version");
    const CompanyProfileSyncResult same = syncOn(b);
    EXPECT_FALSE(same.up || same.down);
    EXPECT_EQ(meta(b, CompanyProfileCloud::baseKey(company)),
              CompanyProfileCloud::_hash(CompanyProfileCloud::sharedOf(load(b))));
    // The version is still the one read before the run: B recorded the agreement without writing
    // the row.
    EXPECT_EQ(meta(b, CompanyProfileCloud::versionKey(company)), QString::number(before));
    EXPECT_FALSE(syncOn(b).up);
}

TEST_F(CompanyProfileCloudTest, PlainMemberChangedProfileDoesNotReplaceTheFirms)
{
    firmOf(QStringLiteral("member"));
    save(a, firm(QStringLiteral("Bau GmbH")));
    ASSERT_TRUE(syncOn(a).up);
    ASSERT_TRUE(syncOn(b).down);
    // The whole row is kept, so the later text comparison also notices a new version with
    // unchanged data.
    const ordered_json firmRow = cloudRow(a);
    const std::optional<QString> agreedOnB = meta(b, CompanyProfileCloud::baseKey(company));

    save(b, load(b).copyWith({.name = QStringLiteral("Meine Firma")}));
    // The server answers "applied" 0 for a member who does not manage the company.
    const CompanyProfileSyncResult refused = syncOn(b);
    EXPECT_FALSE(refused.up || refused.down);
    EXPECT_EQ(ZarnJson::write(cloudRow(a)), ZarnJson::write(firmRow));
    // The old hash must stay. Storing the new one would mark the refused change as agreed although
    // the firm's row never got it.
    EXPECT_EQ(meta(b, CompanyProfileCloud::baseKey(company)), agreedOnB);
    EXPECT_EQ(load(b).name, QStringLiteral("Meine Firma"));
    const CompanyProfileSyncResult onA = syncOn(a);
    EXPECT_FALSE(onA.up || onA.down);
    EXPECT_EQ(load(a).name, QStringLiteral("Bau GmbH"));
}

TEST_F(CompanyProfileCloudTest, DeletedCloudRowIsNeverTakenOver)
{
    firmOf(QStringLiteral("member"));
    use(a);
    // Pushes a deleted row directly, since no profile has been saved or synced yet. B's own
    // profile is empty too, so its run has nothing to send.
    a.client->rpc(QStringLiteral("zarn_push"), {{"p_changes", ordered_json::array({{{"scope_type", "company"},
                                                                                    {"scope_id", company.toStdString()},
                                                                                    {"table", "cp.profile"},
                                                                                    {"key", "profile"},
                                                                                    {"deleted", true}}})}});
    ASSERT_TRUE(ZarnJson::readBool(cloudRow(a), "deleted"));
    const CompanyProfileSyncResult onB = syncOn(b);
    EXPECT_FALSE(onB.up || onB.down);
    // A named profile goes up again over the deleted row.
    save(a, firm(QStringLiteral("Bau GmbH")));
    EXPECT_TRUE(syncOn(a).up);
    EXPECT_FALSE(ZarnJson::readBool(cloudRow(a), "deleted"));
    EXPECT_TRUE(syncOn(b).down);
}

class CompanyProfileSharedFormTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Only after the base SetUp, because the folder is asked from the database instance.
        folder = ZarnDatabase::instance().dataDirectory();
        // QFile does not create missing folders, and the tests write straight into this one.
        QDir().mkpath(folder);
    }

    QString folder;
    DebugLines debug;
};

TEST_F(CompanyProfileSharedFormTest, LogoTravelsUpToTheLimitAndIsNeverReadBeyondIt)
{
    // `line` is the one debug line expected for the size; nullptr means none at all. An empty file
    // still counts as shared, with an empty text as its logo.
    const struct {
        qint64 size;
        bool shared;
        const char* line;
    } cases[] = {
        {0, true, nullptr},
        {CompanyProfileCloud::logoMaxBytes, true, nullptr},
        {CompanyProfileCloud::logoMaxBytes + 1, false, "Firmenlogo zu groß für den Abgleich (409601 Bytes)"},
        // Sparse: a read of it would take seconds and 2 GB of memory.
        {2LL * 1024 * 1024 * 1024, false, "Firmenlogo zu groß für den Abgleich (2147483648 Bytes)"},
    };
    for (const auto& c : cases) {
        const QString path = QDir(folder).filePath(QStringLiteral("logo_%1.PNG").arg(c.size));
        QFile file(path);
        // resize gives the file its length without writing content. It reads back as zeros, which
        // is what the decoded logo is compared with.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.size));
        file.close();
        const ordered_json shared = CompanyProfileCloud::sharedOf(CompanyProfile{.name = "X", .logoPath = path});
        EXPECT_EQ(shared.contains("logo"), c.shared) << c.size;
        if (c.shared) {
            EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(shared["logo"].get<std::string>())) ==
                        QByteArray(c.size, '\0'));
            EXPECT_EQ(shared["logoExt"], "png");
        }
        const QStringList lines = debug.take();
        // The list has to match exactly, so a line left over from an earlier size would fail here.
        EXPECT_EQ(lines, c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList{}) << c.size;
        QFile::remove(path);
    }
    // A missing file shares no logo and says nothing; the ten texts keep their order.
    const ordered_json plain = CompanyProfileCloud::sharedOf(CompanyProfile{.name = "X", .logoPath = "/fehlt.jpg"});
    // Compared as text because the order of the keys counts, not just their values. Neither logo
    // nor logoExt may appear.
    EXPECT_EQ(ZarnJson::writeString(plain),
              QStringLiteral(R"({"name":"X","street":"","zipCity":"","country":"","phone":"","email":"",)"
                             R"("website":"","vatId":"","iban":"","bankName":""})"));
    EXPECT_TRUE(debug.take().isEmpty());
}

TEST_F(CompanyProfileSharedFormTest, ApplyWritesOnlyALogoThatDiffers)
{
    CloudClient client;
    CloudSync sync(client);
    CompanyProfileCloud cloud(sync, client);
    const QByteArray bytes = randomBytes(5000);
    const QString own = ZarnTestFiles::write(QDir(folder).filePath(QStringLiteral("eigen.jpg")), bytes);
    const CompanyProfile local{.name = QStringLiteral("Alt"), .logoPath = own, .userName = QStringLiteral("Anna")};
    // Builds a cloud form with awkward values: phone is a number and must arrive as "4711", email
    // is null and must become empty. A null `logo` leaves that key out.
    const auto form = [](const ordered_json& logo) {
        ordered_json shared = {{"name", "Neu"}, {"phone", 4711}, {"email", nullptr}};
        if (!logo.is_null())
            shared["logo"] = logo;
        shared["logoExt"] = "jpg";
        return shared;
    };
    const std::string encoded = bytes.toBase64().toStdString();

    // The same bytes keep the file; an empty or non-text logo keeps the path as well.
    for (const ordered_json& logo : {ordered_json(encoded), ordered_json(""), ordered_json(17)}) {
        const CompanyProfile same = cloud.apply(local, form(logo));
        EXPECT_EQ(same.logoPath, own) << logo.dump();
        EXPECT_EQ(same.name, QStringLiteral("Neu"));
        EXPECT_EQ(same.phone, QStringLiteral("4711"));
        EXPECT_TRUE(same.email.isEmpty());
        EXPECT_EQ(same.userName, QStringLiteral("Anna"));
        // apply has saved the profile itself; `local` was never stored before.
        EXPECT_EQ(CompanyProfileRepository().load(), same);
    }
    // No logo was written so far, so the branding folder must not have been created either.
    EXPECT_FALSE(QDir(folder + QStringLiteral("/Branding")).exists());

    // Other bytes of the same length go into a new file of the branding folder.
    QByteArray other = bytes;
    // Flips one bit and keeps the length at 5000, so comparing sizes alone would miss the change.
    other[100] = char(other[100] ^ 1);
    const CompanyProfile changed = cloud.apply(local, form(other.toBase64().toStdString()));
    EXPECT_TRUE(changed.logoPath.startsWith(folder + QStringLiteral("/Branding/firmenlogo_")));
    EXPECT_TRUE(changed.logoPath.endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(ZarnTestFiles::read(changed.logoPath) == other);
    EXPECT_TRUE(ZarnTestFiles::read(own) == bytes);
    // The blank and the "!" are not in the Base64 alphabet. Such a text is an error, unlike the
    // empty and the numeric logo above, which are passed over.
    EXPECT_THROW(cloud.apply(local, form("kein Base64!")), ZarnError);
}
