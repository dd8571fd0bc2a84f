// An issue at an element of the open model: the 3D page loads where the element sits, opens the
// dialog "Vorgang am Bauteil" and stores what it gives, on a virtual X display.
#include "bim/ifc_3d_element_tab.h"
#include "bim/ifc_3d_issue_dialog.h"
#include "bim/ifc_3d_page.h"

#include "core/data/bim/bim_room_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/format/zarn_json.h"
#include "core/ui/directory_suggest_field.h"
#include "support/bim_page_driver.h"
#include "support/database_fixture.h"
#include "support/ifc_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Every test starts with a shown page whose model is already built from an IFC file written for
// it, and with rows the dialog can find: one building, level and room, two plans and a contractor.
// What the page reports to the user lands in snacks, which the tests also use as the sign that an
// issue has been stored.
class Ifc3dIssuePage : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the inserts below need its database.
        ZarnDatabaseFixture::SetUp();
        const QString dir = ZarnTestEnv::freshDir(QStringLiteral("issues"));
        IfcFixture::writeAll(dir);
        ZarnTestDatabase::insertProject("p1");
        // The level's code "OG" and its name "1.OG" differ on purpose: the expected place texts
        // show "1.OG", so they prove that the name is displayed and not the code.
        row("buildings", {{"id", "b-a"}, {"project_id", "p1"}, {"name", "Haus A"}, {"sort_order", 1}});
        row("levels", {{"id", "l-og"}, {"building_id", "b-a"}, {"code", "OG"}, {"name", "1.OG"}, {"sort_order", 1}});
        row("bim_models", {{"id", "m1"}, {"project_id", "p1"}, {"building", "A"}});
        const QString now = "2026-01-01T00:00:00Z";
        // The section has sort_order 1 and the ground plan below has 5. By sort order alone the
        // section would lead, so finding "A-102" chosen in the dialog shows that the kind of plan
        // counts more than its order.
        row("plans", {{"id", "pl-cut"},
                      {"project_id", "p1"},
                      {"level_id", "l-og"},
                      {"number", "A-201"},
                      {"title", "Schnitt A-A"},
                      {"sort_order", 1},
                      {"created_at", now},
                      {"updated_at", now}});
        row("plans", {{"id", "pl-gr"},
                      {"project_id", "p1"},
                      {"level_id", "l-og"},
                      {"number", "A-102"},
                      {"title", "Grundriss OG"},
                      {"sort_order", 5},
                      {"created_at", now},
                      {"updated_at", now}});
        row("rooms", {{"id", "r-flur"},
                      {"project_id", "p1"},
                      {"building_id", "b-a"},
                      {"level_id", "l-og"},
                      {"number", "1.14"},
                      {"name", "Flur"},
                      {"sort_order", 1}});
        CompanyDirectoryRepository().addParticipant("p1", "Bau AG", {}, ProjectCompanyRole::contractor, "Rohbau");

        Ifc3dPageArgs args;
        args.ifcPath = dir + QStringLiteral("/haus_ifc2x3.ifc");
        args.cacheFolder = dir + QStringLiteral("/cache/ifc3d");
        args.projectId = QStringLiteral("p1");
        args.modelId = QStringLiteral("m1");
        args.modelName = QStringLiteral("Haus A Architektur");
        // The fixture keeps its own reference to the state, so a test can feed messages into it
        // and build a second state from its args.
        state = std::make_shared<Ifc3dPageState>(args);
        Ifc3dPageHost host;
        host.snack = [this](const QString& text) { snacks << text; };
        page = std::make_unique<Ifc3dPage>(state, host);
        page->resize(1024, 700);
        page->show();
        // An error text ends the wait as well, so a failed model build is reported at once with
        // its reason instead of using up the 90 seconds.
        BimPageDriver::waitUntil([&] { return state->meshKey() || !state->errorText().isEmpty(); }, 90000);
        ASSERT_TRUE(state->meshKey()) << state->errorText().toStdString();
        // The guid is read from the built model rather than written down here. If there are
        // several columns, the last one in the list is kept.
        for (const QJsonObject& element : state->model().elements)
            if (element.value(QStringLiteral("t")).toString() == u"IFCCOLUMN")
                column = element.value(QStringLiteral("g")).toString();
        // Without a column no test can say anything. A fatal failure in SetUp makes gtest skip the
        // test body, while TearDown still runs.
        ASSERT_FALSE(column.isEmpty());
    }

    void TearDown() override
    {
        // A failed test can leave its dialog open. deleteLater only schedules the deletion, so no
        // widget in the list being walked disappears during the loop, as could happen if deleting
        // one took its child dialogs along.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->deleteLater();
        // The page goes before the fixture lets go of the state, so the state is still alive while
        // the page is torn down.
        page.reset();
        state.reset();
        QCoreApplication::processEvents();
        ZarnDatabaseFixture::TearDown();
    }

    static void row(const QString& table, const QVariantMap& values)
    {
        ZarnTestDatabase::insertRow(db(), table, values);
    }

    // Looks for the dialog among all top-level windows, by object name and visibility. A dialog
    // that is closed but not yet deleted is passed over, which matters where a test opens one
    // after another.
    static QDialog* shownDialog()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top);
                dialog && dialog->isVisible() && dialog->objectName() == u"ifc3dIssue")
                return dialog;
        return nullptr;
    }

    // The dialog for the element, once its context is loaded.
    QDialog* openFor(const QString& guid)
    {
        // createIssue gives no dialog back, as it appears only later. After ten seconds without
        // one the result is null, so callers assert on it before they use it.
        page->createIssue(guid);
        BimPageDriver::waitUntil([] { return shownDialog() != nullptr; }, 10000);
        return shownDialog();
    }

    std::shared_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dPage> page;
    QStringList snacks;
    QString column;
};

} // namespace

