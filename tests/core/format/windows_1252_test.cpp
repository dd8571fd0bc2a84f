#include "core/format/windows_1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252Test, KeepsWhatTheCodePageHoldsAndWritesTheRestAsNearLetters)
{
    const struct {
        const char* text;
        const char* nearest;
        QByteArray bytes;
    } cases[] = {
        // Beyond Latin-1 but in the code page: one byte each.
        {"D’Angelo € „Š“ Œ — … ‰", "D’Angelo € „Š“ Œ — … ‰",
         QByteArray("D\x92"
                    "Angelo \x80 \x84\x8A\x93 \x8C \x97 \x85 \x89")},
        {"Größe", "Größe",
         QByteArray("Gr\xF6\xDF"
                    "e")},
        // A decomposed letter is composed first.
        {"Cafe\u0301", "Café", QByteArray("Caf\xE9")},
        // Outside it: the nearest Latin letters, kept where the code page holds them.
        {"Łódź Ștefan Ğ ő ı", "Lódz Stefan G o i", {}},
        {"Жуков", "Žukov", {}},
        {"Ωμέγα", "Oméga", {}},
        // No Latin form at all.
        {"Haus 😀", "Haus ?", QByteArray("Haus ?")},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(Windows1252::nearest(text), QString::fromUtf8(c.nearest)) << c.text;
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(Windows1252::encode(text), c.bytes) << c.text;
        }
        for (const QChar ch : Windows1252::nearest(text))
            EXPECT_TRUE(Windows1252::holds(ch.unicode())) << c.text;
    }
    EXPECT_FALSE(Windows1252::holds(u'\u0141'));
    EXPECT_TRUE(Windows1252::holds(u'\u20AC'));
}

} // namespace
