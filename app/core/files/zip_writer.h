#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

struct zip;
struct zip_source;

// Writes a ZIP archive in memory or to a file: entries in the order they are added, names in
// UTF-8 (marked as such when they are not plain ASCII), file entries deflated unless asked
// otherwise. Every archive the program writes goes through here.
class ZipWriter {
public:
    // fastDeflate trades some size for speed, for large generated text that is written often.
    enum class Method { deflate, fastDeflate, store };
    // While the archive file is written: the share done (0 to 1); answering false stops the write.
    using Progress = std::function<bool(double done)>;

    // An archive in memory, answered by finish().
    ZipWriter();
    // An archive written to `path` by finishFile(), which reads the entries of addFileFrom() then,
    // one after the other in pieces, so no entry is held in memory. Throws ZarnError.
    explicit ZipWriter(const QString& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds a file entry; the bytes are shared, not copied. Throws ZarnError.
    ZipWriter& addFile(const QString& name, const QByteArray& data, Method method = Method::deflate);
    // Adds a file entry with the bytes of the file at `sourcePath`, read when the archive is
    // written. Throws ZarnError.
    ZipWriter& addFileFrom(const QString& name, const QString& sourcePath, Method method = Method::deflate);
    // Adds a folder entry; a missing trailing "/" is added. Throws ZarnError.
    ZipWriter& addFolder(const QString& name);
    // Closes the archive and answers its bytes; the writer takes no more entries afterwards.
    QByteArray finish();
    // Closes an archive made for a file and writes it there; `progress` may stop it, which throws
    // ZarnError as a failed write does, and leaves no file. Throws ZarnError.
    void finishFile(const Progress& progress = {});

private:
    struct Discard {
        void operator()(zip* archive) const;
    };
    struct SourceFree {
        void operator()(zip_source* source) const;
    };
    zip* open() const;
    // Adds the entry of `source` (taken over, also on failure) with its method.
    void addSource(zip* archive, const QString& name, zip_source* source, Method method);

    QString m_path; // set for an archive written to a file

    std::unique_ptr<zip_source, SourceFree> m_source;
    std::unique_ptr<zip, Discard> m_zip;
    std::deque<QByteArray> m_data; // libzip reads the entries' bytes only when the archive closes
};
