/*
 * Drives the issue actions of the shell through their real dialogs and a test database: bulk edit,
 * bulk completion, deletion, the jump to an issue's location and the defect report. A test fills a
 * shell with issues, ticks some, starts an action and then waits, because saves and deletions
 * finish later through the event loop. The outcome is read from freshly loaded issues, their
 * history, the ticks in the shell and the short messages it shows. Database triggers stand in for
 * failing writes, and stub services record what would be handed to the model view or the report.
 */
#include "shell/issue_dialog_support.h"
#include "shell/service_stubs.h"

#include "core/data/zarn_connection.h"
#include "core/util/zarn_clock.h"
#include "main.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_windows.h"
#include "support/database_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace IssueDialogTest;
using ShellTest::settle;

namespace {

// Gives direct access to the shared database connection, below the repository, for installing
// triggers and for reading or planting raw rows.
ZarnConnection& bulkDb()
{
    return ZarnDatabase::instance().database();
}

QString bulkPayloadText(const ProjectIssue& issue, const char* key)
{
    return ZarnJson::readString(issue.payload, key);
}

// Joins actor, action and details of the first listed entry, which these tests take as the newest.
// An issue without history gives an empty text. A freshly created issue ends in "Erstellt|" with
// no details, so that value proves nothing was saved since.
QString lastHistory(const ProjectIssue& issue)
{
    const QList<ProjectIssueHistoryEntry> entries = ProjectIssueRepository().listHistory(issue.id);
    return entries.isEmpty() ? QString()
                             : entries.first().actor + QLatin1Char('|') + entries.first().action + QLatin1Char('|') +
                                   entries.first().details;
}

// Three defects of the defects module, shown and ticked.
struct ThreeDefects : Shell {
    ThreeDefects()
    {
        // Index 5 is the module whose kind is defect; it is set before the issues are shown.
        state->moduleIndex = 5;
        for (const char* title : {"Riss Wand", "Fuge offen", "Kratzer Tür"})
            issues << create(ProjectIssueKind::defect, QString::fromUtf8(title));
        // The first list is what the centre shows, the second what is ticked in it. Here they are
        // the same.
        showAndTick(issues, issues);
    }
    // Loads the issues again from the database in the order of creation, so entry i belongs to
    // issues.at(i).
    QList<ProjectIssue> stored()
    {
        QList<ProjectIssue> out;
        for (const ProjectIssue& issue : issues)
            out << reload(issue);
        return out;
    }
    // The issues as they were when created. Later saves do not change these copies, which makes
    // them the "before" side of comparisons.
    QList<ProjectIssue> issues;
};

// Only presses the button. The save runs on afterwards, so callers have to wait for a callback,
// the closing dialog or the error text.
void applyBulk(QDialog* dialog)
{
    click(dialog, QStringLiteral("issue.bulk.apply"));
}

// One defect marker in the form the plan viewer state keeps it. Its id turns up as legacyId on the
// issue that the sync creates from it.
ordered_json defectPin(const QString& id, const QString& planPath)
{
    ordered_json pin = ordered_json::object();
    pin["id"] = ZarnJson::str(id);
    pin["type"] = "defect";
    pin["projectNumber"] = 1;
    pin["planPath"] = ZarnJson::str(planPath);
    pin["planRevision"] = "A";
    pin["position"] = {{"dx", 40}, {"dy", 60}};
    pin["title"] = "Riss Decke";
    pin["status"] = "open";
    pin["priority"] = "normal";
    return pin;
}

// Sets only what each kind of location has in common; the caller adds the plan, model or document
// it points to.
ProjectIssueLocation location(const QString& sourceType)
{
    ProjectIssueLocation l;
    l.id = QStringLiteral("loc-1");
    l.sourceType = sourceType;
    return l;
}

// Builds a plan with revisions A and B, of which only B is current. The revision ids come from the
// plan id, so "plan-eg" has "plan-eg-a" and "plan-eg-b", the names the jump cases expect.
ProjectPlan planWithRevision(const QString& projectId, const QString& planId)
{
    ProjectPlan plan;
    plan.projectId = projectId;
    plan.planId = planId;
    plan.number = QStringLiteral("EG-01");
    plan.title = QStringLiteral("Grundriss EG");
    PlanRevision a;
    a.id = planId + QStringLiteral("-a");
    a.revision = QStringLiteral("A");
    a.localPath = QStringLiteral("/plaene/EG-01_A.pdf");
    a.fileName = QStringLiteral("EG-01_A.pdf");
    // B starts as a copy of A, so whatever must differ is set again below. The file name is not,
    // and stays that of A.
    PlanRevision b = a;
    b.id = planId + QStringLiteral("-b");
    b.revision = QStringLiteral("B");
    b.localPath = QStringLiteral("/plaene/EG-01_B.pdf");
    b.isCurrent = true;
    plan.revisions = {a, b};
    return plan;
}

} // namespace

