// The models room: the 3D page over its module area, reached from an issue's model location.
#include "shell/issue_dialog_support.h"
#include "shell/service_stubs.h"

#include "bim/ifc_3d_page.h"
#include "core/data/bim/bim_issue_repository.h"
#include "core/data/zarn_connection.h"
#include "core/ui/help_button.h"
#include "shell/issues/shell_issues.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Makes the full round trip: from module 5 by the jump into module 14, where the 3D page is, and
// back to 5 by the page's own close button. The order matters, since each stage uses the model
// opened by the one before.
TEST(ShellBimModule, AModelLocationShowsTheRoomsPageWithThatElementAndClosingGoesBack)
{
    IssueDialogTest::Shell shell;
    QStringList help;
    // Article and label are joined with a bar, so the single comparison further down checks both
    // and also that one click asks for help once. Returning nullptr means no help window has to be
    // cleaned up.
    helpStub(shell.state->services()).onOpenHelpCenter = [&](QWidget*, const QString& article,
                                                             const QString& label) -> QWidget* {
        help << article + u'|' + label;
        return nullptr;
    };
    // A file that is no IFC model: the page opens and says why it shows nothing.
    QDir().mkpath(shell.appData + QStringLiteral("/Modelle"));
    const QString ifc = shell.appData + QStringLiteral("/Modelle/TRW.ifc");
    QFile file(ifc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kein Modell");
    // Closing flushes QFile's buffer, so the text is on disk before the page tries to load it.
    file.close();
    // The location below carries just the model id and the guid. The name "TRW" that the page is
    // expected to show can therefore only come from this row.
    ZarnTestDatabase::insertRow(
        ZarnDatabase::instance().database(), QStringLiteral("bim_models"),
        {{"id", "bim-1"}, {"project_id", shell.projectId}, {"name", "TRW"}, {"file_path", ifc}});
    // Sets the room that closing must return to; the wait for module 5 near the end depends on it.
    shell.state->redraw([&] { shell.state->moduleIndex = 5; });

    ProjectIssue issue;
    issue.projectId = shell.projectId;
    ProjectIssueLocation location;
    location.id = QStringLiteral("loc-1");
    location.sourceType = QStringLiteral("bim");
    location.payload = {{"modelId", "bim-1"}, {"guid", "g-42"}};
    issue.locations = {location};
    ShellIssues::openIssueLocation(*shell.state, issue);
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state->moduleIndex == 14; }));

    // The test owns the widget that page() returns. The cast tells the real 3D page from the
    // room's placeholder, which is no Ifc3dPage.
    std::unique_ptr<QWidget> shown(shell.state->modules().page(*shell.state, 14));
    auto* page = qobject_cast<Ifc3dPage*>(shown.get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->state().args().selectGuid, QStringLiteral("g-42"));
    EXPECT_EQ(page->state().args().modelId, QStringLiteral("bim-1"));
    EXPECT_EQ(page->state().args().modelName, QStringLiteral("TRW"));
    // The load fails some time after the page is built, so the test waits for a text first. Only
    // its fixed beginning is compared, because the reason after the colon is not part of what is
    // tested.
    ASSERT_TRUE(ShellTest::settle([&] { return !page->state().errorText().isEmpty(); }));
    EXPECT_TRUE(page->state().errorText().startsWith(QStringLiteral("3D-Ansicht konnte nicht geöffnet werden: ")));

    auto* button = page->findChild<HelpButton*>(QStringLiteral("help.button.mengen-aus-modell"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hilfe zu dieser Seite"));
    button->click();
    EXPECT_EQ(help, QStringList{QStringLiteral("mengen-aus-modell|Modell 3D")});

    // A page built again (a theme switch) shows the same open model.
    std::unique_ptr<QWidget> again(shell.state->modules().page(*shell.state, 14));
    ASSERT_TRUE(qobject_cast<Ifc3dPage*>(again.get()));
    // Compares addresses, not values: both widgets must refer to one state that lives outside
    // them. A second state with equal contents would fail here.
    EXPECT_EQ(&qobject_cast<Ifc3dPage*>(again.get())->state(), &page->state());
    // The second widget goes first, and the shared state must survive that, because the click on
    // the first page still needs it.
    again.reset();

    page->findChild<QPushButton*>(QStringLiteral("ifc3d.close"))->click();
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state->moduleIndex == 5; })) << "back to the issues";
    // From here on page points to a deleted widget. The room is then asked once more, and it must
    // no longer build the 3D page.
    shown.reset();
    std::unique_ptr<QWidget> placeholder(shell.state->modules().page(*shell.state, 14));
    EXPECT_FALSE(qobject_cast<Ifc3dPage*>(placeholder.get())) << "the room shows its placeholder again";
}

