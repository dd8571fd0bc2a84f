/*
 * Checks how a JSON list of ids is read, written and extended: duplicates drop out at their second
 * place, and entries that are no strings become their JSON text.
 */
#include "core/training/not_auto_shared.h"

#include "core/util/zarn_error.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

TEST(NotAutoShared, IdsOnceInOrderAndTheirText)
{
    EXPECT_EQ(NotAutoShared::ids(QStringLiteral(R"(["b","a","b",3,null,{"x":1}])")),
              QStringList({"b", "a", "3", "null", R"({"x":1})"}));
    EXPECT_EQ(NotAutoShared::value({"a", "ä b"}), QStringLiteral(R"(["a","ä b"])"));
    EXPECT_EQ(NotAutoShared::withProjectId(QStringLiteral("[]"), QStringLiteral("t")), QStringLiteral(R"(["t"])"));
    // An id already in the list gives no value instead of an unchanged text.
    EXPECT_EQ(NotAutoShared::withProjectId(QStringLiteral(R"(["t"])"), QStringLiteral("t")), std::nullopt);

    EXPECT_EQ(errorOf([] { NotAutoShared::ids(QStringLiteral(R"({"a":1})")); }), "Der Wert ist keine Liste.");
    EXPECT_NE(errorOf([] { NotAutoShared::ids(QStringLiteral("{kaputt")); }), "<no error>");
    EXPECT_EQ(NotAutoShared::setting.name, "cloud.not_auto_shared");
}
