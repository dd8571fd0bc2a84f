#pragma once

#include "core/domain/daily_report.h"

#include <QList>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QObject;
class QStackedLayout;
class QVBoxLayout;
class QWidget;
class ZarnTableSkeleton;

// The list area of a report page, one state at a time: the loading placeholder (8 rows of the
// widths 3, 4, 2, 1, 3) first, the failure text ("<name>.failure") and the centred empty block
// ("<name>.empty"); the page adds its list as the fourth.
struct ReportListStates {
    QStackedLayout* stack = nullptr;
    ZarnTableSkeleton* skeleton = nullptr;
    QLabel* failure = nullptr;
    QWidget* empty = nullptr;

    static ReportListStates make(const QString& name, const QList<QWidget*>& emptyContent);

    // The project's daily reports, loaded on the database worker for the page (`generation` is the
    // page's own counter): only the newest of overlapping loads answers, with the reports or the
    // failure's message, and only while the page lives.
    static void loadDailyReports(QObject* page, const QString& projectId, int& generation,
                                 std::function<void(const QList<DailyReport>&)> loaded,
                                 std::function<void(const QString& message)> failed);
};

// The top of a report page: the page's column (margins 24 and 20, 16 apart) with the header row
// of an icon tile, the title and the subtitle below it; the page adds its actions to the row.
class ZarnOverflowRow;

struct ReportPageHead {
    QVBoxLayout* column = nullptr;
    QHBoxLayout* header = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    // The header's buttons; what does not fit folds into "Weitere Aktionen".
    ZarnOverflowRow* actions = nullptr;

    static ReportPageHead make(QWidget* page, const QString& icon, int tile, int iconSize, double radius,
                               const QString& title, const QString& subtitle);
};
