/*
 * Checks how room stamps from several plans are merged into one book with one entry per room
 * number. build takes the sources by descending priority: the first plan that has a value sets it,
 * and later ones fill what is still empty. House and level come from the number where it tells
 * them, otherwise from the source. The entries are then sorted by house and level, and groups and
 * totals follow from that order.
 */
#include "core/plans/room_book.h"

#include <gtest/gtest.h>

namespace {

// Finishes and clear height stay unset, so a test that needs them fills them in itself.
PlanRoomStamp stamp(const QString& number, double area, const QString& name = QStringLiteral("Büro"))
{
    PlanRoomStamp s;
    s.number = number;
    s.name = name;
    s.area = area;
    return s;
}

// House and level are empty unless given; an entry can then get them only from the room number.
RoomBookSource source(const QString& label, int priority, QList<PlanRoomStamp> stamps, const QString& house = QString(),
                      const QString& level = QString())
{
    return {label, house, level, priority, std::move(stamps)};
}

QStringList numbers(const RoomBook& book)
{
    QStringList list;
    for (const RoomBookEntry& entry : book.entries())
        list.append(entry.number);
    return list;
}

} // namespace

TEST(RoomBook, TheMoreTrustedPlanGivesTheAreaAndDifferencesAboveOnePercentAreFlagged)
{
    // Against 25.0, an area of 25.3 is off by 1.2 percent and flagged, while 25.2 is off by 0.8
    // percent and passes.
    const std::pair<double, bool> cases[] = {{25.3, true}, {25.2, false}};
    for (const auto& [finishesArea, conflict] : cases) {
        // The finishes plan comes first in the list; its lower priority still puts it second.
        const RoomBook book = RoomBook::build({
            source(QStringLiteral("A-201 · Ausbau"), 2, {stamp(QStringLiteral("A-E012"), finishesArea)}),
            source(QStringLiteral("A-101 · Grundriss EG"), 7, {stamp(QStringLiteral("A-E012"), 25.0)}),
        });
        ASSERT_EQ(book.entries().size(), 1);
        const RoomBookEntry& entry = book.entries().first();
        EXPECT_DOUBLE_EQ(entry.area, 25.0);
        EXPECT_EQ(entry.areaConflict, conflict) << finishesArea;
        EXPECT_EQ(entry.sources,
                  (QStringList{QStringLiteral("A-101 · Grundriss EG"), QStringLiteral("A-201 · Ausbau")}));
        // Neither source names a house or level; both are read from the number A-E012.
        EXPECT_EQ(entry.house, QStringLiteral("A"));
        EXPECT_EQ(entry.level, QStringLiteral("EG"));
    }
}

TEST(RoomBook, LaterPlansOnlyFillGaps)
{
    // Area 0 and the empty name count as gaps, so this stamp cannot override the floor plan with
    // them.
    PlanRoomStamp finishes = stamp(QStringLiteral("1.04"), 0, QString());
    finishes.wallFinish = QStringLiteral("Putz");
    finishes.floorFinish = QStringLiteral("Fliesen");
    finishes.clearHeight = 2.5;
    PlanRoomStamp floor = stamp(QStringLiteral(" 1.04 "), 28.4, QStringLiteral("Wohnen / Essen"));
    floor.floorFinish = QStringLiteral("Parkett");
    // By priority the order is Grundriss, Möblierung, Ausbau and Grundriss again, so the area 28.4
    // comes before 30.
    const RoomBook book = RoomBook::build({
        source(QStringLiteral("Ausbau"), 1, {finishes}),
        source(QStringLiteral("Grundriss"), 5, {floor}),
        source(QStringLiteral("Möblierung"), 5, {stamp(QStringLiteral("1.04"), 30, QStringLiteral("Wohnen"))}),
        source(QStringLiteral("Grundriss"), 0, {stamp(QStringLiteral("1.04"), 28.4)}),
    });
    ASSERT_EQ(book.entries().size(), 1);
    const RoomBookEntry& entry = book.entries().first();
    EXPECT_EQ(entry.number, QStringLiteral("1.04"));
    EXPECT_EQ(entry.name, QStringLiteral("Wohnen / Essen"));
    EXPECT_DOUBLE_EQ(entry.area, 28.4);
    // The floor plan has no wall finish, so the finishes plan supplies it; its "Fliesen" loses to
    // the "Parkett" already set.
    EXPECT_EQ(entry.wallFinish, QStringLiteral("Putz"));
    EXPECT_EQ(entry.floorFinish, QStringLiteral("Parkett"));
    EXPECT_EQ(entry.clearHeight, 2.5);
    EXPECT_TRUE(entry.areaConflict); // 30 against 28.4
    // Equal priorities keep the given order; a label is listed once.
    EXPECT_EQ(entry.sources,
              (QStringList{QStringLiteral("Grundriss"), QStringLiteral("Möblierung"), QStringLiteral("Ausbau")}));
}

