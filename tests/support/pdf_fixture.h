#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>
#include <functional>

// Writes small PDFs for tests: pages of exact sizes in points, drawn in points (y downwards).
namespace ZarnPdfFixture {

struct Page {
    QSizeF size;
    std::function<void(QPainter&)> draw;
};

inline QPageSize exactSize(const QSizeF& points)
{
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

inline bool write(const QString& path, const QList<Page>& pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(exactSize(pages.value(0).size));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(exactSize(pages[i].size));
            writer.newPage();
        } else if (!painter.begin(&writer)) {
            return false;
        }
        if (pages[i].draw)
            pages[i].draw(painter);
    }
    return painter.end();
}

// Draws text with its baseline start at (x, y) in a sans font of the given size in points.
inline void text(QPainter& painter, double x, double y, const QString& text, double pointSize = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x, y), text);
}

// A copy of the file cut off after the given share of its bytes.
inline bool truncatedCopy(const QString& from, const QString& to, double share)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    QFile target(to);
    return target.open(QIODevice::WriteOnly) && target.write(bytes.left(qsizetype(bytes.size() * share))) >= 0;
}

// A PDF written by hand from its objects (numbered from 1), with a correct xref table.
inline bool writeObjects(const QString& path, const QList<QByteArray>& objects, const QByteArray& trailerExtra = {})
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    const QByteArray count = QByteArray::number(objects.size() + 1);
    pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + count + " /Root 1 0 R " + trailerExtra + ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

// A content-stream bomb: one A4 page whose contents name the same Flate stream of 20,000 strokes
// across the page the given number of times; a few KB on disk, each repeat about a second to draw.
inline bool writeSlowPage(const QString& path, int repeats)
{
    QByteArray strokes;
    for (int i = 0; i < 20000; ++i)
        strokes += "0 0 m 595 842 l S\n";
    // qCompress gives a zlib stream behind four bytes of length.
    const QByteArray deflated = qCompress(strokes, 9).mid(4);
    QByteArray contents = "[";
    for (int i = 0; i < repeats; ++i)
        contents += " 4 0 R";
    contents += " ]";
    return writeObjects(path, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + contents + " >>",
                               "<< /Length " + QByteArray::number(deflated.size()) +
                                   " /Filter /FlateDecode >>\nstream\n" + deflated + "\nendstream"});
}

// One blank page of the size in points, encrypted with a user password that the empty password
// does not match.
inline bool writeProtected(const QString& path, const QSizeF& size)
{
    const QByteArray key = QByteArray(32, 'A').toHex();
    const QByteArray box = QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height());
    return writeObjects(path,
                        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] >>",
                         "<< /Filter /Standard /V 1 /R 2 /O <" + key + "> /U <" + key + "> /P -4 >>"},
                        "/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] ");
}

} // namespace ZarnPdfFixture
