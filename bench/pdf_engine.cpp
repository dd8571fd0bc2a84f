// The PDF adapter against the command-line tools of the same library.
//
// Google Benchmark cases: all character boxes of a dense A0 plan page (about 57,000
// characters) next to `pdftotext -bbox` on the same file, a 4000 px render, the revision change
// detection at its 1400 px raster, and the text and 150 dpi raster of a 14-page text-heavy file.
//
// Whole-process modes, to time this program and the tools side by side (run both in turn,
// e.g. under /usr/bin/time -v, and compare medians):
//   bench_pdf_engine --write-text-file F.pdf     writes the 14-page file (--plain: without the
//                                                output intent and ICC colours)
//   bench_pdf_engine --text F.pdf OUT.html       like `pdftotext -bbox F.pdf OUT.html`: every
//                                                page's words with their boxes, from pageText
//   bench_pdf_engine --raster F.pdf DIR          like `pdftoppm -r 150 F.pdf DIR/p`: every page
//                                                at 150 dpi as PPM (DIR/p-NN.ppm)
//   --chars (with --text)                        every code unit's box instead of the words
//   --reader (with --raster)                     the reader use instead of the viewer's
//   --scale-to N (with --raster)                 like `pdftoppm -scale-to N`: the long side N px
//   bench_pdf_engine --write-plan F.pdf          writes the dense A0 plan
#include "core/pdf/pdf_engine.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/plan/revision_change_detector.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtMath>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr double a0Width = 3370;
constexpr double a0Height = 2384;
constexpr int textPages = 14;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A grid of walls, and (when dense) about 57,000 characters of room labels in 6 pt lines.
QString writePlan(const QString& name, bool dense, int extraBoxes)
{
    const QString path = folder().filePath(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(a0Width, a0Height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.5));
    for (double x = 40; x < a0Width - 40; x += 120)
        painter.drawLine(QPointF(x, 40), QPointF(x, a0Height - 40));
    for (double y = 40; y < a0Height - 40; y += 90)
        painter.drawLine(QPointF(40, y), QPointF(a0Width - 40, y));
    if (dense) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(6);
        painter.setFont(font);
        const QString unit = QStringLiteral("R 1.%1 Büro 12,4 m² ");
        for (int line = 0; line < 285; ++line) {
            QString text;
            for (int k = 0; text.size() < 200; ++k)
                text += unit.arg(line * 10 + k, 3, 10, QLatin1Char('0'));
            painter.drawText(QPointF(50, 50 + line * 8.2), text.left(200));
        }
    }
    for (int i = 0; i < extraBoxes; ++i)
        painter.fillRect(QRectF(200 + i * 260, 300 + (i % 5) * 350, 80, 60), Qt::black);
    painter.end();
    return path;
}

// Sends every colour through the output intent's sRGB profile, as layout programs write papers:
// the page resources name an ICC-based space instead of DeviceRGB, and the xref table is new.
bool useIccColours(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Latin-1 keeps every byte as one character.
    QString pdf = QString::fromLatin1(file.readAll());
    file.close();
    const QRegularExpressionMatch profile =
        QRegularExpression(QStringLiteral("\\n(\\d+) 0 obj\\n<<\\n/N 3\\n/Alternate /DeviceRGB")).match(pdf);
    const qsizetype xrefAt = pdf.lastIndexOf(QStringLiteral("\nxref\n"));
    const qsizetype trailerAt = pdf.lastIndexOf(QStringLiteral("trailer\n"));
    const qsizetype startxrefAt = pdf.lastIndexOf(QStringLiteral("startxref"));
    if (!profile.hasMatch() || xrefAt < 0 || trailerAt < xrefAt || startxrefAt < trailerAt)
        return false;
    QString body = pdf.left(xrefAt + 1);
    body.replace(QStringLiteral("/CSp /DeviceRGB"), QStringLiteral("/CSp [/ICCBased %1 0 R]").arg(profile.captured(1)));
    QMap<int, qsizetype> offsets;
    QRegularExpressionMatchIterator objects =
        QRegularExpression(QStringLiteral("\\n(\\d+) 0 obj\\n")).globalMatch(body);
    while (objects.hasNext()) {
        const QRegularExpressionMatch object = objects.next();
        offsets.insert(object.captured(1).toInt(), object.capturedStart() + 1);
    }
    const int count = offsets.isEmpty() ? 1 : offsets.lastKey() + 1;
    QString xref = QStringLiteral("xref\n0 %1\n").arg(count);
    for (int i = 0; i < count; ++i)
        xref += offsets.contains(i) ? QStringLiteral("%1 00000 n \n").arg(offsets[i], 10, 10, QLatin1Char('0'))
                                    : QStringLiteral("0000000000 65535 f \n");
    const QString trailer = pdf.mid(trailerAt, startxrefAt - trailerAt);
    const QString rewritten = body + xref + trailer + QStringLiteral("startxref\n%1\n%%EOF\n").arg(body.size());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(rewritten.toLatin1()) == rewritten.size();
}

