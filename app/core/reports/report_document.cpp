/*
 * Turns sections of report blocks into the bytes of a PDF. save() lays out each section's content
 * once into a flow, cuts the flows into pages until the page count used by headers and footers
 * agrees with the result, then paints page by page into a temporary file and reads it back.
 * Positions are in points from the page's top left corner. The layout contexts point at the
 * writer, so it is created and given its resolution before anything is measured.
 */
#include "core/reports/report_document.h"

#include "core/reports/pdf_info.h"
#include "core/reports/report_layout_internal.h"
#include "core/util/zarn_error.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace {

const QString creator = QStringLiteral("ZARNOVA");

// A slice with its offset below the page's header, not below the top of the sheet.
struct Placed {
    ReportSlice slice;
    double y;
};

struct Page {
    int section = 0;
    std::vector<Placed> slices;
};

// A section with its content laid out. The height is what the margins leave and still includes the
// header and footer. The pointer refers into m_sections, which stays unchanged while save() runs.
struct LaidSection {
    const ReportSection* section;
    double width;
    double height;
    ReportFlow flow;
};

// Builds and lays out the header or footer anew for each call, because its height may depend on
// the page number and count. Without a builder it takes no height.
double builtHeight(const ReportPageBuilder& builder, const ReportLayoutContext& context, double width, int page,
                   int count)
{
    return builder ? ReportLayout::joined(builder(page, count).node().layout(context, width)).height : 0;
}

// With 762 points between the margins, a header of 30 and a footer of 20, 712 points remain for
// the content.
double bodyHeight(const LaidSection& laid, const ReportLayoutContext& context, int page, int count)
{
    return laid.height - builtHeight(laid.section->header, context, laid.width, page, count) -
           builtHeight(laid.section->footer, context, laid.width, page, count);
}

// The slices of every section on pages, given a guess of the page count for the headers and
// footers.
std::vector<Page> paginate(const std::vector<LaidSection>& sections, const ReportLayoutContext& context, int guess)
{
    std::vector<Page> pages;
    for (size_t s = 0; s < sections.size(); ++s) {
        const LaidSection& laid = sections[s];
        ReportFlow prefix;
        size_t begin = 0;
        bool more = true;
        while (more) {
            // The page is added before its room is measured, so pages.size() is already its
            // number, counted from 1. A section without content still gets one page.
            pages.push_back(Page{int(s), {}});
            const double limit = bodyHeight(laid, context, int(pages.size()), guess);
            ReportFlowCut cut = ReportLayout::cut(prefix, laid.flow, begin, limit, limit, true);
            double y = 0;
            for (ReportSlice& slice : cut.head) {
                // Read before the slice is moved away; the next slice starts this much lower.
                const double height = slice.height;
                pages.back().slices.push_back({std::move(slice), y});
                y += height;
            }
            // What remains of this cut goes into the next one: the prefix first, then the flow
            // from begin on.
            prefix = std::move(cut.restPrefix);
            begin = cut.restBegin;
            // A page break asks for another page even when no content is left.
            more = cut.pageBreak || !prefix.empty() || begin < laid.flow.size();
        }
    }
    // Without sections the document is one blank page. Its section index then refers to nothing,
    // so save() leaves its paint loop before using it.
    if (pages.empty())
        pages.push_back(Page{});
    return pages;
}

