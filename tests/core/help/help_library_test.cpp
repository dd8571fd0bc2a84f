#include "core/help/help_library.h"

#include "core/help/help_block.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

HelpArticle helpFixtureArticle(const QString& id, const QString& title, int order, const QString& body,
                               const QStringList& keywords = {}, const QString& chapter = QStringLiteral("Baustelle"))
{
    HelpArticle article;
    article.id = id;
    article.title = title;
    article.order = order;
    article.body = body;
    article.keywords = keywords;
    article.chapter = chapter;
    return article;
}

QStringList helpHitIds(const QList<HelpHit>& hits)
{
    QStringList ids;
    for (const HelpHit& hit : hits)
        ids.append(hit.article.id);
    return ids;
}

} // namespace

TEST(HelpArticleTest, ParseRejectsTextsWithoutAProperHeader)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("\n---\nid: a\n---\nText"), QStringLiteral("Handbuch-Artikel ohne Kopfdaten")},
        {QStringLiteral("--- x\nid: a\n---\nText"), QStringLiteral("Handbuch-Artikel ohne Kopfdaten")},
        {QString(), QStringLiteral("Handbuch-Artikel ohne Kopfdaten")},
        {QStringLiteral("---\nid: a\ntitle: A\nText"), QStringLiteral("Kopfdaten nicht abgeschlossen")},
        {QStringLiteral("---\ntitle: A\n---\nText"), QStringLiteral("Handbuch-Artikel ohne id")},
        {QStringLiteral("---\nid:   \n---\nText"), QStringLiteral("Handbuch-Artikel ohne id")},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(errorOf([&] { HelpArticle::parse(text); }), message) << text.toStdString();
}

TEST(HelpArticleTest, ParseReadsTheHeaderKeysAndTheBody)
{
    const HelpArticle article = HelpArticle::parse(QStringLiteral(
        "  ---  \r\nid: maengel\r\ntitle: A: B\r\nchapter: Baustelle\r\nkeywords:  mangel   frist \r\n"
        "order: 8\r\nvideo:  05 \r\nohne Doppelpunkt\r\n: leer\r\nextra: egal\r\n---\r\n\r\n# Titel\r\nText\r\n\r\n"));
    EXPECT_EQ(article.id, "maengel");
    EXPECT_EQ(article.title, "A: B");
    EXPECT_EQ(article.chapter, "Baustelle");
    EXPECT_EQ(article.keywords, QStringList({QStringLiteral("mangel"), QStringLiteral("frist")}));
    EXPECT_EQ(article.order, 8);
    EXPECT_EQ(article.video, "05");
    EXPECT_EQ(article.body, "# Titel\nText");
}

TEST(HelpArticleTest, MissingAndOddValuesFallBack)
{
    const HelpArticle bare = HelpArticle::parse(QStringLiteral("---\nid: a\n---\n"));
    EXPECT_EQ(bare.title, "a");
    EXPECT_EQ(bare.chapter, "Allgemein");
    EXPECT_TRUE(bare.keywords.isEmpty());
    EXPECT_EQ(bare.order, 999);
    EXPECT_EQ(bare.video, "");
    EXPECT_EQ(bare.body, "");

    const HelpArticle odd =
        HelpArticle::parse(QStringLiteral("---\nid: a\ntitle:\norder: zehn\nid: b\nTitle: gross\n---\nx"));
    // An empty title stays empty; a later key replaces an earlier one; keys are case-sensitive.
    EXPECT_EQ(odd.title, "");
    EXPECT_EQ(odd.order, 999);
    EXPECT_EQ(odd.id, "b");
}

TEST(HelpLibraryTest, SortsByOrderThenTitleByCodeUnits)
{
    const HelpLibrary library({
        helpFixtureArticle(QStringLiteral("c"), QStringLiteral("Zahl"), 2, {}),
        helpFixtureArticle(QStringLiteral("d"), QStringLiteral("ohne"), 999, {}),
        helpFixtureArticle(QStringLiteral("b"), QStringLiteral("Übung"), 2, {}),
        helpFixtureArticle(QStringLiteral("a"), QStringLiteral("apfel"), 2, {}),
        helpFixtureArticle(QStringLiteral("e"), QStringLiteral("Erste"), 1, {}),
    });
    // Code units: upper case before lower case, umlauts after both.
    QStringList ids;
    for (const HelpArticle& article : library.articles)
        ids.append(article.id);
    EXPECT_EQ(ids, QStringList({"e", "c", "a", "b", "d"}));
    EXPECT_EQ(library.byId(QStringLiteral("a"))->title, "apfel");
    EXPECT_FALSE(library.byId(QStringLiteral("A")));
}

