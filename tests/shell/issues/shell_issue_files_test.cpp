/*
 * Drives the attachment, comment and history dialogs of an issue through their widgets and
 * compares what they show with the rows in the store and the files on disk. Apart from the icon
 * table at the end, the tests build a Shell, create an issue in it, open a dialog through
 * ShellIssues and find its parts by object name. Work started by a click ends later, so a test
 * waits with settle for a visible result before it reads the repository. Store failures are
 * provoked in the shared database itself, by triggers or a renamed table, so that the real error
 * path runs up to the label on screen.
 */
#include "shell/issue_dialog_support.h"

#include "core/data/zarn_connection.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_icons.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace IssueDialogTest;
using ShellTest::settle;

namespace {

// Raw SQL access to the singleton database behind the dialogs, used to plant failures there and to
// empty the history.
ZarnConnection& filesDb()
{
    return ZarnDatabase::instance().database();
}

// The whole list is returned, so one comparison checks the number of rows as well as their names.
QStringList attachmentNames(QWidget* dialog)
{
    return labelTexts(dialog, QStringLiteral("issue.attachment.name"));
}

// Compares with a list of exactly one text: false while no empty label exists yet, which makes it
// usable as a wait condition for a list that is still loading.
bool showsEmpty(QWidget* dialog, const QString& text)
{
    return labelTexts(dialog, QStringLiteral("issue.empty.text")) == QStringList{text};
}

// The history of the issue as "actor|action|details", newest first.
QStringList history(const ProjectIssue& issue)
{
    QStringList lines;
    // Callers read value(0) as the latest entry; on an empty history that yields an empty string,
    // so the comparison fails instead of the test crashing.
    for (const ProjectIssueHistoryEntry& e : ProjectIssueRepository().listHistory(issue.id))
        lines << e.actor + QLatin1Char('|') + e.action + QLatin1Char('|') + e.details;
    return lines;
}

// A trigger that makes every write of that kind to the table fail.
void block(const QString& table, const QString& operation)
{
    // For project_issue_comments and INSERT this creates block_project_issue_comments. ABORT
    // undoes the refused statement and hands the text "gesperrt" to the caller, which the tests
    // look for in the error label. The trigger's name holds the table alone, so blocking a second
    // operation on the same table would clash with the first.
    filesDb().execute(
        QStringLiteral("CREATE TRIGGER block_%1 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
            .arg(table, operation));
}

} // namespace

// Follows one photo through adding and removing, and at each stage compares the dialog, the stored
// row, the file on disk and the history.
TEST(ShellIssueFiles, AttachingAndRemovingAFileStoresTheCopyAndItsHistory)
{
    Shell shell;
    ScriptedFileDialogs dialogs;
    const ProjectIssue issue = shell.create(ProjectIssueKind::defect, QStringLiteral("Riss Wand"));
    const QString photo = writeFile(shell.appData + QStringLiteral("/Fotos"), QStringLiteral("Riss Decke.JPG"));
    // The scripted chooser hands out this answer when the add button asks for files, so it has to
    // be set before the click.
    dialogs.files->answer = {photo};

    bool closed = false;
    // The callback writes to a local variable, so the test must wait for it below before it
    // returns.
    ShellIssues::manageIssueAttachments(*shell.state, issue, [&] { closed = true; });
    QDialog* dialog = openDialog(QStringLiteral("issue.attachments"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.attachments.title"))->text(),
              QStringLiteral("M-0001 · Anhänge"));
    // The empty text shows that the first load has ended; the click on the add button comes after
    // it, so a later change of the list is due to that click.
    ASSERT_TRUE(settle([&] { return showsEmpty(dialog, QStringLiteral("Noch keine Dateien angehängt")); }));

    click(dialog, QStringLiteral("issue.attachments.add"));
    ASSERT_TRUE(settle([&] { return attachmentNames(dialog) == QStringList{QStringLiteral("Riss Decke.JPG")}; }));
    // A list of one title also proves that the chooser was opened once.
    EXPECT_EQ(dialogs.files->titles, QStringList{QStringLiteral("Dateien auswählen")});

    const QList<ProjectIssueAttachment> stored = ProjectIssueRepository().listAttachments(issue.id);
    ASSERT_EQ(stored.size(), 1);
    const QFileInfo copy(stored.first().localPath);
    EXPECT_TRUE(copy.isFile());
    // The copy lies in issue_attachments/<project id>/<issue id> under the data directory. Both
    // paths pass through QDir so that they are spelled alike before they are compared.
    EXPECT_EQ(QDir(copy.absolutePath()).absolutePath(),
              QDir(ZarnDatabase::instance().dataDirectory() + QStringLiteral("/issue_attachments/") + shell.projectId +
                   QLatin1Char('/') + issue.id)
                  .absolutePath());
    // The stored name is a run of digits, an underscore and the original name with its spaces and
    // upper-case ending kept; 17_Riss Decke.JPG would match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+_Riss Decke\\.JPG$")).match(copy.fileName()).hasMatch())
        << copy.fileName().toStdString();
    EXPECT_TRUE(QFileInfo::exists(photo)) << "the chosen file stays where it is";
    // The icon's name is read from a property of the label, as its pixmap could not tell it. The
    // upper-case ending .JPG has to count as an image too.
    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("issue.attachment.icon"));
    EXPECT_EQ(icon->property("zarnIcon").toString(), QStringLiteral("image"));
    // Checks the form alone, as in 2025-03-01 08:15:00, since the moment differs from run to run.
    // A missing label gives an empty text, which does not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(labelTexts(dialog, QStringLiteral("issue.attachment.time")).value(0))
                    .hasMatch());
    EXPECT_EQ(history(issue).value(0), user + QStringLiteral("|Anhang hinzugefügt|Riss Decke.JPG"));

