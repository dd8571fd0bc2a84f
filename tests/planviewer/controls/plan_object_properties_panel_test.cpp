// The inspector's card of a selected defect, task or RFI on the page, and the dialogs it leads to.
#include "planviewer/project_objects/plan_object_properties_panel.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/page/plan_properties_panel.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"
#include "reports/issue_acceptance_section.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace ViewerPageEnv;

namespace {

// Keeps one loaded viewer page alive for a test and finds its inspector parts by object name. The
// member order matters: session refers into page, so page has to be initialised first, and env
// stands before both so that it is set up earlier and torn down later than the page.
struct ObjectPanelViewer {
    Env env;
    std::unique_ptr<PlanViewerPage> page;
    PlanViewerSession& session;

    // By default with the acceptance section as the reports module lends it.
    explicit ObjectPanelViewer(bool acceptanceLent = true)
        : page(loadedPage(twoPagePlan(), QSize(1700, 1000),
                          [acceptanceLent](PlanViewerPage::Params& params) {
                              // With false the parameters stay as they came, so no section factory
                              // is set here and the card has to do without one.
                              if (!acceptanceLent)
                                  return;
                              // The page gets a factory rather than a widget, so a section can be
                              // made for whichever object is selected, with the parent the caller
                              // passes in.
                              params.acceptanceSection = [](const QString& projectId, const QString& planObjectId,
                                                            QWidget* parent) {
                                  return new IssueAcceptanceSection(projectId, {}, planObjectId, parent);
                              };
                          })),
          session(page->session())
    {
        // Lets the save that loading started finish within 3 seconds, so a test begins with a
        // settled session. EXPECT_ is used because the ASSERT_ macros contain a return that a
        // constructor can't compile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session.savePending(); }, 3000));
    }

