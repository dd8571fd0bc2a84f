#include "core/reports/report_photo.h"

#include "core/diagnostics/error_log.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

std::optional<QByteArray> ReportPhoto::readFile(const QString& path, qint64 maxBytes)
{
    // Opening a pipe waits for a writer and a device never ends: only regular files are read.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

QImage ReportPhoto::decode(const QByteArray& bytes, int longestSide, const QList<QByteArray>& formats)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!formats.isEmpty() && !formats.contains(reader.format()))
        return {};
    const QSize size = reader.size();
    if (size.isValid()) {
        if (qint64(size.width()) * size.height() > maxPixels)
            return {};
        const int longer = std::max(size.width(), size.height());
        if (longestSide > 0 && longer > longestSide) {
            const double factor = double(longestSide) / longer;
            reader.setScaledSize(size.width() < size.height()
                                     ? QSize(std::max(1, int(std::lround(size.width() * factor))), longestSide)
                                     : QSize(longestSide, std::max(1, int(std::lround(size.height() * factor)))));
        }
    }
    return reader.read();
}

QImage ReportPhoto::forDocument(const QByteArray& bytes)
{
    return decode(bytes, documentSide, {QByteArrayLiteral("png"), QByteArrayLiteral("jpeg")});
}

void ReportPhoto::logLeftOut(const QString& document, const QStringList& names)
{
    if (names.isEmpty())
        return;
    const QString count = names.size() == 1 ? QStringLiteral("1 Foto") : QStringLiteral("%1 Fotos").arg(names.size());
    ErrorLog::info(document + QStringLiteral(": ") + count + QStringLiteral(" ausgelassen: ") +
                   names.join(QStringLiteral(", ")));
}