TEST(RoomBook, NumbersMergeIgnoringCaseAndTellHouseAndLevel)
{
    // a-e012 and A-E012 are one room within a single source, and the first spelling is kept. The
    // empty and blank numbers cannot be matched to a room; they are counted, not listed.
    const RoomBook book = RoomBook::build({
        source(QStringLiteral("Haus B 1.OG"), 3,
               {stamp(QStringLiteral("a-e012"), 10), stamp(QStringLiteral("A-E012"), 10),
                stamp(QStringLiteral("B-X512"), 12), stamp(QStringLiteral("B-O1104"), 14),
                stamp(QStringLiteral("1.04"), 16), stamp(QString(), 5), stamp(QStringLiteral("  "), 5),
                stamp(QString(), 5)},
               QStringLiteral("B"), QStringLiteral("1.OG")),
        source(QStringLiteral("ohne Angaben"), 1, {stamp(QStringLiteral("0.01"), 8)}),
    });
    EXPECT_EQ(book.withoutNumber(), 3);
    EXPECT_EQ(numbers(book), (QStringList{QStringLiteral("0.01"), QStringLiteral("a-e012"), QStringLiteral("1.04"),
                                          QStringLiteral("B-O1104"), QStringLiteral("B-X512")}));
    QStringList places;
    for (const RoomBookEntry& entry : book.entries())
        places.append(entry.house + QLatin1Char('/') + entry.level);
    // The number has precedence over the source: a-e012 lands in A/EG and B-X512 in B/X5, although
    // their plan says B and 1.OG. 1.04 tells neither and takes both from the plan.
    EXPECT_EQ(places, (QStringList{QStringLiteral("/"), QStringLiteral("A/EG"), QStringLiteral("B/1.OG"),
                                   QStringLiteral("B/1.OG"), QStringLiteral("B/X5")}));
    // a-e012 counts once with 10, and the stamps without a number add nothing, so the sum is 60.
    EXPECT_DOUBLE_EQ(book.totalArea(), 8 + 10 + 14 + 16 + 12);

    // Titles and sizes are copied out to compare them at once. The groups keep the order of the
    // entries, and a missing house or level gets a title of its own.
    std::vector<std::pair<QString, int>> groups;
    for (const auto& [title, entries] : book.groups())
        groups.emplace_back(title, int(entries.size()));
    EXPECT_EQ(groups, (std::vector<std::pair<QString, int>>{{QStringLiteral("Ohne Haus · ohne Geschoss"), 1},
                                                            {QStringLiteral("Haus A · EG"), 1},
                                                            {QStringLiteral("Haus B · 1.OG"), 2},
                                                            {QStringLiteral("Haus B · X5"), 1}}));
}

TEST(RoomBook, LevelsSortFromBasementToRoof)
{
    // Case and inner blanks do not matter. Unknown levels get 50, which puts them after 9.OG and
    // before the roof at 99; 10.OG is treated as unknown too.
    const std::pair<const char*, int> cases[] = {
        {"EG", 0},   {"ug", -1}, {"DG", 99},           {"1.OG", 1}, {"2. og", 2},  {"2.UG", -2},
        {"9.OG", 9}, {"KG", 50}, {"Dachgeschoss", 50}, {"", 50},    {"10.OG", 50}, {"X5", 50},
    };
    for (const auto& [level, order] : cases)
        EXPECT_EQ(RoomBook::levelOrder(QString::fromUtf8(level)), order) << level;

    // The levels are given out of order with equal priority, so neither the input order nor the
    // priority can produce the expected sequence. KG is unknown with 50 and comes between 2.OG and
    // DG.
    QList<RoomBookSource> sources;
    for (const char* level : {"DG", "2.OG", "EG", "KG", "1.OG", "UG", "2.UG"})
        sources.append(source(QString::fromUtf8(level), 1, {stamp(QString::fromUtf8(level) + QStringLiteral("-1"), 10)},
                              QString(), QString::fromUtf8(level)));
    QStringList levels;
    const RoomBook book = RoomBook::build(sources);
    for (const RoomBookEntry& entry : book.entries())
        levels.append(entry.level);
    EXPECT_EQ(levels,
              (QStringList{QStringLiteral("2.UG"), QStringLiteral("UG"), QStringLiteral("EG"), QStringLiteral("1.OG"),
                           QStringLiteral("2.OG"), QStringLiteral("KG"), QStringLiteral("DG")}));
    // No sources is valid input and gives an empty book.
    EXPECT_DOUBLE_EQ(RoomBook::build({}).totalArea(), 0);
    EXPECT_TRUE(RoomBook::build({}).groups().empty());
}
