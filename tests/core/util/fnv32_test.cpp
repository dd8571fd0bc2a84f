/*
 * Checks fnv1a32Hex against fixed digests, from the empty string, which gives the bare FNV offset
 * basis, to a path.
 */
#include "core/util/fnv64.h"

#include <gtest/gtest.h>

TEST(Fnv1a32, HashesWholeUtf16UnitsInLowerCaseWithoutLeadingZeros)
{
    // The last digest has six digits because two leading zeros are dropped.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("811c9dc5")},
        {QStringLiteral("a"), QStringLiteral("e40c292c")},
        {QStringLiteral("ä"), QStringLiteral("610b5af3")},
        {QStringLiteral("€"), QStringLiteral("a93e2c4b")},
        {QStringLiteral("C:\\Pläne\\A-101.pdf#0"), QStringLiteral("624048")},
    };
    for (const auto& [text, hash] : cases)
        EXPECT_EQ(fnv1a32Hex(text), hash) << text.toStdString();
}
