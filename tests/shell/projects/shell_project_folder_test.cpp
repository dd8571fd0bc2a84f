/*
 * Drives the dialog that turns a folder on disk into a project, through its real widgets and
 * German texts. FolderDialogs holds a shell state and a window, opens the dialog and starts
 * readings, while ChosenFolder takes the place of the folder picker. Readings and the creating run
 * end later than the button press that starts them, so the tests wait with settle() before they
 * look at results. The tests cover the proposals after a reading, refused input, a dialog closed
 * in mid reading, the full run with its progress window, and the button on the projects page.
 */
#include "shell/projects/shell_project_folder.h"

#include "core/data/bim/bim_repository.h"
#include "core/platform/file_dialog_service.h"
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/dialog_parts.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/project_folder_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace DialogParts;
using namespace ShellTest;

namespace {

// Answers the folder dialog with one path and keeps the titles asked.
class ChosenFolder : public FileDialogService {
public:
    // Keeps the service installed at the moment of construction, so build this before calling
    // setInstance() with it; previous() then gives back the service to reinstall.
    explicit ChosenFolder(QString path) : m_path(std::move(path)), m_previous(instance()) {}
    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        titles << request.title;
        return m_path;
    }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }
    std::shared_ptr<FileDialogService> previous() const { return m_previous; }
    QStringList titles;

private:
    QString m_path;
    std::shared_ptr<FileDialogService> m_previous;
};

struct FolderDialogs {
    // Declared before the window, so the window and the dialogs parented to it are destroyed while
    // the state still exists.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;

