#pragma once

#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <mutex>

// The document workspace's markups and issue records: one JSON array each in the data folder,
// shared by the workspaces of this process and the issue store. Every read that is written back
// runs under lock(), so no writer of this process loses another's change.
namespace DocumentWorkspaceFiles {

inline constexpr const char* markupsName = "document_workspace_markups.json";
inline constexpr const char* recordsName = "document_workspace_records.json";

QString path(const QString& dataDirectory, const char* name);

// Size and modification time: an unchanged stamp means an unchanged file.
struct Stamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const QString& file);

struct Read {
    enum class State { missing, read, unreadable };
    State state = State::missing;
    // The objects of the array, in file order; empty unless read.
    QList<ordered_json> entries;
    Stamp stamp;
};
// Not JSON, not an array or an element that is no object: unreadable.
Read read(const QString& file);

// The file's text: two-space indentation, raw umlauts, no newline at the end.
QByteArray encode(const QList<ordered_json>& entries);

// Writes the list through a temporary file renamed over the old one. A file that exists but
// cannot be read is first copied aside ("<name>.unreadable-<UTC time>"), so its entries stay.
// Throws ZarnError. Call it under lock(). `current` tells what the caller knows of the file now:
// read (or kept aside) already, so the check is left out.
enum class Current { unknown, checked };
void write(const QString& file, const QList<ordered_json>& entries, Current current = Current::unknown);
// The same for a text that encode() would give.
void writeEncoded(const QString& file, const QByteArray& text, Current current = Current::unknown);

// The copy aside of an unreadable file; its path, empty when the copy failed.
QString keepAside(const QString& file);

// Held from a read to its write, by every writer in this process (the issue store writes from
// the database worker, the workspaces from the UI thread).
std::unique_lock<std::recursive_mutex> lock();

// Reads, lets `change` edit the entries and writes them when it answers true; all under lock().
// A missing or unreadable file gives `change` nothing to edit and is not written. Throws
// ZarnError when the write fails; answers whether it wrote.
template <class Change> bool update(const QString& file, Change change)
{
    const auto held = lock();
    Read current = read(file);
    if (current.state != Read::State::read)
        return false;
    if (!change(current.entries))
        return false;
    write(file, current.entries, Current::checked);
    return true;
}

} // namespace DocumentWorkspaceFiles