// Follows a defect from its creation in the repository to the selection command for the viewer. No
// location is put together by hand, so the jump works from what create() returned.
TEST(ShellBimModule, TheJumpOnADefectAtTheColumnSelectsItOnceTheViewerIsReady)
{
    IssueDialogTest::Shell shell;
    QDir().mkpath(shell.appData + QStringLiteral("/Modelle"));
    const QString ifc = shell.appData + QStringLiteral("/Modelle/Haus A.ifc");
    QFile file(ifc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kein Modell");
    file.close();
    ZarnTestDatabase::insertRow(
        ZarnDatabase::instance().database(), QStringLiteral("bim_models"),
        {{"id", "bim-a"}, {"project_id", shell.projectId}, {"name", "Haus A Architektur"}, {"file_path", ifc}});
    NewBimIssue defect;
    defect.projectId = shell.projectId;
    defect.modelId = QStringLiteral("bim-a");
    defect.modelName = QStringLiteral("Haus A Architektur");
    defect.guid = QStringLiteral("2O2Fr$t4X7Zf8NOew3FLOH");
    defect.element = QStringLiteral("Stütze");
    defect.type = QStringLiteral("Stütze");
    defect.storey = QStringLiteral("EG");
    defect.title = QStringLiteral("Abplatzung");
    const ProjectIssue issue = BimIssueRepository().create(defect);

    ShellIssues::openIssueLocation(*shell.state, issue);
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state->moduleIndex == 14; }));
    std::unique_ptr<QWidget> shown(shell.state->modules().page(*shell.state, 14));
    auto* page = qobject_cast<Ifc3dPage*>(shown.get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->state().args().selectGuid, defect.guid);
    // Lets the failed load finish before the ready message is fed in, so that the two do not
    // overlap.
    ASSERT_TRUE(ShellTest::settle([&] { return !page->state().errorText().isEmpty(); }));

    // A viewer that reports ready gets the element as its selection.
    std::vector<QJsonObject> sent;
    // Listening starts before the ready message, otherwise the commands it triggers would be
    // missed.
    QObject::connect(&page->state(), &Ifc3dPageState::sending, page,
                     [&](const QJsonObject& message) { sent.push_back(message); });
    // Hands the message straight to the state, so no running viewer is needed.
    page->state().onMessage({{QStringLiteral("type"), QStringLiteral("ready")}});
    // Searches by command name, because other commands may be sent as well and their order is not
    // tested.
    const auto selectMany = std::find_if(sent.begin(), sent.end(), [](const QJsonObject& message) {
        return message.value(QStringLiteral("cmd")).toString() == u"selectMany";
    });
    // Must stop the test when nothing was found, since the next line dereferences the iterator.
    ASSERT_NE(selectMany, sent.end());
    // The guids are a list even for a single element, and the guid with its dollar sign must
    // arrive unchanged.
    EXPECT_EQ(*selectMany, (QJsonObject{{QStringLiteral("cmd"), QStringLiteral("selectMany")},
                                        {QStringLiteral("guids"), QJsonArray{defect.guid}}}));
    EXPECT_EQ(page->state().selection(), QStringList{defect.guid});
}

} // namespace