TEST(HelpLibraryTest, ChaptersKeepTheFixedOrderThenTheOthers)
{
    const HelpLibrary library({
        helpFixtureArticle(QStringLiteral("a"), QStringLiteral("A"), 1, {}, {}, QStringLiteral("Allgemein")),
        helpFixtureArticle(QStringLiteral("b"), QStringLiteral("B"), 2, {}, {}, QStringLiteral("Baustelle")),
        helpFixtureArticle(QStringLiteral("c"), QStringLiteral("C"), 3, {}, {}, QStringLiteral("Allgemein")),
        helpFixtureArticle(QStringLiteral("d"), QStringLiteral("D"), 4, {}, {}, QStringLiteral("Projekte")),
        helpFixtureArticle(QStringLiteral("e"), QStringLiteral("E"), 5, {}, {}, QStringLiteral("Abseits")),
    });
    EXPECT_EQ(library.chapters(), QStringList({"Projekte", "Baustelle", "Abseits", "Allgemein"}));
    EXPECT_EQ(library.ofChapter(QStringLiteral("Allgemein")).size(), 2);
    EXPECT_EQ(library.ofChapter(QStringLiteral("Allgemein")).first().id, "a");
    EXPECT_TRUE(library.ofChapter(QStringLiteral("Termine")).isEmpty());
}

TEST(HelpLibraryTest, SearchScoresTitleKeywordsAndBody)
{
    const HelpLibrary library({
        helpFixtureArticle(QStringLiteral("titel"), QStringLiteral("Mängel erfassen"), 1,
                           QStringLiteral("Die Frist steht im Vorgang.")),
        helpFixtureArticle(QStringLiteral("nur-maengel"), QStringLiteral("Mängelbericht"), 2,
                           QStringLiteral("Ohne das zweite Wort.")),
        helpFixtureArticle(QStringLiteral("stichwort"), QStringLiteral("Vorgänge"), 3,
                           QStringLiteral("frist frist frist frist frist frist frist"), {QStringLiteral("mängel")}),
    });
    const QList<HelpHit> hits = library.search(QStringLiteral("maengel frist"));
    // Both words must be found; 10 + 2 for title and one body hit, 5 + 6 for keyword and a capped body count.
    ASSERT_EQ(helpHitIds(hits), QStringList({"titel", "stichwort"}));
    EXPECT_EQ(hits.at(0).score, 12);
    EXPECT_EQ(hits.at(1).score, 11);

    for (const QString& query : {QStringLiteral("Mängel"), QStringLiteral("maengel"), QStringLiteral("MÄNGEL")})
        EXPECT_EQ(helpHitIds(library.search(query)), QStringList({"titel", "nur-maengel", "stichwort"}))
            << query.toStdString();
    EXPECT_TRUE(library.search(QStringLiteral("a, b")).isEmpty());
    EXPECT_TRUE(library.search(QStringLiteral("  ;, ")).isEmpty());
}

TEST(HelpLibraryTest, EqualScoresGoByOrderAndOverlapsCountOnce)
{
    const HelpLibrary library({
        helpFixtureArticle(QStringLiteral("spaet"), QStringLiteral("B"), 5, QStringLiteral("aaaa")),
        helpFixtureArticle(QStringLiteral("frueh"), QStringLiteral("A"), 4, QStringLiteral("aa aa")),
    });
    const QList<HelpHit> hits = library.search(QStringLiteral("aa"));
    ASSERT_EQ(helpHitIds(hits), QStringList({"frueh", "spaet"}));
    // "aaaa" holds "aa" twice without overlap, as "aa aa" does.
    EXPECT_EQ(hits.at(0).score, 3);
    EXPECT_EQ(hits.at(1).score, 3);
}

