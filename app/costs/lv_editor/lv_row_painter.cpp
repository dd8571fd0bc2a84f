/*
 * Draws one row of the grid and reports which parts of it react to the mouse. Both tasks start
 * from layOut(), which turns the row's rectangle, data and column spans into boxes, so the areas
 * that react are the areas that are drawn. A heading and a position share the columns but use them
 * differently: a heading has a chevron and carries its chip in the text column, a position has its
 * chip in the kind column and may show marks at the right of its text. key() and splitKey()
 * convert between a part with a row id and a single string. Nothing is kept between calls.
 */
#include "costs/lv_editor/lv_row_painter.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QFontMetricsF>
#include <algorithm>

namespace {

// These are indexes into the column spans and into columnNames(), so all three must keep the same
// order. The first three columns are addressed directly as 0, 1 and 2.
constexpr int quantityColumn = 3;
constexpr int unitColumn = 4;
constexpr int priceColumn = 5;
constexpr int totalColumn = 6;
constexpr double chevronSize = 18.0;
constexpr double chevronGap = 2.0;
constexpr double chipHeight = 18.0;
constexpr double chipPad = 5.0;
constexpr double chipGap = 8.0;
constexpr double markSize = 16.0;
constexpr double markGap = 4.0;
constexpr double barWidth = 3.0;

bool rightAligned(int column)
{
    return column == quantityColumn || column == priceColumn || column == totalColumn;
}

// Boxes that a row does not use stay null rectangles. They are of no use to a caller, so drawing
// and hit regions test the same conditions as layOut().
struct RowLayout {
    std::array<QRectF, lvColumnCount> cells;
    std::array<QRectF, lvColumnCount> contents;
    QRectF chevron, oz, chip, text, takeoff, longText;
};

// Works out all the boxes of a row without drawing. Spans are relative to the row's left edge, and
// the result is in the same coordinates as rect.
RowLayout layOut(const QRectF& rect, const LvGridRow& row, const LvRowStyle& style)
{
    RowLayout l;
    for (int c = 0; c < lvColumnCount; ++c) {
        const LvRowColumns::Span& span = style.columns.spans[size_t(c)];
        l.cells[size_t(c)] = QRectF(rect.left() + span.x, rect.top(), span.width, rect.height());
        // The content box is the cell without its padding; the look is told which cells are the
        // first and last of the row.
        l.contents[size_t(c)] =
            ZarnTableLook::contentRect(l.cells[size_t(c)], rightAligned(c), {c == 0, c == lvColumnCount - 1});
    }
    const double middle = rect.center().y();
    const QRectF& ozBox = l.contents[0];
    const double ozLeft = ozBox.left() + row.level * LvRowPainter::levelIndent;
    if (row.heading)
        l.chevron = QRectF(ozLeft, middle - chevronSize / 2, chevronSize, chevronSize);
    // The chevron's 20 pixels are left free in positions too, so that texts of the same level line
    // up whether or not a chevron is drawn.
    const double ozText = ozLeft + chevronSize + chevronGap;
    // Deep indentation in a narrow column would give a negative width; it becomes 0, and
    // drawText() then draws nothing.
    l.oz = QRectF(ozText, rect.top(), std::max(0.0, ozBox.right() - ozText), rect.height());

    const QRectF& textBox = l.contents[2];
    // A position's text starts one step further in than a heading's of the same level.
    double textLeft = textBox.left() + (row.level + (row.heading ? 0 : 1)) * LvRowPainter::levelIndent;
    const double chipWidth = QFontMetricsF(style.fonts.strong).horizontalAdvance(row.badge) + 2 * chipPad;
    if (row.heading) {
        l.chip = QRectF(textLeft, middle - chipHeight / 2, chipWidth, chipHeight);
        // The heading's text begins 8 pixels after its chip, so a longer badge moves it to the
        // right.
        textLeft = l.chip.right() + chipGap;
    } else if (!row.badge.isEmpty()) {
        const QRectF& kindBox = l.contents[1];
        // The chip is at least as wide as it is high and at most as wide as the column. A badge 6
        // wide gives 6 + 10 = 16, raised to 18; one 50 wide gives 60, cut to 40 in a column of 40.
        const double width = std::min(std::max(chipWidth, chipHeight), kindBox.width());
        l.chip = QRectF(kindBox.left() + (kindBox.width() - width) / 2, middle - chipHeight / 2, width, chipHeight);
    }
    double textRight = textBox.right();
    // Places a mark at the right end of the space that is left and shrinks that space. A mark that
    // is not shown takes no room.
    const auto mark = [&](bool shown, QRectF* box) {
        if (!shown)
            return;
        *box = QRectF(textRight - markSize, middle - markSize / 2, markSize, markSize);
        textRight = box->left() - markGap;
    };
    // The long text mark comes first and so stands outermost. With the text box ending at 300 it
    // covers 284 to 300, the takeoff mark 264 to 280, and the text must end at 260.
    mark(row.longText, &l.longText);
    mark(row.takeoffLines > 0, &l.takeoff);
    l.text = QRectF(textLeft, rect.top(), std::max(0.0, textRight - textLeft), rect.height());
    return l;
}

void drawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              bool right = false)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    p.setFont(font);
    p.setPen(color);
    // Text that does not fit ends in an ellipsis instead of running into the next box.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// Unlike drawText(), this does not shorten the text, since a number with its end cut off could be
