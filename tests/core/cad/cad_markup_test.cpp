/*
 * Checks that plan markups survive the trip into the database and back, that a row converts to a
 * markup and back, and that numbers are written with apostrophes and a decimal comma. The store
 * tests write through the repository and read back either through it or by plain SQL, where the
 * state of a row matters that the repository does not return. The record tests need no database
 * and go straight through toRow and fromRow. Times depend on ZarnClock, so an override has to be
 * in place before the markup or the save whose time is compared.
 */
#include "core/cad/cad_format.h"
#include "core/cad/cad_markup_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

// The file key has to go through pathKey here, because the tests look markups up by differently
// written paths. The kind is cloud in spite of the helper's name. The points mix a fraction, a
// negative and a large value, so the exact comparison after reading covers all three.
CadMarkup cadLine(const QString& id, const QString& path, const QString& projectId = QStringLiteral("p1"))
{
    return CadMarkup(id, projectId, ZarnDatabase::pathKey(path), QStringLiteral("plan.dxf"), CadMarkupKind::cloud,
                     0xFF1E7FD6, {1.5, -2, 3e6, 4.25}, QString(), QStringLiteral("Ada"));
}

QStringList cadIds(const QList<CadMarkup>& markups)
{
    QStringList ids;
    for (const CadMarkup& m : markups)
        ids << m.id;
    return ids;
}

class CadMarkupStore : public ZarnDatabaseFixture {};

} // namespace

TEST_F(CadMarkupStore, OnePathInAnyCaseAndSlashesSharesItsMarkupsAcrossProjects)
{
    // Blanks around the path, backslashes and capitals all have to vanish: the key becomes
    // c:/projekte/haus/plan.dxf, the same as for the next markup.
    CadMarkupRepository::save(db(), cadLine("cadm-1", " C:\\Projekte\\Haus\\Plan.DXF "));
    CadMarkupRepository::save(db(), cadLine("cadm-2", "c:/projekte/haus/plan.dxf", "p2"));
    // Same file name in another folder, so it must stay out of the result below.
    CadMarkupRepository::save(db(), cadLine("cadm-3", "C:\\Projekte\\Alt\\Plan.DXF"));

    const QList<CadMarkup> shown = CadMarkupRepository::forFile(db(), "C:/PROJEKTE/Haus\\plan.dxf");
    // ASSERT rather than EXPECT, since the following lines index two elements.
    ASSERT_EQ(cadIds(shown), (QStringList{"cadm-1", "cadm-2"}));
    EXPECT_EQ(shown[0].projectId, "p1");
    EXPECT_EQ(shown[1].projectId, "p2");
    EXPECT_EQ(shown[0].fileKey, "c:/projekte/haus/plan.dxf");
    // Every field comes back as stored.
    EXPECT_EQ(shown[0].kind, CadMarkupKind::cloud);
    EXPECT_EQ(shown[0].color, 0xFF1E7FD6u);
    EXPECT_EQ(shown[0].points, (std::vector<double>{1.5, -2, 3e6, 4.25}));
    EXPECT_EQ(shown[0].author, "Ada");
    EXPECT_TRUE(CadMarkupRepository::forFile(db(), "C:/Projekte/Haus/anders.dxf").isEmpty());
}

TEST_F(CadMarkupStore, RemoveHidesRestoreShowsAndASaveAfterRemoveIsLiveWithANewUpdateTime)
{
    ZarnClock::Override at(ZarnDateTime::utc(2026, 3, 1, 10));
    const QString path = "/plans/a.dxf";
    const CadMarkup markup = cadLine("cadm-1", path);
    CadMarkupRepository::save(db(), markup);
    // Reads the column afresh on each call and without a filter on deletion, so it still finds the
    // row after remove, which hides a markup but keeps its row.
    const auto updated = [&] { return scalar("SELECT updated_at FROM cad_markups WHERE id = 'cadm-1'").toString(); };
    const QString first = updated();

    CadMarkupRepository::remove(db(), "cadm-1");
    EXPECT_TRUE(CadMarkupRepository::forFile(db(), path).isEmpty());
    EXPECT_EQ(updated(), first);
    CadMarkupRepository::restore(db(), "cadm-1");
    EXPECT_EQ(CadMarkupRepository::forFile(db(), path).size(), 1);
    // An unknown id is no error: a throw here would fail the test.
    CadMarkupRepository::restore(db(), "cadm-unknown");

    CadMarkupRepository::remove(db(), "cadm-1");
    // Moves the clock on by an hour before the save, otherwise the new update time would equal the
    // first one.
    ZarnClock::Override later(ZarnDateTime::utc(2026, 3, 1, 11));
    CadMarkupRepository::save(db(), markup.copyWith(0xFF2F9E44));
    const QList<CadMarkup> back = CadMarkupRepository::forFile(db(), path);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].color, 0xFF2F9E44u);
    // Saving over a removed markup keeps its creation time. Together with the row count of 1 below
    // this shows that the id's existing row is reused, not joined by a second one.
    EXPECT_EQ(back[0].createdAt, markup.createdAt);
    EXPECT_NE(updated(), first);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cad_markups").toInt(), 1);
}