    PlanPropertiesPanel& properties() { return *page->findChild<PlanPropertiesPanel*>(QStringLiteral("pv.inspector")); }
    // Null while no object card is up. Call it again after an edit or a refresh instead of keeping
    // the pointer, since the card may have been replaced in between.
    PlanObjectProperties* card()
    {
        return page->findChild<PlanObjectProperties*>(QStringLiteral("pv.inspector.object"));
    }
    // Writes straight into the record of the active plan, past the session's own methods, and
    // therefore refreshes afterwards so that the card reads the new value. The active plan must
    // have a record, as the result of find is dereferenced at once.
    void setRevision(const QString& revision)
    {
        arrangeDocument(session).planRecords.find(*session.document().activePlanPath())->revision = revision;
        session.refresh();
    }
    // Appends the object to the active plan's list, selects it by id and runs the events, so the
    // card can be queried on return. The reference points into that list; don't use it after the
    // list has changed.
    PlanProjectObject& select(PlanProjectObject o)
    {
        // Overwrites a path the caller may have set, so that the object lies on the plan in view.
        o.planPath = *session.document().activePlanPath();
        const ProjectObjectList list = session.document().activeProjectObjects();
        list->push_back(std::move(o));
        // The id comes from the stored element because o has been moved from by now.
        arrangeSelection(session).selectedObjectId = list->back().id;
        session.refresh();
        QCoreApplication::processEvents();
        return list->back();
    }
    // Finds a property row by its visible caption and returns its value. A missing caption is
    // reported as a failure and gives an empty string, so the remaining checks of the test still
    // run.
    QString row(const QString& label)
    {
        for (PlanPropertyRow* row : card()->findChildren<PlanPropertyRow*>())
            if (row->label()->text() == label)
                return row->value()->text();
        ADD_FAILURE() << label.toStdString();
        return {};
    }
    QString text(const char* name)
    {
        auto* label = card()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Collects the labels sharing one name in the order findChildren yields them. Tests compare
    // the list as ordered, so it also checks the sorting of comments and history.
    QStringList texts(const char* name)
    {
        QStringList out;
        for (QLabel* label : card()->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << label->text();
        return out;
    }
};

// A defect with a fixed creation time and no plan path, which select() fills in. The number goes
// into both the id and the project number: defect(8) has the id obj-8 and is shown as M-0008.
PlanProjectObject defect(int number)
{
    PlanProjectObject o;
    o.id = QStringLiteral("obj-") + QString::number(number);
    o.type = ProjectObjectType::defect;
    o.projectNumber = number;
    o.createdAt = ZarnDateTime::local(2024, 1, 1, 8);
    o.title = QStringLiteral("Riss in der Nordwand");
    return o;
}

} // namespace

// Fills some fields and leaves others unset, to check both the values of the card and the dash
// that stands for a missing one.
TEST(PlanObjectProperties, TheCardGoesFirstAndShowsTheObject)
{
    ObjectPanelViewer v;
    v.setRevision(QStringLiteral("C"));
    // A markup selected as well: the object's card wins.
    arrangeSelection(v.session).selectedMarkupId = QStringLiteral("none");
    PlanProjectObject o = defect(8);
    // Equal to the plan's revision set above, so the object counts as current.
    o.planRevision = QStringLiteral("C");
    o.dueDate = ZarnDateTime::local(2024, 9, 30);
    o.trade = QStringLiteral("Maurer");
    o.description = QStringLiteral("Etwa 40 cm lang");
    // One path with backslashes and one with slashes: the card has to cut the file name at either
    // separator, whatever platform the test runs on.
    o.attachmentPaths = {QStringLiteral("C:\\Fotos\\riss.jpg"), QStringLiteral("/home/bau/plan.pdf")};
    // Stored oldest first. The card is expected to turn them round, so "zweiter" of 2 February
    // comes before "erster" of 1 February.
    o.comments = {{QStringLiteral("c1"), QStringLiteral("erster"), ZarnDateTime::local(2024, 2, 1), {}},
                  {QStringLiteral("c2"), QStringLiteral("zweiter"), ZarnDateTime::local(2024, 2, 2), {}}};
    v.select(o);
    ASSERT_EQ(v.properties().card(), PlanPropertiesPanel::Card::projectObject);
    ASSERT_NE(v.card(), nullptr);
    // The number is padded to four digits, so 8 becomes M-0008.
    EXPECT_EQ(v.text("pv.inspector.object.headTitle"), "M-0008 · MANGEL");
    EXPECT_EQ(v.card()->findChild<QWidget*>("pv.inspector.object.head")->height(), PlanObjectProperties::headHeight);
    EXPECT_EQ(v.text("pv.inspector.object.title"), "Riss in der Nordwand");
    EXPECT_EQ(v.row("Status"), "Offen");
    EXPECT_EQ(v.row("Priorität"), "Normal");
    EXPECT_EQ(v.row("Verantwortlich"), "—");
    EXPECT_EQ(v.row("Gewerk"), "Maurer");
    EXPECT_EQ(v.row("Revision"), "C");
    EXPECT_EQ(v.row("LV-Position"), "—");
    EXPECT_EQ(v.row("Vorgangs-ID"), "M-0008");
    EXPECT_EQ(v.row("Fällig"), "30.09.2024");
    EXPECT_EQ(v.row("Messung"), "—");
    EXPECT_EQ(v.text("pv.inspector.object.description"), "Etwa 40 cm lang");
    EXPECT_EQ(v.text("pv.inspector.object.staleRevision"), "<none>");
    EXPECT_EQ(v.text("pv.inspector.object.attachmentsHeading"), "Anhänge (2)");
    EXPECT_EQ(v.texts("pv.inspector.object.attachment"), (QStringList{"riss.jpg", "plan.pdf"}));
    EXPECT_EQ(v.text("pv.inspector.object.commentsHeading"), "Kommentare (2)");
    EXPECT_EQ(v.texts("pv.inspector.object.commentText"), (QStringList{"zweiter", "erster"}));
    // The two comments don't count as history, which has a counter and an empty text of its own.
    EXPECT_EQ(v.text("pv.inspector.object.historyHeading"), "Historie (0)");
    EXPECT_EQ(v.text("pv.inspector.object.noHistory"), "Noch keine Historieneinträge.");
    for (const char* button : {"pv.inspector.object.edit", "pv.inspector.object.addComment",
                               "pv.inspector.object.attach", "pv.inspector.object.delete"})
        EXPECT_NE(v.card()->findChild<QPushButton*>(QString::fromLatin1(button)), nullptr) << button;
    EXPECT_EQ(v.card()->findChild<QPushButton*>("pv.inspector.object.delete")->text(), "Stornieren");
}

// Covers a history longer than the card lists, a number beyond the padding width and the warning
// about an older plan revision.
TEST(PlanObjectProperties, HistoryRevisionWarningAndLargeNumbers)
{
    ObjectPanelViewer v;
    PlanProjectObject o = defect(10000);
    // Twelve entries dated 1 to 12 March, appended oldest first.
    for (int i = 1; i <= 12; ++i)
        o.history.append({QString::number(i), ZarnDateTime::local(2024, 3, i), QStringLiteral("Geändert"),
                          QStringLiteral("Eintrag %1").arg(i)});
    // B against the plan's C makes the object belong to an older revision.
    o.planRevision = QStringLiteral("B");
    v.setRevision(QStringLiteral("C"));
    v.select(o);
    // Four digits are a minimum width: 10000 keeps its five and isn't cut.
    EXPECT_EQ(v.text("pv.inspector.object.headTitle"), "M-10000 · MANGEL");
    EXPECT_EQ(v.text("pv.inspector.object.historyHeading"), "Historie (12)");
    QStringList newest;
    // Runs from 12 down to 5, so the eight newest entries are expected, newest first, while the
    // heading still counts twelve.
    for (int i = 12; i > 4; --i)
        newest << QStringLiteral("Geändert · Eintrag %1").arg(i);
    EXPECT_EQ(v.texts("pv.inspector.object.historyEntry"), newest);
    EXPECT_EQ(v.text("pv.inspector.object.noComments"), "Noch keine Kommentare.");
    EXPECT_EQ(v.text("pv.inspector.object.noAttachments"), "Keine lokalen Anhänge.");
    QWidget* warning = v.card()->findChild<QWidget*>("pv.inspector.object.staleRevision");
    ASSERT_NE(warning, nullptr);
    // The warning is a container, so its message is searched for among the labels inside it.
    QStringList said;
    for (QLabel* label : warning->findChildren<QLabel*>())
        said << label->text();
    EXPECT_TRUE(said.contains("Vorgang gehört zu einer älteren Planrevision."));

    // The same revision or an empty one: no warning, and the card follows the record.
    for (const QString& revision : {QStringLiteral("B"), QStringLiteral("  ")}) {
        // The object keeps its B throughout. The second value consists of two blanks, so a
        // revision of blanks alone has to be treated as empty.
        v.setRevision(revision);
        QCoreApplication::processEvents();
        EXPECT_EQ(v.card()->findChild<QWidget*>("pv.inspector.object.staleRevision"), nullptr)
            << revision.toStdString();
    }
}

// Takes one defect through its life on the page: created by a click on the plan, edited from the
// card and deleted from the card, with each dialog answered by a handler.
TEST(PlanObjectProperties, ADefectPlacedWithAMeasurementSelectedIsLinkedAndItsButtonsWork)
{
    ObjectPanelViewer v;
    v.session.document().activeMeasurements()->push_back(lengthAt(QStringLiteral("m1"), QPointF(60, 60)));
    // The measurement must be selected before the defect is placed, because the link checked below
    // comes from the selection at that time.
    arrangeSelection(v.session).selectedMeasurementId = QStringLiteral("m1");
    v.session.projectObjects().activateProjectObjectTool(ProjectObjectType::defect);
    // The dialog opens once the click has been handled.
    v.session.projectObjects().createProjectObjectAt(QPointF(200, 200), ProjectObjectType::defect);
    // Set up before the event loop runs in the wait below. A modal dialog holds up the test until
    // something answers it.
    whenModal<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Mangel erstellen");
        dialog->findChild<QLineEdit*>("object.title")->setText(QStringLiteral("Fuge offen"));
        dialog->findChild<QPushButton*>("object.create")->click();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.card() != nullptr; }, 3000));
    EXPECT_EQ(v.row("Messung"), "Verknüpft");
    // The dialog was given no number; creation assigned 1, the first in this project.
    EXPECT_EQ(v.text("pv.inspector.object.headTitle"), "M-0001 · MANGEL");
    // Creating the object writes the first history entry by itself.
    EXPECT_EQ(v.texts("pv.inspector.object.historyEntry"), QStringList{"Erstellt · Mangel im Plan erstellt"});

    // Registered ahead of the click, so the answer is ready when the dialog opens.
    whenModal<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Mangel bearbeiten");
        dialog->findChild<QLineEdit*>("object.title")->setText(QStringLiteral("Fuge geschlossen"));
        dialog->findChild<QPushButton*>("object.save")->click();
    });
    v.card()->findChild<QPushButton*>("pv.inspector.object.edit")->click();
    QCoreApplication::processEvents();
    // Saving may replace the card, so the condition looks it up on each poll and tests for null
    // before text() dereferences it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return v.card() && v.text("pv.inspector.object.title") == "Fuge geschlossen"; }, 2000));

    whenModal<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text(), "Vorgang löschen?");
        EXPECT_EQ(box->informativeText(), "M-0001 und seine Markierung im Plan werden endgültig gelöscht.");
        box->findChild<QPushButton*>("object.delete.confirm")->click();
    });
    v.card()->findChild<QPushButton*>("pv.inspector.object.delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.session.document().allProjectObjects().empty(); }, 3000));
    QCoreApplication::processEvents();
    // The measurement was selected throughout and merely ranked behind the object. With the object
    // gone, its card comes up again.
    EXPECT_EQ(v.properties().card(), PlanPropertiesPanel::Card::measurement);
}

