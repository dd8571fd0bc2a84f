/*
 * Makes random tokens and compares secrets by way of their SHA-256 digests.
 */
#include "tokens.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace ZarnCloud {

std::string newToken()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("Der Zufallsgenerator liefert keine Zufallszahlen.");
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve(43);
    unsigned int buffer = 0;
    int bits = 0;
    // Regroups bytes into 6-bit characters: 256 bits give 42 full groups and 4 left over, which
    // two zero bits fill up to the 43rd. Older bits shifted out of the buffer have been used by
    // then.
    for (const unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(buffer >> bits) & 63]);
        }
    }
    if (bits > 0)
        out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return out;
}

std::string sha256(const std::string& text)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool sameSecret(const std::string& a, const std::string& b)
{
    // Digests have equal length whatever the texts, so CRYPTO_memcmp can compare all 32 bytes
    // without reading past a shorter one.
    const std::string da = sha256(a);
    const std::string db = sha256(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0 && a.size() == b.size();
}

} // namespace ZarnCloud
