/*
 * Hashes text to hexadecimal keys, taking each UTF-16 unit in one step.
 */
#include "core/util/fnv64.h"

QString fnv1a64Hex(const QString& text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        // Unsigned overflow wraps modulo 2^64, which the hash relies on.
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString fnv1a32Hex(const QString& text)
{
    quint32 hash = 2166136261U;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619U;
    }
    return QString::number(hash, 16);
}
