#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Exchange files that are read whole (LV files, offers, performance books, benchmark tables): each
// kind of file has a size limit that is checked before a byte is read, generous for real files and
// far below what would exhaust a desktop's memory; texts are decoded by their byte-order mark.
class ExchangeFile {
public:
    static constexpr qint64 megabyte = 1024 * 1024;
    // XML exchange files (GAEB DA XML, ÖNORM A 2063 and other XML) and JSON books.
    static constexpr qint64 xmlLimit = 256 * megabyte;
    // Workbooks and containers (XLSX, CRBX, ANKX); the archive reader limits what they unpack.
    static constexpr qint64 archiveLimit = 256 * megabyte;
    // Delimited and plain text (CSV, TSV, TXT, SIA 451).
    static constexpr qint64 textLimit = 128 * megabyte;

    // The limit of a file by the extension of its name.
    static qint64 limitFor(const QString& fileName);
    // Refuses, with a German sentence, a file of `size` bytes over the limit of its kind.
    static void checkSize(const QString& fileName, qint64 size);
    // The whole file after the size check; German errors for a file that cannot be opened or read.
    static QByteArray read(const QString& path);

    // Whether the bytes begin with a UTF-16 byte-order mark (either order).
    static bool isUtf16(QByteArrayView bytes);
    // The text of the bytes: UTF-16 after its byte-order mark, else UTF-8 with a leading mark
    // dropped and malformed sequences replaced.
    static QString text(QByteArrayView bytes);
    // The bytes as UTF-8: UTF-16 with a byte-order mark transcoded, anything else as it is.
    static QByteArray utf8(const QByteArray& bytes);
};
