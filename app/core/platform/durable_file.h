#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <functional>

namespace ZarnPlatform {

// Flushes the file's buffers and asks the system to put its bytes on the disk.
bool syncToDisk(QFileDevice& file);

// Moves `from` over `to` in one atomic step, replacing an existing `to`. On failure `to` is
// left as it was and the error text is set.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);

// A fresh name beside `target` that no other write (of this or another process) uses:
// "<name>.<random>.tmp". It ends in ".tmp", so no listing of finished files takes it.
QString temporaryPathFor(const QString& target);

// The one way a file replaces another: the bytes go to a temporary file of its own beside
// `target`, reach the disk, and are renamed over `target` in one step. On failure `target` is
// exactly as before, the temporary file is gone and the error text is set.
bool writeFileAtomically(const QString& target, const QByteArray& bytes, QString* error = nullptr);

// The same for a file that must not exist yet: the rename fails, and nothing is replaced, when
// `target` appeared meanwhile (the error text then says so).
bool writeNewFileAtomically(const QString& target, const QByteArray& bytes, QString* error = nullptr);

// The same with the bytes that `fill` writes to the temporary file, for contents too large to
// hold in memory; `fill` answers false (or throws) to give up, leaving `target` as it was.
bool writeFileAtomicallyWith(const QString& target, const std::function<bool(QIODevice& out)>& fill,
                             QString* error = nullptr);

// The same with the bytes of `source`, read in pieces. Copying a file onto itself (also under
// another spelling or through a link) changes nothing and succeeds.
bool copyFileAtomically(const QString& source, const QString& target, QString* error = nullptr);

// Files and folders written without a sync of their own, for syncWrittenTree.
struct WrittenTree {
    QStringList files;
    QStringList folders;
};

// copyFileAtomically for a batch of new files: where `target` does not exist yet the copy goes
// into place without its own sync and joins `later` (with its folder), to reach the disk with the
// others through syncWrittenTree before anything names it. An existing target is replaced with
// its sync, as copyFileAtomically does.
bool copyNewFileSyncedLater(const QString& source, const QString& target, WrittenTree& later, QString* error = nullptr);

// Puts a folder's list of names on the disk, so that a rename into it outlives a crash. Where
// the system has no such call, the names reach the disk with the system's own write-back.
bool syncFolder(const QString& path);

// Puts files that were written without syncing, and the folders that hold them, on the disk in
// one pass: many small files cost far less than one sync after each. All of them are on one
// file system, the first folder's.
bool syncWrittenTree(const QStringList& files, const QStringList& folders);

// Whether two paths name one existing file: the same canonical path or the same file identity.
bool sameFile(const QString& a, const QString& b);

// For tests: called with the target before each atomic write or copy finishes; answering true
// makes that write fail as a full disk would. An empty function switches it off.
void setWriteFaultForTests(std::function<bool(const QString& target)> fault);

} // namespace ZarnPlatform
