/*
 * Shows the execution entries of one kind as a table with a heading row, a footer count and total
 * tiles. Loading asks the page state for lines, puts them into the model, switches from the
 * placeholder to the table or the empty text, and recomputes the totals from the model's rows. A
 * delegate paints the special cells over the table's own drawing; it shares its geometry helpers
 * with the tooltips and the click handling, so what is drawn is also what is hit. Clicks are
 * caught on the table's viewport and turned into calls on the page state, which does the actual
 * changes.
 */
#include "costs/ava_execution_stage.h"

#include "core/ava/execution_status.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_status.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"
#include "costs/controlling/invoice_approval_dots.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

using AvaPageRules::ExecutionLine;

namespace {

using Column = AvaExecutionColumn;

// A fixed colour that does not come from the theme, so the link icon looks the same in each theme.
const QColor linkOrange(0xD9, 0x78, 0x1E);
const QString linkToolTip = QStringLiteral("Schadensumlage: Nachtrag und Belastung sind verknüpft");
const QString documentToolTip = QStringLiteral("Rechnungsdokument öffnen");
const QString reviewToolTip = QStringLiteral("Rechnung prüfen & abrechnen");

// Defined by exclusion: a kind other than "change" and "daywork", even an empty one, gets the
// invoice columns, row height and click behaviour.
bool isInvoice(const QString& kind)
{
    return kind != u"change" && kind != u"daywork";
}

ZarnTone toneOf(const QString& status)
{
    // The switch has no default, so a compiler with switch warnings can point out a tone added
    // later. Neutral leaves the switch and shares the final return.
    switch (ExecutionStatus::tone(status)) {
    case ExecutionStatus::Tone::info:
        return ZarnTone::info;
    case ExecutionStatus::Tone::success:
        return ZarnTone::success;
    case ExecutionStatus::Tone::warning:
        return ZarnTone::warning;
    case ExecutionStatus::Tone::critical:
        return ZarnTone::critical;
    case ExecutionStatus::Tone::neutral:
        break;
    }
    return ZarnTone::neutral;
}

// The order here is the order on screen and fixes the column indexes. The model takes both its
// column definitions and its list of column kinds from this function, which keeps the two in step.
std::vector<Column> columnsOf(const QString& kind)
{
    if (isInvoice(kind))
        return {Column::number, Column::title,    Column::contract, Column::due,    Column::net,
                Column::gross,  Column::approval, Column::status,   Column::actions};
    return {Column::number, Column::title, Column::contract, Column::net, Column::status};
}

using ModelColumn = ZarnColumn<ExecutionLine>;

// In the braces the first value is the flexible share and the last the fixed width; a column has
// one or the other. Title and contract share the free width 4 to 3.
ModelColumn modelColumn(Column column, bool invoice)
{
    // Columns painted by ExecutionCellDelegate give the table no text. The table's delegate draws
    // each cell first, so a text here would show through under the special drawing.
    const auto blank = [](const ExecutionLine&) { return QString(); };
    switch (column) {
    case Column::number:
        return ModelColumn::ofStrong(QStringLiteral("Nr."), {{}, false, 110},
                                     [](const ExecutionLine& l) { return l.code; });
    case Column::title:
        return ModelColumn::ofText(QStringLiteral("Bezeichnung"), {4, false, {}}, blank);
    case Column::contract:
        return ModelColumn::ofText(QStringLiteral("Auftrag · Firma"), {3, false, {}},
                                   [](const ExecutionLine& l) { return l.contract; });
    case Column::due:
        return ModelColumn::ofText(QStringLiteral("Fällig"), {{}, false, 96}, blank);
    case Column::net: {
        ModelColumn net = ModelColumn::ofNumber(
            QStringLiteral("Netto"), {{}, true, 130}, [](const ExecutionLine& l) { return l.net; },
            [](const ExecutionLine& l) { return AvaPageRules::money(l.net); });
        // One amount per row is emphasised: the net amount where it stands alone, the gross amount
        // on invoices.
        if (!invoice)
            net.def.kind = ZarnCellKind::strong;
        return net;
    }
    case Column::gross: {
        ModelColumn gross = ModelColumn::ofNumber(
            QStringLiteral("Brutto"), {{}, true, 130}, [](const ExecutionLine& l) { return l.gross; },
            [](const ExecutionLine& l) { return AvaPageRules::money(l.gross); });
        gross.def.kind = ZarnCellKind::strong;
        return gross;
    }
    case Column::approval:
        return ModelColumn::ofText(QStringLiteral("Prüfung"), {{}, false, 96}, blank);
    case Column::status:
        return ModelColumn::ofText(QStringLiteral("Status"), {{}, false, 150}, blank);
    case Column::actions:
        break;
    }
    // Reached by the action column only. Its 72 pixels hold a margin of 4, two areas of 32 and
    // another 4.
    return ModelColumn::ofText(QString(), {{}, false, 72}, blank);
}

std::vector<ModelColumn> modelColumns(const QString& kind)
{
    std::vector<ModelColumn> columns;
    for (Column column : columnsOf(kind))
        columns.push_back(modelColumn(column, isInvoice(kind)));
    return columns;
}

// ---- Geometry shared by painting, tooltips and clicks.

// A middle column's content, as the table's own cells and headings lay it out.
QRectF contentOf(const QRectF& cell)
{
    return ZarnTableLook::contentRect(cell, false, {});
}

// The icon's 14 × 14 square at the left of the content, centred vertically. Painting and the
// tooltip test both start from it.
QRectF linkIconOf(const QRectF& cell)
{
    const QRectF box = contentOf(cell);
    return {box.left(), box.center().y() - 7, 14, 14};
}

// The two invoice actions, 32 × 32 each, side by side from the cell's left.
QRectF actionOf(const QRectF& cell, int which)
{
    // Area 0 spans 4 to 36 from the cell's left, area 1 spans 36 to 68. QRectF counts its edges as
    // inside, so a point at exactly 36 lies in both; callers test area 0 first, and the document
    // action gets it.
    return {cell.left() + 4 + which * 32, cell.center().y() - 16, 32, 32};
}

QRectF chipOf(const QRectF& cell, const QString& label)
{
    const QRectF box = contentOf(cell);
    const QSizeF natural = ZarnStatusChip::naturalSize(label, true);
    // Keeps 18 pixels free for the drop-down arrow. In a content box 130 wide the chip gets at
    // most 112, and a shorter label keeps its natural width. The lower bound of 0 below guards
    // against a column narrower than the arrow.
    const double width = std::min(natural.width(), box.width() - 18);
    return {box.left(), box.center().y() - natural.height() / 2, std::max(0.0, width), natural.height()};
}

// The cells the table's own delegate cannot draw: the title with its link icon and second line,
// the due date, the approval dots, the status chip and the two action icons.
class ExecutionCellDelegate : public QStyledItemDelegate {
public:
    // The view becomes the parent and so owns the delegate. The view and model pointers are only
    // borrowed.
    ExecutionCellDelegate(ZarnTableView* view, const AvaExecutionModel* model)
        : QStyledItemDelegate(view), m_view(view), m_model(model)
    {
        refreshFonts();
        // Only the fonts are cached; colours are fetched from the theme at each paint and need no
        // refresh. With `this` as context the connection ends with the delegate.
        QObject::connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] { refreshFonts(); });
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The table's own delegate goes first, so these cells get the same ground as their
        // neighbours; the special content is then drawn on top.
        m_view->tableDelegate()->paint(painter, option, index);
        const ExecutionLine& line = m_model->at(index.row());
        const QRectF cell(option.rect);
        // Balanced by the restore at the end. The cases below change pen, font and render hints,
        // which must not leak into the next cell, so they leave by break and not by return.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        switch (m_model->columnKind(index.column())) {
        case Column::title:
            paintTitle(*painter, cell, line);
            break;
        case Column::due:
            paintDue(*painter, cell, line);
            break;
        // A cancelled invoice shows a dash in place of the dots. An invoice without an approval
        // record is drawn with a default state. The box is widened by 4 on the left, which moves
        // the dots closer to the cell's edge.
        case Column::approval:
            if (line.cancelled())
                text(*painter, contentOf(cell), QStringLiteral("–"), m_fonts.text, zarn().textMuted.toQColor());
            else
                InvoiceApprovalDotsPainter::paint(*painter, contentOf(cell).adjusted(-4, 0, 0, 0),
                                                  line.approval.value_or(InvoiceApprovalState()));
            break;
        case Column::status:
            paintStatus(*painter, cell, line);
            break;
        case Column::actions: {
            const QColor ink = zarn().textMuted.toQColor();
            // An inset of 7.5 on each side turns the 32 pixel area into 17, the size the icon is
            // asked for.
            ZarnIcons::icon(QStringLiteral("picture_as_pdf"), 17, ink)
                .paint(painter, actionOf(cell, 0).adjusted(7.5, 7.5, -7.5, -7.5).toRect());
            ZarnIcons::icon(QStringLiteral("calendar_month"), 17, ink)
                .paint(painter, actionOf(cell, 1).adjusted(7.5, 7.5, -7.5, -7.5).toRect());
            break;
        }
        default:
            break;
        }
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // Only tooltips over a real cell are handled here; other help events keep Qt's standard
        // treatment.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const ExecutionLine& line = m_model->at(index.row());
        const QRectF cell(option.rect);
        const QPointF at = event->pos();
        QString tip;
        switch (m_model->columnKind(index.column())) {
        case Column::title:
            // The hot area is the icon grown by 2 sideways and 4 up and down, 18 × 22 in all, as
            // the bare 14 × 14 is hard to hit. Elsewhere, or without a link, the tip is the full
            // title, which the cell may show shortened.
            tip = line.linked && linkIconOf(cell).adjusted(-2, -4, 2, 4).contains(at) ? linkToolTip : line.title;
            break;
        case Column::contract:
            tip = line.contract;
            break;
        case Column::approval:
            if (!line.cancelled())
                tip = InvoiceApprovalDotsPainter::toolTip(line.approval.value_or(InvoiceApprovalState()));
            break;
        case Column::status:
            tip = QStringLiteral("Status ändern");
            break;
        case Column::actions:
            // The same rectangles and the same order of tests as in the click handling, so the tip
            // names the action a click would start.
            tip = actionOf(cell, 0).contains(at)   ? documentToolTip
                  : actionOf(cell, 1).contains(at) ? reviewToolTip
                                                   : QString();
            break;
        default:
            // The due date column ends up here: its painting is special, its tooltip is not.
            return m_view->tableDelegate()->helpEvent(event, view, option, index);
        }
        // Takes away a tip still showing from before, for instance when the pointer moves from an
        // action icon to the margin beside it. Returning true marks the event as handled.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves the cell.
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }

private:
    void refreshFonts()
    {
        m_fonts = ZarnTableFonts::current();
        m_small = zarnFont(11.5, 400);
    }

    // Draws one line and shortens it with an ellipsis when it is too wide. The width is held at 0
    // or more, because a narrow column minus the link icon can turn negative.
    static void text(QPainter& p, const QRectF& box, const QString& value, const QFont& font, const QColor& ink)
    {
        p.setFont(font);
        p.setPen(ink);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(value, Qt::ElideRight, std::max(0.0, box.width())));
    }

    void paintTitle(QPainter& p, const QRectF& cell, const ExecutionLine& line) const
    {
        QRectF box = contentOf(cell);
        if (line.linked) {
            ZarnIcons::icon(QStringLiteral("link"), 14, linkOrange).paint(&p, linkIconOf(cell).toRect());
            // 14 for the icon and 6 as a gap. Both text lines use the shifted box, so the second
            // line stays aligned under the title.
            box.setLeft(box.left() + 20);
        }
        const QColor ink = zarn().text.toQColor();
        if (line.subline.isEmpty()) {
            text(p, box, line.title, m_fonts.text, ink);
            return;
        }
        const double mid = box.center().y();
        text(p, QRectF(box.left(), mid - 19, box.width(), 20), line.title, m_fonts.text, ink);
        text(p, QRectF(box.left(), mid + 1, box.width(), 17), line.subline, m_small, zarn().textMuted.toQColor());
    }

    void paintDue(QPainter& p, const QRectF& cell, const ExecutionLine& line) const
    {
        if (line.overdue)
            text(p, contentOf(cell), line.due, m_fonts.strong, ZarnToneColor::color(ZarnTone::critical).toQColor());
        else
            text(p, contentOf(cell), line.due, m_fonts.text, zarn().text.toQColor());
    }

    static void paintStatus(QPainter& p, const QRectF& cell, const ExecutionLine& line)
    {
        const QString label = ExecutionStatus::label(line.status);
        const QRectF chip = chipOf(cell, label);
        ZarnStatusChip::paint(p, chip, label, toneOf(line.status), true);
        // Follows the chip's actual right edge, so the arrow stays beside short labels as well as
        // shortened ones.
        ZarnIcons::icon(QStringLiteral("arrow_drop_down"), 18, zarn().textMuted.toQColor())
            .paint(&p, QRect(qRound(chip.right() + 1), qRound(cell.center().y() - 9), 18, 18));
    }

    ZarnTableView* m_view;
    const AvaExecutionModel* m_model;
    ZarnTableFonts m_fonts;
    QFont m_small;
};