TEST_F(Ifc3dIssuePage, TheDialogShowsWhereTheColumnSitsAndStoresTheDefectAtIt)
{
    // The room link has to exist before the dialog loads its context. It supplies the room part of
    // the place line and, later, the structureRoomId in the payload.
    BimRoomRepository().assign("p1", "m1", {column}, "r-flur");
    // A fixed clock makes the due date exact: created on 1 June 2026 at 10:15, "1 Woche" gives 8
    // June at 10:15.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 6, 1, 10, 15));
    QDialog* dialog = openFor(column);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vorgang am Bauteil"));
    // The storey "OG" has no level of its own: the model's letter finds "Haus A" and its level "OG".
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("ifc3dIssue.place"))->text(),
              QStringLiteral("Haus A Architektur · Haus A · 1.OG · Raum 1.14 · Flur"));
    auto* plan = dialog->findChild<QComboBox*>(QStringLiteral("ifc3dIssue.plan"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->currentText(), QStringLiteral("A-102 · Grundriss OG")) << "the ground plan first and chosen";
    EXPECT_EQ(plan->itemText(2), QStringLiteral("A-201 · Schnitt A-A"));
    EXPECT_EQ(dialog->findChild<DirectorySuggestField*>(QStringLiteral("ifc3dIssue.company"))->names(),
              QStringList{QStringLiteral("Bau AG")});
    auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("ifc3dIssue.title"));
    // The title comes filled with the element's name and a colon, and the user types the finding
    // behind it.
    EXPECT_EQ(title->text(), QStringLiteral("Stütze: "));
    title->setText(QStringLiteral("Stütze: Abplatzung"));
    dialog->findChild<QComboBox*>(QStringLiteral("ifc3dIssue.due"))->setCurrentText(QStringLiteral("1 Woche"));
    dialog->findChild<QPushButton*>(QStringLiteral("ifc3dIssue.create"))->click();
    // The snack arrives after the issue is stored, so the database is read only from here on.
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return !snacks.isEmpty(); }, 10000));
    EXPECT_EQ(snacks.last(), QStringLiteral("M-0001 angelegt: Stütze: Abplatzung"));

    // The first lookup goes through the model and proves the link to the element. The second loads
    // the whole issue by the id found there.
    const QList<BimElementIssue> listed = BimIssueRepository().issuesOfModel("p1", "m1");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().guid, column);
    const std::optional<ProjectIssue> issue = ProjectIssueRepository().get("p1", listed.first().issueId);
    ASSERT_TRUE(issue.has_value());
    EXPECT_EQ(issue->kind, ProjectIssueKind::defect);
    EXPECT_EQ(issue->dueAt, ZarnDateTime::local(2026, 6, 8, 10, 15)) << "seven days after the creation";
    ASSERT_EQ(issue->locations.size(), 1);
    // The stored label is not the dialog's place line: it also names the element after the model
    // and drops the word "Raum" before the number.
    EXPECT_EQ(issue->locations.first().label,
              QStringLiteral("Haus A Architektur · Stütze · Haus A · 1.OG · 1.14 · Flur"));
    EXPECT_EQ(issue->locations.first().planId, QStringLiteral("pl-gr"));
    // The payload holds the ids of room and level next to the readable label, so the place can be
    // found again without parsing text.
    EXPECT_EQ(ZarnJson::readText(issue->payload, "structureRoomId"), QStringLiteral("r-flur"));
    EXPECT_EQ(ZarnJson::readText(issue->payload, "levelId"), QStringLiteral("l-og"));
}

