/*
 * Builds and takes apart paths as plain strings, without touching the disk.
 */
#include "core/util/zarn_path.h"

namespace ZarnPath {

QString join(std::initializer_list<QString> parts)
{
    QString out;
    for (const QString& raw : parts) {
        if (raw.isEmpty())
            continue;
        QString part = raw;
        part.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (out.isEmpty()) {
            // The first non-empty part keeps its leading separators, so an absolute path stays
            // absolute.
            out = part;
            continue;
        }
        while (out.endsWith(QLatin1Char('/')) && out.size() > 1)
            out.chop(1);
        while (part.startsWith(QLatin1Char('/')))
            part.remove(0, 1);
        out += QLatin1Char('/') + part;
    }
    return out;
}

QString fileName(const QString& path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf() gives -1, so mid(0) returns the whole text; a trailing
    // separator gives an empty name.
    return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutReserved(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return result;
}

} // namespace ZarnPath
