/*
 * Pins the encoder to one padded form, while the decoder takes several spellings of the same
 * bytes.
 */
#include "core/util/base64url.h"

#include <gtest/gtest.h>

TEST(Base64UrlTest, EncodeKeepsPaddingAndUrlAlphabet)
{
    EXPECT_EQ(Base64Url::encode("a"), "YQ==");
    EXPECT_EQ(Base64Url::encode("ab"), "YWI=");
    // These bytes split into 62, 63 and 60, so both characters special to this alphabet appear.
    EXPECT_EQ(Base64Url::encode(QByteArray("\xfb\xff", 2)), "-_8=");
}

TEST(Base64UrlTest, DecodeIsTolerant)
{
    EXPECT_EQ(Base64Url::decode("YQ=="), QByteArray("a"));
    EXPECT_EQ(Base64Url::decode("YQ"), QByteArray("a"));
    EXPECT_EQ(Base64Url::decode("-_8"), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(Base64Url::decode("+/8="), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(Base64Url::decode(""), QByteArray());
    // One character carries six bits, too few for a byte.
    EXPECT_FALSE(Base64Url::decode("Y"));
    EXPECT_FALSE(Base64Url::decode("YQ!="));
}
