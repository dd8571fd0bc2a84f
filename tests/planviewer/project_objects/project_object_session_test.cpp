// Defects, tasks and RFIs on a session without widgets: the host answers the dialogs; what they
// change on the objects, in the saved state and in the issue store.
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"
#include "core/plan/project_object_service.h"
#include "core/platform/file_dialog_service.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the session's project object controller without a window, from a click or a dialog answer
// to the changed document, the saved state and the issue tables. A scripted host stands in for the
// user: it records what it was asked and returns what the test prepared. The fixture starts a
// session on a fresh database, waits until it has loaded and then edits the document directly.
// Tests that look at the store save first, because the issue rows come from the save and not from
// placing an object. Helpers wait for background work before anything is compared.
const QString objectsProject = QStringLiteral("p-objects");
const QString objectsPlanA = QStringLiteral("/plans/EG.pdf");
const QString objectsPlanB = QStringLiteral("/plans/OG.pdf");

// Answers the object dialogs and keeps what they were asked.
class ObjectHost : public RecordingHost {
public:
    // Gets the form the dialog would open with and returns the filled one. Left unset, the host
    // answers with no value, which stands for a cancelled dialog.
    std::function<std::optional<ProjectObjectForm>(const ProjectObjectForm&)> objectDialog;
    // Runs while the dialog would be open, before it answers.
    std::function<void()> whileOpen;
    // The forms as the dialogs received them, before any answer. place() also uses the growing
    // count as its sign that a dialog has opened.
    QList<ProjectObjectForm> shown;
    // No value stands for cancel; a text of blanks is a separate case that the tests check too.
    std::optional<QString> comment;
    std::optional<QString> file;
    QList<FileDialogRequest> fileRequests;
    bool confirm = true;
    // One confirmation appends three strings, so after a single question the whole list equals
    // key, title and text.
    QStringList questions; // key, title and text of each confirmation

    std::optional<ProjectObjectForm> askProjectObject(const ProjectObjectForm& start,
                                                      const std::vector<LvPosition>&) override
    {
        // Recorded before whileOpen and the answer run, so the entry shows the object's values
        // from before anything that happens during the dialog.
        shown << start;
        if (whileOpen)
            whileOpen();
        return objectDialog ? objectDialog(start) : std::nullopt;
    }
    std::optional<QString> askProjectObjectComment() override
    {
        if (whileOpen)
            whileOpen();
        return comment;
    }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        // Kept even when no file is set, so a cancelled choice counts as a request as well.
        fileRequests << request;
        return file;
    }
    bool confirmDelete(const QString& key, const QString& title, const QString& text) override
    {
        questions << key << title << text;
        return confirm;
    }
};

// Builds an object as if it had been placed earlier. Its revision C equals the record the fixture
// gives plan A, and its history already holds one entry, so tests count new entries from index 1.
PlanProjectObject object(const QString& id, ProjectObjectType type, int number, const QString& plan = objectsPlanA)
{
    PlanProjectObject o;
    o.id = id;
    o.type = type;
    o.projectNumber = number;
    o.planPath = plan;
    o.planRevision = QStringLiteral("C");
    o.position = QPointF(100, 100);
    o.createdAt = ZarnDateTime::local(2024, 3, 1, 9);
    o.title = QStringLiteral("Riss ") + id;
    o.history.append({id + QStringLiteral("-created"), o.createdAt, QStringLiteral("Erstellt"), QStringLiteral("x")});
    return o;
}

// Takes the form by value: the other fields keep what the dialog started with, and the caller's
// form stays unchanged.
ProjectObjectForm titled(ProjectObjectForm form, const QString& title)
{
    form.title = title;
    return form;
}

// Owns the host, the received issue lists and the session. The session holds a pointer to the host
// and its callback writes into live, so both are declared before it and outlive it.
struct Objects {
    ObjectHost host;
    QList<QList<ProjectIssue>> live;
    std::unique_ptr<PlanViewerSession> session;

