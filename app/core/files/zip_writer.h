#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>

struct zip;
struct zip_source;

// Writes a ZIP archive in memory: entries in the order they are added, names in UTF-8 (marked
// as such when they are not plain ASCII), file entries deflated unless asked otherwise. Every
// archive the program writes goes through here.
class ZipWriter {
public:
    // fastDeflate trades some size for speed, for large generated text that is written often.
    enum class Method { deflate, fastDeflate, store };

    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds a file entry; the bytes are shared, not copied. Throws ZarnError.
    ZipWriter& addFile(const QString& name, const QByteArray& data, Method method = Method::deflate);
    // Adds a folder entry; a missing trailing "/" is added. Throws ZarnError.
    ZipWriter& addFolder(const QString& name);
    // Closes the archive and answers its bytes; the writer takes no more entries afterwards.
    QByteArray finish();

private:
    struct Discard {
        void operator()(zip* archive) const;
    };
    struct SourceFree {
        void operator()(zip_source* source) const;
    };
    zip* open() const;

    std::unique_ptr<zip_source, SourceFree> m_source;
    std::unique_ptr<zip, Discard> m_zip;
    std::deque<QByteArray> m_data; // libzip reads the entries' bytes only when the archive closes
};