    click(dialog, QStringLiteral("issue.attachment.remove"));
    ASSERT_TRUE(settle([&] { return showsEmpty(dialog, QStringLiteral("Noch keine Dateien angehängt")); }));
    // Removing takes the stored copy from the disk along with the row.
    EXPECT_FALSE(QFileInfo::exists(copy.filePath()));
    // A removal is recorded without an actor, hence the line starting with the separator. The
    // history dialog shows such an entry as one of the system.
    EXPECT_EQ(history(issue).value(0), QStringLiteral("|Anhang entfernt|Riss Decke.JPG"));

    click(dialog, QStringLiteral("issue.attachments.close"));
    ASSERT_TRUE(settle([&] { return closed; }));
    // The list is read right after the callback, so the refresh has to come before the callback.
    EXPECT_EQ(shell.state->allIssues.size(), 1) << "closing refreshes the issue lists";
}

// Adds seven files in one go and checks the icon beside each name, then runs the chooser once more
// with nothing chosen.
TEST(ShellIssueFiles, EachFileTypeShowsItsIconAndACancelledDialogAddsNothing)
{
    Shell shell;
    ScriptedFileDialogs dialogs;
    const ProjectIssue issue = shell.create(ProjectIssueKind::task, QStringLiteral("Fotos"));
    const QString folder = shell.appData + QStringLiteral("/Dateien");
    // Four endings share the image icon, PDF has its own, and the last two names stand for types
    // that get the general file icon.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Plan.pdf"), QStringLiteral("picture_as_pdf")},
        {QStringLiteral("a.jpg"), QStringLiteral("image")},
        {QStringLiteral("b.jpeg"), QStringLiteral("image")},
        {QStringLiteral("c.png"), QStringLiteral("image")},
        {QStringLiteral("d.webp"), QStringLiteral("image")},
        {QStringLiteral("Notiz.txt"), QStringLiteral("insert_drive_file")},
        {QStringLiteral("Liste.xlsx"), QStringLiteral("insert_drive_file")}};
    for (const auto& [name, icon] : cases)
        dialogs.files->answer << writeFile(folder, name);

    ShellIssues::manageIssueAttachments(*shell.state, issue);
    QDialog* dialog = openDialog(QStringLiteral("issue.attachments"));
    ASSERT_TRUE(settle([&] { return showsEmpty(dialog, QStringLiteral("Noch keine Dateien angehängt")); }));
    click(dialog, QStringLiteral("issue.attachments.add"));
    // Waits for the number of rows and not for a certain order, because the loop below finds each
    // row by its name.
    ASSERT_TRUE(settle([&] { return attachmentNames(dialog).size() == cases.size(); }));
    for (const auto& [name, icon] : cases) {
        QWidget* row = nullptr;
        // The label's parent is the row that also holds the icon. Searching from the dialog
        // instead would return the first icon for every name.
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("issue.attachment.name")))
            if (label->text() == name)
                row = label->parentWidget();
        ASSERT_NE(row, nullptr) << name.toStdString();
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("issue.attachment.icon"))->property("zarnIcon").toString(),
                  icon)
            << name.toStdString();
    }

    // An empty answer stands for a cancelled chooser.
    dialogs.files->answer.clear();
    click(dialog, QStringLiteral("issue.attachments.add"));
    // Nothing changes on screen here, so there is no condition to wait for. Background work is
    // drained first and the events it posted are handled next; only then does an unchanged count
    // of seven mean anything.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(ProjectIssueRepository().listAttachments(issue.id).size(), cases.size());
}

