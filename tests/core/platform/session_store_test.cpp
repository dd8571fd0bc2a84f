/*
 * Checks that the session store returns the last text written, and that writing an empty string or
 * no value both leave it without a session.
 */
#include "core/platform/session_store_io.h"

#include <gtest/gtest.h>

TEST(SessionStoreTest, KeepsOneSessionUntilCleared)
{
    EXPECT_EQ(SessionStore::read(), std::nullopt);
    SessionStore::write(QStringLiteral("{\"token\":\"a\"}"));
    EXPECT_EQ(SessionStore::read(), QStringLiteral("{\"token\":\"a\"}"));
    SessionStore::write(QString());
    EXPECT_EQ(SessionStore::read(), std::nullopt);
    SessionStore::write(QStringLiteral("b"));
    SessionStore::write(std::nullopt);
    EXPECT_EQ(SessionStore::read(), std::nullopt);
}
