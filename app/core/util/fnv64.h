#pragma once

#include <QString>

// FNV-1a 64 over the UTF-16 code units of the text, as 16 lower-case hexadecimal digits.
QString fnv1a64Hex(const QString& text);
// FNV-1a 32 over the UTF-16 code units (each unit XORed whole), lower-case hexadecimal without
// leading zeros.
QString fnv1a32Hex(const QString& text);
