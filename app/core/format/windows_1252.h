#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page the accounting programs of the region read (DATEV, BMD). It holds
// "€", "Š", "Œ", the typographic quotes and dashes that Latin-1 lacks; whatever it does not hold
// is written as the nearest Latin letters ("Ł" as "L", "Ș" as "S", "Ж" as "Zh") and only a
// character without any Latin form as "?".
namespace Windows1252 {

// True when the code page holds the character.
bool holds(char16_t c);
// The text in composed form with every character the code page does not hold replaced by its
// nearest Latin letters.
QString nearest(const QString& text);
// The bytes of nearest(text); ZarnError when the system's Unicode library lacks the code page.
QByteArray encode(const QString& text);

} // namespace Windows1252
