/*
 * Draws the cells and the heading row of a long list. The delegate and the header read the model's
 * roles, work out which ends of the row a cell touches and pass both to the static painters of
 * ZarnTableLook. Headings, cells, markers and the tooltip test take their box from one function,
 * contentRect, so they agree on where content starts and ends. Delegate and header each keep their
 * own copy of the theme fonts, which stays as it is until refreshFonts runs. Within a cell the
 * background comes first, then the marker, then the text, because each is painted over the one
 * before.
 */
#include "core/ui/zarn_table_delegate.h"

#include "core/theme/zarn_theme_context.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QIcon>
#include <QPaintEvent>
#include <QRawFont>
#include <QTableView>
#include <QToolTip>
#include <QtMath>
#include <algorithm>

// Builds the four fonts from the theme as it is now. The result is a plain copy that does not
// follow later theme changes, so whoever holds one has to fetch it again.
ZarnTableFonts ZarnTableFonts::current()
{
    ZarnTableFonts fonts;
    fonts.heading = zarnFont(9.5, 800);
    fonts.heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    fonts.text = zarnFont(zarnText().bodyMedium);
    // The strong and number fonts share the body size and differ only in weight, so mixed columns
    // keep one text height.
    fonts.strong = zarnFont(zarnText().bodyMedium.size, 700);
    fonts.number = zarnFont(zarnText().bodyMedium.size, 500);
    return fonts;
}

// ---- look --------------------------------------------------------------------------

namespace {

// Counts every column, hidden or not. With a single column both ends are true, so that cell
// carries the inset on both sides.
ZarnCellEdges edgesOf(int position, int count)
{
    return {position == 0, position == count - 1};
}

// The ends of the row among the columns a header shows: a hidden first or last column leaves the
// row's inset to its shown neighbour.
ZarnCellEdges shownEdgesOf(const QHeaderView* header, int logical)
{
    // First and last are visual positions, because a header can show its columns in another order
    // than the model's. With four columns and the first one hidden, first becomes 1 and last 3, so
    // the second column takes the left inset.
    int first = -1;
    int last = -1;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual))) {
            if (first < 0)
                first = visual;
            last = visual;
        }
    const int visual = header->visualIndex(logical);
    return {visual == first, visual == last};
}

// In a QTableView the edges follow the shown sections. Any other widget, or none, falls back to
// the model's plain column count.
ZarnCellEdges edgesIn(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (const auto* table = qobject_cast<const QTableView*>(option.widget))
        return shownEdgesOf(table->horizontalHeader(), index.column());
    return edgesOf(index.column(), index.model()->columnCount(index.parent()));
}

// The width of the widest digit of a font, 0 when the font has no digits of its own.
struct DigitFont {
    QRawFont raw;
    double width = 0.0;
};

// Measures a font's digits once and keeps the result under QFont::key(). The returned reference
// points into the hash, and a later insert may move its entries, so use it before the next call
// with another font.
const DigitFont& digitFont(const QFont& font)
{
    // Painting happens on the UI thread only; a theme has a handful of fonts.
    static QHash<QString, DigitFont> cache;
    const QString key = font.key();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    DigitFont digits;
    digits.raw = QRawFont::fromFont(font);
    if (digits.raw.isValid()) {
        const QList<quint32> glyphs = digits.raw.glyphIndexesForString(QStringLiteral("0123456789"));
        // Glyph 0 stands for a character the font lacks. Then the width stays 0, which drawTabular
        // reads as a sign to draw plain text.
        if (glyphs.size() == 10 && !glyphs.contains(0u))
            for (const QPointF& advance : digits.raw.advancesForGlyphIndexes(glyphs))
                digits.width = std::max(digits.width, advance.x());
    }
    return *cache.insert(key, digits);
}

