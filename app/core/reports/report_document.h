#pragma once

#include "core/reports/report_block.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>

// A page format in points, portrait or landscape as its sides say.
struct ReportPageFormat {
    QSizeF size;

    static ReportPageFormat a4() { return {QSizeF(595.28, 841.89)}; }
    static ReportPageFormat a4Landscape() { return {QSizeF(841.89, 595.28)}; }
    static ReportPageFormat a3() { return {QSizeF(841.89, 1190.55)}; }
    static ReportPageFormat a3Landscape() { return {QSizeF(1190.55, 841.89)}; }

    bool operator==(const ReportPageFormat&) const = default;
};

// Builds a page's header or footer, given the page number (from 1) and the page count of the
// whole document.
using ReportPageBuilder = std::function<ReportBlock(int page, int pageCount)>;

// Content flowed over as many pages as it needs, each with the section's header and footer.
struct ReportSection {
    ReportPageFormat format = ReportPageFormat::a4();
    // In points.
    QMarginsF margins{36, 28, 36, 30};
    ReportPageBuilder header;
    ReportPageBuilder footer;
    QList<ReportBlock> content;

    // A section drawn to the page's edges: no margins, header or footer.
    static ReportSection withoutMargins(const ReportPageFormat& format = ReportPageFormat::a4())
    {
        ReportSection section;
        section.format = format;
        section.margins = QMarginsF(0, 0, 0, 0);
        return section;
    }
};

// A PDF document: sections laid out first (tables split between rows, columns between
// children, paragraphs between lines, kept-together blocks, boxes and rows moved whole and split
// only where taller than a page, headings kept with the next line), then painted with the page
// count known.
class ReportDocument {
public:
    ReportDocument(QString title, QString author, ReportTheme theme);

    const QString& title() const { return m_title; }
    const QString& author() const { return m_author; }
    const ReportTheme& theme() const { return m_theme; }

    void addSection(ReportSection section);

    // The PDF bytes, with title, author and the creator "ZARNOVA". Throws ZarnError when the
    // document cannot be written. May run on a worker.
    QByteArray save() const;

private:
    QString m_title;
    QString m_author;
    ReportTheme m_theme;
    QList<ReportSection> m_sections;
};
