#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

TEST(ZarnJsonWriter, KeepsKeyOrderAndNumberKinds)
{
    ordered_json j;
    j["z"] = 1;
    j["a"] = 15000.0;
    j["big"] = 1e21;
    j["tiny"] = 1e-7;
    j["small"] = 0.000001;
    j["name"] = "Größe \"x\"\n";
    j["list"] = ordered_json::array();
    j["obj"] = ordered_json::object();
    EXPECT_EQ(ZarnJson::write(j),
              "{\"z\":1,\"a\":15000.0,\"big\":1e+21,\"tiny\":1e-7,\"small\":0.000001,"
              "\"name\":\"Größe \\\"x\\\"\\n\",\"list\":[],\"obj\":{}}");
}

TEST(ZarnJsonWriter, IndentedForm)
{
    const auto j = ordered_json::parse(R"({"b":[1,2.5],"a":{},"c":[],"d":{"x":null}})");
    EXPECT_EQ(ZarnJson::write(j, ZarnJson::Style::indented),
              "{\n  \"b\": [\n    1,\n    2.5\n  ],\n  \"a\": {},\n  \"c\": [],\n  \"d\": {\n    \"x\": null\n  }\n}");
}

TEST(ZarnJsonWriter, RealsAsTheirShortestDigits)
{
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},       {-2.5, "-2.5"},           {1e20, "100000000000000000000.0"},
        {1.5e21, "1.5e+21"}, {-1.25e-8, "-1.25e-8"},  {123.456, "123.456"},
        {4294901760.0, "4294901760.0"}, {0.0, "0.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ZarnJson::formatReal(value), text) << value;
    EXPECT_EQ(ZarnJson::write(ordered_json("\x01")), "\"\\u0001\"");
}

TEST(ZarnJsonReader, Modes)
{
    const auto j = ordered_json::parse(R"({"s":"x","n":3,"r":2.5,"b":true,"nul":null,"bad":[1]})");
    using ZarnJson::Mode;
    EXPECT_EQ(ZarnJson::readString(j, "s"), "x");
    EXPECT_EQ(ZarnJson::readString(j, "n", "d"), "d");
    EXPECT_EQ(ZarnJson::readInt(j, "r"), 2);
    const auto huge = ordered_json::parse(R"({"up":1e30,"down":-1e30})");
    EXPECT_EQ(ZarnJson::readInt(huge, "up"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ZarnJson::readInt(huge, "down"), std::numeric_limits<qint64>::min());
    EXPECT_DOUBLE_EQ(ZarnJson::readNumber(j, "n"), 3.0);
    EXPECT_EQ(ZarnJson::readString(j, "nul", "d", Mode::record), "d");
    EXPECT_EQ(ZarnJson::readString(j, "missing", "d", Mode::strict), "d");
    EXPECT_THROW(ZarnJson::readString(j, "bad", "d", Mode::record), ZarnError);
    EXPECT_THROW(ZarnJson::readString(j, "nul", "d", Mode::strict), ZarnError);
    EXPECT_FALSE(ZarnJson::readOptNumber(j, "nul").has_value());
    EXPECT_THROW(ZarnJson::parse(QByteArray("{oops")), ZarnError);
    const auto round = ZarnJson::parse(QByteArray(R"({"a":1.0,"b":1})"));
    EXPECT_EQ(ZarnJson::write(round), R"({"a":1.0,"b":1})");
}
