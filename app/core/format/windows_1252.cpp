#include "core/format/windows_1252.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <bitset>
#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

constexpr const char* codePage = "windows-1252";

// The characters of the code page, as its own decoder reads its 256 bytes.
const std::bitset<0x10000>& codePageCharacters()
{
    static const std::bitset<0x10000> characters = [] {
        std::bitset<0x10000> set;
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        QStringDecoder decode(codePage, QStringDecoder::Flag::Stateless);
        const QString chars = decode(all);
        for (const QChar c : chars)
            if (c != QChar::ReplacementCharacter)
                set.set(c.unicode());
        return set;
    }();
    return characters;
}

bool held(QChar c)
{
    return codePageCharacters().test(c.unicode());
}

// A transliterator by its ICU id, or none. One is not to be shared between threads, so each
// thread makes its own when it first needs it.
std::unique_ptr<icu::Transliterator> transliterator(const char16_t* id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

// Any script into Latin letters ("Ж" as "Ž"), and Latin letters into plain ones ("Ș" as "S").
const icu::Transliterator* toLatin()
{
    thread_local const std::unique_ptr<icu::Transliterator> latin = transliterator(u"Any-Latin");
    return latin.get();
}

const icu::Transliterator* toPlainLatin()
{
    thread_local const std::unique_ptr<icu::Transliterator> plain = transliterator(u"Latin-ASCII");
    return plain.get();
}

// Each run of characters outside the code page through the transliterator, a run at a time so a
// script keeps its context; without one the text stays.
QString replaceRuns(const QString& text, const icu::Transliterator* through)
{
    if (!through)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (held(text[i])) {
            out.append(text[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !held(text[end]))
            ++end;
        icu::UnicodeString run(reinterpret_cast<const char16_t*>(text.utf16()) + i, int32_t(end - i));
        through->transliterate(run);
        out.append(QString(reinterpret_cast<const QChar*>(run.getBuffer()), run.length()));
        i = end;
    }
    return out;
}

} // namespace

namespace Windows1252 {

bool holds(char16_t c)
{
    return codePageCharacters().test(c);
}

QString nearest(const QString& text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (std::all_of(composed.begin(), composed.end(), held))
        return composed;
    const QString latin = replaceRuns(replaceRuns(composed, toLatin()), toPlainLatin());
    QString out;
    out.reserve(latin.size());
    for (qsizetype k = 0; k < latin.size(); ++k) {
        if (held(latin[k]))
            out.append(latin[k]);
        else if (!(latin[k].isLowSurrogate() && k > 0 && latin[k - 1].isHighSurrogate()))
            out.append(u'?');
    }
    return out;
}

QByteArray encode(const QString& text)
{
    QStringEncoder encoder(codePage, QStringEncoder::Flag::Stateless);
    return encoder(nearest(text));
}

} // namespace Windows1252
