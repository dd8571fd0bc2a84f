#pragma once

#include "core/domain/daily_report.h"
#include "core/util/zarn_time.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The report screens' runs from the data to the filed PDF: plain synchronous functions that read
// the database, build the document and write it through ReportFiles. A screen runs each as one
// ZarnTask job on a copy of its inputs, so the database worker is not held while a PDF is built.
// Errors pass to the caller.

// A PDF as filed in the project's report folder.
struct ReportRunFile {
    QString path;
    // The file's name with ".pdf".
    QString fileName;
};

// The cost report of one project at one time.
struct CostReportRun {
    QString projectId;
    QString name;
    QString location;
    QString number;
    QString currency;
    ZarnDateTime time;

    // Blank stands for "€"; any other text is taken as it is.
    static QString currencyShown(const QString& currency);
    // Loads the figures and the author, builds "<number>_Kostenbericht_<day>" and files it in the
    // folder of the number (of the project id for an empty number), replacing a file of that name.
    static ReportRunFile run(const CostReportRun& input);
};

// The weekly report of one calendar week: the multi-day daily report of the week's days.
struct WeeklyReportRun {
    QString projectId;
    QString name;
    QString location;
    QString number;
    QDate monday;
    QDate sunday;
    int week = 0;

    // "<number>_Wochenbericht_<year of the Monday>_KW<ww>", the number as given, also empty.
    static QString fileName(const QString& number, const QDate& monday, int week);
    static ReportRunFile run(const WeeklyReportRun& input);
};

// The daily reports as one PDF: the chosen reports (one alone is its single report) or every
// report of a date range (an overview titled with the range).
struct DailyReportRun {
    QString projectId;
    QString name;
    QString location;
    QString number;
    // Used when there is no range.
    QList<DailyReport> reports;
    std::optional<std::pair<QDate, QDate>> range;

    // Loads the days, builds the document and files it in the folder of the number (of the
    // project id for an empty number) under the number as given; none when no report was found.
    static std::optional<ReportRunFile> run(const DailyReportRun& input);
};