    // Without a project the session gets an empty project id, while the project row is still
    // inserted. The database must be fresh before the session starts on it.
    explicit Objects(bool withProject = true)
    {
        ZarnTestDatabase::fresh();
        ZarnTestDatabase::insertProject(objectsProject);
        PlanViewerParams params;
        params.projectId = withProject ? objectsProject : QString();
        params.onLivePlanIssues = [this](const QList<ProjectIssue>& issues) { live << issues; };
        session = std::make_unique<PlanViewerSession>(std::move(params));
        // The host is set before start, so it is already there for whatever the session asks or
        // reports while loading.
        session->setHost(&host);
        session->start();
        // The document is arranged after loading has finished. GoogleTest's fatal assertions
        // cannot be used in a constructor, so a timeout is recorded as a failure and the setup
        // runs on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->state().loaded; }, 5000));
        PlanStateDocument& d = doc();
        d.openPdfPaths << objectsPlanA << objectsPlanB;
        d.openPdfNames << QStringLiteral("EG") << QStringLiteral("OG");
        d.activePdfIndex = 0;
        // Plan A gets a record with revision C, which a placed object takes over as its
        // planRevision. Plan B gets no record.
        PlanRecord record;
        record.revision = QStringLiteral("C");
        d.planRecords.insert(objectsPlanA, record);
    }
    ~Objects()
    {
        // The session goes first and the wait comes second, so background work it started has
        // ended before the next test replaces the database.
        session.reset();
        ZarnAsync::waitForIdle();
    }

    PlanStateDocument& doc() { return arrangeDocument(*session); }
    ProjectObjectList listOf(const QString& plan)
    {
        // A reference into the map: a list created here is stored in the document, not just in a
        // local. A plan without objects gets its list on first use.
        ProjectObjectList& list = doc().projectObjectsByPlan[plan];
        if (!list)
            list = makePlanList<PlanProjectObject>();
        return list;
    }
    PlanProjectObject& add(PlanProjectObject o)
    {
        // The plan path is read before the object is moved away in the next step. The local list
        // is a handle to the same list the document holds, so the new object appears there.
        const ProjectObjectList list = listOf(o.planPath);
        list->push_back(std::move(o));
        return list->back();
    }
    // Searches the objects of all plans and returns a copy. Tests keep such copies as snapshots
    // and compare them with a later state.
    std::optional<PlanProjectObject> stored(const QString& id) const
    {
        for (const PlanProjectObject& o : session->document().allProjectObjects())
            if (o.id == id)
                return o;
        return std::nullopt;
    }

    // A click with the armed type at the point; waits until the dialog has been answered.
    void place(const QPointF& point = QPointF(50, 60))
    {
        // Counted before the click, so the wait also works if the dialog opens during the call
        // itself.
        const qsizetype before = host.shown.size();
        // Reads the armed type without a check, so a tool must have been activated and still be
        // armed.
        session->projectObjects().createProjectObjectAt(point, *session->selection().pendingObjectType);
        // The count grows before the host answers, so it proves that the dialog opened, not that
        // the object exists. Processing events afterwards runs what is still queued.
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.shown.size() > before; }, 10000));
        QCoreApplication::processEvents();
    }

    // Saves now and waits for the mirror into the store and the save that may follow it.
    void save()
    {
        session->scheduleSave();
        bool done = false;
        session->flushSave([&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        ZarnAsync::waitForIdle();
    }

    // Deletes with the host's answer and waits until the store's steps came back.
    void remove(const PlanProjectObject& o)
    {
        session->projectObjects().deleteProjectObject(o);
        // Two rounds: the first wait ends the background work, processing events delivers its
        // results, and the second round covers work that those results start.
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }

    static ZarnConnection& db() { return ZarnDatabase::instance().database(); }
    static QVariant scalar(const QString& sql, const QVariantList& args = {}) { return db().scalar(sql, args); }
};

} // namespace

