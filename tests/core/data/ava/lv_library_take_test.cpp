/*
 * Checks how nodes ticked in a library are copied into the LV of a tender, with the repository
 * working on the test database. The fixture creates the library and reads its nodes once; ticked()
 * turns short texts into node ids, take() hands them to the repository, and shape() reads the LV
 * back as short lines to compare. A take follows the headings above a ticked node, reuses those
 * the LV already has in the right place and makes the rest. So the tests look at the ids returned
 * as well as at the order of the rows.
 */
#include "lv_store_fixture.h"
#include "support/lv_library_fixture.h"

#include <gtest/gtest.h>

namespace {

class LibraryTake : public LvStoreTest {
protected:
    void SetUp() override
    {
        // googletest's virtual call ends in this override, so the base has to be called by hand;
        // without it no tender exists and tenderId stays empty.
        LvStoreTest::SetUp();
        libraryId = LvLibraryFixture::create(costs, QStringLiteral("AT_OENORM"), QStringLiteral("LB Hochbau"));
        library = structure.libraryNodes(libraryId);
    }

    // The set drops duplicates and the order of the ticks, so the order of the new rows can only
    // come from the library list passed beside it.
    QSet<QString> ticked(const QStringList& shortTexts) const
    {
        QSet<QString> ids;
        for (const QString& text : shortTexts)
            ids.insert(LvLibraryFixture::idOf(library, text));
        return ids;
    }
    // Returns the ids of the rows made, without the headings that were reused, so the size tells
    // how many rows are new.
    QStringList take(const QStringList& shortTexts)
    {
        return structure.insertLibraryWithStructure(tenderId, libraryId, library, ticked(shortTexts));
    }
    // The LV as lines "<heading level>T <short text>" and "P <short text>".
    QStringList shape()
    {
        QStringList lines;
        // Only headings show their level here; the level and parent of a position are compared by
        // placed() in the last test.
        for (const ZarnRow& row : AvaLvNode::toRows(structure.ordered(tenderId)))
            lines << (LvStructure::isHeading(row) ? QString::number(row.int64("hierarchy_level")) + "T " : "P ") +
                         row.text("short_text");
        return lines;
    }

