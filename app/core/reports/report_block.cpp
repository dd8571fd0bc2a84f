/*
 * Turns report blocks into flows of slices that can be placed page by page. Each ReportBlock
 * factory wraps a node; for a given width, the node's layout returns slices with a height in
 * points, a paint closure and, where it can be divided, a split closure. Containers lay out their
 * children and combine the results through ReportLayout::joined and shifted. ReportLayout::cut
 * then fills one page and calls a slice's split where needed, which comes back to cut for the
 * nested flows through cutFlow. The closures hold copies or shared pointers of what they draw, so
 * slices can be painted after their blocks are gone.
 */
#include "core/reports/report_block.h"

#include "core/reports/report_layout_internal.h"
#include "core/reports/report_photo.h"
#include "core/util/zarn_error.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>

namespace {

// The flow cut to the available height, as two flows (ReportLayout::cut).
std::pair<ReportFlow, ReportFlow> cutFlow(const ReportFlow& flow, double available, double page, bool top);
// Anything but gaps and page breaks.
bool hasContent(const ReportFlow& flow);

// ---- text -------------------------------------------------------------------

struct TextNode final : ReportNode, std::enable_shared_from_this<TextNode> {
    // In reading order. What a run leaves unset comes from base, then from the theme; prepare
    // resolves this.
    QList<ReportSpan> spans;
    ReportTextStyle base;
    ReportTextOptions options;

    struct Laid {
        std::shared_ptr<QTextLayout> layout;
        int lines = 0;
        // Device pixels per point.
        double scale = 1;
        // The text laid out: the node's, or its elided cut.
        QString text;
    };

    // What a text's line slices paint from. A laid-out text with its formats and glyphs takes
    // kilobytes, and a long report holds every slice until its last page is written: the slices
    // keep only how to lay the text out again, on the first paint of one of its lines, and drop
    // the layout once each line was painted (a slice painted again lays it out anew).
    struct Lines {
        // Shared ownership: the runs and options are needed again on the first paint, when the
        // block that held the node may be gone.
        std::shared_ptr<const TextNode> node;
        // Kept for the later layout, so the device it points to must still exist when the lines
        // are painted.
        ReportLayoutContext context;
        double width = 0;
        // Already shortened where maxLines applied, so painting does not repeat the search for the
        // cut.
        QString text;
        int count = 0;
        // Guards layout and painted. It is held for the whole paint, since a second painter could
        // otherwise drop the layout while a line is being drawn.
        std::mutex mutex;
        std::shared_ptr<QTextLayout> layout;
        // Counts paint calls, not distinct lines. Painting one line repeatedly can therefore drop
        // the layout early, which costs only another layout on the next call.
        int painted = 0;

        // Draws one line with its top left corner at the given point, which is in points, while
        // the layout itself is in device pixels.
        void paint(QPainter& painter, QPointF at, int index)
        {
            const std::lock_guard lock(mutex);
            // Text, context and width are those of the first layout, so the lines come out the
            // same and the index still names the same line.
            if (!layout)
                layout = node->lay(node->prepare(context.theme), text, context, width).layout;
            const double scale = context.pixelsPerPoint();
            const QTextLine line = layout->lineAt(index);
            painter.save();
            // Move first, then scale: the position is in points and must not be scaled. At 144 dpi
            // the scale is 2, so the glyphs are drawn at half size from that position.
            painter.translate(at);
            painter.scale(1 / scale, 1 / scale);
            // Drawing adds the line's own position in the layout, and the negative offset cancels
            // it. A line at y = 28 would otherwise appear 28 pixels below its slice.
            line.draw(&painter, QPointF(0, -line.y()));
            painter.restore();
            if (++painted >= count) {
                layout.reset();
                painted = 0;
            }
        }
    };

    // The runs as one text with its formats; line breaks become forced breaks, and texts of
    // faces without Unicode pass through the Latin-1 fallback.
    struct Prepared {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        QFont font;
        bool unicode = true;
    };

    // Resolves each run's style against base and the theme and joins the runs into one string. The
    // resulting format ranges are ascending and adjoin each other: runs "Ab" and "cde" give start
    // 0 length 2 and start 2 length 3. lay relies on that order.
    Prepared prepare(const ReportTheme& theme) const
    {
        Prepared prepared;
        bool first = true;
        for (const ReportSpan& span : spans) {
            const ReportTextStyle& s = span.style;
            // The run's own face wins. The base face holds only while the run itself is neither
            // bold nor italic; a bold run in such a paragraph takes the theme's bold face instead.
            const PdfFace& face = s.face ? *s.face
                                  : base.face && !s.bold && !s.italic
                                      ? *base.face
                                      : theme.face(s.bold || base.bold, s.italic || base.italic);
            QFont font = face.font(s.size.value_or(base.size.value_or(theme.size)));
            // Zero counts as not set, so a run cannot switch off the letter spacing of its base.
            const double letterSpacing = s.letterSpacing != 0 ? s.letterSpacing : base.letterSpacing;
            if (letterSpacing != 0)
                font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
            QString text = span.text;
            // The pair \r\n is reduced first, or its \r would stay in the text. QTextLayout
            // handles a single paragraph, so a break inside it has to be a line separator.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QChar(u'\n'), QChar::LineSeparator);
            if (!face.unicode)
                text = PdfFonts::latin(text);
            // An empty run adds no range and does not decide the default font below.
            if (text.isEmpty())
                continue;
            QTextCharFormat format;
            format.setFont(font, QTextCharFormat::FontPropertiesAll);
            format.setForeground(s.color.value_or(base.color.value_or(theme.color)));
            format.setFontUnderline(s.underline || base.underline);
            format.setFontStrikeOut(s.strike || base.strike);
            prepared.formats.append({int(prepared.text.size()), int(text.size()), format});
            prepared.text += text;
            if (first)
                prepared.font = font;
            // One face without Unicode is enough to make elided write three dots instead of the
            // ellipsis character.
            prepared.unicode = prepared.unicode && face.unicode;
            first = false;
        }
        return prepared;
    }

