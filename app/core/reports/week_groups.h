#pragma once

#include "core/domain/daily_report.h"

#include <QDate>
#include <QList>
#include <QString>

// One calendar week of a project's daily reports, as the weekly reports list it.
struct WeekGroup {
    QDate start; // the Monday
    QDate end;   // the Sunday
    // The ISO week of the Monday, so the week of Monday 29.12.2025 is week 1.
    int week = 0;
    // Oldest report first.
    QList<DailyReport> reports;

    // "2025-12-29": the week's key in lists and hit regions.
    QString key() const;
    // "29.12.2025 – 04.01.2026".
    QString range() const;
    // "1 Tagesbericht · 0 abgeschlossen · 3 Personen · 24 Personenstunden · 0 Fotos".
    QString figures() const;
    // "KW 1 · 29.12.2025 – 04.01.2026": the title of the week's view.
    QString viewTitle() const;
};

namespace WeekGroups {

// The reports by the Monday of their day, newest week first. The Monday is found by calendar
// arithmetic, so it may lie in the previous month or year.
QList<WeekGroup> byWeek(const QList<DailyReport>& reports);
// "Montag" … "Sonntag".
QString weekday(const QDate& date);
// "3 Personen · 24 Personenstunden · 2 Fotos" for one report.
QString dayFigures(const DailyReport& report);
// "dd.MM.yyyy".
QString day(const QDate& date);

} // namespace WeekGroups
