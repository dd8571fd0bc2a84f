/*
 * Shows the page's cost rows as a painted table and frames it with a toolbar, a title line and a
 * text for the empty case. User input goes to the shared page state, directly or through a dialog,
 * and the state's change signal comes back as flags that pick a new column model, a row diff or
 * just fresh labels. The view keeps three parts in step: the model with its lines, the header with
 * the columns and their group runs, and the delegate with one group per column. A column change
 * therefore has to reach all three before the view switches models. Header and delegate hold
 * snapshots of colours and fonts, which the theme signal renews.
 */
#include "costs/controlling/controlling_cost_table.h"

#include "core/ava/controlling_levels.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table_delegate.h"
#include "costs/controlling/controlling_column_dialog.h"
#include "costs/controlling/controlling_row_editor.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

namespace C = ControllingColumns;
using ControlColumn = C::ControlColumn;

// The first two add up to the header height, 22 + 36 = 58, and the band height is also the y
// offset at which the heading row is painted, so a change here moves both.
constexpr int costBandHeight = 22;
constexpr int costHeadingHeight = 36;
constexpr int costRowHeight = 38;
constexpr double costPadding = 8;

// The columns the delegate treats specially: code and title are indented by level and turn bold on
// headings, status is drawn as a pill instead of text.
const QString codeKey = QStringLiteral("display_code");
const QString titleKey = QStringLiteral("display_title");
const QString statusKey = QStringLiteral("status");

// The table's fixed colours; in the dark appearance the theme's surfaces take the light greys'
// places and every text colour is made readable on them.
struct CostColors {
    QColor even;
    QColor odd;
    QColor heading1;
    QColor heading2;
    QColor plain;
    QColor bar;
    QColor topLine;
    QColor divider;
    QColor selected;
    // The ground on which readable inks are chosen and washes are mixed. It must be set before the
    // colours derived from it in current().
    ZarnColor surface;
    bool dark = false;
    QColor text;
    // The readable text colours made so far (dark appearance).
    mutable QHash<quint32, QColor> inks;

    // In the light appearance the colour passes through unchanged. In the dark one the standard
    // text colour becomes the theme's text, and any other is adjusted once and then served from
    // the cache, which is mutable because painting is const.
    QColor ink(quint32 argb) const
    {
        if (!dark)
            return QColor::fromRgba(argb);
        if (argb == C::textColor)
            return text;
        auto it = inks.constFind(argb);
        if (it == inks.constEnd())
            it = inks.insert(argb, ZarnThemeFactory::readableOn(zarnArgb(argb), surface).toQColor());
        return *it;
    }
    // A colour at `alpha` over the row's surface, as one opaque colour.
    QColor wash(quint32 argb, double alpha) const
    {
        // Only the colour channels of `argb` count here, since its own alpha is replaced by
        // `alpha` before mixing.
        return ZarnColor::compose(zarnArgb(argb).withAlpha(alpha), surface).toQColor();
    }

    // Takes a snapshot that does not follow the theme. Holders must replace the whole struct on a
    // theme change, which also drops the inks computed for the old surface.
    static CostColors current()
    {
        const ZarnThemeTokens& t = zarn();
        CostColors c;
        c.dark = zarnIsDark();
        c.surface = c.dark ? t.surface : zarnArgb(0xFFFFFFFF);
        c.text = t.text.toQColor();
        c.even = c.surface.toQColor();
        // The dark shades step from the surface towards the alternate surface: 0.35 for odd rows,
        // 0.6 for second-level headings and the full alternate colour for first-level ones, so
        // higher headings stand out more.
        c.odd = c.dark ? ZarnColor::blend(t.surface, t.surfaceAlt, 0.35).toQColor() : QColor::fromRgba(0xFFFBFCFD);
        c.heading1 = c.dark ? t.surfaceAlt.toQColor() : QColor::fromRgba(0xFFE9EEF4);
        c.heading2 = c.dark ? ZarnColor::blend(t.surface, t.surfaceAlt, 0.6).toQColor() : QColor::fromRgba(0xFFF4F7FA);
        c.plain = c.dark ? t.surfaceAlt.toQColor() : QColor::fromRgba(C::plainBand);
        c.bar = c.dark ? t.textMuted.toQColor() : QColor::fromRgba(0xFF34495E);
        c.topLine = c.dark ? t.borderStrong.toQColor() : QColor::fromRgba(0xFFC9D3DD);
        c.divider = c.dark ? t.border.toQColor() : QColor(Qt::white);
        // The accent at 8 percent is flattened to an opaque colour, so a selected row looks the
        // same whether its index is odd or even.
        c.selected = ZarnColor::compose(t.accent.withAlpha(0.08), c.surface).toQColor();
        return c;
    }
};

