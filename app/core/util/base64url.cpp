/*
 * Converts bytes to and from URL-safe Base64, with decoding normalising alphabet and padding
 * before a strict parse.
 */
#include "core/util/base64url.h"

namespace Base64Url {

QByteArray encode(const QByteArray& data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding);
}

std::optional<QByteArray> decode(const QByteArray& text)
{
    QByteArray t = text.trimmed();
    t.replace('+', '-');
    t.replace('/', '_');
    while (t.endsWith('='))
        t.chop(1);
    // Five characters leave one over after a group of four: 6 bits, too few for a byte.
    if (t.size() % 4 == 1)
        return std::nullopt;
    while (t.size() % 4 != 0)
        t.append('=');
    auto result =
        QByteArray::fromBase64Encoding(t, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace Base64Url
