/*
 * Checks the way of a door list from a spreadsheet into the rooms of the stored plans. A workbook
 * is read into entries, each entry is turned into an opening, and applying the schedule puts these
 * openings into the rooms with the entry's room number and returns counts for the summary text.
 * The last tests cover the search for list files, which starts in the folder the plans share.
 * Tests that need files write them into a fresh directory, and the others build entries and rooms
 * in memory.
 */
#include "core/plan/plan_state_document.h"
#include "core/plans/door_schedule_import.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"
#include "support/test_env.h"
#include "support/xlsx_builder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The room number is all before the last dot, so "A-U104.T01" belongs to room "A-U104". Sizes are
// in metres. Tests that need an entry without a size reset these values afterwards.
DoorScheduleEntry entry(const QString& number, const QString& elements = {})
{
    DoorScheduleEntry e;
    e.number = number;
    e.roomNumber = number.left(number.lastIndexOf(QLatin1Char('.')));
    e.elements = elements;
    e.widthMeters = 1.01;
    e.heightMeters = 2.135;
    e.sizeSource = QStringLiteral("Rohbaulichte");
    return e;
}

ZarnRoom room(const QString& id, const QString& number)
{
    ZarnRoom r;
    r.id = id;
    r.number = number;
    return r;
}

// Keeps the order of the openings, so comparing the result checks their sequence as well as their
// content.
QStringList identifiers(const ZarnRoom& room)
{
    QStringList list;
    for (const RoomOpening& opening : room.openings)
        list << opening.identifier;
    return list;
}

// The title row above the header makes the reader look for the header instead of taking the first
// row. The second data row has little more than a number and still counts as an entry.
const XlsxBuilder::Rows listRows{
    {"Türliste"},
    {"Türnummer", "Türtyp", "Elemente", "Rohbaulichte", "Brandschutz"},
    {"A-U104.T01", "T30", "1-flg.", "1010/2135", "EI2 30"},
    {"A-U104.T02", "", "", "", "-"},
};

} // namespace

TEST(DoorScheduleImport, OpeningOfAnEntry)
{
    DoorScheduleEntry door = entry(QStringLiteral("A-U104.T01"), QStringLiteral("1-flg."));
    door.type = QStringLiteral("T30");
    door.soundInsulationDb = 42;
    const RoomOpening opening = DoorScheduleImport::openingOf(door, QStringLiteral("Türliste EG.xlsx"));
    // The id is derived from the number alone, in lower case and with the dot turned into a dash.
    // Importing the same number again therefore gives the same id.
    EXPECT_EQ(opening.id, "door-a-u104-t01");
    EXPECT_EQ(opening.kind, "Tür");
    EXPECT_DOUBLE_EQ(opening.widthMeters, 1.01);
    EXPECT_DOUBLE_EQ(opening.heightMeters, 2.135);
    EXPECT_EQ(opening.component, "1-flg.");
    EXPECT_EQ(opening.type, "T30");
    EXPECT_EQ(opening.identifier, "A-U104.T01");
    EXPECT_EQ(opening.soundInsulationDb, 42);
    // The remark joins the list's file name and the column the size came from. "Türliste" stands
    // twice because the file name begins with that word too.
    EXPECT_EQ(opening.remark, "Türliste Türliste EG.xlsx · Rohbaulichte");
    EXPECT_EQ(opening.count, 1);
    // A door list says nothing about sill or position, so these stay unset.
    EXPECT_FALSE(opening.sillHeightMeters || opening.boundaryStart || opening.boundaryEnd || opening.wallSegmentIndex);

    // Without size and file name, with a fire rating.
    DoorScheduleEntry bare = entry(QStringLiteral("A-U104.F02"));
    // With the height gone, the opening gets 0 for it and the remark asks for the size to be
    // added. An empty file name leaves just the word "Türliste", and the fire rating goes to the
    // end.
    bare.heightMeters.reset();
    bare.sizeSource.clear();
    bare.fireRating = QStringLiteral("EI 30");
    const RoomOpening window = DoorScheduleImport::openingOf(bare, QString());
    EXPECT_EQ(window.kind, "Fenster");
    EXPECT_EQ(window.id, "door-a-u104-f02");
    EXPECT_DOUBLE_EQ(window.heightMeters, 0);
    EXPECT_EQ(window.remark, "Türliste · Maß fehlt – bitte ergänzen · EI 30");

    // Runs of other characters become one dash.
    EXPECT_EQ(DoorScheduleImport::openingId(QStringLiteral("Haus 1 / EG.Tür.T3")), "door-haus-1-eg-t-r-t3");
}