// One entry of the status menu: the status chip, filled for the current one; 36 high.
class StatusMenuEntry : public QWidget {
public:
    StatusMenuEntry(const QString& status, bool current, std::function<void()> chosen, QWidget* parent)
        : QWidget(parent), m_status(status), m_current(current), m_chosen(std::move(chosen))
    {
        setObjectName(QStringLiteral("ava.status.") + status);
        // Makes Qt repaint the entry when the pointer enters or leaves, which the highlight in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setFixedHeight(36);
        setMinimumWidth(170);
        setCursor(Qt::PointingHandCursor);
        // Makes the mark for the current status readable from outside as a dynamic property.
        setProperty("current", current);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), zarn().surfaceAlt.toQColor());
        const QString label = ExecutionStatus::label(m_status);
        const QSizeF size = ZarnStatusChip::naturalSize(label, m_current);
        ZarnStatusChip::paint(p, QRectF(12, (height() - size.height()) / 2, size.width(), size.height()), label,
                              toneOf(m_status), m_current);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A pressed widget also receives the release when the pointer has moved off it, so the
        // position is checked: dragging away before letting go chooses nothing.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // The menu does not close by itself for a click inside an embedded widget. Closing it
        // before the callback keeps the popup from staying over whatever the choice opens. A menu
        // set to delete on close is deleted later by the event loop, so this entry and its
        // callback still exist for the call below.
        if (QWidget* menu = parentWidget())
            menu->close();
        if (m_chosen)
            m_chosen();
    }

