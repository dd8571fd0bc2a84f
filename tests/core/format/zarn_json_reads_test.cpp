#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>
#include <optional>

using ZarnJson::Mode;

namespace {

const ordered_json sample = ordered_json::parse(R"({
  "int": 3, "negative": -7, "unsigned": 18446744073709551615, "whole": 3.0, "half": 2.5,
  "text": "3", "empty": "", "name": "Größe", "nul": null, "flag": true,
  "list": [1, "a"], "object": {"b": 2.5}
})");

} // namespace

TEST(ZarnJsonReads, WholeIntTakesJsonIntegersOnly)
{
    const std::optional<qint64> wrong; // the marker for "throws"
    const struct {
        const char* key;
        std::optional<qint64> lenient, record, strict;
    } cases[] = {
        {"int", 3, 3, 3},          {"negative", -7, -7, -7},   {"missing", 9, 9, 9},
        {"nul", 9, 9, wrong},      {"whole", 9, wrong, wrong}, {"half", 9, wrong, wrong},
        {"text", 9, wrong, wrong}, {"flag", 9, wrong, wrong},  {"list", 9, wrong, wrong},
    };
    for (const auto& c : cases) {
        for (const auto& [mode, expected] : {std::pair{Mode::lenient, c.lenient}, std::pair{Mode::record, c.record},
                                             std::pair{Mode::strict, c.strict}}) {
            SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(int(mode)));
            if (expected)
                EXPECT_EQ(ZarnJson::readWholeInt(sample, c.key, 9, mode), *expected);
            else
                EXPECT_THROW(ZarnJson::readWholeInt(sample, c.key, 9, mode), ZarnError);
        }
    }
    EXPECT_EQ(ZarnJson::readOptWholeInt(sample, "int"), 3);
    EXPECT_EQ(ZarnJson::readOptWholeInt(sample, "half"), std::nullopt);
    EXPECT_EQ(ZarnJson::readOptWholeInt(sample, "nul", Mode::strict), std::nullopt);
    EXPECT_THROW(ZarnJson::readOptWholeInt(sample, "text", Mode::strict), ZarnError);
    // Unlike readInt, which truncates a real.
    EXPECT_EQ(ZarnJson::readInt(sample, "half", 9), 2);
    try {
        ZarnJson::readWholeInt(sample, "half", 0, Mode::strict);
        FAIL();
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ungültiger Wert für „half“: ganze Zahl erwartet."));
    }
}

TEST(ZarnJsonReads, RequiredTextNamesTheKey)
{
    EXPECT_EQ(ZarnJson::requireString(sample, "name"), QStringLiteral("Größe"));
    EXPECT_EQ(ZarnJson::requireString(sample, "empty", ZarnJson::Blank::allowed), QString());
    const struct {
        const char* key;
        QString message;
    } failures[] = {
        {"missing", QStringLiteral("Das Feld „missing“ fehlt oder ist kein Text.")},
        {"nul", QStringLiteral("Das Feld „nul“ fehlt oder ist kein Text.")},
        {"int", QStringLiteral("Das Feld „int“ fehlt oder ist kein Text.")},
        {"object", QStringLiteral("Das Feld „object“ fehlt oder ist kein Text.")},
        {"empty", QStringLiteral("Das Feld „empty“ ist leer.")},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.key);
        try {
            ZarnJson::requireString(sample, f.key);
            ADD_FAILURE() << "no error";
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.message(), f.message);
        }
    }
    EXPECT_THROW(ZarnJson::requireString(ordered_json::array(), "name"), ZarnError);
}

TEST(ZarnJsonReads, TextFormOfAnyValue)
{
    const struct {
        const char* key;
        QString lenient;
        bool recordThrows;
    } cases[] = {
        {"name", QStringLiteral("Größe"), false},    {"int", QStringLiteral("3"), false},
        {"whole", QStringLiteral("3.0"), false},     {"flag", QStringLiteral("true"), false},
        {"nul", QStringLiteral("d"), false},         {"missing", QStringLiteral("d"), false},
        {"list", QStringLiteral("[1,\"a\"]"), true}, {"object", QStringLiteral("{\"b\":2.5}"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ZarnJson::readText(sample, c.key, QStringLiteral("d")), c.lenient);
        if (c.recordThrows)
            EXPECT_THROW(ZarnJson::readText(sample, c.key, {}, Mode::record), ZarnError);
        else
            EXPECT_EQ(ZarnJson::readText(sample, c.key, QStringLiteral("d"), Mode::record), c.lenient);
    }
    EXPECT_EQ(ZarnJson::readOptText(sample, "nul"), std::nullopt);
    EXPECT_EQ(ZarnJson::readOptText(sample, "empty"), QString());
    EXPECT_EQ(ZarnJson::readText(ordered_json("kein Objekt"), "name", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ZarnJson::textForm(ordered_json(nullptr)), QString());
}

TEST(ZarnJsonReads, AStateReadWithoutOneMemberAndCheckedWithoutBuilding)
{
    const QByteArray text = R"({"a":1,"books":[{"books":2},[3]],"b":{"books":4}})";
    const std::optional<ordered_json> read = ZarnJson::tryParseWithout(text, "books");
    ASSERT_TRUE(read);
    // Only the top-level member goes; a nested one of the same name stays.
    EXPECT_EQ(ZarnJson::write(*read), R"({"a":1,"b":{"books":4}})");
    EXPECT_FALSE(ZarnJson::tryParseWithout("{\"a\":", "books"));

    // As tryParse decides, for objects only.
    for (const QByteArray& object : {QByteArray(" {\"a\":[1]}\n"), QByteArray("\xEF\xBB\xBF{}")})
        EXPECT_TRUE(ZarnJson::isObjectText(object)) << object.constData();
    for (const QByteArray& other :
         {QByteArray("[1]"), QByteArray("{\"a\":"), QByteArray(""), QByteArray("{} x"), QByteArray("\"{}\"")})
        EXPECT_FALSE(ZarnJson::isObjectText(other)) << other.constData();
    // Deeper than the parser goes.
    EXPECT_FALSE(ZarnJson::isObjectText("{\"a\":" + QByteArray(600, '[') + QByteArray(600, ']') + "}"));
}