TEST(ProjectObjectCreate, NumbersAcrossPlansHistoryStoreRowAndOneObjectPerPlacement)
{
    Objects f;
    // The gap between 3 and 7 is deliberate: the next defect gets 8, one above the highest, and
    // not the free 4.
    f.add(object(QStringLiteral("d3"), ProjectObjectType::defect, 3));
    f.add(object(QStringLiteral("d7"), ProjectObjectType::defect, 7));
    // Lies on the other plan, so the task placed later on plan A gets 3 only if numbering looks
    // across plans and separately by type.
    f.add(object(QStringLiteral("t2"), ProjectObjectType::task, 2, objectsPlanB));
    // A measurement selected at the time of placing becomes the object's linked measurement.
    arrangeSelection(*f.session).selectedMeasurementId = QStringLiteral("m1");
    f.host.objectDialog = [](const ProjectObjectForm& start) {
        // The blanks around title and trade are there to be trimmed; the checks below expect both
        // without them.
        ProjectObjectForm form = titled(start, QStringLiteral("  Fliese gesprungen  "));
        form.trade = QStringLiteral(" Fliesen ");
        form.priority = ProjectObjectPriority::high;
        return std::optional(form);
    };

    f.session->projectObjects().activateProjectObjectTool(ProjectObjectType::defect);
    f.place(QPointF(120, 80));
    ASSERT_EQ(f.host.shown.size(), 1);
    EXPECT_TRUE(f.host.shown[0].isNew);
    EXPECT_EQ(f.host.shown[0].type, ProjectObjectType::defect);

    ASSERT_EQ(f.listOf(objectsPlanA)->size(), 3u);
    // A copy, because the task placed further down is appended to the same list and becomes its
    // new last element.
    const PlanProjectObject made = f.listOf(objectsPlanA)->back();
    // The highest defect number is 7, so 7 + 1 = 8. The task with number 2 plays no part.
    EXPECT_EQ(made.projectNumber, 8);
    // The letter depends on the type and the number is padded to four digits: defect 8 gives
    // M-0008, task 3 gives A-0003.
    EXPECT_EQ(f.session->document().objectDisplayId(made), "M-0008");
    EXPECT_EQ(made.title, "Fliese gesprungen");
    EXPECT_EQ(made.trade, "Fliesen");
    EXPECT_EQ(made.priority, ProjectObjectPriority::high);
    EXPECT_EQ(made.status, ProjectObjectStatus::open);
    EXPECT_EQ(made.planPath, objectsPlanA);
    EXPECT_EQ(made.planRevision, "C");
    EXPECT_EQ(made.position, QPointF(120, 80));
    // The id is the creation time in microseconds as text, and the first history entry derives its
    // own id from it. Both must change together.
    EXPECT_EQ(made.id, QString::number(made.createdAt.microsSinceEpoch()));
    EXPECT_EQ(made.linkedMeasurementId, std::optional<QString>(QStringLiteral("m1")));
    ASSERT_EQ(made.history.size(), 1);
    EXPECT_EQ(made.history[0].id, made.id + "-created");
    EXPECT_EQ(made.history[0].action, "Erstellt");
    EXPECT_EQ(made.history[0].details, "Mangel im Plan erstellt");
    EXPECT_EQ(f.session->selection().selectedObjectId, std::optional(made.id));
    // One armed placement gives one object: the next click on the plan opens nothing.
    EXPECT_FALSE(f.session->selection().pendingObjectType);

    f.session->projectObjects().activateProjectObjectTool(ProjectObjectType::task);
    f.place();
    // The highest task number is 2, on plan B, so this one gets 3 although plan A already has a
    // defect 8.
    EXPECT_EQ(f.listOf(objectsPlanA)->back().projectNumber, 3);
    EXPECT_EQ(f.session->document().objectDisplayId(f.listOf(objectsPlanA)->back()), "A-0003");

    // The save mirrors the object into the store as "live-plan-" and its id, with its id as legacy id.
    f.save();
    // Both ids must match on one row that is not marked as deleted. A count of 1 also rules out a
    // second row for the same object.
    EXPECT_EQ(Objects::scalar(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE legacy_source = "
                                             "'planviewer' AND legacy_id = ? AND id = ? AND deleted_at IS NULL"),
                              {made.id, QStringLiteral("live-plan-") + made.id})
                  .toInt(),
              1);
    ASSERT_FALSE(f.live.isEmpty());
    // Looks at the newest list the callback delivered and finds the issue by its legacy id, which
    // is the object's id in the document.
    const auto mirrored = std::find_if(f.live.last().begin(), f.live.last().end(),
                                       [&](const ProjectIssue& issue) { return issue.legacyId == made.id; });
    ASSERT_NE(mirrored, f.live.last().end());
    EXPECT_EQ(mirrored->displayId(), "M-0008");
}

