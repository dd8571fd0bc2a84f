#pragma once

// Whether the build runs under AddressSanitizer: its red zones make stack frames several times
// larger, and its quarantine keeps freed memory resident for a while, so a few tests that bound the
// stack or the resident memory have to know.
namespace ZarnSanitizer {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address = true;
#else
inline constexpr bool address = false;
#endif
#else
inline constexpr bool address = false;
#endif

} // namespace ZarnSanitizer