// The size is given upright and the orientation carries the turn: 842 x 595 becomes 595 x 842 in
// landscape. The margins are zero because save() adds the section's margins to the positions
// itself.
QPageLayout pageLayout(const ReportPageFormat& format)
{
    const QSizeF size = format.size;
    const QSizeF portrait(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// With fromBottom, the point is the lower left corner and the block grows upwards from it, so a
// footer of any height ends at the bottom margin.
void paintBuilt(QPainter& painter, const ReportPageBuilder& builder, const ReportLayoutContext& context, double width,
                int page, int count, QPointF at, bool fromBottom)
{
    if (!builder)
        return;
    const ReportSlice slice = ReportLayout::joined(builder(page, count).node().layout(context, width));
    slice.paint(painter, fromBottom ? at - QPointF(0, slice.height) : at);
}

} // namespace

ReportDocument::ReportDocument(QString title, QString author, ReportTheme theme)
    : m_title(std::move(title)), m_author(std::move(author)), m_theme(std::move(theme))
{
}

void ReportDocument::addSection(ReportSection section)
{
    m_sections.append(std::move(section));
}

QByteArray ReportDocument::save() const
{
    // The document grows on a spool file, not in memory: a large report holds its pictures while it
    // is written, and a growing buffer would hold up to twice the document beside them.
    QTemporaryFile spool;
    if (!spool.open())
        throw ZarnError(QStringLiteral("Das PDF-Dokument „%1“ konnte nicht geschrieben werden: %2")
                            .arg(m_title, spool.errorString()));
    QPdfWriter writer(&spool);
    // The toolkit sets font sizes in whole pixels: at ten pixels per point they are written to a
    // tenth of a point (at 72 dpi 9.5 pt would become 10; far higher resolutions make the font
    // cache drop its engines and cost twice the time). The painter works in points.
    writer.setResolution(72 * 10);
    const double scale = writer.resolution() / 72.0;
    writer.setTitle(m_title);
    writer.setCreator(creator);
    const ReportPageFormat firstFormat = m_sections.isEmpty() ? ReportPageFormat::a4() : m_sections[0].format;
    writer.setPageLayout(pageLayout(firstFormat));

    const ReportLayoutContext context{m_theme, &writer};
    const ReportLayoutContext pageContext{m_theme, &writer, true};
    std::vector<LaidSection> sections;
    for (const ReportSection& section : m_sections) {
        const QMarginsF& m = section.margins;
        // Margins wider than the page would give a negative size: 100 points with 60 on each side
        // leave -20, which becomes 1.
        const double width = std::max(1.0, section.format.size.width() - m.left() - m.right());
        const double height = std::max(1.0, section.format.size.height() - m.top() - m.bottom());
        ReportFlow flow = ReportBlock::column(section.content).node().layout(context, width);
        sections.push_back({&section, width, height, std::move(flow)});
    }

    // The headers and footers may depend on the page count: settle it before painting.
    int count = 1;
    std::vector<Page> pages;
    // A report of 12 pages is first cut with a count of 1, then again with 12, which confirms it.
    // The passes are limited because a header whose height changes with the count could keep
    // moving the result.
    for (int pass = 0; pass < 3; ++pass) {
        pages = paginate(sections, context, count);
        if (int(pages.size()) == count)
            break;
        count = int(pages.size());
    }
    count = int(pages.size());

    QPainter painter;
    if (!painter.begin(&writer))
        throw ZarnError(QStringLiteral("Das PDF-Dokument „%1“ konnte nicht geschrieben werden.").arg(m_title));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    ReportPageFormat format = firstFormat;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (sections.empty())
            break;
        const LaidSection& laid = sections[size_t(pages[p].section)];
        const ReportSection& section = *laid.section;
        // Beginning the painter has already opened the first page. A changed format must be set
        // before newPage(), as it applies to the page opened next.
        if (p > 0) {
            if (!(section.format == format)) {
                format = section.format;
                writer.setPageLayout(pageLayout(format));
            }
            writer.newPage();
        }
        const int number = int(p) + 1;
        const QMarginsF& m = section.margins;
        const double headerHeight = builtHeight(section.header, pageContext, laid.width, number, count);
        const double footerHeight = builtHeight(section.footer, pageContext, laid.width, number, count);
        paintBuilt(painter, section.header, pageContext, laid.width, number, count, QPointF(m.left(), m.top()), false);
        paintBuilt(painter, section.footer, pageContext, laid.width, number, count,
                   QPointF(m.left(), format.size.height() - m.bottom()), true);
        const QPointF origin(m.left(), m.top() + headerHeight);
        // Keeps the clip to this page's content; otherwise it would also cut the next page's
        // header and footer.
        painter.save();
        // What is taller than a page and cannot be split ends at the footer.
        painter.setClipRect(
            QRectF(0, origin.y(), format.size.width(), laid.height - headerHeight - footerHeight + 0.5));
        for (const Placed& placed : pages[p].slices)
            placed.slice.paint(painter, origin + QPointF(0, placed.y));
        painter.restore();
    }
    // Ending the painter completes the PDF, so it has to happen before the file is read back.
    if (!painter.end())
        throw ZarnError(QStringLiteral("Das PDF-Dokument „%1“ konnte nicht geschrieben werden.").arg(m_title));
    // Frees the layout before the whole document is loaded into memory.
    pages.clear();
    sections.clear();
    QByteArray bytes;
    // Writing left the position at the end, hence the seek. readAll() reports no failure by its
    // result, so a short read is found by comparing sizes.
    if (!spool.seek(0) || (bytes = spool.readAll()).size() != spool.size())
        throw ZarnError(QStringLiteral("Das PDF-Dokument „%1“ konnte nicht geschrieben werden: %2")
                            .arg(m_title, spool.errorString()));
    spool.close();
    // The author is passed on only here; the writer was given just the title and creator.
    return pdfSetInfo(std::move(bytes), m_title, m_author, creator);
}
