#include "core/help/help_block.h"

#include <gtest/gtest.h>

namespace {

QStringList helpBlockForms(const QString& markdown)
{
    QStringList forms;
    for (const HelpBlock& block : HelpBlock::parse(markdown))
        forms.append(block.toString());
    return forms;
}

} // namespace

TEST(HelpBlockTest, ParsesTheSubsetLineByLine)
{
    const QList<std::pair<QString, QStringList>> cases = {
        {QString(), {}},
        {QStringLiteral("\n  \n\r\n"), {}},
        {QStringLiteral("# Eins\n## Zwei  \n### Drei"), {"h2:Eins", "h2:Zwei", "h3:Drei"}},
        {QStringLiteral("1. ### x"), {"ol:1### x"}},
        {QStringLiteral("#Titel\n\n####Titel\n\n#### Titel"), {"p:#Titel", "p:####Titel", "p:#### Titel"}},
        {QStringLiteral("10. Zehn\n3.  Drei"), {"ol:10Zehn", "ol:3Drei"}},
        {QStringLiteral("- a\n* b\n-c"), {"ul:a", "ul:b", "p:-c"}},
        {QStringLiteral("Zeile eins\nZeile zwei\n\nNeu"), {"p:Zeile eins Zeile zwei", "p:Neu"}},
        {QStringLiteral("> Eins\n\n>Zwei\n>  Drei"), {"quote:Eins Zwei  Drei"}},
        {QStringLiteral("Text\n> Hinweis"), {"p:Text", "quote:Hinweis"}},
        {QStringLiteral("> a\n## b\n> c"), {"quote:a", "h2:b", "quote:c"}},
        {QStringLiteral("- Punkt\n  weiter\nneu"), {"ul:Punkt weiter", "p:neu"}},
        {QStringLiteral("1. Punkt\nnicht eingerückt"), {"ol:1Punkt", "p:nicht eingerückt"}},
        {QStringLiteral("![Maßstab](bilder/a.png)"), {"img:bilder/a.pngMaßstab"}},
        {QStringLiteral("![](bilder/a.png)\nText"), {"img:bilder/a.png", "p:Text"}},
        {QStringLiteral("Vor ![x](bilder/a.png)"), {"p:Vor ![x](bilder/a.png)"}},
        {QStringLiteral("![x](bilder/mit blank.png)"), {"p:![x](bilder/mit blank.png)"}},
    };
    for (const auto& [markdown, forms] : cases)
        EXPECT_EQ(helpBlockForms(markdown), forms) << markdown.toStdString();
}

TEST(HelpBlockTest, SpansDoNotNestAndNeedTheirClosingMarks)
{
    using Kind = HelpSpan::Kind;
    const auto spans = HelpSpan::split(
        QStringLiteral("Mit **fett [x](help:a)** und `co**de` dann [Link](help:massstab), [kein](help:a b) **offen"));
    ASSERT_EQ(spans.size(), 7);
    EXPECT_EQ(spans[0].text, "Mit ");
    EXPECT_EQ(spans[1].kind, Kind::bold);
    EXPECT_EQ(spans[1].text, "fett [x](help:a)");
    EXPECT_EQ(spans[3].kind, Kind::code);
    EXPECT_EQ(spans[3].text, "co**de");
    EXPECT_EQ(spans[5].kind, Kind::link);
    EXPECT_EQ(spans[5].text, "Link");
    EXPECT_EQ(spans[5].target, "help:massstab");
    EXPECT_EQ(spans[6].kind, Kind::plain);
    EXPECT_EQ(spans[6].text, ", [kein](help:a b) **offen");
}

TEST(HelpBlockTest, PicturePathsStayInsideTheManual)
{
    EXPECT_EQ(HelpBlock::assetOf(QStringLiteral("bilder/lv.png")), "docs/handbuch/bilder/lv.png");
    EXPECT_EQ(HelpBlock::resourceOf(QStringLiteral("bilder/lv.png")), ":/docs/handbuch/bilder/lv.png");
    for (const QString& path :
         {QStringLiteral("/etc/passwd"), QStringLiteral("../geheim.png"), QStringLiteral("bilder/../../x.png"),
          QStringLiteral("file:bilder/x.png"), QStringLiteral("C:\\bilder\\x.png"),
          QStringLiteral("bilder\\..\\..\\x.png"), QStringLiteral("https://example.org/x.png"), QString()})
        EXPECT_EQ(HelpBlock::resourceOf(path), QString()) << path.toStdString();
}
