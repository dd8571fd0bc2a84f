/*
 * Builds the dialog for a new or existing schedule task and keeps a ScheduleTaskForm in step with
 * its widgets. Widget signals write into m_form, and refresh() copies dates, progress and the save
 * state back to the display. Date bounds, choices and the permission to save come from the form,
 * so the dialog holds no rules of its own about them. setValue() fills fields by name: most go
 * through their widgets and so through the same signals as typing, while dates meet the calendar's
 * path in pickDay(). Saving merely accepts the dialog.
 */
#include "schedule/schedule_task_editor.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/directory_suggest_field.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "schedule/schedule_date_buttons.h"
#include "schedule/schedule_scope_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString keyPrefix = QStringLiteral("schedule.task.");

// Builds the object name of a widget: key("code") gives "schedule.task.code".
QString key(const char* name)
{
    return keyPrefix + QLatin1String(name);
}

// Takes ISO dates and also rejects days that do not exist: "2025-02-30" parses to an invalid QDate
// and yields no value.
std::optional<QDate> dayValue(const QString& value)
{
    const QDate day = QDate::fromString(value, Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace

// The text promises that the task's dependencies go as well, so code that deletes after this
// question has to remove them too.
QString scheduleDeleteQuestion(const ScheduleTask& task)
{
    return task.code + QStringLiteral(" · ") + task.title +
           QStringLiteral("\n\nZugehörige Abhängigkeiten werden ebenfalls entfernt.");
}

// The order matters: widgets are created first, then the signals are connected, then the stored
// choices are selected with signals blocked, and refresh() fills in the rest.
ScheduleTaskEditor::ScheduleTaskEditor(const QString& projectId, ScheduleTaskForm form,
                                       const QList<ScheduleTask>& tasks, const QStringList& tradeNames,
                                       const QStringList& companyNames, QWidget* parent)
    : QDialog(parent), m_form(std::move(form)), m_tasks(tasks)
{
    setObjectName(QStringLiteral("schedule.task"));
    // The form parameter has been moved from by now, so everything below reads m_form.
    const bool isNew = m_form.isNew();
    setWindowTitle(isNew ? QStringLiteral("Neuen Vorgang anlegen") : QStringLiteral("Vorgang bearbeiten"));
    resize(720, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    // Header: icon, title, close button.
    QLabel* title = nullptr;
    QHBoxLayout* head =
        ZarnForm::dialogHead(ZarnIcons::pixmap(isNew ? QStringLiteral("add_task") : QStringLiteral("edit_calendar"), 24,
                                               zarn().accent.toQColor(), devicePixelRatioF()),
                             windowTitle(), this, &title);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    auto* close = new QToolButton(this);
    close->setObjectName(key("close"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, zarn().textMuted.toQColor()));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Schließen"));
    head->addWidget(close);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    column->addLayout(head);

    auto* body = new QWidget(this);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 8, 0);
    content->setSpacing(12);

    m_code = ZarnForm::lineField(key("code"), m_form.code, {}, body);
    m_code->setFixedWidth(150);
    m_title = ZarnForm::lineField(key("title"), m_form.title, {}, body);
    content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Vorgangsnummer *"), m_code, body), 0},
                                          {ZarnForm::labelled(QStringLiteral("Bezeichnung *"), m_title, body), 1}}));

    m_trade = new DirectorySuggestField(QStringLiteral("Gewerk"), tradeNames, m_form.trade, body);
    m_trade->setObjectName(key("trade"));
    m_company = new DirectorySuggestField(QStringLiteral("Firma"), companyNames, m_form.company, body);
    m_company->setObjectName(key("company"));
    content->addLayout(ZarnForm::formRow({{m_trade, 1}, {m_company, 1}}));

    m_responsible = ZarnForm::lineField(key("responsible"), m_form.responsible, {}, body);
    content->addWidget(ZarnForm::labelled(QStringLiteral("Verantwortlich (Person)"), m_responsible, body));

    m_start = new ScheduleDateButton(QStringLiteral("Start"), body);
    m_start->setObjectName(key("start"));
    m_end = new ScheduleDateButton(QStringLiteral("Ende"), body);
    m_end->setObjectName(key("end"));
    m_milestone = new QCheckBox(QStringLiteral("Meilenstein"), body);
    m_milestone->setObjectName(key("milestone"));
    m_milestone->setFixedWidth(150);
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_start, 1);
    dates->addWidget(m_end, 1);
    dates->addWidget(m_milestone);
    content->addLayout(dates);

    m_progressLabel = new QLabel(body);
    m_progressLabel->setObjectName(key("progress.label"));
    m_progress = new QSlider(Qt::Horizontal, body);
    m_progress->setObjectName(key("progress"));
    m_progress->setRange(0, 20); // steps of 5 %
    // Qt's default page step of 10 would jump by 50 % on this scale; 1 makes it 5 %.
    m_progress->setPageStep(1);
    // Set before the signal is connected, so the form keeps its exact value. A progress of 37
    // gives 7.4 and puts the slider on step 7, yet the form stays at 37 until the slider is moved.
    m_progress->setValue(qRound(m_form.progress / 5.0));
    content->addWidget(m_progressLabel);
    content->addWidget(m_progress);

    m_actualStart = new ScheduleOptionalDateRow(QStringLiteral("Ist-Beginn"), body);
    m_actualStart->pickButton()->setObjectName(key("actualStart"));
    m_actualEnd = new ScheduleOptionalDateRow(QStringLiteral("Ist-Ende"), body);
    m_actualEnd->pickButton()->setObjectName(key("actualEnd"));
    content->addLayout(ZarnForm::formRow({{m_actualStart, 1}, {m_actualEnd, 1}}));

    QStringList predecessorLabels;
    // The labels go in exactly in the order of predecessorChoices(), because the handler below
    // turns the combo box index back into an entry of that list. Entry 0 stands for no
    // predecessor.
    for (const ScheduleTaskForm::Choice& choice : m_form.predecessorChoices(m_tasks))
        predecessorLabels.append(choice.label);
    m_predecessor = ZarnForm::choiceField(key("predecessor"), predecessorLabels, 0, body);
    QStringList relationLabels;
    for (ScheduleRelation relation : ScheduleTaskForm::relations())
        relationLabels.append(ScheduleTaskForm::relationLabel(relation));
    m_relation = ZarnForm::choiceField(key("relation"), relationLabels, 0, body);
    // Starts empty with nothing selected; the choices follow further down, together with their
    // numeric values.
    m_lag = ZarnForm::choiceField(key("lag"), {}, -1, body);
    m_lag->setFixedWidth(120);
    content->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Vorgänger"), m_predecessor, body), 1},
                                          {ZarnForm::labelled(QStringLiteral("Beziehung"), m_relation, body), 1},
                                          {ZarnForm::labelled(QStringLiteral("Abstand AT"), m_lag, body), 0}}));

    m_notes = new QPlainTextEdit(m_form.notes, body);
    m_notes->setObjectName(key("notes"));
    const int line = m_notes->fontMetrics().lineSpacing();
    // Room for at least two and at most three lines plus 16 pixels: a line spacing of 16 gives 48
    // to 64. Longer notes scroll inside the field.
    m_notes->setMinimumHeight(2 * line + 16);
    m_notes->setMaximumHeight(3 * line + 16);
    content->addWidget(ZarnForm::labelled(QStringLiteral("Notiz / Voraussetzung"), m_notes, body));
    m_scope = new ScheduleScopeSection(projectId, m_form.scope, body);
    // The section edits a list of its own, so the form's copy is replaced as a whole on each
    // change.
    connect(m_scope, &ScheduleScopeSection::changed, this,
            [this](const QList<ScheduleScopeItem>& items) { m_form.scope = items; });
    content->addWidget(m_scope);
    content->addStretch();
    // Just the body scrolls and takes the spare height; the header and the buttons stay in view.
    column->addWidget(ZarnForm::scrollingForm(body, this), 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel =
        ZarnForm::button(key("cancel"), QStringLiteral("Abbrechen"), QStringLiteral("text"), {}, this);
    m_save = ZarnForm::button(key("save"), QStringLiteral("Speichern"), QStringLiteral("filled"),
                              QStringLiteral("save"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The form is asked again at the click, because the fields that do not call refresh() leave
    // the button as the last refresh set it.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_form.canSave())
            accept();
    });

    // Every change goes into the form, which then shows again.
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_form.code = text;
        refresh();
    });
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_form.title = text;
        refresh();
    });
    // The trade, company, responsible and notes handlers store the text without refresh(), which
    // displays none of these fields.
    connect(m_trade->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { m_form.trade = text; });
    connect(m_company->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_form.company = text; });
    connect(m_responsible, &QLineEdit::textChanged, this, [this](const QString& text) { m_form.responsible = text; });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_form.notes = m_notes->toPlainText(); });
    connect(m_milestone, &QCheckBox::toggled, this, [this](bool on) {
        m_form.setMilestone(on);
        refresh();
    });
    // The reverse of the slider's scale: step 7 stores 35.
    connect(m_progress, &QSlider::valueChanged, this, [this](int step) {
        m_form.setProgress(step * 5.0);
        refresh();
    });
    connect(m_predecessor, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The choices are computed anew, and the index means the same entry as long as they come
        // out in the order used to fill the box. Index 0 and -1 both clear the predecessor.
        const QList<ScheduleTaskForm::Choice> choices = m_form.predecessorChoices(m_tasks);
        m_form.setPredecessor(index > 0 && index < choices.size() ? std::optional<QString>(choices.at(index).id)
                                                                  : std::nullopt);
    });
    connect(m_relation, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1, when nothing is selected, passes no value on instead of reading outside
        // the list.
        m_form.setRelation(index >= 0 && index < ScheduleTaskForm::relations().size()
                               ? std::optional<ScheduleRelation>(ScheduleTaskForm::relations().at(index))
                               : std::nullopt);
    });
    connect(m_lag, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The lag comes from the item's data, not from its position, so the entries need not start
        // at 0 or be evenly spaced.
        m_form.setLag(index >= 0 ? std::optional<qint64>(m_lag->itemData(index).toLongLong()) : std::nullopt);
    });
    // These names are the ones openPicker(), pickDay() and setValue() compare with, so a renamed
    // field has to change in all of them.
    connect(m_start, &QPushButton::clicked, this, [this] { openPicker(QStringLiteral("start")); });
    connect(m_end, &QPushButton::clicked, this, [this] { openPicker(QStringLiteral("end")); });
    connect(m_actualStart, &ScheduleOptionalDateRow::pickRequested, this,
            [this] { openPicker(QStringLiteral("actualStart")); });
    connect(m_actualEnd, &ScheduleOptionalDateRow::pickRequested, this,
            [this] { openPicker(QStringLiteral("actualEnd")); });
    // The row does not clear itself. The form drops the day first, and refresh() then shows the
    // row as empty.
    connect(m_actualStart, &ScheduleOptionalDateRow::cleared, this, [this] {
        m_form.setActualStart(std::nullopt);
        refresh();
    });
    connect(m_actualEnd, &ScheduleOptionalDateRow::cleared, this, [this] {
        m_form.setActualEnd(std::nullopt);
        refresh();
    });

    // The initial choices, without their signals.
    {
        // Without the blocker, ticking the box for a stored milestone would run setMilestone() on
        // a form that has just been loaded.
        const QSignalBlocker blockMilestone(m_milestone);
        m_milestone->setChecked(m_form.milestone);
        const QList<ScheduleTaskForm::Choice> choices = m_form.predecessorChoices(m_tasks);
        // Starts after the entry for no predecessor. If the stored id is not among the choices,
        // the box stays on entry 0 while the form keeps its id.
        for (qsizetype i = 1; i < choices.size(); ++i)
            if (m_form.predecessorId == choices.at(i).id) {
                const QSignalBlocker block(m_predecessor);
                m_predecessor->setCurrentIndex(static_cast<int>(i));
            }
        const QSignalBlocker blockRelation(m_relation);
        // For a relation outside the list indexOf() returns -1, which leaves the box without a
        // selection.
        m_relation->setCurrentIndex(static_cast<int>(ScheduleTaskForm::relations().indexOf(m_form.relation)));
        // Has to come before the filling: the first item added to an empty combo box becomes
        // current, and its signal would overwrite m_form.lag before the line below looks it up.
        const QSignalBlocker blockLag(m_lag);
        for (qint64 lag : m_form.lagChoices())
            m_lag->addItem(QString::number(lag), QVariant::fromValue(lag));
        m_lag->setCurrentIndex(static_cast<int>(m_form.lagChoices().indexOf(m_form.lag)));
    }
    // The date controls and the progress label get their first text here, and the save button its
    // first state.
    refresh();
}