TEST_F(CadMarkupStore, MarkupsComeOldestFirstAlsoWithinOneMillisecond)
{
    const QString path = "/plans/b.dxf";
    // Stored as "….000Z" and "….000123Z": as text the later one would sort first.
    CadMarkup late = cadLine("cadm-late", path);
    late.createdAt = ZarnDateTime::utc(2026, 3, 1, 10, 0, 0, 0, 123).toLocal();
    CadMarkup early = cadLine("cadm-early", path);
    early.createdAt = ZarnDateTime::utc(2026, 3, 1, 10).toLocal();
    // The later markup is saved first, so the order of insertion cannot produce the expected
    // result by chance.
    CadMarkupRepository::save(db(), late);
    CadMarkupRepository::save(db(), early);
    EXPECT_EQ(cadIds(CadMarkupRepository::forFile(db(), path)), (QStringList{"cadm-early", "cadm-late"}));
}

TEST(CadMarkupRecord, RowsAreReadLeniently)
{
    // A row with several columns left out, such as project_id, which then reads as an empty
    // string. Each case below replaces one column of a copy.
    const QVariantMap base = {
        {"id", "cadm-9"},        {"file_key", "/a.dxf"},         {"kind", "pen"},
        {"color", 0xFF112233ll}, {"points_json", "[0,1.5,2,3]"}, {"created_at", "2026-03-01T10:00:00.000Z"}};
    const CadMarkup read = CadMarkup::fromRow(base);
    EXPECT_EQ(read.kind, CadMarkupKind::pen);
    EXPECT_EQ(read.createdAt, ZarnDateTime::utc(2026, 3, 1, 10));
    // The text ends in Z, yet the markup holds local time; the comparison above still succeeds
    // because it is about the instant.
    EXPECT_FALSE(read.createdAt.isUtc());
    EXPECT_EQ(read.projectId, "");

    struct Case {
        const char* column;
        QVariant value;
        std::function<void(const CadMarkup&)> check;
    };
    // Unknown or null values fall back to a default instead of failing. The signed colour is
    // 0xFF1E7FD6 read as 32 bits, that is -14778410, and its low 32 bits must give the colour
    // back.
    const std::vector<Case> cases = {
        {"kind", "hexagon", [](const CadMarkup& m) { EXPECT_EQ(m.kind, CadMarkupKind::line); }},
        {"color", QVariant(), [](const CadMarkup& m) { EXPECT_EQ(m.color, 0xFFE5484Du); }},
        // SQLite hands a colour back as a signed 64-bit integer.
        {"color", qint64(qint32(0xFF1E7FD6u)), [](const CadMarkup& m) { EXPECT_EQ(m.color, 0xFF1E7FD6u); }},
        {"points_json", QVariant(), [](const CadMarkup& m) { EXPECT_TRUE(m.points.empty()); }},
        {"created_at", "gestern", [](const CadMarkup& m) { EXPECT_TRUE(m.createdAt.isValid()); }},
    };
    for (const Case& c : cases) {
        QVariantMap row = base;
        row.insert(QString::fromLatin1(c.column), c.value);
        SCOPED_TRACE(c.column);
        c.check(CadMarkup::fromRow(row));
    }

    // Unlike a null, points that are present but malformed are refused: a non-number in the list,
    // an object, no JSON at all and a nested list.
    for (const char* points : {"[1,\"a\"]", "{\"x\":1}", "kaputt", "[[1,2]]"}) {
        QVariantMap row = base;
        row.insert("points_json", QString::fromLatin1(points));
        EXPECT_THROW(CadMarkup::fromRow(row), ZarnError) << points;
    }
    QVariantMap noId = base;
    noId.remove("id");
    EXPECT_THROW(CadMarkup::fromRow(noId), ZarnError);
}

TEST(CadMarkupRecord, RowsCarryEveryColumnButTheDeletion)
{
    // Must precede the constructor, which takes the creation time from the clock.
    ZarnClock::Override at(ZarnDateTime::utc(2026, 5, 2, 8, 30));
    const CadMarkup m(CadMarkup::newId(), "p1", "/a.dxf", "a.dxf", CadMarkupKind::text, 0xFFF08C00, {10, 20}, "Prüfen",
                      "Ada");
    const QVariantMap row = m.toRow();
    EXPECT_FALSE(row.contains("deleted_at"));
    EXPECT_EQ(row.value("kind").toString(), "text");
    EXPECT_EQ(row.value("created_at").toString(), "2026-05-02T08:30:00.000Z");
    EXPECT_EQ(row.value("updated_at").toString(), "2026-05-02T08:30:00.000Z");
    EXPECT_TRUE(m.id.startsWith("cadm-"));
    // Ids of one instant still differ, so two markups never replace each other.
    EXPECT_NE(CadMarkup::newId(), CadMarkup::newId());
    const CadMarkup back = CadMarkup::fromRow(row);
    EXPECT_EQ(back.text, "Prüfen");
    EXPECT_EQ(back.points, m.points);
    EXPECT_EQ(CadMarkupKinds::label(CadMarkupKind::pen), "Freihand");
}

TEST(CadFormat, GroupsThousandsWithApostrophes)
{
    // Rounding has to come before grouping: -999.5 without decimals becomes -1000 and only then
    // gets its apostrophe. Missing decimals are filled up, as in 999,00, and 0.005 with one
    // decimal rounds down to 0,0.
    const std::vector<std::tuple<double, int, QString>> cases = {
        {1234567.891, 2, "1'234'567,89"},
        {-1234.5, 2, "-1'234,50"},
        {999, 2, "999,00"},
        {12345, 0, "12'345"},
        {-123456, 0, "-123'456"},
        {100, 0, "100"},
        {0.005, 1, "0,0"},
        {1000000, 0, "1'000'000"},
        {-999.5, 0, "-1'000"},
    };
    for (const auto& [value, decimals, text] : cases)
        EXPECT_EQ(CadFormat::fmt(value, decimals), text) << value << " " << decimals;
}