// A font with its metrics, made once per theme change instead of once per cell.
struct CostFont {
    explicit CostFont(const QFont& f) : font(f), metrics(f) {}
    // The metrics measure exactly this font, so the two must be replaced together or eliding and
    // right alignment would use wrong widths.
    QFont font;
    QFontMetricsF metrics;
};

struct CostFonts {
    CostFont text{zarnFont(13)};
    CostFont bold{zarnFont(13, 700)};
    CostFont small{zarnFont(11, 700)};
    CostFont heading{zarnFont(12, 700)};

    // The empty braces run the member initialisers above again, so each call asks for the fonts
    // anew. This is how restyle() gets the current ones.
    static CostFonts current() { return {}; }
};

// Model, header and delegate all decide the alignment here, which keeps a heading on the same side
// as the figures below it.
bool rightAligned(const ControlColumn& column)
{
    return column.kind == ControllingSettings::ColumnKind::money ||
           column.kind == ControllingSettings::ColumnKind::percent;
}

// One line centred in `box`, cut with an ellipsis only when it does not fit.
void drawCostLine(QPainter& p, const QRectF& box, const QString& text, const CostFont& font, const QColor& color,
                  bool right)
{
    QString shown = text;
    double width = font.metrics.horizontalAdvance(text);
    if (width > box.width()) {
        // The shortened text is measured again because right alignment places it by its own width;
        // with the old width it would start left of the box.
        shown = font.metrics.elidedText(text, Qt::ElideRight, box.width());
        width = font.metrics.horizontalAdvance(shown);
    }
    const double x = right ? box.right() - width : box.left();
    // Centres the span from ascent to descent, not the baseline. With the centre at 19, ascent 12
    // and descent 4 the baseline is 19 + 4 = 23, and the text covers 11 to 27.
    const double baseline = box.center().y() + (font.metrics.ascent() - font.metrics.descent()) / 2;
    p.setFont(font.font);
    p.setPen(color);
    p.drawText(QPointF(x, baseline), shown);
}

