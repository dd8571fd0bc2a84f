/*
 * Builds the plan object form and the comment form, and turns a confirmed dialog into a value.
 * make() wires a dialog to a shared result holder without running it; ask() runs that dialog and
 * reads the holder once it has closed. Only the confirm button writes to the holder, so it stays
 * empty after any other way out. The due date has no input widget of its own and lives in a second
 * shared holder, which the picker and the clear button change and the confirm handler reads.
 */
#include "planviewer/project_objects/project_object_dialogs.h"

#include "core/plan/plan_labels.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "planviewer/controls/modal_dialog.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/project_objects/project_object_painter.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The form scrolls beyond this height.
constexpr int tallestForm = 560;

// A plain text field with a fixed height for the given number of text lines; longer text scrolls
// inside it.
QPlainTextEdit* textArea(const QString& name, const QString& text, int lines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(name);
    // Tab moves on; Enter starts a new line.
    field->setTabChangesFocus(true);
    // The text lines alone would be cut off, so the document margin and the frame are added for
    // top and bottom. With a line spacing of 16, a margin of 4 and a frame of 1, three lines give
    // 48 + 8 + 2 = 58 pixels.
    field->setFixedHeight(QFontMetrics(field->font()).lineSpacing() * lines +
                          2 * int(field->document()->documentMargin()) + 2 * field->frameWidth());
    return field;
}

// Row i shows the label of enum value i, so the enum must count up from 0 without gaps: `current`
// goes in as a row, and make() casts the chosen row straight back to the enum.
QComboBox* labelChoice(const QString& name, int count, QString (*label)(int), int current, QWidget* parent)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << label(i);
    return ZarnForm::choiceField(name, items, current, parent);
}

// Adapts the enum label to the plain int function pointer that labelChoice() takes.
QString statusLabel(int index)
{
    return PlanLabels::objectStatus(ProjectObjectStatus(index));
}

QString priorityLabel(int index)
{
    return PlanLabels::objectPriority(ProjectObjectPriority(index));
}

// "Keine Zuordnung", then the positions in list order; an id none of them has shows the first.
QComboBox* lvChoice(const std::vector<LvPosition>& positions, const std::optional<QString>& current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("object.lv"));
    // The first row carries an invalid QVariant instead of an id; make() recognises it by isNull()
    // and stores no position.
    combo->addItem(QStringLiteral("Keine Zuordnung"), QVariant());
    int chosen = 0;
    for (const LvPosition& position : positions) {
        combo->addItem(position.number + QLatin1Char(' ') + position.title, position.id);
        // The row just added is the last one, so its index is count() - 1: the first position sits
        // in row 1, behind "Keine Zuordnung". If two positions had the same id, the later one
        // would be chosen.
        if (current && position.id == *current)
            chosen = combo->count() - 1;
    }
    combo->setCurrentIndex(chosen);
    return combo;
}

QString dueText(const std::optional<ZarnDateTime>& due)
{
    return due ? PlanPropertyRow::date(due) : QStringLiteral("Kein Termin");
}

} // namespace

