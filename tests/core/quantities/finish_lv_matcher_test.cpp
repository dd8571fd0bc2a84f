#include "core/quantities/finish_lv_matcher.h"

#include <gtest/gtest.h>

namespace {

FinishLvCandidate position(const QString& number, const QString& text, const QString& unit)
{
    return {QStringLiteral("lv-") + number, number, text, unit};
}

// "number:score" of each match, best first.
QStringList scores(const QList<FinishLvMatch>& matches)
{
    QStringList list;
    for (const FinishLvMatch& match : matches)
        list << match.candidate.number + QLatin1Char(':') + QString::number(match.score);
    return list;
}

} // namespace

TEST(FinishLvMatcher, FloorFinishScoresWordsSynonymsAndFloorWords)
{
    const QList<FinishLvCandidate> candidates{
        position("03", "Massivholzdielen", "m²"),
        position("10", "Holzboden schleifen", "m2"),
        position("9", "Parkett liefern und verlegen", "qm"),
        position("04", "Parkett", "lfm"),
        position("05", "Fliesen Boden", "m²"),
    };
    const QList<FinishLvMatch> floor = FinishLvMatcher::rank(RoomSurface::floor, "Parkett Eiche", candidates);
    // Equal scores go by the numbers as text: "10" before "9".
    EXPECT_EQ(scores(floor), (QStringList{"10:5", "9:5", "03:3"}));
    for (const FinishLvMatch& match : floor)
        EXPECT_EQ(match.matchedWords, QStringList{"parkett"});
    // The position in lfm names no skirting word, so the skirting drops it too.
    EXPECT_TRUE(FinishLvMatcher::rank(RoomSurface::skirting, "Parkett Eiche", candidates).isEmpty());
}

TEST(FinishLvMatcher, WallFinishAgainstAnotherSurfacesWords)
{
    const QList<FinishLvCandidate> candidates{
        position("01", "Dispersionsanstrich Wände", "m²"),
        position("02", "Dispersion Wand und Decke", "m²"),
        position("03", "Dispersion Decke", "m²"),
        position("04", "Dispersion Wand", "Stk."),
    };
    const QList<FinishLvMatch> wall = FinishLvMatcher::rank(RoomSurface::wall, "Dispersion", candidates);
    // 3 + 2 − 4 for the ceiling word; without the wall word the score is no longer above 0.
    EXPECT_EQ(scores(wall), (QStringList{"01:5", "02:1"}));
    EXPECT_EQ(wall[0].matchedWords, QStringList{"dispersion"});
    EXPECT_EQ(scores(FinishLvMatcher::rank(RoomSurface::ceiling, "Dispersion", candidates)),
              (QStringList{"03:5", "02:1"}));
}

TEST(FinishLvMatcher, UnitsOfTheSurfaces)
{
    struct Case {
        QString unit;
        bool area;
        bool length;
    };
    const QList<Case> cases{
        {"m²", true, false},    {"M2", true, false}, {"qm", true, false},    {"m^2", true, false},
        {"m 2", true, false},   {"m", false, true},  {"lfm", false, true},   {"lfm.", false, true},
        {"LM", false, true},    {"m1", false, true}, {"Stk.", false, false}, {"St", false, false},
        {"psch", false, false}, {"", false, false},  {"m³", false, false},
    };
    for (const Case& c : cases) {
        const QList<FinishLvCandidate> candidates{position("01", "Sockelleiste Linoleum Wand", c.unit)};
        EXPECT_EQ(FinishLvMatcher::rank(RoomSurface::wall, "Linoleum", candidates).size(), c.area ? 1 : 0)
            << c.unit.toStdString();
        EXPECT_EQ(FinishLvMatcher::rank(RoomSurface::skirting, "Linoleum", candidates).size(), c.length ? 1 : 0)
            << c.unit.toStdString();
    }
}

