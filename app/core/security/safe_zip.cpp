#include "core/security/safe_zip.h"

#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <zip.h>

#include <algorithm>

namespace {

const qint64 chunkSize = 64 * 1024;

ZarnError damaged()
{
    return ZarnError(QStringLiteral("Das Archiv ist beschädigt oder kein ZIP-Archiv."));
}

ZarnError tooManyEntries()
{
    return ZarnError(QStringLiteral("Das Archiv enthält zu viele Einträge."));
}

ZarnError entryTooLarge(const QString& name)
{
    return ZarnError(QStringLiteral("Ein Eintrag im Archiv ist zu gross (") + name + QStringLiteral(")."));
}

ZarnError tooLargeInTotal()
{
    return ZarnError(QStringLiteral("Das Archiv ist entpackt zu gross."));
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

ZarnError cannotWrite(const QString& path)
{
    return ZarnError(QStringLiteral("Die Datei konnte nicht entpackt werden (") + path + QStringLiteral(")."));
}

ZarnError linkInTheWay(const QString& path)
{
    return ZarnError(QStringLiteral("Im Zielordner steht eine Verknüpfung, durch die nicht entpackt wird (") + path +
                     QStringLiteral(")."));
}

// A name that leads elsewhere: a symbolic link, on Windows also a junction.
bool isLink(const QString& path)
{
    const QFileInfo info(path); // never follows the last name
#ifdef Q_OS_WIN
    return info.isSymbolicLink() || info.isJunction();
#else
    return info.isSymLink();
#endif
}

// Goes from `root` to `relative` one name at a time and refuses a link anywhere on the way, the
// last name included, so that nothing is written through one. With `create`, missing folders on
// the way (and the last name when `lastIsFolder`) are made one at a time; otherwise the walk
// ends at the first name that does not exist yet.
void walkWithoutLinks(const QString& root, const QString& relative, bool create, bool lastIsFolder)
{
    const QStringList names = relative.split(QLatin1Char('/'));
    QString path = root;
    for (qsizetype i = 0; i < names.size(); ++i) {
        path += QLatin1Char('/') + names[i];
        const QString shown = names.mid(0, i + 1).join(QLatin1Char('/'));
        if (isLink(path))
            throw linkInTheWay(shown);
        const bool folder = i + 1 < names.size() || lastIsFolder;
        const QFileInfo info(path);
        if (!info.exists()) {
            if (!create)
                return;
            if (!folder)
                continue;
            // mkdir makes exactly this name and never follows a link that appeared under it.
            if (!QDir().mkdir(path) && isLink(path))
                throw linkInTheWay(shown);
        }
        if (folder && !QFileInfo(path).isDir())
            throw cannotWrite(shown);
    }
}

} // namespace

void SafeZipArchive::ZipCloser::operator()(zip* archive) const
{
    zip_discard(archive);
}

SafeZipArchive::SafeZipArchive(SafeZipArchive&&) noexcept = default;
SafeZipArchive& SafeZipArchive::operator=(SafeZipArchive&&) noexcept = default;
SafeZipArchive::~SafeZipArchive() = default;

const SafeZipArchive::Entry* SafeZipArchive::find(const QString& name) const
{
    auto it = m_byName.constFind(name);
    return it == m_byName.constEnd() ? nullptr : &m_entries[size_t(*it)];
}

void SafeZipArchive::readChunks(const Entry& entry, const std::function<void(const char*, qint64)>& sink)
{
    if (entry.isDirectory)
        return;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_zip.get(), zip_uint64_t(entry.index), 0));
    if (!file)
        throw damaged(); // also encrypted entries and unsupported methods
    const size_t slot = size_t(entry.index);
    const qint64 otherEntries = m_inflatedTotal - m_inflated[slot];
    std::vector<char> buffer(chunkSize);
    qint64 done = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), zip_uint64_t(chunkSize));
        if (n < 0)
            throw damaged(); // CRC mismatch, broken deflate data, wrong size
        if (n == 0)
            break;
        done += n;
        if (done > m_maxEntrySize)
            throw entryTooLarge(entry.name);
        if (otherEntries + done > m_maxTotalSize)
            throw tooLargeInTotal();
        if (done > m_inflated[slot]) {
            m_inflated[slot] = done;
            m_inflatedTotal = otherEntries + done;
        }
        sink(buffer.data(), n);
    }
    // libzip trusts the stream's own end: a size that differs from the recorded one is damage.
    if (done != entry.size)
        throw damaged();
}

