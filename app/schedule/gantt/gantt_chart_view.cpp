/*
 * Shows tasks as a painted table beside a timeline and turns clicks into signals. Data enters
 * through setSnapshot, which derives scale, colours, legend and a shared task list before
 * buildRows fills the table and layoutTimeline hands new painters to the timeline. A choice in the
 * toolbar or a click on a row changes nothing here: it leaves as a signal, and the display follows
 * when the next snapshot arrives. RowColumns is the single source of column geometry for painting,
 * heading and hit testing. Scrolling, theme changes and resizing reuse the stored snapshot and the
 * last range.
 */
#include "schedule/gantt/gantt_chart_view.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_shaped_text.h"
#include "core/ui/zarn_table_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr double rowInset = 10.0;
constexpr double stripWidth = 3.0;
constexpr double stripGap = 7.0;
constexpr double codeWidth = 54.0;
constexpr double dateWidth = 78.0;
constexpr int titleTipDelayMs = 600;

// The columns of a 500 px row after its 10 px insets.
struct RowColumns {
    QRectF strip, code, task, start, end, menu;

    // Works inwards from both edges, so the title takes whatever width is left. For a row from x =
    // 0 to 500: the menu is 448 to 490, the end date 370 to 448, the start date 292 to 370, the
    // strip 10 to 13, the code 20 to 74 and the title 74 to 286, which leaves 6 px before the
    // start date. Delegate, heading and event filter all call this, so a change here moves the
    // painted columns and their click areas together.
    static RowColumns of(const QRectF& row)
    {
        RowColumns c;
        const double left = row.left() + rowInset;
        const double right = row.right() - rowInset;
        c.menu = QRectF(right - GanttChartView::menuWidth, row.top(), GanttChartView::menuWidth, row.height());
        c.end = QRectF(c.menu.left() - dateWidth, row.top(), dateWidth, row.height());
        c.start = QRectF(c.end.left() - dateWidth, row.top(), dateWidth, row.height());
        c.strip = QRectF(left, row.center().y() - 13.0, stripWidth, 26.0);
        c.code = QRectF(left + stripWidth + stripGap, row.top(), codeWidth, row.height());
        c.task = QRectF(c.code.right(), row.top(), c.start.left() - c.code.right() - 6.0, row.height());
        return c;
    }
};

QColor token(const ZarnColor& color)
{
    return color.toQColor();
}

// Paints a whole task row: strip, code, title and detail, dates and the menu button.
class GanttRowDelegate : public QStyledItemDelegate {
public:
    // The table is the delegate's parent and so owns it; the model is only borrowed and has to
    // stay alive as long as rows are painted.
    GanttRowDelegate(GanttRowModel* rows, ZarnTableView* table)
        : QStyledItemDelegate(table), m_rows(rows), m_table(table)
    {
        refreshFonts();
    }

    // Runs once at construction and again from applyTheme, so the four shaped texts take up the
    // fonts that zarnFont gives after a theme change.
    void refreshFonts()
    {
        m_code.setFont(zarnFont(11.5, 800));
        m_title.setFont(zarnFont(12, 700));
        m_detail.setFont(zarnFont(10.5));
        m_date.setFont(zarnFont(11));
    }

