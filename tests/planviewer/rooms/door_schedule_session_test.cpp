// The door list import without widgets: the offered files, the choice, the reading on a worker,
// the rooms written and their LV quantities followed, and what the snack bar tells.
#include "core/plans/door_schedule_import.h"
#include "core/util/zarn_task.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "support/test_env.h"
#include "support/xlsx_builder.h"

#include <gtest/gtest.h>

namespace {

const QString doorProject = QStringLiteral("p-door-schedule");

// A room with round figures, so that changes are easy to follow: 20 m of perimeter is the skirting
// before a door takes its width off. The area and perimeter are set by hand and not worked out
// from the boundary.
ZarnRoom doorOffice(const QString& id, const QString& plan, const QString& number)
{
    ZarnRoom r;
    r.id = id;
    r.planPath = plan;
    r.planRevision = QStringLiteral("A");
    r.number = number;
    r.boundary = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
    r.areaSquareMeters = 25;
    r.perimeterMeters = 20;
    return r;
}

// The order of the members matters, as they are initialised from top to bottom: the session is
// given the host's address, and both plan paths are built from the root. The plans lie in two
// different subfolders, so lists elsewhere under the root are found only if the search covers
// their common folder.
struct Import {
    RecordingHost host;
    LoadedSession loaded{doorProject, &host};
    PlanViewerSession& session = *loaded.session;
    QString root = ZarnTestEnv::freshDir() + QStringLiteral("/Projekt");
    QString eg = root + QStringLiteral("/Pläne/EG.pdf");
    QString og = root + QStringLiteral("/Tragwerk/OG.pdf");

    Import()
    {
        PlanStateDocument& d = arrangeDocument(session);
        for (const QString& plan : {eg, og}) {
            PlanRecord record;
            record.path = plan;
            d.planRecords.insert(plan, record);
        }
        d.roomsByPlan.insert(eg,
                             makePlanList<ZarnRoom>({doorOffice(QStringLiteral("r1"), eg, QStringLiteral("A-U104"))}));
        // The same room number in small letters and with a trailing space. It must still match the
        // list's "A-U104", so both plans receive the openings.
        d.roomsByPlan.insert(og,
                             makePlanList<ZarnRoom>({doorOffice(QStringLiteral("r2"), og, QStringLiteral("a-u104 "))}));
        // The net skirting of r1 counts towards an LV position, so a door changes its quantity.
        d.lvPositions = {LvPosition(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Sockelleiste"),
                                    QString(), QStringLiteral("m"))};
        RoomLvAssignment assignment;
        assignment.id = QStringLiteral("rlv_1");
        assignment.roomId = QStringLiteral("r1");
        assignment.metric = QStringLiteral("netSkirting");
        assignment.lvPositionId = QStringLiteral("lv1");
        d.roomLvAssignments = {assignment};
    }

    // Reads the first room of a plan from the live document. The plan must have an entry with at
    // least one room, as nothing is checked.
    const ZarnRoom& room(const QString& plan) { return session.document().data().roomsByPlan.find(plan)->get()->at(0); }

    // The search and the reading each take a worker's turn and a delivery.
    static void settle()
    {
        // Each round lets the workers finish and then delivers their results. Delivering the
        // search can start the reading, which the next round waits for; a single round would stop
        // in between.
        for (int step = 0; step < 3; ++step) {
            ZarnTask::waitForIdle();
            QCoreApplication::processEvents();
        }
    }

    void run()
    {
        session.rooms().importDoorSchedule();
        settle();
    }
};

} // namespace