    FolderDialogs()
    {
        state.projects = WorkspaceModels::sampleProjects();
        // A known number that is already taken. The refusal test types it as "p-001" and expects a
        // duplicate, which holds only if the comparison ignores case.
        state.projects.first().number = QStringLiteral("P-001");
        state.activeProjectId = state.projects.first().id;
        state.setShellWidget(&window);
        state.setShown(true);
        window.resize(1200, 900);
        window.show();
        bool saved = false;
        state.saveWorkspace([&] { saved = true; });
        // The callback writes to a local variable, so the save has to finish before the
        // constructor returns.
        EXPECT_TRUE(settle([&] { return saved; }));
    }
    ProjectFromFolderDialog* open()
    {
        // The call hands back no dialog, so it is looked up among the window's children. The
        // visibility check passes over a closed dialog that has not been deleted yet.
        ShellProjectFolder::showProjectFromFolderDialog(state, &window);
        for (auto* dialog : window.findChildren<ProjectFromFolderDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    static QString error(QDialog* dialog)
    {
        auto* label = part<QLabel>(dialog, "pf.error");
        // An empty result means no error is showing: the text of a hidden label is ignored, even
        // if it still holds an earlier message.
        return label->isVisibleTo(dialog) ? label->text() : QString();
    }
    // True means only that the reading ended, not that it found anything: a missing folder also
    // returns true. Ask error() for the outcome.
    static bool read(ProjectFromFolderDialog* dialog, const QString& path)
    {
        type(dialog, "pf.path", path);
        press(dialog, "pf.scan");
        return settle([dialog] { return !dialog->reading(); });
    }
};

} // namespace

TEST(ShellProjectFolderTest, ReadsAFolderAndProposesTheProject)
{
    freshStart();
    FolderDialogs d;
    const QString root = ProjectFolderFixture::write(ZarnTestEnv::freshDir(QStringLiteral("ordner")));
    ProjectFromFolderDialog* dialog = d.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Projekt aus Ordner anlegen"));
    // Before a reading only the folder row shows, and the main button waits.
    EXPECT_FALSE(part<QLineEdit>(dialog, "pf.number")->isVisibleTo(dialog));
    EXPECT_FALSE(part<QPushButton>(dialog, "pf.create")->isEnabled());

    // The replacement is in place only while the picker is used. Choosing a folder also starts the
    // reading, which is why pf.scan is not pressed here.
    auto chosen = std::make_shared<ChosenFolder>(root);
    FileDialogService::setInstance(chosen);
    press(dialog, "pf.choose");
    ASSERT_TRUE(settle([&] { return !dialog->reading(); }));
    FileDialogService::setInstance(chosen->previous());
    EXPECT_EQ(chosen->titles, QStringList{QStringLiteral("Projektordner wählen")});
    EXPECT_EQ(part<QLineEdit>(dialog, "pf.path")->text(), root);

    // The fixture gives three IFC files, but only two remain when the newest state per house and
    // discipline is kept. The same 2 must appear in the summary, in the check box and as two names
    // in pf.modelNames, here AR and TW of house A.
    EXPECT_EQ(part<QLabel>(dialog, "pf.summary")->text(),
              QStringLiteral("3 PDF · 3 IFC-Modelle (neuester Stand: 2) · 1 DWG · 0 DXF · Häuser A"));
    EXPECT_EQ(part<QLineEdit>(dialog, "pf.number")->text(), QStringLiteral("ABC1"));
    EXPECT_EQ(part<QLineEdit>(dialog, "pf.name")->text(), QStringLiteral("Haus Lindenweg"));
    EXPECT_EQ(part<QLineEdit>(dialog, "pf.location")->text(), QStringLiteral("Vaduz, Liechtenstein"));
    EXPECT_EQ(part<QComboBox>(dialog, "pf.country")->currentText(), QStringLiteral("Liechtenstein · SIA"));
    EXPECT_EQ(part<QComboBox>(dialog, "pf.phase")->currentText(), QStringLiteral("Ausführung / Bau"));
    EXPECT_EQ(part<QCheckBox>(dialog, "pf.plans")->text(),
              QStringLiteral("Pläne übernehmen (3 PDF; Plancode, Revision, Haus und Geschoss werden erkannt)"));
    EXPECT_EQ(part<QCheckBox>(dialog, "pf.models")->text(),
              QStringLiteral("IFC-Modelle übernehmen – neuester Stand je Haus und Fachbereich (2)"));
    EXPECT_EQ(part<QLabel>(dialog, "pf.modelNames")->text(),
              QStringLiteral("ABC1-AR-MODEL-A-GES_03.05.2024.ifc · ABC1-TW-MODEL-A-GES.ifc"));
    EXPECT_TRUE(part<QPushButton>(dialog, "pf.create")->isEnabled());
    dialog->reject();
}

TEST(ShellProjectFolderTest, RefusalsKeepTheDialogOpenWithWhatWasRead)
{
    freshStart();
    FolderDialogs d;
    const QString root = ProjectFolderFixture::write(ZarnTestEnv::freshDir(QStringLiteral("ordner")));
    ProjectFromFolderDialog* dialog = d.open();
    ASSERT_NE(dialog, nullptr);

    // A path of nothing but spaces is refused with the same message as a folder that does not
    // exist.
    ASSERT_TRUE(FolderDialogs::read(dialog, QStringLiteral("   ")));
    EXPECT_EQ(FolderDialogs::error(dialog), QStringLiteral("Ordner nicht gefunden."));
    // A good reading has to clear the error left by the blank path.
    ASSERT_TRUE(FolderDialogs::read(dialog, root));
    EXPECT_TRUE(FolderDialogs::error(dialog).isEmpty());
    // A missing folder keeps the earlier reading.
    ASSERT_TRUE(FolderDialogs::read(dialog, root + QStringLiteral("/fehlt")));
    EXPECT_EQ(FolderDialogs::error(dialog), QStringLiteral("Ordner nicht gefunden."));
    EXPECT_TRUE(part<QLabel>(dialog, "pf.summary")->isVisibleTo(dialog));
    EXPECT_TRUE(part<QPushButton>(dialog, "pf.create")->isEnabled());

    // The name is still filled in from the reading, so only the number is at fault: first spaces
    // that count as empty, then the number of the first sample project in lower case. Each message
    // must replace the one before it.
    const std::pair<const char*, const char*> cases[] = {
        {"  ", "Projektnummer und Projektname sind Pflichtfelder."},
        {"p-001", "Diese Projektnummer ist bereits vorhanden."},
    };
    for (const auto& [number, message] : cases) {
        type(dialog, "pf.number", QString::fromUtf8(number));
        press(dialog, "pf.create");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(FolderDialogs::error(dialog), QString::fromUtf8(message));
    }
    // Neither refused attempt may have added a project, so the count still equals that of a fresh
    // sample list.
    EXPECT_EQ(d.state.projects.size(), WorkspaceModels::sampleProjects().size());
    dialog->reject();
}

TEST(ShellProjectFolderTest, AReadingThatEndsAfterTheDialogClosedIsDropped)
{
    freshStart();
    FolderDialogs d;
    const QString root = ProjectFolderFixture::write(ZarnTestEnv::freshDir(QStringLiteral("ordner")));
    // The QPointer turns null once the dialog is deleted, which lets the test wait for the
    // deletion without touching a dead object.
    QPointer<ProjectFromFolderDialog> dialog = d.open();
    ASSERT_TRUE(dialog);
    type(dialog, "pf.path", root);
    press(dialog, "pf.scan");
    // Shows that the reading is still under way when the dialog is rejected; otherwise the test
    // would not reach the case it is about.
    EXPECT_TRUE(dialog->reading());
    dialog->reject();
    ASSERT_TRUE(settle([&] { return !dialog; }));
    ZarnTask::waitForIdle();
    // The condition is never true, so this uses up its whole limit of 300 and gives a late result
    // the chance to arrive before the projects are counted.
    ZarnSettle::until([] { return false; }, 300);
    EXPECT_EQ(d.state.projects.size(), WorkspaceModels::sampleProjects().size());
}

TEST(ShellProjectFolderTest, TheRunMakesTheProjectAndTheProgressEndsWithFertig)
{
    freshStart();
    FolderDialogs d;
    const QString root = ProjectFolderFixture::write(ZarnTestEnv::freshDir(QStringLiteral("ordner")));
    // Starts away from module 0, so that the later check for moduleIndex 0 proves the run switched
    // the page.
    d.state.redraw([&] { d.state.goToModule(1); });
    ProjectFromFolderDialog* dialog = d.open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(FolderDialogs::read(dialog, root));
    // The spaces around the name are deliberate: the project must end up with "Gemeinde Vaduz".
    type(dialog, "pf.client", QStringLiteral("  Gemeinde Vaduz "));
    press(dialog, "pf.create");

    ProjectFromFolderProgress* progress = nullptr;
    // The progress window does not have to exist yet on the first tries, hence the null check. Its
    // pf.done button showing is taken as the sign that the run has ended.
    ASSERT_TRUE(settle([&] {
        progress = d.window.findChild<ProjectFromFolderProgress*>();
        return progress && part<QPushButton>(progress, "pf.done")->isVisibleTo(progress);
    }));
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("ABC1 · Haus Lindenweg"));
    EXPECT_FALSE(part<QProgressBar>(progress, "pf.busy")->isVisibleTo(progress));
    const QString log = part<QLabel>(progress, "pf.log")->text();
    // Only the first two lines are compared exactly and in order; the model count may stand
    // anywhere after them.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Projekt wird angelegt …\nProjekt angelegt (LI · BKP · CHF)\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("2 IFC-Modelle übernommen"))) << log.toStdString();

