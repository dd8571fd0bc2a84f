#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// Pictures as the report documents take them: files read only when they are regular files of a
// bounded size, images decoded no larger than the document needs. Safe on any thread.
namespace ReportPhoto {

// No camera photo comes near this; a larger file is left out rather than read into memory.
constexpr qint64 maxFileBytes = 128LL * 1024 * 1024;
// A picture that claims more pixels is refused before it is decoded (a few bytes can claim
// gigapixels).
constexpr qint64 maxPixels = 16384LL * 16384;
// The longer side a document keeps of a picture; larger ones are decoded scaled down.
constexpr int documentSide = 4096;

// The bytes of the regular file at the path; nothing for a missing file, a folder, a pipe or a
// device, a file larger than maxBytes and a read error. Never waits for a writer.
std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = maxFileBytes);

// The picture with its longer side at most longestSide pixels (0: as large as it is), the
// aspect kept; codecs that can decode a reduced picture do so, so a large camera JPEG never
// needs its full size in memory. Only the given format when one is named ("png", "jpeg" …).
// A null image for bytes the codec cannot read and pictures beyond maxPixels.
QImage decode(const QByteArray& bytes, int longestSide = 0, const QList<QByteArray>& formats = {});

// The picture as a report document draws it: PNG or JPEG, at most documentSide on its longer
// side. Null when the document cannot draw the bytes.
QImage forDocument(const QByteArray& bytes);

// The pixel size forDocument gives, read from the picture's header without decoding it; invalid
// when the header is no PNG or JPEG one forDocument would take.
QSize documentSize(const QByteArray& bytes);

// One log line for the photos a document leaves out, counted and named ("Mängelbericht M-0003:
// 2 Fotos ausgelassen: a.jpg, b.jpg"); nothing when there are none.
void logLeftOut(const QString& document, const QStringList& names);

} // namespace ReportPhoto