// Without a selection the result is a null string, which the delegate tests for before it compares
// ids.
QString selectedIdOf(const ControllingPageState& state)
{
    const std::optional<ControllingRow>& selected = state.selected();
    return selected ? selected->zarnId : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------------

ControllingCostModel::ControllingCostModel(const ControllingPageState& state, std::vector<ControlColumn> shown,
                                           QObject* parent)
    : ZarnListModel<ControllingCostLine>(
          [&state, &shown] {
              // The base class is initialised before m_shown, so this reads the parameter while it
              // is still filled; it is moved into the member only afterwards.
              std::vector<Column> columns;
              columns.reserve(shown.size());
              for (const ControlColumn& column : shown) {
                  // Holds a reference to the page state and looks the number up when a text is
                  // asked for, so the model must not outlive the state.
                  const C::Num num = [&state](const ControllingRow& row, const QString& key) {
                      return state.num(row, key);
                  };
                  // The text function keeps its own copy of the column, as `shown` is moved away
                  // once the base class is built.
                  columns.push_back(Column::ofText(
                      column.label, {std::nullopt, rightAligned(column), column.width},
                      [column, num](const ControllingCostLine& line) { return C::cellText(column, line.row, num); }));
              }
              return columns;
          }(),
          parent),
      m_shown(std::move(shown))
{
}

// Copies the rows into lines that stand on their own. They do not follow later changes of the
// state, so they have to be built again after each one.
std::vector<ControllingCostLine> ControllingCostModel::linesOf(const ControllingPageState& state)
{
    std::vector<ControllingCostLine> lines;
    lines.reserve(static_cast<size_t>(state.rows().size()));
    for (const ControllingRow& row : state.rows()) {
        // The heading flag depends on the cost system as well as on the level. Both are kept in
        // the line, so the delegate need not ask for them on every paint.
        const int level = state.displayLevel(row);
        lines.push_back({row.zarnId, row, level, ControllingLevels::isHeading(state.system(), level)});
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------------

// The heading: the group band (a child widget over the top 22 pixels) and the heading row.
class ControllingCostHeader : public ZarnTableHeader {
public:
    explicit ControllingCostHeader(QWidget* parent) : ZarnTableHeader(parent)
    {
        setFixedHeight(costBandHeight + costHeadingHeight);
        // The band is a child of the header itself, not of its viewport, so it lies over the
        // viewport's top strip and takes no part in the scrolling of the sections.
        m_band = new Band(this);
        m_band->setObjectName(QStringLiteral("controlling.groupBand"));
        m_band->setFixedHeight(costBandHeight);
    }

    // The table view reserves the room above its rows from this hint. The width stays that of the
    // base class, and the height has to match the fixed height set in the constructor.
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), costBandHeight + costHeadingHeight}; }

    void setShown(std::vector<ControlColumn> shown)
    {
        m_shown = std::move(shown);
        // The runs are derived from the columns and index into them, so they are rebuilt whenever
        // the columns are replaced.
        m_runs = C::runs(m_shown);
        m_band->update();
        viewport()->update();
    }
    void restyle()
    {
        m_colors = CostColors::current();
        m_fonts = CostFonts::current();
        m_band->update();
        viewport()->update();
    }
    // The band paints from the section positions, which shift on a horizontal scroll while the
    // band stays put. update() only queues the paint, so the band reads the positions once the
    // scroll has been handled.
    void scrolled() { m_band->update(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        ZarnTableHeader::resizeEvent(event);
        // The band has a fixed height but no layout, so its width has to follow the header by
        // hand.
        m_band->setGeometry(0, 0, width(), costBandHeight);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(viewport());
        const QRect area = viewport()->rect();
        // The base class's painting is not called, so the whole area is filled first, including
        // the part to the right of the last column.
        p.fillRect(area, m_colors.plain);
        // The view hands over new columns before it switches models, so for a moment the two
        // counts can differ. The smaller one keeps both the vector index and the section number in
        // range.
        const int count = std::min<int>(static_cast<int>(m_shown.size()), this->count());
        for (int c = 0; c < count; ++c) {
            const ControlColumn& column = m_shown[static_cast<size_t>(c)];
            // The x position already includes the scroll offset. The top edge starts below the
            // band, which covers the first 22 pixels.
            const QRectF cell(sectionViewportPosition(c), costBandHeight, sectionSize(c), costHeadingHeight);
            if (cell.right() < 0 || cell.left() > area.right())
                continue;
            drawCostLine(p, cell.adjusted(costPadding, 0, -costPadding, 0), column.label, m_fonts.heading,
                         m_colors.ink(C::textColor), rightAligned(column));
        }
    }

private:
    // Has no data of its own: it passes its paint event to the header, which holds the runs,
    // colours and section positions.
    class Band : public QWidget {
    public:
        explicit Band(ControllingCostHeader* header) : QWidget(header), m_header(header) {}

    protected:
        void paintEvent(QPaintEvent*) override { m_header->paintBand(*this); }

    private:
        ControllingCostHeader* m_header;
    };

    void paintBand(QWidget& band) const
    {
        QPainter p(&band);
        const CostColors& colors = m_colors;
        p.fillRect(band.rect(), colors.plain);
        for (const C::ColumnRun& run : m_runs) {
            // Runs come in column order, so the first one that starts past the existing sections
            // ends the loop. This covers a header that still has the sections of a model with
            // fewer columns.
            if (run.first >= count())
                break;
            // A viewport position of the header can be used as it is, because the band starts at
            // the header's left edge.
            const double x = sectionViewportPosition(run.first);
            const QRectF cell(x, 0, run.width, costBandHeight);
            if (cell.right() < 0 || cell.left() > band.width())
                continue;
            if (run.group) {
                // A light wash over the full height, then a 3 pixel stripe in the plain group
                // colour on top. The label is centred in what is left, from 3 to 22, so its middle
                // is at 12.5 and not at 11.
                p.fillRect(cell, colors.wash(run.group->color, 0.10));
                p.fillRect(QRectF(x, 0, run.width, 3), QColor::fromRgba(run.group->color));
                drawCostLine(p, cell.adjusted(costPadding, 3, -costPadding, 0), run.group->label, m_fonts.small,
                             colors.ink(run.group->color), false);
            } else {
                p.fillRect(cell, colors.plain);
            }
            // Drawn last, so the line at the left edge of a run lies over both the wash and the
            // stripe and separates neighbouring groups.
            p.fillRect(QRectF(x, 0, 1, costBandHeight), colors.divider);
        }
    }

    Band* m_band = nullptr;
    std::vector<ControlColumn> m_shown;
    std::vector<C::ColumnRun> m_runs;
    CostColors m_colors = CostColors::current();
    CostFonts m_fonts = CostFonts::current();
};

// ---------------------------------------------------------------------------------------------------

// Paints one cell of a cost row: background by selection, level and position, the bar and top
// line of a first-level heading, the group tint, the status pill or the text.
class ControllingCostDelegate : public QStyledItemDelegate {
public:
    ControllingCostDelegate(const ControllingPageState& state, QObject* parent)
        : QStyledItemDelegate(parent), m_state(state)
    {
    }

    // Looks up the group of each column once, so painting needs only an index. The list runs
    // parallel to the model's columns and must be rebuilt with them. The model is not owned, so it
    // has to live until another one is set here.
    void setModel(const ControllingCostModel* model)
    {
        m_model = model;
        m_groups.clear();
        for (const ControlColumn& column : model->shown())
            m_groups.push_back(C::ColumnGroup::of(column.key));
    }
    // Only stores the id. The caller has to trigger the repaint, as showRows() does with its
    // viewport update.
    void setSelectedId(const QString& id) { m_selectedId = id; }
    void restyle()
    {
        m_colors = CostColors::current();
        m_fonts = CostFonts::current();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Needs setModel() to have run, because the width comes from the column and not from the
        // cell's content.
        const ControlColumn& column = m_model->shown()[static_cast<size_t>(index.column())];
        return {qRound(column.width), costRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Without a model, or for a column beyond the shown ones, nothing is drawn, since the
        // column and group lookups below index without a check.
        if (!m_model || index.column() >= static_cast<int>(m_model->shown().size()))
            return;
        QPainter& p = *painter;
        const ControllingCostLine& line = m_model->at(index.row());
        const ControlColumn& column = m_model->shown()[static_cast<size_t>(index.column())];
        const QRectF cell(option.rect);
        const CostColors& colors = m_colors;
        // Qt treats a null and an empty string as equal, so without the null test a line with an
        // empty id would look selected while nothing is.
        const bool isSelected = !m_selectedId.isNull() && m_selectedId == line.id;
        const bool topHeading = line.heading && line.level == 1;
        QColor fill;
        // The order is the precedence: selection hides the heading shade, and a heading shade
        // hides the striping. Deeper headings and plain rows share the stripes, which start with
        // the even colour at row 0.
        if (isSelected)
            fill = colors.selected;
        else if (topHeading)
            fill = colors.heading1;
        else if (line.heading && line.level == 2)
            fill = colors.heading2;
        else
            fill = index.row() % 2 == 0 ? colors.even : colors.odd;
        p.fillRect(cell, fill);
        const std::optional<C::ColumnGroup>& group = m_groups[static_cast<size_t>(index.column())];
        // The group colour's alpha byte is replaced by 0x09, about 3.5 percent, so 0xFF112233
        // becomes 0x09112233. It is laid over the stripe or the selection colour; headings of
        // level 1 and 2 stay untinted to keep their own shade unbroken across the columns.
        if (group && !(line.heading && line.level <= 2))
            p.fillRect(cell, QColor::fromRgba((group->color & 0x00FFFFFF) | 0x09000000));
        if (topHeading) {
            // The first row already borders on the header, so only later headings get a separating
            // line.
            if (index.row() > 0)
                p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 1), colors.topLine);
            // The bar belongs to the first column's cell and not to the viewport's edge, so it
            // scrolls out of view with that column.
            if (index.column() == 0)
                p.fillRect(QRectF(cell.left(), cell.top(), 3, cell.height()), colors.bar);
        }

        const C::Num num = [this](const ControllingRow& row, const QString& key) { return m_state.num(row, key); };
        // The status cell ends here: the pill brings its own label and tone, so no cell text is
        // drawn over it.
        if (column.key == statusKey) {
            paintPill(p, cell, C::statusPill(line.row, num));
            return;
        }
        // Indents by level on top of the 8 pixel padding. At level 1 both columns start at 8; at
        // level 3 the code starts at 8 + 2 * 7 = 22 and the title at 8 + 2 * 11 = 30.
        double left = costPadding;
        if (column.key == codeKey)
            left += (line.level - 1) * 7;
        else if (column.key == titleKey)
            left += (line.level - 1) * 11;
        const bool strong = line.heading && (column.key == codeKey || column.key == titleKey);
        drawCostLine(p, cell.adjusted(left, 0, -costPadding, 0), C::cellText(column, line.row, num),
                     strong ? m_fonts.bold : m_fonts.text, colors.ink(C::cellColor(column, line.row, num)),
                     rightAligned(column));
    }

private:
    void paintPill(QPainter& p, const QRectF& cell, const C::StatusPill& pill) const
    {
        // The label gets 10 pixels on each side, but the pill stays inside the cell's padding. In
        // a cell 100 wide the limit is 84: a label of 50 gives a pill of 70, while one of 80 is
        // held at 84 and is cut with an ellipsis in the remaining 64.
        const double width =
            std::min(cell.width() - 2 * costPadding, m_fonts.small.metrics.horizontalAdvance(pill.label) + 20);
        const double height = 22;
        const QRectF box(cell.left() + costPadding, cell.center().y() - height / 2, width, height);
        // The painter is shared by all cells of the view, so smoothing, pen and brush are put back
        // before the next thing is drawn.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The wash is mixed with the plain surface and not with the row's own fill, so a tone
        // looks the same on striped, heading and selected rows.
        p.setBrush(m_colors.wash(pill.tone, 0.10));
        // A radius of half the height, 11, makes the ends full half circles.
        p.drawRoundedRect(box, height / 2, height / 2);
        p.restore();
        drawCostLine(p, box.adjusted(10, 0, -10, 0), pill.label, m_fonts.small, m_colors.ink(pill.tone), false);
    }

    const ControllingPageState& m_state;
    const ControllingCostModel* m_model = nullptr;
    std::vector<std::optional<C::ColumnGroup>> m_groups;
    QString m_selectedId;
    CostColors m_colors = CostColors::current();
    CostFonts m_fonts = CostFonts::current();
};