// Provokes three failures in turn on one dialog: a chosen file that is gone, a refused delete and
// a stored copy that is missing.
TEST(ShellIssueFiles, StoreFailuresAreShownInTheDialogAndKeepWhatWasStored)
{
    Shell shell;
    ScriptedFileDialogs dialogs;
    const ProjectIssue issue = shell.create(ProjectIssueKind::defect, QStringLiteral("Fenster"));
    const QString folder = shell.appData + QStringLiteral("/Dateien");
    // The second file vanished after it was chosen: the first stays, the third is not added.
    dialogs.files->answer = {writeFile(folder, QStringLiteral("vorher.pdf")), folder + QStringLiteral("/weg.pdf"),
                             writeFile(folder, QStringLiteral("nachher.png"))};

    ShellIssues::manageIssueAttachments(*shell.state, issue);
    QDialog* dialog = openDialog(QStringLiteral("issue.attachments"));
    // The label exists from the start and is merely hidden, so this pointer serves both failures
    // below.
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("issue.attachments.error"));
    click(dialog, QStringLiteral("issue.attachments.add"));
    // isVisibleTo asks whether the label is shown within the dialog, whatever the state of the
    // windows above it.
    ASSERT_TRUE(settle([&] { return error->isVisibleTo(dialog); }));
    EXPECT_EQ(error->text(),
              QStringLiteral("Anhang konnte nicht gespeichert werden: Die ausgewählte Datei wurde nicht gefunden."));
    // The list has to be reloaded after a failure as well, otherwise the file stored before the
    // missing one would not appear.
    ASSERT_TRUE(settle([&] { return attachmentNames(dialog) == QStringList{QStringLiteral("vorher.pdf")}; }));

    block(QStringLiteral("project_issue_attachments"), QStringLiteral("DELETE"));
    click(dialog, QStringLiteral("issue.attachment.remove"));
    // The label is already visible from the first failure, so the wait has to be for the new text.
    ASSERT_TRUE(
        settle([&] { return error->text().startsWith(QStringLiteral("Anhang konnte nicht entfernt werden: ")); }));
    EXPECT_TRUE(error->text().contains(QStringLiteral("gesperrt"))) << error->text().toStdString();
    EXPECT_EQ(attachmentNames(dialog), QStringList{QStringLiteral("vorher.pdf")});
    const ProjectIssueAttachment kept = ProjectIssueRepository().listAttachments(issue.id).value(0);
    // With the row's deletion refused, the file must still be there: it may go only after the row
    // has gone.
    EXPECT_TRUE(QFileInfo::exists(kept.localPath));

    // A click on a row whose stored copy has gone tells so through the shell's document opener.
    QFile::remove(kept.localPath);
    // The row's object name ends in the attachment's id, which tells it from the name, icon and
    // time labels within it.
    QWidget* row = dialog->findChild<QWidget*>(QStringLiteral("issue.attachment.") + kept.id);
    ASSERT_NE(row, nullptr);
    // The click goes to a point a third across and halfway down; in a row of 600 by 40 that is
    // (200, 20).
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, row->height() / 2));
    EXPECT_TRUE(settle([&] { return !shell.snackTexts().isEmpty(); }));
    EXPECT_EQ(shell.snackTexts(), QStringList{QStringLiteral("Die Datei wurde am gespeicherten Ort nicht gefunden.")});
}

