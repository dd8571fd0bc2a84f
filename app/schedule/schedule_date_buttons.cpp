/*
 * Provides the date controls of the schedule dialogs: a popup calendar that hands over one chosen
 * day, and two widgets that display a day. Neither widget stores the date; setDay() just rewrites
 * the text, so the owner has to call it again after each change. The optional row reports its
 * clicks as signals and looks the same until the owner answers with setDay().
 */
#include "schedule/schedule_date_buttons.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>
#include <memory>

namespace {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QCalendarWidget* openSchedulePicker(QWidget* anchor, const ScheduleDateRange& range,
                                    std::function<void(const QDate&)> picked)
{
    auto* calendar = new QCalendarWidget(anchor->window());
    calendar->setObjectName(QStringLiteral("schedule.datePicker"));
    calendar->setWindowFlags(Qt::Popup);
    // Picking a day or clicking elsewhere closes the popup and thereby deletes it, so the returned
    // pointer must not be used after that.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    // first must not lie after last, since std::clamp below requires ordered bounds. With 03.02.
    // to 28.02., a shown day of 05.03. opens on 28.02.
    calendar->setDateRange(range.first, range.last);
    // A day before the first one the picker offers opens on the first.
    calendar->setSelectedDate(std::clamp(range.shown, range.first, range.last));
    // A click and Return both pick; whichever comes first, once.
    const auto pick = [calendar, picked, done = std::make_shared<bool>(false)](const QDate& day) {
        // Each connection holds its own copy of this lambda, so the flag sits behind a shared_ptr;
        // with a plain bool, clicked and activated could each report the same choice.
        if (*done)
            return;
        *done = true;
        calendar->close();
        if (picked)
            picked(day);
    };
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, pick);
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, pick);
    // (0, height) is the anchor's lower left corner, so the popup hangs directly below it.
    calendar->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    calendar->show();
    return calendar;
}

ScheduleDateButton::ScheduleDateButton(const QString& label, QWidget* parent) : QPushButton(parent), m_label(label)
{
    setProperty("kind", QStringLiteral("outlined"));
    setIcon(ZarnIcons::icon(QStringLiteral("calendar_today"), 17, zarn().accent.toQColor()));
    setIconSize(QSize(17, 17));
    setCursor(Qt::PointingHandCursor);
    // Return in a field of the dialog does not open the picker.
    setAutoDefault(false);
}

void ScheduleDateButton::setDay(const QDate& day)
{
    setText(QStringLiteral(" ") + m_label + QStringLiteral("  ") + dayText(day));
}

ScheduleOptionalDateRow::ScheduleOptionalDateRow(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label), m_pick(new QPushButton(this)), m_clear(new QToolButton(this))
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("schedule.optionalDate"));
    // The object name contains a dot, which a style sheet would read as the start of a class
    // selector; the backslash keeps it part of the name.
    setStyleSheet(QStringLiteral("#schedule\\.optionalDate{border:1px solid %1;border-radius:8px;}")
                      .arg(zarn().border.toQColor().name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    m_pick->setProperty("kind", QStringLiteral("text"));
    m_pick->setFlat(true);
    m_pick->setIcon(ZarnIcons::icon(QStringLiteral("event_available"), 17, zarn().accent.toQColor()));
    m_pick->setIconSize(QSize(17, 17));
    m_pick->setAutoDefault(false);
    m_clear->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Datum entfernen"));
    row->addWidget(m_pick, 1, Qt::AlignLeft);
    row->addWidget(m_clear);
    connect(m_pick, &QPushButton::clicked, this, &ScheduleOptionalDateRow::pickRequested);
    connect(m_clear, &QToolButton::clicked, this, &ScheduleOptionalDateRow::cleared);
}

// Call this once after construction too: until then the pick button has no text and the clear
// button is visible although no day is set.
void ScheduleOptionalDateRow::setDay(const std::optional<QDate>& day)
{
    m_pick->setText(QStringLiteral(" ") + m_label + QStringLiteral("  ") +
                    (day ? dayText(*day) : QStringLiteral("nicht erfasst")));
    m_clear->setVisible(day.has_value());
}
