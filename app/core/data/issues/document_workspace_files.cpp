/*
 * Reads and writes whole files that hold a JSON array of objects. read() sorts a file into
 * missing, read or unreadable, and writeEncoded() relies on that verdict to copy an unreadable
 * file aside before replacing it; write() is encode() followed by the same path. Apart from lock()
 * itself, no function here takes the mutex, so a caller that reads, edits and writes must hold it
 * throughout.
 */
#include "core/data/issues/document_workspace_files.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DocumentWorkspaceFiles {

QString path(const QString& dataDirectory, const char* name)
{
    return ZarnPath::join(dataDirectory, QLatin1String(name));
}

Stamp stampOf(const QString& file)
{
    // A directory under that name counts as missing too.
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return {};
    return Stamp{true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

Read read(const QString& file)
{
    Read result;
    // The stamp is taken before the content: if the file changes in between, the older stamp
    // differs from the next one and the change is noticed.
    result.stamp = stampOf(file);
    if (!result.stamp.exists)
        return result;
    // Set ahead so that each early return below reports unreadable.
    result.state = Read::State::unreadable;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    const std::optional<ordered_json> decoded = ZarnJson::tryParse(in.readAll());
    if (!decoded || !decoded->is_array())
        return result;
    // Collected in a local list so a late failure leaves no partial result: [{}, {}, 5] ends
    // unreadable with no entries.
    QList<ordered_json> entries;
    entries.reserve(static_cast<qsizetype>(decoded->size()));
    for (const ordered_json& element : *decoded) {
        if (!element.is_object())
            return result;
        entries.append(element);
    }
    result.entries = std::move(entries);
    result.state = Read::State::read;
    return result;
}

QByteArray encode(const QList<ordered_json>& entries)
{
    // Starting from array() makes an empty list come out as [] instead of null, which read() would
    // reject.
    ordered_json array = ordered_json::array();
    for (const ordered_json& element : entries)
        array.push_back(element);
    return ZarnJson::writeUtf8(array, ZarnJson::Style::indented);
}

QString keepAside(const QString& file)
{
    // Windows does not allow colons in file names.
    const QString stamp = ZarnClock::nowUtcIso().replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString aside = file + QStringLiteral(".unreadable-") + stamp;
    QString error;
    if (!ZarnPlatform::copyFileAtomically(file, aside, &error)) {
        ErrorLog::error(QStringLiteral("Unlesbare Datei %1 konnte nicht beiseitegelegt werden: %2")
                            .arg(QFileInfo(file).fileName(), error));
        return {};
    }
    ErrorLog::info(QStringLiteral("Unlesbare Datei %1 beiseitegelegt als %2")
                       .arg(QFileInfo(file).fileName(), QFileInfo(aside).fileName()));
    return aside;
}

void write(const QString& file, const QList<ordered_json>& entries, Current current)
{
    writeEncoded(file, encode(entries), current);
}

void writeEncoded(const QString& file, const QByteArray& text, Current current)
{
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        throw ZarnError(QStringLiteral("Der Ordner von %1 konnte nicht angelegt werden.").arg(info.fileName()));
    // A caller passing checked skips this extra read. A failed copy throws before the write, so
    // the old bytes are still there.
    if (current == Current::unknown && info.exists() && read(file).state == Read::State::unreadable &&
        keepAside(file).isEmpty())
        throw ZarnError(QStringLiteral("%1 ist unlesbar und konnte nicht gesichert werden; sie bleibt unverändert.")
                            .arg(info.fileName()));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(file, text, &error))
        throw ZarnError(QStringLiteral("%1 konnte nicht geschrieben werden: %2").arg(info.fileName(), error));
}

std::unique_lock<std::recursive_mutex> lock()
{
    // One mutex for the process, created on first use. It is recursive so that a thread already
    // holding it, such as inside update(), can take it again. The caller must keep the returned
    // object in a variable; a discarded one unlocks at once.
    static std::recursive_mutex mutex;
    return std::unique_lock<std::recursive_mutex>(mutex);
}

} // namespace DocumentWorkspaceFiles