// Writes to texts, a tooltip and the button's enabled state, not to the values of input widgets
// with connected handlers, so calling it from those handlers cannot start a loop.
void ScheduleTaskEditor::refresh()
{
    m_start->setDay(m_form.start);
    m_end->setDay(m_form.end);
    m_actualStart->setDay(m_form.actualStart);
    m_actualEnd->setDay(m_form.actualEnd);
    // Shows the form's value rather than the slider's step, so a loaded 37 reads "37 %" although
    // the slider stands at 35.
    const QString percent = QString::number(m_form.progress, 'f', 0) + QStringLiteral(" %");
    m_progressLabel->setText(QStringLiteral("Fortschritt ") + percent);
    m_progress->setToolTip(percent);
    m_save->setEnabled(m_form.canSave());
}

// Stores a day without checking its bounds; the calendar's range and the test in setValue() do
// that beforehand. A name that matches no field changes nothing, and both callers have sorted
// those out already.
void ScheduleTaskEditor::pickDay(const QString& name, const QDate& day)
{
    if (name == QLatin1String("start"))
        m_form.setStart(day);
    else if (name == QLatin1String("end"))
        m_form.setEnd(day);
    else if (name == QLatin1String("actualStart"))
        m_form.setActualStart(day);
    else if (name == QLatin1String("actualEnd"))
        m_form.setActualEnd(day);
    refresh();
}