// Sends a blank, a padded and an overlong comment, and compares the dialog's order with the
// repository's, which runs the other way.
TEST(ShellIssueFiles, CommentsAreStoredTrimmedNewestAtTheBottomAndBlanksNot)
{
    Shell shell;
    const ProjectIssue issue = shell.create(ProjectIssueKind::rfi, QStringLiteral("Anschluss"));
    bool closed = false;
    ShellIssues::manageIssueComments(*shell.state, issue, [&] { closed = true; });
    QDialog* dialog = openDialog(QStringLiteral("issue.comments"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.comments.title"))->text(),
              QStringLiteral("RFI-0001 · Kommentare"));
    ASSERT_TRUE(settle([&] { return showsEmpty(dialog, QStringLiteral("Noch keine Kommentare")); }));
    auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("issue.comments.field"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Text eingeben …"));

    field->setPlainText(QStringLiteral("   \n  "));
    click(dialog, QStringLiteral("issue.comments.send"));
    // A refused blank leaves no visible trace, so the test waits for idle work before it checks
    // that nothing was stored and that the field kept its content.
    ZarnAsync::waitForIdle();
    EXPECT_TRUE(ProjectIssueRepository().listComments(issue.id).isEmpty());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("   \n  "));

    field->setPlainText(QStringLiteral("  Erste Frage  "));
    click(dialog, QStringLiteral("issue.comments.send"));
    ASSERT_TRUE(settle([&] { return labelTexts(dialog, QStringLiteral("issue.comment.body")).size() == 1; }));
    // The field is emptied once the comment is stored; after a failure it keeps its text.
    EXPECT_TRUE(field->toPlainText().isEmpty());
    // One character more than the 120 the history keeps, so the cut just sets in.
    const QString longText = QString(121, QLatin1Char('x'));
    field->setPlainText(longText);
    click(dialog, QStringLiteral("issue.comments.send"));
    ASSERT_TRUE(settle([&] { return labelTexts(dialog, QStringLiteral("issue.comment.body")).size() == 2; }));

    // The dialog shows the oldest comment first. The extra parentheses are needed because the
    // macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(labelTexts(dialog, QStringLiteral("issue.comment.body")),
              (QStringList{QStringLiteral("Erste Frage"), longText}));
    // Author, then date and time in German form, such as 01.03.2025, 08:15 Uhr. Index 1 is the
    // second comment, the one further down.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Vera Keller · \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d Uhr$"))
                    .match(labelTexts(dialog, QStringLiteral("issue.comment.meta")).value(1))
                    .hasMatch());
    const ZarnRows stored = ProjectIssueRepository().listComments(issue.id);
    ASSERT_EQ(stored.size(), 2);
    // The repository lists the newest first, so the long comment comes first here although it
    // stands last in the dialog.
    EXPECT_EQ(stored.first().text(QStringLiteral("body")), longText) << "the comment is stored whole";
    // Of the 121 characters the history keeps 120 and adds an ellipsis, while the comment itself
    // stays uncut.
    EXPECT_EQ(history(issue).value(0),
              user + QStringLiteral("|Kommentar hinzugefügt|") + QString(120, QLatin1Char('x')) + QStringLiteral("…"));

    click(dialog, QStringLiteral("issue.comments.close"));
    ASSERT_TRUE(settle([&] { return closed; }));
    // The shell's counter has to be up to date by the time the callback runs.
    EXPECT_EQ(shell.state->issueInteractionCounts.value(issue.id).value(QStringLiteral("comments")), 2);
}

