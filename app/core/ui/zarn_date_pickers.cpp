/*
 * Asks the user for a day, a range of days or a time in a modal dialog and returns the answer, or
 * nullopt when nothing was confirmed. Each pick builds a frame, fills it with calendars or a time
 * field, and connects the confirming button to write a shared result before it accepts; runPicker
 * then executes the dialog and reads that result. Callers reach the pickers through a replaceable
 * process-wide instance, while dateDialog hands out the date dialog without running it.
 */
#include "core/ui/zarn_date_pickers.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/util/zarn_clock.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

constexpr int dateWidth = 380;
constexpr int rangeWidth = 700;
constexpr int timeWidth = 320;

// The limits are set before the selection, and the day is held to them first. An invalid initial
// day becomes today: with today the 3rd and first the 10th, the 10th is selected.
QCalendarWidget* pickerCalendar(QWidget* parent, const QString& name, const QDate& first, const QDate& last,
                                const QDate& initial)
{
    auto* calendar = new QCalendarWidget(parent);
    calendar->setObjectName(name);
    if (first.isValid())
        calendar->setMinimumDate(first);
    if (last.isValid())
        calendar->setMaximumDate(last);
    calendar->setSelectedDate(ZarnDatePickers::held(initial.isValid() ? initial : ZarnClock::today(), first, last));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    return calendar;
}

ZarnDialogFrame pickerFrame(QWidget* parent, const QString& name, const QString& icon, const QString& helpText,
                            int width, const QColor& accent = {})
{
    return ZarnDialogFrame::make(parent, name, icon, accent.isValid() ? accent : zarn().accent.toQColor(), helpText,
                                 width);
}

// Runs a frame's dialog modally; the result is what its confirming button wrote.
template <class Result>
std::optional<Result> runPicker(QDialog* made, const std::shared_ptr<std::optional<Result>>& result)
{
    // exec runs an event loop in which the parent may be destroyed and take the dialog with it.
    // The QPointer is then null and the delete does nothing; the result survives because it is
    // shared, not owned by the dialog.
    const QPointer<QDialog> dialog = made;
    dialog->exec();
    delete dialog.data();
    return *result;
}

// Only cancel is connected here. The caller connects ok, since the result must be written before
// the dialog is accepted. The pair is ok first, although cancel is added first.
std::pair<QPushButton*, QPushButton*> pickerButtons(const ZarnDialogFrame& frame, const QString& name)
{
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), name + QStringLiteral(".cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Übernehmen"), name + QStringLiteral(".ok"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    return {ok, cancel};
}

class DialogPickers : public ZarnDatePickers {
public:
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        const DateDialog made = dateDialog(request, {});
        auto result = std::make_shared<std::optional<QDate>>();
        QDialog* dialog = made.frame.dialog;
        const auto choose = [dialog, calendar = made.calendar, result] {
            *result = calendar->selectedDate();
            dialog->accept();
        };
        QObject::connect(made.ok, &QPushButton::clicked, dialog, choose);
        // Double-clicking a day, or pressing Return on it, confirms it just like the button.
        QObject::connect(made.calendar, &QCalendarWidget::activated, dialog, choose);
        return runPicker(dialog, result);
    }

    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest& request) override
    {
        const ZarnDialogFrame frame =
            pickerFrame(request.parent, request.name, QStringLiteral("date_range"), request.helpText, rangeWidth);
        // Start is held first because it is the lower bound for the end. With first on the 10th, a
        // range from the 3rd to the 5th opens as the 10th to the 10th.
        const QDate start = held(request.initial.start, request.first, request.last);
        QCalendarWidget* from =
            pickerCalendar(frame.dialog, request.name + QStringLiteral(".start"), request.first, request.last, start);
        QCalendarWidget* to = pickerCalendar(frame.dialog, request.name + QStringLiteral(".end"), start, request.last,
                                             held(request.initial.end, start, request.last));
        // The end follows the start: it never lies before it.
        QObject::connect(from, &QCalendarWidget::selectionChanged, to,
                         [from, to] { to->setMinimumDate(from->selectedDate()); });
        // Raising the end calendar's minimum also moves its selected day when that lies before it:
        // with the end on the 12th, choosing the 15th as start moves the end to the 15th.
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(ZarnForm::labelled(QStringLiteral("Von"), from, frame.dialog), 1);
        row->addWidget(ZarnForm::labelled(QStringLiteral("Bis"), to, frame.dialog), 1);
        frame.content->addLayout(row);
        auto [ok, cancel] = pickerButtons(frame, request.name);
        auto result = std::make_shared<std::optional<ZarnDateRange>>();
        QDialog* dialog = frame.dialog;
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, from, to, result] {
            *result = ZarnDateRange{from->selectedDate(), to->selectedDate()};
            dialog->accept();
        });
        return runPicker(dialog, result);
    }

    std::optional<QTime> pickTime(const ZarnTimeRequest& request) override
    {
        const ZarnDialogFrame frame =
            pickerFrame(request.parent, request.name, QStringLiteral("schedule"), request.helpText, timeWidth);
        // Midnight is a valid time and is kept; only an invalid one is replaced by 7:00.
        auto* field = new QTimeEdit(request.initial.isValid() ? request.initial : QTime(7, 0), frame.dialog);
        field->setObjectName(request.name + QStringLiteral(".time"));
        field->setDisplayFormat(QStringLiteral("HH:mm"));
        field->setWrapping(true);
        frame.content->addWidget(field);
        auto [ok, cancel] = pickerButtons(frame, request.name);
        auto result = std::make_shared<std::optional<QTime>>();
        QDialog* dialog = frame.dialog;
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, field, result] {
            *result = field->time();
            dialog->accept();
        });
        field->setFocus();
        return runPicker(dialog, result);
    }
};

// Returns a reference so that setInstance can replace the pointer; the default is built on first
// use.
std::shared_ptr<ZarnDatePickers>& installedPickers()
{
    static std::shared_ptr<ZarnDatePickers> pickers = std::make_shared<DialogPickers>();
    return pickers;
}

} // namespace

// The caller gets its own share, which keeps the pickers alive even if others are installed
// meanwhile.
std::shared_ptr<ZarnDatePickers> ZarnDatePickers::instance()
{
    return installedPickers();
}

// Null brings the default dialogs back, so instance never returns null.
void ZarnDatePickers::setInstance(std::shared_ptr<ZarnDatePickers> pickers)
{
    installedPickers() = pickers ? std::move(pickers) : std::make_shared<DialogPickers>();
}

// An invalid accent falls back to the theme's. The caller must connect ok itself; cancel already
// rejects.
ZarnDatePickers::DateDialog ZarnDatePickers::dateDialog(const ZarnDateRequest& request, const QColor& accent)
{
    DateDialog made;
    made.frame =
        pickerFrame(request.parent, request.name, QStringLiteral("event"), request.helpText, dateWidth, accent);
    made.calendar = pickerCalendar(made.frame.dialog, request.name + QStringLiteral(".calendar"), request.first,
                                   request.last, request.initial);
    made.frame.content->addWidget(made.calendar);
    std::tie(made.ok, made.cancel) = pickerButtons(made.frame, request.name);
    return made;
}

// Qt orders an invalid day before all valid ones, so it becomes first if that is valid and
// otherwise stays invalid unless given a fallback, as in pickerCalendar. The upper bound is
// applied second and wins if the two cross.
QDate ZarnDatePickers::held(const QDate& day, const QDate& first, const QDate& last)
{
    QDate out = day;
    if (first.isValid() && out < first)
        out = first;
    if (last.isValid() && out > last)
        out = last;
    return out;
}