QByteArray SafeZipArchive::read(const Entry& entry)
{
    QByteArray result;
    // The recorded size is only a hint: a forged one must not make us allocate much.
    result.reserve(qsizetype(std::clamp<qint64>(entry.size, 0, std::min<qint64>(m_maxEntrySize, 64 << 20))));
    readChunks(entry, [&](const char* data, qint64 n) {
        // Past a reserved capacity QByteArray grows in small steps and copies everything each
        // time; an entry larger than recorded would cost time in the square of its size.
        const qsizetype needed = result.size() + qsizetype(n);
        if (needed > result.capacity())
            result.reserve(std::max(needed, 2 * result.capacity()));
        result.append(data, qsizetype(n));
    });
    return result;
}

QByteArray SafeZipArchive::read(const QString& name)
{
    const Entry* entry = find(name);
    return entry ? read(*entry) : QByteArray();
}

void SafeZipArchive::extractTo(const QString& folder)
{
    std::vector<QString> paths;
    paths.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        paths.push_back(SafeZip::safeRelativePath(entry.name));

    // The destination itself may be reached through a link (a data folder elsewhere); below it,
    // every existing name is checked before anything is written, and again on the way in.
    const QFileInfo destination(folder);
    const bool existed = destination.exists();
    if (existed && !destination.isDir())
        throw cannotWrite(folder);
    const QString rootPath = destination.absoluteFilePath();
    if (existed) {
        for (const QString& path : paths) {
            if (!path.isEmpty())
                walkWithoutLinks(rootPath, path, false, false);
        }
    } else if (!QDir().mkpath(destination.absolutePath())) {
        throw cannotWrite(folder);
    }

    // A folder of our own on the same file system: inside an existing destination, else beside it.
    const QString staging =
        ZarnPlatform::temporaryPathFor(existed ? rootPath + QStringLiteral("/.entpacken") : rootPath);
    if (!QDir().mkdir(staging))
        throw cannotWrite(folder);
    struct RemoveStaging {
        QString path;
        ~RemoveStaging()
        {
            if (!path.isEmpty())
                QDir(path).removeRecursively();
        }
    } removeStaging{staging};

    // Written plainly: the whole tree reaches the disk in one pass below.
    std::vector<qsizetype> files; // entries in archive order, the last one of each path
    QHash<QString, qsizetype> fileSlot;
    QStringList folders{staging};
    QSet<QString> made;
    auto makeFolder = [&](const QString& relative, const QString& shown) {
        const QString path = staging + QLatin1Char('/') + relative;
        if (made.contains(relative))
            return;
        if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
            throw cannotWrite(shown);
        // Each new folder on the way is synced with the rest.
        QString step = relative;
        while (!step.isEmpty() && !made.contains(step)) {
            made.insert(step);
            folders.append(staging + QLatin1Char('/') + step);
            const qsizetype slash = step.lastIndexOf(QLatin1Char('/'));
            step = slash < 0 ? QString() : step.left(slash);
        }
    };
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const QString& path = paths[i];
        if (path.isEmpty())
            continue;
        if (entry.isDirectory) {
            makeFolder(path, path);
            continue;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            makeFolder(path.left(slash), path);
        QFile out(staging + QLatin1Char('/') + path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw cannotWrite(path);
        readChunks(entry, [&](const char* data, qint64 n) {
            if (out.write(data, n) != n)
                throw cannotWrite(path);
        });
        if (!out.flush())
            throw cannotWrite(path);
        out.close();
        const auto slot = fileSlot.constFind(path);
        if (slot == fileSlot.constEnd()) {
            fileSlot.insert(path, qsizetype(files.size()));
            files.push_back(qsizetype(i));
        } else {
            files[size_t(*slot)] = qsizetype(i);
        }
    }
    QStringList written;
    written.reserve(qsizetype(files.size()));
    for (const qsizetype i : files)
        written.append(staging + QLatin1Char('/') + paths[size_t(i)]);
    if (!ZarnPlatform::syncWrittenTree(written, folders))
        throw cannotWrite(folder);

    if (!existed) {
        // One rename puts the whole tree in place.
        if (!ZarnPlatform::replaceFile(staging, rootPath) || !ZarnPlatform::syncFolder(destination.absolutePath()))
            throw cannotWrite(folder);
        removeStaging.path.clear();
        return;
    }
    // Into an existing folder name by name, each renamed over what stands there: a link that turns
    // up at a name after the check is replaced, never written through. A folder on the way swapped
    // for a link between the walk and the rename is not caught; only someone who may write into
    // the destination could do that, and the destinations are the user's.
    QSet<QString> touched;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QString& path = paths[i];
        if (path.isEmpty())
            continue;
        walkWithoutLinks(rootPath, path, true, m_entries[i].isDirectory);
        // Every folder on the way may have gained a name.
        touched.insert(rootPath);
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            touched.insert(rootPath + QLatin1Char('/') + path.left(slash));
        if (m_entries[i].isDirectory || files[size_t(fileSlot.value(path))] != qsizetype(i))
            continue;
        if (!ZarnPlatform::replaceFile(staging + QLatin1Char('/') + path, rootPath + QLatin1Char('/') + path))
            throw cannotWrite(path);
    }
    for (const QString& path : touched) {
        if (!ZarnPlatform::syncFolder(path))
            throw cannotWrite(folder);
    }
}