// The button handlers run long after this function has returned, so whatever they share is held by
// pointer to a widget of the dialog or by shared_ptr, never by reference to a local.
QDialog* ProjectObjectDialogs::make(QWidget* context, const ProjectObjectForm& start,
                                    const std::vector<LvPosition>& positions, const Result& result)
{
    const QString typeLabel = PlanLabels::objectType(start.type);
    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("object"), PlanViewerProjectObjectPainter::symbolName(start.type),
                              PlanViewerProjectObjectPainter::typeColor(start.type),
                              typeLabel + (start.isNew ? QStringLiteral(" erstellen") : QStringLiteral(" bearbeiten")),
                              start.isNew ? createWidth : editWidth);
    QDialog* dialog = d.dialog;

    auto* form = new QWidget(dialog);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto labelled = [form](const QString& caption, QWidget* field) {
        return ZarnForm::labelled(caption, field, form);
    };

    QLineEdit* title = ZarnForm::lineField(QStringLiteral("object.title"), start.title, {}, form);
    column->addWidget(labelled(QStringLiteral("Titel"), title));
    QPlainTextEdit* description = textArea(QStringLiteral("object.description"), start.description, 3, form);
    column->addWidget(labelled(QStringLiteral("Beschreibung"), description));

    // Stays null for a new object, which has no status row; the confirm handler tests it before
    // reading.
    QComboBox* status = nullptr;
    // Made before the branch because its place differs: beside the status when editing, below the
    // trade when creating.
    QComboBox* priority = labelChoice(QStringLiteral("object.priority"), PlanEnum::count<ProjectObjectPriority>(),
                                      priorityLabel, int(start.priority), form);
    if (!start.isNew) {
        status = labelChoice(QStringLiteral("object.status"), PlanEnum::count<ProjectObjectStatus>(), statusLabel,
                             int(start.status), form);
        column->addLayout(ZarnForm::formRow(
            {{labelled(QStringLiteral("Status"), status), 1}, {labelled(QStringLiteral("Priorität"), priority), 1}}));
    }

    QLineEdit* company = ZarnForm::lineField(QStringLiteral("object.company"), start.company, {}, form);
    QLineEdit* responsible = ZarnForm::lineField(QStringLiteral("object.responsible"), start.responsible, {}, form);
    column->addLayout(ZarnForm::formRow({{labelled(QStringLiteral("Zuständige Firma"), company), 1},
                                         {labelled(QStringLiteral("Zuständige Person"), responsible), 1}}));
    QLineEdit* trade = ZarnForm::lineField(QStringLiteral("object.trade"), start.trade, {}, form);
    column->addWidget(labelled(QStringLiteral("Gewerk"), trade));
    if (start.isNew)
        column->addWidget(labelled(QStringLiteral("Priorität"), priority));

    // The due date: a tap opens the picker; only the edit dialog can remove a chosen date.
    auto due = std::make_shared<std::optional<ZarnDateTime>>(start.dueDate);
    const QString dueLabel = PlanLabels::objectDueLabel(start.type);
    auto* dueButton = new QPushButton(dueText(*due), form);
    dueButton->setObjectName(QStringLiteral("object.due"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line field
    // could then open the date picker.
    dueButton->setAutoDefault(false);
    dueButton->setIcon(ZarnIcons::icon(QStringLiteral("event"), 18, zarn().textMuted.toQColor()));
    dueButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; }"));
    QToolButton* clear = nullptr;
    if (!start.isNew) {
        clear = new QToolButton(form);
        clear->setObjectName(QStringLiteral("object.due.clear"));
        clear->setToolTip(QStringLiteral("Termin entfernen"));
        clear->setAccessibleName(clear->toolTip());
        clear->setAutoRaise(true);
        clear->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, zarn().textMuted.toQColor()));
        clear->setVisible(due->has_value());
    }
    // Brings the button text and the clear button in line with the held date; it has to run after
    // each change of *due, since nothing else updates them.
    const auto showDue = [dueButton, clear, due] {
        dueButton->setText(dueText(*due));
        if (clear)
            clear->setVisible(due->has_value());
    };
    QObject::connect(dueButton, &QPushButton::clicked, dialog, [dialog, due, dueLabel, showDue] {
        // The picker returns only after the user has answered, and the dialog may have been
        // destroyed by then; the guard is tested before its widgets are touched.
        const QPointer<QDialog> alive(dialog);
        const std::optional<QDate> day = pickDate(dialog, dueLabel, *due ? (*due)->date() : ZarnClock::today());
        // A cancelled picker leaves the earlier date as it was.
        if (!alive || !day)
            return;
        *due = ZarnDateTime::local(day->year(), day->month(), day->day());
        showDue();
    });
    if (clear)
        QObject::connect(clear, &QToolButton::clicked, dialog, [due, showDue] {
            due->reset();
            showDue();
        });
    auto* dueField = new QWidget(form);
    auto* dueRow = new QHBoxLayout(dueField);
    dueRow->setContentsMargins(0, 0, 0, 0);
    dueRow->setSpacing(6);
    dueRow->addWidget(dueButton, 1);
    if (clear)
        dueRow->addWidget(clear);
    column->addWidget(labelled(dueLabel, dueField));

    QComboBox* lv = lvChoice(positions, start.lvPositionId, form);
    column->addWidget(labelled(QStringLiteral("LV-Position"), lv));

    QScrollArea* scroll = ZarnForm::scrollingForm(form, dialog);
    // Measured after all rows are in, so that the size hint covers them. A form 430 high asks for
    // 430 and one 700 high for 560, with the rest reached by scrolling.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), tallestForm));
    d.content->addWidget(scroll, 1);

    QPushButton* cancel =
        d.addButton(QStringLiteral("Abbrechen"), QStringLiteral("object.cancel"), QStringLiteral("text"));
    QPushButton* confirm =
        start.isNew
            ? d.addButton(QStringLiteral("Erstellen"), QStringLiteral("object.create"), QStringLiteral("filled"))
            : d.addButton(QStringLiteral("Speichern"), QStringLiteral("object.save"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The capture copies `start` itself although it is a reference parameter, so the caller's form
    // need not outlive this call.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
        // Starting from the copy carries over what has no field here, such as the type, and the
        // status of a new object.
        ProjectObjectForm chosen = start;
        chosen.title = title->text();
        chosen.description = description->toPlainText();
        chosen.company = company->text();
        chosen.responsible = responsible->text();
        chosen.trade = trade->text();
        if (status)
            chosen.status = ProjectObjectStatus(status->currentIndex());
        chosen.priority = ProjectObjectPriority(priority->currentIndex());
        chosen.dueDate = *due;
        // Read from the row and not from `start`: an id that matched no position has selected the
        // first row, so confirming stores no position.
        const QVariant position = lv->currentData();
        chosen.lvPositionId = position.isNull() ? std::nullopt : std::optional(position.toString());
        *result = std::move(chosen);
        // The result is written before this call, since accepting closes the dialog and the holder
        // is read afterwards.
        dialog->accept();
    });
    title->setFocus();
    return dialog;
}