TEST(ShellIssueFiles, AFailingCommentStoreKeepsTheText)
{
    Shell shell;
    const ProjectIssue issue = shell.create(ProjectIssueKind::task, QStringLiteral("Abnahme"));
    // Refuses inserts alone; reading comments still works, so the dialog opens as usual and fails
    // only on sending.
    block(QStringLiteral("project_issue_comments"), QStringLiteral("INSERT"));
    ShellIssues::manageIssueComments(*shell.state, issue);
    QDialog* dialog = openDialog(QStringLiteral("issue.comments"));
    auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("issue.comments.field"));
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("issue.comments.error"));
    field->setPlainText(QStringLiteral("Bitte prüfen"));
    click(dialog, QStringLiteral("issue.comments.send"));
    ASSERT_TRUE(settle([&] { return error->isVisibleTo(dialog); }));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Kommentar konnte nicht gespeichert werden: ")));
    EXPECT_TRUE(error->text().contains(QStringLiteral("gesperrt")));
    // The text must survive a failed store so that it can be sent again.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Bitte prüfen"));
}

// Compares an entry without an actor with one made by a person: they differ in badge, avatar, icon
// and details line.
TEST(ShellIssueFiles, HistoryShowsAvatarsForPeopleAndTheBadgeForTheSystem)
{
    Shell shell;
    const ProjectIssue issue = shell.create(ProjectIssueKind::defect, QStringLiteral("Riss Wand"));
    // Writes through the repository without a dialog. With the creation this makes three entries,
    // the removal being the one that has no actor.
    ProjectIssueRepository repo;
    const ProjectIssueAttachment attachment = repo.addAttachment(
        issue, writeFile(shell.appData + QStringLiteral("/Dateien"), QStringLiteral("Foto.png")), user);
    repo.deleteAttachment(issue, attachment);

    ShellIssues::manageIssueHistory(*shell.state, issue);
    QDialog* dialog = openDialog(QStringLiteral("issue.history"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("issue.history.title"))->text(),
              QStringLiteral("M-0001 · Verlauf"));
    ASSERT_TRUE(settle([&] { return labelTexts(dialog, QStringLiteral("issue.history.action")).size() == 3; }));
    EXPECT_EQ(labelTexts(dialog, QStringLiteral("issue.history.action")),
              (QStringList{QStringLiteral("Anhang entfernt"), QStringLiteral("Anhang hinzugefügt"),
                           QStringLiteral("Erstellt")}));

    // The cards come in the order of the actions checked above, so index 0 is the removal and
    // index 2 the creation.
    const QList<QWidget*> cards = dialog->findChildren<QWidget*>(QStringLiteral("issue.history.entry"));
    ASSERT_EQ(cards.size(), 3);
    QWidget* system = cards.at(0);
    ASSERT_NE(system->findChild<QWidget*>(QStringLiteral("issue.history.badge")), nullptr);
    EXPECT_EQ(system->findChild<QWidget*>(QStringLiteral("issue.history.badge"))->property("zarnIcon").toString(),
              QStringLiteral("attach_file"));
    // In a system entry the badge carries the action's icon itself, so neither an avatar nor a
    // separate icon may be there.
    EXPECT_EQ(system->findChild<PersonAvatar*>(), nullptr);
    EXPECT_EQ(system->findChild<QLabel*>(QStringLiteral("issue.history.icon")), nullptr);
    // Without an actor the meta line names the program instead of a person.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZARNOVA · \\d\\d\\.\\d\\d\\.\\d{4} · \\d\\d:\\d\\d$"))
                    .match(system->findChild<QLabel*>(QStringLiteral("issue.history.meta"))->text())
                    .hasMatch());
    EXPECT_EQ(system->findChild<QLabel*>(QStringLiteral("issue.history.details"))->text(), QStringLiteral("Foto.png"));

    QWidget* created = cards.at(2);
    ASSERT_NE(created->findChild<PersonAvatar*>(), nullptr);
    EXPECT_EQ(created->findChild<PersonAvatar*>()->look().name, QStringLiteral("Anna"));
    // A person's entry shows the avatar and has the action's icon in a label of its own.
    EXPECT_EQ(created->findChild<QLabel*>(QStringLiteral("issue.history.icon"))->property("zarnIcon").toString(),
              QStringLiteral("add_circle_outline"));
    EXPECT_TRUE(created->findChild<QLabel*>(QStringLiteral("issue.history.meta"))
                    ->text()
                    .startsWith(QStringLiteral("Anna · ")));
    // The label is not created at all when an entry has no details, rather than left empty.
    EXPECT_EQ(created->findChild<QLabel*>(QStringLiteral("issue.history.details")), nullptr) << "no empty details line";
}

