#include "core/standards/performance_book_importer.h"

#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <exception>

const QString PerformanceBookImporter::unsupportedFormatMessage =
    QStringLiteral("Dieses Dateiformat wird noch nicht unterstützt. Unterstützt: ZARNOVA-JSON, CSV/TSV, ÖNORM A 2063 "
                   ".onlb/.onlv, GAEB DA XML X80–X87 sowie CRBX/IfA18-Container.");

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(file.errorString());
    return file.readAll();
}

QString readUtf8(const QString& path)
{
    const QByteArray bytes = readBytes(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ZarnError(QStringLiteral("Die Datei ist kein gültiger UTF-8-Text."));
    return text;
}

// The text form of the first of keys that is present and not null, trimmed; none when all are missing.
std::optional<QString> firstText(const ordered_json& entry, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const auto it = entry.find(key);
        if (it != entry.end() && !it->is_null())
            return ZarnJson::textForm(*it).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> idText(const ordered_json& entry, std::string_view key)
{
    return ZarnJson::readOptString(entry, key, ZarnJson::Mode::record);
}

// The readers of the standards formats come later; until then their files are not supported.
PerformanceBookImportResult notYetReadable()
{
    return PerformanceBookImportResult::failure(PerformanceBookImporter::unsupportedFormatMessage);
}

PerformanceBookImportResult dispatch(ProjectCountry country, const QString& path, const QString& fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".json"))
        return PerformanceBookImporter::fromJson(readUtf8(path), fileName, country);
    if (lower.endsWith(u".csv") || lower.endsWith(u".txt") || lower.endsWith(u".tsv"))
        return notYetReadable();
    if (lower.endsWith(u".onlb") || lower.endsWith(u".onlv"))
        return notYetReadable();
    if (lower.endsWith(u".onpr") || lower.endsWith(u".onre") || lower.endsWith(u".onix"))
        return PerformanceBookImportResult::failure(
            QStringLiteral("ÖNORM-A-2063-Datei erkannt, aber dieser Datenträgertyp ist kein Leistungsbuch/LV. Für den "
                           "Leistungsbuch-Manager bitte .onlb oder .onlv verwenden."));
    static const QRegularExpression gaeb(QStringLiteral("\\.x(80|81|82|83|84|85|86|87)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (gaeb.match(fileName).hasMatch())
        return notYetReadable();
    if (lower.endsWith(u".crbx"))
        return notYetReadable();
    if (lower.endsWith(u".xml")) {
        const QString content = readUtf8(path).toLower();
        const bool a2063 = content.contains(u"a2063") || content.contains(u"oenorm") || content.contains(u"onlb") ||
                           content.contains(u"onlv");
        if (a2063 || content.contains(u"<gaeb") || content.contains(u":gaeb"))
            return notYetReadable();
        return PerformanceBookImportResult::failure(
            QStringLiteral("XML erkannt, aber kein unterstütztes ZARNOVA-/ÖNORM-A-2063-Leistungsbuch."));
    }
    return notYetReadable();
}

} // namespace

QString PerformanceBookImporter::fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

PerformanceBookImportResult PerformanceBookImporter::importFile(ProjectCountry country, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return PerformanceBookImportResult::failure(QStringLiteral("Datei wurde nicht gefunden."));
    try {
        return dispatch(country, path, fileNameOf(path));
    } catch (const ZarnError& error) {
        ErrorLog::info(QStringLiteral("Leistungsbuch-Import fehlgeschlagen: ") + error.message());
        return PerformanceBookImportResult::failure(QStringLiteral("Import fehlgeschlagen: ") + error.message());
    } catch (const std::exception& error) {
        const QString what = QString::fromUtf8(error.what());
        ErrorLog::info(QStringLiteral("Leistungsbuch-Import fehlgeschlagen: ") + what);
        return PerformanceBookImportResult::failure(QStringLiteral("Import fehlgeschlagen: ") + what);
    }
}

PerformanceBookImportResult PerformanceBookImporter::fromJson(const QString& text, const QString& fileName,
                                                              ProjectCountry fallbackCountry)
{
    const ordered_json root = ZarnJson::parse(text);
    if (!root.is_object())
        return PerformanceBookImportResult::failure(QStringLiteral("JSON-Wurzel muss ein Objekt sein."));
    const auto list = root.find("positions");
    if (list == root.end() || !list->is_array())
        return PerformanceBookImportResult::failure(QStringLiteral("JSON enthält keine Liste \"positions\"."));

    const QString stamp = QString::number(ZarnIdFactory::uniqueMicros());
    std::vector<PerformanceBookPosition> positions;
    for (size_t i = 0; i < list->size(); ++i) {
        const ordered_json& entry = (*list)[i];
        if (!entry.is_object())
            continue;
        PerformanceBookPosition p;
        p.code = firstText(entry, {"code", "position"}).value_or(QString());
        p.shortText = firstText(entry, {"shortText", "title", "text"}).value_or(QString());
        p.longText = firstText(entry, {"longText", "description"}).value_or(QString());
        p.unit = firstText(entry, {"unit"}).value_or(QStringLiteral("m²"));
        p.chapterCode = firstText(entry, {"chapterCode", "chapter"}).value_or(QString());
        p.chapterTitle = firstText(entry, {"chapterTitle"}).value_or(QString());
        p.tradeId = idText(entry, "tradeId");
        p.serviceDefinitionId = idText(entry, "serviceDefinitionId");
        p.measurementRuleId = idText(entry, "measurementRuleId");
        if (p.code.isEmpty() && p.shortText.isEmpty())
            continue;
        p.id = stamp + QLatin1Char('_') + QString::number(i);
        positions.push_back(std::move(p));
    }
    if (positions.empty())
        return PerformanceBookImportResult::failure(QStringLiteral("Keine Leistungspositionen im JSON gefunden."));

    PerformanceBook book;
    book.id = PerformanceBook::newId();
    book.title = firstText(root, {"title"}).value_or(fileName.trimmed());
    book.version = firstText(root, {"version"}).value_or(QString());
    book.country = countryFromText(firstText(root, {"country"}).value_or(QString())).value_or(fallbackCountry);
    book.format = PerformanceBookFormat::zarnJson;
    book.sourceFileName = fileName;
    book.importedAt = ZarnClock::nowLocal();
    book.positions = std::move(positions);
    return PerformanceBookImportResult::success(std::move(book));
}

std::optional<ProjectCountry> PerformanceBookImporter::countryFromText(const QString& text)
{
    const QString code = text.trimmed().toUpper();
    for (const ProjectCountry country :
         {ProjectCountry::austria, ProjectCountry::germany, ProjectCountry::switzerland, ProjectCountry::liechtenstein})
        if (ProjectCountryX::shortCode(country) == code)
            return country;
    return std::nullopt;
}

QString PerformanceBookImporter::normalizeUnit(const QString& unit)
{
    const QString trimmed = unit.trimmed();
    const QString key = trimmed.toLower().remove(QLatin1Char(' '));
    if (key == u"m2" || key == u"m²" || key == u"qm")
        return QStringLiteral("m²");
    if (key == u"m3" || key == u"m³" || key == u"cbm")
        return QStringLiteral("m³");
    if (key == u"stk" || key == u"st" || key == u"stück" || key == u"stueck")
        return QStringLiteral("Stk.");
    return trimmed;
}

std::optional<QString> PerformanceBookImporter::measurementRuleFromUnit(const QString& unit)
{
    const QString canonical = normalizeUnit(unit).toLower();
    if (canonical == u"m")
        return QStringLiteral("mr_length_m");
    if (canonical == u"m²")
        return QStringLiteral("mr_area_m2");
    if (canonical == u"m³")
        return QStringLiteral("mr_volume_m3");
    if (canonical == u"stk.")
        return QStringLiteral("mr_count_pc");
    return std::nullopt;
}