// 14 A4 pages set like a paper: a heading, then about 80 lines of 9 pt body text in a serif
// and a sans face (about 7,000 characters a page), with a page number; colours in sRGB ICC.
bool writeTextFile(const QString& path, bool icc = true)
{
    static const QStringList words =
        QStringLiteral("Bauabschnitt|Grundriss|Ausführung|der|die|und|Wärmedämmung|Fassade|Öffnung|Stahlbeton|mit|"
                       "gemäß|Brandschutz|Geschoss|Treppenhaus|Maßstab|1:50|Achse|B-12|Estrich|Fußbodenaufbau|im|"
                       "Bereich|des|Anschlusses|an|Bestand;|siehe|Detail|D-4.|12,5 cm|Überzug|(tragend)|Lüftung|"
                       "Prüfung|erfolgt")
            .split(QLatin1Char('|'));
    QPdfWriter writer(path);
    // Archived papers are PDF/A: an sRGB output intent that the library builds colour transforms for.
    if (icc)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QRandomGenerator random(20251216);
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPointSizeF(14);
    heading.setBold(true);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSizeF(9);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPointSizeF(9);
    for (int page = 0; page < textPages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(heading);
        painter.drawText(QPointF(56, 60), QStringLiteral("%1 Baubeschreibung Abschnitt %1").arg(page + 1));
        for (int line = 0; line < 80; ++line) {
            painter.setFont(line % 20 < 15 ? serif : sans);
            QString text;
            while (text.size() < 110)
                text += words[random.bounded(int(words.size()))] + QLatin1Char(' ');
            painter.drawText(QPointF(56, 84 + line * 9.4), text.trimmed());
        }
        painter.setFont(sans);
        painter.drawText(QPointF(290, 820), QString::number(page + 1));
    }
    return painter.end() && (!icc || useIccColours(path));
}

const QString& densePlan()
{
    static const QString path = writePlan(QStringLiteral("dense_a0.pdf"), true, 0);
    return path;
}

const QString& textFile()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("text_14.pdf"));
        writeTextFile(p);
        return p;
    }();
    return path;
}

QSize rasterSize(QSizeF points, double dpi)
{
    return {qCeil(points.width() * dpi / 72), qCeil(points.height() * dpi / 72)};
}

void writeEscaped(std::FILE* out, const QString& text)
{
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '<':
            std::fputs("&lt;", out);
            break;
        case '>':
            std::fputs("&gt;", out);
            break;
        case '&':
            std::fputs("&amp;", out);
            break;
        case '"':
            std::fputs("&quot;", out);
            break;
        default:
            std::fputc(c, out);
        }
    }
}