TEST_F(Ifc3dIssuePage, ABlankTitleOrCancelCreatesNothingAndAnUnknownElementOpensNoDialog)
{
    // There is no dialog to wait for here. The test lets background work finish and then handles
    // pending events, so that a dialog opening late would still be noticed.
    page->createIssue(QStringLiteral("no-such-guid"));
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownDialog());

    QDialog* dialog = openFor(column);
    ASSERT_TRUE(dialog);
    // Three spaces are not an empty string, so this checks that the title is trimmed before it is
    // judged.
    dialog->findChild<QLineEdit*>(QStringLiteral("ifc3dIssue.title"))->setText(QStringLiteral("   "));
    dialog->findChild<QPushButton*>(QStringLiteral("ifc3dIssue.create"))->click();
    dialog = openFor(column);
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("ifc3dIssue.cancel"))->click();
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    // Both tables are counted, since an issue is stored together with a link to its element and
    // neither may be left behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM zarn_entity_links WHERE relation_type = 'located_at'").toInt(), 0);
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
}

TEST_F(Ifc3dIssuePage, TheElementTabOfANewPageShowsTheColumnsRoomAndIssuesAndANewDefect)
{
    BimRoomRepository().assign("p1", "m1", {column}, "r-flur");
    // This issue is written straight through the repository, past the page, so only a load from
    // the database can bring it into the tab.
    NewBimIssue earlier;
    earlier.projectId = "p1";
    earlier.modelId = "m1";
    earlier.guid = column;
    earlier.title = "Stütze: Riss";
    BimIssueRepository().create(earlier);
    // A page opened now reads the issues and the room links at its start.
    page.reset();
    state = std::make_shared<Ifc3dPageState>(state->args());
    Ifc3dPageHost host;
    host.snack = [this](const QString& text) { snacks << text; };
    page = std::make_unique<Ifc3dPage>(state, host);
    page->resize(1024, 700);
    page->show();
    // The links belong to a state, so they are fetched after the state has been replaced.
    Ifc3dElementLinks& links = Ifc3dElementLinks::of(*state);
    // Issues and rooms are both awaited, because the label and the tab below need the two of them.
    ASSERT_TRUE(
        BimPageDriver::waitUntil([&] { return links.issues().size() == 1 && links.rooms().size() == 1; }, 90000));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("ifc3d.roomLinks"))->text(),
              QStringLiteral("1 Bauteile mit Raum"));
    // The selection is handed in as a message, so the test needs no click in the 3D view.
    state->onMessage({{"type", "selection"}, {"guids", QJsonArray{column}}, {"last", column}});
    auto* tab = page->findChild<Ifc3dElementTab*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->content().name, QStringLiteral("Stütze"));
    EXPECT_EQ(tab->content().room.value, QStringLiteral("1.14 · Flur"));
    EXPECT_EQ(tab->content().issues, (QList<Ifc3dIssueLine>{{"M-0001", "Stütze: Riss", false}}));

    tab->widget()->findChild<QPushButton*>(QStringLiteral("ifc3d.element.createIssue"))->click();
    ASSERT_TRUE(BimPageDriver::waitUntil([] { return shownDialog() != nullptr; }, 10000));
    shownDialog()->findChild<QLineEdit*>(QStringLiteral("ifc3dIssue.title"))->setText(QStringLiteral("Stütze: Fleck"));
    shownDialog()->findChild<QPushButton*>(QStringLiteral("ifc3dIssue.create"))->click();
    // Waiting on the tab's own list, not on the snack, proves that it takes up the new defect
    // without being reopened or selected again.
    ASSERT_TRUE(BimPageDriver::waitUntil([&] { return tab->content().issues.size() == 2; }, 10000));
    EXPECT_EQ(tab->content().issues.last().displayId, QStringLiteral("M-0002"));
    EXPECT_EQ(snacks.last(), QStringLiteral("M-0002 angelegt: Stütze: Fleck"));
}