// ---------------------------------------------------------------------------------------------------

ControllingCostView::ControllingCostView(ControllingPageState& state, QWidget* parent)
    : ZarnTableView(nullptr, parent), m_state(state)
{
    setObjectName(QStringLiteral("controlling.costs.table"));
    m_costHeader = new ControllingCostHeader(this);
    m_costHeader->setObjectName(QStringLiteral("controlling.costs.header"));
    setTableHeader(m_costHeader);
    setRowInset(0);
    // An item view does not take ownership of its delegate, so the parent given here is what frees
    // it.
    m_costDelegate = new ControllingCostDelegate(state, this);
    setItemDelegate(m_costDelegate);
    verticalHeader()->setDefaultSectionSize(costRowHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view's own selection is switched off because the selected row lives in the page state
    // and is painted by the delegate. Turning it on would give two selections that can disagree.
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setAutoFillBackground(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_costHeader->scrolled(); });
    // Reads m_model at the time of the click, so the connection stays valid when showColumns()
    // replaces the model.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_state.select(m_model->at(index.row()).row);
    });
    // Qt sends a click before the double click, so the row is normally already selected when its
    // editor opens.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            ControllingRowEditor::open(m_state, this, m_model->at(index.row()).id);
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        m_costHeader->restyle();
        m_costDelegate->restyle();
        viewport()->update();
    });
    // Comes last because it fills the header and the delegate, which must exist by then. It also
    // gives the view its first model, as the base class was built without one.
    showColumns();
}