// misread.
void drawNumber(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    p.setPen(color);
    ZarnTableLook::drawTabular(p, box, text, font, true);
}

void drawIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color)
{
    const int size = qRound(box.width());
    // The pixmap is requested for the device's pixel ratio to stay sharp on scaled screens; a
    // painter without a device counts as 1.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.drawPixmap(box.topLeft(), ZarnIcons::cached(name, size, color, ratio));
}

void drawChip(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& fill,
              const QColor& ink)
{
    // A fully transparent fill means a chip without a shape, so only its text is drawn.
    if (fill.alpha() > 0) {
        // Stays switched on for the rest of the row, until paint() restores the painter.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 4, 4);
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

const QStringList& LvRowPainter::columnNames()
{
    static const QStringList names = {
        QStringLiteral("position_no"),      QStringLiteral("position_kind"), QStringLiteral("short_text"),
        QStringLiteral("quantity"),         QStringLiteral("unit"),          QStringLiteral("calculation_unit_price"),
        QStringLiteral("calculation_total")};
    return names;
}

QString LvRowPainter::key(const QString& part, const QString& id)
{
    return QStringLiteral("lv.") + part + QLatin1Char('.') + id;
}

// Reverses key(). "lv.row.a.b" gives the part "row" and the id "a.b", since the first dot ends the
// part and an id may contain dots. "lv.cell.quantity.42" gives "cell.quantity" and "42", because
// the search starts after "cell.". On failure both outputs are left untouched.
bool LvRowPainter::splitKey(const QString& key, QString* part, QString* id)
{
    static const QString prefix = QStringLiteral("lv.");
    static const QString cell = QStringLiteral("cell.");
    if (!key.startsWith(prefix))
        return false;
    const QString rest = key.mid(prefix.size());
    // A cell's part holds the column's name: "cell.<column>".
    const qsizetype dot = rest.indexOf(QLatin1Char('.'), rest.startsWith(cell) ? cell.size() : 0);
    // Refuses a key without a second dot, with an empty part or with an empty id.
    if (dot <= 0 || dot + 1 >= rest.size())
        return false;
    *part = rest.left(dot);
    *id = rest.mid(dot + 1);
    return true;
}

// Regions overlap and run from large to small: the row, its cells, then the chevron or the marks.
// A search for the innermost part at a point has to prefer the later ones.
QList<LvRowRegion> LvRowPainter::hitRegions(const QRectF& rect, const LvGridRow& row, const LvRowStyle& style)
{
    const RowLayout l = layOut(rect, row, style);
    QList<LvRowRegion> regions;
    regions.append({QStringLiteral("row"), rect, {}});
    for (int c = 0; c < lvColumnCount; ++c) {
        QString tip;
        if (c == totalColumn && !row.counts)
            tip = QStringLiteral("Zählt nicht in die Summe");
        regions.append({QStringLiteral("cell.") + columnNames()[c], l.cells[size_t(c)], tip});
    }
    if (row.heading) {
        regions.append({QStringLiteral("chevron"), l.chevron,
                        row.collapsed ? QStringLiteral("Aufklappen") : QStringLiteral("Zuklappen")});
        // Kind, takeoff and long text regions belong to positions only, in line with paint().
        return regions;
    }
    regions.append({QStringLiteral("kind"), l.cells[1], row.kindTip});
    if (row.takeoffLines > 0)
        regions.append({QStringLiteral("takeoff"), l.takeoff,
                        QStringLiteral("Menge aus Mengenermittlung (%1 Zeilen)").arg(row.takeoffLines)});
    if (row.longText)
        regions.append({QStringLiteral("longtext"), l.longText, QStringLiteral("Langtext vorhanden")});
    return regions;
}

// Paints from back to front: heading or stripe colour, then hover and selection, the selection bar
// and finally the contents. The painter's state is saved first and restored on both ways out.
void LvRowPainter::paint(QPainter& p, const QRectF& rect, const LvGridRow& row, const LvRowStyle& style,
                         LvRowFlags flags)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnTableFonts& f = style.fonts;
    const RowLayout l = layOut(rect, row, style);
    const QColor text = t.text.toQColor();
    const QColor muted = t.textMuted.toQColor();
    p.save();
    // Top headings get the full colour, deeper ones 55 percent of it. Stripes are fainter still
    // and do not apply to headings.
    if (row.heading)
        p.fillRect(rect, t.surfaceAlt.withAlpha(row.level == 0 ? 1.0 : 0.55).toQColor());
    else if (flags.striped)
        p.fillRect(rect, t.surfaceAlt.withAlpha(0.35).toQColor());
    ZarnTableLook::paintRowBackground(p, rect, flags.hovered, flags.selected);
    if (flags.selected)
        p.fillRect(QRectF(rect.left(), rect.top(), barWidth, rect.height()), t.accent.toQColor());

    // A heading shows a total but no quantity, unit or price, and returns early after restoring
    // the painter.
    if (row.heading) {
        drawIcon(p, l.chevron, row.collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), muted);
        drawText(p, l.oz, row.oz, f.strong, text);
        drawChip(p, l.chip, row.badge, f.strong, t.accentSoft.toQColor(), t.accent.toQColor());
        drawText(p, l.text, row.shortText, f.strong, text);
        drawNumber(p, l.contents[totalColumn], row.total, f.strong, text);
        p.restore();
        return;
    }
    drawText(p, l.oz, row.oz, f.text, text);
    // A normal kind is plain muted text without a shape; another kind gets a filled chip so that
    // it stands out.
    if (!row.badge.isEmpty())
        drawChip(p, l.chip, row.badge, f.strong, row.normalKind ? QColor(Qt::transparent) : t.surfaceAlt.toQColor(),
                 row.normalKind ? muted : text);
    drawText(p, l.text, row.shortText, f.text, text);
    // Must test the same condition as layOut(), which otherwise leaves this box null.
    if (row.takeoffLines > 0)
        drawIcon(p, l.takeoff, QStringLiteral("functions"), muted);
    if (row.longText)
        drawIcon(p, l.longText, QStringLiteral("notes"), muted);
    drawNumber(p, l.contents[quantityColumn], row.quantity, f.number, text);
    drawText(p, l.contents[unitColumn], row.unit, f.text, text);
    drawNumber(p, l.contents[priceColumn], row.price, f.number, text);
    // A total that does not count towards the sum is muted; hitRegions() gives the reason as a tip
    // on the same cell.
    drawNumber(p, l.contents[totalColumn], row.total, f.number, row.counts ? text : muted);
    p.restore();
}