    // Laid out in the device's pixels: the toolkit sets font sizes in whole pixels, so at a
    // point per pixel 9.5 pt would become 10.
    Laid lay(const Prepared& prepared, const QString& text, const ReportLayoutContext& context, double width) const
    {
        const double scale = context.pixelsPerPoint();
        auto layout = std::make_shared<QTextLayout>(text, prepared.font, context.device);
        QList<QTextLayout::FormatRange> formats;
        // The text may be a shortened cut, so ranges beyond its end are dropped and the one across
        // the end is trimmed. Stopping at the first range beyond the end works because they
        // ascend.
        for (QTextLayout::FormatRange range : prepared.formats) {
            if (range.start >= text.size())
                break;
            range.length = std::min<int>(range.length, int(text.size()) - range.start);
            formats.append(range);
        }
        // An ellipsis after a late cut can reach past the prepared text, where no range applies.
        // With 10 characters prepared, a cut at 8 plus three dots has 11, so the last range grows
        // by one.
        if (text.size() > prepared.text.size() && !formats.isEmpty())
            formats.last().length = int(text.size()) - formats.last().start;
        layout->setFormats(formats);
        Qt::Alignment alignment = Qt::AlignLeft;
        if (options.align == ReportAlign::center)
            alignment = Qt::AlignHCenter;
        else if (options.align == ReportAlign::right)
            alignment = Qt::AlignRight;
        else if (options.align == ReportAlign::justify)
            alignment = Qt::AlignJustify;
        QTextOption option(alignment);
        // Breaks between words where possible, and inside a word that is wider than the line on
        // its own.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        int lines = 0;
        double y = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Setting the width is what fills the line with text, so it has to come before the
            // height is read.
            line.setLineWidth(width * scale);
            line.setPosition(QPointF(0, y));
            y += line.height() + options.lineSpacing * scale;
            ++lines;
        }
        layout->endLayout();
        return {layout, lines, scale, text};
    }

    // The text cut so that it ends in an ellipsis on the last allowed line.
    Laid elided(const Prepared& prepared, const Laid& full, const ReportLayoutContext& context, double width) const
    {
        const QString ellipsis = prepared.unicode ? QStringLiteral("\u2026") : QStringLiteral("...");
        // Needs more lines than maxLines, and maxLines of at least 1; layout checks both before it
        // calls this. Otherwise the two line lookups here would go out of range.
        const QTextLine last = full.layout->lineAt(options.maxLines - 1);
        int low = last.textStart();
        // The cut lies between the start of the last allowed line and the start of the first one
        // dropped. With two lines allowed and lines starting at 0, 40 and 82, the search runs from
        // 40 to 82.
        int high = full.layout->lineAt(options.maxLines).textStart();
        std::optional<Laid> best;
        // Binary search for the longest cut that fits with its ellipsis, each attempt a full
        // layout. From 40 and 82 it tries 61, then goes on with 62 to 82 if that fits, or 40 to 60
        // if not.
        while (low <= high) {
            const int cut = (low + high) / 2;
            QString text = prepared.text.left(cut);
            // A trailing space would leave a hole before the ellipsis, and a trailing line
            // separator would push the ellipsis onto a line of its own.
            while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar::LineSeparator))
                text.chop(1);
            Laid attempt = lay(prepared, text + ellipsis, context, width);
            if (attempt.lines <= options.maxLines) {
                best = std::move(attempt);
                low = cut + 1;
            } else {
                high = cut - 1;
            }
        }
        // Where no attempt fits, the ellipsis alone is left.
        return best ? *best : lay(prepared, ellipsis, context, width);
    }

    double naturalWidth(const ReportLayoutContext& context) const override
    {
        const Prepared prepared = prepare(context.theme);
        if (prepared.text.isEmpty())
            return 0;
        // At a width of a million points practically only the forced breaks end a line, so the
        // widest line is the width the text wants.
        const Laid laid = lay(prepared, prepared.text, context, 1e6);
        double widest = 0;
        for (int i = 0; i < laid.lines; ++i)
            widest = std::max(widest, laid.layout->lineAt(i).naturalTextWidth() / laid.scale);
        // Rounded up to a hundredth of a point, 41.234 to 41.24. Rounding down could make the last
        // word wrap when the text is laid out at just this width.
        return std::ceil(widest * 100) / 100;
    }

    // Gives one slice per line, so a page can end between two lines. The layout made here serves
    // only to measure; it is released on return, and Lines makes it again for painting.
    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        const Prepared prepared = prepare(context.theme);
        // No slices at all for empty text, which lets a column or a padding around it leave out
        // its gaps too.
        if (prepared.text.isEmpty())
            return {};
        Laid laid = lay(prepared, prepared.text, context, width);
        // A maxLines of 0 means no limit.
        if (options.maxLines > 0 && laid.lines > options.maxLines)
            laid = elided(prepared, laid, context, width);
        auto lines = std::make_shared<Lines>();
        lines->node = shared_from_this();
        lines->context = context;
        lines->width = width;
        lines->text = laid.text;
        lines->count = laid.lines;
        ReportFlow flow;
        for (int i = 0; i < laid.lines; ++i) {
            const QTextLine line = laid.layout->lineAt(i);
            ReportSlice slice;
            // The spacing belongs to the line above it and is left out after the last. Three lines
            // of 12 pt with a spacing of 2 give slices of 14, 14 and 12.
            slice.height = line.height() / laid.scale + (i + 1 < laid.lines ? options.lineSpacing : 0);
            slice.paint = [lines, i](QPainter& painter, QPointF at) { lines->paint(painter, at, i); };
            flow.push_back(std::move(slice));
        }
        return flow;
    }
};

// ---- containers -------------------------------------------------------------

ReportSlice gapSlice(double size)
{
    ReportSlice slice;
    slice.height = size;
    // The mark lets cut drop this space at the top and bottom of a page instead of printing it
    // there.
    slice.gap = true;
    // Must be callable, even though it draws nothing: joined calls the paint of its parts without
    // a check, and an empty std::function would throw.
    slice.paint = [](QPainter&, QPointF) {};
    return slice;
}

// The node of a default-made block. It stands in for missing table cells and adds no slice to a
// flow.
struct EmptyNode final : ReportNode {
    double naturalWidth(const ReportLayoutContext&) const override { return 0; }
    ReportFlow layout(const ReportLayoutContext&, double) const override { return {}; }
};

// One size for both directions: the height of a slice in a column, the natural width in a row.
// gapSize lets rowSlice recognise it there.
struct GapNode final : ReportNode {
    double size = 0;
    double naturalWidth(const ReportLayoutContext&) const override { return size; }
    ReportFlow layout(const ReportLayoutContext&, double) const override { return {gapSlice(size)}; }
    std::optional<double> gapSize() const override { return size; }
};

// A fixed-height area drawn by a callback. It has no split, so cut moves it to the next page
// whole.
struct CanvasNode final : ReportNode {
    double height = 0;
    double preferredWidth = 0;
    std::function<void(QPainter&, const QRectF&)> draw;
    double naturalWidth(const ReportLayoutContext&) const override { return preferredWidth; }
    ReportFlow layout(const ReportLayoutContext&, double width) const override
    {
        ReportSlice slice;
        slice.height = height;
        slice.paint = [draw = draw, width, height = height](QPainter& painter, QPointF at) {
            painter.save();
            // Intersects with the clip already set, so drawing stays inside this area and inside
            // whatever clip surrounds it.
            painter.setClipRect(QRectF(at, QSizeF(width, height)), Qt::IntersectClip);
            if (draw)
                draw(painter, QRectF(at, QSizeF(width, height)));
            painter.restore();
        };
        return {std::move(slice)};
    }
};

