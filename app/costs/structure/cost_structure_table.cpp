/*
 * Turns classification rows into finished table rows and paints them. rowsOf looks up each title,
 * badge and price once and stores the text, so painting only reads. present hands those rows to
 * the model and then names the selected item to the fade. At paint time the delegate asks the
 * table for the row and its background, which mixes in the fade's current shade, so a fade step
 * needs only a repaint. A click and press both end in rowTapped; neither changes the selection
 * here, which comes back through the next present.
 */
#include "costs/structure/cost_structure_table.h"

#include "core/ava/cost_structure_rules.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_selection_fade.h"
#include "core/ui/zarn_table_delegate.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

namespace {

// The delegate draws by these numbers, so their order must match the column list in the table's
// constructor.
enum Column { codeColumn, titleColumn, idColumn, mappingColumn, referenceColumn };

QColor mixed(const QColor& base, const QColor& over, double amount)
{
    const double keep = 1.0 - amount;
    return QColor::fromRgbF(float(base.redF() * keep + over.redF() * amount),
                            float(base.greenF() * keep + over.greenF() * amount),
                            float(base.blueF() * keep + over.blueF() * amount));
}

// Text wider than the box is cut at the right with an ellipsis. It is measured in the same font it
// is drawn in, so the cut fits.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The mapping as a pill: its text and a 10 % tint of its colour, left-aligned in the cell.
void drawPill(QPainter& p, const QRectF& box, const QString& text, QRgb rgb, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The pill grows with its text but never past the cell. Text 30 wide gives a pill of 46 and
    // room for 38, so it stays whole; in a cell 40 wide the pill is 40 and the text is elided to
    // 32.
    const double height = std::min(box.height(), metrics.height() + 6.0);
    const double width = std::min(box.width(), metrics.horizontalAdvance(text) + 16.0);
    const QRectF pill(box.left(), box.center().y() - height / 2, width, height);
    QColor tint = QColor::fromRgba(rgb);
    // Copied before the alpha is lowered, so the text keeps the full colour while the fill becomes
    // the tint.
    const QColor ink = tint;
    tint.setAlphaF(float(CostStructureTable::badgeOpacity));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(pill, height / 2, height / 2);
    p.fillPath(path, tint);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine,
               metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width - 8.0)));
}

// Paints the cells entirely by itself and does not call the base class, so the style's own
// selection, hover and focus marks do not appear. The fonts are kept between calls because paint
// runs for each visible cell.
class CostStructureDelegate : public QStyledItemDelegate {
public:
    explicit CostStructureDelegate(CostStructureTable* table) : QStyledItemDelegate(table), m_table(table)
    {
        refreshFonts();
        connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &CostStructureDelegate::refreshFonts);
    }

    // Runs at construction and on each theme change. The bold small font is derived from the plain
    // one, so that one must be set first.
    void refreshFonts()
    {
        m_fonts = ZarnTableFonts::current();
        m_small = zarnFont(zarnText().bodySmall);
        m_smallStrong = m_small;
        m_smallStrong.setBold(true);
        m_pill = zarnFont(zarnText().labelSmall.size, 700);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view's row number is used directly as the model's, which holds only while no sorting
        // or filtering proxy sits between them.
        const CostStructureTableRow& row = m_table->rows().at(index.row());
        const ZarnThemeTokens& t = zarn();
        const ZarnTableFonts& fonts = m_fonts;
        const QRectF cell(option.rect);
        const int column = index.column();
        p->save();
        // The background goes first and over the full cell, so neighbouring cells join into one
        // unbroken row tint.
        p->fillRect(cell, m_table->background(index.row()));
        const bool right = column == referenceColumn;
        QRectF box = ZarnTableLook::contentRect(cell, right, {column == codeColumn, column == referenceColumn});
        // Levels up to 1 are not indented. Level 3 gives 2 steps: 16 for the code and 24 for the
        // title.
        const int above = std::max(0, row.level - 1);
        switch (column) {
        case codeColumn:
            box.setLeft(box.left() + CostStructureTable::codeIndent * above);
            drawLine(*p, box, row.code, row.heading ? fonts.strong : fonts.text, t.text.toQColor());
            break;
        case titleColumn:
            box.setLeft(box.left() + CostStructureTable::titleIndent * above);
            drawLine(*p, box, row.title, row.heading ? fonts.strong : fonts.text, t.text.toQColor());
            break;
        case idColumn:
            drawLine(*p, box, row.zarnId, row.strongId ? m_smallStrong : m_small, t.textMuted.toQColor());
            break;
        case mappingColumn:
            // Without this check an empty mapping would still leave a blank pill 16 wide, the
            // padding alone.
            if (!row.mapping.isEmpty())
                drawPill(*p, box, row.mapping, row.mappingColor, m_pill);
            break;
        case referenceColumn:
            p->setPen(t.text.toQColor());
            ZarnTableLook::drawTabular(*p, box, row.reference, fonts.number, true);
            break;
        default:
            break;
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {80, CostStructureTable::rowHeight};
    }

private:
    CostStructureTable* m_table;
    ZarnTableFonts m_fonts;
    QFont m_small;
    QFont m_smallStrong;
    QFont m_pill;
};

} // namespace