TEST(HelpLibraryTest, SnippetPrefersBodyLinesAndIsCut)
{
    const HelpLibrary library({
        helpFixtureArticle(QStringLiteral("a"), QStringLiteral("A"), 1,
                           QStringLiteral("Einleitung ohne Treffer.\n## Frist setzen\n- Die **Frist** steht im "
                                          "[Vorgang](help:maengel).")),
        helpFixtureArticle(QStringLiteral("b"), QStringLiteral("B"), 2,
                           QStringLiteral("![Bild](bilder/x.png)\n\nErste Zeile.\nZweite Zeile mit Frist.")),
        helpFixtureArticle(QStringLiteral("c"), QStringLiteral("Frist"), 3,
                           QStringLiteral("\n![Bild](bilder/x.png)\nErste sichtbare Zeile.")),
    });
    const QList<HelpHit> hits = library.search(QStringLiteral("frist"));
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits.at(0).article.id, "c");
    // No line holds the word: the first visible line.
    EXPECT_EQ(hits.at(0).snippet, "Erste sichtbare Zeile.");
    // The heading has as many words as the list item: the body line wins.
    EXPECT_EQ(hits.at(1).snippet, "Die Frist steht im Vorgang.");
    EXPECT_EQ(hits.at(2).snippet, "Zweite Zeile mit Frist.");

    const QString exact = QStringLiteral("frist ") + QString(154, QLatin1Char('x'));
    const QString longer = exact + QLatin1Char('y');
    ASSERT_EQ(exact.size(), 160);
    const HelpLibrary cut({helpFixtureArticle(QStringLiteral("e"), QStringLiteral("E"), 1, exact),
                           helpFixtureArticle(QStringLiteral("l"), QStringLiteral("L"), 2, longer)});
    const QList<HelpHit> cutHits = cut.search(QStringLiteral("frist"));
    EXPECT_EQ(cutHits.at(0).snippet, exact);
    EXPECT_EQ(cutHits.at(1).snippet, longer.left(157) + QStringLiteral(" …"));
    EXPECT_EQ(cutHits.at(1).snippet.size(), 159);
}

TEST(HelpLibraryTest, PlainKeepsOnlyTheVisibleText)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("## Der **Maßstab**  "), QStringLiteral("Der Maßstab")},
        {QStringLiteral("> Tipp: `F1` drücken"), QStringLiteral("Tipp: F1 drücken")},
        {QStringLiteral("12. Schritt [zwölf](help:x) ![](bilder/a.png)"), QStringLiteral("Schritt zwölf")},
        {QStringLiteral("- Punkt"), QStringLiteral("Punkt")},
        {QStringLiteral("####### zu viele"), QStringLiteral("####### zu viele")},
        {QStringLiteral("-ohne Abstand"), QStringLiteral("-ohne Abstand")},
        {QStringLiteral("![Bild](bilder/a.png)"), QString()},
    };
    for (const auto& [line, visible] : cases)
        EXPECT_EQ(HelpLibrary::plain(line), visible) << line.toStdString();
    EXPECT_EQ(HelpLibrary::fold(QStringLiteral("Größe ÄÖÜ")), QStringLiteral("groesse aeoeue"));
}

TEST(HelpLibraryTest, BuiltInHoldsTheManual)
{
    const HelpLibrary& library = HelpLibrary::builtIn();
    ASSERT_EQ(library.articles.size(), 46);
    EXPECT_EQ(&library, &HelpLibrary::builtIn());
    EXPECT_EQ(library.articles.first().id, "erste-schritte");
    EXPECT_EQ(library.articles.first().video, "01");
    EXPECT_EQ(library.articles.last().id, "mein-profil");
    EXPECT_EQ(library.chapters(), HelpLibrary::chapterOrder());
    for (qsizetype i = 0; i < library.articles.size(); ++i) {
        const HelpArticle& article = library.articles.at(i);
        EXPECT_EQ(article.order, i + 1) << article.id.toStdString();
        EXPECT_GE(article.body.size(), 600) << article.id.toStdString();
        EXPECT_TRUE(HelpLibrary::chapterOrder().contains(article.chapter)) << article.id.toStdString();
    }
    EXPECT_FALSE(library.search(QStringLiteral("Mängel")).isEmpty());
}

TEST(HelpLibraryTest, EveryLinkOfTheManualLeadsToOneOfItsArticles)
{
    const HelpLibrary& library = HelpLibrary::builtIn();
    int links = 0;
    for (const HelpArticle& article : library.articles)
        for (const HelpBlock& block : HelpBlock::parse(article.body))
            for (const HelpSpan& span : HelpSpan::split(block.text)) {
                if (span.kind != HelpSpan::Kind::link || !span.target.startsWith(QLatin1String("help:")))
                    continue;
                ++links;
                EXPECT_TRUE(library.byId(span.target.mid(5)).has_value())
                    << article.id.toStdString() << " → " << span.target.toStdString();
            }
    EXPECT_GT(links, 0);
}