SafeZipArchive SafeZip::decode(const QByteArray& bytes)
{
    return decode(bytes, Limits());
}

SafeZipArchive SafeZip::decode(const QByteArray& bytes, const Limits& limits)
{
    SafeZipArchive archive;
    archive.m_bytes = bytes;
    if (bytes.isEmpty())
        throw damaged();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive.m_bytes.constData(), zip_uint64_t(archive.m_bytes.size()), 0, &error);
    zip_error_fini(&error);
    readDirectory(archive, source, limits);
    return archive;
}

SafeZipArchive SafeZip::readArchiveFile(const QString& file)
{
    return readArchiveFile(file, Limits());
}

SafeZipArchive SafeZip::readArchiveFile(const QString& file, const Limits& limits)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        throw ZarnError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(QDir::toNativeSeparators(file)));
    if (info.size() == 0)
        throw damaged();
    // Compressed data never holds more than it unpacks to (stored entries are the worst case),
    // so a larger file cannot be within the limit.
    if (info.size() > limits.maxTotalSize)
        throw tooLargeInTotal();
    SafeZipArchive archive;
    zip_error_t error;
    zip_error_init(&error);
    // From offset 0 to the end (-1) of the file.
#ifdef Q_OS_WIN
    zip_source_t* source = zip_source_win32w_create(reinterpret_cast<const wchar_t*>(file.utf16()), 0, -1, &error);
#else
    zip_source_t* source = zip_source_file_create(QFile::encodeName(file).constData(), 0, -1, &error);
#endif
    zip_error_fini(&error);
    readDirectory(archive, source, limits);
    return archive;
}

void SafeZip::readDirectory(SafeZipArchive& archive, zip_source* source, const Limits& limits)
{
    archive.m_maxEntrySize = limits.maxEntrySize;
    archive.m_maxTotalSize = limits.maxTotalSize;
    if (!source)
        throw damaged();
    zip_error_t error;
    zip_error_init(&error);
    zip_t* opened = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!opened) {
        zip_source_free(source);
        throw damaged();
    }
    archive.m_zip.reset(opened);

    const zip_int64_t count = zip_get_num_entries(opened, 0);
    if (count < 0)
        throw damaged();
    if (count > limits.maxEntries)
        throw tooManyEntries();

    archive.m_entries.reserve(size_t(count));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(opened, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw damaged();
        SafeZipArchive::Entry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.index = i;
        entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
        if (!entry.isDirectory) {
            if (!(st.valid & ZIP_STAT_SIZE))
                throw damaged();
            if (st.size > zip_uint64_t(limits.maxEntrySize))
                throw entryTooLarge(entry.name);
            entry.size = qint64(st.size);
            total += entry.size;
            if (total > limits.maxTotalSize)
                throw tooLargeInTotal();
        }
        if (!archive.m_byName.contains(entry.name))
            archive.m_byName.insert(entry.name, qsizetype(archive.m_entries.size()));
        archive.m_entries.push_back(std::move(entry));
    }
    archive.m_inflated.assign(archive.m_entries.size(), 0);
}

QString SafeZip::safeRelativePath(const QString& name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const bool drive = path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() && path[0].unicode() < 128;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (absolute || drive || segments.contains(QStringLiteral("..")))
        throw ZarnError(QStringLiteral("Das Archiv enthält einen unzulässigen Pfad (") + name + QStringLiteral(")."));
    QStringList kept;
    for (const QString& segment : segments) {
        if (segment != QStringLiteral("."))
            kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}