// A slice without height that ends the page when cut reaches it. joined leaves it out, so a block
// painted as one whole takes no notice of it.
struct PageBreakNode final : ReportNode {
    double naturalWidth(const ReportLayoutContext&) const override { return 0; }
    ReportFlow layout(const ReportLayoutContext&, double) const override
    {
        ReportSlice slice;
        slice.pageBreak = true;
        slice.paint = [](QPainter&, QPointF) {};
        return {slice};
    }
};

struct ColumnNode final : ReportNode {
    QList<ReportBlock> children;
    double spacing = 0;

    double naturalWidth(const ReportLayoutContext& context) const override
    {
        double widest = 0;
        for (const ReportBlock& child : children)
            widest = std::max(widest, child.node().naturalWidth(context));
        return widest;
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        ReportFlow flow;
        for (const ReportBlock& child : children) {
            ReportFlow part = child.node().layout(context, width);
            // A child without slices is skipped before the spacing is added. With three children,
            // an empty one in the middle and a spacing of 6, there is one gap of 6, not two.
            if (part.empty())
                continue;
            if (!flow.empty() && spacing > 0)
                flow.push_back(gapSlice(spacing));
            std::move(part.begin(), part.end(), std::back_inserter(flow));
        }
        return flow;
    }
};

// Left and right space narrow the child's width, and the left one also shifts its slices. Top and
// bottom become gap slices of their own, so they disappear where they meet the edge of a page.
struct PaddedNode final : ReportNode {
    ReportBlock child;
    QMarginsF space;

    double naturalWidth(const ReportLayoutContext& context) const override
    {
        return child.node().naturalWidth(context) + space.left() + space.right();
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        ReportFlow inner = child.node().layout(context, std::max(0.0, width - space.left() - space.right()));
        // Space around nothing is dropped too, so an empty child leaves no hole.
        if (inner.empty())
            return {};
        ReportFlow flow;
        if (space.top() > 0)
            flow.push_back(gapSlice(space.top()));
        ReportFlow moved = ReportLayout::shifted(std::move(inner), space.left());
        std::move(moved.begin(), moved.end(), std::back_inserter(flow));
        if (space.bottom() > 0)
            flow.push_back(gapSlice(space.bottom()));
        return flow;
    }
};

// A child laid out as it is, with a rule on how its slices break.
struct BreakRuleNode : ReportNode {
    ReportBlock child;
    double naturalWidth(const ReportLayoutContext& context) const override
    {
        return child.node().naturalWidth(context);
    }
};

// Puts the child into the flow twice: first as one joined slice, then as its separate slices, with
// pieces saying how many of those follow. Three lines of 12 pt become a slice of 36 with pieces 3,
// then 12, 12 and 12. Code that walks a flow must take either the whole or its pieces; cut takes
// the whole if it fits on a page.
struct KeepTogetherNode final : BreakRuleNode {
    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        ReportFlow flow = child.node().layout(context, width);
        if (flow.empty())
            return {};
        ReportSlice whole = ReportLayout::joined(flow);
        whole.pieces = int(flow.size());
        ReportFlow result{std::move(whole)};
        std::move(flow.begin(), flow.end(), std::back_inserter(result));
        return result;
    }
};

struct KeepWithNextNode final : BreakRuleNode {
    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        ReportFlow flow = child.node().layout(context, width);
        for (ReportSlice& slice : flow) {
            // Gaps stay unmarked because keptHeight carries them along by itself, and a page break
            // ends such a chain anyway.
            if (!slice.gap && !slice.pageBreak)
                slice.keepWithNext = true;
        }
        return flow;
    }
};

// The widths of row items: fixed ones as given, natural ones as wide as they want within what
// is left, flex ones share the rest.
std::vector<double> itemWidths(const QList<ReportRowItem>& items, const ReportLayoutContext& context, double width,
                               double spacing)
{
    std::vector<double> widths(items.size(), 0);
    // The spacing between items is taken off first: four items at 5 pt use 15. The max covers an
    // empty list, where the size minus one would be negative.
    double used = spacing * std::max<qsizetype>(0, items.size() - 1);
    double shares = 0;
    // Fixed widths are summed in a pass of their own, so a natural item sees what is left even
    // when a fixed one comes after it. They are never reduced, even if they exceed the row's
    // width.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].width == ReportRowItem::Width::fixed) {
            widths[i] = items[i].value;
            used += widths[i];
        } else if (items[i].width == ReportRowItem::Width::flex) {
            shares += items[i].value;
        }
    }
    // Natural items are served in order, so later ones get less. With 200 pt, 80 of them fixed,
    // and two items wanting 90 and 70 without spacing, the widths are 90 and 30.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].width == ReportRowItem::Width::natural) {
            widths[i] = std::min(items[i].block.node().naturalWidth(context), std::max(0.0, width - used));
            used += widths[i];
        }
    }
    // What remains is divided by share: 90 pt at shares 1 and 2 become 30 and 60. With nothing
    // left, flex items get a width of 0.
    const double rest = std::max(0.0, width - used);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].width == ReportRowItem::Width::flex && shares > 0)
            widths[i] = rest * items[i].value / shares;
    }
    return widths;
}

// An item's offset from the row's left edge and its slices. The flow is kept unjoined because a
// split has to cut between those slices.
struct RowPart {
    double x = 0;
    ReportFlow flow;
};

// Items side by side, aligned on the cross axis. A row of top-aligned items that splits cuts
// each item at the same height; every part is a row of its own.
ReportSlice rowOf(const std::vector<RowPart>& parts, ReportCross cross, bool splits)
{
    struct Placed {
        double x;
        ReportSlice slice;
    };
    std::vector<Placed> placed;
    double height = 0;
    double lead = 0;
    bool divisible = false;
    for (const RowPart& part : parts) {
        ReportSlice slice = ReportLayout::joined(part.flow);
        height = std::max(height, slice.height);
        // The largest lead of the items, so that a part is opened only where the first slice of
        // each one has room.
        lead = std::max(lead, ReportLayout::lead(part.flow));
        divisible = divisible || part.flow.size() > 1;
        placed.push_back({part.x, std::move(slice)});
    }
    ReportSlice row;
    row.height = height;
    row.lead = lead;
    row.paint = [placed = std::move(placed), cross, height](QPainter& painter, QPointF at) {
        for (const Placed& item : placed) {
            // In a row of 40 pt, an item of 10 pt is moved down by 15 when centred and by 30 at
            // the bottom.
            const double free = height - item.slice.height;
            const double dy = cross == ReportCross::top ? 0 : cross == ReportCross::center ? free / 2 : free;
            item.slice.paint(painter, at + QPointF(item.x, dy));
        }
    };
    // Centred and bottom items depend on the height of the whole row, so only a top-aligned row is
    // cut. At least one item must have more than one slice, or there is no place to cut between.
    if (splits && divisible && cross == ReportCross::top) {
        row.split = [parts](double available, double page, bool top) -> std::optional<ReportSplit> {
            std::vector<RowPart> heads;
            std::vector<RowPart> rests;
            bool any = false;
            bool more = false;
            for (const RowPart& part : parts) {
                // The items are cut independently at the same height. For columns of ten and three
                // 12 pt lines with 60 pt available, the head has five and three lines, and the
                // rest has five lines beside an empty column.
                auto [head, rest] = cutFlow(part.flow, available, page, top);
                any = any || hasContent(head);
                more = more || hasContent(rest);
                heads.push_back({part.x, std::move(head)});
                // An item that is used up stays in the list with an empty flow, so the other
                // columns keep their x.
                rests.push_back({part.x, std::move(rest)});
            }
            // A head without content would only print an empty strip, so the cut is refused and
            // the caller decides where the row goes.
            if (!any)
                return std::nullopt;
            // Both parts are built as rows again: the head is as tall as its own tallest item, and
            // the rest can be split once more on the next page.
            ReportSplit result{rowOf(heads, ReportCross::top, true), std::nullopt};
            if (more)
                result.rest = rowOf(rests, ReportCross::top, true);
            return result;
        };
    }
    return row;
}

