#pragma once

// Inside the document writer: blocks lay themselves out into slices, the pieces that a page
// break may fall between.
#include "core/reports/report_block.h"

#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

struct ReportLayoutContext {
    ReportTheme theme;
    // Text is measured on the device it is painted on, in its pixels; everything else is laid
    // out and painted in points.
    QPaintDevice* device = nullptr;
    // Laid out for every page (headers, footers): pictures stay decoded between pages, so the
    // PDF writer embeds each once.
    bool everyPage = false;

    // The device's pixels per point.
    double pixelsPerPoint() const;
};

struct ReportSplit;

struct ReportSlice {
    double height = 0;
    // Paints the slice with its top-left corner at the point.
    std::function<void(QPainter&, QPointF)> paint;
    // Space that is dropped at the top of a page and where it does not fit.
    bool gap = false;
    bool pageBreak = false;
    // Goes to the next page with the slice after it (a table's header row).
    bool keepWithNext = false;
    // Painted above the slice when the slice opens a page (a table's header row).
    std::shared_ptr<const ReportSlice> header;
    // A kept-together block: this slice is the whole, the next pieces slices are its parts,
    // taken instead where the whole is taller than a page.
    int pieces = 0;
    // A header painted again at the top of a page: the page counts as empty below it.
    bool repeated = false;
    // Cuts a slice that moves whole to the next page where it fits there (a box, a row, a table
    // row) but is taller than a page: the part that fills the available height and the rest,
    // given the height of an empty page and whether the space starts at a page's top. Nothing
    // when no part fits. Unset for slices that never split.
    std::function<std::optional<ReportSplit>(double available, double page, bool top)> split;
    // The least height a split leaves on its first page: the first line with its frame.
    double lead = 0;
};

struct ReportSplit {
    ReportSlice head;
    std::optional<ReportSlice> rest;
};

using ReportFlow = std::vector<ReportSlice>;

// Slices that fill one page (or the part of a box on it) and where the flow goes on.
struct ReportFlowCut {
    ReportFlow head;
    // The slices that open the next page (a repeated header, the rest of a split slice) before
    // the flow goes on at restBegin.
    ReportFlow restPrefix;
    size_t restBegin = 0;
    // The head ended at a page break.
    bool pageBreak = false;

    // restPrefix and the flow from restBegin as one flow.
    ReportFlow rest(const ReportFlow& flow) const;
};

class ReportNode {
public:
    virtual ~ReportNode() = default;
    // The width the block takes when nothing limits it.
    virtual double naturalWidth(const ReportLayoutContext& context) const = 0;
    virtual ReportFlow layout(const ReportLayoutContext& context, double width) const = 0;
    // The space of a gap block, which a row takes as width only.
    virtual std::optional<double> gapSize() const { return std::nullopt; }
};

namespace ReportLayout {

// The flow as one slice that never splits: page breaks and repeated headers inside are dropped.
ReportSlice joined(const ReportFlow& flow);
// The flow moved right by dx (repeated headers and split parts with it).
ReportFlow shifted(ReportFlow flow, double dx);
// Fills the available height with the prefix and then the flow from begin: slices in order, gaps
// dropped where they do not fit and at the top of a page, page breaks ending the head, a slice
// kept with the next moving with the first line of that one, a kept-together block or a slice
// that splits moving whole to the next page unless it is taller than a page (then it is split
// here), a table row opening the next page after its header. At the top of a page something is
// always taken, what does not fit at all is placed and cut by the page.
ReportFlowCut cut(const ReportFlow& prefix, const ReportFlow& flow, size_t begin, double available, double page,
                  bool top);
// The least height the flow's first block needs on a page (see ReportSlice::lead).
double lead(const ReportFlow& flow);

} // namespace ReportLayout