private:
    QString m_status;
    bool m_current;
    std::function<void()> m_chosen;
};

QLabel* stageText(const QString& value, const QString& name, double px, int weight)
{
    // Created without a parent; the layout or stack the caller puts it into takes ownership.
    auto* label = new QLabel(value);
    label->setObjectName(name);
    label->setProperty("avaRole", QStringLiteral("muted"));
    label->setFont(zarnFont(px, weight));
    return label;
}

} // namespace

// `m_columns` and the column definitions come from the same kind, so index i means the same column
// in both.
AvaExecutionModel::AvaExecutionModel(const QString& kind, QObject* parent)
    : ZarnListModel<ExecutionLine, AvaExecutionRole>(modelColumns(kind), parent), m_kind(kind),
      m_columns(columnsOf(kind))
{
}

int AvaExecutionModel::columnOf(AvaExecutionColumn kind) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == kind)
            return static_cast<int>(i);
    // Says that this kind has no such column, for example the due date on a daywork table. Callers
    // must test for it before using the result as an index.
    return -1;
}

QVariant AvaExecutionModel::roleValue(const ExecutionLine& line, AvaExecutionRole role) const
{
    // Only an invoice that is not cancelled has a key here: code "R-7" gives "ava.approval.R-7".
    // Every other combination returns an empty string.
    if (role == AvaExecutionRole::approvalKey && isInvoice(m_kind) && !line.cancelled())
        return QStringLiteral("ava.approval.") + line.code;
    return QString();
}