    // One call paints every column of the row, because the model has a single column that spans
    // the table. The hover fill goes first so that line, strip and texts lie on top of it, and the
    // save and restore pair keeps pen, brush and antialiasing from leaking into the next row.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const GanttRow& row = m_rows->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QRectF box = option.rect;
        p->save();
        if (m_table->hoveredRow() == index.row())
            p->fillRect(box, token(t.surfaceAlt));
        p->setPen(QPen(token(t.border), 1.0));
        p->drawLine(QPointF(box.left(), box.bottom() + 0.5), QPointF(box.right() + 1.0, box.bottom() + 0.5));
        const RowColumns c = RowColumns::of(box);
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(Qt::NoPen);
        p->setBrush(row.strip);
        p->drawRoundedRect(c.strip, 2.0, 2.0);
        // Each text is shaped once and drawn from its glyphs in the frames after.
        p->setPen(token(t.text));
        // The box is cut by 4 px on the right, so a long code ends before the title column, which
        // starts directly at the code column's edge.
        m_code.draw(*p, c.code.adjusted(0, 0, -4.0, 0), row.code, Qt::AlignLeft);
        // Title and detail share the task column as two lines, from 5 to 23 px and from 22 to 39
        // px below the row's top; the boxes overlap by 1 px.
        const QRectF line1(c.task.left(), box.top() + 5.0, c.task.width(), 18.0);
        const QRectF line2(c.task.left(), box.top() + 22.0, c.task.width(), 17.0);
        m_title.draw(*p, line1, row.title, Qt::AlignLeft);
        p->setPen(token(t.textMuted));
        m_detail.draw(*p, line2, row.detail, Qt::AlignLeft);
        p->setPen(token(t.text));
        m_date.draw(*p, c.start, row.start, Qt::AlignLeft, false);
        m_date.draw(*p, c.end, row.end, Qt::AlignLeft, false);
        const QPixmap& dots = menuIcon(token(t.textMuted), p->device()->devicePixelRatioF());
        // The size in logical pixels, not the pixmap's raw size: on a display with pixel ratio 2
        // the raw size is twice as large and would push the dots off the centre of the menu
        // column.
        const QSizeF size = dots.deviceIndependentSize();
        p->drawPixmap(QPointF(c.menu.center().x() - size.width() / 2.0, c.menu.center().y() - size.height() / 2.0),
                      dots);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {static_cast<int>(ScheduleDisplay::tableWidth), static_cast<int>(ScheduleDisplay::rowHeight)};
    }

private:
    // The menu button's dots, drawn once per colour and pixel ratio.
    const QPixmap& menuIcon(const QColor& color, qreal ratio) const
    {
        // A theme change alters the colour and a move to another screen can alter the ratio;
        // either one redraws the dots. The returned reference points at the member, so it shows
        // the new picture after the next call that redraws.
        if (m_dots.isNull() || m_dotsColor != color || m_dots.devicePixelRatio() != ratio) {
            m_dots = ZarnIcons::pixmap(QStringLiteral("more_vert"), 18, color, ratio);
            m_dotsColor = color;
        }
        return m_dots;
    }

    GanttRowModel* m_rows;
    ZarnTableView* m_table;
    // Painting is const to the delegate; the shaped texts are what it keeps of it.
    mutable ZarnShapedText m_code, m_title, m_detail, m_date;
    mutable QPixmap m_dots;
    mutable QColor m_dotsColor;
};

} // namespace

