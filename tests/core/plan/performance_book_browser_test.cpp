/*
 * Checks browsing in imported performance books and taking a position over into an LvPosition.
 * PerformanceBookBrowser holds just the choices: book id, chapter filter, search text and position
 * id. The books are passed in on each call, and results such as selectedBook point into them, so
 * the books must outlive those results. A selected position counts only while the filters still
 * show it. PerformanceBookTakeOver then copies the position together with details of its book.
 */
#include "core/plan/performance_book_browser.h"

#include <gtest/gtest.h>

namespace {

PerformanceBookPosition position(const char* id, const char* code, const char* chapter, const char* shortText,
                                 const char* longText = "", const char* chapterTitle = "")
{
    // The unit is left at the default of the type. The tests rely on it being m²: it appears in
    // the detail lines and decides the measurement rule.
    PerformanceBookPosition p;
    p.id = id;
    p.code = code;
    p.chapterCode = chapter;
    p.shortText = shortText;
    p.longText = longText;
    p.chapterTitle = chapterTitle;
    return p;
}

PerformanceBook book(const char* id, std::vector<PerformanceBookPosition> positions)
{
    PerformanceBook b;
    b.id = id;
    b.title = "Hochbau";
    b.format = PerformanceBookFormat::zarnJson;
    b.positions = std::move(positions);
    return b;
}

// The first book has its chapters out of order, one position without a chapter, and a chapter
// title on just one of the two positions in 02. The tests below depend on these irregularities.
std::vector<PerformanceBook> twoBooks()
{
    return {
        book("b1", {position("p1", "02.01", "02", "Mauerwerk", "", "Rohbau"), position("p2", "01.01", "01", "Estrich"),
                    position("p3", "09.01", "", "Reinigung"), position("p4", "02.02", "02", "Decke", "Beton C25/30")}),
        book("b2", {position("q1", "1", "A", "Fenster")})};
}

QStringList codes(const std::vector<const PerformanceBookPosition*>& positions)
{
    QStringList out;
    for (const PerformanceBookPosition* p : positions)
        out << p->code;
    return out;
}

} // namespace

TEST(PerformanceBookBrowser, OpensOnTheFirstBookWithItsChapters)
{
    // Kept in a local because the check compares addresses: selectedBook has to return the element
    // of this vector, not a copy.
    const std::vector<PerformanceBook> books = twoBooks();
    const PerformanceBookBrowser b = PerformanceBookBrowser::opened(books);
    ASSERT_EQ(b.selectedBook(books), &books[0]);
    EXPECT_EQ(b.chapterFilter, "ALL");
    // Without books there is nothing to select, and opening must cope with that.
    EXPECT_FALSE(PerformanceBookBrowser::opened({}).selectedBookId);

    // Chapters are sorted by name with the unnamed group last, although the book lists 02, 01,
    // none, 02. The title "Rohbau" comes from p1, as p4 has none.
    const auto chapters = PerformanceBookBrowser::chapters(books[0]);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].name, "01");
    EXPECT_EQ(chapters[1].name, "02");
    EXPECT_EQ(chapters[1].title, "Rohbau");
    EXPECT_EQ(chapters[1].count, 2);
    EXPECT_EQ(chapters[2].name, "Ohne Kapitel");
    // Positions keep the order of the book and are not regrouped by chapter.
    EXPECT_EQ(codes(b.filteredPositions(books[0])), QStringList({"02.01", "01.01", "09.01", "02.02"}));
}

TEST(PerformanceBookBrowser, SearchesAnyTextWithinTheChosenChapter)
{
    const std::vector<PerformanceBook> books = twoBooks();
    PerformanceBookBrowser b = PerformanceBookBrowser::opened(books);
    // Trimmed and matched without case; the hit is in the long text of 02.02, not in its short
    // text "Decke".
    b.searchText = "  BETON ";
    EXPECT_EQ(codes(b.filteredPositions(books[0])), QStringList({"02.02"}));
    // Choosing a chapter keeps the search text. 02.02 matches but lies in chapter 02, so nothing
    // is left to show.
    b.selectChapter("01");
    EXPECT_TRUE(b.filteredPositions(books[0]).empty());
    // The title is looked up on the position itself: 02.02 is in the same chapter but carries no
    // title, so it is not found.
    b.searchText = "rohbau"; // chapter titles count too
    b.selectChapter("02");
    EXPECT_EQ(codes(b.filteredPositions(books[0])), QStringList({"02.01"}));
}

TEST(PerformanceBookBrowser, AHiddenSelectionCountsAsNone)
{
    const std::vector<PerformanceBook> books = twoBooks();
    PerformanceBookBrowser b = PerformanceBookBrowser::opened(books);
    b.selectChapter("02");
    // Set after the chapter, because selectChapter clears the selected position.
    b.selectedPositionId = "p4";
    EXPECT_TRUE(b.canTakeOver(books));
    b.showAllChapters(); // keeps the position
    EXPECT_EQ(b.shownPosition(books), &books[0].positions[3]);
    // "mauer" matches 02.01 alone and hides p4. The id stays stored, which is why emptying the
    // search makes the take-over possible again.
    b.searchText = "mauer";
    EXPECT_FALSE(b.canTakeOver(books));
    b.searchText.clear();
    EXPECT_TRUE(b.canTakeOver(books));
    b.selectChapter("01"); // a chapter clears it
    EXPECT_FALSE(b.selectedPositionId);
    b.selectedPositionId = "p2";
    // A position id belongs to one book, so switching drops it and also resets the chapter filter
    // from 01 to "ALL".
    b.selectBook("b2");
    EXPECT_FALSE(b.selectedPositionId);
    EXPECT_EQ(b.chapterFilter, "ALL");
}

