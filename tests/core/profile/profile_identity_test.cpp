/*
 * Checks how initials and a colour are derived from profile texts: the first and last word of the
 * part before an `@` give the letters, with `?` when none is left, and a hash of the firm or the
 * name picks the colour.
 */
#include "core/profile/profile_identity.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileIdentityTest, Initials)
{
    const std::pair<QString, QString> cases[] = {
        {"", "?"},
        {"  ", "?"},
        {"@firma.de", "?"},
        {"anna", "A"},
        {"anna müller", "AM"},
        {"  anna  maria   müller ", "AM"},
        {"max.mustermann@firma.de", "MM"},
        {"jan_de-vries", "JV"},
        {"ölaf", "Ö"},
        {QString::fromUtf8("\xF0\x9D\x90\x80x"), QString::fromUtf8("\xF0\x9D\x90\x80")}, // one code point
        {"-._", "?"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(profileInitials(name), expected) << name.toStdString();
}

TEST(ProfileIdentityTest, ColorsComeFromFirmThenName)
{
    EXPECT_EQ(profileColor("", ""), 0xFF3C6E2Fu);
    EXPECT_EQ(profileColor("  ", "  "), 0xFF3C6E2Fu);
    // Two names under one firm share a colour; case and outer blanks are ignored.
    EXPECT_EQ(profileColor("Bau GmbH", "Anna"), profileColor("bau gmbh ", "Bernd"));
    EXPECT_EQ(profileColor("", "Anna"), profileColor(" ", " ANNA"));
    // FNV-1a of "a" is 0xE40C292C, which is 3826002220 ≡ 0 (mod 10).
    EXPECT_EQ(profileColor("a", ""), 0xFF1F6FB2u);
}

} // namespace
