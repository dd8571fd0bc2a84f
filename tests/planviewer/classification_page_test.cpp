/*
 * Drives the classification page as a user would, by typing, picking from drop-downs, clicking
 * rows and resizing, and checks what it then shows. The fixture's helpers find widgets by object
 * name and read the rows from the table's model, the detail card from its labels and the chosen
 * values from the page's view. Search text and main group together narrow the rows, while the
 * picked trade and country decide the detail card; the tests check that changing one leaves the
 * others alone. The theme is shared by the whole process, so the fixture sets it back around each
 * test.
 */
#include "planviewer/classification_page.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ClassificationPageTest : public ::testing::Test {
protected:
    // The tokens live in a process-wide instance. Setting them before and after keeps the dark
    // theme of one test out of the next, also when a test stops early.
    void SetUp() override { ZarnThemeContext::instance().setTokens(ZarnThemeTokens::builtInLight()); }
    void TearDown() override { ZarnThemeContext::instance().setTokens(ZarnThemeTokens::builtInLight()); }

    std::unique_ptr<ClassificationPage> open(int width = 1400, int height = 900)
    {
        auto page = std::make_unique<ClassificationPage>();
        page->resize(width, height);
        page->show();
        // Visibility and geometry are only meaningful once the window is exposed. EXPECT is used
        // because ASSERT returns without a value and cannot stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QApplication::processEvents();
        return page;
    }

    // The template argument is part of the search: a widget with the right name but another class
    // is not found. A miss is recorded with its name and null is returned.
    template <class W> static W* named(QWidget* page, const char* name)
    {
        W* widget = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // Types into the search field as a user does: the old text selected and replaced.
    static void search(QWidget* page, const QString& text)
    {
        QLineEdit* field = named<QLineEdit>(page, "classification.search");
        field->selectAll();
        // Clears the field by itself, so an empty text works too: no keys follow and the search
        // ends up empty.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Picks the entry of a drop-down as its list does.
    static void choose(QWidget* page, const char* name, const QString& text)
    {
        QComboBox* box = named<QComboBox>(page, name);
        const int index = box->findText(text);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // old choice.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so
        // the signal is sent by hand for code that listens to it.
        emit box->activated(index);
    }

    // Reads the rows left by the current filters, in model order and whether or not they are
    // scrolled into view. The tests use column 0 for the code, 1 for the main group, 2 for the
    // trade's name and 5 for the standards.
    static QStringList column(const ClassificationPage& page, int column)
    {
        const ClassificationTradeModel* model = page.table()->tradeModel();
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    // The texts the detail card shows, in layout order.
    static QStringList detailTexts(QWidget* page)
    {
        QStringList texts;
        QWidget* detail = named<QWidget>(page, "classification.detail");
        // Hidden labels remain children of the card, so they are sorted out here. isVisibleTo asks
        // about visibility inside the card, not whether the window itself is on screen.
        for (const QLabel* label : detail->findChildren<QLabel*>())
            if (label->isVisibleTo(detail) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }

    // A resize reaches the nested layouts over a few rounds of posted layout requests.
    static void resize(QWidget* page, int width, int height)
    {
        page->resize(width, height);
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    }

    static QString count(QWidget* page) { return named<QLabel>(page, "classification.count")->text(); }
};

// Looks for the wanted texts in their order, with other texts allowed between them. Each hit uses
// up its entry, so a repeated text must be there as often as it is wanted: in A, B, A the list A,
// A is found at 0 and 2, while B, B fails after 1. An empty list is always found.
bool containsInOrder(const QStringList& texts, const QStringList& wanted)
{
    qsizetype from = 0;
    for (const QString& text : wanted) {
        from = texts.indexOf(text, from);
        if (from < 0)
            return false;
        ++from;
    }
    return true;
}

} // namespace

TEST_F(ClassificationPageTest, StartsWithTheWholeCatalogueAndAsksForATrade)
{
    const auto page = open();
    EXPECT_EQ(count(page.get()), "41 von 41 Gewerken");
    const QStringList codes = column(*page, 0);
    // Must stop the test on a wrong size, since first() and last() may not be called on an empty
    // list.
    ASSERT_EQ(codes.size(), 41);
    EXPECT_EQ(codes.first(), "ZRNV-1000");
    EXPECT_EQ(codes.last(), "ZRNV-9900");
    EXPECT_EQ(column(*page, 5).first(), "ÖNORM B 1801-1 · LB-HB · LB-VI · ÖNORM A 2063");
    const QStringList detail = detailTexts(page.get());
    EXPECT_TRUE(detail.contains("Gewerk auswählen"));
    EXPECT_TRUE(detail.contains("Hier erscheinen Messregel, Leistungen und Klassifikationsbezüge."));
    EXPECT_EQ(named<QLineEdit>(page.get(), "classification.search")->placeholderText(),
              "Gewerk, Gruppe oder ZARNOVA-Code suchen …");
    EXPECT_EQ(named<QComboBox>(page.get(), "classification.group")->currentText(), "Alle Hauptgruppen");
    EXPECT_EQ(named<QComboBox>(page.get(), "classification.country")->currentText(), "AT · Österreich");
    EXPECT_FALSE(named<QLabel>(page.get(), "classification.empty")->isVisible());
}

TEST_F(ClassificationPageTest, SearchAndGroupFilterTheRows)
{
    const auto page = open();
    search(page.get(), QStringLiteral("ZRNV-4"));
    // The search also reaches the code: the part "ZRNV-4" keeps the ten codes from 4000 to 4900,
    // which all belong to one main group.
    EXPECT_EQ(column(*page, 0), QStringList({"ZRNV-4000", "ZRNV-4100", "ZRNV-4200", "ZRNV-4300", "ZRNV-4400",
                                             "ZRNV-4500", "ZRNV-4600", "ZRNV-4700", "ZRNV-4800", "ZRNV-4900"}));
    EXPECT_EQ(column(*page, 1), QStringList(10, QStringLiteral("Ausbau")));
    EXPECT_EQ(count(page.get()), "10 von 41 Gewerken");

    // Blanks around the text and upper case must not matter. The four main groups checked next
    // contain "bau" themselves, so all their trades have to be there, whatever the trades are
    // called; the expected numbers come from the catalogue.
    search(page.get(), QStringLiteral(" BAU "));
    const QStringList groups = column(*page, 1);
    for (const char* group : {"Rohbau", "Tiefbau", "Ausbau", "Baustelle"})
        EXPECT_EQ(groups.count(QString::fromUtf8(group)),
                  std::count_if(ZarnovaConstructionCatalog::trades().begin(),
                                ZarnovaConstructionCatalog::trades().end(),
                                [&](const ConstructionTrade& t) { return t.group == QString::fromUtf8(group); }))
            << group;
    const QStringList names = column(*page, 2);
    // The other direction: no row is left over that has the text neither in its name nor in its
    // main group.
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_TRUE(names[i].contains(u"bau", Qt::CaseInsensitive) || groups[i].contains(u"bau", Qt::CaseInsensitive))
            << names[i].toStdString();
    EXPECT_TRUE(names.contains("Holzbau"));
    EXPECT_FALSE(names.contains("Sonnenschutz"));

    choose(page.get(), "classification.group", QStringLiteral("Gebäudetechnik"));
    // Both filters hold at once, so only the hits inside the chosen main group remain.
    search(page.get(), QStringLiteral("elektro"));
    EXPECT_EQ(column(*page, 2), QStringList({"Elektro Starkstrom", "Elektro Schwachstrom"}));

    choose(page.get(), "classification.group", QStringLiteral("Sonstige"));
    search(page.get(), QStringLiteral("dach"));
    // No trade of this main group matches, so the table is empty and the notice takes over, while
    // the count still names the whole catalogue.
    EXPECT_EQ(page->table()->tradeModel()->rowCount(), 0);
    EXPECT_TRUE(named<QLabel>(page.get(), "classification.empty")->isVisible());
    EXPECT_EQ(named<QLabel>(page.get(), "classification.empty")->text(), "Keine Gewerke für diesen Filter.");
    EXPECT_EQ(count(page.get()), "0 von 41 Gewerken");

    choose(page.get(), "classification.group", QStringLiteral("Alle Hauptgruppen"));
    // Only the main group was lifted; "dach" still stands in the search field and now finds its
    // one trade.
    EXPECT_EQ(column(*page, 2), QStringList({"Dachdecker"}));
    EXPECT_FALSE(named<QLabel>(page.get(), "classification.empty")->isVisible());
}

TEST_F(ClassificationPageTest, DetailShowsRuleServicesAndClassifications)
{
    const auto page = open();
    ClassificationTradeTable* table = page->table();
    ASSERT_TRUE(table->press(QStringLiteral("classification.trade.trade_drywall")));
    QStringList detail = detailTexts(page.get());
    // Units repeat, so the order matters: "m²" is wanted once for the measuring rule and once
    // behind each of the two board services. The gaps that the search allows let the list leave
    // out the repeated status text behind some standards.
    EXPECT_TRUE(containsInOrder(detail, {"ZRNV-4000",
                                         "Trockenbau",
                                         "Ausbau",
                                         "STANDARD-MESSREGEL",
                                         "Messart",
                                         "Fläche",
                                         "Einheit",
                                         "m²",
                                         "LEISTUNGEN",
                                         "GK-Wand",
                                         "m²",
                                         "GK-Decke",
                                         "m²",
                                         "Leibung",
                                         "m",
                                         "Revisionsöffnung",
                                         "Stk.",
                                         "AT · KLASSIFIKATION",
                                         "ÖNORM B 1801-1",
                                         "Referenz vorbereitet",
                                         "LB-HB",
                                         "LB-VI",
                                         "ÖNORM A 2063",
                                         "INTERNATIONAL",
                                         "IFC",
                                         "Verknüpfbar",
                                         "CCI",
                                         "Verknüpfbar",
                                         "bSDD",
                                         "API/URI vorbereitet"}))
        << detail.join(" | ").toStdString();
    EXPECT_TRUE(
        detail.contains("Externe Katalogcodes werden referenziert und nicht als erfundene 1:1-Zuordnung gespeichert."));
    EXPECT_FALSE(detail.contains("Gewerk auswählen"));
    // The selected row is highlighted.
    const int row = table->tradeModel()->indexOf(QStringLiteral("trade_drywall"));
    EXPECT_TRUE(table->selectionModel()->isSelected(table->tradeModel()->index(row, 2)));

    ASSERT_TRUE(table->press(QStringLiteral("classification.trade.trade_doors")));
    detail = detailTexts(page.get());
    // Another trade replaces the services in the card instead of adding to them, and the row
    // picked before loses its highlight.
    EXPECT_TRUE(containsInOrder(detail, {"LEISTUNGEN", "Türe", "Stk.", "AT · KLASSIFIKATION"}));
    EXPECT_FALSE(detail.contains("GK-Wand"));
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);

    ASSERT_TRUE(table->press(QStringLiteral("classification.trade.trade_roofing")));
    detail = detailTexts(page.get());
    // A trade without services keeps the section heading and shows a sentence in place of the
    // list.
    EXPECT_TRUE(
        containsInOrder(detail, {"LEISTUNGEN", "Noch keine Standardleistung hinterlegt.", "AT · KLASSIFIKATION"}));
    // An id that belongs to no trade is refused with false, which gives the true results above
    // their meaning.
    EXPECT_FALSE(table->press(QStringLiteral("classification.trade.trade_unknown")));

    choose(page.get(), "classification.country", QStringLiteral("DE · Deutschland"));
    // The roofing trade is still picked. The country changes the standards in its card and,
    // checked further down, those in the table's column as well.
    detail = detailTexts(page.get());
    EXPECT_TRUE(containsInOrder(detail, {"DE · KLASSIFIKATION", "DIN 276", "Referenz vorbereitet", "STLB-Bau",
                                         "Referenz vorbereitet", "VOB/C · DIN", "Referenz vorbereitet", "GAEB",
                                         "Referenz vorbereitet", "INTERNATIONAL"}))
        << detail.join(" | ").toStdString();
    EXPECT_FALSE(detail.contains("ÖNORM B 1801-1"));
    EXPECT_EQ(column(*page, 5).first(), "DIN 276 · STLB-Bau · VOB/C · DIN · GAEB");

    // Both countries are expected to show the same standards. The heading takes the first two
    // letters of the entry, so "CH · Schweiz" gives "CH · KLASSIFIKATION".
    for (const QString& country : {QStringLiteral("CH · Schweiz"), QStringLiteral("LI · Liechtenstein")}) {
        choose(page.get(), "classification.country", country);
        detail = detailTexts(page.get());
        EXPECT_TRUE(containsInOrder(detail, {country.left(2) + QStringLiteral(" · KLASSIFIKATION"), "BKP", "eBKP",
                                             "NPK", "INTERNATIONAL", "IFC", "CCI", "bSDD"}))
            << country.toStdString();
        EXPECT_FALSE(detail.contains("DIN 276"));
    }
}

TEST_F(ClassificationPageTest, AClickOnARowPicksItsTrade)
{
    const auto page = open();
    ClassificationTradeTable* table = page->table();
    // Unlike press(), this goes through a real mouse event. The rectangle is used in the
    // coordinates of the viewport, so the click has to go there and not to the table around it.
    const std::optional<QRect> rect = table->hitRect(QStringLiteral("classification.trade.trade_demolition"));
    ASSERT_TRUE(rect);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect->center());
    EXPECT_EQ(page->view().selectedTradeId, "trade_demolition");
    EXPECT_TRUE(detailTexts(page.get()).contains("Abbruch / Rückbau"));
    // The keyboard moves the choice along.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    // The picked trade must follow the current row, not only mouse clicks. Earthworks is the row
    // below demolition while no filter is set.
    EXPECT_EQ(page->view().selectedTradeId, "trade_earthworks");
}

