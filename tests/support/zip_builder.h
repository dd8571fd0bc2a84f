#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <deque>
#include <stdexcept>
#include <zip.h>

// Builds ZIP archives in memory for tests, with libzip directly, and patches the
// recorded fields of a finished archive to forge headers.
class ZipBuilder {
public:
    ZipBuilder()
    {
        zip_error_t error;
        zip_error_init(&error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
        m_zip = m_source ? zip_open_from_source(m_source, ZIP_TRUNCATE, &error) : nullptr;
        zip_error_fini(&error);
        if (!m_zip)
            throw std::runtime_error("zip builder: open failed");
        zip_source_keep(m_source);
    }
    ~ZipBuilder()
    {
        if (m_zip)
            zip_discard(m_zip);
        if (m_source)
            zip_source_free(m_source);
    }
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    // Adds a file; `compress` false stores it as is.
    ZipBuilder& add(const QString& name, const QByteArray& data, bool compress = true)
    {
        m_data.push_back(data);
        const QByteArray& kept = m_data.back();
        zip_source_t* source = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("zip builder: add failed");
        }
        zip_set_file_compression(m_zip, zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        m_last = index;
        return *this;
    }

    ZipBuilder& addFolder(const QString& name)
    {
        m_last = zip_dir_add(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (m_last < 0)
            throw std::runtime_error("zip builder: folder failed");
        return *this;
    }

    // Encrypts the entry added last; false when this libzip cannot.
    bool encryptLast(const char* password)
    {
        return zip_file_set_encryption(m_zip, zip_uint64_t(m_last), ZIP_EM_AES_256, password) == 0;
    }

    QByteArray finish()
    {
        if (zip_close(m_zip) != 0)
            throw std::runtime_error("zip builder: close failed");
        m_zip = nullptr;
        QByteArray out;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(m_source, &st) != 0 || zip_source_open(m_source) != 0)
            throw std::runtime_error("zip builder: read back failed");
        out.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(m_source, out.data(), st.size);
        zip_source_close(m_source);
        if (n != zip_int64_t(st.size))
            throw std::runtime_error("zip builder: short read");
        return out;
    }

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

private:
    static void write(uchar* p, quint32 value, int width)
    {
        if (width == 2)
            qToLittleEndian<quint16>(quint16(value), p);
        else
            qToLittleEndian<quint32>(value, p);
    }

    zip_source_t* m_source = nullptr;
    zip_t* m_zip = nullptr;
    std::deque<QByteArray> m_data;
    zip_int64_t m_last = -1;
};