CostStructureTable::CostStructureTable(QWidget* parent) : ZarnTableView(nullptr, parent)
{
    setObjectName(QStringLiteral("calc.table"));
    using Column = Model::Column;
    // These columns follow the order of the enum at the top of the file, whose name the alias
    // hides inside this constructor. The price column has both a number and a text, because a
    // missing price counts as 0 but is shown as a dash.
    m_model = new Model(
        {Column::ofText(QStringLiteral("Code"), {{}, false, 120},
                        [](const CostStructureTableRow& r) { return r.code; }),
         Column::ofText(QStringLiteral("Bezeichnung"), {1, false, {}},
                        [](const CostStructureTableRow& r) { return r.title; }),
         Column::ofText(QStringLiteral("ZARNOVA-ID"), {{}, false, 110},
                        [](const CostStructureTableRow& r) { return r.zarnId; }),
         Column::ofText(QStringLiteral("Mapping"), {{}, false, 80},
                        [](const CostStructureTableRow& r) { return r.mapping; }),
         Column::ofNumber(
             QStringLiteral("Ref.-EP"), {{}, true, 80}, [](const CostStructureTableRow& r) { return r.referenceValue; },
             [](const CostStructureTableRow& r) { return r.reference; })},
        this);
    setModel(m_model);
    // The view does not take ownership of a delegate; the table passed as parent does.
    setItemDelegate(new CostStructureDelegate(this));
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // The selected item is painted from its id: one item may stand under several codes.
    setSelectionMode(QAbstractItemView::NoSelection);
    setCursor(Qt::PointingHandCursor);
    // The whole viewport is repainted, since the rows of one item can lie far apart.
    m_fade = new ZarnSelectionFade(
        fadeMs, [this] { viewport()->update(); }, this);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowTapped(m_model->at(index.row()).source);
    });
}

// Needs no table instance. It yields one row per input row in the same order, so source is an
// index into exactly the rows passed in; the receiver of rowTapped must still hold that same list.
std::vector<CostStructureTableRow> CostStructureTable::rowsOf(const ZarnRows& rows, const QString& system,
                                                              const Reference& reference)
{
    std::vector<CostStructureTableRow> shown;
    shown.reserve(static_cast<size_t>(rows.size()));
    const bool own = system == QLatin1String("ZARNOVA");
    for (int i = 0; i < rows.size(); ++i) {
        const ZarnRow& source = rows.at(i);
        CostStructureTableRow row;
        row.source = i;
        row.code = source.text(QStringLiteral("display_code"));
        row.zarnId = source.text(QStringLiteral("zarn_id"));
        // The separator keeps different pairs apart: without it, code "A1" with ID "2" and code
        // "A" with ID "12" would both give "A12".
        row.id = row.code + QChar(0x1f) + row.zarnId;
        const QString title = source.text(QStringLiteral("display_title"));
        row.title = title.isEmpty() ? source.text(QStringLiteral("name")) : title;
        row.level = CostStructureRules::displayLevel(system, source);
        row.heading = CostStructureRules::isHeading(system, source);
        row.strongId = own && row.heading;
        // Without a badge the mapping text stays empty, which is what makes paint skip the pill.
        if (const auto badge = CostStructureRules::mappingBadge(system, source.text(QStringLiteral("mapping_type")),
                                                                source.optReal(QStringLiteral("mapping_confidence")))) {
            row.mapping = badge->text;
            row.mappingColor = badge->color;
        }
        // Calling an empty std::function would throw, so a missing lookup counts as no price for
        // every row.
        const std::optional<double> price = reference ? reference(row.zarnId) : std::nullopt;
        row.referenceValue = price.value_or(0);
        // A real price of 0 is still shown as a number; only a missing one becomes the dash.
        row.reference = price ? ZarnFormat::number(*price, 2) : QStringLiteral("–");
        shown.push_back(std::move(row));
    }
    return shown;
}

// The flag is false on the first call and true afterwards, which lets the fade tell the initial
// selection from a later change. The explicit repaint is needed because the tint is not part of
// the model's rows.
void CostStructureTable::present(std::vector<CostStructureTableRow> rows, const QString& selectedId)
{
    m_model->setRows(std::move(rows));
    m_fade->select(selectedId, m_presented);
    m_presented = true;
    viewport()->update();
}

// Looks up by ZARNOVA-ID, so rows sharing an item get the same shade. A row number out of range
// gives 0 and never reaches the model.
double CostStructureTable::shade(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return 0.0;
    return m_fade->shade(m_model->at(row).zarnId);
}

const QString& CostStructureTable::selectedId() const
{
    return m_fade->selected();
}

// Half way through a fade the shade is 0.5, so the accent makes up 0.04 of the colour. At 0 the
// plain row colour is returned unmixed.
QColor CostStructureTable::background(int row) const
{
    const ZarnThemeTokens& t = zarn();
    const QColor base = (row % 2 == 1 ? t.surfaceAlt : t.surface).toQColor();
    const double amount = selectedOpacity * shade(row);
    return amount > 0 ? mixed(base, t.accent.toQColor(), amount) : base;
}

bool CostStructureTable::fading() const
{
    return m_fade->running();
}

// "calc.row.2.1" looks for the code "2.1". The comparison is exact and the first match from the
// top wins; a wrong prefix or an unknown code gives -1.
int CostStructureTable::rowOfKey(const QString& key) const
{
    static const QString prefix = QStringLiteral("calc.row.");
    if (!key.startsWith(prefix))
        return -1;
    const QString code = key.mid(prefix.size());
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->at(row).code == code)
            return row;
    return -1;
}

std::optional<QRect> CostStructureTable::hitRect(const QString& key) const
{
    const int row = rowOfKey(key);
    if (row < 0)
        return std::nullopt;
    return visualRect(m_model->index(row, 0));
}

// Emits the signal directly instead of simulating a mouse click. The source index is passed by
// value, so a receiver may replace the rows while handling it.
bool CostStructureTable::press(const QString& key)
{
    const int row = rowOfKey(key);
    if (row < 0)
        return false;
    scrollTo(m_model->index(row, 0));
    emit rowTapped(m_model->at(row).source);
    return true;
}