void drawElided(QPainter& p, const QRectF& box, const QString& text, const QFont& font, bool right)
{
    p.setFont(font);
    // The text is cut with the same font it is drawn in; measuring with another would cut too
    // early or run past the box.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// Takes the row's inset and the gap after the content off a cell. A right-aligned cell 100 wide in
// the last column loses 12 + 22 = 34 on the right and keeps 66. The width turns negative when the
// cell is narrower than its gaps, so callers that draw text test for that, and sizeHint makes use
// of it.
QRectF ZarnTableLook::contentRect(const QRectF& cell, bool right, ZarnCellEdges edges)
{
    const double left = edges.first ? inset : 0.0;
    const double after = (right ? numberGap : textGap) + (edges.last ? inset : 0.0);
    return cell.adjusted(left, 0, -after, 0);
}

void ZarnTableLook::paintHeading(QPainter& p, const QRectF& cell, const QString& label, bool right, ZarnCellEdges edges,
                                 const ZarnTableFonts& fonts)
{
    const ZarnThemeTokens& t = zarn();
    p.fillRect(cell, t.surfaceAlt.toQColor());
    p.fillRect(QRectF(cell.left(), cell.bottom() - 1, cell.width(), 1), t.border.toQColor());
    // Fill and bottom line are already painted here, so a column too narrow for its label still
    // shows an unbroken heading band.
    const QRectF box = contentRect(cell, right, edges);
    if (box.width() <= 0)
        return;
    p.setPen(t.textMuted.toQColor());
    drawElided(p, box, label.toUpper(), fonts.heading, right);
}

// Selection wins over hover. With neither there is no fill and whatever lies beneath the cell
// stays visible; the bottom line is drawn in every case.
void ZarnTableLook::paintRowBackground(QPainter& p, const QRectF& cell, bool hovered, bool selected)
{
    const ZarnThemeTokens& t = zarn();
    if (selected)
        p.fillRect(cell, t.accentSoft.toQColor());
    else if (hovered)
        p.fillRect(cell, t.surfaceAlt.toQColor());
    p.fillRect(QRectF(cell.left(), cell.bottom() - 1, cell.width(), 1), t.border.toQColor());
}

// Draws the content only, so the row background has to be painted before it. Empty text draws
// nothing, not even an empty chip.
void ZarnTableLook::paintCell(QPainter& p, const QRectF& cell, ZarnCellKind kind, const QString& text, ZarnTone tone,
                              bool right, ZarnCellEdges edges, const ZarnTableFonts& fonts)
{
    const QRectF box = contentRect(cell, right, edges);
    if (box.width() <= 0 || text.isEmpty())
        return;
    switch (kind) {
    case ZarnCellKind::chip: {
        const QSizeF natural = ZarnStatusChip::naturalSize(text, true);
        // A chip keeps its natural width until the box is narrower: one of 80 in a box of 60 is
        // painted 60 wide. Its height stays natural and is centred in the row.
        const double width = std::min(natural.width(), box.width());
        const double left = right ? box.right() - width : box.left();
        const QRectF chip(left, box.center().y() - natural.height() / 2, width, natural.height());
        ZarnStatusChip::paint(p, chip, text, tone, true);
        return;
    }
    case ZarnCellKind::number:
        p.setPen(zarn().text.toQColor());
        drawTabular(p, box, text, fonts.number, right);
        return;
    case ZarnCellKind::text:
    case ZarnCellKind::strong:
        p.setPen(zarn().text.toQColor());
        drawElided(p, box, text, kind == ZarnCellKind::strong ? fonts.strong : fonts.text, right);
        return;
    }
}

// Places the icon by measuring the text that paintCell draws afterwards, so both need the same
// text, kind and edges.
void ZarnTableLook::paintMarker(QPainter& p, const QRectF& cell, const QIcon& icon, ZarnCellKind kind,
                                const QString& text, bool right, ZarnCellEdges edges, const ZarnTableFonts& fonts)
{
    const QRectF box = contentRect(cell, right, edges);
    const QFont& font = kind == ZarnCellKind::number   ? fonts.number
                        : kind == ZarnCellKind::strong ? fonts.strong
                                                       : fonts.text;
    const double textWidth = text.isEmpty() ? 0.0 : QFontMetricsF(font).horizontalAdvance(text) + textGap / 2;
    // Right-aligned: with the box ending at 100 and a text 30 wide, textWidth is 30 + 4 = 34 and
    // the icon starts at 100 - 34 - 16 = 50. It ends at 66, which leaves 4 before the text at 70.
    const double left = right ? box.right() - textWidth - markerSize : box.left();
    // A text wider than the box would push the icon out to the left, so its position stops at the
    // box's left edge.
    const QRectF place(std::max(left, box.left()), box.center().y() - markerSize / 2, markerSize, markerSize);
    icon.paint(&p, place.toAlignedRect(), Qt::AlignCenter);
}

// Lays out the glyphs by hand, one per character and without shaping. This only works when each
// UTF-16 unit has its own glyph, hence the comparison of sizes before anything is placed.
void ZarnTableLook::drawTabular(QPainter& p, const QRectF& box, const QString& text, const QFont& font, bool right)
{
    const DigitFont& digits = digitFont(font);
    const QList<quint32> glyphs = digits.width > 0 ? digits.raw.glyphIndexesForString(text) : QList<quint32>();
    if (glyphs.size() != text.size() || glyphs.contains(0u)) {
        drawElided(p, box, text, font, right);
        return;
    }
    const QList<QPointF> advances = digits.raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0.0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const double advance = advances[i].x();
        if (text[i].isDigit()) {
            // Each digit is centred in a slot of the widest digit's width. If that is 8 and a "1"
            // is 5 wide, the "1" moves 1.5 to the right and the next glyph starts 8 further on.
            // Other characters keep their own advance.
            positions.append(QPointF(x + (digits.width - advance) / 2, 0));
            x += digits.width;
        } else {
            positions.append(QPointF(x, 0));
            x += advance;
        }
    }
    // Only now is the full width known; glyphs placed by hand cannot be elided, so a text that is
    // too long goes back to drawElided.
    if (x > box.width()) {
        drawElided(p, box, text, font, right);
        return;
    }
    QGlyphRun run;
    run.setRawFont(digits.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // Centres ascent and descent around the middle of the box. With the centre at 20, ascent 11
    // and descent 3 the baseline is 20 + 4 = 24, and the line reaches from 13 to 27.
    const double baseline = box.center().y() + (digits.raw.ascent() - digits.raw.descent()) / 2;
    p.drawGlyphRun(QPointF(right ? box.right() - x : box.left(), baseline), run);
}

// ---- delegate ----------------------------------------------------------------------

ZarnTableDelegate::ZarnTableDelegate(QObject* parent) : QStyledItemDelegate(parent), m_fonts(ZarnTableFonts::current())
{
}

// Paints the whole cell without calling the base class, so no style background or focus frame
// appears. The hover test compares rows only, which is why every cell of the hovered row gets the
// fill.
void ZarnTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRectF cell(option.rect);
    const ZarnCellEdges edges = edgesIn(option, index);
    // A model without these roles returns an invalid variant, which toInt() reads as 0, so the
    // enumerators with value 0 act as the defaults.
    const auto kind = static_cast<ZarnCellKind>(index.data(zarnRole(ZarnCellRole::kind)).toInt());
    const auto tone = static_cast<ZarnTone>(index.data(zarnRole(ZarnCellRole::tone)).toInt());
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    painter->save();
    ZarnTableLook::paintRowBackground(*painter, cell, index.row() == m_hovered,
                                      option.state.testFlag(QStyle::State_Selected));
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant marker = index.data(Qt::DecorationRole);
    QRectF textCell = cell;
    if (marker.userType() == QMetaType::QIcon) {
        ZarnTableLook::paintMarker(*painter, cell, marker.value<QIcon>(), kind, text, right, edges, m_fonts);
        // A left-aligned text moves behind its marker.
        if (!right)
            textCell.adjust(ZarnTableLook::markerSize + ZarnTableLook::textGap / 2, 0, 0, 0);
    }
    ZarnTableLook::paintCell(*painter, textCell, kind, text, tone, right, edges, m_fonts);
    painter->restore();
}