// A number whose last part is F or IF with a digit after it means a window in either case of
// letters, even if the elements say "Tür". Otherwise the elements must name fixed glazing and no
// door: "Fixverglasung" is a window, "Fixverglasung Tür" is not. "FA" has no digit and stays a
// door.
TEST(DoorScheduleImport, WindowsByNumberOrFixedGlazing)
{
    const QList<std::tuple<QString, QString, bool>> cases{
        {"A-U104.F02", "Tür", true},
        {"A-U104.if3", "", true},
        {"A-U104.T03", "Fixverglasung Tür", false},
        {"A-U104.T04", "Fixverglasung", true},
        {"A-U104.T05", "FIXVERGLASUNG seitlich", true},
        {"A-U104.T06", "2-flg.", false},
        {"A-U104.FA", "", false},
    };
    for (const auto& [number, elements, window] : cases)
        EXPECT_EQ(DoorScheduleImport::isWindow(entry(number, elements)), window) << number.toStdString();
}

TEST(DoorScheduleImport, AppliesToTheRoomsOfAllPlansAndReplacesOnTheNextImport)
{
    PlanStateDocument document;
    // The blanks here and the small letters of r4 check that room numbers are compared trimmed and
    // without regard to case. Both rooms stand for A-U104, in different plans, and both must get
    // its openings.
    ZarnRoom byHand = room(QStringLiteral("r1"), QStringLiteral(" A-U104 "));
    // An opening whose identifier matches no entry; the import must leave it in the room.
    RoomOpening manual;
    manual.id = QStringLiteral("1");
    manual.identifier = QStringLiteral("Zusatz");
    byHand.openings << manual;
    document.roomsByPlan.insert(QStringLiteral("/p/eg.pdf"),
                                makePlanList<ZarnRoom>({byHand, room(QStringLiteral("r2"), QStringLiteral("A-U105")),
                                                        room(QStringLiteral("r3"), QString())}));
    document.roomsByPlan.insert(QStringLiteral("/p/og.pdf"),
                                makePlanList<ZarnRoom>({room(QStringLiteral("r4"), QStringLiteral("a-u104"))}));

    DoorSchedule schedule;
    // Of the four A-U104 entries, T03 is a door despite its glazing and T04 is a window.
    // A-U105.T01 is marked "Geschlossen" and is left out without being counted as unmatched, while
    // B-999 has no room in the plans.
    schedule.entries = {entry("A-U104.T01"),
                        entry("A-U104.F02"),
                        entry("A-U104.T03", "Fixverglasung Tür"),
                        entry("A-U104.T04", "Fixverglasung"),
                        entry("A-U105.T01", " Geschlossen "),
                        entry("a-u105.t02"),
                        entry("B-999.T01")};
    // Entries count once, even when their room is on two plans. Doors are A-U104.T01, A-U104.T03
    // and a-u105.t02, which makes 3; windows are F02 and T04, which makes 2. The two rooms are the
    // distinct numbers A-U104 and A-U105, not the three rooms filled.
    DoorScheduleCounts expected;
    expected.doors = 3;
    expected.windows = 2;
    expected.rooms = 2;
    expected.unmatched = 1;
    const QStringList u104{"A-U104.T01", "A-U104.F02", "A-U104.T03", "A-U104.T04"};

    // The second run repeats the same import. It must replace the openings of the first, so the
    // counts and lists stay equal instead of growing.
    for (int run = 0; run < 2; ++run) {
        const DoorScheduleApplication applied =
            DoorScheduleImport::apply(document, schedule, QStringLiteral("Türliste.xlsx"));
        EXPECT_EQ(applied.counts, expected) << run;
        // The keys are room numbers trimmed and in lower case, so the same room on two plans gives
        // one key.
        EXPECT_EQ(applied.touchedRoomKeys, (QSet<QString>{"a-u104", "a-u105"}));
        // The first star opens the map iterator, the second the room list it holds. The lookup
        // comes after apply so that the checks see the state it left.
        const std::vector<ZarnRoom>& eg = **document.roomsByPlan.find(QStringLiteral("/p/eg.pdf"));
        const std::vector<ZarnRoom>& og = **document.roomsByPlan.find(QStringLiteral("/p/og.pdf"));
        // The opening added by hand keeps its place in front, and the imported ones follow in the
        // order of the list.
        EXPECT_EQ(identifiers(eg[0]), QStringList{"Zusatz"} + u104) << run;
        EXPECT_EQ(identifiers(og[0]), u104) << run;
        EXPECT_EQ(identifiers(eg[1]), QStringList{"a-u105.t02"}) << run;
        EXPECT_TRUE(eg[2].openings.isEmpty());
        EXPECT_EQ(og[0].openings[1], DoorScheduleImport::openingOf(schedule.entries[1], "Türliste.xlsx"));
    }

    // An opening entered by hand with an entry's number is the entry's from now on.
    (**document.roomsByPlan.find(QStringLiteral("/p/og.pdf")))[0].openings[0].identifier =
        QStringLiteral(" a-u104.t03 ");
    // At this point the room has two openings for T03, the renamed first one and the imported one,
    // and none for T01. The import clears both and ends with the four entries once each. If blanks
    // or capitals counted in the comparison, the renamed opening could stay as a duplicate.
    DoorScheduleImport::apply(document, schedule, QString());
    const std::vector<ZarnRoom>& og = **document.roomsByPlan.find(QStringLiteral("/p/og.pdf"));
    EXPECT_EQ(identifiers(og[0]), u104);
}

