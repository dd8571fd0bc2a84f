/*
 * Checks how a project's standard profile is saved and read back through UnifiedCoreRepository. A
 * save writes both the profile table and the matching columns of the project row, and a load falls
 * back to those columns when no profile was saved. The tests therefore look at the raw rows as
 * well as at the loaded profile.
 */
#include "core/data/issues/issue_test_db.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {

using UnifiedCore::ProjectStandardProfile;

// The fresh database and project rows of the issue store's fixture.
class UnifiedCoreRepositoryTest : public IssueStoreTest {
protected:
    // Compares the five codes as one list, in the order country, classification, library, exchange
    // format and currency, so a failure prints all of them together. The assertion on the optional
    // comes first because it leaves the helper before an empty one is dereferenced.
    static void expectProfile(const std::optional<ProjectStandardProfile>& p, const QStringList& codes)
    {
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(QStringList({p->countryCode(), p->classificationSystem(), p->librarySystem(), p->exchangeFormat(),
                               p->currency()}),
                  codes);
    }
};

TEST_F(UnifiedCoreRepositoryTest, SavingTwiceKeepsOneRowWithTheSecondProfileInBothTables)
{
    insertProject("p1");
    UnifiedCoreRepository repo(ZarnDatabase::instance());
    repo.saveProjectProfile("p1", ProjectStandardProfile::forCountry("AT"));
    // The second save has to replace the Austrian row. A plain insert would leave two rows or
    // fail.
    repo.saveProjectProfile("p1", ProjectStandardProfile::forCountry("DE"));

    const ZarnRows rows = db().rawQuery("SELECT * FROM project_standard_profiles");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["country_code"].toString(), "DE");
    EXPECT_EQ(rows[0]["currency"].toString(), "EUR");
    EXPECT_EQ(rows[0]["profile_version"].toString(), "1");
    EXPECT_TRUE(rows[0]["updated_at"].toString().endsWith('Z'));
    const ZarnRow project = db().rawQuery("SELECT * FROM projects WHERE id = 'p1'").first();
    EXPECT_EQ(project["country_profile"].toString(), "DE");
    EXPECT_EQ(project["exchange_format"].toString(), "GAEB_DA_XML_3_3");
    // Both tables carry the same time text, so one stamp has to be taken per save and used for
    // both writes.
    EXPECT_EQ(project["updated_at"].toString(), rows[0]["updated_at"].toString());
    expectProfile(repo.loadProjectProfile("p1"), {"DE", "DIN_276", "STLB_BAU", "GAEB_DA_XML_3_3", "EUR"});
}

TEST_F(UnifiedCoreRepositoryTest, LoadFallsBackToTheProjectColumnsAndGivesNothingForUnknownIds)
{
    insertProject("p1");
    UnifiedCoreRepository repo(ZarnDatabase::instance());
    // Nothing has been saved yet, so these values are the ones on the project row itself.
    expectProfile(repo.loadProjectProfile("p1"), {"LI", "BKP", "NPK", "CRBX_IFA18", "CHF"});
    db().execute("UPDATE projects SET country_profile = 'AT', currency = 'EUR' WHERE id = 'p1'");
    // Only country and currency were changed, and the other three codes stay as they were. The
    // fallback thus reads each column for itself and does not derive a whole profile from the
    // country "AT".
    expectProfile(repo.loadProjectProfile("p1"), {"AT", "BKP", "NPK", "CRBX_IFA18", "EUR"});
    EXPECT_FALSE(repo.loadProjectProfile("missing").has_value());
}

TEST_F(UnifiedCoreRepositoryTest, SavingForAMissingProjectFailsAndWritesNothing)
{
    UnifiedCoreRepository repo(ZarnDatabase::instance());
    EXPECT_THROW(repo.saveProjectProfile("missing", ProjectStandardProfile::forCountry("CH")), ZarnSqlError);
    // The error alone would not show that the profile row was left out, so the table is counted
    // too.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM project_standard_profiles").toInt(), 0);
}

} // namespace
