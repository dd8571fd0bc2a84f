// The create, edit, comment and date dialogs of defects, tasks and RFIs as the user works them.
#include "planviewer/project_objects/project_object_dialogs.h"

#include "planviewer/support/viewer_page_env.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using ViewerPageEnv::whenModal;

namespace {

// Two positions are enough to tell a right choice from a wrong one. The LV list joins number and
// short text, so the first one shows as "01 Parkett", while the form hands back the id, "lv1".
std::vector<LvPosition> positions()
{
    return {LvPosition(QStringLiteral("lv1"), QStringLiteral("01"), QStringLiteral("Parkett"), QString(),
                       QStringLiteral("m²")),
            LvPosition(QStringLiteral("lv2"), QStringLiteral("02"), QStringLiteral("Fliesen"), QString(),
                       QStringLiteral("m²"))};
}

// For widgets the dialog must have. A missing one is reported by its object name, since the null
// pointer alone would not tell which lookup failed. Where a widget should be absent, the tests
// call findChild directly instead.
template <class W> W* child(QWidget* dialog, const char* name)
{
    W* found = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList itemsOf(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The search goes through the nested children too, so a caption is found wherever the layout puts
// it. Only labels count: texts of buttons and combo boxes are not in the list.
QStringList captions(QWidget* dialog)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// Follows one form from its defaults to the stored answer. The absent widgets are checked before a
// date is picked, and the later index choices rely on the item lists compared first.
TEST(ProjectObjectDialogs, TheCreateDialogAsksForTheFieldsAndTheDatePickerFillsTheDate)
{
    ProjectObjectForm start;
    start.type = ProjectObjectType::defect;
    // Shared with the dialog, which puts its answer here. The optional stays empty until the
    // dialog is confirmed, and the test can still read it once the dialog is gone.
    auto result = std::make_shared<std::optional<ProjectObjectForm>>();
    QPointer<QDialog> dialog = ProjectObjectDialogs::make(nullptr, start, positions(), result);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Mangel erstellen");
    EXPECT_EQ(dialog->width(), ProjectObjectDialogs::createWidth);
    const QStringList labels = captions(dialog);
    for (const char* caption : {"Titel", "Beschreibung", "Zuständige Firma", "Zuständige Person", "Gewerk", "Priorität",
                                "Behebung bis", "LV-Position"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    EXPECT_FALSE(labels.contains("Status"));
    // A new object has no status to choose; the form still comes back as open below.
    EXPECT_EQ(dialog->findChild<QComboBox*>("object.status"), nullptr);
    EXPECT_EQ(dialog->findChild<QToolButton*>("object.due.clear"), nullptr);
    EXPECT_EQ(child<QComboBox>(dialog, "object.priority")->currentText(), "Normal");
    EXPECT_EQ(itemsOf(child<QComboBox>(dialog, "object.priority")),
              (QStringList{"Niedrig", "Normal", "Hoch", "Kritisch"}));
    QComboBox* lv = child<QComboBox>(dialog, "object.lv");
    EXPECT_EQ(itemsOf(lv), (QStringList{"Keine Zuordnung", "01 Parkett", "02 Fliesen"}));
    EXPECT_EQ(lv->currentIndex(), 0);
    QPushButton* due = child<QPushButton>(dialog, "object.due");
    EXPECT_EQ(due->text(), "Kein Termin");

    // The picker spans 2020 to 2100 and starts today; cancelling it keeps the field as it was.
    whenModal<QDialog>([](QDialog* picker) {
        EXPECT_EQ(picker->objectName(), "object.datePicker");
        EXPECT_EQ(picker->windowTitle(), "Behebung bis");
        auto* calendar = picker->findChild<QCalendarWidget*>();
        EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        EXPECT_EQ(calendar->selectedDate(), ZarnClock::today());
        picker->findChild<QPushButton*>("object.datePicker.cancel")->click();
    });
    // The click returns only after the picker has closed, so the handler has to be registered
    // before it. That is also why the button's text can be checked on the very next line.
    due->click();
    EXPECT_EQ(due->text(), "Kein Termin");
    whenModal<QDialog>([](QDialog* picker) {
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 7, 3));
        picker->findChild<QPushButton*>("object.datePicker.ok")->click();
    });
    due->click();
    EXPECT_EQ(due->text(), "03.07.2024");

    child<QLineEdit>(dialog, "object.title")->setText(QStringLiteral(" Riss "));
    child<QPlainTextEdit>(dialog, "object.description")->setPlainText(QStringLiteral("Nordwand"));
    child<QLineEdit>(dialog, "object.company")->setText(QStringLiteral("Bau AG"));
    child<QComboBox>(dialog, "object.priority")->setCurrentIndex(3);
    // Entry 0 is "Keine Zuordnung", so the positions are shifted by one: index 2 is the second
    // position, "lv2".
    lv->setCurrentIndex(2);
    child<QPushButton>(dialog, "object.create")->click();
    ASSERT_TRUE(result->has_value());
    const ProjectObjectForm& form = **result;
    EXPECT_EQ(form.title, " Riss "); // the caller trims
    EXPECT_EQ(form.description, "Nordwand");
    EXPECT_EQ(form.company, "Bau AG");
    EXPECT_EQ(form.priority, ProjectObjectPriority::critical);
    EXPECT_EQ(form.status, ProjectObjectStatus::open);
    EXPECT_EQ(form.dueDate, std::optional(ZarnDateTime::local(2024, 7, 3)));
    EXPECT_EQ(form.lvPositionId, std::optional<QString>(QStringLiteral("lv2")));
    // A deferred deletion normally waits for an event loop, and none runs here. If the closed
    // dialog has asked for one, it is carried out now and the QPointer turns null, so the delete
    // below does nothing; otherwise that delete frees the dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dialog.data();
}

// The form taken from an existing object makes the edit dialog, with a status list and a save
// button in place of the create button. The due caption follows the type: "Erledigung bis" for a
// task, "Behebung bis" for a defect.
TEST(ProjectObjectDialogs, TheEditDialogShowsTheObjectAndRemovesItsDate)
{
    PlanProjectObject object;
    object.type = ProjectObjectType::task;
    object.title = QStringLiteral("Geländer");
    object.status = ProjectObjectStatus::waiting;
    object.dueDate = ZarnDateTime::local(2025, 2, 1);
    // A position the plan no longer has.
    object.lvPositionId = QStringLiteral("gone");
    auto result = std::make_shared<std::optional<ProjectObjectForm>>();
    QPointer<QDialog> dialog = ProjectObjectDialogs::make(nullptr, ProjectObjectForm::of(object), positions(), result);
    // Needed for the isVisible checks below: a child counts as visible only while its window is
    // shown.
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Aufgabe bearbeiten");
    EXPECT_EQ(dialog->width(), ProjectObjectDialogs::editWidth);
    EXPECT_TRUE(captions(dialog).contains("Erledigung bis"));
    QComboBox* status = child<QComboBox>(dialog, "object.status");
    EXPECT_EQ(itemsOf(status), (QStringList{"Offen", "In Bearbeitung", "Wartet", "Erledigt", "Geschlossen"}));
    EXPECT_EQ(status->currentText(), "Wartet");
    // "gone" matches neither "lv1" nor "lv2", so the list falls back to its first entry. Saving
    // then returns no position id at all, not the old one.
    EXPECT_EQ(child<QComboBox>(dialog, "object.lv")->currentText(), "Keine Zuordnung");
    EXPECT_EQ(child<QLineEdit>(dialog, "object.title")->text(), "Geländer");
    EXPECT_EQ(child<QPushButton>(dialog, "object.due")->text(), "01.02.2025");
    QToolButton* clear = child<QToolButton>(dialog, "object.due.clear");
    EXPECT_EQ(clear->toolTip(), "Termin entfernen");
    EXPECT_TRUE(clear->isVisible());
    // The picker starts on the chosen date.
    whenModal<QDialog>([](QDialog* picker) {
        EXPECT_EQ(picker->findChild<QCalendarWidget*>()->selectedDate(), QDate(2025, 2, 1));
        picker->reject();
    });
    child<QPushButton>(dialog, "object.due")->click();

    clear->click();
    EXPECT_EQ(child<QPushButton>(dialog, "object.due")->text(), "Kein Termin");
    EXPECT_FALSE(clear->isVisible());
    // Index 3 is "Erledigt" in the list checked above, which the form returns as done.
    status->setCurrentIndex(3);
    child<QPushButton>(dialog, "object.save")->click();
    ASSERT_TRUE(result->has_value());
    EXPECT_FALSE((*result)->isNew);
    EXPECT_EQ((*result)->status, ProjectObjectStatus::done);
    EXPECT_FALSE((*result)->dueDate);
    EXPECT_FALSE((*result)->lvPositionId);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dialog.data();
}

// Both ask functions block until their dialog closes, so each handler is set up first and must
// press a button, or the call would not return.
TEST(ProjectObjectDialogs, RunModallyTheyAnswerWhatTheirButtonsSay)
{
    ProjectObjectForm start;
    start.type = ProjectObjectType::rfi;
    whenModal<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "RFI erstellen");
        dialog->findChild<QLineEdit*>("object.title")->setText(QStringLiteral("Deckenhöhe?"));
        dialog->findChild<QPushButton*>("object.create")->click();
    });
    const std::optional<ProjectObjectForm> created = ProjectObjectDialogs::ask(nullptr, start, {});
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, "Deckenhöhe?");

    whenModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("object.title")->setText(QStringLiteral("verworfen"));
        dialog->findChild<QPushButton*>("object.cancel")->click();
    });
    // The typed title is dropped: cancelling gives an empty optional, not a form with the text so
    // far.
    EXPECT_FALSE(ProjectObjectDialogs::ask(nullptr, start, {}));

    whenModal<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Kommentar hinzufügen");
        dialog->findChild<QPlainTextEdit*>("object.comment.text")->setPlainText(QStringLiteral("  Bitte klären \n"));
        dialog->findChild<QPushButton*>("object.comment.add")->click();
    });
    // The comment arrives without its outer spaces and line break, unlike the title of the create
    // dialog, which comes back as typed.
    EXPECT_EQ(ProjectObjectDialogs::askComment(nullptr), std::optional<QString>(QStringLiteral("Bitte klären")));
    whenModal<QDialog>([](QDialog* dialog) { dialog->findChild<QPushButton*>("object.comment.cancel")->click(); });
    EXPECT_FALSE(ProjectObjectDialogs::askComment(nullptr));
}