void ControllingCostView::showRows()
{
    // Set before the rows, so any repaint the diff causes already shows the new selection.
    m_costDelegate->setSelectedId(selectedIdOf(m_state));
    m_model->setRows(ControllingCostModel::linesOf(m_state));
    // The selection and the amount basis live in the page; every visible row follows them.
    viewport()->update();
}

void ControllingCostView::showColumns()
{
    ControllingCostModel* old = m_model;
    m_model = new ControllingCostModel(m_state, C::shownColumns(m_state.order(), m_state.visible()), this);
    // The model is filled before the view knows it, so the view sees it complete from the start.
    m_model->replaceAll(ControllingCostModel::linesOf(m_state));
    m_costDelegate->setModel(m_model);
    m_costDelegate->setSelectedId(selectedIdOf(m_state));
    m_costHeader->setShown(m_model->shown());
    // The view may ask for sizes or paint as soon as it has the model, so the delegate and the
    // header are given the new columns first.
    setModel(m_model);
    // Setting a new model does not delete the previous one; without this, one would pile up per
    // column change until the view is destroyed. Deleting later lets code still running on the old
    // model finish. On the first call there is none.
    if (old)
        old->deleteLater();
}

QModelIndex ControllingCostView::indexOf(const QString& key) const
{
    static const QString rowPrefix = QStringLiteral("controlling.costs.row.");
    static const QString editPrefix = QStringLiteral("controlling.costs.edit.");
    static const QString cellPrefix = QStringLiteral("controlling.costs.cell.");
    for (const QString& prefix : {rowPrefix, editPrefix})
        if (key.startsWith(prefix)) {
            // Row and edit keys both lead to the first column, as they stand for the whole row. An
            // unknown id gives an invalid index.
            const int row = m_model->indexOf(key.mid(prefix.size()));
            return row < 0 ? QModelIndex() : m_model->index(row, 0);
        }
    if (!key.startsWith(cellPrefix))
        return {};
    const QString rest = key.mid(cellPrefix.size());
    // Only the first dot separates, so an id may contain dots but a column key may not:
    // "status.a.b" is split into the column "status" and the id "a.b".
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString column = rest.left(dot);
    const int row = m_model->indexOf(rest.mid(dot + 1));
    const auto& shown = m_model->shown();
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const ControlColumn& c) { return c.key == column; });
    // A key can name an existing row and still fail, when its column is currently hidden.
    if (row < 0 || it == shown.end())
        return {};
    return m_model->index(row, static_cast<int>(it - shown.begin()));
}