TEST(ProjectObjectCreate, ACancelledOrUntitledDialogKeepsPlacementArmedAndNoPlanDoesNothing)
{
    Objects f;
    f.session->projectObjects().activateProjectObjectTool(ProjectObjectType::rfi);
    // A title of blanks is empty once trimmed, and a new object is not created without a title.
    f.host.objectDialog = [](const ProjectObjectForm& start) {
        return std::optional(titled(start, QStringLiteral("   ")));
    };
    f.place();
    // An unset function makes the host answer with no value, as on cancel. This second placement
    // needs the type still armed, because place() reads it.
    f.host.objectDialog = {};
    f.place();
    EXPECT_TRUE(f.session->document().allProjectObjects().empty());
    EXPECT_EQ(f.session->selection().pendingObjectType, std::optional(ProjectObjectType::rfi));

    f.doc().activePdfIndex = -1;
    // Called directly with a type, so the missing active plan is the one thing that stops it.
    f.session->projectObjects().createProjectObjectAt(QPointF(1, 1), ProjectObjectType::rfi);
    QCoreApplication::processEvents();
    // The two dialogs are those of the placements above; the click without a plan added none.
    EXPECT_EQ(f.host.shown.size(), 2);
}

TEST(ProjectObjectEdit, StatusHistoryCompletionDatesAndTrimmedFields)
{
    Objects f;
    f.add(object(QStringLiteral("d1"), ProjectObjectType::defect, 1));
    // Holds the time still, so the dates set by the edit can be compared exactly.
    ZarnClock::Override clock(ZarnDateTime::local(2024, 5, 2, 10));
    // Runs one edit with the given change to the form and returns a fresh copy of the object. The
    // change is captured by value because the host keeps the dialog function after this call.
    const auto edit = [&](std::function<void(ProjectObjectForm&)> change) {
        f.host.objectDialog = [change](ProjectObjectForm form) {
            change(form);
            return std::optional(form);
        };
        f.session->projectObjects().editProjectObject(*f.stored(QStringLiteral("d1")));
        return *f.stored(QStringLiteral("d1"));
    };

    PlanProjectObject o = edit([](ProjectObjectForm& form) {
        form.status = ProjectObjectStatus::done;
        form.title = QStringLiteral("  ");
        form.responsible = QStringLiteral(" Frau Berg ");
    });
    // The recorded form is the one the dialog opened with, so it still shows the status from
    // before the change.
    EXPECT_FALSE(f.host.shown.last().isNew);
    EXPECT_EQ(f.host.shown.last().status, ProjectObjectStatus::open);
    // One created entry plus two from this edit: the status change first, then the general change.
    ASSERT_EQ(o.history.size(), 3);
    EXPECT_EQ(o.history[1].action, "Status geändert");
    EXPECT_EQ(o.history[1].details, "Offen → Erledigt");
    EXPECT_TRUE(o.history[1].id.endsWith("-status"));
    EXPECT_EQ(o.history[2].action, "Geändert");
    EXPECT_EQ(o.history[2].details, "Objektdaten aktualisiert");
    // Both entries arise under the same stopped clock, so a time alone would not tell them apart;
    // the ids must still differ.
    EXPECT_NE(o.history[1].id, o.history[2].id);
    const ZarnDateTime done = ZarnDateTime::local(2024, 5, 2, 10);
    EXPECT_EQ(o.resolvedAt, std::optional(done));
    EXPECT_EQ(o.completedAt, std::optional(done));
    // An empty title is accepted when editing.
    EXPECT_EQ(o.title, "");
    EXPECT_EQ(o.responsible, "Frau Berg");

    // A second override on top of the first. If reopening wrote the dates again, they would show
    // June and not the May date kept in done.
    ZarnClock::Override later(ZarnDateTime::local(2024, 6, 1, 8));
    o = edit([](ProjectObjectForm& form) { form.status = ProjectObjectStatus::open; });
    EXPECT_EQ(o.status, ProjectObjectStatus::open);
    // Reopening clears neither date: they keep the moment at which the object was first done.
    EXPECT_EQ(o.resolvedAt, std::optional(done));
    EXPECT_EQ(o.completedAt, std::optional(done));
    // Index 3 follows the three entries of the first edit, so this is the first entry the
    // reopening added.
    EXPECT_EQ(o.history[3].details, "Erledigt → Offen");

    const qsizetype before = o.history.size();
    o = edit([](ProjectObjectForm& form) { form.trade = QStringLiteral("Maler"); });
    // An edit that leaves the status alone adds a single entry, the general one.
    ASSERT_EQ(o.history.size(), before + 1);
    EXPECT_EQ(o.history.last().action, "Geändert");

    // Cancelled: nothing changes.
    f.host.objectDialog = {};
    f.session->projectObjects().editProjectObject(o);
    EXPECT_EQ(*f.stored(QStringLiteral("d1")), o);
}

