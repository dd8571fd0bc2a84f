#pragma once

// Inside the document writer: blocks lay themselves out into slices, the pieces that a page
// break may fall between.
#include "core/reports/report_block.h"

#include <QPointF>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

struct ReportLayoutContext {
    ReportTheme theme;
    // Text is measured on the device it is painted on (72 dots per inch).
    QPaintDevice* device = nullptr;
};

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
};

using ReportFlow = std::vector<ReportSlice>;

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
// The flow moved right by dx (repeated headers with it).
ReportFlow shifted(ReportFlow flow, double dx);

} // namespace ReportLayout
