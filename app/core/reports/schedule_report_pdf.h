#pragma once

#include "core/domain/schedule_records.h"
#include "core/reports/report_pdf_kit.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

// What the schedule report shows.
struct ScheduleReportInput {
    QString author; // may be blank
    std::optional<ScheduleBaseline> baseline;
    QDate keyDate; // "Stichtag"
    QString projectName;
    QString projectNumber;
    QList<ScheduleTask> tasks;
    QString title; // "Bauzeitenplan" or "14-Tage-Terminübersicht"
};

// The whole weeks the bar area shows and the width of one day.
struct ScheduleReportAxis {
    QDate first; // a Monday
    int dayCount = 7;
    double dayWidth = 0;

    // The day's offset from the first day, held to 0 … dayCount, times the day width.
    double x(const QDate& day) const;
    // The cells of the timeline head: x, width and label.
    struct Cell {
        double x = 0;
        double width = 0;
        QString label;
        bool operator==(const Cell&) const = default;
    };
    QList<Cell> cells() const;

    // From the Monday on or before `earliest` to the Sunday on or after `latest`.
    static ScheduleReportAxis of(const QDate& earliest, const QDate& latest, double width);
};

// Draws the bar area of the schedule report: the timeline head and one task's bars.
class ScheduleReportBarPainter {
public:
    static inline const QColor overdue{0xC9, 0x3C, 0x3C};
    static inline const QColor planned{0x16, 0x77, 0xD2};
    static inline const QColor baselineGrey{0x66, 0x72, 0x7D};
    static inline const QColor keyDateOrange{0xA8, 0x6A, 0x0C};

    // `headFont`: the 6 pt face of the head labels.
    ScheduleReportBarPainter(ScheduleReportAxis axis, QDate keyDate, QColor blue, QColor green, QFont headFont);

    // Completed: green; overdue: red; else blue.
    QColor statusColor(const ScheduleTask& task) const;
    // White with the head cells' grey labels.
    void paintHead(QPainter& painter, const QRectF& rect) const;
    // The key-date line, the baseline's thin bar, then the diamond or the bar with its progress.
    void paintRow(QPainter& painter, const QRectF& rect, const ScheduleTask& task,
                  const std::optional<ScheduleBaselineItem>& baseline) const;

private:
    ScheduleReportAxis m_axis;
    QDate m_keyDate;
    QColor m_blue;
    QColor m_green;
    QFont m_headFont;
};

// The schedule as a bar chart on A4 landscape: title, five key figures, the facts, the task table
// with its bar area, the legend and the note.
class ScheduleReportPdf {
public:
    static constexpr double barWidth = 363.89;
    static constexpr double barWidthWithBaseline = 321.89;

    // The PDF's bytes; the kit is loaded for "terminplan" by the caller.
    static QByteArray build(const ReportPdfKit& kit, const ScheduleReportInput& input);
    // "<number>_Bauzeitenplan_<day>" or "<number>_14-Tage-Termine_<day>".
    static QString fileName(const QString& projectNumber, bool lookahead, const QDate& keyDate);
    // "–", "±0", "+3 T", "-1 T".
    static QString deviationText(const std::optional<qint64>& days);
};

// The schedule report from the page to the filed PDF, as one task-runner job: the kit, the author,
// the document and the file in the project's report folder (replacing one of that name).
struct ScheduleReportRun {
    QString projectId;
    bool lookahead = false;
    ScheduleReportInput input; // without the author, which the run reads

    struct Filed {
        QString path;
        QString fileName;
    };
    static Filed run(const ScheduleReportRun& run);
};