    // The new project is expected at the end of the list and as the active one.
    const ProjectInfo& project = d.state.projects.last();
    EXPECT_EQ(d.state.activeProjectId, project.id);
    EXPECT_EQ(project.number, QStringLiteral("ABC1"));
    EXPECT_EQ(project.client, QStringLiteral("Gemeinde Vaduz"));
    EXPECT_EQ(project.location, QStringLiteral("Vaduz, Liechtenstein"));
    EXPECT_EQ(d.state.moduleIndex, 0);

    // Escape does not close it; "Fertig" does, and the run goes with it.
    QPointer<ProjectFromFolderProgress> guard(progress);
    // The run is a child of the state, not of the progress window, so closing the window would not
    // delete it by ownership. Both are watched for that reason.
    QPointer<ProjectFromFolderRun> run = d.state.findChild<ProjectFromFolderRun*>();
    ASSERT_TRUE(run);
    press(progress, "pf.done");
    ASSERT_TRUE(settle([&] { return !guard && !run; }));
}

TEST(ShellProjectFolderTest, TheProjectsPageOffersTheFolderBeforeTheImport)
{
    freshStart();
    ShellMainWindow main;
    ASSERT_TRUE(main.loaded());
    ASSERT_TRUE(main.openModule(1));
    auto* fromFolder = main.find<QPushButton>(QStringLiteral("projects.fromFolder"));
    auto* import = main.find<QPushButton>(QStringLiteral("projects.import"));
    ASSERT_NE(fromFolder, nullptr);
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(fromFolder->text(), QStringLiteral("Aus Ordner anlegen"));
    QLayout* row = fromFolder->parentWidget()->layout();
    ASSERT_EQ(row, import->parentWidget()->layout());
    // indexOf() gives -1 for a widget that is not directly in the layout. If both were missing,
    // the comparison would be 0 against -1 and still fail.
    EXPECT_EQ(row->indexOf(fromFolder) + 1, row->indexOf(import));
    QTest::mouseClick(fromFolder, Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(settle([&] {
        dialog = main.app.window()->findChild<ProjectFromFolderDialog*>();
        return dialog && dialog->isVisible();
    }));
    dialog->reject();
}