std::optional<ProjectObjectForm> ProjectObjectDialogs::ask(QWidget* context, const ProjectObjectForm& start,
                                                           const std::vector<LvPosition>& positions)
{
    // Shared between this function and the confirm handler; it begins as nullopt, which is what a
    // cancelled dialog leaves behind.
    auto result = std::make_shared<std::optional<ProjectObjectForm>>();
    return runFrameDialog(make(context, start, positions, result), result);
}

// Works like ask(), with a holder for a string. Confirming a blank field stores an empty string,
// which differs from the nullopt of a cancelled dialog, so callers have to test for both.
std::optional<QString> ProjectObjectDialogs::askComment(QWidget* context)
{
    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("object.comment"), QStringLiteral("chat_bubble_outline"),
                              zarn().accent.toQColor(), QStringLiteral("Kommentar hinzufügen"), 460);
    QPlainTextEdit* field = textArea(QStringLiteral("object.comment.text"), {}, 3, d.dialog);
    d.content->addWidget(ZarnForm::labelled(QStringLiteral("Kommentar"), field, d.dialog));
    QPushButton* cancel =
        d.addButton(QStringLiteral("Abbrechen"), QStringLiteral("object.comment.cancel"), QStringLiteral("text"));
    QPushButton* add =
        d.addButton(QStringLiteral("Hinzufügen"), QStringLiteral("object.comment.add"), QStringLiteral("filled"));
    auto result = std::make_shared<std::optional<QString>>();
    QDialog* made = d.dialog;
    QObject::connect(cancel, &QPushButton::clicked, made, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, made, [made, field, result] {
        *result = field->toPlainText().trimmed();
        made->accept();
    });
    field->setFocus();
    return runFrameDialog(made, result);
}

// Used for the due date in make(), and open to other callers that need the same range of days.
std::optional<QDate> ProjectObjectDialogs::pickDate(QWidget* context, const QString& title, const QDate& start)
{
    // Designated initialisers must keep the order in which the request's members are declared.
    // Only an invalid start is replaced here; a valid one outside the range is passed on
    // unchanged.
    return ZarnDatePickers::instance()->pickDate({.parent = context,
                                                  .helpText = title,
                                                  .initial = start.isValid() ? start : ZarnClock::today(),
                                                  .first = firstDay(),
                                                  .last = lastDay(),
                                                  .name = QStringLiteral("object.datePicker")});
}