    QString libraryId;
    ZarnRows library;
};

TEST_F(LibraryTake, LibraryNodesAreTheRowsInOrderAndADraftCarriesItsOrigin)
{
    // The lines below index into the list, so a wrong size has to stop the test here.
    ASSERT_EQ(library.size(), 9);
    EXPECT_EQ(library.front().text("id"), "libnode-" + libraryId + "-1");
    const LvDraft draft = AvaLvStructureRepository::libraryDraft(library[2], libraryId, 0);
    EXPECT_FALSE(draft.heading);
    EXPECT_EQ(draft.positionNo, "01.01.0010");
    EXPECT_EQ(draft.longText, "Kalksandstein, 17,5 cm");
    EXPECT_EQ(draft.quantity, std::optional(1.0));
    EXPECT_EQ(draft.unit, "m2");
    EXPECT_FALSE(draft.calculationUnitPrice);
    EXPECT_EQ(draft.extra.value("source_library_id").toString(), libraryId);
    EXPECT_EQ(draft.extra.value("source_library_node_id").toString(), library[2].text("id"));
    EXPECT_EQ(draft.extra.value("original_position_no").toString(), "01.01.0010");
    // The level comes from the last argument, not from the node: this subtitle sits on level 1 in
    // the library and gets 2.
    const LvDraft heading = AvaLvStructureRepository::libraryDraft(library[1], libraryId, 2);
    EXPECT_TRUE(heading.heading);
    EXPECT_EQ(heading.hierarchyLevel, 2);

    // Without structure: a subtitle with its positions comes on relative level 0.
    const QList<LvDraft> flat = AvaLvStructureRepository::libraryDrafts(library, LvStructure::normalize(library),
                                                                        libraryId, ticked({"Beton", "Decke"}));
    // Rohbau encloses Beton but is not ticked, so it stays out, and Beton moves from level 1 to 0.
    // insertLibraryWithStructure() would bring Rohbau along.
    ASSERT_EQ(flat.size(), 2);
    EXPECT_TRUE(flat[0].heading);
    EXPECT_EQ(flat[0].hierarchyLevel, 0);
    EXPECT_EQ(flat[1].hierarchyLevel, 0);
}

// The LV before the take, the ticked short texts, and the expected shape() and number of new ids.
// The count catches what the shape cannot: a heading made anew instead of reused could read the
// same.
struct TakeCase {
    const char* name;
    QList<LvDraft> lv;
    QStringList ticked;
    QStringList after;
    int newRows;
};

TEST_F(LibraryTake, HeadingsAreMatchedByFoldedTextAndLevelInsideTheMatchedBlock)
{
    const auto h = [](int level, const char* text) { return heading(level, text); };
    const auto p = [](const char* text) { return position(text); };
    // Matching ignores case and outer blanks but not a gap inside a word: in the first case "
    // ROHBAU " is taken for Rohbau, while "mauer  werk" is passed over for the Mauerwerk after it.
    // The position goes behind Alt but before Detail, since below that deeper heading it would
    // belong to Detail. In the fourth case one Mauerwerk has the wrong level and the other lies
    // under Ausbau, so Rohbau gets its own.
    const QList<TakeCase> cases = {
        {"title and subtitle exist: the position alone, after the subtitle's positions",
         {h(0, "  ROHBAU "), h(1, "mauer  werk"), h(1, "Mauerwerk"), p("Alt"), h(2, "Detail"), p("Tief")},
         {"Wand 17,5"},
         {"0T   ROHBAU ", "1T mauer  werk", "1T Mauerwerk", "P Alt", "P Wand 17,5", "2T Detail", "P Tief"},
         1},
        {"only the title exists: the subtitle at the end of its block",
         {h(0, "Rohbau"), p("Alt"), h(0, "Ausbau")},
         {"Wand 17,5"},
         {"0T Rohbau", "P Alt", "1T Mauerwerk", "P Wand 17,5", "0T Ausbau"},
         2},
        {"nothing exists: all at the end",
         {p("Vorweg")},
         {"Wand 17,5"},
         {"P Vorweg", "0T Rohbau", "1T Mauerwerk", "P Wand 17,5"},
         3},
        {"same text on another level or outside the matched block is not reused",
         {h(0, "Mauerwerk"), h(0, "Ausbau"), h(1, "Mauerwerk"), h(0, "Rohbau")},
         {"Wand 17,5"},
         {"0T Mauerwerk", "0T Ausbau", "1T Mauerwerk", "0T Rohbau", "1T Mauerwerk", "P Wand 17,5"},
         2},
        {"positions under two subtitles are two groups",
         {},
         {"Wand 17,5", "Wand 24", "Decke"},
         {"0T Rohbau", "1T Mauerwerk", "P Wand 17,5", "P Wand 24", "1T Beton", "P Decke"},
         6},
        {"a ticked title reuses the title, makes the missing subtitles and takes every position",
         {h(0, "Rohbau"), h(1, "Mauerwerk"), p("Wand 17,5")},
         {"Rohbau", "Mauerwerk", "Wand 17,5", "Wand 24", "Beton", "Decke"},
         {"0T Rohbau", "1T Mauerwerk", "P Wand 17,5", "P Wand 17,5", "P Wand 24", "1T Beton", "P Decke"},
         4},
        {"a ticked heading whose path exists makes nothing", {h(0, "Rohbau")}, {"Rohbau"}, {"0T Rohbau"}, 0},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one tender. The last argument makes insert() replace the whole LV, also
        // when the new list is empty, so no case sees rows of the one before.
        structure.insert(tenderId, 0, c.lv, 0, QStringLiteral("manual"), true);
        // Positions are never matched by text. With everything under Rohbau ticked, two headings
        // are reused, but Wand 17,5 is added a second time: 3 old rows and 4 new ones.
        EXPECT_EQ(take(c.ticked).size(), c.newRows);
        EXPECT_EQ(shape(), c.after);
    }
}

TEST_F(LibraryTake, NewRowsCarryTheirOriginAndNumbersAndASecondTakeReusesTheMadeHeadings)
{
    const QStringList first = take({"Wand 17,5"});
    ASSERT_EQ(first.size(), 3);
    for (const ZarnRow& row : AvaLvNode::toRows(structure.ordered(tenderId))) {
        SCOPED_TRACE(row.text("short_text").toStdString());
        EXPECT_EQ(row.text("source_kind"), "library");
        EXPECT_EQ(row.text("source_library_id"), libraryId);
        EXPECT_EQ(row.text("source_library_node_id"), LvLibraryFixture::idOf(library, row.text("short_text")));
        // The numbers agree because the LV was empty: title, subtitle and position stand in the
        // same first places as in the library.
        EXPECT_EQ(row.text("original_position_no"), row.text("position_no"));
    }
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)).back().text("position_no"), "01.01.0010");

    // One new row only: Rohbau and Mauerwerk from the first take are found again.
    ASSERT_EQ(take({"Wand 24"}).size(), 1);
    EXPECT_EQ(shape(), QStringList({"0T Rohbau", "1T Mauerwerk", "P Wand 17,5", "P Wand 24"}));
    // Headings enclosing a ticked position come along though they are not ticked themselves,
    // and positions above every heading go to the end.
    ASSERT_EQ(take({"Innenputz"}).size(), 3);
    EXPECT_EQ(shape().mid(4), QStringList({"0T Ausbau", "1T Putz", "P Innenputz"}));
}

