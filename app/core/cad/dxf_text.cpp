// Text cleaning of TEXT, ATTRIB and MTEXT values: a few linear passes over the text, each doing
// what one replacement rule does, in the order the rules apply to each other's results.
#include "core/cad/dxf_reader.h"

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// \P and \p become a newline.
QString paragraphs(const QString& in)
{
    if (!in.contains(QLatin1Char('\\')))
        return in;
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'\\' && i + 1 < n && (in[i + 1] == u'P' || in[i + 1] == u'p')) {
            out += QLatin1Char('\n');
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Format codes with an argument up to the semicolon (\A1; \fArial|b1; \H2.5x; …) go; the argument
// holds neither a semicolon nor a backslash.
QString formatCodes(const QString& in)
{
    static const QString letters = QStringLiteral("ACFHQTWfhqtwac");
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        if (in[i] == u'\\' && i + 1 < n && letters.contains(in[i + 1])) {
            qsizetype j = i + 2;
            // Stops at the next backslash at the latest, where the next try starts: linear.
            while (j < n && in[j] != u';' && in[j] != u'\\')
                ++j;
            if (j < n && in[j] == u';') {
                i = j + 1;
                continue;
            }
        }
        out += in[i];
        ++i;
    }
    return out;
}

// \L \l \O \o \K \k go.
QString switches(const QString& in)
{
    static const QString letters = QStringLiteral("LlOoKk");
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'\\' && i + 1 < n && letters.contains(in[i + 1])) {
            ++i;
            continue;
        }
        out += in[i];
    }
    return out;
}

// \S…; keeps what stands between \S and the first semicolon after it.
QString stacked(const QString& in)
{
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype nextSemicolon = -2;
    qsizetype i = 0;
    while (i < n) {
        if (in[i] == u'\\' && i + 1 < n && in[i + 1] == u'S') {
            if (nextSemicolon != -1 && nextSemicolon < i + 2)
                nextSemicolon = in.indexOf(QLatin1Char(';'), i + 2);
            if (nextSemicolon >= 0) {
                out += QStringView(in).mid(i + 2, nextSemicolon - i - 2);
                i = nextSemicolon + 1;
                continue;
            }
        }
        out += in[i];
        ++i;
    }
    return out;
}

// Braces go; %%c, %%d, %%p become Ø, °, ±; %%u and %%o go.
QString percentCodes(const QString& in)
{
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = in[i];
        if (c == u'{' || c == u'}')
            continue;
        out += c;
    }
    if (!out.contains(QLatin1String("%%")))
        return out;
    QString second;
    second.reserve(out.size());
    const qsizetype m = out.size();
    for (qsizetype i = 0; i < m; ++i) {
        if (out[i] == u'%' && i + 2 < m && out[i + 1] == u'%') {
            const char16_t k = out[i + 2].unicode();
            if (k == 'c' || k == 'C') {
                second += QChar(0x00D8);
                i += 2;
                continue;
            }
            if (k == 'd' || k == 'D') {
                second += QChar(0x00B0);
                i += 2;
                continue;
            }
            if (k == 'p' || k == 'P') {
                second += QChar(0x00B1);
                i += 2;
                continue;
            }
        }
        second += out[i];
    }
    QString third;
    third.reserve(second.size());
    const qsizetype s = second.size();
    for (qsizetype i = 0; i < s; ++i) {
        if (second[i] == u'%' && i + 2 < s && second[i + 1] == u'%') {
            const char16_t k = second[i + 2].unicode();
            if (k == 'u' || k == 'U' || k == 'o' || k == 'O') {
                i += 2;
                continue;
            }
        }
        third += second[i];
    }
    return third;
}

// \U+XXXX becomes that character.
QString unicodeEscapes(const QString& in)
{
    if (!in.contains(QLatin1String("\\U+")))
        return in;
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'\\' && i + 6 < n && in[i + 1] == u'U' && in[i + 2] == u'+' && isHex(in[i + 3]) &&
            isHex(in[i + 4]) && isHex(in[i + 5]) && isHex(in[i + 6])) {
            out += QChar(char16_t(QStringView(in).mid(i + 3, 4).toUInt(nullptr, 16)));
            i += 6;
            continue;
        }
        out += in[i];
    }
    return out;
}

} // namespace

QString DxfReader::cleanText(const QString& value)
{
    QString s = paragraphs(value);
    if (s.contains(QLatin1Char('\\'))) {
        s = formatCodes(s);
        s = switches(s);
        s = stacked(s);
    }
    s = percentCodes(s);
    s = unicodeEscapes(s);
    return s.trimmed();
}