TEST(PerformanceBookBrowser, BookAndDetailLines)
{
    PerformanceBook b = book("b1", {position("p1", "02.02", "02", "Decke", "Beton C25/30")});
    // A missing version is spelled out in the subtitle but simply left out of the source line
    // below.
    EXPECT_EQ(PerformanceBookBrowser::bookSubtitle(b), "ohne Version · 1 Pos.");
    EXPECT_EQ(PerformanceBookBrowser::detailLines(b, b.positions[0]),
              QStringList({"02.02 · Decke", "Einheit: m²  ·  Quelle: Hochbau", "Beton C25/30"}));
    b.version = "2026";
    b.exchangePhase = "X83";
    // Source figures add a line of their own. The unit price was not set and shows as a dash, and
    // numbers here use a point with at least one decimal: 1250 becomes 1250.0.
    b.positions[0].sourceQuantity = 12.5;
    b.positions[0].sourceTotalPrice = 1250;
    EXPECT_EQ(PerformanceBookBrowser::bookSubtitle(b), "2026 · X83 · 1 Pos.");
    EXPECT_EQ(PerformanceBookBrowser::detailLines(b, b.positions[0]),
              QStringList({"02.02 · Decke", "Einheit: m²  ·  Quelle: Hochbau · 2026 · X83",
                           "Quelldaten: Menge 12.5  ·  EP —  ·  GP 1250.0", "Beton C25/30"}));
}

TEST(PerformanceBookTakeOver, MapsThePositionAndItsBook)
{
    // Spaces and case are ignored, but spelling is not: "Stk." with its full stop has no rule. An
    // unknown unit gives no rule rather than a guess.
    const std::pair<const char*, std::optional<QString>> units[] = {
        {" M² ", "mr_area_m2"}, {"m", "mr_length_m"},   {"Stück", "mr_count_pc"}, {"ST", "mr_count_pc"},
        {"m³", "mr_volume_m3"}, {"Stk.", std::nullopt}, {"psch", std::nullopt},   {"kg", std::nullopt}};
    for (const auto& [unit, rule] : units)
        EXPECT_EQ(PerformanceBookTakeOver::measurementRuleForImportedUnit(QString::fromUtf8(unit)), rule) << unit;

    PerformanceBook b = book("book_7", {position("p1", "03.01", "03", "", "Ortbeton Decke")});
    b.version = "1.2";
    b.country = ProjectCountry::switzerland;
    b.exchangePhase = "X84";
    // A reference into the vector, valid as long as no position is added to or removed from the
    // book.
    PerformanceBookPosition& p = b.positions[0];
    p.tradeId = "trade_unknown";
    p.sourceUnitPrice = 95.5;
    // With an empty short text the long text becomes the title. An unknown trade id is kept as it
    // is while the trade name stays empty, so the link isn't lost.
    LvPosition lv = PerformanceBookTakeOver::lvPosition(b, p, "42");
    EXPECT_EQ(lv.id, "42");
    EXPECT_EQ(lv.number, "03.01");
    EXPECT_EQ(lv.title, "Ortbeton Decke");
    EXPECT_EQ(lv.trade, "");
    EXPECT_EQ(lv.tradeId, "trade_unknown");
    EXPECT_EQ(lv.measurementRuleId, "mr_area_m2");
    EXPECT_EQ(lv.sourceBookId, "book_7");
    EXPECT_EQ(lv.sourceBookVersion, "1.2");
    EXPECT_EQ(lv.sourcePositionCode, "03.01");
    EXPECT_EQ(lv.sourceCountry, "CH");
    EXPECT_EQ(lv.sourceFormat, "zarnJson");
    EXPECT_EQ(lv.sourceExchangePhase, "X84");
    EXPECT_EQ(lv.sourceLongText, "Ortbeton Decke");
    EXPECT_EQ(lv.sourceUnitPrice, 95.5);
    EXPECT_FALSE(lv.avaNodeId);

    p.tradeId = "trade_concrete";
    p.shortText = "Decke";
    // On its own this unit would map to mr_volume_m3, which makes the conflict with the next line
    // visible.
    p.unit = "m³";
    p.measurementRuleId = "mr_length_m"; // the book's own rule wins over the unit
    lv = PerformanceBookTakeOver::lvPosition(b, p, "43");
    EXPECT_EQ(lv.title, "Decke");
    EXPECT_EQ(lv.trade, "Baumeister / Betonbau");
    EXPECT_EQ(lv.measurementRuleId, "mr_length_m");
}
