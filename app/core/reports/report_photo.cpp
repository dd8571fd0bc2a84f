/*
 * Turns picture bytes into images or sizes along one shared path: withReader opens a buffer over
 * the bytes, prepare checks format and pixel count and sets the reduced size, and a callback then
 * takes either the pixels or only the measurements. As decoding and measuring pass the same
 * checks, a size used for layout fits the picture drawn later. File reading and the log line stand
 * apart from that path, and no picture is kept between calls.
 */
#include "core/reports/report_photo.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/regular_file.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

std::optional<QByteArray> ReportPhoto::readFile(const QString& path, qint64 maxBytes)
{
    return ZarnPlatform::readRegularFile(path, maxBytes);
}

namespace {

// The reader over the bytes with the scaled size decode gives; false for bytes it refuses.
bool prepare(QImageReader& reader, int longestSide, const QList<QByteArray>& formats)
{
    if (!formats.isEmpty() && !formats.contains(reader.format()))
        return false;
    const QSize size = reader.size();
    if (size.isValid()) {
        // Widened before multiplying, since two large claimed sides would overflow an int and
        // could slip under the limit.
        if (qint64(size.width()) * size.height() > ReportPhoto::maxPixels)
            return false;
        const int longer = std::max(size.width(), size.height());
        if (longestSide > 0 && longer > longestSide) {
            const double factor = double(longestSide) / longer;
            // The longer side is set exactly and only the shorter one is rounded, to at least 1:
            // 6000 × 4000 at 4096 gives 4096 × 2731. It has to be set before read, which decodes
            // to this size.
            reader.setScaledSize(size.width() < size.height()
                                     ? QSize(std::max(1, int(std::lround(size.width() * factor))), longestSide)
                                     : QSize(longestSide, std::max(1, int(std::lround(size.height() * factor)))));
        }
    }
    return true;
}

// What read makes of a reader over the bytes, prepared as decode prepares it; Result() for bytes
// it refuses.
template <typename Result, typename Read>
Result withReader(const QByteArray& bytes, int longestSide, const QList<QByteArray>& formats, Read read)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!prepare(reader, longestSide, formats))
        return {};
    return read(reader);
}

const QList<QByteArray>& documentFormats()
{
    static const QList<QByteArray> formats{QByteArrayLiteral("png"), QByteArrayLiteral("jpeg")};
    return formats;
}

} // namespace

QImage ReportPhoto::decode(const QByteArray& bytes, int longestSide, const QList<QByteArray>& formats)
{
    return withReader<QImage>(bytes, longestSide, formats, [](QImageReader& reader) { return reader.read(); });
}

QImage ReportPhoto::forDocument(const QByteArray& bytes)
{
    return decode(bytes, documentSide, documentFormats());
}

QSize ReportPhoto::documentSize(const QByteArray& bytes)
{
    return withReader<QSize>(bytes, documentSide, documentFormats(), [](QImageReader& reader) {
        // A scaled size is there only when prepare reduced the picture; otherwise the picture
        // keeps the size its header states.
        if (!reader.size().isValid())
            return QSize();
        return reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    });
}

void ReportPhoto::logLeftOut(const QString& document, const QStringList& names)
{
    if (names.isEmpty())
        return;
    const QString count = names.size() == 1 ? QStringLiteral("1 Foto") : QStringLiteral("%1 Fotos").arg(names.size());
    ErrorLog::info(document + QStringLiteral(": ") + count + QStringLiteral(" ausgelassen: ") +
                   names.join(QStringLiteral(", ")));
}