TEST(FinishLvMatcher, NoFinishTexts)
{
    const QList<std::pair<QString, bool>> cases{
        {"ohne", true},        {"–", true},
        {"-", true},           {"", true},
        {"   ", true},         {"KEINE", true},
        {"Kein Ausbau", true}, {"kein Ausbau (Bestand)", true},
        {"Ohne Belag", false}, {"Keine Angabe", false},
        {"Dispersion", false},
    };
    for (const auto& [text, none] : cases)
        EXPECT_EQ(FinishLvMatcher::isNone(text), none) << text.toStdString();

    // Words of a no-finish text never reach the candidates.
    const QList<FinishLvCandidate> candidates{position("01", "Decke Bestand keine Beschichtung", "m²")};
    EXPECT_EQ(FinishLvMatcher::rank(RoomSurface::ceiling, "Bestand", candidates).size(), 1);
    for (const char* none : {"keine", "Kein Ausbau Bestand", "ohne", "–"})
        EXPECT_TRUE(FinishLvMatcher::rank(RoomSurface::ceiling, none, candidates).isEmpty()) << none;
}

TEST(FinishLvMatcher, SkirtingFallsBackToTheOnlyPlainPosition)
{
    const FinishLvCandidate plain = position("07", "Sockelleiste", "lfm");
    const QList<FinishLvMatch> one = FinishLvMatcher::rank(RoomSurface::skirting, "Linoleum", {plain});
    ASSERT_EQ(scores(one), QStringList{"07:1"});
    EXPECT_TRUE(one[0].matchedWords.isEmpty());
    // Two plain positions leave the choice to the user.
    EXPECT_TRUE(
        FinishLvMatcher::rank(RoomSurface::skirting, "Linoleum", {plain, position("08", "Hohlkehle", "m")}).isEmpty());
    // Only a flooring material falls back.
    EXPECT_TRUE(FinishLvMatcher::rank(RoomSurface::skirting, "Eiche", {plain}).isEmpty());
    // A position naming the material wins; the floor word is no conflict for the skirting.
    EXPECT_EQ(scores(FinishLvMatcher::rank(RoomSurface::skirting, "Linoleum",
                                           {plain, position("09", "Sockelleiste Linoleum Boden", "m")})),
              QStringList{"09:5"});
}

TEST(FinishLvMatcher, WordsAndContainment)
{
    // Numbers and stop words are no finish words, even when the candidate has them too.
    const QList<FinishLvMatch> parquet =
        FinishLvMatcher::rank(RoomSurface::floor, "Parkett 22 cm", {position("01", "Parkett 22 cm Boden", "m²")});
    ASSERT_EQ(parquet.size(), 1);
    EXPECT_EQ(parquet[0].matchedWords, QStringList{"parkett"});
    EXPECT_EQ(parquet[0].score, 5);

    // A three-letter word hits only an equal word; its synonym vinyl lies inside vinylboden.
    EXPECT_EQ(scores(FinishLvMatcher::rank(RoomSurface::floor, "PVC",
                                           {position("01", "Vinylboden", "m²"), position("02", "PVC-Belag", "m²"),
                                            position("03", "Pvcbelag", "m²")})),
              (QStringList{"01:5", "02:5"}));

    // Umlauts and ß fold before the words are compared.
    EXPECT_EQ(scores(FinishLvMatcher::rank(RoomSurface::wall, "Wärmedämmung",
                                           {position("01", "Wärmedämmung Innenwand", "m²")})),
              QStringList{"01:5"});
    EXPECT_EQ(scores(FinishLvMatcher::rank(RoomSurface::wall, "Fliesen", {position("01", "Wandfliesen Küche", "m²")})),
              QStringList{"01:5"});
    EXPECT_EQ(scores(FinishLvMatcher::rank(RoomSurface::wall, "Weiß", {position("01", "Wandfarbe weiss", "m²")})),
              QStringList{"01:5"});
}
