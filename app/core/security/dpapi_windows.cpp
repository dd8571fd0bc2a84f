/*
 * Turns text into a prefixed Base64 form and back, with the encryption behind one function, call,
 * that is built differently per platform. protect runs from UTF-8 through call to Base64, and
 * unprotect goes the same way backwards. Both versions of call report failure as null, which
 * protect turns into an empty text and unprotect passes on. Only malformed Base64 raises an error.
 * Values sealed by one platform's version cannot be opened by the other, although their text form
 * is the same.
 */
#include "core/security/dpapi_windows.h"

#include "core/util/zarn_error.h"

#include <QStringDecoder>

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>

#include <wincrypt.h>
#else
#include "core/platform/user_key_file.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#endif

namespace {

// Standard Base64 with "+", "/" and "=" padding, nothing else (no blanks, no URL alphabet).
bool isStrictBase64(QByteArrayView text)
{
    // Groups of four are required, so "QQ==" passes and "QQ" does not. An empty text passes too
    // and is left to the decryption.
    if (text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        // Padding may stand only at the end: "QQ=A" stops here, while "Q===" gets through the loop
        // and fails on its three signs.
        if (padding > 0)
            return false;
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return padding <= 2;
}

} // namespace

bool Dpapi::isProtected(const QString& text)
{
    return text.startsWith(QLatin1String(prefix));
}

QString Dpapi::protect(const QString& text)
{
    // Empty text gets no prefix. Since failure also gives an empty text, a caller recognises
    // failure by an empty result for a text that was not empty.
    if (text.isEmpty())
        return text;
    // A text that already has the prefix is sealed once more, and unprotect takes off one layer
    // per call.
    const std::optional<QByteArray> sealed = call(text.toUtf8(), Mode::protect);
    if (!sealed)
        return {};
    return QLatin1String(prefix) + QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> Dpapi::unprotect(const std::optional<QString>& value)
{
    // The prefix alone decides, so a plain text that happens to start with it is treated as
    // protected.
    if (!value || !isProtected(*value))
        return value;
    // Characters outside Latin-1 turn into "?", which the check refuses.
    const QByteArray encoded = value->mid(int(qstrlen(prefix))).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!isStrictBase64(encoded) || !decoded)
        throw ZarnError(QStringLiteral("Der geschützte Wert ist kein gültiges Base64."));
    const std::optional<QByteArray> plain = call(*decoded, Mode::unprotect);
    // Well-formed but undecryptable, for example under another user's key, gives null rather than
    // an error.
    if (!plain)
        return std::nullopt;
    // Bad sequences become U+FFFD (the decoder's default).
    QStringDecoder decoder(QStringDecoder::Utf8);
    return QString(decoder(*plain));
}

#ifdef Q_OS_WIN

namespace {

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, void*, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, void*, DWORD, DATA_BLOB*);
using LocalAllocFn = HLOCAL(WINAPI*)(UINT, SIZE_T);
using LocalFreeFn = HLOCAL(WINAPI*)(HLOCAL);

// Passed as the flags of both calls: Windows must not open a dialog, and a call that would need
// one fails instead.
constexpr DWORD uiForbidden = 0x1;
// Fixed memory makes the returned handle the address itself, which is why call can cast it
// straight to a pointer. Zeroing leaves both blobs empty until they are filled.
constexpr UINT zeroInitFixed = 0x40;

// Looked up by name on first use and kept for the life of the process.
struct Api {
    ProtectFn protect = nullptr;
    UnprotectFn unprotect = nullptr;
    LocalAllocFn localAlloc = nullptr;
    LocalFreeFn localFree = nullptr;

    static const Api& get()
    {
        // A static local is initialised once, even when several threads arrive together. The
        // libraries are never released, because the stored pointers lead into them.
        static const Api api = [] {
            Api a;
            // A missing library or function leaves its pointer null; complete then makes call
            // return null instead of jumping through it.
            if (HMODULE crypt = ::LoadLibraryW(L"crypt32.dll")) {
                a.protect = reinterpret_cast<ProtectFn>(::GetProcAddress(crypt, "CryptProtectData"));
                a.unprotect = reinterpret_cast<UnprotectFn>(::GetProcAddress(crypt, "CryptUnprotectData"));
            }
            if (HMODULE kernel = ::LoadLibraryW(L"kernel32.dll")) {
                a.localAlloc = reinterpret_cast<LocalAllocFn>(::GetProcAddress(kernel, "LocalAlloc"));
                a.localFree = reinterpret_cast<LocalFreeFn>(::GetProcAddress(kernel, "LocalFree"));
            }
            return a;
        }();
        return api;
    }
    bool complete() const { return protect && unprotect && localAlloc && localFree; }
};

} // namespace