TEST(DoorScheduleImport, SummaryNamesWhatWasLeftOut)
{
    // The summary takes the number of entries and the missing sizes from the schedule and the rest
    // from the counts, so the counts can be set freely here without applying anything.
    DoorSchedule schedule;
    schedule.entries = {entry("A.T1"), entry("A.T2"), entry("A.T3")};
    DoorScheduleCounts counts;
    counts.doors = 2;
    counts.windows = 1;
    counts.rooms = 1;
    EXPECT_EQ(DoorScheduleImport::summary(schedule, counts),
              "Liste: 3 Einträge · 2 Türen und 1 Fenster in 1 Räumen eingetragen");
    // One missing dimension is enough for an entry to count as having no size. The parts on
    // unmatched entries and missing sizes appear only now, since both numbers were zero before.
    schedule.entries[1].widthMeters.reset();
    counts.unmatched = 4;
    EXPECT_EQ(DoorScheduleImport::summary(schedule, counts),
              "Liste: 3 Einträge · 2 Türen und 1 Fenster in 1 Räumen eingetragen · 4 ohne passenden Raum im Plan · "
              "1 ohne Maß (bitte ergänzen)");
}

TEST(DoorScheduleImport, ReadsTheFirstSheetWithEntries)
{
    const QString dir = ZarnTestEnv::freshDir();
    const QString covered = dir + "/mit Deckblatt.xlsx";
    // The cover sheet mentions "Türliste" but has no header, and "Leer" has a header without
    // entries, so both are passed over. "Türen" supplies the result, and X.T1 on the sheet after
    // it is not added.
    ASSERT_TRUE(XlsxBuilder::save(covered, XlsxBuilder::workbook(XlsxBuilder::Sheets{
                                               {"Deckblatt", {{"Projekt Neubau"}, {"Türliste Stand 03"}}},
                                               {"Leer", {{"Türnummer"}}},
                                               {"Türen", listRows},
                                               {"Türen alt", {{"Türnummer"}, {"X.T1"}}},
                                           })));
    const std::optional<DoorSchedule> schedule = DoorScheduleImport::readWorkbook(covered);
    ASSERT_TRUE(schedule);
    ASSERT_EQ(schedule->entries.size(), 2);
    EXPECT_EQ(schedule->entries[0].number, "A-U104.T01");

    const QString none = dir + "/ohne.xlsx";
    ASSERT_TRUE(
        XlsxBuilder::save(none, XlsxBuilder::workbook(XlsxBuilder::Rows{{"Raum", "Fläche"}, {"A-U104", "12"}})));
    // A readable workbook without a door list gives an empty result. A damaged or missing file
    // throws instead, so a caller can tell the two apart.
    EXPECT_FALSE(DoorScheduleImport::readWorkbook(none));

    const QString damaged = dir + "/kaputt.xlsx";
    ASSERT_TRUE(XlsxBuilder::save(damaged, "keine Excel-Datei"));
    EXPECT_THROW(DoorScheduleImport::readWorkbook(damaged), ZarnError);
    EXPECT_THROW(DoorScheduleImport::readWorkbook(dir + "/fehlt.xlsx"), ZarnError);
}