// One line of items side by side at the widths given.
ReportSlice rowSlice(const QList<ReportRowItem>& items, const std::vector<double>& widths,
                     const ReportLayoutContext& context, ReportCross cross, double spacing, bool splits)
{
    std::vector<RowPart> parts;
    double x = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A gap item only moves x on. Laid out like the others, a 20 pt gap between two 12 pt
        // labels would make the row 20 pt tall.
        if (!items[i].block.node().gapSize())
            parts.push_back({x, items[i].block.node().layout(context, widths[i])});
        x += widths[i] + spacing;
    }
    return rowOf(parts, cross, splits);
}

// Items on one line, always given as a single slice; page breaks inside it come from the split
// that rowOf adds.
struct RowNode final : ReportNode {
    QList<ReportRowItem> items;
    ReportCross cross = ReportCross::top;
    double spacing = 0;

    double naturalWidth(const ReportLayoutContext& context) const override
    {
        double sum = spacing * std::max<qsizetype>(0, items.size() - 1);
        for (const ReportRowItem& item : items)
            sum += item.width == ReportRowItem::Width::fixed ? item.value : item.block.node().naturalWidth(context);
        return sum;
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        if (items.isEmpty())
            return {};
        return {rowSlice(items, itemWidths(items, context, width, spacing), context, cross, spacing, true)};
    }
};

struct WrapNode final : ReportNode {
    QList<ReportRowItem> items;
    double spacing = 0;
    double lineSpacing = 0;

    // Clamped to the line, so an item that is too wide gets a line of its own at full width. Flex
    // items count as natural ones here, as a wrapped line has no rest to share.
    double itemWidth(const ReportRowItem& item, const ReportLayoutContext& context, double width) const
    {
        const double own =
            item.width == ReportRowItem::Width::fixed ? item.value : item.block.node().naturalWidth(context);
        return std::min(own, width);
    }

    double naturalWidth(const ReportLayoutContext& context) const override
    {
        double sum = spacing * std::max<qsizetype>(0, items.size() - 1);
        for (const ReportRowItem& item : items)
            sum += itemWidth(item, context, 1e6);
        return sum;
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        ReportFlow flow;
        QList<ReportRowItem> line;
        std::vector<double> widths;
        double used = 0;
        // Turns the collected items into one row slice. The lists may be cleared only after
        // rowSlice has read them, and the used width starts again at 0.
        const auto flush = [&] {
            if (line.isEmpty())
                return;
            if (!flow.empty() && lineSpacing > 0)
                flow.push_back(gapSlice(lineSpacing));
            // A line of photos or tiles stays whole.
            flow.push_back(rowSlice(line, widths, context, ReportCross::top, spacing, false));
            line.clear();
            widths.clear();
            used = 0;
        };
        for (const ReportRowItem& item : items) {
            const double w = itemWidth(item, context, width);
            // The 0.01 absorbs rounding in the sum: three items of 95 with a spacing of 7.5 fill
            // 300 exactly and must stay on one line. The first item is taken without the test, so
            // a line is never empty.
            if (!line.isEmpty() && used + spacing + w > width + 0.01)
                flush();
            used += (line.isEmpty() ? 0 : spacing) + w;
            line.append(item);
            widths.push_back(w);
        }
        flush();
        return flow;
    }
};

// ---- box ----------------------------------------------------------------------

struct BoxNode final : ReportNode {
    ReportBlock child;
    ReportBoxStyle style;

    double naturalWidth(const ReportLayoutContext& context) const override
    {
        return child.node().naturalWidth(context) + style.insets.left() + style.insets.right() + 2 * style.borderWidth +
               style.stripeWidth;
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        // The stripe takes room on the left only. With a border of 1, a stripe of 3 and insets of
        // 8, the content starts 12 pt from the left edge and ends 9 pt before the right one.
        const Frame frame{style, width, style.borderWidth + style.stripeWidth + style.insets.left(),
                          style.borderWidth + style.insets.top(), style.borderWidth + style.insets.bottom()};
        const double right = style.borderWidth + style.insets.right();
        // Also made for a child without slices, so an empty box still shows its frame.
        return {boxSlice(frame, child.node().layout(context, std::max(0.0, width - frame.left - right)))};
    }

    // What the parts of a split box share. top and bottom already include the border, and left the
    // stripe as well, so painting needs no further sums.
    struct Frame {
        ReportBoxStyle style;
        double width;
        double left;
        double top;
        double bottom;
    };