QSize ZarnTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const ZarnCellEdges edges = edgesOf(index.column(), index.model()->columnCount(index.parent()));
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    // An empty cell gives a box whose negative width is the sum of inset and gaps, and subtracting
    // it adds them to the text. A first-column text 50 wide has a box of -30 and so asks for 80.
    const QRectF box = ZarnTableLook::contentRect(QRectF(0, 0, 0, 0), right, edges);
    return {qCeil(QFontMetricsF(m_fonts.text).horizontalAdvance(text) - box.width()), qRound(ZarnTableLook::rowHeight)};
}

bool ZarnTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // Only tooltip requests over a real cell are handled here; other help events and empty areas
    // keep Qt's behaviour.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (index.data(Qt::DecorationRole).userType() == QMetaType::QIcon) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const ZarnCellEdges edges = edgesIn(option, index);
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    const QRectF box = ZarnTableLook::contentRect(QRectF(option.rect), right, edges);
    // Compares the text with the same content box that paint uses, so inset and gaps count as
    // space the text cannot have. When it fits, hideText removes a tip left from a neighbouring
    // cell.
    if (QFontMetricsF(m_fonts.text).horizontalAdvance(text) > box.width())
        QToolTip::showText(event->globalPos(), text, view);
    else
        QToolTip::hideText();
    return true;
}

// ---- header ------------------------------------------------------------------------

ZarnTableHeader::ZarnTableHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_fonts(ZarnTableFonts::current())
{
    setSectionsClickable(false);
    setHighlightSections(false);
    // Fixed only stops the user from dragging sections; resizeSection calls from code still work,
    // and ZarnTableView sets the widths that way.
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedHeight(qRound(ZarnTableLook::headingHeight));
}

QSize ZarnTableHeader::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), qRound(ZarnTableLook::headingHeight)};
}

void ZarnTableHeader::paintEvent(QPaintEvent* event)
{
    // Sections and the area after them in one fill, without the style's header frames.
    QPainter p(viewport());
    ZarnTableLook::paintHeading(p, QRectF(viewport()->rect()), QString(), false, {}, m_fonts);
    // Without a model the band alone is painted; paintSection uses model() without a test of its
    // own.
    if (!model())
        return;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const QRect rect(sectionViewportPosition(logical), 0, sectionSize(logical), viewport()->height());
        // Sections outside the area to repaint are skipped, so scrolling or a partial update does
        // not draw every label again.
        if (rect.intersects(event->rect()))
            paintSection(&p, rect, logical);
    }
}

void ZarnTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QString label = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const bool right = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    painter->save();
    ZarnTableLook::paintHeading(*painter, QRectF(rect), label, right, shownEdgesOf(this, logicalIndex), m_fonts);
    painter->restore();
}
