#pragma once

#include "core/files/zip_writer.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <stdexcept>

// Builds ZIP archives in memory for tests with the program's own writer, and patches the
// recorded fields of a finished archive to forge headers that no writer would produce.
class ZipBuilder {
public:
    // Adds a file; `compress` false stores it as is.
    ZipBuilder& add(const QString& name, const QByteArray& data, bool compress = true)
    {
        m_writer.addFile(name, data, compress ? ZipWriter::Method::deflate : ZipWriter::Method::store);
        return *this;
    }

    ZipBuilder& addFolder(const QString& name)
    {
        m_writer.addFolder(name);
        return *this;
    }

    QByteArray finish() { return m_writer.finish(); }

    // Rewrites a 16- or 32-bit field of the named entry in its central directory record
    // (at `centralOffset`) and in its local header (at `localOffset`, negative: leave it).
    static void patch(QByteArray& archive, const QString& name, int centralOffset, int localOffset, quint32 value,
                      int width = 4)
    {
        const QByteArray wanted = name.toUtf8();
        bool found = false;
        for (qsizetype at = 0; at + 46 <= archive.size(); ++at) {
            uchar* p = reinterpret_cast<uchar*>(archive.data()) + at;
            if (qFromLittleEndian<quint32>(p) != 0x02014b50)
                continue;
            const quint16 nameLength = qFromLittleEndian<quint16>(p + 28);
            if (QByteArray(reinterpret_cast<const char*>(p + 46), nameLength) != wanted)
                continue;
            found = true;
            write(p + centralOffset, value, width);
            if (localOffset >= 0) {
                const quint32 local = qFromLittleEndian<quint32>(p + 42);
                write(reinterpret_cast<uchar*>(archive.data()) + local + localOffset, value, width);
            }
        }
        if (!found)
            throw std::runtime_error("zip builder: entry to patch not found");
    }

    // The uncompressed size recorded for the named entry, in both headers.
    static void forgeSize(QByteArray& archive, const QString& name, quint32 size)
    {
        patch(archive, name, 24, 22, size);
    }

    // The compression method recorded for the named entry, in both headers.
    static void forgeMethod(QByteArray& archive, const QString& name, quint16 method)
    {
        patch(archive, name, 10, 8, method, 2);
    }

    // Marks the named entry as encrypted (general purpose bit 0), in both headers.
    static void forgeEncrypted(QByteArray& archive, const QString& name) { patch(archive, name, 8, 6, 0x0001, 2); }

private:
    static void write(uchar* p, quint32 value, int width)
    {
        if (width == 2)
            qToLittleEndian<quint16>(quint16(value), p);
        else
            qToLittleEndian<quint32>(value, p);
    }

    ZipWriter m_writer;
};
