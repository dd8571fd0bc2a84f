#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct zip;
struct zip_source;

// An archive opened by SafeZip::decode: the directory is read, no entry is unpacked yet.
// Every read keeps to the limits on the bytes actually inflated, so a forged directory
// cannot get more out of the archive than the recorded sizes would have allowed.
// Not thread-safe: one archive is read from one thread at a time.
class SafeZipArchive {
public:
    struct Entry {
        QString name;    // as stored in the archive
        qint64 size = 0; // recorded uncompressed size
        bool isDirectory = false;
        qint64 index = 0; // position in the archive's directory
    };

    SafeZipArchive(SafeZipArchive&&) noexcept;
    SafeZipArchive& operator=(SafeZipArchive&&) noexcept;
    ~SafeZipArchive();

    const std::vector<Entry>& entries() const { return m_entries; }
    // The first entry of that exact name, or nullptr.
    const Entry* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }

    // The unpacked contents of an entry (empty for a folder).
    QByteArray read(const Entry& entry);
    // The contents of the named entry, or an empty array when there is none.
    QByteArray read(const QString& name);

    // Unpacks every entry below `folder` (made when missing; an existing one keeps what the
    // archive does not replace). All names are checked first, and everything is unpacked into
    // a folder of its own beside the files and put on the disk before it moves into place, so
    // an unsafe name, a damaged entry or a limit writes nothing there.
    void extractTo(const QString& folder);

private:
    friend class SafeZip;
    struct ZipCloser {
        void operator()(zip* archive) const;
    };

    SafeZipArchive() = default;
    void readChunks(const Entry& entry, const std::function<void(const char*, qint64)>& sink);

    QByteArray m_bytes; // an archive given as bytes; libzip reads from it in place
    std::unique_ptr<zip, ZipCloser> m_zip;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_byName;
    std::vector<qint64> m_inflated; // most bytes inflated so far, per entry
    qint64 m_inflatedTotal = 0;     // sum of m_inflated
    qint64 m_maxEntrySize = 0;
    qint64 m_maxTotalSize = 0;
};

// The one way to open ZIP archives that come from outside: refuses archives with too
// many entries or too large contents before any entry is touched.
class SafeZip {
public:
    struct Limits {
        qint64 maxEntries = 20000;
        qint64 maxEntrySize = 629145600;  // 600 MiB
        qint64 maxTotalSize = 1572864000; // 1500 MiB
    };

    static SafeZipArchive decode(const QByteArray& bytes);
    static SafeZipArchive decode(const QByteArray& bytes, const Limits& limits);
    // The same for an archive file, read from the disk as its entries are read; the file
    // stays open until the archive is destroyed. Every archive that comes from a file is opened
    // here: a file larger than the total limit is refused before anything of it is read.
    static SafeZipArchive readArchiveFile(const QString& file);
    static SafeZipArchive readArchiveFile(const QString& file, const Limits& limits);

    // The entry name as a relative path to extract to: "\" read as "/", "." and empty
    // segments dropped (and with them a folder's trailing "/"). Throws ZarnError for an
    // absolute or drive-prefixed name or one with a ".." segment.
    static QString safeRelativePath(const QString& name);

private:
    // Reads the directory of `source` (taken over, also on failure) into `archive`.
    static void readDirectory(SafeZipArchive& archive, zip_source* source, const Limits& limits);
};