TEST(ShellIssueFiles, HistoryTellsAnUnreadableHistoryAndAnEmptyOne)
{
    Shell shell;
    ProjectIssue issue = shell.create(ProjectIssueKind::task, QStringLiteral("Leer"));
    // Creating the issue has already written an entry, so the table must be cleared to get an
    // empty history.
    filesDb().execute(QStringLiteral("DELETE FROM project_issue_history"));
    ShellIssues::manageIssueHistory(*shell.state, issue);
    QDialog* dialog = openDialog(QStringLiteral("issue.history"));
    ASSERT_TRUE(settle([&] { return showsEmpty(dialog, QStringLiteral("Noch keine Änderungen protokolliert")); }));
    dialog->reject();

    // With the table renamed, the next read fails, which must give an error text and not the one
    // for an empty history.
    filesDb().execute(QStringLiteral("ALTER TABLE project_issue_history RENAME TO history_gone"));
    ShellIssues::manageIssueHistory(*shell.state, issue);
    // The label is looked up anew on each poll, because it belongs to the second dialog and the
    // pointer above to the first.
    ASSERT_TRUE(settle([&] { return shown<QLabel>(QStringLiteral("issue.history.failed")) != nullptr; }));
    EXPECT_TRUE(shown<QLabel>(QStringLiteral("issue.history.failed"))
                    ->text()
                    .startsWith(QStringLiteral("Verlauf konnte nicht geladen werden: ")));
}

TEST(ShellIssueFiles, HistoryIconFollowsTheAction)
{
    // Pairs of action text and expected icon. The last text speaks of a comment, an attachment and
    // a creation at once, and the comment icon has to win.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Kommentar hinzugefügt"), QStringLiteral("chat_bubble_outline")},
        {QStringLiteral("Anhang hinzugefügt"), QStringLiteral("attach_file")},
        {QStringLiteral("Anhang entfernt"), QStringLiteral("attach_file")},
        {QStringLiteral("Erstellt"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("Aus Planviewer migriert"), QStringLiteral("sync")},
        {QStringLiteral("Bearbeitet"), QStringLiteral("edit_note")},
        {QStringLiteral("Sammelbearbeitung"), QStringLiteral("edit_note")},
        // The first match wins.
        {QStringLiteral("Kommentar zum Anhang erstellt"), QStringLiteral("chat_bubble_outline")}};
    // The expected icons are drawn in the theme's text colour, so a wrong colour fails the
    // comparison as much as a wrong symbol.
    const QColor ink = zarn().text.toQColor();
    // QIcon offers no comparison, so both sides are rendered at size 20 and compared as images.
    for (const auto& [action, icon] : cases)
        EXPECT_EQ(ShellIssues::historyIcon(action).pixmap(20).toImage(),
                  ZarnIcons::icon(icon, 20, ink).pixmap(20).toImage())
            << action.toStdString();
}
