/*
 * Drives the dialogs for creating and editing a project through their widgets and compares the
 * outcome in three places: the state in memory, the database rows and the workspace file. Most
 * tests build a small fixture with sample projects and a bare window, open a dialog, type or
 * choose values, press the main button and wait for the dialog to close. One test uses the full
 * main window instead. An edit that is meant to succeed needs the workspace saved beforehand,
 * because a profile is stored against an existing project row. File picks are answered by a
 * substitute service that is installed for one scope and taken out again at its end.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/dialog_parts.h"
#include "shell/projects/project_dialogs.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/platform/file_dialog_service.h"
#include "core/training/training_project_seeder.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace DialogParts;
using namespace ShellTest;

namespace {

// Uses the shared connection of the application's database object, so the queries below see the
// tables that the dialogs write to.
ZarnConnection& db()
{
    return ZarnDatabase::instance().database();
}

// Answers every file pick with the next path given.
class PickedFile : public FileDialogService {
public:
    // The service in use is remembered at construction, which has to happen before setInstance
    // puts this object in its place. Asked later, instance() would return this object, and the old
    // service could not be restored.
    explicit PickedFile(QString path) : m_path(std::move(path)) { m_previous = instance(); }
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        // Titles are kept in the order of the requests, so a test can check both the wording and
        // that exactly one pick was asked for.
        titles << request.title;
        return m_path;
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }
    std::shared_ptr<FileDialogService> previous() const { return m_previous; }
    QStringList titles;

private:
    QString m_path;
    std::shared_ptr<FileDialogService> m_previous;
};

// Swaps the file service for the length of a scope. The picker is built in the initializer list,
// while the old service is still installed, and set in the body. Because the destructor restores
// the old one, a test that leaves early through a failed ASSERT does not leave its picker behind
// for the next test.
struct InstalledPicker {
    std::shared_ptr<PickedFile> picker;
    explicit InstalledPicker(const QString& path) : picker(std::make_shared<PickedFile>(path))
    {
        FileDialogService::setInstance(picker);
    }
    ~InstalledPicker() { FileDialogService::setInstance(picker->previous()); }
};

// A hidden label counts as no error, whatever text it still holds. This also means the dialog
// itself has to be on screen, as a label in a closed dialog is not visible either.
QString errorLine(QDialog* dialog)
{
    auto* error = part<QLabel>(dialog, "project.error");
    return error->isVisible() ? error->text() : QString();
}

QString standardLine(QDialog* dialog)
{
    return part<QLineEdit>(dialog, "project.standard")->text();
}

// Reads the table directly instead of asking the state, so a comparison shows what was stored and
// not merely what is held in memory.
ZarnRow profileRow(const QString& projectId)
{
    return db()
        .rawQuery(QStringLiteral("SELECT * FROM project_standard_profiles WHERE project_id = ?"), {projectId})
        .value(0);
}

ZarnRow projectRow(const QString& projectId)
{
    return db().rawQuery(QStringLiteral("SELECT * FROM projects WHERE id = ?"), {projectId}).value(0);
}

// The values come back in the order of `columns`, so one expected list can be compared with rows
// whose column names differ, such as country_profile in one table and country_code in the other.
QStringList texts(const ZarnRow& row, const QStringList& columns)
{
    QStringList values;
    for (const QString& column : columns)
        values << row.text(column);
    return values;
}

// A shell state over a window that stands in for the main window.
struct Dialogs {
    // The order of these members matters, since they are destroyed in reverse: first the spy, then
    // the window with the dialogs that are its children, and last the state those dialogs were
    // given. With the state declared after the window, it would be gone while dialogs still exist.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};

    Dialogs()
    {
        state.projects = WorkspaceModels::sampleProjects();
        state.activeProjectId = state.projects.first().id;
        window.resize(1200, 900);
        window.show();
    }
    // The project rows must exist before a profile can be stored for them.
    void saveFirst()
    {
        bool saved = false;
        // The save reports back through a callback, so the flag is polled until it turns true. A
        // failed ASSERT here ends this helper and marks the test as failed, but the calling test
        // goes on with its next line.
        state.saveWorkspace([&] { saved = true; });
        ASSERT_TRUE(settle([&] { return saved; }));
    }
    QDialog* shown()
    {
        // A test may open a second dialog after rejecting the first, and the closed one can still
        // be a child of the window. Checking visibility picks the one in use; null means that none
        // is open.
        for (auto* dialog : window.findChildren<ProjectDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    QDialog* create()
    {
        ShellProjects::showCreateProjectDialog(state, &window);
        return shown();
    }
    QDialog* edit(const QString& id)
    {
        ShellProjects::showEditProjectDialog(state, id, &window);
        return shown();
    }
    // Returns a reference into the state's list, so tests can change a project in place. It must
    // not be kept across anything that adds, removes or replaces projects; the tests look the
    // project up again after a submit. An unknown id throws, which fails the test instead of
    // letting it work on a made-up project.
    ProjectInfo& project(const QString& id)
    {
        for (ProjectInfo& p : state.projects)
            if (p.id == id)
                return p;
        throw std::runtime_error("no such project");
    }
    // Presses the main button and waits until the dialog has closed (or shows an error).
    bool submit(QDialog* dialog, const char* button)
    {
        // The dialog may be deleted once it closes, so the raw pointer cannot be asked afterwards.
        // A null guard and a hidden dialog both count as closed. With an error the dialog stays
        // visible, the condition is not met, and callers treat the result as a failed submit.
        QPointer<QDialog> guard(dialog);
        press(dialog, button);
        return settle([&] { return !guard || !guard->isVisible(); });
    }
};

} // namespace

TEST(ProjectDialogsTest, CountryGivesItsStandardLine)
{
    freshStart();
    Dialogs d;
    QDialog* dialog = d.create();
    ASSERT_NE(dialog, nullptr);
    // The line joins classification, library, exchange format and currency, in that order.
    // Liechtenstein has an entry of its own but the same values as Switzerland. All cases run in
    // one dialog, so the line has to follow each new choice and not just the first.
    const std::pair<const char*, const char*> cases[] = {
        {"Österreich · ÖNORM", "OENORM_B1801 · LB · A2063 · EUR"},
        {"Deutschland · DIN / GAEB", "DIN_276 · STLB_BAU · GAEB_DA_XML_3_3 · EUR"},
        {"Schweiz · BKP / NPK", "BKP · NPK · CRBX_IFA18 · CHF"},
        {"Liechtenstein · BKP / NPK", "BKP · NPK · CRBX_IFA18 · CHF"},
    };
    for (const auto& [label, line] : cases) {
        choose(dialog, "project.country", QString::fromUtf8(label));
        EXPECT_EQ(standardLine(dialog), QString::fromUtf8(line)) << label;
    }
}

TEST(ProjectDialogsTest, CreateStartsWithTheLastOwnProjectsCountry)
{
    freshStart();
    auto withCountry = [](const QString& id, const QString& country) {
        ProjectInfo p;
        p.id = id;
        p.number = id;
        p.countryProfile = country;
        return p;
    };
    const QString training = TrainingProjectSeeder::projectId();
    // With no projects the dialog starts with Austria. For DE then CH the last one, CH, decides.
    // When the CH project carries the training id it is passed over and DE before it counts. A
    // code without an entry in the list, XX, leads back to Austria.
    struct Case {
        QList<ProjectInfo> projects;
        QString label;
    } cases[] = {
        {{}, QStringLiteral("Österreich · ÖNORM")},
        {{withCountry("a", "DE"), withCountry("b", "CH")}, QStringLiteral("Schweiz · BKP / NPK")},
        {{withCountry("a", "DE"), withCountry(training, "CH")}, QStringLiteral("Deutschland · DIN / GAEB")},
        {{withCountry("a", "XX")}, QStringLiteral("Österreich · ÖNORM")},
    };
    for (const Case& c : cases) {
        Dialogs d;
        // The list is replaced before the dialog opens, because the preselected country is read
        // off right after opening, with no further input.
        d.state.projects = c.projects;
        QDialog* dialog = d.create();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(part<QComboBox>(dialog, "project.country")->currentText(), c.label);
        EXPECT_EQ(part<QComboBox>(dialog, "project.phase")->currentText(), "Planung");
        EXPECT_EQ(part<QLineEdit>(dialog, "project.manager")->text(), d.state.userName());
        dialog->reject();
    }
}

TEST(ProjectDialogsTest, RequiredFieldsAndTakenNumbersKeepTheDialogOpen)
{
    freshStart();
    Dialogs d;
    const QList<ProjectInfo> before = d.state.projects;
    QDialog* dialog = d.create();
    ASSERT_NE(dialog, nullptr);
    // The name is filled in and the number holds two blanks, so the error shows that blanks count
    // as an empty number.
    type(dialog, "project.number", QStringLiteral("  "));
    type(dialog, "project.name", QStringLiteral("Halle"));
    press(dialog, "project.create");
    EXPECT_EQ(errorLine(dialog), "Projektnummer und Projektname sind Pflichtfelder.");

    // Blanks and letter case do not make a number new; the next try (Return in a field) replaces
    // the error.
    type(dialog, "project.number", QStringLiteral(" p-2026-002 "));
    QTest::keyClick(part<QLineEdit>(dialog, "project.number"), Qt::Key_Return);
    settle([] { return true; });
    EXPECT_EQ(errorLine(dialog), "Diese Projektnummer ist bereits vorhanden.");
    EXPECT_TRUE(dialog->isVisible());
    // Neither refused attempt may leave a trace. Nothing in this test has asked for a save yet, so
    // the absence of the workspace file shows that the refusals came before the saving step.
    EXPECT_EQ(d.state.projects.size(), before.size());
    EXPECT_EQ(d.state.activeProjectId, before.first().id);
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));
    EXPECT_TRUE(d.snacks.isEmpty());

    // Editing: the own number passes, another project's number in other letters does not.
    dialog->reject();
    QDialog* edit = d.edit(QStringLiteral("project-demo"));
    ASSERT_NE(edit, nullptr);
    type(edit, "project.number", QStringLiteral("p-2026-001"));
    press(edit, "project.save");
    EXPECT_EQ(errorLine(edit), "Diese Projektnummer ist bereits vorhanden.");
    // After the refusal the project still has its old number: the check for taken numbers runs
    // before the typed values reach the state.
    EXPECT_EQ(d.project("project-demo").number, "P-2026-002");
    // Needed for the submit that follows, which passes the number check and goes on to store the
    // profile. The refused attempts above got by without it.
    d.saveFirst();
    type(edit, "project.number", QStringLiteral("P-2026-002"));
    EXPECT_TRUE(d.submit(edit, "project.save"));
    EXPECT_EQ(d.project("project-demo").number, "P-2026-002");
}

TEST(ProjectDialogsTest, CreatedProjectIsActiveOnTheDashboardAndStored)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    state.setActiveModule(1);
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    // The window brings its own projects, so the test compares with this count instead of assuming
    // a fixed number.
    const qsizetype before = state.projects.size();

    ShellProjects::showCreateProjectDialog(state, window.shell->modulePage());
    // The dialog is opened with the module page as parent but searched for from the main window
    // down, which finds it at whatever depth it was attached.
    QDialog* dialog = window.app.window()->findChild<ProjectDialog*>();
    ASSERT_NE(dialog, nullptr);
    QPointer<QDialog> guard(dialog);
    // The blanks around number, name and location must be cut off before storing: " P-9 " has to
    // arrive as "P-9" in the list, in the message and in the file.
    type(dialog, "project.number", QStringLiteral(" P-9 "));
    type(dialog, "project.name", QStringLiteral(" Lagerhalle Nord "));
    type(dialog, "project.location", QStringLiteral(" Buchs "));
    choose(dialog, "project.country", QStringLiteral("Schweiz · BKP / NPK"));
    EXPECT_EQ(standardLine(dialog), "BKP · NPK · CRBX_IFA18 · CHF");
    press(dialog, "project.create");
    ASSERT_TRUE(settle([&] { return !guard || !guard->isVisible(); }));

    ASSERT_EQ(state.projects.size(), before + 1);
    // New projects go to the end of the list. The reference stays usable because nothing below
    // adds another one.
    const ProjectInfo& created = state.projects.last();
    // The digits differ from run to run, so the form of the id is checked and not its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^project-\\d+$")).match(created.id).hasMatch())
        << created.id.toStdString();
    EXPECT_EQ(created.number, "P-9");
    EXPECT_EQ(created.name, "Lagerhalle Nord");
    EXPECT_EQ(created.location, "Buchs");
    // This number is above 2147483647, the largest signed 32-bit value, so the field has to be a
    // wider or an unsigned type to hold it.
    EXPECT_EQ(created.colorValue, 4279662546);
    EXPECT_EQ(created.imagePath, "");
    EXPECT_EQ(QStringList({created.type, created.phase, created.status}), QStringList({"Neubau", "Planung", "Aktiv"}));
    EXPECT_EQ(QStringList({created.countryProfile, created.classificationSystem, created.librarySystem,
                           created.exchangeFormat, created.currency}),
              QStringList({"CH", "BKP", "NPK", "CRBX_IFA18", "CHF"}));
    EXPECT_EQ(state.activeProjectId, created.id);
    EXPECT_TRUE(settle([&] { return window.shownModule() == 1; }));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(),
              "Projekt P-9 · Lagerhalle Nord wurde angelegt – der Projektstart führt durch die nächsten Schritte.");

    // These reads have no wait of their own: by the time the dialog has closed, the project row,
    // its profile and the workspace file must all be written. The first profile of a project gets
    // version 1.
    EXPECT_EQ(projectRow(created.id).text(QStringLiteral("country_profile")), "CH");
    EXPECT_EQ(texts(profileRow(created.id), {"country_code", "exchange_format", "currency", "profile_version"}),
              QStringList({"CH", "CRBX_IFA18", "CHF", "1"}));
    EXPECT_TRUE(readFile(ZarnovaShellState::workspaceFile()).contains(created.id.toUtf8()));
}

TEST(ProjectDialogsTest, EditShowsTheStoredProfileAndStoresTheChosenCountry)
{
    freshStart();
    Dialogs d;
    ProjectInfo& demo = d.project(QStringLiteral("project-demo"));
    // Austria would normally give OENORM_B1801, so the made-up classification reveals whether the
    // dialog shows the stored value or works it out anew from the country.
    demo.countryProfile = QStringLiteral("AT");
    demo.classificationSystem = QStringLiteral("EIGENE_GLIEDERUNG");
    demo.librarySystem = QStringLiteral("LB");
    demo.exchangeFormat = QStringLiteral("A2063");
    demo.currency = QStringLiteral("EUR");
    d.saveFirst();

    QDialog* dialog = d.edit(demo.id);
    ASSERT_NE(dialog, nullptr);
    // As stored, not recomputed from the country.
    EXPECT_EQ(standardLine(dialog), "EIGENE_GLIEDERUNG · LB · A2063 · EUR");
    // Choosing a country replaces all four values at once, including the project's own
    // classification, which is not carried over.
    choose(dialog, "project.country", QStringLiteral("Deutschland · DIN / GAEB"));
    EXPECT_EQ(standardLine(dialog), "DIN_276 · STLB_BAU · GAEB_DA_XML_3_3 · EUR");
    choose(dialog, "project.status", QStringLiteral("Archiviert"));
    ASSERT_TRUE(d.submit(dialog, "project.save"));

    const ProjectInfo& saved = d.project(QStringLiteral("project-demo"));
    // One list serves for the project in memory, its row in projects and its profile row, as the
    // three must agree after a save.
    const QStringList expected = {"DE", "DIN_276", "STLB_BAU", "GAEB_DA_XML_3_3", "EUR"};
    EXPECT_EQ(QStringList({saved.countryProfile, saved.classificationSystem, saved.librarySystem, saved.exchangeFormat,
                           saved.currency}),
              expected);
    EXPECT_EQ(texts(projectRow(saved.id),
                    {"country_profile", "classification_system", "library_system", "exchange_format", "currency"}),
              expected);
    EXPECT_EQ(texts(profileRow(saved.id),
                    {"country_code", "classification_system", "library_system", "exchange_format", "currency"}),
              expected);
    // Archiving here leaves the active project alone; no message follows an edit.
    EXPECT_EQ(saved.status, "Archiviert");
    EXPECT_EQ(d.state.activeProjectId, d.state.projects.first().id);
    EXPECT_TRUE(d.snacks.isEmpty());
}

TEST(ProjectDialogsTest, ValuesOutsideTheListsFallBackOrStayAsStored)
{
    freshStart();
    Dialogs d;
    ProjectInfo& demo = d.project(QStringLiteral("project-demo"));
    // None of these values is offered by the dialog, yet they are treated differently. The phase
    // falls back to "Planung", and saving writes that over "Ausführung". Type and country show no
    // selection and keep their stored text.
    demo.phase = QStringLiteral("Ausführung");
    demo.type = QStringLiteral("Hallenbau");
    demo.countryProfile = QStringLiteral("XX");
    d.saveFirst();

    QDialog* dialog = d.edit(demo.id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(part<QComboBox>(dialog, "project.phase")->currentText(), "Planung");
    EXPECT_EQ(part<QComboBox>(dialog, "project.type")->currentIndex(), -1);
    EXPECT_EQ(part<QComboBox>(dialog, "project.country")->currentIndex(), -1);
    // Saved without touching a field. A selection index of -1 must not be written back as an empty
    // text, which would lose "Hallenbau" and "XX".
    ASSERT_TRUE(d.submit(dialog, "project.save"));

    const ProjectInfo& saved = d.project(QStringLiteral("project-demo"));
    EXPECT_EQ(saved.phase, "Planung");
    EXPECT_EQ(saved.type, "Hallenbau");
    EXPECT_EQ(saved.countryProfile, "XX");
    EXPECT_EQ(profileRow(saved.id).text(QStringLiteral("country_code")), "XX");
}

TEST(ProjectDialogsTest, OnlyOwnCoverCopiesAreDeleted)
{
    const QString appData = freshStart();
    QImage pixel(4, 3, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    // The folder decides what may be deleted: covers in the project images directory are the
    // application's own copies, while files anywhere else belong to the user. One folder of each
    // kind is set up here.
    const QString images = ZarnovaShellState::projectImagesDirectory();
    ASSERT_TRUE(QDir().mkpath(images));
    const QString outside = QDir(appData).filePath(QStringLiteral("eigene_bilder"));
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString replacement = QDir(outside).filePath(QStringLiteral("neu.png"));
    ASSERT_TRUE(pixel.save(replacement));

    // Covers both places for the old picture combined with both ways of giving it up, removing it
    // or picking another.
    struct Case {
        bool ownCopy;
        bool replace;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "own copy " << c.ownCopy << ", replace " << c.replace);
        // Written anew in each pass, because a pass with an own copy deletes it. The name differs
        // from that of the new cover, so a file found under the old path later cannot be the
        // replacement.
        const QString old = QDir(c.ownCopy ? images : outside).filePath(QStringLiteral("alt.jpg"));
        ASSERT_TRUE(pixel.save(old, "JPG"));
        Dialogs d;
        d.project(QStringLiteral("project-demo")).imagePath = old;
        d.saveFirst();
        // Declared after the fixture and inside the loop, so the former file service is back
        // before the next pass builds its own picker. In the removal cases it is installed but not
        // asked.
        InstalledPicker picker(replacement);

        QDialog* dialog = d.edit(QStringLiteral("project-demo"));
        ASSERT_NE(dialog, nullptr);
        auto* image = part<QPushButton>(dialog, "project.image");
        EXPECT_EQ(image->text(), "Bild ändern");
        if (c.replace) {
            press(dialog, "project.image");
            EXPECT_EQ(picker.picker->titles, QStringList("Projektbild auswählen"));
        } else {
            press(dialog, "project.image.remove");
            // The buttons change at once, before anything is saved: without a picture, the first
            // offers to select one and the remove button disappears.
            EXPECT_EQ(image->text(), "Bild auswählen");
            EXPECT_FALSE(part<QPushButton>(dialog, "project.image.remove")->isVisible());
        }
        ASSERT_TRUE(d.submit(dialog, "project.save"));

        // A picked picture is copied into the images directory and named after the project:
        // eigene_bilder/neu.png becomes project-demo_cover.png there. The project then points to
        // the copy and not to the picked file. After a removal the path is empty.
        const QString expected =
            c.replace ? QDir(images).filePath(QStringLiteral("project-demo_cover.png")) : QString();
        EXPECT_EQ(d.project(QStringLiteral("project-demo")).imagePath, expected);
        if (c.replace) {
            EXPECT_TRUE(QFileInfo::exists(expected));
        }
        // An own copy is gone after saving, and a file from outside is still there. For the file
        // that was kept, the log must name its path.
        EXPECT_EQ(QFileInfo::exists(old), !c.ownCopy);
        EXPECT_EQ(logText().contains(QStringLiteral("Projektbild nicht gelöscht: ") + old), !c.ownCopy);
        QFile::remove(old);
    }
}

TEST(ProjectDialogsTest, FailedProfileSaveKeepsTheDialogOpenWithTheError)
{
    freshStart();
    Dialogs d;
    d.saveFirst();
    // The trigger makes each insert into the profile table fail, while writes to the other tables
    // still work. This stops the creation at its last step, after the project itself has been
    // stored.
    db().execute(QStringLiteral("CREATE TRIGGER refuse_profiles BEFORE INSERT ON project_standard_profiles "
                                "BEGIN SELECT RAISE(ABORT, 'Profile gesperrt'); END"));

    QDialog* dialog = d.create();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "project.number", QStringLiteral("P-10"));
    type(dialog, "project.name", QStringLiteral("Schulhaus"));
    press(dialog, "project.create");
    // The shown error is this text followed by the database's own message. The two parts are
    // checked separately, since the database may put further words around the text raised by the
    // trigger.
    const QString lead = QStringLiteral("Normprofil konnte nicht gespeichert werden: ");
    ASSERT_TRUE(settle([&] { return errorLine(dialog).startsWith(lead); }));
    EXPECT_TRUE(errorLine(dialog).contains(QStringLiteral("Profile gesperrt")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(part<QPushButton>(dialog, "project.create")->isEnabled());
    // The project itself is already in the list and in the saved workspace.
    EXPECT_EQ(d.state.projects.last().number, "P-10");
    EXPECT_TRUE(readFile(ZarnovaShellState::workspaceFile()).contains("P-10"));
    EXPECT_TRUE(logText().contains(lead));
    EXPECT_TRUE(d.snacks.isEmpty());
}