AvaExecutionTile::AvaExecutionTile(const AvaPageRules::ExecutionTile& tile, QWidget* parent)
    : QWidget(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("ava.execution.tile"));
    // With a fixed policy the layout gives the tile exactly its sizeHint, so the hint has to cover
    // the value's text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AvaExecutionTile::setTile(const AvaPageRules::ExecutionTile& tile)
{
    m_tile = tile;
    // The wanted width depends on the value, so the layout must ask for the size again; update()
    // alone would only repaint at the old width.
    updateGeometry();
    update();
}

QString AvaExecutionTile::valueText() const
{
    return ZarnFormat::money(m_tile.value);
}

QSize AvaExecutionTile::sizeHint() const
{
    const QFont label = zarnFont(11, 500);
    const QFont value = zarnFont(m_tile.emphasised ? 16 : 14, 800);
    // The wider of label and value decides, the value with 8 to spare. Adding 28 gives the side
    // margins of 14 each, and 150 is the least width: a value 130 wide gives 166, one 100 wide
    // gives 136 and so 150. The fonts must match those in paintEvent.
    const int width = std::max(QFontMetrics(label).horizontalAdvance(m_tile.label),
                               QFontMetrics(value).horizontalAdvance(valueText()) + 8);
    return {std::max(width + 28, 150), m_tile.emphasised ? 62 : 58};
}

void AvaExecutionTile::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the one pixel border fully inside the widget, where its outer
    // half would otherwise be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.border.toQColor(), 1));
    p.setBrush((m_tile.emphasised ? t.surfaceAlt : t.surface).toQColor());
    p.drawRoundedRect(box, 10, 10);
    const QFont label = zarnFont(11, 500);
    p.setFont(label);
    p.setPen(t.textMuted.toQColor());
    p.drawText(QRectF(14, 8, width() - 28, 16), Qt::AlignLeft | Qt::AlignVCenter, m_tile.label);
    const QFont value = zarnFont(m_tile.emphasised ? 16 : 14, 800);
    p.setPen(t.text.toQColor());
    // The value's box starts at 26 and ends 6 above the lower edge, so it is 30 high in an
    // emphasised tile of 62 and 26 in one of 58.
    ZarnTableLook::drawTabular(p, QRectF(14, 26, width() - 28, height() - 32), valueText(), value, false);
}

// The day is taken once and used for each later load. The order in the body matters: the table,
// the footer label and the tile row must exist before the totals are shown and the first load
// starts.
AvaExecutionStage::AvaExecutionStage(AvaPageState& state, const AvaPageRules::ExecutionKind& kind, QWidget* parent)
    : QWidget(parent), m_state(state), m_kind(kind), m_today(ZarnClock::today())
{
    setObjectName(QStringLiteral("ava.execution.") + kind.kind);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(headRow());
    column->addWidget(stageText(kind.explanation, QStringLiteral("ava.execution.explanation"), 12.5, 400));

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("ava.execution.box"));
    box->setProperty("avaRole", QStringLiteral("box"));
    box->setAttribute(Qt::WA_StyledBackground);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget;
    // The page order is relied on by showLines: 0 is the loading skeleton, 1 the empty text, 2 the
    // table. The skeleton is in front until the first answer arrives.
    m_stack->addWidget(new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}));
    auto* empty =
        stageText(AvaPageRules::executionEmptyText(kind.label), QStringLiteral("ava.execution.empty"), 13, 500);
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    m_model = new AvaExecutionModel(kind.kind, this);
    m_table = new ZarnTableView(m_model);
    m_table->setObjectName(QStringLiteral("ava.execution.table"));
    // Invoice rows are 8 higher than those of the other kinds. The delegate centres its content in
    // the row, so it works with both heights.
    m_table->verticalHeader()->setDefaultSectionSize(isInvoice(kind.kind) ? 52 : 44);
    // Title and contract keep 160 and 120 beside the fixed columns; a narrow page scrolls sideways.
    m_table->setFlexMinimum(40);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* cells = new ExecutionCellDelegate(m_table, m_model);
    // Columns this kind lacks come back as -1 and are skipped, so a change or daywork table gets
    // the delegate for title and status only.
    for (Column special : {Column::title, Column::due, Column::approval, Column::status, Column::actions})
        if (const int at = m_model->columnOf(special); at >= 0)
            m_table->setItemDelegateForColumn(at, cells);
    // Mouse events of an item view arrive at its viewport and not at the view itself, so the
    // filter has to sit there.
    m_table->viewport()->installEventFilter(this);
    m_table->viewport()->setMouseTracking(true);
    m_stack->addWidget(m_table);
    inner->addWidget(m_stack);
    column->addWidget(box, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_footer = stageText({}, QStringLiteral("ava.execution.footer"), 12, 400);
    footer->addWidget(m_footer);
    footer->addStretch(1);
    m_tileRow = new QHBoxLayout;
    m_tileRow->setSpacing(10);
    footer->addLayout(m_tileRow);
    column->addLayout(footer);
    // Shows the count and tiles of the still empty model, so the footer has its shape while the
    // lines are loading.
    showTotals();
    reload();
}