    // The box around the flow; one taller than a page is split between the flow's slices, each
    // part a box of its own.
    static ReportSlice boxSlice(const Frame& frame, const ReportFlow& flow)
    {
        ReportSlice inner = ReportLayout::joined(flow);
        ReportSlice box;
        // Has to be read here, before inner is moved into the closure below.
        box.height = inner.height + frame.top + frame.bottom;
        // A part is closed at the bottom as well, so both frame edges count besides the first
        // piece of content.
        box.lead = ReportLayout::lead(flow) + frame.top + frame.bottom;
        box.paint = [inner = std::move(inner), frame, height = box.height](QPainter& painter, QPointF at) {
            const ReportBoxStyle& style = frame.style;
            const QRectF outer(at, QSizeF(frame.width, height));
            QPainterPath outline;
            outline.addRoundedRect(outer, style.radius, style.radius);
            painter.save();
            painter.setPen(Qt::NoPen);
            if (style.fill.isValid())
                painter.fillPath(outline, style.fill);
            if (style.stripe.isValid() && style.stripeWidth > 0) {
                // Clipped to the rounded outline, or the stripe's square corners would stick out.
                // The restore after it lifts the clip before the border is drawn.
                painter.setClipPath(outline, Qt::IntersectClip);
                painter.fillRect(QRectF(outer.topLeft(), QSizeF(style.stripeWidth, height)), style.stripe);
            }
            painter.restore();
            painter.save();
            if (style.border.isValid() && style.borderWidth > 0) {
                // A pen draws half its width on each side of the path. For a border of 2 and a
                // radius of 6, the rectangle is inset by 1 and the radius is 5, which keeps the
                // line inside the box.
                const double half = style.borderWidth / 2;
                painter.setPen(QPen(style.border, style.borderWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), std::max(0.0, style.radius - half),
                                        std::max(0.0, style.radius - half));
            }
            painter.restore();
            inner.paint(painter, at + QPointF(frame.left, frame.top));
        };
        if (flow.size() > 1) {
            box.split = [frame, flow](double available, double page, bool top) -> std::optional<ReportSplit> {
                // Each part draws its own top and bottom, so their height comes off both the space
                // left and the full page. With 200 pt left and 20 pt of frame, 180 are for
                // content.
                const double frames = frame.top + frame.bottom;
                auto [head, rest] = cutFlow(flow, available - frames, page - frames, top);
                // Without content in the head the box would print an empty frame, so the split is
                // refused.
                if (!hasContent(head))
                    return std::nullopt;
                ReportSplit parts{boxSlice(frame, head), std::nullopt};
                if (hasContent(rest))
                    parts.rest = boxSlice(frame, rest);
                return parts;
            };
        }
        return box;
    }
};

// ---- image --------------------------------------------------------------------

// Holds the encoded picture and its pixel size: a report of thousands of photos and excerpts
// keeps only the picture it is painting decoded (the PDF writer embeds it on drawImage).
struct ImageNode final : ReportNode {
    QByteArray bytes;
    QSize pixels;
    ReportImageOptions options;
    // Decoded once for a picture on every page (a header's logo); shared with the slices, which
    // may outlive a header's block.
    struct Kept {
        std::mutex mutex;
        QImage image;
    };
    // Made with the node, but its image stays empty until the first paint of a slice laid out for
    // every page.
    std::shared_ptr<Kept> kept = std::make_shared<Kept>();

    // Decodes under the lock, so painters running side by side do not decode twice. The returned
    // QImage shares its pixels with the kept one.
    static QImage keptImage(Kept& kept, const QByteArray& bytes)
    {
        const std::lock_guard lock(kept.mutex);
        if (kept.image.isNull())
            kept.image = ReportPhoto::forDocument(bytes);
        return kept.image;
    }

    double aspect() const { return double(pixels.width()) / std::max(1, pixels.height()); }

    // The size on paper. With width and height given, the width is limited to the room there is
    // and the height stays. With a height alone, the width follows the aspect. Otherwise the
    // height follows: 1600 by 1200 pixels at a width of 240 give 180, and without options the
    // picture fills the available width.
    QSizeF frame(double width) const
    {
        if (options.width && options.height)
            return {std::min(*options.width, width), *options.height};
        if (options.height)
            return {std::min(*options.height * aspect(), width), *options.height};
        const double w = std::min(options.width.value_or(width), width);
        return {w, w / aspect()};
    }

    double naturalWidth(const ReportLayoutContext&) const override
    {
        if (options.width)
            return *options.width;
        if (options.height)
            return *options.height * aspect();
        // Without a given size, one pixel counts as one point.
        return pixels.width();
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        const QSizeF size = frame(width);
        ReportSlice slice;
        slice.height = size.height();
        // Null for a picture in the normal flow, which is then decoded on each paint and released
        // right after it.
        std::shared_ptr<Kept> keep = context.everyPage ? kept : nullptr;
        slice.paint = [bytes = bytes, keep, size, fit = options.fit](QPainter& painter, QPointF at) {
            const QImage image = keep ? keptImage(*keep, bytes) : ReportPhoto::forDocument(bytes);
            // Creating the block only checked the size; the picture is decoded here for the first
            // time. Code that paints slices must therefore expect this exception.
            if (image.isNull())
                throw ZarnError(unreadableImage());
            const QRectF box(at, size);
            const double sx = size.width() / image.width();
            const double sy = size.height() / image.height();
            // For a picture of 200 by 100 in a box of 100 by 100 the factors are 0.5 and 1. Cover
            // takes 1, fills the box and has 50 clipped on each side; the other case takes 0.5 and
            // leaves 25 free above and below.
            const double scale = fit == ReportFit::cover ? std::max(sx, sy) : std::min(sx, sy);
            const QSizeF drawn(image.width() * scale, image.height() * scale);
            const QRectF target(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
            painter.restore();
        };
        return {slice};
    }

    static QString unreadableImage()
    {
        return QStringLiteral("Ein Bild des Dokuments ist kein lesbares PNG- oder JPEG-Bild.");
    }
};

// ---- table --------------------------------------------------------------------

struct TableNode final : ReportNode {
    ReportTable table;

    // A column with a share ignores its own width. At 500 pt with one column of 80 and shares of 1
    // and 2, the widths are 80, 140 and 280.
    std::vector<double> columnWidths(double width) const
    {
        double fixed = 0;
        double shares = 0;
        for (const ReportTableColumn& column : table.columns) {
            fixed += column.share > 0 ? 0 : column.width;
            shares += column.share;
        }
        const double rest = std::max(0.0, width - fixed);
        std::vector<double> widths;
        for (const ReportTableColumn& column : table.columns)
            widths.push_back(column.share > 0 ? rest * column.share / shares : column.width);
        return widths;
    }

    // Counts the fixed columns only. A table made of share columns reports 0 and so gets no room
    // as a natural item of a row.
    double naturalWidth(const ReportLayoutContext&) const override
    {
        double sum = 0;
        for (const ReportTableColumn& column : table.columns)
            sum += column.share > 0 ? 0 : column.width;
        return sum;
    }

    // How the rows of the table look; rows keep a copy, so their parts are drawn alike.
    struct Look {
        std::vector<double> widths;
        QMarginsF insets;
        ReportTable::Lines lines;
        QColor lineColor;
        double lineWidth;
        ReportCross align;
    };

    ReportSlice rowSlice(const QList<ReportBlock>& cells, const std::vector<double>& widths,
                         const ReportLayoutContext& context, const QColor& fill) const
    {
        const QMarginsF insets = table.insets;
        std::vector<ReportFlow> laid;
        // Runs over the columns, not the cells: a row with too few cells is filled up with empty
        // ones, and surplus cells are not printed.
        for (size_t i = 0; i < widths.size(); ++i) {
            const ReportBlock cell = i < size_t(cells.size()) ? cells[qsizetype(i)] : ReportBlock();
            laid.push_back(cell.node().layout(context, std::max(0.0, widths[i] - insets.left() - insets.right())));
        }
        return rowOf(Look{widths, insets, table.lines, table.lineColor, table.lineWidth, table.cellAlign}, laid, fill);
    }

