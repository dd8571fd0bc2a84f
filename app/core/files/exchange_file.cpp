/*
 * Reads an exchange file whole into memory and turns its bytes into text. The extension picks a
 * size limit, which read checks between opening the file and loading it; failures are thrown as
 * ZarnError. Decoding is a separate step on the returned bytes, steered by their first two bytes
 * alone.
 */
#include "core/files/exchange_file.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

namespace {

QString extensionOf(const QString& fileName)
{
    const QString name = ZarnPath::fileName(fileName).toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Angebot.X83" gives "x83"; a name without a dot gives an empty extension, which ends at the
    // text limit.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString megabytes(qint64 bytes)
{
    const double value = double(bytes) / double(ExchangeFile::megabyte);
    // One decimal below 10, none from there on: 1.5 gives "1,5", 256 gives "256".
    return QLocale(QLocale::German).toString(value, 'f', value < 10 ? 1 : 0);
}

} // namespace

qint64 ExchangeFile::limitFor(const QString& fileName)
{
    const QString extension = extensionOf(fileName);
    if (extension == u"xlsx" || extension == u"crbx" || extension == u"crb" || extension == u"ankx")
        return archiveLimit;
    // The length test keeps longer extensions with these beginnings out: "x83" gets this limit,
    // "x83a" the text limit.
    if (extension == u"xml" || extension == u"json" || extension.startsWith(u"on") ||
        (extension.size() == 3 &&
         (extension.startsWith(u"x8") || extension.startsWith(u"x5") || extension.startsWith(u"d5"))))
        return xmlLimit;
    return textLimit;
}

void ExchangeFile::checkSize(const QString& fileName, qint64 size)
{
    const qint64 limit = limitFor(fileName);
    // A file of exactly the limit passes.
    if (size > limit)
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist mit %2 MB zu groß: Dateien dieser Art werden bis %3 MB "
                                       "gelesen.")
                            .arg(ZarnPath::fileName(fileName), megabytes(size), megabytes(limit)));
}

QByteArray ExchangeFile::read(const QString& path)
{
    const QString name = ZarnPath::fileName(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht öffnen.").arg(name), file.errorString());
    checkSize(name, file.size());
    QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure, so only the error state tells a partial file
    // from a whole one.
    if (file.error() != QFileDevice::NoError)
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(name), file.errorString());
    return bytes;
}

bool ExchangeFile::isUtf16(QByteArrayView bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

QString ExchangeFile::text(QByteArrayView bytes)
{
    if (isUtf16(bytes)) {
        // The decoder reads the mark, takes its byte order and drops it.
        QStringDecoder utf16(QStringDecoder::Utf16);
        return utf16.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(bytes);
}

QByteArray ExchangeFile::utf8(const QByteArray& bytes)
{
    // A UTF-8 mark stays in the result here, while text drops it.
    return isUtf16(bytes) ? text(bytes).toUtf8() : bytes;
}
