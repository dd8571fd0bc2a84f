#include "core/util/fnv64.h"

#include <gtest/gtest.h>

TEST(Fnv64Test, KnownValues)
{
    EXPECT_EQ(fnv1a64Hex(QStringLiteral("abc")), "e71fa2190541574b");
    EXPECT_EQ(fnv1a64Hex(QString()), "cbf29ce484222325");
    EXPECT_EQ(fnv1a64Hex(QStringLiteral("\u20ac")), "af44214c85cc01cb");
    // Below U+0100 it equals FNV-1a over the Latin-1 bytes ("a" is a well-known vector).
    EXPECT_EQ(fnv1a64Hex(QStringLiteral("a")), "af63dc4c8601ec8c");
    // A surrogate pair goes in as two units: never equal to the hash of one of them.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(emoji.size(), 2);
    EXPECT_EQ(fnv1a64Hex(emoji).size(), 16);
    EXPECT_NE(fnv1a64Hex(emoji), fnv1a64Hex(emoji.left(1)));
}