// Words (runs between zero boxes) with their boxes y downwards, streamed as the tool writes
// them; or with chars every unit's box as given.
void writeText(const PdfEngine& engine, bool chars, std::FILE* out)
{
    std::fputs("<doc>\n", out);
    for (int page = 0; page < engine.pageCount(); ++page) {
        const QSizeF size = engine.pageSize(page);
        std::fprintf(out, "  <page width=\"%f\" height=\"%f\">\n", size.width(), size.height());
        const PdfPageText text = engine.pageText(page);
        if (chars) {
            for (qsizetype i = 0; i < text.text.size(); ++i) {
                const PdfCharBox& b = text.boxes[i];
                std::fprintf(out, "%04x %.6f %.6f %.6f %.6f\n", text.text[i].unicode(), b.left, b.top, b.right,
                             b.bottom);
            }
        } else {
            qsizetype i = 0;
            while (i < text.text.size()) {
                if (text.boxes[i].isZero()) {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                PdfCharBox box = text.boxes[i];
                for (; i < text.text.size() && !text.boxes[i].isZero(); ++i) {
                    box.left = std::min(box.left, text.boxes[i].left);
                    box.right = std::max(box.right, text.boxes[i].right);
                    box.top = std::max(box.top, text.boxes[i].top);
                    box.bottom = std::min(box.bottom, text.boxes[i].bottom);
                }
                std::fprintf(out, "    <word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\">", box.left,
                             size.height() - box.top, box.right, size.height() - box.bottom);
                writeEscaped(out, text.text.mid(start, i - start));
                std::fputs("</word>\n", out);
            }
        }
        std::fputs("  </page>\n", out);
    }
    std::fputs("</doc>\n", out);
}

// Binary PPM (P6) of an ARGB32 image drawn on an opaque background.
bool writePpm(const QImage& image, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray("P6\n") + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) +
               "\n255\n");
    const int width = image.width();
    QByteArray row(width * 3, Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        char* out = row.data();
        for (int x = 0; x < width; ++x) {
            *out++ = char(qRed(pixels[x]));
            *out++ = char(qGreen(pixels[x]));
            *out++ = char(qBlue(pixels[x]));
        }
        file.write(row);
    }
    return file.error() == QFileDevice::NoError;
}

int textMode(const QString& pdf, const QString& out, bool chars)
{
    const auto engine = PdfEngine::open(pdf, PdfEngine::Use::reader);
    std::FILE* file = std::fopen(QFile::encodeName(out).constData(), "wb");
    if (!file)
        return 1;
    writeText(*engine, chars, file);
    return std::fclose(file) == 0 ? 0 : 1;
}

// The page's size with its long side scaleTo pixels, as the tool rounds it.
QSize scaledSize(QSizeF points, int scaleTo)
{
    const double scale = scaleTo / std::max(points.width(), points.height());
    return {qCeil(points.width() * scale - 0.5), qCeil(points.height() * scale - 0.5)};
}

int rasterMode(const QString& pdf, const QString& dir, PdfEngine::Use use, int scaleTo)
{
    const auto engine = PdfEngine::open(pdf, use);
    QDir().mkpath(dir);
    for (int page = 0; page < engine->pageCount(); ++page) {
        const QSize size =
            scaleTo > 0 ? scaledSize(engine->pageSize(page), scaleTo) : rasterSize(engine->pageSize(page), 150);
        const QImage image = engine->render(page, size.width(), size.height());
        if (image.isNull() ||
            !writePpm(image, QStringLiteral("%1/p-%2.ppm").arg(dir).arg(page + 1, 2, 10, QLatin1Char('0'))))
            return 1;
    }
    return 0;
}