void ScheduleTaskEditor::openPicker(const QString& name)
{
    // The bounds are asked from the form at each opening, so they reflect the values it holds at
    // that moment.
    ScheduleTaskForm::Picker picker;
    QWidget* anchor = nullptr;
    if (name == QLatin1String("start")) {
        picker = m_form.startPicker();
        anchor = m_start;
    } else if (name == QLatin1String("end")) {
        picker = m_form.endPicker();
        anchor = m_end;
    } else if (name == QLatin1String("actualStart")) {
        picker = m_form.actualStartPicker();
        anchor = m_actualStart;
    } else if (name == QLatin1String("actualEnd")) {
        picker = m_form.actualEndPicker();
        anchor = m_actualEnd;
    } else {
        // A name without a branch would leave the anchor null, and openSchedulePicker() uses the
        // anchor at once.
        throw ZarnError(QStringLiteral("Unbekanntes Datumsfeld: %1").arg(name));
    }
    // The popup becomes a child of the anchor's window, which is this dialog, so it cannot outlive
    // the captured this. The name is captured by value because the choice comes after this
    // function has returned.
    openSchedulePicker(anchor, {picker.first, picker.shown, picker.last},
                       [this, name](const QDate& day) { pickDay(name, day); });
}

// Sets one field from text and throws a ZarnError for an unknown name or an unusable value, before
// anything is changed. The milestone is the lenient case: "true" and "1" tick it, and other text
// unticks it without an error.
void ScheduleTaskEditor::setValue(const QString& name, const QString& value)
{
    if (name == QLatin1String("code"))
        m_code->setText(value);
    else if (name == QLatin1String("title"))
        m_title->setText(value);
    else if (name == QLatin1String("trade"))
        m_trade->setText(value);
    else if (name == QLatin1String("company"))
        m_company->setText(value);
    else if (name == QLatin1String("responsible"))
        m_responsible->setText(value);
    else if (name == QLatin1String("notes"))
        m_notes->setPlainText(value);
    else if (name == QLatin1String("start") || name == QLatin1String("end") || name == QLatin1String("actualStart") ||
             name == QLatin1String("actualEnd")) {
        // Just the two actual dates may be emptied. An empty "start" or "end" falls through to the
        // parsing below and throws.
        if (value.isEmpty() && name.startsWith(QLatin1String("actual"))) {
            (name == QLatin1String("actualStart") ? m_form.setActualStart(std::nullopt)
                                                  : m_form.setActualEnd(std::nullopt));
            refresh();
            return;
        }
        const std::optional<QDate> day = dayValue(value);
        if (!day)
            throw ZarnError(QStringLiteral("Ungültiges Datum für %1: %2 (JJJJ-MM-TT).").arg(name, value));
        // The same bounds the calendar would offer, so text cannot set a day that a click could
        // not.
        ScheduleTaskForm::Picker picker = name == QLatin1String("start")         ? m_form.startPicker()
                                          : name == QLatin1String("end")         ? m_form.endPicker()
                                          : name == QLatin1String("actualStart") ? m_form.actualStartPicker()
                                                                                 : m_form.actualEndPicker();
        // Both bounds are allowed: with 03.02. to 28.02. as the range, 28.02. is taken and 01.03.
        // throws.
        if (*day < picker.first || *day > picker.last)
            throw ZarnError(QStringLiteral("Der Tag %1 lässt sich für %2 nicht wählen (%3 bis %4).")
                                .arg(day->toString(QStringLiteral("dd.MM.yyyy")), name,
                                     picker.first.toString(QStringLiteral("dd.MM.yyyy")),
                                     picker.last.toString(QStringLiteral("dd.MM.yyyy"))));
        pickDay(name, *day);
    } else if (name == QLatin1String("milestone"))
        m_milestone->setChecked(value == QLatin1String("true") || value == QLatin1String("1"));
    else if (name == QLatin1String("progress")) {
        bool number = false;
        const double progress = value.toDouble(&number);
        if (!number || progress < 0 || progress > 100)
            throw ZarnError(QStringLiteral("Der Fortschritt muss zwischen 0 und 100 liegen: %1").arg(value));
        // The value is rounded to the slider's scale: "42" gives 8.4, so step 8, and moving the
        // slider there stores 40.
        m_progress->setValue(qRound(progress / 5.0));
    } else if (name == QLatin1String("predecessor")) {
        const QList<ScheduleTaskForm::Choice> choices = m_form.predecessorChoices(m_tasks);
        // Empty text selects entry 0, no predecessor. Otherwise -1 means not found yet, and the
        // search starts at 1 so that it cannot end on the empty entry.
        int index = value.isEmpty() ? 0 : -1;
        // Accepts the id or the leading part of the label. The separator is part of the
        // comparison, so "A1" does not match a label starting with "A10 · ". The first match ends
        // the loop.
        for (qsizetype i = 1; i < choices.size() && index < 0; ++i)
            if (choices.at(i).id == value || choices.at(i).label.startsWith(value + QStringLiteral(" · ")))
                index = static_cast<int>(i);
        if (index < 0)
            throw ZarnError(QStringLiteral("Kein Vorgang „%1“ unter den Vorgängern.").arg(value));
        m_predecessor->setCurrentIndex(index);
    } else if (name == QLatin1String("relation")) {
        const ScheduleRelation relation = parseScheduleRelation(value);
        // Turning the parsed relation back into its code catches unknown text whatever the parser
        // returned for it, and it demands the exact spelling.
        if (code(relation) != value)
            throw ZarnError(QStringLiteral("Die Beziehung ist FS, SS, FF oder SF, nicht „%1“.").arg(value));
        m_relation->setCurrentIndex(static_cast<int>(ScheduleTaskForm::relations().indexOf(relation)));
    } else if (name == QLatin1String("lag")) {
        bool number = false;
        const qint64 lag = value.toLongLong(&number);
        // Looks the number up among the stored item data, so a valid number that is not offered
        // gives -1 and throws just like text that is no number.
        const int index = number ? m_lag->findData(QVariant::fromValue(lag)) : -1;
        if (index < 0)
            throw ZarnError(QStringLiteral("Der Abstand %1 ist keine der Auswahlen.").arg(value));
        m_lag->setCurrentIndex(index);
    } else {
        throw ZarnError(QStringLiteral("Unbekanntes Feld: %1").arg(name));
    }
}
