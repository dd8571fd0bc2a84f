#pragma once

#include <string>

namespace ZarnCloud {

// 32 random bytes from OpenSSL's generator as base64url without padding (43 characters).
std::string newToken();
// The raw SHA-256 digest (32 bytes) of a text.
std::string sha256(const std::string& text);
// Compares in time independent of where the texts differ.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace ZarnCloud