TEST(ProjectObjectEdit, EveryDialogGoesToTheObjectAsItStandsAndAVanishedOneChangesNothing)
{
    Objects f;
    f.add(object(QStringLiteral("t1"), ProjectObjectType::task, 1, objectsPlanB));
    // Taken before the dialog opens and therefore outdated once whileOpen has run. It is passed to
    // the controller on purpose.
    const PlanProjectObject start = *f.stored(QStringLiteral("t1"));
    // Meanwhile the pull took a new number and title from the store.
    f.host.whileOpen = [&] {
        // Changes the object in the document's list itself, while the caller's copy still says
        // number 1 and the old title.
        PlanProjectObject& live = f.listOf(objectsPlanB)->front();
        live.projectNumber = 5;
        live.title = QStringLiteral("Zentral");
    };
    f.host.comment = QStringLiteral("  bitte prüfen ");
    f.session->projectObjects().addProjectObjectComment(start);
    PlanProjectObject o = *f.stored(QStringLiteral("t1"));
    // Writing the passed copy back would restore number 1. The 5 shows that the comment was added
    // to the object as it stood after the dialog.
    EXPECT_EQ(o.projectNumber, 5);
    ASSERT_EQ(o.comments.size(), 1);
    EXPECT_EQ(o.comments[0].text, "bitte prüfen");
    EXPECT_EQ(o.comments[0].author, "");
    // The history entry's id is the comment's id with a suffix, which ties the two together.
    EXPECT_EQ(o.history.last().id, o.comments[0].id + "-comment");
    EXPECT_EQ(o.history.last().action, "Kommentar");
    EXPECT_EQ(o.history.last().details, "bitte prüfen");

    // Blank or no text: nothing.
    f.host.whileOpen = {};
    for (const std::optional<QString>& text :
         {std::optional<QString>(QStringLiteral("  ")), std::optional<QString>()}) {
        f.host.comment = text;
        f.session->projectObjects().addProjectObjectComment(o);
        EXPECT_EQ(*f.stored(QStringLiteral("t1")), o);
    }

    // The object was deleted centrally while the dialogs were open.
    f.host.whileOpen = [&] { f.listOf(objectsPlanB)->clear(); };
    f.host.objectDialog = [](const ProjectObjectForm& form) {
        return std::optional(titled(form, QStringLiteral("Neu")));
    };
    f.host.comment = QStringLiteral("spät");
    // The controller holds a complete copy in o and gets valid answers, yet must not insert the
    // object again.
    f.session->projectObjects().editProjectObject(o);
    f.session->projectObjects().addProjectObjectComment(o);
    EXPECT_TRUE(f.session->document().allProjectObjects().empty());
}

TEST(ProjectObjectAttachment, ThePathIsKeptOnceWithOneEntryAndNothingIsRead)
{
    Objects f;
    f.add(object(QStringLiteral("r1"), ProjectObjectType::rfi, 1));
    // The test creates no such file, so the path can only be handled as text.
    f.host.file = QStringLiteral("C:\\Baustelle\\Fotos\\riss.jpg");
    f.session->projectObjects().addProjectObjectAttachment(*f.stored(QStringLiteral("r1")));
    // The same path a second time, with a freshly read object: neither the path list nor the
    // history may grow.
    f.session->projectObjects().addProjectObjectAttachment(*f.stored(QStringLiteral("r1")));
    const PlanProjectObject o = *f.stored(QStringLiteral("r1"));
    EXPECT_EQ(o.attachmentPaths, QStringList{"C:\\Baustelle\\Fotos\\riss.jpg"});
    // The created entry and one for the attachment; the repeated choice left none.
    ASSERT_EQ(o.history.size(), 2);
    EXPECT_EQ(o.history.last().action, "Anhang hinzugefügt");
    // The history names only the part after the last backslash, while the attachment keeps the
    // full path.
    EXPECT_EQ(o.history.last().details, "riss.jpg");
    // No filter, no title of its own.
    ASSERT_EQ(f.host.fileRequests.size(), 2);
    EXPECT_TRUE(f.host.fileRequests[0].title.isNull());
    EXPECT_TRUE(f.host.fileRequests[0].allowedExtensions.isEmpty());

    // No choice and an empty path are treated alike: the object stays equal to its snapshot.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        f.host.file = none;
        f.session->projectObjects().addProjectObjectAttachment(o);
        EXPECT_EQ(*f.stored(QStringLiteral("r1")), o);
    }
}

