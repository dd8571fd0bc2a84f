/*
 * Lists one folder, without descending, into files and sub-folders, each with its full path.
 * Windows walks it with Qt's iterator; elsewhere the directory is read entry by entry, and names
 * that do not survive decoding go to separate lists. Links are dropped in both.
 */
#include "core/platform/folder_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#ifdef Q_OS_WIN

// Names are UTF-16 here: every one has a path.
FolderEntries FolderEntries::read(const QString& folder)
{
    FolderEntries entries;
    // Asked beforehand because the iterator yields nothing for an unreadable folder, which would
    // look like an empty one.
    if (!QDir(folder).isReadable()) {
        entries.readable = false;
        return entries;
    }
    QDirIterator walk(folder,
                      QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir())
            entries.folders.append(walk.filePath());
        else if (info.isFile())
            entries.files.append(walk.filePath());
    }
    return entries;
}

#else

// Qt leaves out names it cannot turn back into the same bytes, so the folder is read here.
FolderEntries FolderEntries::read(const QString& folder)
{
    FolderEntries entries;
    const QByteArray raw = QFile::encodeName(folder);
    DIR* dir = ::opendir(raw.constData());
    if (!dir) {
        entries.readable = false;
        return entries;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Owned by dir: closedir closes it too, so it gets no close of its own.
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder that may be listed but not entered hides what is in it.
            if (errno == EACCES) {
                // Drops what was collected so far, so an unreadable folder never comes with a
                // partial list.
                entries = FolderEntries{};
                entries.readable = false;
                break;
            }
            // Other failures, such as an entry deleted since it was listed, cost only that entry.
            continue;
        }
        if (S_ISLNK(status.st_mode))
            continue;
        const QString text = QFile::decodeName(name);
        // Round trip as the test: in UTF-8 a lone byte E4 decodes to U+FFFD, which encodes to EF
        // BF BD, so the name counts as undecodable.
        const bool decodable = QFile::encodeName(text) == name;
        if (S_ISDIR(status.st_mode))
            (decodable ? entries.folders : entries.undecodableFolders).append(prefix + text);
        else if (S_ISREG(status.st_mode))
            (decodable ? entries.files : entries.undecodableFiles).append(prefix + text);
    }
    ::closedir(dir);
    return entries;
}

#endif