TEST(DoorScheduleImport, ReadsAListWhoseHeadersAreStoredAsCharacterReferences)
{
    // As spreadsheet programs commonly write non-ASCII text: shared strings with references.
    ZipBuilder zip;
    // The package is put together by hand because the test needs the raw character references in
    // the XML. The sheet's r:id leads through the relationships to the file holding its cells.
    zip.add(QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet name=\"T&#xFC;ren\" r:id=\"rId1\"/>"
                                               "</sheets></workbook>");
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    // Cells of type "s" hold an index into this table, counted from 0. The value 2 in C1 thus
    // means the third text, "Stockaußenmaß".
    zip.add(QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>T&#252;rnummer</t></si><si><t>T&#252;rtyp</t></si>"
                                                    "<si><t>Stockau&#223;enma&#223;</t></si></sst>");
    // The data cells carry their text inline, so references are decoded there as well as in the
    // shared strings. "&#215;" becomes the multiplication sign that separates width and height,
    // and 1010 mm is read as 1.01 m.
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"),
            "<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
            "<c r=\"C1\" t=\"s\"><v>2</v></c></row><row><c r=\"A2\" t=\"inlineStr\"><is><t>A-U104.T01</t></is></c>"
            "<c r=\"B2\" t=\"inlineStr\"><is><t>Dreh&#x2011;fl&#252;gel</t></is></c>"
            "<c r=\"C2\" t=\"inlineStr\"><is><t>1010 &#215; 2135</t></is></c></row></sheetData></worksheet>");
    const QString path = ZarnTestEnv::freshDir() + "/Türliste.xlsx";
    ASSERT_TRUE(XlsxBuilder::save(path, zip.finish()));

    const std::optional<DoorSchedule> schedule = DoorScheduleImport::readWorkbook(path);
    ASSERT_TRUE(schedule);
    ASSERT_EQ(schedule->entries.size(), 1);
    const DoorScheduleEntry& door = schedule->entries[0];
    EXPECT_EQ(door.number, "A-U104.T01");
    // The non-breaking hyphen from "&#x2011;" stays as it is and is not turned into a plain one.
    EXPECT_EQ(door.type, QStringLiteral("Dreh\u2011flügel"));
    EXPECT_EQ(door.sizeSource, QStringLiteral("Stockaußenmaß"));
    EXPECT_DOUBLE_EQ(door.widthMeters.value_or(0), 1.01);
}

TEST(DoorScheduleImport, ProjectRootIsTheSharedFolderOfThePlans)
{
    // Paths are compared without regard to case or to the kind of slash, and the result uses the
    // first path's spelling with forward slashes. A root needs two folders below the drive, so
    // "C:/Projekte/A" counts and "C:/Projekte" does not. For a share, server and share name
    // together stand for the drive: "//nas/projekte/A" is too short, "//nas/projekte/Bau/A" is
    // enough.
    const QList<std::pair<QStringList, QString>> cases{
        {{}, ""},
        {{"C:\\Projekte\\A\\Pläne\\eg.pdf", "c:/projekte/a/Schnitte/s1.pdf"}, "C:/Projekte/A"},
        {{"C:\\Projekte\\A\\eg.pdf"}, "C:/Projekte/A"},
        // A drive and one folder, or two drives, are never searched.
        {{"C:\\Projekte\\eg.pdf"}, ""},
        {{"C:\\Projekte\\A\\eg.pdf", "D:\\Projekte\\A\\eg.pdf"}, ""},
        {{"/home/u/Projekt/eg.pdf", "/home/u/Projekt/og/og.pdf"}, "/home/u/Projekt"},
        {{"/p/eg.pdf"}, ""},
        {{"/a/b/eg.pdf", "/a/c/og.pdf"}, ""},
        {{"eg.pdf"}, ""},
        // A network share counts as a drive does.
        {{"\\\\nas\\projekte\\A\\eg.pdf", "\\\\nas\\projekte\\B\\og.pdf"}, ""},
        {{"\\\\nas\\projekte\\eg.pdf"}, ""},
        {{"\\\\nas\\projekte\\A\\eg.pdf"}, ""},
        {{"\\\\nas\\projekte\\Bau\\A\\eg.pdf", "\\\\NAS\\Projekte\\Bau\\A\\og\\og.pdf"}, "//nas/projekte/Bau/A"},
    };
    for (const auto& [plans, root] : cases)
        EXPECT_EQ(DoorScheduleImport::projectRoot(plans), root) << plans.join(", ").toStdString();
}