// Stores an issue and an acceptance protocol in the database first and selects the object
// afterwards, so the section finds its data when the card is built.
TEST(PlanObjectProperties, TheAcceptanceOfTheMirroredIssueSitsBetweenDescriptionAndEdit)
{
    ObjectPanelViewer v;
    PlanProjectObject o = defect(9);
    o.description = QStringLiteral("Fuge offen");
    // The object's issue as the mirror stores it, recorded in an acceptance.
    NewProjectIssue draft;
    draft.projectId = project;
    draft.kind = ProjectIssueKind::defect;
    draft.title = o.title;
    draft.actor = QStringLiteral("Test");
    const QString issueId = ProjectIssueRepository().create(draft).id;
    // Ties the issue to the plan object: legacy_id receives obj-9, the id the lent section is
    // given as planObjectId.
    ZarnDatabase::instance().database().execute(
        QStringLiteral("UPDATE project_issues SET legacy_source = 'planviewer', legacy_id = ? WHERE id = ?"),
        {o.id, issueId});
    AcceptanceData data;
    data.company = QStringLiteral("Holzbau Gruber");
    const ProjectProtocol protocol = ProjectProtocolRepository()
                                         .draft(project, QStringLiteral("Abnahmeprotokoll"))
                                         .copyWith({.protocolDate = ZarnDateTime::local(2025, 2, 3)});
    // The protocol is saved together with the issue's id, which gives the section an acceptance to
    // show.
    AcceptanceProtocolRepository().save({protocol, data, {issueId}});

    v.select(o);
    // Filled by the polling lambda, so after a successful wait it holds the section found in the
    // last poll.
    QWidget* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = v.card() ? v.card()->findChild<QWidget*>(QStringLiteral("issue.acceptance")) : nullptr;
            // Being there isn't enough: the positions compared below need a section that is shown.
            return box && box->isVisible();
        },
        3000));
    // Maps to the card's coordinates, because the widgets may sit in different parents and their
    // own y() values couldn't be compared then.
    const auto top = [&](QWidget* widget) { return widget->mapTo(v.card(), QPoint()).y(); };
    EXPECT_GT(top(box), top(v.card()->findChild<QLabel*>("pv.inspector.object.description")));
    EXPECT_LT(top(box), top(v.card()->findChild<QPushButton*>("pv.inspector.object.edit")));
}

TEST(PlanObjectProperties, WithoutALentAcceptanceSectionTheCardShowsNone)
{
    ObjectPanelViewer v(false);
    PlanProjectObject o = defect(9);
    o.description = QStringLiteral("Fuge offen");
    v.select(o);
    // The card itself must exist, or the missing section would prove nothing. The edit button
    // further down shows that the card was built past the place of the section.
    ASSERT_TRUE(v.card());
    EXPECT_FALSE(v.card()->findChild<QWidget*>(QStringLiteral("issue.acceptance")));
    EXPECT_TRUE(v.card()->findChild<QPushButton*>("pv.inspector.object.edit"));
}
