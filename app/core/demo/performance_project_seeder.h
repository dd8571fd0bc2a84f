#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class ZarnDatabase;

// One plan of the test project as the seeder sees it: the current revision's file and the page
// size in points (the common A0 landscape until the first page has been read).
struct PerfPlan {
    QString planId;
    QString revisionId;
    QString pdfPath;
    QString fileName;
    QString planNumber;
    QString title;
    QString revision;
    QString status;
    double pageWidth = 2384;
    double pageHeight = 1684;
};

// The generated pins by PDF path, the paths in the order they first appear.
struct PerfPins {
    std::vector<std::pair<QString, ordered_json>> byPlan;
    int defects = 0;
    int tasks = 0;
};

// Builds the test project "Leistungstest – echte Pläne QLT II" ("perf-qlt"): thousands of
// generated defects and tasks over the project's real plans, the same pins in the same places on
// every run. Made for one run; every call throws on the first failure.
class PerformanceProjectSeeder {
public:
    explicit PerformanceProjectSeeder(ZarnDatabase& database) : m_database(database) {}

    static QString projectId();
    static constexpr double defaultPageWidth = 2384;
    static constexpr double defaultPageHeight = 1684;
    // The project record as the workspace's project list reads it; dates from today.
    static ordered_json projectJson();

    // The pins of a run, in memory; the pin plans fall back to all plans when empty.
    static PerfPins pins(const QList<PerfPlan>& pinPlans, int count, const QList<PerfPlan>& allPlans,
                         const ZarnDateTime& now);
    // The plan viewer document holding the pins and one record per plan.
    static ordered_json planviewerState(const PerfPins& pins, const QList<PerfPlan>& pinPlans,
                                        const QList<PerfPlan>& allPlans, const ZarnDateTime& now);

    // Removes the generated data of the project in one transaction: issues, counters, the plan
    // viewer state, plan rooms, quantities, links and the markers of deleted issues. The project
    // row, its plans and its structure stay.
    void resetData();
    // Stores the pins as the project's plan viewer state and mirrors them into the issue store;
    // the two log lines.
    QStringList seed(const QList<PerfPlan>& pinPlans, int count, const QList<PerfPlan>& allPlans);

private:
    ZarnDatabase& m_database;
};
