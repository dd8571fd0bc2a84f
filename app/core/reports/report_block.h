#pragma once

#include "core/reports/pdf_fonts.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The faces and default text style of a document.
struct ReportTheme {
    PdfFace regular;
    PdfFace bold;
    PdfFace italic;
    PdfFace boldItalic;
    QColor color = QColor(0x17, 0x21, 0x2B);
    double size = 9;

    // The set's faces; bold text takes the semi-bold face when the set has one.
    static ReportTheme of(const PdfFontSet& set, double size = 9, const QColor& color = QColor(0x17, 0x21, 0x2B));
    const PdfFace& face(bool bold, bool italic) const;
};

enum class ReportAlign { left, center, right, justify };
enum class ReportCross { top, center, bottom };
enum class ReportFit { contain, cover };

// A text style; what is not set comes from the paragraph, then from the theme.
struct ReportTextStyle {
    std::optional<double> size;
    std::optional<QColor> color;
    bool bold = false;
    bool italic = false;
    // A face of its own instead of the theme's regular, bold or italic one.
    std::optional<PdfFace> face;
    double letterSpacing = 0;
    bool underline = false;
    bool strike = false;
};

struct ReportSpan {
    QString text;
    ReportTextStyle style;
};

struct ReportTextOptions {
    ReportAlign align = ReportAlign::left;
    // Extra points between lines.
    double lineSpacing = 0;
    // At most this many lines, the last one ending in an ellipsis; 0 for no limit.
    int maxLines = 0;
};

struct ReportBoxStyle {
    QColor fill;
    QColor border;
    double borderWidth = 0;
    double radius = 0;
    // A bar of this colour and width along the left edge, inside the corners.
    QColor stripe;
    double stripeWidth = 0;
    QMarginsF insets;
};

struct ReportImageOptions {
    // The frame; a missing side follows from the image's aspect (the available width when
    // neither is given).
    std::optional<double> width;
    std::optional<double> height;
    ReportFit fit = ReportFit::contain;
};

class QPainter;
class ReportNode;
struct ReportTable;
struct ReportRowItem;

// One element of a document's content. Cheap to copy: copies share the same immutable node.
class ReportBlock {
public:
    // The empty block: takes no space.
    ReportBlock();

    static ReportBlock text(const QString& text, const ReportTextStyle& style = {},
                            const ReportTextOptions& options = {});
    // Styled spans in one paragraph; base gives what a span leaves unset.
    static ReportBlock paragraph(const QList<ReportSpan>& spans, const ReportTextStyle& base = {},
                                 const ReportTextOptions& options = {});
    // Children one below the other, spacing between them; splits between children.
    static ReportBlock column(const QList<ReportBlock>& children, double spacing = 0);
    // Children side by side, aligned on the cross axis. Moves to the next page whole; split
    // between the children's lines only when taller than a page and aligned at the top.
    static ReportBlock row(const QList<ReportRowItem>& items, ReportCross cross = ReportCross::top, double spacing = 0);
    // Children side by side at their widths, wrapped into as many lines as needed; splits
    // between lines.
    static ReportBlock wrap(const QList<ReportRowItem>& items, double spacing = 0, double lineSpacing = 0);
    // Splits between rows; the header row repeats on each page the table spans. A row taller
    // than a page is split between the lines of its cells.
    static ReportBlock table(const ReportTable& table);
    // Moves to the next page whole; taller than a page, it is split between its child's lines,
    // each part framed as a box of its own.
    static ReportBlock box(const ReportBlock& child, const ReportBoxStyle& style);
    // Throws ZarnError when the bytes are no readable PNG or JPEG image. Only the header is read
    // here; the picture is decoded when it is painted (and save() throws when it cannot be).
    static ReportBlock image(const QByteArray& bytes, const ReportImageOptions& options = {});
    // Vertical space in a column (dropped at the top of a page), horizontal space in a row.
    static ReportBlock gap(double size);
    // Shapes of its own: a block of the given height filling its cell's width, never split;
    // `paint` draws into the rectangle, in points, with copies of what it needs (it may run on a
    // worker and more than once). A natural width counts where a row sizes its items.
    static ReportBlock canvas(double height, std::function<void(QPainter&, const QRectF&)> paint,
                              double naturalWidth = 0);
    static ReportBlock pageBreak();
    // Moves to the next page whole when it does not fit on this one.
    static ReportBlock keepTogether(const ReportBlock& child);
    // Stays on the page of the block after it, with at least that block's first line (a
    // heading, a label).
    static ReportBlock keepWithNext(const ReportBlock& child);

    // The block with space around it; the space above is dropped at the top of a page.
    ReportBlock padded(double left, double top, double right, double bottom) const;

    const ReportNode& node() const { return *m_node; }

private:
    explicit ReportBlock(std::shared_ptr<const ReportNode> node) : m_node(std::move(node)) {}
    std::shared_ptr<const ReportNode> m_node;
};

// A child of a row or wrap row with its width: the child's own width, a fixed width or a share
// of what fixed and own widths leave.
struct ReportRowItem {
    enum class Width { natural, fixed, flex };

    ReportBlock block;
    Width width = Width::natural;
    double value = 0;

    static ReportRowItem natural(const ReportBlock& block) { return {block, Width::natural, 0}; }
    static ReportRowItem fixed(double points, const ReportBlock& block) { return {block, Width::fixed, points}; }
    static ReportRowItem flex(double share, const ReportBlock& block) { return {block, Width::flex, share}; }
};

struct ReportTableColumn {
    // Fixed width in points when share is 0, else a share of the width the fixed columns leave.
    double width = 0;
    double share = 0;

    static ReportTableColumn fixed(double points) { return {points, 0}; }
    static ReportTableColumn flex(double share = 1) { return {0, share}; }
};

struct ReportTable {
    enum class Lines { grid, rows, none };

    QList<ReportTableColumn> columns;
    // No header row when empty.
    QList<ReportBlock> header;
    QList<QList<ReportBlock>> rows;
    QMarginsF insets{4, 3, 4, 3};
    QColor headerFill;
    // Fill of every second row (the second, fourth, …).
    QColor alternateFill;
    Lines lines = Lines::grid;
    QColor lineColor = QColor(0xD8, 0xE0, 0xE8);
    double lineWidth = 0.5;
    ReportCross cellAlign = ReportCross::top;
};
