/*
 * Pins down the exact text the JSON writer produces, the way the reader treats missing, null and
 * mistyped values in its modes, and the nesting limit of the parser. Round trips tie the two
 * halves together: compact text that is parsed and written again must come back byte for byte. The
 * last test handles a value of the greatest allowed depth on a thread with a small stack.
 */
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/sanitizer.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>

TEST(ZarnJsonWriter, KeepsKeyOrderAndNumberKinds)
{
    ordered_json j;
    j["z"] = 1;
    // A real keeps its ".0" even when it is whole, so it is read back as a real, while the integer
    // 1 above is written without one.
    j["a"] = 15000.0;
    j["big"] = 1e21;
    j["tiny"] = 1e-7;
    // The last power of ten written out in digits; 1e-7 above already takes an exponent.
    j["small"] = 0.000001;
    j["name"] = "Größe \"x\"\n";
    j["list"] = ordered_json::array();
    j["obj"] = ordered_json::object();
    EXPECT_EQ(ZarnJson::write(j), "{\"z\":1,\"a\":15000.0,\"big\":1e+21,\"tiny\":1e-7,\"small\":0.000001,"
                                  "\"name\":\"Größe \\\"x\\\"\\n\",\"list\":[],\"obj\":{}}");
}

TEST(ZarnJsonWriter, IndentedForm)
{
    const auto j = ordered_json::parse(R"({"b":[1,2.5],"a":{},"c":[],"d":{"x":null}})");
    // Empty objects and arrays stay closed on one line, also in the indented form.
    EXPECT_EQ(ZarnJson::write(j, ZarnJson::Style::indented),
              "{\n  \"b\": [\n    1,\n    2.5\n  ],\n  \"a\": {},\n  \"c\": [],\n  \"d\": {\n    \"x\": null\n  }\n}");
}