TEST_F(ClassificationPageTest, ChoicesSurviveEachOther)
{
    const auto page = open();
    // The classification system is a choice of its own and no filter: all 41 rows stay, still with
    // their own codes.
    choose(page.get(), "classification.system", QStringLiteral("DIN 276"));
    for (const QString& code : column(*page, 0))
        EXPECT_TRUE(code.startsWith(u"ZRNV-")) << code.toStdString();
    EXPECT_EQ(column(*page, 0).size(), 41);

    ASSERT_TRUE(page->table()->press(QStringLiteral("classification.trade.trade_drywall")));
    choose(page.get(), "classification.group", QStringLiteral("Gebäudetechnik"));
    search(page.get(), QStringLiteral("elektro"));
    // The row is gone, the trade stays in the detail card.
    EXPECT_EQ(page->table()->tradeModel()->indexOf(QStringLiteral("trade_drywall")), -1);
    EXPECT_TRUE(detailTexts(page.get()).contains("Trockenbau"));

    choose(page.get(), "classification.country", QStringLiteral("CH · Schweiz"));
    // Changing the country must not reset the filters, although it refreshes the standards shown.
    EXPECT_EQ(named<QLineEdit>(page.get(), "classification.search")->text(), "elektro");
    EXPECT_EQ(named<QComboBox>(page.get(), "classification.group")->currentText(), "Gebäudetechnik");
    EXPECT_EQ(named<QComboBox>(page.get(), "classification.system")->currentText(), "DIN 276");
    EXPECT_EQ(column(*page, 2), QStringList({"Elektro Starkstrom", "Elektro Schwachstrom"}));
    EXPECT_TRUE(containsInOrder(detailTexts(page.get()), {"Trockenbau", "CH · KLASSIFIKATION", "BKP"}));

    // Back to every group: the selected row returns highlighted.
    choose(page.get(), "classification.group", QStringLiteral("Alle Hauptgruppen"));
    search(page.get(), QString());
    // Row numbers shift with each filter change, so the row is looked up again by its id before
    // the highlight is checked.
    const int row = page->table()->tradeModel()->indexOf(QStringLiteral("trade_drywall"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(page->table()->selectionModel()->isSelected(page->table()->tradeModel()->index(row, 0)));
    EXPECT_EQ(page->view().country, ProjectCountry::switzerland);
    EXPECT_EQ(page->view().system, ClassificationSystem::din276);
}

TEST_F(ClassificationPageTest, LayoutFollowsTheWidgetsWidths)
{
    const auto page = open(1400, 900);
    // x() and y() are relative to the parent, so the comparisons below hold only while the
    // compared widgets share one.
    QWidget* detail = named<QWidget>(page.get(), "classification.detail");
    QWidget* catalog = named<QWidget>(page.get(), "classification.catalog");
    QWidget* search = named<QWidget>(page.get(), "classification.search");
    QWidget* group = named<QWidget>(page.get(), "classification.group");
    EXPECT_TRUE(named<QWidget>(page.get(), "classification.system")->isVisible());
    EXPECT_EQ(detail->width(), ClassificationPage::detailWidth);
    // The last column of the catalogue is x + width - 1, so the card has to begin to the right of
    // it; touching is allowed.
    EXPECT_GT(detail->x(), catalog->x() + catalog->width() - 1);
    EXPECT_EQ(group->y(), search->y());
    EXPECT_FALSE(page->table()->isColumnHidden(ClassificationTradeModel::standardColumn));
    ASSERT_TRUE(page->table()->press(QStringLiteral("classification.trade.trade_drywall")));
    QApplication::processEvents();
    // The whole detail fits the tall card without scrolling.
    const QScrollArea* scroll = detail->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A scroll bar has a maximum of 0 when the content is no taller than the visible part.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);

    resize(page.get(), 760, 700);
    // At 760 the page is in its narrow form: the system choice and the standards column give way,
    // and the detail card moves below the catalogue with a fixed height. The search and group
    // fields still share a line, which ends only at 520.
    EXPECT_FALSE(named<QWidget>(page.get(), "classification.system")->isVisible());
    EXPECT_TRUE(named<QWidget>(page.get(), "classification.country")->isVisible());
    QStringList headerTexts;
    for (const QLabel* label : named<QWidget>(page.get(), "classification.header")->findChildren<QLabel*>())
        if (label->isVisible())
            headerTexts << label->text();
    EXPECT_FALSE(headerTexts.contains("ZARNOVA Construction Core · neutraler DACH-Datenstamm"));
    EXPECT_FALSE(headerTexts.contains("Gliederung"));
    EXPECT_FALSE(headerTexts.contains("Projektstandard"));
    EXPECT_TRUE(headerTexts.contains("Gewerke & Klassifikation"));
    EXPECT_EQ(detail->height(), ClassificationPage::detailHeight);
    EXPECT_GE(detail->y(), catalog->y() + catalog->height());
    EXPECT_TRUE(page->table()->isColumnHidden(ClassificationTradeModel::standardColumn));
    EXPECT_EQ(group->y(), search->y());

    resize(page.get(), 520, 700);
    EXPECT_GT(group->y(), search->y());

    resize(page.get(), 1400, 900);
    // Growing again has to undo each step of the narrow form, so no width may leave a lasting
    // trace.
    EXPECT_EQ(detail->width(), ClassificationPage::detailWidth);
    EXPECT_TRUE(named<QWidget>(page.get(), "classification.system")->isVisible());
    EXPECT_FALSE(page->table()->isColumnHidden(ClassificationTradeModel::standardColumn));
}

TEST_F(ClassificationPageTest, TakesTheDarkColours)
{
    const auto page = open();
    // The switch comes while the page is already open, so the page must rebuild its style sheet on
    // the change and not only when it is created.
    ZarnThemeContext::instance().setTokens(ZarnThemeTokens::builtInDark());
    QApplication::processEvents();
    const ZarnThemeTokens& dark = ZarnThemeTokens::builtInDark();
    EXPECT_TRUE(page->styleSheet().contains(css(dark.surface)));
    EXPECT_TRUE(page->styleSheet().contains(css(dark.text)));
    // A colour left over from the light theme would show that a part was not rebuilt. The check
    // relies on the dark theme not using the light surface colour itself.
    EXPECT_FALSE(page->styleSheet().contains(css(ZarnThemeTokens::builtInLight().surface)));
}