QWidget* AvaExecutionStage::headRow()
{
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(AvaPageParts::stageTitle(m_kind.label), 1);
    // Only the change stage gets the two extra buttons; the others have just the add button. The
    // title's stretch pushes the buttons to the right edge.
    if (m_kind.kind == u"change") {
        QPushButton* notices = ZarnForm::button(QStringLiteral("ava.notices"), QStringLiteral("Mitteilungen"),
                                                QStringLiteral("outlined"), QStringLiteral("mail"), head);
        connect(notices, &QPushButton::clicked, this, [this] { m_state.openNotices(); });
        row->addWidget(notices);
        QPushButton* damage =
            ZarnForm::button(QStringLiteral("ava.damage"), QStringLiteral("Nachtrag mit Schadensumlage"),
                             QStringLiteral("outlined"), QStringLiteral("call_split"), head);
        connect(damage, &QPushButton::clicked, this, [this] { m_state.openDamageAllocation(); });
        row->addWidget(damage);
    }
    QPushButton* add = ZarnForm::button(QStringLiteral("ava.execution.add"), m_kind.addLabel, QStringLiteral("filled"),
                                        QStringLiteral("add"), head);
    connect(add, &QPushButton::clicked, this, [this] { m_state.createExecutionEntry(m_kind.kind, m_kind.label); });
    row->addWidget(add);
    return head;
}

void AvaExecutionStage::reload()
{
    // Numbers each load so that only the newest one is shown. If load 2 starts while load 1 is
    // running, a late answer to 1 finds m_load at 2 and is dropped, as is a late error. The rows
    // on screen stay until the new answer comes.
    const int load = ++m_load;
    m_state.executionLines(
        this, m_kind.kind, m_today,
        [this, load](std::vector<ExecutionLine> lines) {
            if (load == m_load)
                showLines(std::move(lines));
        },
        [this, load](std::exception_ptr error) {
            if (load != m_load)
                return;
            // Shown as the empty list, as the stage wants it.
            ErrorLog::info(m_kind.label + QStringLiteral(" nicht geladen: ") + ErrorLog::describe(error));
            showLines({});
        });
}

// The common end of a successful and a failed load; a failure arrives as an empty list and counts
// as loaded too.
void AvaExecutionStage::showLines(std::vector<ExecutionLine> lines)
{
    m_loaded = true;
    // The rows go in first, because the page choice and the totals below are both read from the
    // model.
    m_model->setRows(std::move(lines));
    m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 2);
    showTotals();
}