TEST(DoorScheduleSession, TheChosenListGoesIntoTheRoomsOfAllPlansAndIsSummedUp)
{
    Import f;
    const QString list = f.root + QStringLiteral("/Listen/Türliste EG.xlsx");
    // The cover sheet comes first, so the reader has to go on to the sheet with the door columns.
    // Of the four entries T01 becomes a door and F02 a window without a size, T03 is not entered,
    // and B-200 has no room in the plans.
    ASSERT_TRUE(XlsxBuilder::save(list, XlsxBuilder::workbook(XlsxBuilder::Sheets{
                                            {"Deckblatt", {{"Neubau Schule"}}},
                                            {"Türen",
                                             {{"Türnummer", "Elemente", "Rohbaulichte"},
                                              {"A-U104.T01", "1-flg.", "1010/2135"},
                                              {"A-U104.F02", "", ""},
                                              {"A-U104.T03", "Geschlossen", "900/2100"},
                                              {"B-200.T01", "", "900/2100"}}},
                                        })));
    // The "~$" file is the kind Excel keeps beside an open workbook. It matches the list's name
    // but must not be offered.
    ASSERT_TRUE(XlsxBuilder::save(f.root + QStringLiteral("/Listen/~$Türliste EG.xlsx"), "x"));
    const QString other = f.root + QStringLiteral("/Türliste alt.xlsx");
    // No real workbook, which doesn't matter as long as it isn't chosen: files are offered by name
    // without being read.
    ASSERT_TRUE(XlsxBuilder::save(other, "x"));
    f.host.doorScheduleChoice = [&](const QStringList&) { return std::optional(list); };

    f.run();
    EXPECT_EQ(f.host.doorScheduleQuestions, (QList<QStringList>{{other, list}}));
    EXPECT_TRUE(f.host.filePickExtensions.isEmpty());
    // The room counts once although it is on two plans: "1 Räumen" goes by the room number, while
    // the loop below finds the openings in both plans.
    EXPECT_EQ(f.host.snacks, QStringList{"Liste: 4 Einträge · 1 Türen und 1 Fenster in 1 Räumen eingetragen · 1 ohne "
                                         "passenden Raum im Plan · 1 ohne Maß (bitte ergänzen)"});
    EXPECT_EQ(f.host.snackDurations, QList<int>{10000});
    for (const QString& plan : {f.eg, f.og}) {
        const ZarnRoom& room = f.room(plan);
        ASSERT_EQ(room.openings.size(), 2);
        // The id is made from the entry's number, in small letters and with a dash for the dot:
        // "A-U104.T01" gives "door-a-u104-t01".
        EXPECT_EQ(room.openings[0].id, "door-a-u104-t01");
        EXPECT_EQ(room.openings[0].remark, "Türliste Türliste EG.xlsx · Rohbaulichte");
        EXPECT_EQ(room.openings[1].kind, "Fenster");
    }
    // The assigned room's skirting lost the door's width; the other room has no assignment.
    const std::vector<QuantitySourceLink>& states = f.session.document().data().quantitySourceLinks;
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].sourceId, "r1|netSkirting");
    // "1010/2135" is width by height in millimetres, so the door takes 1.01 m off the 20 m and
    // 18.99 m remain. The window has no size and takes nothing off.
    EXPECT_NEAR(states[0].value, 20 - 1.01, 1e-9);

    // A second import of the same list keeps one opening per entry and adds no state.
    f.host.snacks.clear();
    f.run();
    EXPECT_EQ(f.room(f.eg).openings.size(), 2);
    EXPECT_EQ(f.session.document().data().quantitySourceLinks.size(), 1u);
}

