#pragma once

#include "core/ui/app_export.h"

#include <QDate>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QCalendarWidget;
class QToolButton;

// The day a picker offers first and shows, and its bounds.
struct ScheduleDateRange {
    QDate first;
    QDate shown;
    QDate last;
};

// Opens the toolkit's calendar (not the platform's dialog) as a popup under `anchor`, bounded by
// `range`; `picked` gets the chosen day. A dismissed popup calls nothing.
ZARN_APP_EXPORT QCalendarWidget* openSchedulePicker(QWidget* anchor, const ScheduleDateRange& range,
                                                    std::function<void(const QDate&)> picked);

// An outlined button with a calendar icon: the label, two spaces and the day (03.02.2025).
class ZARN_APP_EXPORT ScheduleDateButton : public QPushButton {
    Q_OBJECT
public:
    ScheduleDateButton(const QString& label, QWidget* parent = nullptr);
    void setDay(const QDate& day);

private:
    QString m_label;
};

// A framed row: a text button with the label, two spaces and the day or "nicht erfasst", and while
// a day is set a small button "Datum entfernen" that clears it.
class ZARN_APP_EXPORT ScheduleOptionalDateRow : public QWidget {
    Q_OBJECT
public:
    ScheduleOptionalDateRow(const QString& label, QWidget* parent = nullptr);
    void setDay(const std::optional<QDate>& day);
    QPushButton* pickButton() const { return m_pick; }
    QToolButton* clearButton() const { return m_clear; }

signals:
    void pickRequested();
    void cleared();

private:
    QString m_label;
    QPushButton* m_pick;
    QToolButton* m_clear;
};