    // A row of cells; one taller than a page is cut at the same height in every cell, each part a
    // row of its own with its lines.
    static ReportSlice rowOf(const Look& look, const std::vector<ReportFlow>& cells, const QColor& fill)
    {
        std::vector<ReportSlice> laid;
        double content = 0;
        double lead = 0;
        bool divisible = false;
        for (const ReportFlow& cell : cells) {
            laid.push_back(ReportLayout::joined(cell));
            content = std::max(content, laid.back().height);
            lead = std::max(lead, ReportLayout::lead(cell));
            divisible = divisible || cell.size() > 1;
        }
        const QMarginsF insets = look.insets;
        ReportSlice row;
        row.height = content + insets.top() + insets.bottom();
        // The insets are part of each piece of a divided row, so they count in its least height
        // too.
        row.lead = lead + insets.top() + insets.bottom();
        row.paint = [laid = std::move(laid), look, fill, height = row.height, content](QPainter& painter, QPointF at) {
            const std::vector<double>& widths = look.widths;
            const QMarginsF& insets = look.insets;
            const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
            if (fill.isValid())
                painter.fillRect(QRectF(at, QSizeF(total, height)), fill);
            double x = at.x();
            for (size_t i = 0; i < laid.size(); ++i) {
                // Measured against the tallest cell without insets, as these are added for each
                // cell below.
                const double free = content - laid[i].height;
                const double dy = look.align == ReportCross::top      ? 0
                                  : look.align == ReportCross::center ? free / 2
                                                                      : free;
                laid[i].paint(painter, QPointF(x + insets.left(), at.y() + insets.top() + dy));
                x += widths[i];
            }
            // Has to come before the save, so that leaving early keeps save and restore in pairs.
            if (look.lines == ReportTable::Lines::none || look.lineWidth <= 0)
                return;
            painter.save();
            painter.setPen(QPen(look.lineColor, look.lineWidth, Qt::SolidLine, Qt::FlatCap));
            const double bottom = at.y() + height;
            painter.drawLine(QPointF(at.x(), bottom), QPointF(at.x() + total, bottom));
            if (look.lines == ReportTable::Lines::grid) {
                // Lies on the bottom line of the row above. The first row and a part that opens a
                // page have no such line, so the grid draws it for each row.
                painter.drawLine(at, QPointF(at.x() + total, at.y()));
                double edge = at.x();
                painter.drawLine(QPointF(edge, at.y()), QPointF(edge, bottom));
                for (const double w : widths) {
                    edge += w;
                    painter.drawLine(QPointF(edge, at.y()), QPointF(edge, bottom));
                }
            }
            painter.restore();
        };
        // Unlike a row of blocks, a table row is divided under any alignment: each part aligns its
        // cells anew within its own height.
        if (divisible) {
            row.split = [look, cells, fill](double available, double page, bool top) -> std::optional<ReportSplit> {
                const double frames = look.insets.top() + look.insets.bottom();
                std::vector<ReportFlow> heads;
                std::vector<ReportFlow> rests;
                bool any = false;
                bool more = false;
                for (const ReportFlow& cell : cells) {
                    auto [head, rest] = cutFlow(cell, available - frames, page - frames, top);
                    any = any || hasContent(head);
                    more = more || hasContent(rest);
                    heads.push_back(std::move(head));
                    rests.push_back(std::move(rest));
                }
                // With no content in the heads, only an empty strip with lines would be printed,
                // so the row is not divided here.
                if (!any)
                    return std::nullopt;
                ReportSplit parts{rowOf(look, heads, fill), std::nullopt};
                if (more)
                    parts.rest = rowOf(look, rests, fill);
                return parts;
            };
        }
        return row;
    }

    ReportFlow layout(const ReportLayoutContext& context, double width) const override
    {
        const std::vector<double> widths = columnWidths(width);
        ReportFlow flow;
        std::shared_ptr<const ReportSlice> header;
        if (!table.header.isEmpty()) {
            ReportSlice slice = rowSlice(table.header, widths, context, table.headerFill);
            // Keeps the header from standing alone at the foot of a page; a table without rows has
            // nothing to keep it with.
            slice.keepWithNext = !table.rows.isEmpty();
            // Copied after the mark is set and before the slice is moved away, so a repeated
            // header stays with its row as well. The rows share this one copy.
            header = std::make_shared<const ReportSlice>(slice);
            flow.push_back(std::move(slice));
        }
        for (qsizetype i = 0; i < table.rows.size(); ++i) {
            // The index starts at 0, so the second, fourth and further even rows get the alternate
            // fill. An invalid colour paints nothing.
            ReportSlice slice = rowSlice(table.rows[i], widths, context, i % 2 == 1 ? table.alternateFill : QColor());
            slice.header = header;
            flow.push_back(std::move(slice));
        }
        return flow;
    }
};

// TextNode depends on this: shared_from_this works only for an object that a shared_ptr already
// owns.
template <class Node> std::shared_ptr<Node> make()
{
    return std::make_shared<Node>();
}

} // namespace

// ---- layout helpers -------------------------------------------------------------

double ReportLayoutContext::pixelsPerPoint() const
{
    // A point is 1/72 inch, so 144 dpi give 2 pixels per point. Without a device, one pixel stands
    // for one point.
    return device ? device->logicalDpiY() / 72.0 : 1.0;
}

// Stacks a flow into one slice with the offset of each part. Only height and paint are set: split,
// header, lead and the keep rules do not carry over, and the caller adds those it needs.
ReportSlice ReportLayout::joined(const ReportFlow& flow)
{
    struct Part {
        double y;
        std::function<void(QPainter&, QPointF)> paint;
    };
    std::vector<Part> parts;
    double y = 0;
    for (size_t i = 0; i < flow.size(); ++i) {
        const ReportSlice& slice = flow[i];
        if (!slice.pageBreak) {
            parts.push_back({y, slice.paint});
            y += slice.height;
        }
        // A slice with pieces already contains the slices after it. With pieces at 3 the index
        // passes over three, which would otherwise be painted and counted a second time.
        i += size_t(slice.pieces);
    }
    ReportSlice result;
    result.height = y;
    result.paint = [parts = std::move(parts)](QPainter& painter, QPointF at) {
        for (const Part& part : parts)
            part.paint(painter, at + QPointF(0, part.y));
    };
    return result;
}

namespace {

// Wraps the paint and the split instead of changing them. The parts of a split are moved in the
// same way, so a rest that is divided again on a later page keeps its offset.
ReportSlice movedSlice(ReportSlice slice, double dx)
{
    slice.paint = [paint = std::move(slice.paint), dx](QPainter& painter, QPointF at) {
        paint(painter, at + QPointF(dx, 0));
    };
    if (slice.split) {
        slice.split = [split = std::move(slice.split), dx](double available, double page,
                                                           bool top) -> std::optional<ReportSplit> {
            std::optional<ReportSplit> parts = split(available, page, top);
            if (parts) {
                parts->head = movedSlice(std::move(parts->head), dx);
                if (parts->rest)
                    parts->rest = movedSlice(std::move(*parts->rest), dx);
            }
            return parts;
        };
    }
    return slice;
}

} // namespace