TEST(ShellIssueBulk, BulkEditWithEveryFieldEmptyStillSavesEachTickedIssue)
{
    ThreeDefects shell;
    bool finished = false;
    ShellIssues::bulkEditSelectedIssues(*shell.state, [&] { finished = true; });
    QDialog* dialog = openDialog(QStringLiteral("issue.bulk"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.bulk.title"))->text(),
              QStringLiteral("3 Mängel gemeinsam bearbeiten"));
    auto* status = dialog->findChild<QComboBox*>(QStringLiteral("issue.bulk.status"));
    EXPECT_EQ(status->itemText(0), QStringLiteral("Nicht ändern"));
    // The six statuses plus the entry "Nicht ändern"; the priorities below are four plus one in
    // the same way.
    EXPECT_EQ(status->count(), 7);
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("issue.bulk.priority"))->count(), 5);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.company"))->placeholderText(),
              QStringLiteral("Leer = nicht ändern"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.resolved"))->placeholderText(),
              QStringLiteral("TT.MM.JJJJ"));
    // Lets pending work finish first, so a save started too early would already show in the
    // history.
    ZarnAsync::waitForIdle();
    EXPECT_EQ(lastHistory(shell.issues.first()), QStringLiteral("Anna|Erstellt|")) << "nothing before the confirmation";

    applyBulk(dialog);
    ASSERT_TRUE(settle([&] { return finished; }));
    EXPECT_EQ(openDialog(QStringLiteral("issue.bulk")), nullptr);
    const QList<ProjectIssue> stored = shell.stored();
    // Although no field was filled, each issue gets a history entry and a newer update time, while
    // status and title stay as they were.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(lastHistory(stored.at(i)), user + QStringLiteral("|Sammelbearbeitung|Mehrfachänderung"));
        EXPECT_GT(stored.at(i).updatedAt, shell.issues.at(i).updatedAt);
        EXPECT_EQ(stored.at(i).status, ProjectIssueStatus::open);
        EXPECT_EQ(stored.at(i).title, shell.issues.at(i).title);
    }
    // A successful save clears the ticks, but the issues remain in the list.
    EXPECT_TRUE(shell.center().selectedIssueKeys.isEmpty());
    EXPECT_EQ(shell.state->allIssues.size(), 3);
}