std::optional<QByteArray> Dpapi::call(const QByteArray& bytes, Mode mode)
{
    const Api& api = Api::get();
    if (!api.complete())
        return std::nullopt;
    auto* input = static_cast<DATA_BLOB*>(api.localAlloc(zeroInitFixed, sizeof(DATA_BLOB)));
    auto* output = static_cast<DATA_BLOB*>(api.localAlloc(zeroInitFixed, sizeof(DATA_BLOB)));
    // At least one byte is requested, so even an empty input gets a block of its own to point to.
    auto* buffer = static_cast<BYTE*>(api.localAlloc(zeroInitFixed, SIZE_T(qMax<qsizetype>(bytes.size(), 1))));
    // Our three blocks go back to Windows on every way out.
    struct Release {
        const Api& api;
        void* blocks[3];
        ~Release()
        {
            for (void* block : blocks)
                if (block)
                    api.localFree(block);
        }
    } release{api, {input, output, buffer}};
    // Checked only once release exists, so that when one allocation fails the others are still
    // freed.
    if (!input || !output || !buffer)
        return std::nullopt;

    memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    input->cbData = DWORD(bytes.size());
    input->pbData = buffer;
    // No description and no extra entropy are passed. Entropy given when protecting has to be
    // given again when unprotecting, so adding it later would make stored values unreadable.
    const BOOL ok = mode == Mode::protect
                        ? api.protect(input, nullptr, nullptr, nullptr, nullptr, uiForbidden, output)
                        : api.unprotect(input, nullptr, nullptr, nullptr, nullptr, uiForbidden, output);
    if (!ok)
        return std::nullopt;
    // Windows allocated this buffer itself, outside the three blocks that release frees. It has to
    // be copied before it is given back.
    QByteArray result(reinterpret_cast<const char*>(output->pbData), qsizetype(output->cbData));
    api.localFree(output->pbData);
    return result;
}

#else

namespace {

// Twelve bytes is the nonce length OpenSSL assumes for GCM, so neither function sets it. Another
// size would need an extra control call in both, and stored values would no longer open.
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Lays out nonce, ciphertext and tag in one block: 10 bytes of text give 12 + 10 + 16 = 38, with
// the ciphertext at 12 and the tag at 22. The key must hold 32 bytes, because AES-256 reads that
// many without being told its length.
std::optional<QByteArray> seal(const QByteArray& key, const QByteArray& plain)
{
    QByteArray out(nonceSize + plain.size() + tagSize, '\0');
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    // A fresh nonce for each call is essential, since GCM loses its protection when one repeats
    // under the same key. It also makes equal texts seal differently.
    if (RAND_bytes(data, nonceSize) != 1)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    // The order is fixed: the tag exists only after the final step, which adds no bytes of its own
    // in GCM.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           data) != 1 ||
        EVP_EncryptUpdate(ctx.get(), data + nonceSize, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), data + nonceSize + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, data + nonceSize + plain.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed)
{
    // Anything under 28 bytes cannot hold nonce and tag, and the size computed below would be
    // negative. Exactly 28 means an empty text.
    if (sealed.size() < nonceSize + tagSize)
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(sealed.data());
    const int cipherSize = int(sealed.size()) - nonceSize - tagSize;
    QByteArray plain(cipherSize, '\0');
    // A copy, because the control call takes a pointer to writable memory.
    QByteArray tag = sealed.right(tagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    // The text is decrypted before it is verified. The final step compares the tag, so it has to
    // be set before then, and a wrong key or a changed byte ends in null without the text being
    // handed out.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           data) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, data + nonceSize,
                          cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &tail) != 1)
        return std::nullopt;
    return plain;
}

} // namespace

std::optional<QByteArray> Dpapi::call(const QByteArray& bytes, Mode mode)
{
    const std::optional<QByteArray> key = UserKeyFile::key();
    // Without a key nothing is sealed or opened: protect then gives the empty text and unprotect
    // gives null.
    if (!key)
        return std::nullopt;
    return mode == Mode::protect ? seal(*key, bytes) : open(*key, bytes);
}

#endif
