/*
 * Checks the room book from plan stamps to project structure: which plans contribute, which plan
 * wins for a shared room, what the dialog shows and what applying it writes. A test adds plans
 * together with their readings to a shell fixture. It then either collects the book directly from
 * those in-memory readings, or opens the dialog, for which the readings are first written to the
 * database. Some tests skip the fixture and call the priority, house and apply functions on values
 * built in place. Dialog work finishes through the event loop, so these tests wait for a condition
 * before they look at the result.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/plans/shell_room_book.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/zarn_database.h"
#include "core/plans/plan_reading_repository.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Plans, readings and structure lookups all use this id; a plan with another project id is left
// out of the book.
const QString bookProject = QStringLiteral("project-rheinblick");

// Finishes and clear height keep their defaults and are set by the tests that need them. An empty
// number gives a stamp that is counted as unreadable instead of becoming a room.
PlanRoomStamp stamp(const QString& number, double area, const QString& name = {})
{
    PlanRoomStamp s;
    s.number = number;
    s.name = name;
    s.area = area;
    return s;
}

// Building and floor are empty by default, which leaves house and level to come from the room
// number. A plan without a PDF path is enough for the priority rules but not for addRead, which
// dereferences the path.
ProjectPlan bookPlan(const QString& number, const QString& title, const QString& discipline, const QString& planType,
                     const std::optional<QString>& pdf, const QString& building = {}, const QString& floor = {})
{
    ProjectPlan p = planWithPdf(bookProject, number, title, pdf);
    p.discipline = discipline;
    p.planType = planType;
    p.building = building;
    p.floor = floor;
    return p;
}

// The main window's stand-in over a fresh data folder; the plans are the test's own.
struct RoomBookShell {
    // Declared first because members are initialised in this order: the fresh start has to happen
    // before the PDF folder and the state are created.
    QString appData = freshStart();
    QDir pdfs{ZarnTestEnv::freshDir(QStringLiteral("plaene"))};
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};
    PlanReadingRepository::Readings readings;

    // The plans are cleared so that counts such as the number of sources or unread plans depend
    // only on what a test adds. The window is shown and handed to the state before any dialog
    // opens, since openDialog() looks for the dialog below this window and waits for it to be
    // visible.
    RoomBookShell()
    {
        state.projects = WorkspaceModels::sampleProjects();
        state.plans.clear();
        state.activeProjectId = bookProject;
        window.resize(1300, 900);
        window.show();
        state.setShellWidget(&window);
    }

    // Gives a path only; the file itself is not written until storeReadings().
    QString pdf(const QString& name) const { return pdfs.filePath(name); }

    // A plan whose current revision's PDF was read with these stamps (in memory only).
    void addRead(const ProjectPlan& p, const QList<PlanRoomStamp>& stamps, int readerVersion = 3)
    {
        // The plan joins the state as well, so one call sets up both sides that the collection
        // brings together. It needs at least one revision, and the first must have a path.
        state.plans.append(p);
        PlanReading reading;
        reading.filePath = *p.revisions.first().localPath;
        reading.projectId = p.projectId;
        reading.planId = p.planId;
        reading.rooms = stamps;
        reading.readerVersion = readerVersion;
        // Works on a copy so the reading keeps its real path. The key has backslashes and lower
        // case, for example "/tmp/A1.PDF" becomes "\tmp\a1.pdf"; the collection finds a reading
        // only if the key has the form it looks up.
        QString key = reading.filePath;
        readings.insert(key.replace(QLatin1Char('/'), QLatin1Char('\\')).toLower(), reading);
    }

    // The same readings stored as the plan reading stores them, for the dialog that loads them.
    void storeReadings()
    {
        // Keyed by bare file name, so two plans of one shell must not share a file name or one
        // would get the other's stamps.
        QHash<QString, QList<PlanRoomStamp>> pages;
        QList<PlanFileRef> files;
        for (const PlanReading& reading : readings) {
            // The file has only a PDF header, because the stamps come from the page reader below
            // and not from its content.
            writeFile(reading.filePath, "%PDF-1.4");
            pages.insert(QFileInfo(reading.filePath).fileName(), reading.rooms);
            files.append({reading.planId, reading.filePath, reading.planId});
        }
        // This page reader replaces real PDF parsing and returns the prepared stamps by file name,
        // or an empty list for an unknown one. It holds a reference to the local map, so reading
        // has to be finished before this function returns.
        PlanReadingRepository repository(ZarnDatabase::instance(), [&pages](const QString& path) {
            return PlanPageReading{{}, pages.value(QFileInfo(path).fileName())};
        });
        // The readerVersion passed to addRead is not handed on here, so a reading by an older
        // reader can be tested through collect() but not through the dialog.
        repository.readAll(files, true, {}, {}, bookProject);
    }

    // Uses the readings in memory, without database or dialog.
    RoomBookCollection collect() const { return ShellRoomBook::collectRoomBook(state, bookProject, readings); }

    QDialog* openDialog()
    {
        // Must come before showRoomBook, as the dialog loads the stored readings and knows nothing
        // of the ones in memory.
        storeReadings();
        ShellRoomBook::showRoomBook(state, [this] { ++closed; });
        QDialog* dialog = nullptr;
        // Existing is not enough: the wait goes on until the dialog is visible, so that clicks and
        // label checks meet a dialog on screen.
        settle([&] {
            dialog = window.findChild<QDialog*>(QStringLiteral("roomBook.dialog"));
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    // Compares the number exactly, so the spelling has to be the one in the structure. Returns
    // nullptr if no room matches; use the pointer before the structure changes again.
    const RoomInfo* room(const QString& number)
    {
        for (const BuildingInfo& b : state.structureFor(bookProject).buildings)
            for (const LevelInfo& l : b.levels)
                for (const RoomInfo& r : l.rooms)
                    if (r.number == number)
                        return &r;
        return nullptr;
    }

    // Counts the calls of the callback given to showRoomBook, which tells the tests that the
    // dialog has closed.
    int closed = 0;
};

// Rows reuse names such as "roomBook.area", so pass the row as parent to read that row's label. A
// null parent or a widget not found is recorded as a failure with its name, but the test carries
// on and gets nullptr.
template <class T> T* part(QWidget* parent, const QString& name)
{
    T* widget = parent ? parent->findChild<T*>(name) : nullptr;
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// A label that is not found yields an empty text on top of the failure recorded by part().
QString text(QWidget* parent, const QString& name)
{
    auto* label = part<QLabel>(parent, name);
    return label ? label->text() : QString();
}

// Collects every matching label below the dialog, hidden ones included. After a search the heads
// of dropped groups must therefore be gone from the dialog, not just hidden.
QStringList groupHeads(QDialog* dialog)
{
    QStringList heads;
    for (QLabel* head : dialog->findChildren<QLabel*>(QStringLiteral("roomBook.group")))
        heads << head->text();
    return heads;
}

// Builds a book from a single source. With house and level left empty, a room can be placed only
// by its number: "B-O101" names both, "101" neither.
RoomBook bookOf(const QList<PlanRoomStamp>& stamps, const QString& house = {}, const QString& level = {})
{
    return RoomBook::build({{QStringLiteral("A-101 · Grundriss"), house, level, 7, stamps}});
}

} // namespace

// The architecture floor plan wins over the electrical one; the second plan is named as a further
// source and its other area is flagged.
TEST(ShellRoomBookTest, OneRoomOnTwoPlansIsOneEntryWithTheArchitecturePlansValues)
{
    RoomBookShell shell;
    // The electrical plan is added first, so a book that simply kept the first plan would fail. By
    // the priorities tested below it reaches 5 against 7 for the architecture plan.
    shell.addRead(bookPlan(QStringLiteral("E-101"), QStringLiteral("Grundriss Haus B Erdgeschoss"),
                           QStringLiteral("Elektro"), QStringLiteral("Grundriss"),
                           shell.pdf(QStringLiteral("e101.pdf"))),
                  {stamp(QStringLiteral("B-E012"), 20.5, QStringLiteral("Büro Elektro"))});
    shell.addRead(bookPlan(QStringLiteral("A-101"), QStringLiteral("Grundriss Haus B Erdgeschoss"),
                           QStringLiteral("Architektur"), QStringLiteral("Grundriss"),
                           shell.pdf(QStringLiteral("a101.pdf"))),
                  {stamp(QStringLiteral("B-E012"), 20.0, QStringLiteral("Büro"))});

    const RoomBookCollection collection = shell.collect();
    ASSERT_EQ(collection.book.entries().size(), 1);
    const RoomBookEntry& entry = collection.book.entries().first();
    EXPECT_EQ(entry.name, QStringLiteral("Büro"));
    EXPECT_DOUBLE_EQ(entry.area, 20.0);
    EXPECT_TRUE(entry.areaConflict);
    // The winning plan leads the list although it was added second.
    EXPECT_EQ(entry.sources, (QStringList{QStringLiteral("A-101 · Grundriss Haus B Erdgeschoss"),
                                          QStringLiteral("E-101 · Grundriss Haus B Erdgeschoss")}));
    EXPECT_EQ(collection.sources, 2);

    QDialog* dialog = shell.openDialog();
    ASSERT_NE(dialog, nullptr);
    // The room counts once with the winner's area: 20 m², not the 40.5 m² of both stamps together.
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.summary")), QStringLiteral("1 Räume · 20 m² NGF aus 2 Plänen"));
    auto* row = part<QWidget>(dialog, QStringLiteral("roomBook.row.B-E012"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text(row, QStringLiteral("roomBook.area")), QStringLiteral("20 m²"));
    EXPECT_EQ(part<QLabel>(row, QStringLiteral("roomBook.conflict"))->toolTip(),
              QStringLiteral("Die Pläne nennen verschiedene Flächen"));
    // The label names the winning plan and the number of further ones; the tooltip lists them all,
    // one per line.
    EXPECT_EQ(text(row, QStringLiteral("roomBook.plan")), QStringLiteral("A-101 · Grundriss Haus B Erdgeschoss (+1)"));
    EXPECT_EQ(part<QLabel>(row, QStringLiteral("roomBook.plan"))->toolTip(),
              QStringLiteral("A-101 · Grundriss Haus B Erdgeschoss\nE-101 · Grundriss Haus B Erdgeschoss"));
    EXPECT_EQ(groupHeads(dialog), QStringList{QStringLiteral("Haus B · EG · 1 Räume · 20 m²")});

    // The close callback may come only after click() has returned, hence the wait.
    part<QToolButton>(dialog, QStringLiteral("roomBook.close"))->click();
    EXPECT_TRUE(settle([&] { return shell.closed == 1; }));
}

TEST(ShellRoomBookTest, PriorityFollowsDisciplinePlanTypeAndWhatTheTitleNames)
{
    struct Case {
        const char* discipline;
        const char* type;
        const char* title;
        int priority;
    };
    // The expected values add up from 4 for a floor plan, 2 for architecture and 1 for a title
    // naming a house or a written-out storey. The first case gives 4 + 2 + 1 = 7, an electrical
    // floor plan with the same title 4 + 1 = 5, a section titled "Haus B" 2 + 1 = 3. The short
    // form "EG" does not earn the title point.
    const Case cases[] = {
        {"Architektur", "Grundriss", "Grundriss Haus B 1. Obergeschoss", 7},
        {"Architektur", "Grundriss", "Grundriss Untergeschoss und Erdgeschoss", 7},
        {"Architektur", "Grundriss", "Grundriss Möblierung", 6},
        {"Architektur", "Grundriss", "Grundriss EG", 6},
        {"Elektro", "Grundriss", "Grundriss Haus B 1. Obergeschoss", 5},
        {"Elektro", "Grundriss", "Elektro Grundriss", 4},
        {"Architektur", "Schnitt", "Schnitt A-A", 2},
        {"Architektur", "Schnitt", "Haus B", 3},
    };
    for (const Case& c : cases) {
        const ProjectPlan p = bookPlan(QStringLiteral("X"), QString::fromUtf8(c.title), QString::fromUtf8(c.discipline),
                                       QString::fromUtf8(c.type), std::nullopt);
        EXPECT_EQ(ShellRoomBook::sourcePriority(p), c.priority) << c.title;
    }

    // A house is a single letter, alone or after "Haus", in either case and with blanks around it.
    // "Gebäude B" gives none here, although applying a book does match an existing building of
    // that name.
    const std::pair<const char*, const char*> houses[] = {{"Haus B", "B"},   {"haus c", "C"},    {" d ", "D"},
                                                          {"Gebäude B", ""}, {"Nordflügel", ""}, {"", ""}};
    for (const auto& [building, house] : houses)
        EXPECT_EQ(ShellRoomBook::houseOf(QString::fromUtf8(building)), QString::fromUtf8(house)) << building;
}

// Plans without a PDF, of another project, unread or read by an older reader give nothing; the
// unread ones are named in the summary, a reading without stamps is not.
TEST(ShellRoomBookTest, OnlyReadPlansWithAPdfOfTheProjectContribute)
{
    RoomBookShell shell;
    const QString architecture = QStringLiteral("Architektur");
    const QString floorPlan = QStringLiteral("Grundriss");
    // The only plan that contributes. Its number "12" names neither house nor level, so they come
    // from the plan: "b" becomes B and "Erdgeschoss" becomes EG. The upper-case extension still
    // counts as a PDF, and the second stamp has no number and so makes no room.
    shell.addRead(bookPlan(QStringLiteral("A-1"), QStringLiteral("EG"), architecture, floorPlan,
                           shell.pdf(QStringLiteral("A1.PDF")), QStringLiteral("b"), QStringLiteral("Erdgeschoss")),
                  {stamp(QStringLiteral("12"), 10.0), stamp(QString(), 3.0)});
    // Reader version 2 is too old: the plan counts as unread although stamps are there.
    shell.addRead(bookPlan(QStringLiteral("A-2"), QStringLiteral("OG"), architecture, floorPlan,
                           shell.pdf(QStringLiteral("a2.pdf"))),
                  {stamp(QStringLiteral("13"), 10.0)}, 2);
    // Read, but without stamps: neither a source nor an unread plan.
    shell.addRead(bookPlan(QStringLiteral("A-3"), QStringLiteral("DG"), architecture, floorPlan,
                           shell.pdf(QStringLiteral("a3.pdf"))),
                  {});
    shell.state.plans.append(bookPlan(QStringLiteral("A-4"), QStringLiteral("UG"), architecture, floorPlan,
                                      shell.pdf(QStringLiteral("a4.pdf"))));
    // Has a reading with a stamp, yet the file is no PDF, so it is left out of the sources and of
    // the unread plans.
    shell.addRead(bookPlan(QStringLiteral("A-5"), QStringLiteral("CAD"), architecture, floorPlan,
                           shell.pdf(QStringLiteral("a5.dwg"))),
                  {stamp(QStringLiteral("15"), 10.0)});
    ProjectPlan other = bookPlan(QStringLiteral("A-6"), QStringLiteral("EG"), architecture, floorPlan,
                                 shell.pdf(QStringLiteral("a6.pdf")));
    other.projectId = QStringLiteral("project-demo");
    shell.addRead(other, {stamp(QStringLiteral("16"), 10.0)});

    const RoomBookCollection collection = shell.collect();
    EXPECT_EQ(collection.sources, 1);
    // A-2 with its old reading and A-4 with none.
    EXPECT_EQ(collection.unreadPlans, 2);
    ASSERT_EQ(collection.book.entries().size(), 1);
    EXPECT_EQ(collection.book.entries().first().house, QStringLiteral("B"));
    EXPECT_EQ(collection.book.entries().first().level, QStringLiteral("EG"));
    // The 3 m² of the stamp without a number are not in the total; that stamp is only mentioned in
    // its own part of the text.
    EXPECT_EQ(ShellRoomBook::summaryText(collection),
              QStringLiteral("1 Räume · 10 m² NGF aus 1 Plänen · 1 Stempel ohne lesbare Nummer · 2 Pläne noch nicht "
                             "auf Raumstempel gelesen („Pläne lesen“)"));
}

// B-U101 makes house B, level UG and the room; the second apply finds all three again.
TEST(ShellRoomBookTest, ApplyCreatesHouseLevelAndRoomOnceAndSaves)
{
    RoomBookShell shell;
    PlanRoomStamp technik = stamp(QStringLiteral("B-U101"), 18.25, QStringLiteral("Technik"));
    technik.clearHeight = 2.4;
    technik.floorFinish = QStringLiteral("Estrich");
    // The plan says Haus A and EG while the number says house B and UG, so the checks below also
    // show that the number takes precedence over the plan.
    shell.addRead(bookPlan(QStringLiteral("A-U1"), QStringLiteral("Grundriss Untergeschoss"),
                           QStringLiteral("Architektur"), QStringLiteral("Grundriss"),
                           shell.pdf(QStringLiteral("u1.pdf")), QStringLiteral("Haus A"), QStringLiteral("EG")),
                  {technik});

    QDialog* dialog = shell.openDialog();
    ASSERT_NE(dialog, nullptr);
    part<QPushButton>(dialog, QStringLiteral("roomBook.apply"))->click();
    // Waits for both the message and the closing, because applying is expected to end with each of
    // them, exactly once.
    ASSERT_TRUE(settle([&] { return shell.snacks.size() == 1 && shell.closed == 1; }));
    EXPECT_EQ(shell.snacks.first().at(0).toString(),
              QStringLiteral("Projektstruktur: 1 Räume neu · 1 Geschoss neu · 1 Haus neu"));
    EXPECT_EQ(shell.snacks.first().at(1).toInt(), 8000);

    const ProjectStructure& structure = shell.state.structureFor(bookProject);
    ASSERT_EQ(structure.buildings.size(), 1);
    const BuildingInfo& building = structure.buildings.first();
    EXPECT_EQ(building.code, QStringLiteral("B"));
    EXPECT_EQ(building.name, QStringLiteral("Haus B"));
    EXPECT_TRUE(building.id.startsWith(QStringLiteral("building-")));
    ASSERT_EQ(building.levels.size(), 1);
    // A new level gets its code as its name too, whereas the new house is named "Haus B" from code
    // B.
    EXPECT_EQ(building.levels.first().code, QStringLiteral("UG"));
    EXPECT_EQ(building.levels.first().name, QStringLiteral("UG"));
    const RoomInfo* room = shell.room(QStringLiteral("B-U101"));
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->id.startsWith(QStringLiteral("room-")));
    EXPECT_EQ(room->name, QStringLiteral("Technik"));
    EXPECT_EQ(room->area, 18.25);
    EXPECT_EQ(room->height, 2.4);
    EXPECT_EQ(room->floor, QStringLiteral("Estrich"));
    // The save reached the workspace file.
    EXPECT_TRUE(QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile())).contains(QStringLiteral("B-U101")));

    // The callback writes to this local by reference, so the wait below must see the message
    // before the test ends.
    QString again;
    // The dialog has closed, so the second run calls the apply function itself with a book
    // collected from memory.
    ShellRoomBook::applyRoomBook(shell.state, bookProject, shell.collect().book,
                                 [&again](const QString& text) { again = text; });
    ASSERT_TRUE(settle([&] { return !again.isEmpty(); }));
    // A room that is found counts as filled even if its values stay the same. New rooms are
    // reported even at zero, while levels and houses without additions are dropped from the text.
    EXPECT_EQ(again, QStringLiteral("Projektstruktur: 0 Räume neu · 1 ergänzt"));
    EXPECT_EQ(shell.state.structureFor(bookProject).buildings.size(), 1);
}

TEST(ShellRoomBookTest, ApplyFindsExistingHousesLevelsAndRooms)
{
    struct Case {
        const char* what;
        BuildingInfo building;
        const char* number;
        // In order: new houses, new levels, new rooms, filled rooms and skipped rooms, as the text
        // check at the end of this test shows with 2, 3, 4, 1, 2.
        RoomBookApplyCounts counts;
    };
    const auto level = [](const char* code, const char* name) {
        return LevelInfo(QStringLiteral("level-1"), QString::fromUtf8(code), QString::fromUtf8(name));
    };
    // "B-O101" means house B, level 1.OG. The first four cases describe that place by different
    // names or codes, so only the room is new. In the fifth the 1.OG belongs to house A, so house,
    // level and room are all created. In the last, "101" gives no house or level and the room is
    // skipped.
    const Case cases[] = {
        {"Gebäude B",
         BuildingInfo(QStringLiteral("b1"), {}, QStringLiteral("Gebäude B"), {level("", "1.OG")}),
         "B-O101",
         {0, 0, 1, 0, 0}},
        {"code B",
         BuildingInfo(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("Nord"), {level("", "1.OG")}),
         "B-O101",
         {0, 0, 1, 0, 0}},
        {"1. Obergeschoss",
         BuildingInfo(QStringLiteral("b1"), {}, QStringLiteral("Haus B"), {level("", "1. Obergeschoss")}),
         "B-O101",
         {0, 0, 1, 0, 0}},
        {"code O1",
         BuildingInfo(QStringLiteral("b1"), {}, QStringLiteral("Haus B"), {level("O1", "Ebene 1")}),
         "B-O101",
         {0, 0, 1, 0, 0}},
        {"other house",
         BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"), {level("", "1.OG")}),
         "B-O101",
         {1, 1, 1, 0, 0}},
        {"no house", BuildingInfo(QStringLiteral("b1"), {}, QStringLiteral("Haus B"), {}), "101", {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Each case gets its own structure, because applyToStructure changes it in place.
        ProjectStructure structure(bookProject, {c.building});
        const RoomBookApplyCounts counts =
            ShellRoomBook::applyToStructure(structure, bookOf({stamp(QString::fromUtf8(c.number), 12.0)}));
        EXPECT_EQ(counts, c.counts) << c.what;
        // The existing building must not gain a level, not even in the "other house" case, where
        // the new level belongs in the new house.
        EXPECT_EQ(structure.buildings.first().levels.size(), c.building.levels.size()) << c.what;
    }
    // The plural is written as the room book has always written it.
    EXPECT_EQ((RoomBookApplyCounts{2, 3, 4, 1, 2}).text(),
              QStringLiteral("Projektstruktur: 4 Räume neu · 1 ergänzt · 3 Geschosse neu · 2 Häuser neu · 2 ohne "
                             "Haus/Geschoss übersprungen"));
}

// A name of its own stays; an empty or number-only one takes the stamp's. The area is always
// overwritten, a finish only by a stamp that has one, the usage never.
TEST(ShellRoomBookTest, ApplyFillsFoundRoomsWithoutTakingTheirOwnNames)
{
    // Usage, wall and an area of 99 are preset so that each check can tell a value that was kept
    // from one that was overwritten.
    const auto roomNamed = [](const char* id, const char* number, const char* name) {
        RoomInfo r;
        r.id = QString::fromUtf8(id);
        r.number = QString::fromUtf8(number);
        r.name = QString::fromUtf8(name);
        r.usage = QStringLiteral("Lager");
        r.wall = QStringLiteral("Beton");
        r.area = 99;
        return r;
    };
    // The three rooms cover a name of its own, a blank name and a name that merely repeats the
    // number. "b-u 102" must also be found for the stamp "B-U102", so case and the blank may not
    // matter in the comparison.
    ProjectStructure structure(
        bookProject,
        {BuildingInfo(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("Haus B"),
                      {LevelInfo(QStringLiteral("l1"), QStringLiteral("UG"), QStringLiteral("Untergeschoss"),
                                 {roomNamed("r1", "B-U101", "Heizraum"), roomNamed("r2", "b-u 102", "  "),
                                  roomNamed("r3", "B-U103", "B-U103")})})});
    // The only stamp with a wall finish: room 2 changes to "Putz", while room 1 keeps "Beton".
    PlanRoomStamp painted = stamp(QStringLiteral("B-U102"), 8.0, QStringLiteral("Keller"));
    painted.wallFinish = QStringLiteral("Putz");
    const RoomBook book = bookOf({stamp(QStringLiteral("B-U101"), 20.0, QStringLiteral("Technik")), painted,
                                  stamp(QStringLiteral("B-U103"), 6.0, QStringLiteral("Abstellraum"))});

    EXPECT_EQ(ShellRoomBook::applyToStructure(structure, book), (RoomBookApplyCounts{0, 0, 0, 3, 0}));
    const QList<RoomInfo>& rooms = structure.buildings.first().levels.first().rooms;
    // Still three rooms: a number that was not recognised would have added a fourth.
    ASSERT_EQ(rooms.size(), 3);
    EXPECT_EQ(rooms[0].name, QStringLiteral("Heizraum"));
    EXPECT_EQ(rooms[0].area, 20.0);
    EXPECT_EQ(rooms[0].wall, QStringLiteral("Beton"));
    EXPECT_EQ(rooms[1].name, QStringLiteral("Keller"));
    EXPECT_EQ(rooms[1].wall, QStringLiteral("Putz"));
    EXPECT_EQ(rooms[1].usage, QStringLiteral("Lager"));
    EXPECT_EQ(rooms[2].name, QStringLiteral("Abstellraum"));
}

// The search keeps matching rows and sums only those; the apply button still writes every room.
TEST(ShellRoomBookTest, SearchLimitsRowsAndGroupSumsButNotWhatIsApplied)
{
    RoomBookShell shell;
    PlanRoomStamp kitchen = stamp(QStringLiteral("B-E001"), 12.5, QStringLiteral("Küche"));
    kitchen.floorFinish = QStringLiteral("Fliesen");
    shell.addRead(bookPlan(QStringLiteral("A-E"), QStringLiteral("Grundriss Erdgeschoss"),
                           QStringLiteral("Architektur"), QStringLiteral("Grundriss"),
                           shell.pdf(QStringLiteral("eg.pdf"))),
                  {kitchen, stamp(QStringLiteral("B-E002"), 20.0, QStringLiteral("Wohnen")),
                   stamp(QStringLiteral("B-O101"), 14.0, QStringLiteral("Kinderzimmer"))});

    QDialog* dialog = shell.openDialog();
    ASSERT_NE(dialog, nullptr);
    // The rooms come from one plan but are grouped by their numbers, E for EG and O1 for 1.OG. The
    // EG sum is 12.5 + 20 = 32.5, shown with a decimal comma.
    EXPECT_EQ(groupHeads(dialog), (QStringList{QStringLiteral("Haus B · EG · 2 Räume · 32,5 m²"),
                                               QStringLiteral("Haus B · 1.OG · 1 Räume · 14 m²")}));
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.foot")),
              QStringLiteral("Haus und Geschoss kommen aus der Raumnummer (B-U101 = Haus B, UG), sonst vom Plan."));

    // Matches "Küche": blanks around the term and case are ignored, and "ue" stands for "ü". The
    // rows are checked without waiting, so the filter has to work within setText().
    part<QLineEdit>(dialog, QStringLiteral("roomBook.search"))->setText(QStringLiteral(" KUECHE "));
    EXPECT_EQ(groupHeads(dialog), QStringList{QStringLiteral("Haus B · EG · 1 Räume · 12,5 m²")});
    // While a search is active, the foot line shows the number of hits in place of the hint about
    // room numbers.
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.foot")), QStringLiteral("1 Räume gefunden."));
    // The group's name is searched too.
    part<QLineEdit>(dialog, QStringLiteral("roomBook.search"))->setText(QStringLiteral("1.og"));
    EXPECT_EQ(groupHeads(dialog), QStringList{QStringLiteral("Haus B · 1.OG · 1 Räume · 14 m²")});
    part<QLineEdit>(dialog, QStringLiteral("roomBook.search"))->setText(QStringLiteral("Sauna"));
    EXPECT_TRUE(groupHeads(dialog).isEmpty());
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.empty")), QStringLiteral("Keine Räume zur Suche."));
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.foot")), QStringLiteral("0 Räume gefunden."));

    // The search for "Sauna" is still in place and shows no row, yet all three rooms are written,
    // with levels EG and 1.OG in one new house.
    part<QPushButton>(dialog, QStringLiteral("roomBook.apply"))->click();
    ASSERT_TRUE(settle([&] { return shell.snacks.size() == 1; }));
    EXPECT_EQ(shell.snacks.first().at(0).toString(),
              QStringLiteral("Projektstruktur: 3 Räume neu · 2 Geschosse neu · 1 Haus neu"));
    EXPECT_NE(shell.room(QStringLiteral("B-O101")), nullptr);
}

TEST(ShellRoomBookTest, WithoutStampsTheDialogPointsToPlanReading)
{
    RoomBookShell shell;
    // Added without a reading, so nothing is stored for it and the plan counts as unread.
    shell.state.plans.append(bookPlan(QStringLiteral("A-1"), QStringLiteral("Grundriss EG"),
                                      QStringLiteral("Architektur"), QStringLiteral("Grundriss"),
                                      shell.pdf(QStringLiteral("a1.pdf"))));
    QDialog* dialog = shell.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.summary")),
              QStringLiteral("0 Räume · 0 m² NGF aus 0 Plänen · 1 Pläne noch nicht auf Raumstempel gelesen („Pläne "
                             "lesen“)"));
    EXPECT_EQ(text(dialog, QStringLiteral("roomBook.empty")),
              QStringLiteral("Noch keine Raumstempel gelesen. Im Planmanager „Pläne lesen“ ausführen."));
    // With an empty book there is nothing to apply, so the button is locked.
    EXPECT_FALSE(part<QPushButton>(dialog, QStringLiteral("roomBook.apply"))->isEnabled());

    // A tap beside the dialog closes it.
    QTest::mouseClick(shell.window.windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
    // The click went to the native window, near its top left corner, so that Qt itself picks the
    // widget at that point, as with a real tap.
    EXPECT_TRUE(settle([&] { return shell.closed == 1; }));
}
