#pragma once

#include "core/schedule/schedule_display.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_shaped_text.h"
#include "schedule/gantt/gantt_timeline.h"

#include <QColor>
#include <QHash>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QTimer;
class ZarnTableView;
class GanttLegend;
class GanttTableHeader;

// What the chart shows, handed over as one value on every rebuild of the page.
struct GanttSnapshot {
    QList<ScheduleTask> shownTasks; // the tasks passing the page's filters, in list order
    QList<ScheduleTask> allTasks;   // all tasks of the project (scale, trade colours)
    QList<ScheduleDependency> dependencies;
    QHash<QString, ScheduleScopeSummary> summaries;
    QDate statusDate;
    std::optional<GanttScale> scale; // none: automatic
    bool colorByTrade = false;
};

// One task row of the table, as its delegate paints it.
struct GanttRow {
    QString id;
    QString code;
    QString title;
    QString detail;
    QString start;
    QString end;
    QColor strip;

    bool operator==(const GanttRow&) const = default;
};

using GanttRowModel = ZarnListModel<GanttRow>;

// The Gantt chart: a toolbar (scale, colouring, legend) above a panel holding the 500 px task table,
// a divider and the timeline. Table and timeline scroll their rows together. The chart keeps no
// state beyond its snapshot: the choices go out as signals and come back in the next snapshot.
class ZARN_APP_EXPORT GanttChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int menuWidth = 42;

    explicit GanttChartView(QWidget* parent = nullptr);
    ~GanttChartView() override;

    void setSnapshot(GanttSnapshot snapshot);
    const GanttSnapshot& snapshot() const { return m_snapshot; }

    GanttScale scale() const { return m_scale; }
    const GanttRange& range() const { return m_range; }
    const QList<GanttLegendEntry>& legend() const { return m_legend; }
    const GanttTradePalette& tradePalette() const { return m_palette; }
    ZarnTableView* table() const { return m_table; }
    GanttRowModel* rows() const { return m_rows; }
    GanttTimeline* timeline() const { return m_timeline; }

signals:
    void editRequested(const QString& taskId);
    void deleteRequested(const QString& taskId);
    void scaleChosen(GanttScale scale);
    void colorByTradeChosen(bool byTrade);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRows();
    void layoutTimeline();
    void syncChoices();
    void syncScroll(bool fromTable);
    void applyTheme();
    void openRowMenu(int row, const QPoint& globalPos);
    void showTitleTip();

    GanttSnapshot m_snapshot;
    std::shared_ptr<const QList<ScheduleTask>> m_shown;
    std::shared_ptr<const QList<ScheduleDependency>> m_dependencies;
    GanttScale m_scale = GanttScale::day;
    GanttRange m_range;
    GanttTradePalette m_palette;
    // The bar titles shaped once, for every snapshot and frame after.
    std::shared_ptr<ZarnShapedText> m_labelTexts = std::make_shared<ZarnShapedText>();
    QList<GanttLegendEntry> m_legend;

    QWidget* m_panel = nullptr;
    QButtonGroup* m_scaleGroup = nullptr;
    QButtonGroup* m_colorGroup = nullptr;
    GanttLegend* m_legendWidget = nullptr;
    GanttTableHeader* m_tableHeader = nullptr;
    ZarnTableView* m_table = nullptr;
    GanttRowModel* m_rows = nullptr;
    QWidget* m_divider = nullptr;
    GanttTimeline* m_timeline = nullptr;
    QTimer* m_titleTimer = nullptr;
    QPoint m_titleAt;
    int m_titleRow = -1;
    bool m_syncingScroll = false;
};