void AvaExecutionStage::showTotals()
{
    const AvaPageRules::ExecutionTotals totals = AvaPageRules::executionTotals(m_model->rows());
    m_footer->setText(AvaPageRules::executionFooter(totals.count));
    const QList<AvaPageRules::ExecutionTile> tiles = AvaPageRules::executionTiles(m_kind.kind, totals);
    // Tiles are matched by position. Existing ones take the new values in place, and only
    // positions without a tile get a new widget, so reloading does not rebuild the row.
    for (int i = 0; i < tiles.size(); ++i) {
        if (i < m_tiles.size()) {
            m_tiles[i]->setTile(tiles[i]);
            continue;
        }
        auto* tile = new AvaExecutionTile(tiles[i]);
        m_tiles.append(tile);
        m_tileRow->addWidget(tile);
    }
}

QString AvaExecutionStage::footerText() const
{
    return m_footer->text();
}

QList<AvaPageRules::ExecutionTile> AvaExecutionStage::tiles() const
{
    QList<AvaPageRules::ExecutionTile> shown;
    for (const AvaExecutionTile* tile : m_tiles)
        shown.append(tile->tile());
    return shown;
}

// Builds the menu but does not show it. The stage is its parent; the caller decides where it opens
// and whether it is deleted on closing. `row` must be a valid row of the model.
QMenu* AvaExecutionStage::statusMenu(int row)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ava.status.menu"));
    const ExecutionLine& line = m_model->at(row);
    const QPointer<AvaExecutionStage> self(this);
    for (const QString& status : ExecutionStatus::values(m_kind.kind)) {
        auto* action = new QWidgetAction(menu);
        // The callback keeps the entry's id and not its row, because a reload may reorder or
        // remove rows while the menu is open. The row is looked up at the moment of choice, and a
        // choice for a line that is gone is dropped.
        action->setDefaultWidget(new StatusMenuEntry(
            status, status == line.status,
            [self, id = line.id, status] {
                if (!self)
                    return;
                if (const int at = self->m_model->indexOf(id); at >= 0)
                    self->chooseStatus(at, status);
            },
            menu));
        menu->addAction(action);
    }
    return menu;
}

// Hands the change to the page state and leaves the model alone, so the table shows the new status
// only when new lines are set. Choosing the current status is passed on like any other.
void AvaExecutionStage::chooseStatus(int row, const QString& status)
{
    const ExecutionLine& line = m_model->at(row);
    m_state.changeExecutionStatus(m_kind.kind, line.row, status);
}

bool AvaExecutionStage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            clicked(mouse->position().toPoint());
    }
    // The event is looked at but not consumed, so the table still does its own work on the
    // release.
    return QWidget::eventFilter(watched, event);
}

// Special cells act first and return; what they do not use falls through to the end, where an
// invoice opens its details.
void AvaExecutionStage::clicked(const QPoint& pos)
{
    const QModelIndex index = m_table->indexAt(pos);
    if (!index.isValid())
        return;
    // A copy and not a reference, since the calls below may lead to new rows in the model while
    // the line is still in use.
    const ExecutionLine line = m_model->at(index.row());
    const QRectF cell(m_table->visualRect(index));
    const bool invoice = isInvoice(m_kind.kind);
    switch (m_model->columnKind(index.column())) {
    case Column::approval:
        // A cancelled invoice has no approval to open, so a click on its dash acts like one on any
        // plain cell.
        if (!line.cancelled()) {
            m_state.openInvoiceApproval(line.row);
            return;
        }
        break;
    case Column::status: {
        QMenu* menu = statusMenu(index.row());
        // popup() returns at once, so nothing here could delete the menu afterwards; it deletes
        // itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(cell.bottomLeft().toPoint()));
        return;
    }
    case Column::actions:
        // Both tests miss for a click in the margins of the cell, for example 2 pixels from its
        // left edge, and such a click opens the details like the rest of the row.
        if (actionOf(cell, 0).contains(pos)) {
            m_state.openInvoiceDocument(line.id);
            return;
        }
        if (actionOf(cell, 1).contains(pos)) {
            m_state.editInvoiceDetails(line.id);
            return;
        }
        break;
    default:
        break;
    }
    // Change and daywork rows have no details to open, so outside the status column a click on
    // them does nothing here.
    if (invoice)
        m_state.editInvoiceDetails(line.id);
}
