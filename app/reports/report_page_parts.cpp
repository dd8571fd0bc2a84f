/*
 * Builds the widgets that report pages have in common and runs their daily report loads. The two
 * make functions return plain structs of pointers, which the page uses to fill in its own list,
 * texts and buttons. Loading is separate from the widgets: it hands reports or an error text to
 * the page's callbacks, and the page decides which state to show.
 */
#include "reports/report_page_parts.h"

#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_overflow_row.h"
#include "core/ui/zarn_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

ReportListStates ReportListStates::make(const QString& name, const QList<QWidget*>& emptyContent)
{
    ReportListStates states;
    // Created without a parent, so the page has to install it in a widget or another layout, which
    // then adopts the widgets added here.
    states.stack = new QStackedLayout;
    states.skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    auto* skeletonBox = new QWidget;
    auto* skeletonColumn = new QVBoxLayout(skeletonBox);
    skeletonColumn->setContentsMargins(0, 0, 0, 0);
    skeletonColumn->addWidget(states.skeleton);
    skeletonColumn->addStretch(1);
    // A QStackedLayout makes its first widget current, so adding the skeleton first is what shows
    // it before any load has answered.
    states.stack->addWidget(skeletonBox);

    states.failure = new QLabel;
    states.failure->setObjectName(name + QStringLiteral(".failure"));
    states.failure->setAlignment(Qt::AlignCenter);
    states.failure->setWordWrap(true);
    states.stack->addWidget(states.failure);

    states.empty = new QWidget;
    states.empty->setObjectName(name + QStringLiteral(".empty"));
    auto* emptyColumn = new QVBoxLayout(states.empty);
    emptyColumn->addStretch(1);
    for (QWidget* widget : emptyContent)
        emptyColumn->addWidget(widget);
    // Stretches of 1 above and 2 below place the block above the middle: of 300 spare pixels, 100
    // go on top and 200 underneath.
    emptyColumn->addStretch(2);
    states.stack->addWidget(states.empty);
    return states;
}

ReportPageHead ReportPageHead::make(QWidget* page, const QString& icon, int tile, int iconSize, double radius,
                                    const QString& title, const QString& subtitle)
{
    ReportPageHead head;
    head.column = new QVBoxLayout(page);
    head.column->setContentsMargins(24, 20, 24, 20);
    head.column->setSpacing(16);
    head.header = new QHBoxLayout;
    head.header->setSpacing(12);
    head.header->addWidget(
        new ZarnIconTile(ZarnIcons::icon(icon, iconSize, zarn().accent.toQColor()), tile, iconSize, radius), 0,
        Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    head.title = new QLabel(title);
    head.subtitle = new QLabel(subtitle);
    head.subtitle->setWordWrap(true);
    texts->addWidget(head.title);
    texts->addWidget(head.subtitle);
    head.header->addLayout(texts, 1);
    // The name is derived from the page's object name, so the page must have set that before it
    // calls make.
    head.actions = new ZarnOverflowRow(page->objectName() + QStringLiteral(".actions"), page);
    head.header->addWidget(head.actions, 0, Qt::AlignVCenter);
    head.column->addLayout(head.header);
    return head;
}

void ReportListStates::loadDailyReports(QObject* page, const QString& projectId, int& generation,
                                        std::function<void(const QList<DailyReport>&)> loaded,
                                        std::function<void(const QString& message)> failed)
{
    // Each load takes the next number and answers only if it is still the current one. If load 1
    // is running when load 2 starts, the counter is 2, so the late result or error of load 1
    // compares 1 with 2 and is dropped.
    const int mine = ++generation;
    // The answers reach the page only while it lives, so its counter is there to compare with.
    ZarnAsync::run(
        page, [projectId] { return DailyReportRepository().listForProject(projectId); },
        [&generation, mine, loaded](QList<DailyReport> reports) {
            if (mine == generation)
                loaded(reports);
        },
        [&generation, mine, failed](std::exception_ptr error) {
            if (mine == generation)
                failed(ZarnFailure::message(error));
        });
}