void pdf_page_text_dense_a0(benchmark::State& state)
{
    const auto engine = PdfEngine::open(densePlan(), PdfEngine::Use::reader);
    qsizetype units = 0;
    for (auto _ : state) {
        const PdfPageText text = engine->pageText(0);
        units = text.text.size();
        benchmark::DoNotOptimize(text.boxes.data());
    }
    state.counters["units"] = double(units);
}
BENCHMARK(pdf_page_text_dense_a0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same page through the command-line tool, process start and HTML output included.
void pdftotext_bbox_dense_a0(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty()) {
        state.SkipWithError("pdftotext not installed");
        return;
    }
    const QString out = folder().filePath(QStringLiteral("dense_a0.html"));
    for (auto _ : state) {
        QProcess process;
        process.start(program, {QStringLiteral("-bbox"), densePlan(), out});
        process.waitForFinished(120000);
    }
}
BENCHMARK(pdftotext_bbox_dense_a0)->Unit(benchmark::kMillisecond)->Iterations(5);

void pdf_render_a0_4000px(benchmark::State& state)
{
    const auto engine = PdfEngine::open(densePlan(), PdfEngine::Use::reader);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->render(0, 4000, int(4000 * a0Height / a0Width)));
}
BENCHMARK(pdf_render_a0_4000px)->Unit(benchmark::kMillisecond)->Iterations(5);

void revision_change_detection_1400px(benchmark::State& state)
{
    const auto oldPdf = PdfEngine::open(writePlan(QStringLiteral("rev_a.pdf"), false, 0), PdfEngine::Use::viewer);
    const auto newPdf = PdfEngine::open(writePlan(QStringLiteral("rev_b.pdf"), false, 12), PdfEngine::Use::viewer);
    const RevisionChangePage oldPage = RevisionChangePage::fromPdf(*oldPdf, 0);
    const RevisionChangePage newPage = RevisionChangePage::fromPdf(*newPdf, 0);
    qsizetype regions = 0;
    for (auto _ : state)
        regions = RevisionChangeDetector::detect(newPage, {}, oldPage, {}).size();
    state.counters["regions"] = double(regions);
}
BENCHMARK(revision_change_detection_1400px)->Unit(benchmark::kMillisecond)->Iterations(10);

// All pages' text with boxes, on one engine.
void pdf_page_text_14_pages(benchmark::State& state)
{
    const auto engine = PdfEngine::open(textFile(), PdfEngine::Use::reader);
    qsizetype units = 0;
    for (auto _ : state) {
        units = 0;
        for (int page = 0; page < engine->pageCount(); ++page)
            units += engine->pageText(page).text.size();
    }
    state.counters["units"] = double(units);
}
BENCHMARK(pdf_page_text_14_pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// All pages at 150 dpi, on one engine.
void pdf_render_14_pages_150dpi(benchmark::State& state)
{
    const auto engine = PdfEngine::open(textFile(), PdfEngine::Use::viewer);
    for (auto _ : state) {
        for (int page = 0; page < engine->pageCount(); ++page) {
            const QSize size = rasterSize(engine->pageSize(page), 150);
            benchmark::DoNotOptimize(engine->render(page, size.width(), size.height()));
        }
    }
}
BENCHMARK(pdf_render_14_pages_150dpi)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    try {
        if (args.value(0) == QLatin1String("--text") && args.size() >= 3)
            return textMode(args[1], args[2], args.contains(QLatin1String("--chars")));
        if (args.value(0) == QLatin1String("--raster") && args.size() >= 3)
            return rasterMode(args[1], args[2],
                              args.contains(QLatin1String("--reader")) ? PdfEngine::Use::reader
                                                                       : PdfEngine::Use::viewer,
                              args.contains(QLatin1String("--scale-to"))
                                  ? args.value(args.indexOf(QLatin1String("--scale-to")) + 1).toInt()
                                  : 0);
    } catch (const ZarnError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    if (args.value(0) == QLatin1String("--write-text-file") && args.size() >= 2)
        return writeTextFile(args[1], !args.contains(QLatin1String("--plain"))) ? 0 : 1;
    if (args.value(0) == QLatin1String("--write-plan") && args.size() >= 2)
        return QFile::copy(densePlan(), args[1]) ? 0 : 1;
    return ZarnBenchMain::runRegistered(argc, argv);
}