ReportFlow ReportLayout::shifted(ReportFlow flow, double dx)
{
    if (dx == 0)
        return flow;
    // Rows of a table point to one common header. The map keeps this so after the shift: 500 rows
    // get one moved header, not 500 copies.
    std::map<const ReportSlice*, std::shared_ptr<const ReportSlice>> headers;
    for (ReportSlice& slice : flow) {
        // Taken out first because movedSlice passes a header on unmoved; the shifted one is set
        // below.
        std::shared_ptr<const ReportSlice> header = std::move(slice.header);
        slice = movedSlice(std::move(slice), dx);
        if (header) {
            auto& moved = headers[header.get()];
            if (!moved)
                moved = std::make_shared<const ReportSlice>(movedSlice(*header, dx));
            slice.header = moved;
        }
    }
    return flow;
}

// Needs the same flow that was given to cut, since restBegin is an index into it. The slices made
// or carried over by the cut come first.
ReportFlow ReportFlowCut::rest(const ReportFlow& flow) const
{
    ReportFlow result = restPrefix;
    result.insert(result.end(), flow.begin() + qsizetype(std::min(restBegin, flow.size())), flow.end());
    return result;
}

namespace {

// The least height the slice at i needs where it opens a page's content.
double leadAt(const ReportFlow& flow, size_t i, double page)
{
    const ReportSlice& slice = flow[i];
    // A kept-together block needs its full height if it fits on a page; otherwise it will flow in
    // pieces and the first of them decides.
    if (slice.pieces > 0)
        return slice.height <= page || i + 1 >= flow.size() ? slice.height : leadAt(flow, i + 1, page);
    // Only a slice taller than a page is sure to be split, so only there is its lead enough.
    return slice.split && slice.height > page ? slice.lead : slice.height;
}

// The height from the slice at i through the first line of the block its keep-with-next chain
// ends at.
template <class At> double keptHeight(const At& at, size_t count, size_t i, double page)
{
    double need = 0;
    double gaps = 0;
    for (size_t j = i; j < count; ++j) {
        const ReportSlice& slice = at(j);
        // What follows a page break is on another page anyway, so the chain ends here.
        if (slice.pageBreak)
            break;
        if (slice.gap) {
            // Gaps are held back until content follows them, since a trailing one would not be
            // printed. A heading of 20, a gap of 6 and a row of 30 need 56.
            gaps += slice.height;
            continue;
        }
        need += gaps;
        gaps = 0;
        // The first slice without the mark ends the chain. It counts with its full height, or with
        // just its first piece if it is taller than a page.
        if (j > i && !slice.keepWithNext) {
            if (slice.pieces > 0)
                return need + (slice.height <= page || j + 1 >= count ? slice.height : at(j + 1).height);
            return need + (slice.split && slice.height > page ? slice.lead : slice.height);
        }
        if (!slice.keepWithNext)
            return need + slice.height;
        need += slice.height;
    }
    return need;
}

} // namespace

double ReportLayout::lead(const ReportFlow& flow)
{
    for (size_t i = 0; i < flow.size(); ++i) {
        // Gaps are passed over because they vanish at the top of a page. With a page of 1e9
        // practically nothing counts as too tall, so the result is the full height of the first
        // content slice.
        if (!flow[i].gap && !flow[i].pageBreak)
            return leadAt(flow, i, 1e9);
    }
    return 0;
}

// Fills one page from prefix and then from flow starting at begin. available is the height left,
// page that of a full page, and top says that nothing stands above yet. The result holds the
// slices to print and the start of the rest; its restPrefix and restBegin are the prefix and begin
// of the next call on the same flow.
ReportFlowCut ReportLayout::cut(const ReportFlow& prefix, const ReportFlow& flow, size_t begin, double available,
                                double page, bool top)
{
    const size_t count = prefix.size() + (flow.size() > begin ? flow.size() - begin : 0);
    // Makes both lists look like one. With two prefix slices and begin at 5, position 3 is
    // flow[6].
    const auto at = [&](size_t k) -> const ReportSlice& {
        return k < prefix.size() ? prefix[k] : flow[begin + k - prefix.size()];
    };
    ReportFlowCut result;
    double y = 0;
    // Nothing but a repeated header taken yet.
    bool empty = true;
    const auto place = [&](ReportSlice slice) {
        y += slice.height;
        // A repeated header leaves this true, so the row below it still counts as the top of the
        // page and can be split or placed there.
        empty = empty && slice.repeated;
        // The slices that followed a whole are not taken along, and a count left standing would
        // make joined skip the wrong ones.
        slice.pieces = 0;
        result.head.push_back(std::move(slice));
    };
    // The rest starts with these slices, then goes on at k.
    const auto stop = [&](size_t k, std::vector<ReportSlice> opening) {
        // A gap at the foot of the page has nothing to separate any more.
        while (!result.head.empty() && result.head.back().gap)
            result.head.pop_back();
        size_t next = k;
        // Gaps at the start of the next page go too, unless the remainder of a split slice comes
        // before them.
        while (opening.empty() && next < count && at(next).gap)
            ++next;
        // Unused prefix slices are carried over, as they are not in flow. With two in the prefix,
        // begin at 5 and a stop at 1, the second is carried and restBegin stays 5; a stop at 4
        // gives 7.
        for (; next < prefix.size(); ++next)
            opening.push_back(prefix[next]);
        result.restPrefix = std::move(opening);
        result.restBegin = begin + (next > prefix.size() ? next - prefix.size() : 0);
        // Moves the result out, so nothing may be placed after stop has been called.
        return std::move(result);
    };
    const auto withHeader = [](const ReportSlice& slice, std::vector<ReportSlice> opening) {
        // Puts the table's header above a row that opens the next page. Marked as repeated, it
        // does not count as content there.
        if (slice.header && !slice.repeated) {
            ReportSlice header = *slice.header;
            header.repeated = true;
            opening.insert(opening.begin(), std::move(header));
        }
        return opening;
    };
    for (size_t k = 0; k < count; ++k) {
        const ReportSlice& slice = at(k);
        const bool atTop = top && empty;
        if (slice.pageBreak) {
            // A break at the top is ignored, so one that follows a full page does not leave an
            // empty page behind.
            if (atTop)
                continue;
            result.pageBreak = true;
            return stop(k + 1, {});
        }
        if (slice.gap) {
            // A gap that does not fit is dropped, not moved on to the next page.
            if (!atTop && y + slice.height <= available)
                place(slice);
            continue;
        }
        if (slice.pieces > 0) {
            // Taller than a page: its parts flow like any others.
            if (slice.height > page)
                continue;
            if (!atTop && y + slice.height > available)
                return stop(k, withHeader(slice, {}));
            place(slice);
            // Steps over the pieces, which the whole has just printed; the loop's own step passes
            // the whole itself.
            k += size_t(slice.pieces);
            continue;
        }
        if (y + slice.height <= available) {
            // Moves the slice on if what it must stay with does not fit below it. At the top of a
            // page this is not tried, since the next page would offer no more room.
            if (slice.keepWithNext && !atTop && y + keptHeight(at, count, k, page) > available)
                return stop(k, withHeader(slice, {}));
            place(slice);
            continue;
        }
        // A slice that fits on a page of its own is moved rather than divided. With a page of 700
        // and 200 left, a row of 300 goes to the next page, while one of 900 is cut at 200.
        if (slice.split && (atTop || slice.height > page)) {
            if (std::optional<ReportSplit> parts = slice.split(available - y, page, atTop)) {
                place(std::move(parts->head));
                std::vector<ReportSlice> opening;
                if (parts->rest) {
                    // The split builds new slices that know neither the header nor the keep rule,
                    // so both are handed on; without the header, later pages of a long row would
                    // lack it.
                    parts->rest->header = slice.header;
                    parts->rest->keepWithNext = slice.keepWithNext;
                    opening.push_back(std::move(*parts->rest));
                    opening = withHeader(slice, std::move(opening));
                }
                return stop(k + 1, std::move(opening));
            }
        }
        // Moving it on would meet the same situation on the next page and never end, so it is
        // placed although it is too tall.
        if (atTop) {
            // Taller than the page and not to be split: cut by the footer.
            place(slice);
            continue;
        }
        return stop(k, withHeader(slice, {}));
    }
    // All slices are used: the rest is empty, and stop still removes gaps at the end of the head.
    return stop(count, {});
}

