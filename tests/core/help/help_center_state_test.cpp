#include "core/help/help_center_state.h"

#include "core/help/help_context.h"
#include "core/help/help_videos.h"

#include <gtest/gtest.h>

namespace {

HelpArticle centreArticle(const QString& id, int order, const QString& chapter = QStringLiteral("Baustelle"))
{
    HelpArticle article;
    article.id = id;
    article.title = QStringLiteral("Titel ") + id;
    article.order = order;
    article.chapter = chapter;
    article.body = QStringLiteral("Text über ") + id;
    return article;
}

// Three articles of one chapter and one of another, without "erste-schritte".
HelpLibrary centreLibrary()
{
    return HelpLibrary({centreArticle(QStringLiteral("a"), 1), centreArticle(QStringLiteral("b"), 2),
                        centreArticle(QStringLiteral("c"), 3), centreArticle(QStringLiteral("d"), 4, "Kosten")});
}

} // namespace

TEST(HelpCenterStateTest, OpensAtTheArticleElseTheFirstStepsElseTheFirstArticle)
{
    const HelpLibrary& manual = HelpLibrary::builtIn();
    EXPECT_EQ(HelpCenterState(manual, QStringLiteral("firmen-gewerke")).article().title, "Firmen und Gewerke");
    EXPECT_EQ(HelpCenterState(manual, QStringLiteral("gibt-es-nicht")).article().id, "erste-schritte");
    EXPECT_EQ(HelpCenterState(manual, QString()).article().id, "erste-schritte");
    const HelpLibrary small = centreLibrary();
    EXPECT_EQ(HelpCenterState(small, QStringLiteral("gibt-es-nicht")).article().id, "a");
    EXPECT_EQ(HelpCenterState(small, QStringLiteral("c")).article().id, "c");
}

TEST(HelpCenterStateTest, HistoryKeepsTheArticlesLeftAndBackReturnsThroughThem)
{
    const HelpLibrary library = centreLibrary();
    HelpCenterState state(library, QStringLiteral("a"));
    // The article shown now and an unknown id change nothing.
    EXPECT_FALSE(state.show(QStringLiteral("a")));
    EXPECT_FALSE(state.show(QStringLiteral("x")));
    EXPECT_TRUE(state.history().isEmpty());

    EXPECT_TRUE(state.show(QStringLiteral("b")));
    EXPECT_TRUE(state.show(QStringLiteral("c")));
    EXPECT_FALSE(state.show(QStringLiteral("c")));
    EXPECT_EQ(state.history(), QStringList({"a", "b"}));
    EXPECT_TRUE(state.back());
    EXPECT_EQ(state.article().id, "b");
    EXPECT_TRUE(state.back());
    EXPECT_EQ(state.article().id, "a");
    EXPECT_TRUE(state.history().isEmpty());
    EXPECT_FALSE(state.back());
    EXPECT_EQ(state.article().id, "a");

    // Without remembering, the article left is not kept; an article may come twice.
    EXPECT_TRUE(state.show(QStringLiteral("d"), false));
    EXPECT_TRUE(state.history().isEmpty());
    state.show(QStringLiteral("a"));
    state.show(QStringLiteral("d"));
    EXPECT_EQ(state.history(), QStringList({"d", "a"}));
}

TEST(HelpCenterStateTest, SidebarShowsChaptersUntilTwoCharactersAreTyped)
{
    HelpCenterState state(HelpLibrary::builtIn(), QString());
    for (const char* chapters : {"", "a", "   ", " x  "}) {
        state.setQuery(QString::fromUtf8(chapters));
        EXPECT_TRUE(state.showsChapters()) << chapters;
        EXPECT_TRUE(state.hits().isEmpty()) << chapters;
    }
    // Three characters, but no word of two: a search that finds nothing.
    state.setQuery(QStringLiteral("a b"));
    EXPECT_FALSE(state.showsChapters());
    EXPECT_TRUE(state.hits().isEmpty());
    state.setQuery(QStringLiteral("ab"));
    EXPECT_FALSE(state.showsChapters());
    const QList<HelpHit> hits = state.hits();
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.size(), HelpLibrary::builtIn().search(QStringLiteral("ab")).size());
    EXPECT_FALSE(hits.first().snippet.isEmpty());
}