TEST_F(LibraryTake, GroupsTakenTogetherEndAsTakenOneAfterTheOther)
{
    // A title stored on level 2 is placed on 0: only the first group sees its stored level.
    const QString other = costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("Ausbau"))
                              .text(QStringLiteral("id"));
    const QList<LvDraft> lv = {heading(0, "Rohbau"), heading(1, "Beton"), position("Bestand"),
                               heading(0, "Ausbau"), heading(1, "Putz"),  position("Alt")};
    for (const QString& tender : {tenderId, other}) {
        structure.insert(tender, 0, lv, 0, QStringLiteral("manual"), true);
        // insert() was given level 0; this writes past the repository to leave a level that does
        // not fit. On level 2 the block of Rohbau ends before Beton on level 1, so the new
        // Mauerwerk lands directly behind Rohbau. On level 0 the block would reach to Ausbau and
        // Mauerwerk would follow Bestand.
        db().execute(
            QStringLiteral("UPDATE ava_lv_nodes SET hierarchy_level = 2 WHERE tender_id = ? AND short_text = 'Rohbau'"),
            {tender});
    }
    const QStringList texts = {"Wand 17,5", "Wand 24", "Decke", "Innenputz"};
    const QStringList together = structure.insertLibraryWithStructure(tenderId, libraryId, library, ticked(texts));
    QStringList apart;
    // One call per subtitle, in library order, so that the joined ids can be compared with those
    // of the single call.
    for (const QStringList& group : {QStringList{"Wand 17,5", "Wand 24"}, {"Decke"}, {"Innenputz"}})
        apart += structure.insertLibraryWithStructure(other, libraryId, library, ticked(group));

    // Every placed column, the parent by its text, and which rows are new, in LV order.
    const auto placed = [&](const QString& tender, const QStringList& made) {
        const AvaLvNodes nodes = structure.ordered(tender);
        // Parent ids differ between the two tenders, their texts do not, so one expected list
        // serves both. A row without a parent looks up an empty id and prints <>.
        QHash<QString, QString> textOf;
        for (const AvaLvNode& node : nodes)
            textOf.insert(node.id, node.shortText);
        QStringList lines;
        // The three texts go into a single arg() call, which fills their places in one pass; a
        // percent sign with a digit inside a short text is then not taken for a placeholder.
        for (const AvaLvNode& node : nodes)
            lines << QStringLiteral("%1 %2 %3 %4 <%5>%6")
                         .arg(node.sortOrder)
                         .arg(node.nodeType)
                         .arg(node.hierarchyLevel)
                         .arg(node.shortText, textOf.value(node.parentId.value_or(QString())),
                              made.contains(node.id) ? QStringLiteral(" new") : QString());
        return lines;
    };
    // The first group puts Rohbau back on level 0, so the second finds Beton inside its block and
    // sets Decke behind Bestand. The sort order runs in tens over old and new rows alike.
    const QStringList expected = {"10 title 0 Rohbau <>",
                                  "20 subtitle 1 Mauerwerk <Rohbau> new",
                                  "30 position 2 Wand 17,5 <Mauerwerk> new",
                                  "40 position 2 Wand 24 <Mauerwerk> new",
                                  "50 subtitle 1 Beton <Rohbau>",
                                  "60 position 2 Bestand <Beton>",
                                  "70 position 2 Decke <Beton> new",
                                  "80 title 0 Ausbau <>",
                                  "90 subtitle 1 Putz <Ausbau>",
                                  "100 position 2 Alt <Putz>",
                                  "110 position 2 Innenputz <Putz> new"};
    EXPECT_EQ(placed(other, apart), expected);
    EXPECT_EQ(placed(tenderId, together), expected);
    // placed() only asks whether an id is among the new ones; this keeps the order of the returned
    // list, as texts because the ids differ.
    const auto textsOf = [&](const QString& tender, const QStringList& ids) {
        QStringList shown;
        for (const QString& id : ids)
            for (const AvaLvNode& node : structure.ordered(tender))
                if (node.id == id)
                    shown << node.shortText;
        return shown;
    };
    EXPECT_EQ(textsOf(tenderId, together), textsOf(other, apart));
}

} // namespace