namespace {

// ---- splitting containers ------------------------------------------------------------

std::pair<ReportFlow, ReportFlow> cutFlow(const ReportFlow& flow, double available, double page, bool top)
{
    // Only the slices are passed on, not the pageBreak result: inside a box or a cell, a break
    // just ends the part.
    ReportFlowCut parts = ReportLayout::cut({}, flow, 0, available, page, top);
    ReportFlow rest = parts.rest(flow);
    return {std::move(parts.head), std::move(rest)};
}

bool hasContent(const ReportFlow& flow)
{
    // The splits test their heads and rests with this, because a part made only of gaps would
    // print as an empty frame.
    return std::any_of(flow.begin(), flow.end(),
                       [](const ReportSlice& slice) { return !slice.gap && !slice.pageBreak; });
}

} // namespace

// ---- theme and blocks -------------------------------------------------------------

ReportTheme ReportTheme::of(const PdfFontSet& set, double size, const QColor& color)
{
    // The semi-bold face serves as bold where the set has one. The values follow the order of the
    // theme's fields.
    return {set.regular, set.semiBold.value_or(set.bold), set.italic, set.boldItalic, color, size};
}

// Returns a reference into the theme, which must outlive its use.
const PdfFace& ReportTheme::face(bool isBold, bool isItalic) const
{
    if (isBold)
        return isItalic ? boldItalic : bold;
    return isItalic ? italic : regular;
}

ReportBlock::ReportBlock() : m_node(std::make_shared<EmptyNode>()) {}

ReportBlock ReportBlock::text(const QString& text, const ReportTextStyle& style, const ReportTextOptions& options)
{
    // The run gets no style of its own, so the style passed here applies as the base.
    return paragraph({ReportSpan{text, {}}}, style, options);
}

ReportBlock ReportBlock::paragraph(const QList<ReportSpan>& spans, const ReportTextStyle& base,
                                   const ReportTextOptions& options)
{
    auto node = make<TextNode>();
    node->spans = spans;
    node->base = base;
    node->options = options;
    return ReportBlock(node);
}

ReportBlock ReportBlock::column(const QList<ReportBlock>& children, double spacing)
{
    auto node = make<ColumnNode>();
    node->children = children;
    node->spacing = spacing;
    return ReportBlock(node);
}

ReportBlock ReportBlock::row(const QList<ReportRowItem>& items, ReportCross cross, double spacing)
{
    auto node = make<RowNode>();
    node->items = items;
    node->cross = cross;
    node->spacing = spacing;
    return ReportBlock(node);
}

ReportBlock ReportBlock::wrap(const QList<ReportRowItem>& items, double spacing, double lineSpacing)
{
    auto node = make<WrapNode>();
    node->items = items;
    node->spacing = spacing;
    node->lineSpacing = lineSpacing;
    return ReportBlock(node);
}

ReportBlock ReportBlock::table(const ReportTable& table)
{
    auto node = make<TableNode>();
    node->table = table;
    return ReportBlock(node);
}

ReportBlock ReportBlock::box(const ReportBlock& child, const ReportBoxStyle& style)
{
    auto node = make<BoxNode>();
    node->child = child;
    node->style = style;
    return ReportBlock(node);
}

ReportBlock ReportBlock::image(const QByteArray& bytes, const ReportImageOptions& options)
{
    // Layout works from the pixel size alone, so it is read up front. An unreadable picture fails
    // here, before a block exists, and not only while painting.
    const QSize pixels = ReportPhoto::documentSize(bytes);
    if (pixels.isEmpty())
        throw ZarnError(ImageNode::unreadableImage());
    auto node = make<ImageNode>();
    node->bytes = bytes;
    node->pixels = pixels;
    node->options = options;
    return ReportBlock(node);
}

ReportBlock ReportBlock::gap(double size)
{
    auto node = make<GapNode>();
    node->size = size;
    return ReportBlock(node);
}

ReportBlock ReportBlock::canvas(double height, std::function<void(QPainter&, const QRectF&)> paint, double naturalWidth)
{
    auto node = make<CanvasNode>();
    // A negative height would move the slices after it upwards, so it is raised to 0.
    node->height = std::max(0.0, height);
    node->preferredWidth = std::max(0.0, naturalWidth);
    node->draw = std::move(paint);
    return ReportBlock(node);
}

ReportBlock ReportBlock::pageBreak()
{
    return ReportBlock(make<PageBreakNode>());
}

ReportBlock ReportBlock::keepTogether(const ReportBlock& child)
{
    auto node = make<KeepTogetherNode>();
    node->child = child;
    return ReportBlock(node);
}

ReportBlock ReportBlock::keepWithNext(const ReportBlock& child)
{
    auto node = make<KeepWithNextNode>();
    node->child = child;
    return ReportBlock(node);
}

// Leaves this block as it is: the new one holds a copy that shares the same node.
ReportBlock ReportBlock::padded(double left, double top, double right, double bottom) const
{
    auto node = make<PaddedNode>();
    node->child = *this;
    node->space = QMarginsF(left, top, right, bottom);
    return ReportBlock(node);
}
