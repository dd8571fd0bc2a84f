/*
 * Reads single entries of the scenario's JSON and turns a bad entry into an exception whose German
 * message carries the key. need() does the presence test, and the other readers by key call it
 * before they test or convert the type. need(), list() and object() hand out references into the
 * caller's JSON, which must outlive them.
 */
#include "core/training/training_scenario_values.h"

#include "core/util/zarn_error.h"

namespace TrainingScenarioValues {
namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

const ordered_json& need(const ordered_json& obj, std::string_view key)
{
    // Tested ahead of the lookup so that a wrong container gets its own message instead of the one
    // for a missing entry.
    if (!obj.is_object())
        throw ZarnError(
            QStringLiteral("Das Schulungsszenario hat an dieser Stelle kein Objekt („%1“).").arg(keyText(key)));
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        throw ZarnError(QStringLiteral("Im Schulungsszenario fehlt der Eintrag „%1“.").arg(keyText(key)));
    return *it;
}

QString text(const ordered_json& obj, std::string_view key)
{
    // Called for its throw alone: a missing key must not end as the empty fallback of the next
    // line.
    need(obj, key);
    return ZarnJson::readString(obj, key, {}, ZarnJson::Mode::strict);
}

QString label(const ordered_json& obj, std::string_view key)
{
    const ordered_json& value = need(obj, key);
    if (!value.is_string() && !value.is_number())
        throw ZarnError(QStringLiteral("Im Schulungsszenario ist „%1“ weder Text noch Zahl.").arg(keyText(key)));
    return ZarnJson::textForm(value);
}

double number(const ordered_json& obj, std::string_view key)
{
    need(obj, key);
    return ZarnJson::readNumber(obj, key, 0, ZarnJson::Mode::strict);
}

const ordered_json& list(const ordered_json& obj, std::string_view key)
{
    const ordered_json& value = need(obj, key);
    if (!value.is_array())
        throw ZarnError(QStringLiteral("Im Schulungsszenario ist „%1“ keine Liste.").arg(keyText(key)));
    return value;
}

const ordered_json& object(const ordered_json& obj, std::string_view key)
{
    const ordered_json& value = need(obj, key);
    if (!value.is_object())
        throw ZarnError(QStringLiteral("Im Schulungsszenario ist „%1“ kein Objekt.").arg(keyText(key)));
    return value;
}

double numberAt(const ordered_json& array, size_t index, std::string_view key)
{
    // The order matters: the size counts only after the array test, and a const array may not be
    // indexed past its end.
    if (!array.is_array() || index >= array.size() || !array[index].is_number())
        throw ZarnError(
            QStringLiteral("Im Schulungsszenario hat „%1“ an Stelle %2 keine Zahl.").arg(keyText(key)).arg(index));
    return array[index].get<double>();
}

} // namespace TrainingScenarioValues
