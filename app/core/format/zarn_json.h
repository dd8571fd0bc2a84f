#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

using ordered_json = nlohmann::ordered_json;

// The JSON value's members are compiled once, in the core library (zarn_json.cpp), at its level of
// optimisation: files that include this header call them instead of emitting copies of their own,
// which costs compile time and, in unoptimised test code, the room of a deep value's recursion.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::ordered_map<std::string, ordered_json>;
extern template class std::vector<ordered_json>;
extern template class nlohmann::detail::iter_impl<const ordered_json>;
extern template class nlohmann::detail::iteration_proxy_value<nlohmann::detail::iter_impl<const ordered_json>>;
extern template class nlohmann::detail::json_ref<ordered_json>;
extern template class nlohmann::detail::serializer<ordered_json>;

// The one JSON text writer of the program and the three reading modes.
//
// Writer: keys in insertion order, integers plain, reals in their shortest
// round-trip digits with ".0" on whole values and exponent form only from
// 1e21 and below 1e-6; only '"', '\' and control characters are escaped.
namespace ZarnJson {

enum class Style { compact, indented };

std::string write(const ordered_json& value, Style style = Style::compact);
QString writeString(const ordered_json& value, Style style = Style::compact);
QByteArray writeUtf8(const ordered_json& value, Style style = Style::compact);
// The text of a value as the writer puts it `depth` levels deep into a document (its inner lines
// indented for that depth), to be put into a larger document by writeObject.
std::string writeAt(const ordered_json& value, Style style, int depth);
// The text of an object whose members are written as write() does, except that a member for which
// `written(key)` gives a text takes that text as its value: a large part that did not change since
// writeAt gave its text at depth 1 in the same style.
std::string writeObject(const ordered_json& object, Style style,
                        const std::function<const std::string*(const std::string& key)>& written);

// The text of one real number as the writer puts it ("15000.0", "1e+21", "1e-7").
std::string formatReal(double value);
// A text as the writer puts it (quoted and escaped), appended to `out`: for a large document that
// is written piece by piece without a JSON value of the whole.
void appendString(std::string& out, std::string_view text);

// Arrays and objects nested deeper than this are refused before anything is built: copies,
// comparisons and the writer go down one call per level.
inline constexpr int maxNesting = 512;

// Parses JSON text; malformed text throws ZarnError("Die Datei enthält kein gültiges JSON."),
// text nested deeper than `maxNesting` a ZarnError of its own.
ordered_json parse(const QByteArray& utf8);
ordered_json parse(const QString& text);
// Returns nullopt instead of throwing.
std::optional<ordered_json> tryParse(const QByteArray& utf8);
// tryParse without the top-level member named `leftOut`: its value is read but not built.
std::optional<ordered_json> tryParseWithout(const QByteArray& utf8, const std::string& leftOut);
// Whether tryParse would give an object, checked without building it.
bool isObjectText(const QByteArray& utf8);

QString toQString(const std::string& s);
std::string toStd(const QString& s);

// lenient: a wrong type gives the default.
// record:  a missing or null key gives the default, a wrong type throws.
// strict:  a missing key gives the default, any other type than the expected one (null too) throws.
enum class Mode { lenient, record, strict };

// `obj` that is not an object counts as an empty object in lenient mode, throws otherwise.
QString readString(const ordered_json& obj, std::string_view key, const QString& fallback = {},
                   Mode mode = Mode::lenient);
double readNumber(const ordered_json& obj, std::string_view key, double fallback = 0.0, Mode mode = Mode::lenient);
qint64 readInt(const ordered_json& obj, std::string_view key, qint64 fallback = 0, Mode mode = Mode::lenient);
bool readBool(const ordered_json& obj, std::string_view key, bool fallback = false, Mode mode = Mode::lenient);
// Nullable forms: a missing or null key gives nullopt (a wrong type follows the mode).
std::optional<QString> readOptString(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);
std::optional<double> readOptNumber(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);
std::optional<qint64> readOptInt(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);
std::optional<bool> readOptBool(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);
// The value under key when it is an array / object; else an empty one (or throws as the mode says).
ordered_json readArray(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);
ordered_json readObject(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);
// A list of strings; non-string items are skipped in lenient mode and throw otherwise.
QStringList readStringList(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);

// Whole numbers only: a JSON integer. A real (2.5, and 3.0 too) or a text ("3") is a wrong type,
// never truncated; the mode decides as for readInt.
qint64 readWholeInt(const ordered_json& obj, std::string_view key, qint64 fallback = 0, Mode mode = Mode::lenient);
std::optional<qint64> readOptWholeInt(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);

// A text that must be there: missing, null, a non-text and (unless allowed) an empty text throw
// a ZarnError naming the key.
enum class Blank { refused, allowed };
QString requireString(const ordered_json& obj, std::string_view key, Blank blank = Blank::refused);

// The text form of a value: a string as it is, null as empty, anything else as its compact JSON text.
QString textForm(const ordered_json& value);
// The text form of the member; missing or null give the fallback. Outside lenient mode an object
// or a list is a wrong type.
QString readText(const ordered_json& obj, std::string_view key, const QString& fallback = {},
                 Mode mode = Mode::lenient);
std::optional<QString> readOptText(const ordered_json& obj, std::string_view key, Mode mode = Mode::lenient);

// Helpers for writing: a QString as a JSON string value, and an optional as value or null.
inline ordered_json str(const QString& s)
{
    return ordered_json(s.toStdString());
}
// One stored cell as JSON: null, a real as a real, an integer plainly, a boolean, anything else as
// its text.
ordered_json fromCell(const QVariant& value);
template <class T> ordered_json orNull(const std::optional<T>& v)
{
    if (!v)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return str(*v);
    else
        return ordered_json(*v);
}

} // namespace ZarnJson