std::optional<QRect> ControllingCostView::hitRect(const QString& key) const
{
    const QModelIndex index = indexOf(key);
    if (!index.isValid())
        return std::nullopt;
    QRect rect = visualRect(index);
    // For a whole row the rectangle spans the viewport from its left edge, however far the table
    // is scrolled sideways. A cell keeps its own rectangle.
    if (!key.startsWith(QStringLiteral("controlling.costs.cell.")))
        rect = QRect(0, rect.top(), viewport()->width(), rect.height());
    return rect;
}

bool ControllingCostView::press(const QString& key)
{
    const QModelIndex index = indexOf(key);
    if (!index.isValid())
        return false;
    // Sends the same signals as the mouse would, so a press takes the same path through the page
    // state. An edit key sends the click first and then the double click, in the order Qt uses.
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    emit clicked(index);
    if (key.startsWith(QStringLiteral("controlling.costs.edit.")))
        emit doubleClicked(index);
    return true;
}

// ---------------------------------------------------------------------------------------------------

ControllingCostTable::ControllingCostTable(ControllingPageState& state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("controlling.view.costs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    column->addWidget(buildToolbar());
    column->addWidget(buildCard(), 1);
    // Connected after both halves are built, because refresh() uses the view, the labels and the
    // stack without checking them. The call that follows fills in the first texts, as no change
    // signal has arrived yet.
    connect(&m_state, &ControllingPageState::changed, this, &ControllingCostTable::refresh);
    refreshChrome();
}

QWidget* ControllingCostTable::buildToolbar()
{
    const ZarnThemeTokens& t = zarn();
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("controlling.costs.toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Gliederung"));
    label->setObjectName(QStringLiteral("controlling.costs.systemLabel"));
    row->addWidget(label);
    for (const QString& system :
         {ControllingLevels::zarnova, ControllingLevels::oenorm, ControllingLevels::din, ControllingLevels::bkp}) {
        auto* chip = new QPushButton(ControllingLevels::label(system));
        chip->setObjectName(QStringLiteral("controlling.costs.system.") + system);
        // refreshChrome() reads this property to find out which system a chip stands for.
        chip->setProperty("system", system);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(32);
        // The selected chip reloads too.
        connect(chip, &QPushButton::clicked, this, [this, system] { m_state.setSystem(system); });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    auto* columns = new QPushButton(QStringLiteral("Spalten"));
    columns->setObjectName(QStringLiteral("controlling.costs.columns"));
    columns->setIcon(ZarnIcons::icon(QStringLiteral("view_column"), 18, t.text.toQColor()));
    columns->setCursor(Qt::PointingHandCursor);
    columns->setFixedHeight(34);
    connect(columns, &QPushButton::clicked, this, [this] { ControllingColumnDialog::open(m_state, this); });
    row->addWidget(columns);

    // Starts with the search already in force, so a rebuilt page shows it. Typing alone changes
    // nothing: the text reaches the state only on Enter or through the arrow.
    m_search = new QLineEdit(m_state.search());
    m_search->setObjectName(QStringLiteral("controlling.costs.search"));
    m_search->setPlaceholderText(QStringLiteral("Code oder Bezeichnung suchen …"));
    m_search->setFixedSize(280, 34);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    QAction* go = m_search->addAction(ZarnIcons::icon(QStringLiteral("arrow_forward"), 18, t.accent.toQColor()),
                                      QLineEdit::TrailingPosition);
    go->setObjectName(QStringLiteral("controlling.costs.searchGo"));
    go->setToolTip(QStringLiteral("Suchen"));
    const auto search = [this] { m_state.setSearch(m_search->text()); };
    connect(m_search, &QLineEdit::returnPressed, this, search);
    connect(go, &QAction::triggered, this, search);
    row->addWidget(m_search);

    // The dots in the object names are escaped, since a style sheet would otherwise read them as
    // class selectors. The chips' radius of 16 is half their height of 32, and their filled look
    // hangs on the property "selected".
    bar->setStyleSheet(
        QStringLiteral(
            "QFrame#controlling\\.costs\\.toolbar { background: %1; border: 1px solid %2; border-radius: 12px; }"
            "QLabel { color: %3; font-weight: 600; }"
            "QPushButton { background: %1; color: %3; border: 1px solid %2; border-radius: 16px; "
            "padding: 0 14px; }"
            "QPushButton[selected=\"true\"] { background: %4; color: white; border-color: %4; "
            "font-weight: 700; }"
            "QPushButton#controlling\\.costs\\.columns { border-radius: 8px; }"
            "QLineEdit { background: %1; color: %3; border: 1px solid %2; border-radius: 8px; "
            "padding: 0 4px; }")
            .arg(css(t.surface), css(t.border), css(t.text), css(t.fillOrAccent())));
    return bar;
}

QWidget* ControllingCostTable::buildCard()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("controlling.costs.card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    head->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("analytics"), 20, t.accent.toQColor(), devicePixelRatioF()));
    head->addWidget(icon);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("controlling.costs.title"));
    m_title->setFont(zarnFont(15, 700));
    head->addWidget(m_title);
    head->addStretch(1);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("controlling.costs.count"));
    head->addWidget(m_count);
    column->addLayout(head);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("controlling.costs.divider"));
    column->addWidget(divider);

    auto* body = new QWidget;
    // The order of adding is fixed: the table gets index 0 and the label for no entries index 1,
    // and refreshChrome() switches by these numbers.
    m_stack = new QStackedLayout(body);
    m_view = new ControllingCostView(m_state);
    m_stack->addWidget(m_view);
    auto* empty = new QLabel(QStringLiteral("Keine Einträge gefunden."));
    empty->setObjectName(QStringLiteral("controlling.costs.empty"));
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    column->addWidget(body, 1);

    card->setStyleSheet(
        QStringLiteral(
            "QFrame#controlling\\.costs\\.card { background: %1; border: 1px solid %2; border-radius: 12px; }"
            "QFrame#controlling\\.costs\\.divider { background: %2; border: none; }"
            "QLabel#controlling\\.costs\\.title { color: %3; }"
            "QLabel#controlling\\.costs\\.count, QLabel#controlling\\.costs\\.empty { color: %4; }")
            .arg(css(t.surface), css(t.border), css(t.text), css(t.textMuted)));
    return card;
}

