/*
 * Derives a person's initials and an ARGB colour from the texts alone, without stored state, so
 * equal input gives the same result on each PC and in each run.
 */
#include "core/profile/profile_identity.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QString firstCodePointUpper(const QString& part)
{
    // A character outside the basic plane takes two UTF-16 units; cutting after the first would
    // leave half a character.
    const int length = part.size() >= 2 && part.at(0).isHighSurrogate() && part.at(1).isLowSurrogate() ? 2 : 1;
    return part.left(length).toUpper();
}

} // namespace

QString profileInitials(const QString& name)
{
    QString text = name.trimmed();
    const int at = text.indexOf(QLatin1Char('@'));
    if (at >= 0)
        text = text.left(at);
    static const QRegularExpression separators(QStringLiteral("[\\s._-]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return firstCodePointUpper(parts.first());
    return firstCodePointUpper(parts.first()) + firstCodePointUpper(parts.last());
}

quint32 profileColor(const QString& firm, const QString& name)
{
    static const quint32 palette[10] = {0xFF1F6FB2, 0xFF2F8F5B, 0xFF6A4FB3, 0xFFC77A0A, 0xFFB2443A,
                                        0xFF167C80, 0xFF8A5A2B, 0xFF5B6B7A, 0xFFA23E7A, 0xFF3C6E2F};
    const QString key = (firm.trimmed().isEmpty() ? name : firm).trimmed().toLower();
    if (key.isEmpty())
        return palette[9];
    quint32 hash = 0x811C9DC5u;
    // FNV-1a over the UTF-8 bytes: xor first, then multiply modulo 2^32. The unsigned cast keeps
    // bytes above 127 from being sign-extended, which would change the colour where char is
    // signed.
    for (const char byte : key.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return palette[hash % 10];
}