TEST(ZarnJsonWriter, RealsAsTheirShortestDigits)
{
    // 1e20 is still written in full digits with ".0", while 1.5e21 has switched to an exponent.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},           {-2.5, "-2.5"},       {1e20, "100000000000000000000.0"}, {1.5e21, "1.5e+21"},
        {-1.25e-8, "-1.25e-8"}, {123.456, "123.456"}, {4294901760.0, "4294901760.0"},    {0.0, "0.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ZarnJson::formatReal(value), text) << value;
    // JSON does not allow raw control characters inside a string, so they must be escaped.
    EXPECT_EQ(ZarnJson::write(ordered_json("\x01")), "\"\\u0001\"");
}

TEST(ZarnJsonReader, Modes)
{
    const auto j = ordered_json::parse(R"({"s":"x","n":3,"r":2.5,"b":true,"nul":null,"bad":[1]})");
    using ZarnJson::Mode;
    EXPECT_EQ(ZarnJson::readString(j, "s"), "x");
    // Without a mode a value of the wrong type gives the default; the number 3 is not turned into
    // text.
    EXPECT_EQ(ZarnJson::readString(j, "n", "d"), "d");
    EXPECT_EQ(ZarnJson::readInt(j, "r"), 2);
    // Values beyond the range of qint64 are held at its ends. Converting such a double directly
    // would be undefined behaviour in C++.
    const auto huge = ordered_json::parse(R"({"up":1e30,"down":-1e30})");
    EXPECT_EQ(ZarnJson::readInt(huge, "up"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ZarnJson::readInt(huge, "down"), std::numeric_limits<qint64>::min());
    EXPECT_DOUBLE_EQ(ZarnJson::readNumber(j, "n"), 3.0);
    // In record mode null counts as absent, but a wrong type throws. Strict mode also throws on
    // null and accepts only a missing key.
    EXPECT_EQ(ZarnJson::readString(j, "nul", "d", Mode::record), "d");
    EXPECT_EQ(ZarnJson::readString(j, "missing", "d", Mode::strict), "d");
    EXPECT_THROW(ZarnJson::readString(j, "bad", "d", Mode::record), ZarnError);
    EXPECT_THROW(ZarnJson::readString(j, "nul", "d", Mode::strict), ZarnError);
    EXPECT_FALSE(ZarnJson::readOptNumber(j, "nul").has_value());
    EXPECT_THROW(ZarnJson::parse(QByteArray("{oops")), ZarnError);
    const auto round = ZarnJson::parse(QByteArray(R"({"a":1.0,"b":1})"));
    EXPECT_EQ(ZarnJson::write(round), R"({"a":1.0,"b":1})");
}

namespace {

// A depth of 3 gives [[[]]].
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// `depth` levels that alternate between objects and arrays, with a value at the bottom.
QByteArray mixedNesting(int depth)
{
    // A depth of 2 gives {"k":[1,"Boden"]}: even levels open an object, odd ones an array. The
    // closing characters are put in front because the innermost level closes first.
    QByteArray open, close;
    for (int level = 0; level < depth; ++level) {
        open += level % 2 ? "[1," : "{\"k\":";
        close.prepend(level % 2 ? ']' : '}');
    }
    return open + "\"Boden\"" + close;
}

} // namespace

TEST(ZarnJsonReader, NestingPastTheLimitIsRefusedBeforeAnythingIsBuilt)
{
    const int limit = ZarnJson::maxNesting;
    // 600 brackets exceed the limit of 512 but sit inside a string, where they must not count. The
    // escaped quote in the middle does not end the string, so the braces after it must be ignored
    // too.
    const QByteArray deepInText = "[\"" + QByteArray(600, '[') + "\\\"" + QByteArray(600, '{') + "\"]";
    struct Case {
        const char* name;
        QByteArray text;
        bool readable;
    };
    const Case cases[] = {
        {"arrays at the limit", nestedArrays(limit), true},
        {"arrays one past the limit", nestedArrays(limit + 1), false},
        {"100,000 arrays", nestedArrays(100000), false},
        {"objects and arrays at the limit", mixedNesting(limit), true},
        {"objects and arrays one past the limit", mixedNesting(limit + 1), false},
        {"brackets and an escaped quote inside a text", deepInText, true},
        {"100,000 arrays never closed", QByteArray(100000, '['), false},
        {"a stray closing bracket before 100,000 arrays", "]" + QByteArray(100000, '['), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // tryParse() and parse() must agree on each text: no value from one means an exception
        // from the other.
        EXPECT_EQ(ZarnJson::tryParse(c.text).has_value(), c.readable);
        if (c.readable) {
            EXPECT_EQ(ZarnJson::writeUtf8(ZarnJson::parse(c.text)), c.text);
        } else {
            EXPECT_THROW(ZarnJson::parse(c.text), ZarnError);
        }
    }
    try {
        // The loop above has already checked that this input throws; here only the wording
        // matters.
        ZarnJson::parse(nestedArrays(100000));
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), "Die Datei ist tiefer als 512 Ebenen verschachtelt.");
    }
}

TEST(ZarnJsonReader, DeepestReadableValueIsCopiedAndWrittenOnASmallStack)
{
    // A worker thread of a platform with small default stacks must manage every value the reader lets in.
    const QByteArray text = "{\"tief\":" + mixedNesting(ZarnJson::maxNesting - 1) + "}";
    bool same = false;
    QByteArray indented;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const std::optional<ordered_json> value = ZarnJson::tryParse(text);
        // Leaves same at false, so a text that cannot be read fails the test.
        if (!value)
            return;
        // The outer object adds one level to the maxNesting - 1 below it, so the whole value sits
        // exactly at the limit. Copying, comparing, writing and destroying it all happen on the
        // worker's stack.
        const ordered_json copy = ZarnJson::readObject(*value, "tief");
        const ordered_json wrapped = {{"tief", copy}};
        indented = ZarnJson::writeUtf8(wrapped, ZarnJson::Style::indented);
        same = wrapped == *value && ZarnJson::writeUtf8(wrapped) == text && ZarnJson::tryParse(indented) == *value;
    }));
    // The sanitizer's frames with their red zones need a few times the room.
    worker->setStackSize((ZarnSanitizer::address ? 4 : 1) * 256 * 1024);
    // The stack size takes effect only if it is set before the start.
    worker->start();
    // The worker has ended once wait() succeeds, so same and indented can be read without a lock.
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_TRUE(same);
    EXPECT_GT(indented.size(), text.size());
}