void ControllingCostTable::refresh(ControllingChanges changes)
{
    // New columns come first because showColumns() also loads the rows again, which makes a diff
    // needless. A change of amounts goes through the row path because cell texts are worked out
    // while painting and need a repaint. Other changes touch only the labels and chips.
    if (changes.testFlag(ControllingChange::columns))
        m_view->showColumns();
    else if (changes & (ControllingChanges(ControllingChange::rows) | ControllingChange::amounts))
        m_view->showRows();
    refreshChrome();
}

void ControllingCostTable::refreshChrome()
{
    for (QPushButton* chip : m_chips) {
        const bool selected = chip->property("system").toString() == m_state.system();
        // An unset property reads as false, so at the first call only the selected chip is styled
        // again, and later only the two that swap.
        if (chip->property("selected").toBool() != selected) {
            chip->setProperty("selected", selected);
            // Qt does not apply property selectors again when a dynamic property changes, so the
            // chip must be unpolished and polished to take on its new look.
            chip->style()->unpolish(chip);
            chip->style()->polish(chip);
        }
    }
    m_title->setText(QStringLiteral("Kostencontrolling · ") + ControllingLevels::label(m_state.system()));
    const qsizetype rows = m_state.rows().size();
    // Counts all rows of the state, headings included.
    m_count->setText(QString::number(rows) + QStringLiteral(" Einträge · Doppelklick zum Bearbeiten"));
    m_stack->setCurrentIndex(rows == 0 ? 1 : 0);
}