TEST(DoorScheduleSession, AnotherFileWithoutAListOrUnreadableSaysSo)
{
    Import f;
    ASSERT_TRUE(XlsxBuilder::save(f.root + QStringLiteral("/Türliste.xlsx"), "x"));
    const QString rooms = ZarnTestEnv::freshDir() + QStringLiteral("/Raumbuch.xlsx");
    ASSERT_TRUE(
        XlsxBuilder::save(rooms, XlsxBuilder::workbook(XlsxBuilder::Rows{{"Raum", "Fläche"}, {"A-U104", "25"}})));
    // An empty path is the answer for another file and leads on to the file dialog, which is then
    // answered with a workbook of rooms.
    f.host.doorScheduleChoice = [](const QStringList&) { return std::optional(QString()); };
    f.host.filePick = [&](const FileDialogRequest&) { return std::optional(rooms); };
    const QString noList = QStringLiteral("In dieser Excel-Datei wurde keine Tür- oder Fensterliste gefunden (Spalte "
                                          "„Türnummer“/„Fensternummer“, z. B. „A-U104.T01“).");

    f.run();
    EXPECT_EQ(f.host.filePickExtensions, QList<QStringList>{{"xlsx"}});
    EXPECT_EQ(f.host.snacks, QStringList{noList});
    EXPECT_EQ(f.host.snackDurations, QList<int>{4000});

    // The offered file is no workbook at all, or one the archive limits refuse: the reader's
    // reason, not the message for a workbook without a list.
    f.host.snacks.clear();
    // value(0) gives an empty text for an empty list instead of failing, which would show up as a
    // second file dialog.
    f.host.doorScheduleChoice = [&](const QStringList& files) { return std::optional(files.value(0)); };
    f.run();
    EXPECT_EQ(f.host.snacks,
              QStringList{"Türliste einlesen fehlgeschlagen: Das Archiv ist beschädigt oder kein ZIP-Archiv."});
    EXPECT_TRUE(f.room(f.eg).openings.isEmpty());

    // The content is a proper door list, so the forged size is the only thing the reader can
    // refuse.
    QByteArray refused =
        XlsxBuilder::workbook(XlsxBuilder::Rows{{"Türnummer", "Rohbaulichte"}, {"A-U104.T01", "1010/2135"}});
    // Makes the sheet claim 4294967280 bytes in the archive, far more than it holds.
    ZipBuilder::forgeSize(refused, QStringLiteral("xl/worksheets/sheet1.xml"), 0xFFFFFFF0u);
    ASSERT_TRUE(XlsxBuilder::save(f.root + QStringLiteral("/Türliste.xlsx"), refused));
    f.host.snacks.clear();
    f.run();
    EXPECT_EQ(f.host.snacks, QStringList{"Türliste einlesen fehlgeschlagen: Ein Eintrag im Archiv ist zu gross "
                                         "(xl/worksheets/sheet1.xml)."});
    EXPECT_TRUE(f.room(f.eg).openings.isEmpty());
}

TEST(DoorScheduleSession, EndsQuietlyWhenDismissedOrClosedAndAsksForAFileWithoutAProjectFolder)
{
    Import f;
    ASSERT_TRUE(XlsxBuilder::save(f.root + QStringLiteral("/Türliste.xlsx"), "x"));
    // No choice is set on the host, which stands for a dismissed question: asked once, with no
    // file dialog and no message after it.
    f.run();
    EXPECT_EQ(f.host.doorScheduleQuestions.size(), 1);
    EXPECT_TRUE(f.host.filePickExtensions.isEmpty());
    EXPECT_TRUE(f.host.snacks.isEmpty());

    // Plans in a drive's first folder: no search, the file dialog at once.
    PlanStateDocument& d = arrangeDocument(f.session);
    d.planRecords.clear();
    d.planRecords.insert(QStringLiteral("/p/EG.pdf"), PlanRecord());
    // Without settle(), since the file dialog has to open within this call. The count of questions
    // stays at 1, from the run before.
    f.session.rooms().importDoorSchedule();
    EXPECT_EQ(f.host.doorScheduleQuestions.size(), 1);
    EXPECT_EQ(f.host.filePickExtensions, QList<QStringList>{{"xlsx"}});

    // Closed while the folder is listed: nothing is asked.
    d.planRecords.insert(f.eg, PlanRecord());
    d.planRecords.remove(QStringLiteral("/p/EG.pdf"));
    f.session.rooms().importDoorSchedule();
    // Closes before settle() has delivered the search, so its result arrives at a closed session
    // and must not raise a second question.
    f.session.closeDown();
    Import::settle();
    EXPECT_EQ(f.host.doorScheduleQuestions.size(), 1);
    EXPECT_TRUE(f.host.snacks.isEmpty());
}