TEST(ShellIssueBulk, BulkEditWritesOnlyTheFilledFields)
{
    ThreeDefects shell;
    // The first one stays unticked.
    shell.showAndTick(shell.issues, {shell.issues.at(1), shell.issues.at(2)});
    // No callback is passed here, so the end of the save is recognised by the dialog closing.
    ShellIssues::bulkEditSelectedIssues(*shell.state);
    QDialog* dialog = openDialog(QStringLiteral("issue.bulk"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.bulk.title"))->text(),
              QStringLiteral("2 Mängel gemeinsam bearbeiten"));
    auto* status = dialog->findChild<QComboBox*>(QStringLiteral("issue.bulk.status"));
    status->setCurrentIndex(status->findText(QStringLiteral("Geschlossen")));
    auto* priority = dialog->findChild<QComboBox*>(QStringLiteral("issue.bulk.priority"));
    // Picks a priority and takes it back. What counts is the entry selected when saving, not that
    // the box was touched.
    priority->setCurrentIndex(priority->findText(QStringLiteral("Hoch")));
    priority->setCurrentIndex(0); // back to "Nicht ändern"
    dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.company"))->setText(QStringLiteral("  Maler Huber AG "));
    // A field with nothing but spaces counts as empty and changes nothing, while the spaces around
    // the company above are trimmed off.
    dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.responsible"))->setText(QStringLiteral("   "));
    dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.due"))->setText(QStringLiteral("2025-03-31"));
    // An unreadable date does not block the save; it is treated as if no completion date was
    // given.
    dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.resolved"))->setText(QStringLiteral("bald"));
    // Taken just before the save as the lower bound for the completion time.
    const ZarnDateTime before = ZarnClock::nowUtc();
    applyBulk(dialog);
    ASSERT_TRUE(settle([&] { return openDialog(QStringLiteral("issue.bulk")) == nullptr; }));

    const QList<ProjectIssue> stored = shell.stored();
    // The unticked issue still has its creation entry as the latest one.
    EXPECT_EQ(lastHistory(stored.at(0)), QStringLiteral("Anna|Erstellt|"));
    for (const ProjectIssue& issue : {stored.at(1), stored.at(2)}) {
        EXPECT_EQ(issue.status, ProjectIssueStatus::closed);
        EXPECT_EQ(issue.priority, ProjectIssuePriority::normal);
        EXPECT_EQ(issue.company(), QStringLiteral("Maler Huber AG"));
        EXPECT_EQ(issue.responsible, QString());
        ASSERT_TRUE(issue.dueAt);
        // The typed day is a local day, so the stored time is brought to local time before the
        // dates are compared.
        EXPECT_EQ(issue.dueAt->toLocal().date(), QDate(2025, 3, 31));
        // Closed without a readable completion date: completedAt is now, resolvedAt stays unset.
        ASSERT_TRUE(issue.completedAt());
        // The margin is one second, 1000000 microseconds. It leaves room for precision lost when
        // the time is stored as text.
        EXPECT_GE(*issue.completedAt(), before.addMicros(-1000000));
        EXPECT_FALSE(issue.payload.contains("resolvedAt"));
    }
}

TEST(ShellIssueBulk, CompleteSetsTheTickedIssuesDoneWithOneTime)
{
    ThreeDefects shell;
    bool finished = false;
    ShellIssues::completeSelectedIssues(*shell.state, [&] { finished = true; });
    EXPECT_EQ(openDialog(QStringLiteral("issue.bulk")), nullptr) << "no question";
    ASSERT_TRUE(settle([&] { return finished; }));
    const QList<ProjectIssue> stored = shell.stored();
    // The text of the first issue is the yardstick for the others. Equal texts mean that one time
    // was taken for the whole batch instead of one for each issue.
    const QString completed = bulkPayloadText(stored.first(), "completedAt");
    EXPECT_TRUE(completed.endsWith(QLatin1Char('Z'))) << completed.toStdString();
    for (const ProjectIssue& issue : stored) {
        EXPECT_EQ(issue.status, ProjectIssueStatus::done);
        EXPECT_EQ(bulkPayloadText(issue, "completedAt"), completed);
        // Completing sets resolvedAt as well, unlike a bulk edit that closes issues without a
        // readable completion date.
        EXPECT_EQ(bulkPayloadText(issue, "resolvedAt"), completed);
        EXPECT_EQ(lastHistory(issue), user + QStringLiteral("|Sammelbearbeitung|Mehrfachänderung"));
    }
    EXPECT_TRUE(shell.center().selectedIssueKeys.isEmpty());
}

TEST(ShellIssueBulk, NothingTickedAndShownDoesNothing)
{
    ThreeDefects shell;
    // Exists in the database but is never in the shown list, so ticking it gives a selection that
    // the filter hides.
    const ProjectIssue hidden = shell.create(ProjectIssueKind::defect, QStringLiteral("Ausgeblendet"));
    const QList<std::pair<const char*, std::function<void(Shell&)>>> selections = {
        {"nothing ticked", [&](Shell& s) { s.showAndTick(shell.issues, {}); }},
        {"ticked but filtered out", [&](Shell& s) { s.showAndTick(shell.issues, {hidden}); }},
    };
    for (const auto& [label, select] : selections) {
        for (const bool complete : {false, true}) {
            // Sets the selection anew for each run, so neither action depends on what the one
            // before it left behind.
            select(shell);
            bool finished = false;
            if (complete)
                ShellIssues::completeSelectedIssues(*shell.state, [&] { finished = true; });
            else
                ShellIssues::bulkEditSelectedIssues(*shell.state, [&] { finished = true; });
            // Checked without waiting: with nothing to do, the callback has to run before the call
            // returns.
            EXPECT_TRUE(finished) << label;
            EXPECT_EQ(openDialog(QStringLiteral("issue.bulk")), nullptr) << label;
        }
    }
    // A save started by mistake would finish here and show up in the history below.
    ZarnAsync::waitForIdle();
    EXPECT_EQ(lastHistory(hidden), QStringLiteral("Anna|Erstellt|"));
    // The last round ticked only the hidden issue. Doing nothing must not clear that tick.
    EXPECT_EQ(shell.center().selectedIssueKeys.size(), 1) << "a hidden tick stays";
}

TEST(ShellIssueBulk, FailedSavesAreReportedAndTheSelectionStays)
{
    ThreeDefects shell;
    // Installed after the issues were created, since it blocks updates to the table. The text
    // "gesperrt" is looked for later in the message shown to the user.
    bulkDb().execute(QStringLiteral(
        "CREATE TRIGGER block_issues BEFORE UPDATE ON project_issues BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    // A copy from before the attempts, to compare with after each failure.
    const QSet<QString> ticked = shell.center().selectedIssueKeys;

    ShellIssues::bulkEditSelectedIssues(*shell.state);
    QDialog* dialog = openDialog(QStringLiteral("issue.bulk"));
    auto* trade = dialog->findChild<QLineEdit*>(QStringLiteral("issue.bulk.trade"));
    trade->setText(QStringLiteral("Maler"));
    applyBulk(dialog);
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("issue.bulk.error"));
    // The dialog stays open on failure, so the wait is for the error label to appear and not for
    // the dialog to close.
    ASSERT_TRUE(settle([&] { return error->isVisibleTo(dialog); }));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Sammelbearbeitung fehlgeschlagen: ")))
        << error->text().toStdString();
    EXPECT_TRUE(error->text().contains(QStringLiteral("gesperrt")));
    EXPECT_TRUE(dialog->isVisible());
    // What was typed is still there, so the user can try again without filling the fields anew.
    EXPECT_EQ(trade->text(), QStringLiteral("Maler"));
    EXPECT_EQ(shell.center().selectedIssueKeys, ticked);
    dialog->reject();

    bool finished = false;
    // This action has no dialog to hold an error, so the failure arrives as a short message. The
    // callback runs after a failure too.
    ShellIssues::completeSelectedIssues(*shell.state, [&] { finished = true; });
    ASSERT_TRUE(settle([&] { return finished; }));
    ASSERT_FALSE(shell.snackTexts().isEmpty());
    EXPECT_TRUE(shell.snackTexts().last().startsWith(QStringLiteral("Sammelbearbeitung fehlgeschlagen: ")));
    EXPECT_EQ(shell.center().selectedIssueKeys, ticked);
    EXPECT_EQ(shell.reload(shell.issues.first()).status, ProjectIssueStatus::open);
}

TEST(ShellIssueBulk, DeletingAPinMirroredDefectRemovesRowPinFilesAndLeavesATombstone)
{
    Shell shell;
    ZarnTestDatabase::insertProject(shell.projectId);
    // The same path serves as the key of the pin list and as planPath inside each pin.
    const QString planPath = QStringLiteral("C:\\Plaene\\EG.pdf");
    ordered_json viewer = ordered_json::object();
    viewer["version"] = 16;
    viewer["projectObjectsByPlan"] = ordered_json::object();
    viewer["projectObjectsByPlan"][planPath.toStdString()] = ordered_json::array(
        {defectPin(QStringLiteral("pin-7"), planPath), defectPin(QStringLiteral("pin-8"), planPath)});
    bulkDb().insert(QStringLiteral("planviewer_states"), {{"project_id", shell.projectId},
                                                          {"state_json", ZarnJson::writeString(viewer)},
                                                          {"updated_at", "2024-01-01T00:00:00.000Z"}});
    ProjectIssueRepository repo;
    // Each of the two pins becomes one issue. The same call after the deletion must return 0.
    ASSERT_EQ(repo.syncFromPlanviewer(shell.projectId), 2);
    QList<ProjectIssue> mirrored = repo.list(shell.projectId);
    ASSERT_EQ(mirrored.size(), 2);
    // Picks by legacyId, because the order in which the repository lists the two issues is not
    // relied upon.
    const ProjectIssue defect =
        mirrored.first().legacyId == QLatin1String("pin-7") ? mirrored.first() : mirrored.last();
    const ProjectIssue other = mirrored.first().legacyId == QLatin1String("pin-7") ? mirrored.last() : mirrored.first();
    // Keeps the path recorded for the attachment, to see later that this file goes away together
    // with the issue.
    const QString copy =
        repo.addAttachment(defect, writeFile(shell.appData + QStringLiteral("/Fotos"), QStringLiteral("Riss.jpg")),
                           user)
            .localPath;
    ASSERT_TRUE(QFileInfo::exists(copy));
    // Both are ticked, so the end of the test can show that only the deleted one loses its tick.
    shell.showAndTick(mirrored, mirrored);

    // "Abbrechen" leaves everything as it was.
    bool finished = false;
    ShellIssues::deleteSingleIssue(*shell.state, defect, [&] { finished = true; });
    QDialog* dialog = openDialog(QStringLiteral("issue.delete"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.delete.title"))->text(),
              defect.displayId() + QStringLiteral(" löschen?"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.delete.text"))->text(),
              QStringLiteral("Riss Decke\n\nDer Vorgang und seine Markierung im Plan oder Dokument werden gelöscht. "
                             "Externe Originaldateien bleiben erhalten."));
    click(dialog, QStringLiteral("issue.delete.cancel"));
    // Cancelling calls the callback as well; it means that the action is over, not that something
    // was deleted.
    ASSERT_TRUE(settle([&] { return finished; }));
    EXPECT_EQ(repo.list(shell.projectId).size(), 2);

    // Has to be reset, as the cancelled run left it true and the wait below would end at once.
    finished = false;
    ShellIssues::deleteSingleIssue(*shell.state, defect, [&] { finished = true; });
    dialog = openDialog(QStringLiteral("issue.delete"));
    EXPECT_EQ(dialog->findChild<QAbstractButton*>(QStringLiteral("issue.delete.confirm"))->text(),
              QStringLiteral("Endgültig löschen"));
    click(dialog, QStringLiteral("issue.delete.confirm"));
    ASSERT_TRUE(settle([&] { return finished; }));

    EXPECT_FALSE(repo.get(shell.projectId, defect.id));
    EXPECT_FALSE(QFileInfo::exists(copy));
    // Reads the viewer state straight from its row, because the pin must be gone from the stored
    // JSON and not just from the issue list.
    const ordered_json after = ZarnJson::parse(
        bulkDb()
            .scalar(QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ?"), {shell.projectId})
            .toString());
    const ordered_json& pins = after["projectObjectsByPlan"][planPath.toStdString()];
    // ASSERT, since the next line reads the first element.
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]["id"], "pin-8");
    // The tombstone is a metadata row whose key is made of the project id, the source "planviewer"
    // and the pin id. It is keyed by the pin, not by the issue that was deleted.
    EXPECT_EQ(bulkDb()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM app_metadata WHERE key = ?"),
                          {QStringLiteral("deleted_issue_") + shell.projectId + QStringLiteral("_planviewer_pin-7")})
                  .toInt(),
              1);
    EXPECT_EQ(repo.syncFromPlanviewer(shell.projectId), 0) << "the pin does not come back";
    // The tick of the remaining issue survives, in contrast to a bulk save, which clears them all.
    EXPECT_EQ(shell.center().selectedIssueKeys, QSet<QString>{ShellIssues::issueSelectionKey(other)});
    EXPECT_EQ(shell.snackTexts().last(),
              defect.displayId() + QStringLiteral(" wurde einschließlich Markierung gelöscht."));
    EXPECT_EQ(shell.state->allIssues.size(), 1);
}

TEST(ShellIssueBulk, AFailedDeletionSaysSoAndKeepsTheIssueTicked)
{
    ThreeDefects shell;
    // Makes the database refuse the deletion while the confirmation dialog works as usual.
    bulkDb().execute(QStringLiteral(
        "CREATE TRIGGER block_delete BEFORE DELETE ON project_issues BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    bool finished = false;
    ShellIssues::deleteSingleIssue(*shell.state, shell.issues.first(), [&] { finished = true; });
    click(openDialog(QStringLiteral("issue.delete")), QStringLiteral("issue.delete.confirm"));
    ASSERT_TRUE(settle([&] { return finished; }));
    // One failure gives exactly one message, and the callback has already run by then.
    ASSERT_EQ(shell.snackTexts().size(), 1);
    EXPECT_TRUE(
        shell.snackTexts().first().startsWith(QStringLiteral("Vorgang konnte nicht vollständig gelöscht werden: ")));
    EXPECT_TRUE(shell.snackTexts().first().contains(QStringLiteral("gesperrt")));
    EXPECT_TRUE(shell.center().selectedIssueKeys.contains(ShellIssues::issueSelectionKey(shell.issues.first())));
    // The row is still there, so the tick kept above points to an existing issue.
    EXPECT_TRUE(ProjectIssueRepository().get(shell.projectId, shell.issues.first().id));
}

TEST(ShellIssueBulk, JumpOpensThePlanTheModelOrTheDocumentOrSaysWhy)
{
    Shell shell;
    const QString here = shell.projectId;
    // A second project, so that "plan-fremd" is loaded in the shell but does not belong to the
    // issue's project.
    ProjectInfo elsewhere;
    elsewhere.id = QStringLiteral("project-other");
    elsewhere.number = QStringLiteral("P-9");
    elsewhere.name = QStringLiteral("Halle");
    shell.state->projects.append(elsewhere);
    shell.state->plans = {planWithRevision(here, QStringLiteral("plan-eg")),
                          planWithRevision(elsewhere.id, QStringLiteral("plan-fremd"))};
    // This file really exists on disk. The jump depends on that: "bim-gone" below has a row too,
    // but its path leads nowhere.
    const QString ifc =
        writeFile(shell.appData + QStringLiteral("/Modelle"), QStringLiteral("Haus A.ifc"), "ISO-10303-21;");
    for (const auto& [id, path] : {std::pair{QStringLiteral("bim-1"), ifc},
                                   std::pair{QStringLiteral("bim-gone"), shell.appData + QStringLiteral("/weg.ifc")}})
        ZarnTestDatabase::insertRow(
            bulkDb(), QStringLiteral("bim_models"),
            {{"id", id}, {"project_id", here}, {"name", QStringLiteral("Haus A")}, {"file_path", path}});
    ordered_json document = {
        {"id", "doc-1"},
        {"projectId", here.toStdString()},
        {"title", "Protokoll"},
        {"revisions", ordered_json::array({{{"id", "r1"}, {"fileName", "p.pdf"}, {"localPath", "/p.pdf"}}})}};
    shell.state->documents = {document};
    QStringList windows;
    // Replaces the shared window factory, so opening a document records its arguments instead of
    // starting the real window. The lambda refers to a local list, which is why the factory is put
    // back at the end of the test.
    ShellWindows::factory() = [&](const QString& arguments) {
        windows << arguments;
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    };
    QList<ShellModelView> models;

    const QString none = QStringLiteral("Dieser Vorgang besitzt noch keine Fundstelle.");
    const QString unavailable = QStringLiteral("Die verknüpfte Fundstelle ist derzeit nicht verfügbar.");
    struct Case {
        const char* label;
        // A function rather than a list, so the locations are built when the case runs.
        std::function<QList<ProjectIssueLocation>()> locations;
        bool with3d;
        QString snack;  // expected message, or empty
        QString opened; // "plan-eg@<revision id>", "model:<id>:<guid>", "document:<id>"
    };
    // Without a revision id the location names only the plan, and the jump has to choose the
    // revision itself.
    auto plan = [](const QString& planId, std::optional<QString> revisionId = std::nullopt) {
        ProjectIssueLocation l = location(QStringLiteral("plan"));
        l.planId = planId;
        l.planRevisionId = revisionId;
        return l;
    };
    // The optional plan id is the fallback for when the model cannot be shown.
    auto model = [](const QString& modelId, std::optional<QString> planId = std::nullopt) {
        ProjectIssueLocation l = location(QStringLiteral("bim"));
        l.payload = {{"modelId", modelId.toStdString()}, {"guid", "2O2Fr$t4X7Zf8NOew3FLOH"}};
        l.planId = planId;
        return l;
    };
    auto doc = [](const QString& documentId) {
        ProjectIssueLocation l = location(QStringLiteral("document"));
        l.documentId = documentId;
        return l;
    };
    const QList<Case> cases = {
        {"no location", [] { return QList<ProjectIssueLocation>{}; }, true, none, {}},
        {"plan of the project, current revision",
         [&] { return QList{plan("plan-eg")}; },
         true,
         {},
         "plan-eg@plan-eg-b"},
        {"plan of the project, pin on an older revision: that revision",
         [&] { return QList{plan("plan-eg", "plan-eg-a")}; },
         true,
         {},
         "plan-eg@plan-eg-a"},
        {"pin known by its PDF only: the revision of that file",
         [&] {
             // The path equals localPath of revision A, so A is opened although B is the current
             // one.
             ProjectIssueLocation l = plan("plan-eg");
             l.planPath = QStringLiteral("/plaene/EG-01_A.pdf");
             return QList{l};
         },
         true,
         {},
         "plan-eg@plan-eg-a"},
        {"pin on a revision the plan no longer has: the current one",
         [&] { return QList{plan("plan-eg", "plan-eg-x")}; },
         true,
         {},
         "plan-eg@plan-eg-b"},
        {"plan of another project", [&] { return QList{plan("plan-fremd")}; }, true, unavailable, {}},
        {"only the first location counts",
         [&] {
             // The second location could be opened, but the jump does not go on to it after the
             // first one fails.
             return QList{plan("plan-fremd"), plan("plan-eg")};
         },
         true,
         unavailable,
         {}},
        {"model with its file", [&] { return QList{model("bim-1")}; }, true, {}, "model:bim-1:2O2Fr$t4X7Zf8NOew3FLOH"},
        {"model without 3D view falls back to its plan",
         [&] { return QList{model("bim-1", "plan-eg")}; },
         false,
         {},
         "plan-eg@plan-eg-b"},
        {"model file gone, plan id",
         [&] { return QList{model("bim-gone", "plan-eg")}; },
         true,
         {},
         "plan-eg@plan-eg-b"},
        {"model file gone, no plan", [&] { return QList{model("bim-gone")}; }, true, unavailable, {}},
        {"unknown model", [&] { return QList{model("bim-x")}; }, true, unavailable, {}},
        {"document of the project", [&] { return QList{doc("doc-1")}; }, true, {}, "document:doc-1"},
        {"unknown document", [&] { return QList{doc("doc-x")}; }, true, unavailable, {}},
    };
    for (const Case& c : cases) {
        // Starts each case in the defects module with a fresh plans state, so a viewer opened by
        // the case before is not counted again.
        shell.state->redraw([&] {
            shell.state->moduleIndex = 5;
            shell.state->moduleState<ShellPlansState>() = ShellPlansState();
        });
        shell.snacks->clear();
        windows.clear();
        models.clear();
        // The presence of the service decides whether there is a 3D view. It is set or removed in
        // each case, as the shell is shared by all of them.
        if (c.with3d)
            shell.state->services().provide<ModelViewer>(
                std::make_shared<ModelViewerStub>([&](ShellContext&, const ShellModelView& view) { models << view; }));
        else
            shell.state->services().withdraw<ModelViewer>();
        ProjectIssue issue;
        issue.id = QStringLiteral("issue-1");
        issue.projectId = here;
        issue.kind = ProjectIssueKind::defect;
        issue.locations = c.locations();
        ShellIssues::openIssueLocation(*shell.state, issue);
        // First the background work, then the events it queued for the interface; only after both
        // is the result complete.
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();

        const ShellPlansState& plans = shell.state->moduleState<ShellPlansState>();
        // Whatever was opened is reduced to one text. If no plan, model or window was opened it
        // stays empty, which matches the cases that expect only a message.
        QString opened;
        if (plans.planViewerOpen && plans.viewerPlan && plans.viewerRevision)
            opened = plans.viewerPlan->planId + QLatin1Char('@') + plans.viewerRevision->id;
        for (const ShellModelView& view : models)
            opened = QStringLiteral("model:") + view.modelId + QLatin1Char(':') + view.selectGuid;
        // The window arguments are JSON, and the chosen document is found under
        // selectedDocumentId.
        for (const QString& arguments : windows)
            opened = QStringLiteral("document:") +
                     QString::fromStdString(ordered_json::parse(arguments.toStdString())["selectedDocumentId"]);
        EXPECT_EQ(opened, c.opened) << c.label;
        // A plan jump also has to leave the defects module for module 2. The fallback from a model
        // to its plan falls under this check too.
        if (c.opened.startsWith(QLatin1String("plan"))) {
            EXPECT_EQ(shell.state->moduleIndex, 2) << c.label;
        }
        if (c.snack.isEmpty()) {
            EXPECT_TRUE(shell.snackTexts().isEmpty()) << c.label;
        } else {
            // Guards the access to the first message and also rules out a second one.
            ASSERT_EQ(shell.snacks->size(), 1) << c.label;
            EXPECT_EQ(shell.snacks->at(0).at(0).toString(), c.snack) << c.label;
            EXPECT_EQ(shell.snacks->at(0).at(1).toInt(), 4000) << c.label;
        }
    }
    ShellWindows::factory() = [](const QString& arguments) { return zarnOpenWindow(arguments); };
}

TEST(ShellIssueBulk, ModelJumpHandsTheViewItsModelAndCacheFolder)
{
    Shell shell;
    const QString ifc = writeFile(shell.appData + QStringLiteral("/Modelle"), QStringLiteral("TRW.ifc"));
    ZarnTestDatabase::insertRow(
        bulkDb(), QStringLiteral("bim_models"),
        {{"id", "bim-1"}, {"project_id", shell.projectId}, {"name", "TRW"}, {"file_path", ifc}});
    QList<ShellModelView> views;
    shell.state->services().provide<ModelViewer>(
        std::make_shared<ModelViewerStub>([&](ShellContext&, const ShellModelView& view) { views << view; }));
    ProjectIssue issue;
    issue.projectId = shell.projectId;
    ProjectIssueLocation l = location(QStringLiteral("bim"));
    l.payload = {{"modelId", "bim-1"}, {"guid", "g-42"}};
    issue.locations = {l};
    ShellIssues::openIssueLocation(*shell.state, issue);
    // The view is handed over later, not within the call, so the test waits for the stub to be
    // reached.
    ASSERT_TRUE(settle([&] { return !views.isEmpty(); }));
    EXPECT_EQ(views.first().filePath, ifc);
    EXPECT_EQ(views.first().modelName, QStringLiteral("TRW"));
    EXPECT_EQ(views.first().projectId, shell.projectId);
    // Both sides go through QDir, so a different spelling of the same folder does not fail the
    // check.
    EXPECT_EQ(QDir(views.first().cacheFolder).absolutePath(),
              QDir(ZarnDatabase::instance().dataDirectory() + QStringLiteral("/cache/ifc3d")).absolutePath());
}

TEST(ShellIssueBulk, DefectReportGetsTheTickedIdsAndWhetherTasksCount)
{
    ThreeDefects shell;
    // The middle issue is left out, so the request must follow the ticks and not simply take what
    // is shown.
    shell.showAndTick(shell.issues, {shell.issues.at(0), shell.issues.at(2)});
    // Without the service the call shows a notice and still runs the callback at once, so a
    // waiting caller is released.
    shell.state->services().withdraw<DefectReports>();
    bool finished = false;
    ShellIssues::openDefectReport(*shell.state, ProjectIssueKind::defect, [&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_EQ(shell.snackTexts(), QStringList{QStringLiteral("Dieser Bereich ist in Vorbereitung.")});

    QList<ShellDefectReportRequest> requests;
    // The stub calls done itself, which shows that the caller's callback is passed on to the
    // report service.
    shell.state->services().provide<DefectReports>(std::make_shared<DefectReportsStub>(
        [&](ShellContext&, const ShellDefectReportRequest& request, std::function<void()> done) {
            requests << request;
            done();
        }));
    for (const ProjectIssueKind kind : {ProjectIssueKind::defect, ProjectIssueKind::task}) {
        finished = false;
        ShellIssues::openDefectReport(*shell.state, kind, [&] { finished = true; });
        EXPECT_TRUE(finished);
    }
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).selectedIssueIds, (QStringList{shell.issues.at(0).id, shell.issues.at(2).id}));
    // The kind of centre decides this flag: false for defects, true for tasks, with the same ticks
    // in both requests.
    EXPECT_FALSE(requests.at(0).includeTasks);
    EXPECT_TRUE(requests.at(1).includeTasks);
    EXPECT_EQ(requests.at(0).projectId, shell.projectId);
    EXPECT_EQ(requests.at(0).projectName, shell.state->activeProject().name);
}

TEST(ShellIssueBulk, TheDefectsCentreOpensTheReportDialogWithItsSelection)
{
    // No stub is installed here, so the request goes on to the report dialog itself.
    ThreeDefects shell;
    bool finished = false;
    ShellIssues::openDefectReport(*shell.state, ProjectIssueKind::defect, [&] { finished = true; });
    QDialog* dialog = openDialog(QStringLiteral("defects.dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mängelbericht"));
    auto* only = dialog->findChild<QCheckBox*>(QStringLiteral("defects.onlySelected"));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->text(), QStringLiteral("Nur die 3 ausgewählten Einträge"));
    // With issues ticked, the dialog starts limited to them.
    EXPECT_TRUE(only->isChecked());
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("defects.tasks"))->isChecked());
    // The callback waits for the dialog to close, and cancelling counts as closing.
    EXPECT_FALSE(finished);
    click(dialog, QStringLiteral("defects.cancel"));
    ASSERT_TRUE(settle([&] { return finished; }));

    // The tasks centre starts with the tasks included.
    shell.state->moduleIndex = 4;
    // Called without a callback, which is optional. The first dialog is already gone, so the
    // lookup below finds the new one.
    ShellIssues::openDefectReport(*shell.state, ProjectIssueKind::task);
    dialog = openDialog(QStringLiteral("defects.dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("defects.tasks"))->isChecked());
    click(dialog, QStringLiteral("defects.cancel"));
}