TEST(ProjectObjectDelete, AsksThenRemovesTheIssueWithItsTombstoneAndKeepsTheUsersFiles)
{
    Objects f;
    // A real file this time, because the test checks that it still exists after the object is
    // gone.
    const QString userFile = ZarnTestEnv::freshDir() + QStringLiteral("/mangel.jpg");
    {
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    PlanProjectObject& added = f.add(object(QStringLiteral("1700000000000001"), ProjectObjectType::defect, 8));
    // Goes through the reference into the document's list and comes before the save, so the
    // mirrored issue is made from an object that already has the path.
    added.attachmentPaths << userFile;
    f.add(object(QStringLiteral("1700000000000002"), ProjectObjectType::defect, 9, objectsPlanB));
    arrangeSelection(*f.session).selectedObjectId = QStringLiteral("1700000000000001");
    // Without this save there would be no issue row, and the later count of 0 would prove nothing.
    f.save();
    const QString id = QStringLiteral("1700000000000001");
    ASSERT_EQ(Objects::scalar(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE legacy_id = ?"), {id}).toInt(),
              1);
    // The user's file is no attachment of the issue: the store never deletes it.
    EXPECT_EQ(Objects::scalar(QStringLiteral("SELECT COUNT(*) FROM project_issue_attachments")).toInt(), 0);

    // Declined first: the question is asked, but the object stays. The list comparison fits
    // because this is the first question of the test.
    f.host.confirm = false;
    f.remove(*f.stored(id));
    EXPECT_EQ(f.host.questions, (QStringList{"object.delete", "Vorgang löschen?",
                                             "M-0008 und seine Markierung im Plan werden endgültig gelöscht."}));
    EXPECT_TRUE(f.stored(id));

    f.host.confirm = true;
    f.remove(*f.stored(id));
    EXPECT_FALSE(f.stored(id));
    EXPECT_TRUE(f.stored(QStringLiteral("1700000000000002")));
    EXPECT_FALSE(f.session->selection().selectedObjectId);
    // A valid value means the row exists. The key joins project, source and object id, here
    // deleted_issue_p-objects_planviewer_1700000000000001.
    EXPECT_TRUE(Objects::scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"),
                                {"deleted_issue_" + objectsProject + "_planviewer_" + id})
                    .isValid());
    EXPECT_EQ(Objects::scalar(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE legacy_id = ?"), {id}).toInt(),
              0);
    EXPECT_TRUE(QFile::exists(userFile));

    // Neither the next save with its mirror nor the pull and the restore bring it back.
    f.save();
    bool pulled = false;
    f.session->persistence().pullCentralIssueUpdates([&] { pulled = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return pulled; }, 3000));
    bool restored = false;
    f.session->persistence().restoreProjectObjectsFromCentral([&] { restored = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return restored; }, 3000));
    EXPECT_FALSE(f.stored(id));
    EXPECT_EQ(Objects::scalar(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE legacy_id = ?"), {id}).toInt(),
              0);
    // Read from storage and not from the session, so this checks what a later start would load.
    const std::optional<ordered_json> state = PlanviewerStorage(objectsProject).storedState();
    ASSERT_TRUE(state);
    const std::string stored = ZarnJson::writeString(state->at("projectObjectsByPlan")).toStdString();
    // Searches the written text, so the id may not remain in any field of any plan's objects. The
    // long number makes a chance match unlikely.
    EXPECT_EQ(stored.find(id.toStdString()), std::string::npos);
    // The counter-check: the other object is found in the same text, so the search did not pass
    // merely because the list was empty.
    EXPECT_NE(stored.find("1700000000000002"), std::string::npos);
}

TEST(ProjectObjectDelete, AFailingStoreKeepsTheObjectAndSaysWhy)
{
    Objects f;
    const QString id = QStringLiteral("1700000000000005");
    f.add(object(id, ProjectObjectType::task, 4));
    // The trigger fires for a row that is about to be deleted, so the issue must be in the store
    // first.
    f.save();
    // SQLite's RAISE(ABORT) makes the delete fail with this text, which must then reach the user
    // in the message.
    Objects::db().execute(QStringLiteral("CREATE TRIGGER keep_issues BEFORE DELETE ON project_issues "
                                         "BEGIN SELECT RAISE(ABORT, 'Datenbank gesperrt'); END"));
    // The host confirms by default, so the deletion gets as far as the store.
    f.remove(*f.stored(id));
    ASSERT_EQ(f.host.snacks.size(), 1);
    EXPECT_TRUE(f.host.snacks[0].startsWith("Löschen fehlgeschlagen: ")) << f.host.snacks[0].toStdString();
    EXPECT_TRUE(f.host.snacks[0].contains("Datenbank gesperrt"));
    EXPECT_TRUE(f.stored(id));
    // Nothing of the failed deletion stays behind that would take the object off the plan later.
    EXPECT_FALSE(
        Objects::scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key LIKE 'deleted_issue_%'")).isValid());
    bool pulled = false;
    // A mark left behind would take effect with the pull, so the object is checked once more after
    // it.
    f.session->persistence().pullCentralIssueUpdates([&] { pulled = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return pulled; }, 3000));
    EXPECT_TRUE(f.stored(id));
}

TEST(ProjectObjectDelete, WithoutProjectOnlyTheLocalObjectGoes)
{
    // The session has no project id, so the deletion concerns the document alone.
    Objects f(false);
    f.add(object(QStringLiteral("a1"), ProjectObjectType::task, 1));
    f.remove(*f.stored(QStringLiteral("a1")));
    EXPECT_TRUE(f.session->document().allProjectObjects().empty());
    // A session without a project is no error case: the object goes and the user gets no message.
    EXPECT_TRUE(f.host.snacks.isEmpty());
}

TEST(ProjectObjectState, RevisionStalenessAndTheTabsFilters)
{
    Objects f;
    PlanProjectObject o = object(QStringLiteral("x"), ProjectObjectType::defect, 1);
    // Stale takes two known revisions that differ, as with B against C. An empty placed revision,
    // a blank current one or a missing record does not count as stale.
    const struct {
        const char* placed;
        const char* current; // null: the plan has no record
        bool stale;
    } cases[] = {{"B", "C", true}, {"C", "C", false}, {"", "C", false}, {"B", " ", false}, {"B", nullptr, false}};
    for (const auto& c : cases) {
        o.planRevision = QString::fromUtf8(c.placed);
        // Removes the record of the previous case first; otherwise the last case would still find
        // one and not test a plan without a record.
        f.doc().planRecords.remove(objectsPlanA);
        if (c.current) {
            PlanRecord record;
            record.revision = QString::fromUtf8(c.current);
            f.doc().planRecords.insert(objectsPlanA, record);
        }
        // The object was never added to the document: the check works on the one passed in and
        // looks up its plan's record by path.
        EXPECT_EQ(f.session->projectObjects().isProjectObjectRevisionStale(o), c.stale) << c.placed;
    }

    QSignalSpy changed(f.session.get(), &PlanViewerSession::changed);
    f.session->projectObjects().setProjectObjectSearchText(QStringLiteral("riss"));
    f.session->projectObjects().setProjectObjectTypeFilter(ProjectObjectType::rfi);
    f.session->projectObjects().setProjectObjectStatusFilter(ProjectObjectStatus::closed);
    // The same value again changes nothing and sends no signal, so four calls give three.
    f.session->projectObjects().setProjectObjectStatusFilter(ProjectObjectStatus::closed);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(f.session->state().objectFilter,
              (ProjectObjectFilter{QStringLiteral("riss"), ProjectObjectType::rfi, ProjectObjectStatus::closed}));
}
