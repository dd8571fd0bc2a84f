/*
 * Checks how ClassificationView turns a few plain fields into a filtered list of construction
 * trades and the detail of one of them. A test sets country, system, group, query or
 * selectedTradeId directly and then asks for the visible trades, the count line or the detail.
 * Group and query narrow the list, while the detail hangs on the selected id and stays when a
 * filter hides its row. The answers follow the fields as they stand at the moment of asking, so
 * one view can be changed and asked again.
 */
#include "core/standards/classification_view.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>

namespace {

// Copies the codes in the order the view returns them, so comparing the result checks the order
// along with the content. The pointers are dereferenced unchecked: visibleTrades() must not
// contain null.
QStringList codesOf(const ClassificationView& view)
{
    QStringList codes;
    for (const ConstructionTrade* trade : view.visibleTrades())
        codes << trade->code;
    return codes;
}

QStringList namesOf(const ClassificationView& view)
{
    QStringList names;
    for (const ConstructionTrade* trade : view.visibleTrades())
        names << trade->name;
    return names;
}

} // namespace

TEST(ClassificationView, StartsWithEveryTradeInCodeOrderAndNoSelection)
{
    const ClassificationView view;
    EXPECT_EQ(view.country, ProjectCountry::austria);
    EXPECT_EQ(view.system, ClassificationSystem::zarnova);
    EXPECT_EQ(view.group, "ALLE");
    const QStringList codes = codesOf(view);
    // Has to stop the test on failure, because first() and last() need a list that is not empty.
    ASSERT_EQ(codes.size(), 41);
    EXPECT_EQ(codes.first(), "ZRNV-1000");
    EXPECT_EQ(codes.last(), "ZRNV-9900");
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(view.countLine(), "41 von 41 Gewerken");
    EXPECT_FALSE(view.selectedTrade());
    EXPECT_FALSE(view.detail());
}

TEST(ClassificationView, GroupsAreSortedByCodeUnits)
{
    // QString's plain comparison goes by code unit, not by German collation: "Ausbau" precedes
    // "Außenanlagen" because s (U+0073) is below ß (U+00DF). "ALLE" is the filter value for no
    // restriction and is not one of the groups.
    EXPECT_EQ(ClassificationView::groups(),
              QStringList({"Ausbau", "Außenanlagen", "Baustelle", "Fördertechnik", "Gebäudehülle", "Gebäudetechnik",
                           "Rohbau", "Sicherheit", "Sonstige", "Tiefbau", "Vorbereitung"}));
}

TEST(ClassificationView, SearchAndGroupFilter)
{
    struct Case {
        const char* group;
        const char* query;
        QStringList names;
    };
    // "ZRNV-4" is found in the codes and "elektro" in the names, without regard to case. Group and
    // query must both hold, so "dach" within "Sonstige" leaves nothing. The expected names stand
    // in the order of the list.
    const Case cases[] = {
        {"ALLE",
         "ZRNV-4",
         {"Trockenbau", "Gipser / Verputz", "Estrich / Unterlagsboden", "Hohlboden / Doppelboden", "Fliesen / Platten",
          "Bodenbeläge", "Maler", "Schreiner / Tischler", "Innentüren", "Akustikbau"}},
        {"Gebäudetechnik", "elektro", {"Elektro Starkstrom", "Elektro Schwachstrom"}},
        {"Sonstige", "dach", {}},
        // A group must match exactly.
        {"ausbau", "", {}},
        // The query is trimmed of every white space, the byte-order mark included.
        {"ALLE", "\u00a0\ufeffFliesen\t", {"Fliesen / Platten"}},
        // Lower-casing with the full Unicode mapping: the capital sharp s finds "Straßen".
        {"ALLE", "STRAẞEN", {"Straßen / Beläge"}},
    };
    for (const Case& c : cases) {
        // A new view for each case keeps the group and query of the previous one from leaking in.
        ClassificationView view;
        view.group = QString::fromUtf8(c.group);
        view.query = QString::fromUtf8(c.query);
        EXPECT_EQ(namesOf(view), c.names) << c.group << " / " << c.query;
        // Only the first number follows the filter; the total stays 41, as in "10 von 41 Gewerken"
        // for the first case.
        EXPECT_EQ(view.countLine(), QStringLiteral("%1 von 41 Gewerken").arg(c.names.size())) << c.query;
    }
}

TEST(ClassificationView, BauInUpperCaseWithBlanksFindsNameCodeAndGroupHits)
{
    ClassificationView view;
    view.query = QStringLiteral(" BAU ");
    const std::vector<const ConstructionTrade*> visible = view.visibleTrades();
    // Order plays no part in this test, so a set of ids is enough for the lookups below.
    QSet<QString> ids;
    for (const ConstructionTrade* trade : visible)
        ids.insert(trade->id);
    for (const ConstructionTrade& trade : ZarnovaConstructionCatalog::trades()) {
        // The expectation is worked out from the catalogue itself, so new trades need no change
        // here. It is compared for every trade in both directions: a missing hit fails as much as
        // a surplus one. The code is left out, which means that a hit by code alone would fail.
        const bool expected = trade.name.toLower().contains(u"bau") || trade.group.toLower().contains(u"bau");
        EXPECT_EQ(ids.contains(trade.id), expected) << trade.name.toStdString();
    }
    // A hit in the group name is enough, so all trades of these groups must appear even where
    // their own name lacks "bau".
    for (const char* group : {"Rohbau", "Tiefbau", "Ausbau", "Baustelle"}) {
        for (const ConstructionTrade& trade : ZarnovaConstructionCatalog::trades()) {
            if (trade.group == QString::fromUtf8(group)) {
                EXPECT_TRUE(ids.contains(trade.id)) << trade.name.toStdString();
            }
        }
    }
    // "Sonnenschutz" has no "bau" anywhere.
    EXPECT_FALSE(ids.contains(QStringLiteral("trade_sunshade")));
}

