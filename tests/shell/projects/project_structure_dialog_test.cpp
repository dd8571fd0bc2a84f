/*
 * Exercises the dialog that edits a project's buildings, levels and rooms, along with its export
 * and import. A fixture opens it over a bare window for the first sample project, presses buttons
 * by object name, fills the small forms and answers the confirmations. Tests may also write to the
 * structure in the state directly, and then have to call rebuild() before the cards show it.
 * Changes appear in memory first and are then awaited in the workspace file, which is read again
 * on each poll. File dialogs are replaced by a service that gives a preset answer and notes what
 * it was asked.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/projects/project_structure_dialog.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// The buildings of the project as the workspace file holds them, or null before it is written.
QJsonArray storedBuildings(const QString& projectId)
{
    // Bytes that are no JSON give a null document, and its object is empty. The loop then has
    // nothing to go through and the result is an empty array, so callers can start polling before
    // the first save has finished.
    const QJsonObject workspace = QJsonDocument::fromJson(readFile(ZarnovaShellState::workspaceFile())).object();
    for (const QJsonValue& entry : workspace.value("projectStructures").toArray())
        if (entry.toObject().value("projectId").toString() == projectId)
            return entry.toObject().value("buildings").toArray();
    return {};
}

// Flattens the whole tree into one text, so a test can search for an id without knowing at which
// level it would be.
QString storedText(const QString& projectId)
{
    return QString::fromUtf8(QJsonDocument(storedBuildings(projectId)).toJson(QJsonDocument::Compact));
}

RoomInfo room(const QString& id, const QString& number, const QString& name)
{
    RoomInfo r;
    r.id = id;
    r.number = number;
    r.name = name;
    return r;
}

// Answers save and open dialogs with the path given (none: cancelled) and keeps the titles.
class AnsweredFiles : public FileDialogService {
public:
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        // Save requests are noted with the proposed file name and open requests with their
        // extensions, such as "title | csv,xlsx". Both go into one list in the order in which they
        // were asked.
        requests << request.title + " | " + request.fileName;
        return answer;
    }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        requests << request.title + " | " + request.allowedExtensions.join(",");
        return answer;
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }
    // Starts without a value, which stands for a cancelled dialog. Tests change it between two
    // button presses, and the next request takes the new value.
    std::optional<QString> answer;
    QStringList requests;
};

struct InstalledFiles {
    // Both members are initialised before the constructor body runs, so `previous` still gets the
    // former service. The destructor puts it back, also when a failed ASSERT ends the test early.
    std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
    std::shared_ptr<AnsweredFiles> files = std::make_shared<AnsweredFiles>();
    InstalledFiles() { FileDialogService::setInstance(files); }
    ~InstalledFiles() { FileDialogService::setInstance(previous); }
};

// A shell state over a window that stands in for the main window, with the structure dialog of
// its first project open.
struct StructureDialog {
    // The state comes first so that it is destroyed last, after the window and the structure
    // dialog below it, which was given a reference to the state. The guarded pointer turns null by
    // itself when the dialog is deleted.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    QPointer<ProjectStructureDialog> dialog;
    QString projectId;

    StructureDialog()
    {
        state.projects = WorkspaceModels::sampleProjects();
        projectId = state.projects.first().id;
        state.activeProjectId = projectId;
        window.resize(1200, 900);
        window.show();
        ShellProjects::showProjectStructureDialog(state, projectId, &window);
        dialog = window.findChild<ProjectStructureDialog*>();
    }
    // Gives the structure held by the state, not a copy. Assigning to its buildings changes what
    // the dialog works on, though existing cards stay as they are until rebuild().
    ProjectStructure& structure() { return state.structureFor(projectId); }

    // Returns null when no widget has that name, which tests use to show that a card is gone.
    // press() does not check for this, so the button has to exist.
    template <class T> T* find(const QString& name) { return dialog->findChild<T*>(name); }
    // A dialog over this one that is still shown (a closed one waits for its deletion).
    template <class T> T* shown(const QString& name)
    {
        for (T* child : dialog->findChildren<T*>(name))
            if (child->isVisible())
                return child;
        return nullptr;
    }
    QDialog* form()
    {
        for (auto* shown : dialog->findChildren<StructureFormDialog*>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
    QMessageBox* confirmation()
    {
        for (auto* shown : dialog->findChildren<QMessageBox*>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
    // The click is handled before this returns. Tests can therefore look for a form or a message
    // on the very next line and need to wait just for work that finishes later, such as saving.
    void press(const QString& name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // Chooses "edit" or "delete" in an entry's menu.
    void choose(const QString& entry, const QString& what)
    {
        // Triggers the action without opening the menu on screen, and finds it by its data, so the
        // visible wording may change. The menu button is named after the entry:
        // "structure.room.r1" leads to "structure.room.r1.menu".
        auto* button = find<QToolButton>(entry + ".menu");
        ASSERT_TRUE(button && button->menu()) << entry.toStdString();
        for (QAction* action : button->menu()->actions())
            if (action->data().toString() == what)
                action->trigger();
    }
    // Fills the open form and presses its main button; true when the form closed.
    bool fill(const QStringList& values)
    {
        QPointer<QDialog> shown = form();
        if (!shown)
            return false;
        // Values go to the fields by position. A shorter list leaves the remaining fields
        // untouched: two values for a room set number and name but not the usage.
        for (int i = 0; i < values.size(); ++i)
            shown->findChild<QLineEdit*>(QStringLiteral("structure.field.") + QString::number(i))
                ->setText(values.at(i));
        QTest::mouseClick(shown->findChild<QPushButton*>("structure.form.accept"), Qt::LeftButton);
        // Lets pending events run, so that a form which has been accepted is really closed or
        // deleted before the result is read. A form that refused its input is still visible, and
        // the result is false.
        QCoreApplication::processEvents();
        return !shown || !shown->isVisible();
    }
    // Waits until the workspace file shows `wanted` for the project's buildings.
    bool stored(const std::function<bool(const QJsonArray&)>& wanted)
    {
        return settle([&] { return wanted(storedBuildings(projectId)); });
    }
};

} // namespace

TEST(ProjectStructureDialogTest, NamePromptSplitsCodeAndNameAtTheFirstDot)
{
    struct Case {
        const char* answer;
        const char* code;
        const char* name;
    };
    // The text is split at the first dot and both sides are trimmed, so "A · B · C" gives "A" and
    // "B · C", while the double blank inside "Haus  C" stays. Without a dot the whole text serves
    // as code and name. A leading dot leaves the code empty.
    const Case cases[] = {
        {"B · Haus B", "B", "Haus B"}, {"Turm", "Turm", "Turm"},
        {"A · B · C", "A", "B · C"},   {"  C ·  Haus  C · Nord ", "C", "Haus  C · Nord"},
        {"·Nur Name", "", "Nur Name"},
    };
    for (const Case& c : cases) {
        const auto [code, name] = ProjectStructureDialog::splitCodeName(QString::fromUtf8(c.answer));
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.answer;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.answer;
    }
}

TEST(ProjectStructureDialogTest, AddedBuildingsAndLevelsAreInTheWorkspaceAtOnce)
{
    freshStart();
    StructureDialog d;
    ASSERT_TRUE(d.dialog);
    EXPECT_EQ(d.dialog->windowTitle(), d.state.projects.first().number + " · Projektstruktur");
    ASSERT_TRUE(d.find<QLabel>("structure.empty"));
    EXPECT_TRUE(d.find<QLabel>("structure.empty")->isVisible());

    // Cancel and a blank answer change nothing.
    d.press("structure.addBuilding");
    ASSERT_TRUE(d.form());
    QTest::mouseClick(d.form()->findChild<QPushButton*>("structure.form.cancel"), Qt::LeftButton);
    d.press("structure.addBuilding");
    // A blank answer closes the form just as a cancel does, hence the true result, but adds no
    // building. The room form behaves differently and stays open on a missing name.
    EXPECT_TRUE(d.fill({"   "}));
    EXPECT_TRUE(d.structure().buildings.isEmpty());

    d.press("structure.addBuilding");
    ASSERT_TRUE(d.fill({QString::fromUtf8("B · Haus B")}));
    ASSERT_EQ(d.structure().buildings.size(), 1);
    // A copy, so id and texts remain usable while later steps add levels to the building in the
    // state.
    const BuildingInfo b = d.structure().buildings.first();
    EXPECT_TRUE(b.id.startsWith("building-"));
    EXPECT_EQ(b.code, "B");
    EXPECT_EQ(b.name, "Haus B");
    // The file is written after the form has closed, so it is polled. Comparing the id shows that
    // the stored building is the one in memory and not a second one with the same name.
    ASSERT_TRUE(d.stored([&](const QJsonArray& stored) {
        return stored.size() == 1 && stored.at(0)["id"] == b.id && stored.at(0)["name"] == "Haus B";
    }));
    // The card list replaced the empty texts, the new card expanded.
    auto* label = d.find<QLabel>("structure.building." + b.id + ".label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromUtf8("B · Haus B"));
    // The button for adding levels is part of the expanded card. isVisibleTo asks whether it would
    // be shown along with the dialog, so nothing but a collapsed or hidden parent in between makes
    // it false.
    EXPECT_TRUE(d.find<QWidget>("structure.building." + b.id + ".addLevel")->isVisibleTo(d.dialog));

    // The button is looked up by name on each pass, because adding a level can replace the cards
    // and with them the button. The second answer has two dots and must give the code "OG" and the
    // name "Obergeschoss · Nord".
    for (const char* answer : {"EG · Erdgeschoss", "OG · Obergeschoss · Nord"}) {
        d.press("structure.building." + b.id + ".addLevel");
        ASSERT_TRUE(d.fill({QString::fromUtf8(answer)}));
    }
    const QList<LevelInfo> levels = d.structure().buildings.first().levels;
    ASSERT_EQ(levels.size(), 2);
    // Two levels added in quick succession must still get different ids, since ids are used to
    // name the cards and to find entries again.
    EXPECT_NE(levels.at(0).id, levels.at(1).id);
    EXPECT_EQ(levels.at(1).name, QString::fromUtf8("Obergeschoss · Nord"));
    ASSERT_TRUE(d.stored([&](const QJsonArray& stored) {
        const QJsonArray saved = stored.at(0)["levels"].toArray();
        return saved.size() == 2 && saved.at(1)["id"] == levels.at(1).id && saved.at(1)["code"] == "OG";
    }));
}

TEST(ProjectStructureDialogTest, RoomNeedsNumberAndNameAndEditsKeepIdsAndChildren)
{
    freshStart();
    StructureDialog d;
    // Set directly with short, known ids, so the widget names can be written out below. The dialog
    // was opened before this, and without rebuild() there would be no card for l1 to press.
    d.structure().buildings = {BuildingInfo("b1", "A", "Haus A", {LevelInfo("l1", "EG", "Erdgeschoss")})};
    d.dialog->rebuild();

    d.press("structure.level.l1.addRoom");
    QDialog* room = d.form();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->windowTitle(), QString::fromUtf8("Raum hinzufügen"));
    EXPECT_FALSE(d.fill({"B-2.14", "  "})); // a number without a name keeps the form open
    EXPECT_TRUE(d.structure().buildings.first().levels.first().rooms.isEmpty());
    // Fills the same form that was just refused. Blanks around all three values are cut off before
    // the room is stored.
    ASSERT_TRUE(d.fill({" B-2.14 ", " Klassenzimmer ", " Unterricht "}));
    // value(0) gives an empty room if none was added, so a failure shows up in the expectations
    // below instead of as an access outside the list.
    const RoomInfo added = d.structure().buildings.first().levels.first().rooms.value(0);
    EXPECT_TRUE(added.id.startsWith("room-"));
    EXPECT_EQ(QStringList({added.number, added.name, added.usage}),
              QStringList({"B-2.14", "Klassenzimmer", "Unterricht"}));
    ASSERT_TRUE(d.stored([&](const QJsonArray& s) { return s.at(0)["levels"][0]["rooms"][0]["id"] == added.id; }));

    // Editing the building: prefilled, an empty name refused, then the new texts with the same id
    // and its level.
    d.choose("structure.building.b1", "edit");
    QDialog* edit = d.form();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->findChild<QLineEdit*>("structure.field.0")->text(), "A");
    EXPECT_EQ(edit->findChild<QLineEdit*>("structure.field.1")->text(), "Haus A");
    // The code is present but the name is empty, and the form stays open. The next call then
    // overwrites both fields and is accepted.
    EXPECT_FALSE(d.fill({"A", ""}));
    ASSERT_TRUE(d.fill({" A1 ", " Schulhaus "}));
    const BuildingInfo b = d.structure().buildings.first();
    EXPECT_EQ(QStringList({b.id, b.code, b.name}), QStringList({"b1", "A1", "Schulhaus"}));
    // Editing replaces the texts within the existing building. If a new building were put in its
    // place, the level and the room added above would be lost.
    EXPECT_EQ(b.levels.first().rooms.size(), 1);
    ASSERT_TRUE(d.stored([](const QJsonArray& s) {
        return s.at(0)["name"] == "Schulhaus" && s.at(0)["levels"][0]["rooms"].toArray().size() == 1;
    }));

    d.choose("structure.room." + added.id, "edit");
    // The usage may be empty, unlike number and name, and an empty field clears the earlier
    // "Unterricht" instead of keeping it.
    ASSERT_TRUE(d.fill({"B-2.15", "Gruppenraum", ""}));
    const RoomInfo edited = d.structure().buildings.first().levels.first().rooms.value(0);
    EXPECT_EQ(QStringList({edited.id, edited.number, edited.name, edited.usage}),
              QStringList({added.id, "B-2.15", "Gruppenraum", ""}));
    EXPECT_EQ(d.find<QLabel>("structure.room." + added.id + ".label")->text(),
              QString::fromUtf8("B-2.15 · Gruppenraum"));
}

TEST(ProjectStructureDialogTest, DeletingNamesWhatGoesAlongAndSavesAtOnce)
{
    freshStart();
    StructureDialog d;
    const RoomInfo r = room("r1", "1.01", "Flur");
    // Provides each kind of question: b1 and l1 have something below them, b2 and l2 have nothing,
    // and r1 is a room, which cannot contain anything.
    d.structure().buildings = {
        BuildingInfo("b1", "A", "Haus A", {LevelInfo("l1", "EG", "Erdgeschoss", {r}), LevelInfo("l2", "OG", "Oben")}),
        BuildingInfo("b2", "B", "Haus B")};
    d.dialog->rebuild();

    struct Case {
        QString entry;
        QString title;
        QString text;
    };
    // An entry with children is announced with their number, one without gets a plain question.
    // For b1 this counts its 2 levels and not the room in l1; for l1 it counts 1 room. Buildings
    // and levels are written as "A - Haus A", the room as "1.01 · Flur".
    const Case questions[] = {
        {"structure.building.b1", QString::fromUtf8("Haus / Objekt löschen?"),
         QString::fromUtf8("A - Haus A enthält 2 Geschoss(e). Beim Löschen werden auch alle darunterliegenden Räume "
                           "gelöscht.\n\nWirklich fortfahren?")},
        {"structure.building.b2", QString::fromUtf8("Haus / Objekt löschen?"),
         QString::fromUtf8("Soll B - Haus B wirklich gelöscht werden?")},
        {"structure.level.l1", QString::fromUtf8("Geschoss löschen?"),
         QString::fromUtf8("EG - Erdgeschoss enthält 1 Raum/Räume. Beim Löschen werden diese ebenfalls gelöscht.\n\n"
                           "Wirklich fortfahren?")},
        {"structure.level.l2", QString::fromUtf8("Geschoss löschen?"),
         QString::fromUtf8("Soll OG - Oben wirklich gelöscht werden?")},
        {"structure.room.r1", QString::fromUtf8("Raum löschen?"),
         QString::fromUtf8("Soll der Raum „1.01 · Flur“ wirklich gelöscht werden?\n\nDiese Aktion kann nicht "
                           "rückgängig gemacht werden.")},
    };
    // Each question, answered with "Abbrechen": nothing goes.
    for (const Case& c : questions) {
        d.choose(c.entry, "delete");
        QMessageBox* box = d.confirmation();
        ASSERT_TRUE(box) << c.entry.toStdString();
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), c.text);
        QTest::mouseClick(box->findChild<QPushButton*>("structure.confirm.cancel"), Qt::LeftButton);
        // Closes the answered box for good before the next pass. confirmation() takes the first
        // visible message box and could otherwise return the old one.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(d.structure().buildings.size(), 2);
    EXPECT_EQ(d.structure().buildings.first().levels.size(), 2);

    d.choose("structure.building.b1", "delete");
    // Memory and cards are checked straight after the click, without a wait; just the file is
    // polled. Level and room have to vanish together with their building.
    QTest::mouseClick(d.confirmation()->findChild<QPushButton*>("structure.confirm.delete"), Qt::LeftButton);
    ASSERT_EQ(d.structure().buildings.size(), 1);
    EXPECT_EQ(d.structure().buildings.first().id, "b2");
    EXPECT_FALSE(d.find<QWidget>("structure.level.l1"));
    ASSERT_TRUE(d.stored([](const QJsonArray& s) { return s.size() == 1 && s.at(0)["id"] == "b2"; }));
    // Searches the whole stored text, as the room was two levels below the deleted building and
    // could have been left behind in some other place. The wait above makes sure the new file is
    // being read.
    EXPECT_FALSE(storedText(d.projectId).contains("r1"));
}

TEST(ProjectStructureDialogTest, CardButtonOpensTheDialogAndFertigSaves)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    state.setActiveModule(1);
    // The project cards belong to the page of this module, so the button can be searched for once
    // the page is shown.
    ASSERT_TRUE(settle([&] { return window.shownModule() == 1; }));
    const int structures = state.projectStructures.size();

    auto* button = window.find<QPushButton>("project.card.project-demo.structure");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Struktur");
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<ProjectStructureDialog> dialog = window.app.window()->findChild<ProjectStructureDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The project had no structure: it has one now, and the dialog's steps add no second one.
    const int after = state.projectStructures.size();
    EXPECT_EQ(after, structures + 1);
    // Added behind the dialog's back, without any button that saves. After this the test does
    // nothing but press "structure.done", so finding b-late in the file shows that this button
    // saves the structure.
    state.structureFor("project-demo").buildings.append(BuildingInfo("b-late", "Z", "Zusatz"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("structure.done"), Qt::LeftButton);
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(state.projectStructures.size(), after);
    ASSERT_TRUE(settle([] { return storedText("project-demo").contains("b-late"); }));
}

TEST(ProjectStructureDialogTest, ExportsSayWhereTheFileWentOrWhyItFailed)
{
    const QString appData = freshStart();
    // Set up before the structure dialog and therefore removed after it, so the dialog does not
    // reach the real file service at any time in the test.
    InstalledFiles dialogs;
    StructureDialog d;
    QSignalSpy snacks(&d.state, &ZarnovaShellState::snackMessage);
    // A spreadsheet program would take a cell that begins with "=" for a formula. The export has
    // to put an apostrophe in front, so that "=X" is written as "'=X" and remains text.
    const RoomInfo r = room("r1", "1.01", "=X");
    d.structure().buildings = {BuildingInfo("b1", "A", "Haus A", {LevelInfo("l1", "EG", "Erdgeschoss", {r})})};

    struct Case {
        const char* button;
        QString file;
        QString snack;
        QByteArray start;
    };
    // The first bytes tell the formats apart. The CSV starts with the UTF-8 byte order mark, by
    // which Excel recognises the encoding, followed by the quoted first column title. An XLSX file
    // is a ZIP archive and so starts with "PK".
    const Case cases[] = {
        {"structure.exportCsv", appData + "/liste.csv", "Excel-Export gespeichert: ", "\xEF\xBB\xBF\"Projekt-ID\";"},
        {"structure.exportXlsx", appData + "/liste.xlsx", "XLSX-Export gespeichert: ", "PK"},
    };
    for (const Case& c : cases) {
        snacks.clear();
        dialogs.files->answer = c.file;
        d.press(c.button);
        ASSERT_EQ(snacks.size(), 1) << c.button;
        EXPECT_EQ(snacks.first().first().toString(), c.snack + QDir::toNativeSeparators(c.file));
        EXPECT_TRUE(readFile(c.file).startsWith(c.start)) << c.button;
    }
    EXPECT_TRUE(readFile(appData + "/liste.csv").contains("\"'=X\""));
    // The list holds the CSV request first and the XLSX request second, in the order of the cases.
    // What follows the bar is the file name proposed to the user.
    EXPECT_TRUE(dialogs.files->requests.value(0).startsWith("ZARNOVA Projektstruktur exportieren | ZARNOVA_"));
    EXPECT_TRUE(dialogs.files->requests.value(1).endsWith("_Raumliste.xlsx"));

    // A cancelled dialog says nothing; a file that cannot be written says why and never "gespeichert".
    snacks.clear();
    dialogs.files->answer = std::nullopt;
    d.press("structure.exportCsv");
    EXPECT_TRUE(snacks.isEmpty());
    // The folder does not exist, so the file cannot be opened for writing. The export must report
    // this and not create the folder on its own.
    dialogs.files->answer = appData + "/missing-folder/liste.csv";
    d.press("structure.exportCsv");
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks.first().first().toString().startsWith("Export fehlgeschlagen: "));
    EXPECT_FALSE(QFileInfo::exists(appData + "/missing-folder/liste.csv"));
}

TEST(ProjectStructureDialogTest, ImportConfirmsTheCountsMergesAndSaves)
{
    const QString appData = freshStart();
    InstalledFiles dialogs;
    StructureDialog d;
    QSignalSpy snacks(&d.state, &ZarnovaShellState::snackMessage);
    const RoomInfo r = room("r1", "1.01", "Flur");
    d.structure().buildings = {
        BuildingInfo("b1", "A", "Haus A", {LevelInfo("l1", "EG", "Erdgeschoss", {r}), LevelInfo("l2", "OG", "Oben")})};
    const QString file = appData + "/runde.xlsx";
    // The same answer serves twice: the export writes to this path and both imports read from it.
    // The file therefore carries the ids b1, l1, l2 and r1, by which the import finds the existing
    // entries.
    dialogs.files->answer = file;
    d.press("structure.exportXlsx");
    ASSERT_TRUE(QFileInfo::exists(file));

    // Changed after the export: the import brings the room's name back under its id and keeps
    // the building added since.
    d.structure().buildings.first().levels.first().rooms.first().name = "Gang";
    d.structure().buildings.append(BuildingInfo("b2", "B", "Haus B"));
    d.dialog->rebuild();
    d.press("structure.import");
    EXPECT_EQ(dialogs.files->requests.last(), "ZARNOVA Projektstruktur importieren | csv,xlsx");
    QDialog* confirm = nullptr;
    // The file is read before the confirmation appears, so the dialog is awaited. The lambda
    // stores the pointer while testing it, which makes it available after the wait.
    ASSERT_TRUE(settle([&] { return (confirm = d.shown<QDialog>("structure.importConfirm")) != nullptr; }));
    // The numbers describe the file and not the project: it says 1 building although the project
    // has 2 by now, because b2 was added after the export.
    EXPECT_EQ(confirm->findChild<QLabel*>("structure.importCounts")->text(),
              QString::fromUtf8("1 Häuser / Objekte · 2 Geschosse · 1 Räume erkannt."));

    // "Abbrechen" changes nothing.
    QTest::mouseClick(confirm->findChild<QPushButton*>("structure.importConfirm.cancel"), Qt::LeftButton);
    EXPECT_EQ(d.structure().buildings.first().levels.first().rooms.first().name, "Gang");

    d.press("structure.import");
    // The pointer has to be fetched again, as the second import opens a new confirmation. The
    // cancelled one may still exist, and shown() skips it because it is hidden.
    ASSERT_TRUE(settle([&] { return (confirm = d.shown<QDialog>("structure.importConfirm")) != nullptr; }));
    // Drops the message left by the export, so the last message checked below comes from the
    // import.
    snacks.clear();
    QTest::mouseClick(confirm->findChild<QPushButton*>("structure.importConfirm.accept"), Qt::LeftButton);
    const ProjectStructure& s = d.structure();
    // Merging by id updates b1 and keeps b2, which gives 2 buildings. Had b1 been appended
    // instead, there would be 3, and entries merged without matching their ids would double the
    // levels or the room.
    ASSERT_EQ(s.buildings.size(), 2);
    EXPECT_EQ(s.buildings.first().levels.size(), 2);
    EXPECT_EQ(s.buildings.first().levels.first().rooms.size(), 1);
    EXPECT_EQ(s.buildings.first().levels.first().rooms.first().name, "Flur");
    EXPECT_EQ(d.find<QLabel>("structure.room.r1.label")->text(), QString::fromUtf8("1.01 · Flur"));
    ASSERT_TRUE(d.stored([](const QJsonArray& stored) {
        return stored.size() == 2 && stored.at(0)["levels"][0]["rooms"][0]["name"] == "Flur";
    }));
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks.last().first().toString(), "XLSX-Projektstruktur erfolgreich importiert.");
}

TEST(ProjectStructureDialogTest, ImportFailuresShowTheirReasonAndChangeNothing)
{
    const QString appData = freshStart();
    InstalledFiles dialogs;
    StructureDialog d;
    d.structure().buildings = {BuildingInfo("b1", "A", "Haus A")};
    const QByteArray header = "Haus-ID;Haus / Objekt;Hausname;Geschoss-ID;Geschoss;Geschossname;Raum-ID;Raumnummer;"
                              "Raumname;Nutzung";
    // Each case fails at a later stage. The first has a header and no rows. The second lacks a
    // required column, with a data row of 9 fields to match the 9 titles that remain. The third
    // has all columns, but its row holds nothing except empty fields. The header is copied before
    // replace(), which changes the array it is called on.
    const std::pair<QByteArray, QString> cases[] = {
        {header, QString::fromUtf8("Die Datei enthält keine Datenzeilen.")},
        {QByteArray(header).replace("Raum-ID;", "") + "\r\nb9;C;Haus C;;;;;;",
         QString::fromUtf8("Spalte „Raum-ID“ fehlt.")},
        {header + "\r\n;;;", QString::fromUtf8("Keine importierbaren Zeilen gefunden.")},
    };
    for (const auto& [bytes, reason] : cases) {
        const QString file = appData + "/kaputt.csv";
        writeFile(file, bytes);
        dialogs.files->answer = file;
        d.press("structure.import");
        QMessageBox* box = nullptr;
        ASSERT_TRUE(settle([&] { return (box = d.shown<QMessageBox>("structure.importFailure")) != nullptr; }));
        EXPECT_EQ(box->windowTitle(), "Import nicht möglich");
        EXPECT_EQ(box->text(), QString::fromUtf8("Die Projektstruktur konnte nicht importiert werden.\n\n") + reason);
        // A failed import must stop before the question: offering to import after an error could
        // merge a part of the file.
        EXPECT_FALSE(d.shown<QDialog>("structure.importConfirm"));
        QTest::mouseClick(box->findChild<QPushButton*>("structure.importFailure.ok"), Qt::LeftButton);
        // The loop goes on once the box has closed. Otherwise the next pass could find this box
        // and compare its text with the wrong reason.
        ASSERT_TRUE(settle([&] { return !d.shown<QMessageBox>("structure.importFailure"); }));
    }
    // Building b9 from the second case must not appear, although its row was readable: a missing
    // column refuses the whole file and not just the affected entries.
    ASSERT_EQ(d.structure().buildings.size(), 1);
    EXPECT_TRUE(d.structure().buildings.first().levels.isEmpty());
}