TEST(DoorScheduleImport, FindsListsBelowTheRootWithoutFollowingLinks)
{
    const QString base = ZarnTestEnv::freshDir();
    const QString root = base + "/Projekt";
    const QString outside = base + "/Anderswo";
    // The files hold just "x", since the search goes by name and does not need a real workbook.
    const auto put = [](const QString& path) { ASSERT_TRUE(XlsxBuilder::save(path, "x")) << path.toStdString(); };
    put(root + "/Türliste.xlsx");
    put(root + "/TUERLISTE B.XLSX");
    put(root + "/Listen/Türliste C.xlsx");
    put(root + "/Listen/tief/Türen und Tore Türliste.xlsx");
    // Excel puts a "~$" file beside a workbook while it is open. It has the name of a list but
    // none of its content, so the search leaves it out.
    put(root + "/~$Türliste.xlsx");
    put(root + "/Fensterliste.xlsx");
    put(root + "/Türliste.xls");
    put(root + "/Türliste.xlsx.bak");
    put(outside + "/Türliste extern.xlsx");
    // Three links test the rule: one to a file, one to a folder outside the project, and one back
    // to the root. Following the last one would make the search go round in circles.
    ASSERT_TRUE(QFile::link(outside + "/Türliste extern.xlsx", root + "/Türliste verlinkt.xlsx"));
    ASSERT_TRUE(QFile::link(outside, root + "/Anderswo"));
    ASSERT_TRUE(QFile::link(root, root + "/Listen/Schleife"));

    const QStringList plans{root + "/Pläne/eg.pdf", root + "/Listen/og.pdf"};
    // The result is in descending order of the full path, compared by character code. "Tür…" comes
    // before "TUER…" because ü is above U, and "tief" comes before "Türliste C" because small
    // letters are above capitals.
    EXPECT_EQ(DoorScheduleImport::findFiles(plans),
              (QStringList{root + "/Türliste.xlsx", root + "/TUERLISTE B.XLSX",
                           root + "/Listen/tief/Türen und Tore Türliste.xlsx", root + "/Listen/Türliste C.xlsx"}));
    // Plans in two folders search the folder both are in.
    EXPECT_EQ(DoorScheduleImport::findFiles({root + "/eg.pdf", outside + "/og.pdf"}).size(), 5);
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(DoorScheduleImport::findFiles({base + "/fehlt/ganz/eg.pdf"}).isEmpty());
    // The flag is set before the search starts, so even lists lying directly in the root are not
    // returned.
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(DoorScheduleImport::findFiles(plans, &cancelled).isEmpty());
}

TEST(DoorScheduleImport, OffersTheFirstTwentyListsSortedDescending)
{
    const QString root = ZarnTestEnv::freshDir() + "/Projekt";
    QSet<QString> written;
    for (int i = 0; i < 25; ++i) {
        // Spreads 25 lists over five folders, five in each, with the letters A to Y keeping their
        // names apart.
        const QString path = root + QStringLiteral("/Ordner %1/Türliste %2.xlsx").arg(i % 5).arg(QChar('A' + i));
        ASSERT_TRUE(XlsxBuilder::save(path, "x"));
        written.insert(path);
    }
    const QStringList found = DoorScheduleImport::findFiles({root + "/eg.pdf"});
    ASSERT_EQ(found.size(), DoorScheduleImport::maximumFiles);
    // Checks that the result is a subset of the written files. Which twenty of the 25 are kept is
    // left open; only their number and order are fixed.
    EXPECT_TRUE(written.contains(QSet<QString>(found.begin(), found.end())));
    QStringList sorted = found;
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    EXPECT_EQ(found, sorted);
}