TEST(ClassificationView, StructureKeepsTheNeutralCodes)
{
    ClassificationView view;
    for (const ClassificationSystem s : ClassificationView::structures()) {
        view.system = s;
        // The query looks in the codes, so the full 41 hits come back only if the chosen structure
        // leaves the codes alone. A structure that put its own codes in their place would lose
        // rows here.
        view.query = QStringLiteral("zrnv-");
        const QStringList codes = codesOf(view);
        ASSERT_EQ(codes.size(), 41) << ClassificationSystemX::name(s).toStdString();
        for (const QString& code : codes)
            EXPECT_TRUE(code.startsWith(u"ZRNV-"));
    }
}

TEST(ClassificationView, NationalSystemsOfEachCountry)
{
    struct Case {
        ProjectCountry country;
        const char* title;
        QStringList labels;
    };
    // Switzerland and Liechtenstein share their systems and differ only in the country prefix of
    // the title.
    const Case cases[] = {
        {ProjectCountry::austria, "AT · KLASSIFIKATION", {"ÖNORM B 1801-1", "LB-HB", "LB-VI", "ÖNORM A 2063"}},
        {ProjectCountry::germany, "DE · KLASSIFIKATION", {"DIN 276", "STLB-Bau", "VOB/C · DIN", "GAEB"}},
        {ProjectCountry::switzerland, "CH · KLASSIFIKATION", {"BKP", "eBKP", "NPK"}},
        {ProjectCountry::liechtenstein, "LI · KLASSIFIKATION", {"BKP", "eBKP", "NPK"}},
    };
    for (const Case& c : cases) {
        ClassificationView view;
        view.country = c.country;
        // Without a selected trade detail() is empty, so some valid id is needed before the
        // country's lines can be read.
        view.selectedTradeId = QStringLiteral("trade_masonry");
        EXPECT_EQ(view.nationalLabels(), c.labels.join(QStringLiteral(" · ")));
        const std::optional<ClassificationDetail> detail = view.detail();
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->classificationTitle, QString::fromUtf8(c.title));
        QStringList labels;
        for (const ClassificationLine& line : detail->national) {
            labels << line.label;
            EXPECT_EQ(line.value, "Referenz vorbereitet");
        }
        EXPECT_EQ(labels, c.labels);
        // The international lines are the same for all four countries, in this order.
        EXPECT_EQ(detail->international,
                  QList<ClassificationLine>(
                      {{"IFC", "Verknüpfbar"}, {"CCI", "Verknüpfbar"}, {"bSDD", "API/URI vorbereitet"}}));
    }
    EXPECT_EQ(ClassificationView::countryChoice(ProjectCountry::austria), "AT · Österreich");
}

TEST(ClassificationView, DetailListsTheTradesServicesWithTheirRuleUnits)
{
    struct Case {
        const char* id;
        QList<ClassificationLine> services;
    };
    // A trade without services, such as trade_roofing, still has a detail; only its list is empty.
    // An empty detail is kept for a missing or unknown selection.
    const Case cases[] = {
        {"trade_drywall", {{"GK-Wand", "m²"}, {"GK-Decke", "m²"}, {"Leibung", "m"}, {"Revisionsöffnung", "Stk."}}},
        {"trade_doors", {{"Türe", "Stk."}}},
        {"trade_roofing", {}},
    };
    for (const Case& c : cases) {
        ClassificationView view;
        view.selectedTradeId = QString::fromUtf8(c.id);
        const std::optional<ClassificationDetail> detail = view.detail();
        ASSERT_TRUE(detail) << c.id;
        EXPECT_EQ(detail->services, c.services) << c.id;
    }

    ClassificationView view;
    view.selectedTradeId = QStringLiteral("trade_steel");
    const ClassificationDetail steel = *view.detail();
    EXPECT_EQ(steel.displayCode, "ZRNV-2200");
    EXPECT_EQ(steel.name, "Stahlbau");
    EXPECT_EQ(steel.group, "Rohbau");
    EXPECT_EQ(steel.measurement, "Anzahl");
    EXPECT_EQ(steel.unit, "kg");

    // The id is looked up on each call, so changing it on the same view is enough, and an id that
    // is not in the catalogue gives no detail instead of an error.
    view.selectedTradeId = QStringLiteral("trade_unknown");
    EXPECT_FALSE(view.detail());
}

TEST(ClassificationView, SelectionOutlivesAFilterThatHidesItsRow)
{
    ClassificationView view;
    // The selection is resolved against the whole catalogue, not against the visible rows. Here
    // the filter leaves no row at all and the detail still names the trade.
    view.selectedTradeId = QStringLiteral("trade_drywall");
    view.group = QStringLiteral("Sonstige");
    view.query = QStringLiteral("dach");
    EXPECT_TRUE(view.visibleTrades().empty());
    ASSERT_TRUE(view.selectedTrade());
    EXPECT_EQ(view.detail()->name, "Trockenbau");
}
