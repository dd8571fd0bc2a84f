/*
 * Turns stored books and their positions into JSON and back, and builds the result object that the
 * readers hand to their callers. A book writes and reads its positions through their own toJson
 * and fromJson, so one damaged position makes the reading of the whole book throw. Formats and
 * countries are stored by name, not by number. Reading fills gaps with defaults, while the keys
 * written by toJson must stay the same as those asked for by fromJson. No state is shared between
 * calls.
 */
#include "core/standards/performance_book.h"

#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <array>

namespace {

using ZarnJson::Mode;

// Indexed by the number of the enum value, so the order must follow PerformanceBookFormat: csv is
// 1 and gives "csv". The names are also what stored books hold; a renamed entry would make older
// books read as unknown.
constexpr std::array<std::string_view, 6> formatNames{"zarnJson", "csv", "gaebXml", "a2063", "crbx", "unknown"};

QString text(const ordered_json& obj, std::string_view key, const QString& fallback = {})
{
    return ZarnJson::readString(obj, key, fallback, Mode::record);
}

// The argument is the subject of the German message: "Ein Leistungsbuch" gives "Ein Leistungsbuch
// muss ein Objekt sein."
void requireObject(const ordered_json& value, const char* what)
{
    if (!value.is_object())
        throw ZarnError(QStringLiteral("%1 muss ein Objekt sein.").arg(QString::fromUtf8(what)));
}

} // namespace

QString PerformanceBookFormatX::name(PerformanceBookFormat format)
{
    return ConstructionNames::name(formatNames, static_cast<int>(format));
}

QString PerformanceBookFormatX::logText(PerformanceBookFormat format)
{
    return QStringLiteral("PerformanceBookFormat.") + name(format);
}

ordered_json PerformanceBookPosition::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["code"] = ZarnJson::str(code);
    j["shortText"] = ZarnJson::str(shortText);
    j["longText"] = ZarnJson::str(longText);
    j["unit"] = ZarnJson::str(unit);
    j["chapterCode"] = ZarnJson::str(chapterCode);
    j["chapterTitle"] = ZarnJson::str(chapterTitle);
    j["tradeId"] = ZarnJson::orNull(tradeId);
    j["serviceDefinitionId"] = ZarnJson::orNull(serviceDefinitionId);
    j["measurementRuleId"] = ZarnJson::orNull(measurementRuleId);
    j["sourceQuantity"] = ZarnJson::orNull(sourceQuantity);
    j["sourceUnitPrice"] = ZarnJson::orNull(sourceUnitPrice);
    j["sourceTotalPrice"] = ZarnJson::orNull(sourceTotalPrice);
    return j;
}

PerformanceBookPosition PerformanceBookPosition::fromJson(const ordered_json& v)
{
    requireObject(v, "Eine Leistungsposition");
    PerformanceBookPosition p;
    p.id = text(v, "id");
    p.code = text(v, "code");
    p.shortText = text(v, "shortText");
    p.longText = text(v, "longText");
    // The same default as the member's own initialiser, repeated here because text() would
    // otherwise put an empty string over it.
    p.unit = text(v, "unit", QStringLiteral("m²"));
    p.chapterCode = text(v, "chapterCode");
    p.chapterTitle = text(v, "chapterTitle");
    p.tradeId = ZarnJson::readOptString(v, "tradeId", Mode::record);
    p.serviceDefinitionId = ZarnJson::readOptString(v, "serviceDefinitionId", Mode::record);
    p.measurementRuleId = ZarnJson::readOptString(v, "measurementRuleId", Mode::record);
    p.sourceQuantity = ZarnJson::readOptNumber(v, "sourceQuantity", Mode::record);
    p.sourceUnitPrice = ZarnJson::readOptNumber(v, "sourceUnitPrice", Mode::record);
    p.sourceTotalPrice = ZarnJson::readOptNumber(v, "sourceTotalPrice", Mode::record);
    return p;
}

QString PerformanceBook::newId()
{
    return QStringLiteral("book_") + QString::number(ZarnIdFactory::uniqueMicros());
}

ordered_json PerformanceBook::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["title"] = ZarnJson::str(title);
    j["version"] = ZarnJson::str(version);
    j["country"] = ZarnJson::str(ProjectCountryX::name(country));
    j["format"] = ZarnJson::str(PerformanceBookFormatX::name(format));
    j["sourceFileName"] = ZarnJson::str(sourceFileName);
    // Written as local time, and turned back to local time on reading, so both directions keep to
    // the rule of the field.
    j["importedAt"] = ZarnJson::str(importedAt.toLocal().toIso8601());
    j["exchangePhase"] = ZarnJson::orNull(exchangePhase);
    ordered_json list = ordered_json::array();
    for (const PerformanceBookPosition& position : positions)
        list.push_back(position.toJson());
    j["positions"] = std::move(list);
    return j;
}

PerformanceBook PerformanceBook::fromJson(const ordered_json& v)
{
    requireObject(v, "Ein Leistungsbuch");
    PerformanceBook b;
    // Read as an optional so that a new stamp is drawn only when no id is stored. Reading the same
    // text without an id twice therefore gives two different books.
    const std::optional<QString> id = ZarnJson::readOptString(v, "id", Mode::record);
    b.id = id ? *id : newId();
    b.title = text(v, "title", QStringLiteral("Leistungsbuch"));
    b.version = text(v, "version");
    // Without the key the member keeps its initial austria; a name that matches no country ends
    // there too.
    if (const auto country = ZarnJson::readOptString(v, "country", Mode::record))
        b.country = ProjectCountryX::parse(*country).value_or(ProjectCountry::austria);
    // An unrecognised format name does not stop the book from loading; it becomes unknown, and
    // that is what the next toJson writes.
    if (const auto format = ZarnJson::readOptString(v, "format", Mode::record))
        b.format = ConstructionNames::parse<PerformanceBookFormat>(formatNames, format->toStdString())
                       .value_or(PerformanceBookFormat::unknown);
    b.sourceFileName = text(v, "sourceFileName");
    const std::optional<QString> importedAt = ZarnJson::readOptString(v, "importedAt", Mode::record);
    // A date that cannot be parsed is treated like a missing one: the book then counts as imported
    // now.
    const std::optional<ZarnDateTime> parsed = importedAt ? ZarnDateTime::parse(*importedAt) : std::nullopt;
    b.importedAt = parsed ? parsed->toLocal() : ZarnClock::nowLocal();
    b.exchangePhase = ZarnJson::readOptString(v, "exchangePhase", Mode::record);
    const ordered_json positions = ZarnJson::readArray(v, "positions", Mode::record);
    b.positions.reserve(positions.size());
    for (const ordered_json& item : positions)
        b.positions.push_back(PerformanceBookPosition::fromJson(item));
    return b;
}

PerformanceBookImportResult PerformanceBookImportResult::failure(const QString& message)
{
    PerformanceBookImportResult r;
    r.error = message;
    return r;
}

PerformanceBookImportResult PerformanceBookImportResult::success(PerformanceBook book, std::optional<QString> info)
{
    PerformanceBookImportResult r;
    r.book = std::move(book);
    r.info = std::move(info);
    return r;
}

QString PerformanceBookImportResult::message() const
{
    if (error)
        return *error;
    if (info)
        return *info;
    // A result made without failure() or success() holds neither part; the empty line avoids
    // reading an absent book.
    if (!book)
        return {};
    // Twelve positions of a book titled "Hochbau" give "12 Positionen aus Hochbau eingelesen."
    return QString::number(book->positions.size()) + QStringLiteral(" Positionen aus ") + book->title +
           QStringLiteral(" eingelesen.");
}