TEST(HelpCenterStateTest, MoreInChapterLeavesTheShownArticleOut)
{
    const HelpLibrary library = centreLibrary();
    HelpCenterState state(library, QStringLiteral("b"));
    QStringList ids;
    for (const HelpArticle& article : state.moreInChapter())
        ids << article.id;
    EXPECT_EQ(ids, QStringList({"a", "c"}));
    state.show(QStringLiteral("d"));
    EXPECT_TRUE(state.moreInChapter().isEmpty());
}

TEST(HelpCenterStateTest, LinkTargetsByTheirBeginning)
{
    using Link = HelpCenterState::Link;
    const QList<std::pair<QString, Link>> cases = {
        {QStringLiteral("help:massstab"), Link::article},
        {QStringLiteral("https://www.example.org/a"), Link::external},
        {QStringLiteral("http://example.org"), Link::external},
        {QStringLiteral("mailto:support@example.org"), Link::external},
        {QStringLiteral("www.example.org"), Link::ignored},
        {QStringLiteral("bilder/plaene.png"), Link::ignored},
        {QStringLiteral("file:///etc/passwd"), Link::ignored},
        {QStringLiteral("javascript:alert(1)"), Link::ignored},
        {QStringLiteral("ftp://example.org"), Link::ignored},
        {QString(), Link::ignored},
    };
    for (const auto& [target, kind] : cases)
        EXPECT_EQ(HelpCenterState::linkKind(target), kind) << target.toStdString();
}

TEST(HelpVideosTest, TrainingPageOnlyFromAnHttpWebsiteAndVideosAtTheirAnchor)
{
    EXPECT_EQ(HelpVideos::trainingVideosAddress(" https://www.example.org "), "https://www.example.org/schulung/");
    EXPECT_EQ(HelpVideos::trainingVideosAddress("http://example.org/alt/?x=1#y"), "http://example.org/schulung/");
    EXPECT_EQ(HelpVideos::websiteDomain("https://www.example.org/"), "www.example.org");
    for (const char* bad :
         {"", "example.org", "file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://x.org"}) {
        EXPECT_EQ(HelpVideos::trainingVideosAddress(bad), "") << bad;
        EXPECT_EQ(HelpVideos::websiteDomain(bad), "") << bad;
    }

    const QString page = QStringLiteral("https://www.example.org/schulung/");
    const QList<std::pair<QString, QString>> anchors = {
        {QString(), page},
        {QStringLiteral("3"), page + "#video-03"},
        {QStringLiteral("7"), page + "#video-07"},
        {QStringLiteral("03"), page + "#video-03"},
        {QStringLiteral("13"), page + "#video-13"},
        {QStringLiteral("105"), page + "#video-105"},
    };
    for (const auto& [number, address] : anchors)
        EXPECT_EQ(HelpVideos::urlFor(page, number), address) << number.toStdString();
    // Without a training page there is no video address.
    EXPECT_EQ(HelpVideos::urlFor(QString(), QStringLiteral("3")), "");
}

TEST(HelpContextTest, ModulesWithoutAnArticleOfTheirOwnGetTheFirstSteps)
{
    const QList<std::pair<int, QString>> cases = {
        {0, "erste-schritte"},  {2, "plaene-importieren"}, {3, "erste-schritte"},   {6, "aufgaben-rfi"},
        {7, "aufgaben-rfi"},    {16, "datensicherung"},    {18, "bautagesbericht"}, {19, "firmen-gewerke"},
        {20, "schriftverkehr"}, {21, "honorar"},           {22, "erste-schritte"},  {-1, "erste-schritte"},
    };
    for (const auto& [index, article] : cases)
        EXPECT_EQ(HelpContext::forModule(index), article) << index;
}