// The table's 46 px heading: "Nr.", "Vorgang", "Start", "Ende" and the empty menu column.
class GanttTableHeader : public QWidget {
public:
    // Declared outside the unnamed namespace because the view's header forward-declares the class
    // for a member pointer; the same holds for the legend below.
    explicit GanttTableHeader(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(static_cast<int>(ScheduleDisplay::headerHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const ZarnThemeTokens& t = zarn();
        p.fillRect(rect(), token(t.surfaceAlt));
        p.setPen(QPen(token(t.border), 1.0));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        // The heading is as wide as the table rows, so the same column split puts each label
        // exactly above its column.
        const RowColumns c = RowColumns::of(QRectF(rect()));
        p.setFont(zarnFont(11, 700));
        p.setPen(token(t.text));
        const auto label = [&p](const QRectF& box, const QString& text) {
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        };
        // The number heading starts at the strip and runs to the end of the code column, x = 10 to
        // 74 in a 500 px row, since the strip has no heading of its own.
        label(QRectF(c.strip.left(), 0, c.code.right() - c.strip.left(), height()), QStringLiteral("Nr."));
        label(QRectF(c.task.left(), 0, c.task.width(), height()), QStringLiteral("Vorgang"));
        label(c.start, QStringLiteral("Start"));
        label(c.end, QStringLiteral("Ende"));
    }
};

// The legend: a 12 × 12 swatch, a 5 px gap, the label and a 14 px gap per entry.
class GanttLegend : public QWidget {
public:
    explicit GanttLegend(QWidget* parent) : QWidget(parent) { setFixedHeight(28); }

    // The scroll area does not resize its widget, so the legend has to fix its own width or the
    // horizontal scroll bar would have a wrong range. A single entry with a 30 px label gives 12 +
    // 5 + 30 + 14 = 61 px. No entries give a width of 0.
    void setEntries(const QList<GanttLegendEntry>& entries)
    {
        m_entries = entries;
        const QFontMetricsF metrics(zarnFont(9.5));
        double width = 0.0;
        for (const GanttLegendEntry& entry : m_entries)
            width += 12.0 + 5.0 + metrics.horizontalAdvance(entry.label) + 14.0;
        setFixedWidth(static_cast<int>(std::ceil(width)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QFont font = zarnFont(9.5);
        const QFontMetricsF metrics(font);
        p.setFont(font);
        double x = 0.0;
        const double mid = height() / 2.0;
        // The steps have to add up to the width computed in setEntries: 17 px for swatch and gap,
        // then the label and 14 px. With a 30 px label the second swatch starts at x = 61.
        for (const GanttLegendEntry& entry : m_entries) {
            p.setPen(Qt::NoPen);
            p.setBrush(entry.color);
            p.drawRoundedRect(QRectF(x, mid - 6.0, 12.0, 12.0), 3.0, 3.0);
            x += 17.0;
            const double w = metrics.horizontalAdvance(entry.label);
            p.setPen(token(zarn().textMuted));
            // The extra pixel gives the label room when its measured width is fractional.
            p.drawText(QRectF(x, 0, w + 1.0, height()), Qt::AlignLeft | Qt::AlignVCenter, entry.label);
            x += w + 14.0;
        }
    }

private:
    QList<GanttLegendEntry> m_entries;
};

namespace {

// A compact segmented choice: checkable buttons side by side, no check mark.
QWidget* segments(const QString& key, const QStringList& labels, QButtonGroup* group, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(key);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The index becomes the button's id, which the constructor casts to GanttScale or compares
    // with 1, so the order of the labels has to follow the meaning of the ids. The object name
    // carries the index too: the second scale button is "schedule.scale.1".
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto* button = new QToolButton(box);
        button->setText(labels.at(i));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setObjectName(key + QLatin1Char('.') + QString::number(i));
        // The style sheet selects on this property to round only the outer corners. It is set
        // before applyTheme assigns a sheet, because a selector on a dynamic property is not
        // evaluated again by itself when the property changes later. A lone button would count as
        // "first".
        button->setProperty("segment", i == 0
                                           ? QStringLiteral("first")
                                           : (i == labels.size() - 1 ? QStringLiteral("last") : QStringLiteral("mid")));
        group->addButton(button, static_cast<int>(i));
        row->addWidget(button);
    }
    group->setExclusive(true);
    return box;
}

// The negative left margin lets each button's border cover its neighbour's, so there is one line
// between two segments instead of two; the first segment has no neighbour on its left and resets
// it. Colours are written with their alpha channel, so translucent tokens keep their transparency.
QString segmentStyle()
{
    const ZarnThemeTokens& t = zarn();
    const auto hex = [](const ZarnColor& c) { return c.toQColor().name(QColor::HexArgb); };
    return QStringLiteral("QToolButton{background:%1;color:%2;border:1px solid %3;padding:4px 12px;font-size:12px;"
                          "border-radius:0px;margin-left:-1px;}"
                          "QToolButton[segment=\"first\"]{border-top-left-radius:6px;border-bottom-left-radius:6px;"
                          "margin-left:0px;}"
                          "QToolButton[segment=\"last\"]{border-top-right-radius:6px;border-bottom-right-radius:6px;}"
                          "QToolButton:checked{background:%4;color:%5;font-weight:600;}")
        .arg(hex(t.surface), hex(t.text), hex(t.border), hex(t.accentSoft), hex(t.accent));
}

} // namespace

GanttChartView::GanttChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("schedule.gantt"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar: inset 16 px left and right and 10 px above.
    auto* toolbar = new QWidget(this);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(16, 10, 16, 0);
    bar->setSpacing(12);
    m_scaleGroup = new QButtonGroup(this);
    m_colorGroup = new QButtonGroup(this);
    bar->addWidget(segments(QStringLiteral("schedule.scale"),
                            {QStringLiteral("Tag"), QStringLiteral("Woche"), QStringLiteral("Monat")}, m_scaleGroup,
                            toolbar));
    bar->addWidget(segments(QStringLiteral("schedule.colorBy"),
                            {QStringLiteral("Farbe: Stand"), QStringLiteral("Gewerk")}, m_colorGroup, toolbar));
    auto* legendScroll = new QScrollArea(toolbar);
    legendScroll->setObjectName(QStringLiteral("schedule.legend"));
    legendScroll->setFrameShape(QFrame::NoFrame);
    legendScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legendScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    legendScroll->setFixedHeight(30);
    legendScroll->setWidgetResizable(false);
    legendScroll->viewport()->setAutoFillBackground(false);
    m_legendWidget = new GanttLegend(legendScroll);
    legendScroll->setWidget(m_legendWidget);
    bar->addWidget(legendScroll, 1);
    column->addWidget(toolbar);

    // Qt has already checked the clicked button when this runs. After the signal, syncChoices sets
    // the check back to what the current snapshot says: if a receiver has answered with a new
    // snapshot the click stands, otherwise the button returns to the old scale.
    connect(m_scaleGroup, &QButtonGroup::idClicked, this, [this](int id) {
        emit scaleChosen(static_cast<GanttScale>(id));
        syncChoices();
    });
    // Same course as for the scale; id 1 is the second button, "Gewerk", and id 0 colours by
    // state.
    connect(m_colorGroup, &QButtonGroup::idClicked, this, [this](int id) {
        emit colorByTradeChosen(id == 1);
        syncChoices();
    });

    // The panel: 16 px inset, 1 px border, 10 px corners; table, divider, timeline in one line.
    auto* outer = new QWidget(this);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 16, 16, 16);
    m_panel = new QWidget(outer);
    m_panel->setObjectName(QStringLiteral("schedule.gantt.panel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto* line = new QHBoxLayout(m_panel);
    // Keeps table and timeline off the 1 px border that the style sheet draws around the panel;
    // without it they would paint over that border.
    line->setContentsMargins(1, 1, 1, 1);
    line->setSpacing(0);
    auto* tableColumn = new QWidget(m_panel);
    tableColumn->setFixedWidth(static_cast<int>(ScheduleDisplay::tableWidth));
    auto* tableLayout = new QVBoxLayout(tableColumn);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    m_tableHeader = new GanttTableHeader(tableColumn);
    tableLayout->addWidget(m_tableHeader);
    // One text column is enough, since the delegate draws all fields of a row from the GanttRow
    // itself. The table's own header is hidden below for the same reason and GanttTableHeader
    // stands in for it.
    m_rows = new GanttRowModel(
        {GanttRowModel::Column::ofText(QStringLiteral("Vorgang"), ZarnHeadOptions{1, false, std::nullopt},
                                       [](const GanttRow& row) { return row.title; })},
        this);
    m_table = new ZarnTableView(m_rows, tableColumn);
    m_table->setObjectName(QStringLiteral("schedule.gantt.table"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(static_cast<int>(ScheduleDisplay::rowHeight));
    // The hidden scroll bar still holds a value and a range, so syncScroll can read and move it.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    // setItemDelegate does not take ownership; the delegate is freed through its parent, the
    // table.
    m_table->setItemDelegate(new GanttRowDelegate(m_rows, m_table));
    // Mouse, leave and tooltip events of a scroll area arrive at its viewport, so the filter sits
    // there and not on the table.
    m_table->viewport()->installEventFilter(this);
    tableLayout->addWidget(m_table, 1);
    line->addWidget(tableColumn);
    m_divider = new QWidget(m_panel);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    line->addWidget(m_divider);
    m_timeline = new GanttTimeline(m_panel);
    m_timeline->setObjectName(QStringLiteral("schedule.gantt.timeline"));
    line->addWidget(m_timeline, 1);
    outerLayout->addWidget(m_panel);
    column->addWidget(outer, 1);

    // The timeline reports a row index, which is turned into a task id here. The checks cover a
    // tap before the first snapshot and an index outside the current list.
    connect(m_timeline, &GanttTimeline::taskTapped, this, [this](int row) {
        if (m_shown && row >= 0 && row < m_shown->size())
            emit editRequested(m_shown->at(row).id);
    });
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncScroll(true); });
    connect(m_timeline->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncScroll(false); });

    m_titleTimer = new QTimer(this);
    m_titleTimer->setSingleShot(true);
    m_titleTimer->setInterval(titleTipDelayMs);
    connect(m_titleTimer, &QTimer::timeout, this, &GanttChartView::showTitleTip);

    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &GanttChartView::applyTheme);
    // Has to come after all widgets exist, as it uses the panel, divider, table, heading, legend
    // and both groups without null checks.
    applyTheme();
}

GanttChartView::~GanttChartView() = default;

// The order matters: scale and palette come first because the legend, the rows and the timeline
// read them, and the shared task list has to be in place before buildRows and layoutTimeline.
// syncChoices goes last, when m_scale is final.
void GanttChartView::setSnapshot(GanttSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    // Scale and trade colours are derived from all tasks, not from the filtered ones, so a change
    // of filter alone does not give a trade another colour or switch the automatic scale. The
    // legend below uses the shown tasks.
    m_scale = ScheduleDisplay::effectiveScale(m_snapshot.scale, m_snapshot.allTasks);
    m_palette = GanttTradePalette(m_snapshot.allTasks);
    // A new list is made for each snapshot instead of changing the old one; painters still holding
    // the previous pointer keep a complete, unchanged list.
    m_shown = std::make_shared<const QList<ScheduleTask>>(m_snapshot.shownTasks);
    m_dependencies = std::make_shared<const QList<ScheduleDependency>>(m_snapshot.dependencies);
    m_legend = ScheduleDisplay::legend(m_snapshot.shownTasks, m_snapshot.colorByTrade, m_palette);
    m_legendWidget->setEntries(m_legend);
    buildRows();
    layoutTimeline();
    syncChoices();
}

// Turns each shown task into ready texts and a strip colour, in list order, so row i of the table
// and row i of the timeline are the same task. A task without a summary passes nullopt to
// rowDetail, and a milestone takes the fixed milestone colour whatever the colouring mode.
void GanttChartView::buildRows()
{
    std::vector<GanttRow> rows;
    rows.reserve(static_cast<size_t>(m_shown->size()));
    for (const ScheduleTask& task : *m_shown) {
        const auto summary = m_snapshot.summaries.constFind(task.id);
        rows.push_back(GanttRow{task.id, task.code, task.title,
                                ScheduleDisplay::rowDetail(task, summary == m_snapshot.summaries.constEnd()
                                                                     ? std::nullopt
                                                                     : std::optional<ScheduleScopeSummary>(*summary)),
                                ScheduleDisplay::dateText(task.startDate), ScheduleDisplay::dateText(task.endDate),
                                task.isMilestone ? ScheduleDisplay::milestoneColor
                                                 : ScheduleDisplay::barColor(task, m_snapshot.colorByTrade,
                                                                             m_snapshot.statusDate, m_palette)});
    }
    m_rows->setRows(std::move(rows));
}

// Computes the range from the timeline's current width and builds all four painters from it, so
// grid, bars, overlay and heading agree on first day and day width. Called for a new snapshot, a
// theme change and a resize that alters the day width.
void GanttChartView::layoutTimeline()
{
    // The constructor gets here through applyTheme before any snapshot has been set.
    if (!m_shown)
        return;
    const ZarnThemeTokens& t = zarn();
    // Without tasks there are no dates to span, so the range stays at its default instead of
    // asking shownRange.
    m_range = m_shown->isEmpty() ? GanttRange{}
                                 : ScheduleDisplay::shownRange(*m_shown, m_scale, m_timeline->viewport()->width());
    GanttGridPainter grid;
    grid.start = m_range.first;
    grid.dayCount = m_range.dayCount;
    grid.dayWidth = m_range.dayWidth;
    grid.rowCount = static_cast<int>(m_shown->size());
    grid.scale = m_scale;
    grid.lineColor = token(t.border);
    grid.weekendColor = token(t.background);

    GanttBarPainter bars;
    bars.tasks = m_shown;
    bars.start = m_range.first;
    bars.dayWidth = m_range.dayWidth;
    bars.scale = m_scale;
    bars.statusDate = m_snapshot.statusDate;
    bars.colorByTrade = m_snapshot.colorByTrade;
    bars.palette = m_palette;
    bars.labelColor = token(t.textMuted);
    bars.labelFont = zarnFont(8.5);
    bars.labelTexts = m_labelTexts;

    GanttOverlayPainter overlay(m_shown, m_dependencies, m_range.first, m_range.dayWidth, m_range.dayCount,
                                m_snapshot.statusDate, token(t.textMuted));

    GanttHeaderPainter header;
    header.top = ScheduleDisplay::headerTop(m_range, m_scale);
    header.bottom = ScheduleDisplay::headerBottom(m_range, m_scale, m_snapshot.statusDate);
    header.scale = m_scale;
    header.softColor = token(t.surfaceAlt);
    header.pageColor = token(t.background);
    header.borderColor = token(t.border);
    header.textColor = token(t.text);
    header.mutedColor = token(t.textMuted);
    header.strongFont = zarnFont(8.5, 800);
    header.mediumFont = zarnFont(8.5, 500);
    header.dayFont = zarnFont(8.5);
    header.statusDayFont = zarnFont(8.5, 900);
    m_timeline->setPainters(std::move(grid), std::move(bars), std::move(overlay), std::move(header));
}

// Makes the checked buttons match the snapshot. The groups are blocked meanwhile, so setting a
// check from code sends no group signal; the exclusive groups still uncheck the other buttons.
void GanttChartView::syncChoices()
{
    const QSignalBlocker scaleBlock(m_scaleGroup);
    const QSignalBlocker colorBlock(m_colorGroup);
    // button() returns null for an id without a button, in which case the check stays where it
    // was.
    if (QAbstractButton* button = m_scaleGroup->button(static_cast<int>(m_scale)))
        button->setChecked(true);
    if (QAbstractButton* button = m_colorGroup->button(m_snapshot.colorByTrade ? 1 : 0))
        button->setChecked(true);
}

void GanttChartView::syncScroll(bool fromTable)
{
    // Setting the target's value fires its valueChanged, which calls this method again in the
    // other direction. The flag ends that second call; otherwise the target's clamped value could
    // be written back to the source.
    if (m_syncingScroll)
        return;
    QScrollBar* source = fromTable ? m_table->verticalScrollBar() : m_timeline->verticalScrollBar();
    QScrollBar* target = fromTable ? m_timeline->verticalScrollBar() : m_table->verticalScrollBar();
    m_syncingScroll = true;
    // The two ranges can differ, for instance when a horizontal scroll bar makes one viewport
    // shorter. With the source at 340 and the target's maximum at 300, the target stops at 300 and
    // the source stays at 340.
    target->setValue(std::clamp(source->value(), 0, target->maximum()));
    m_syncingScroll = false;
}

void GanttChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The day width follows the width left for the timeline.
    QTimer::singleShot(0, this, [this] {
        const double available = m_timeline->viewport()->width();
        if (m_shown && !m_shown->isEmpty() &&
            ScheduleDisplay::shownRange(*m_shown, m_scale, available).dayWidth != m_range.dayWidth)
            layoutTimeline();
    });
}

// Reads all tokens anew and passes them on by three routes: palettes for page and divider, which
// fill themselves with the Window colour, style sheets for panel and buttons, and new painters for
// the timeline. The remaining widgets read the tokens while painting and need only an update.
void GanttChartView::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    QPalette page = palette();
    page.setColor(QPalette::Window, token(t.background));
    setPalette(page);
    QPalette divider = m_divider->palette();
    divider.setColor(QPalette::Window, token(t.border));
    m_divider->setPalette(divider);
    m_panel->setStyleSheet(
        QStringLiteral("#schedule\\.gantt\\.panel{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(token(t.surface).name(), token(t.border).name()));
    for (QButtonGroup* group : {m_scaleGroup, m_colorGroup})
        for (QAbstractButton* button : group->buttons())
            button->setStyleSheet(segmentStyle());
    // GanttRowDelegate has no Q_OBJECT macro, so qobject_cast is not available for it.
    if (auto* delegate = dynamic_cast<GanttRowDelegate*>(m_table->itemDelegate()))
        delegate->refreshFonts();
    layoutTimeline();
    m_tableHeader->update();
    m_legendWidget->update();
    m_table->viewport()->update();
}

void GanttChartView::openRowMenu(int row, const QPoint& globalPos)
{
    // Copied before the menu opens: exec runs its own event loop, in which a new snapshot can
    // replace the rows and leave the index pointing at another task or at none.
    const QString id = m_rows->at(row).id;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("schedule.gantt.rowMenu"));
    QAction* edit = menu.addAction(QStringLiteral("Bearbeiten"));
    QAction* remove = menu.addAction(QStringLiteral("Löschen"));
    // Null when the menu is dismissed; that matches neither action, so no signal goes out.
    QAction* chosen = menu.exec(globalPos);
    if (chosen == edit)
        emit editRequested(id);
    else if (chosen == remove)
        emit deleteRequested(id);
}

void GanttChartView::showTitleTip()
{
    // The row was noted when the timer started, and the list may have become shorter since then.
    if (m_titleRow < 0 || m_titleRow >= m_rows->rowCount())
        return;
    QToolTip::showText(m_table->viewport()->mapToGlobal(m_titleAt), m_rows->at(m_titleRow).title, m_table->viewport());
}

// Watches the table's viewport for the delayed title tip and for clicks. Moves and leaves are
// passed on so the table can still react to them; tooltip events and left-button releases on a row
// end here.
bool GanttChartView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_table->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // the title's own tooltip comes after 600 ms
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int row = m_table->rowAt(pos.y());
        // rowAt gives -1 below the last row; the index is raised to 0 just to get a valid
        // rectangle, and overTitle then rejects the case.
        const RowColumns c = RowColumns::of(QRectF(0, m_table->rowViewportPosition(std::max(row, 0)),
                                                   m_table->viewport()->width(), ScheduleDisplay::rowHeight));
        const bool overTitle = row >= 0 && c.task.contains(pos);
        if (!overTitle) {
            m_titleTimer->stop();
            m_titleRow = -1;
        } else if (row != m_titleRow) {
            // Only entering another row's title starts the timer. Moves within the same title
            // neither restart it nor shift the tip, which appears where the pointer came in.
            m_titleRow = row;
            m_titleAt = pos;
            m_titleTimer->start();
        }
        break;
    }
    case QEvent::Leave:
        m_titleTimer->stop();
        m_titleRow = -1;
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const QPoint pos = mouse->position().toPoint();
        const int row = m_table->rowAt(pos.y());
        if (row < 0)
            break;
        // A click cancels a waiting tip. m_titleRow is kept, so the tip does not start again until
        // the pointer has left this title.
        m_titleTimer->stop();
        const RowColumns c = RowColumns::of(
            QRectF(0, m_table->rowViewportPosition(row), m_table->viewport()->width(), ScheduleDisplay::rowHeight));
        // The 42 px menu column opens the menu at the pointer; a click elsewhere in the row, dates
        // and strip included, asks to edit the task.
        if (c.menu.contains(pos))
            openRowMenu(row, m_table->viewport()->mapToGlobal(pos));
        else
            emit editRequested(m_rows->at(row).id);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
