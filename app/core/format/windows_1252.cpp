#include "core/format/windows_1252.h"

#include "core/util/zarn_error.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>

namespace {

constexpr const char* codePage = "windows-1252";

// An ICU converter of the code page; one is not to be shared between threads.
struct Converter {
    Converter()
    {
        UErrorCode status = U_ZERO_ERROR;
        handle = ucnv_open(codePage, &status);
        if (U_FAILURE(status))
            handle = nullptr;
    }
    ~Converter()
    {
        if (handle)
            ucnv_close(handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    UConverter* handle = nullptr;
};

// The characters the code page takes there and back.
const std::bitset<0x10000>& codePageCharacters()
{
    static const std::bitset<0x10000> characters = [] {
        std::bitset<0x10000> set;
        Converter converter;
        if (!converter.handle)
            return set;
        const std::unique_ptr<USet, decltype(&uset_close)> held(uset_openEmpty(), uset_close);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getUnicodeSet(converter.handle, held.get(), UCNV_ROUNDTRIP_SET, &status);
        if (U_FAILURE(status))
            return set;
        for (UChar32 c = 0; c < 0x10000; ++c)
            if (uset_contains(held.get(), c))
                set.set(size_t(c));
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
    const QString near = nearest(text);
    Converter converter;
    if (!converter.handle)
        throw ZarnError(QStringLiteral("Die Zeichentabelle Windows-1252 ist auf diesem System nicht verfügbar."));
    const auto* source = reinterpret_cast<const UChar*>(near.utf16());
    // One byte a character: every character of `near` is one the code page holds.
    QByteArray bytes(near.size() + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(converter.handle, bytes.data(), int32_t(bytes.size()), source, int32_t(near.size()), &status);
    bytes.resize(U_SUCCESS(status) ? length : 0);
    return bytes;
}

} // namespace Windows1252
