/*
 * Decides by comparing JSON hashes whether a workspace entry from the cloud may replace the local
 * one, and builds the key for a stored hash.
 */
#include "core/cloud/workspace_entries.h"

#include <QCryptographicHash>

namespace WorkspaceEntries {

QString entryHash(const ordered_json& entry)
{
    const QByteArray digest = QCryptographicHash::hash(ZarnJson::writeUtf8(entry), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

QString metaKey(const QString& projectId, const QString& entryKey)
{
    return QStringLiteral("ws:") + projectId + QLatin1Char(':') + entryKey;
}

bool shouldApply(const std::optional<ordered_json>& local, const ordered_json& remote,
                 const std::optional<QString>& storedHash)
{
    if (!local)
        return true;
    const QString localHash = entryHash(*local);
    if (localHash == entryHash(remote))
        return false;
    // Stored A, local A, remote B applies; stored A, local C, remote B keeps the local edit.
    return !storedHash || *storedHash == localHash;
}

} // namespace WorkspaceEntries
