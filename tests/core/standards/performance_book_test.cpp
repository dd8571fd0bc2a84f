#include "core/standards/performance_book.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_clock.h"
#include "support/error_of.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

ordered_json parse(const char* text)
{
    return ZarnJson::parse(QByteArray(text));
}

QString writeFile(const QString& name, const QByteArray& content)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("books"))).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

PerformanceBookImportResult importText(const QString& name, const QByteArray& content,
                                       ProjectCountry country = ProjectCountry::germany)
{
    return PerformanceBookImporter::importFile(country, writeFile(name, content));
}

} // namespace

TEST(PerformanceBook, RoundTripsEveryFieldToTheMicrosecond)
{
    PerformanceBook book;
    book.id = "book_1";
    book.title = "LB-HB 23";
    book.version = "023";
    book.country = ProjectCountry::switzerland;
    book.format = PerformanceBookFormat::gaebXml;
    book.sourceFileName = "lb.x83";
    book.importedAt = ZarnDateTime::local(2026, 3, 5, 13, 7, 1, 250, 17);
    book.exchangePhase = "X83";
    PerformanceBookPosition full;
    full.id = "p1";
    full.code = "01.01";
    full.shortText = "Beton";
    full.longText = "Beton C25/30";
    full.unit = "m³";
    full.chapterCode = "01";
    full.chapterTitle = "Rohbau";
    full.tradeId = "trade_concrete";
    full.serviceDefinitionId = "svc_concrete";
    full.measurementRuleId = "mr_volume_m3";
    full.sourceQuantity = 12.5;
    full.sourceUnitPrice = 100;
    full.sourceTotalPrice = 1250;
    book.positions = {full, PerformanceBookPosition()};

    const ordered_json j = book.toJson();
    EXPECT_EQ(j["importedAt"], "2026-03-05T13:07:01.250017");
    EXPECT_TRUE(j["positions"][1]["tradeId"].is_null());
    EXPECT_EQ(j["positions"][1].size(), 13u);
    EXPECT_EQ(PerformanceBook::fromJson(j), book);
    EXPECT_EQ(ZarnJson::write(PerformanceBook::fromJson(j).toJson()), ZarnJson::write(j));
}

TEST(PerformanceBook, ReadsDefaultsAndRefusesWrongTypes)
{
    const ZarnDateTime before = ZarnClock::nowLocal();
    const PerformanceBook empty = PerformanceBook::fromJson(ordered_json::object());
    EXPECT_TRUE(empty.id.startsWith("book_"));
    EXPECT_GT(empty.id.mid(5).toLongLong(), 0);
    EXPECT_EQ(empty.title, "Leistungsbuch");
    EXPECT_EQ(empty.country, ProjectCountry::austria);
    EXPECT_EQ(empty.format, PerformanceBookFormat::unknown);
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_GE(empty.importedAt, before);

    const PerformanceBook read = PerformanceBook::fromJson(
        parse(R"({"country":"germany","format":"csv","positions":[{"code":"1"},{"unit":""},{"sourceQuantity":12}]})"));
    EXPECT_EQ(read.country, ProjectCountry::germany);
    EXPECT_EQ(read.format, PerformanceBookFormat::csv);
    EXPECT_EQ(read.positions[0].unit, "m²");
    EXPECT_EQ(read.positions[1].unit, "");
    EXPECT_EQ(read.positions[2].sourceQuantity, 12.0);
    EXPECT_EQ(PerformanceBook::fromJson(parse(R"({"country":"AT","format":"pdf"})")).format,
              PerformanceBookFormat::unknown);

    for (const char* bad : {R"({"positions":[{"sourceQuantity":"12"}]})", R"({"positions":{}})", R"({"positions":[3]})",
                            R"({"title":5})", R"({"importedAt":1})"})
        EXPECT_THROW(PerformanceBook::fromJson(parse(bad)), ZarnError) << bad;
    EXPECT_THROW(PerformanceBook::fromJson(ordered_json::array()), ZarnError);
}

TEST(PerformanceBookImporter, NormalisesUnitsAndDerivesRules)
{
    const std::pair<const char*, const char*> units[] = {{" M 2 ", "m²"},   {"CBM", "m³"},    {"Stueck", "Stk."},
                                                         {"  lfm ", "lfm"}, {"Stk.", "Stk."}, {"qm", "m²"}};
    for (const auto& [in, out] : units)
        EXPECT_EQ(PerformanceBookImporter::normalizeUnit(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    const std::pair<const char*, std::optional<QString>> rules[] = {
        {"st", "mr_count_pc"}, {"Stk.", "mr_count_pc"}, {"Stück", "mr_count_pc"}, {"M", "mr_length_m"},
        {"m 2", "mr_area_m2"}, {"cbm", "mr_volume_m3"}, {"", std::nullopt},       {"m1", std::nullopt},
        {"kg", std::nullopt},  {"psch", std::nullopt}};
    for (const auto& [unit, rule] : rules)
        EXPECT_EQ(PerformanceBookImporter::measurementRuleFromUnit(QString::fromUtf8(unit)), rule) << unit;
}

TEST(PerformanceBookImporter, ReadsAJsonBook)
{
    const PerformanceBookImportResult r = importText("BUCH.JSON", R"({
        "title": " Hochbau 2026 ", "version": 3, "country": " li ",
        "positions": [
            {"position": "01.01", "title": "Mauerwerk", "unit": " m² ", "chapter": "01"},
            "kein Objekt",
            {"code": 2, "text": "Estrich", "description": "Zementestrich", "tradeId": "trade_screed"},
            {"longText": "nur Langtext"},
            {"code": "03", "shortText": "Beton", "chapterCode": "03", "chapterTitle": "Rohbau",
             "measurementRuleId": "mr_volume_m3", "sourceQuantity": 5}
        ]})");
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.info);
    const PerformanceBook& book = *r.book;
    EXPECT_EQ(book.title, "Hochbau 2026");
    EXPECT_EQ(book.version, "3");
    EXPECT_EQ(book.country, ProjectCountry::liechtenstein);
    EXPECT_EQ(book.format, PerformanceBookFormat::zarnJson);
    // Only a backslash ends a folder: here the whole path is the file name.
    EXPECT_TRUE(book.sourceFileName.endsWith("/BUCH.JSON")) << book.sourceFileName.toStdString();
    EXPECT_FALSE(book.exchangePhase);
    ASSERT_EQ(book.positions.size(), 3u);
    EXPECT_EQ(book.positions[0].code, "01.01");
    EXPECT_EQ(book.positions[0].unit, "m²");
    EXPECT_EQ(book.positions[0].chapterCode, "01");
    EXPECT_TRUE(book.positions[0].id.endsWith("_0"));
    EXPECT_EQ(book.positions[1].code, "2");
    EXPECT_EQ(book.positions[1].longText, "Zementestrich");
    EXPECT_EQ(book.positions[1].tradeId, "trade_screed");
    EXPECT_TRUE(book.positions[1].id.endsWith("_2"));
    EXPECT_EQ(book.positions[2].measurementRuleId, "mr_volume_m3");
    EXPECT_FALSE(book.positions[2].sourceQuantity);
    EXPECT_EQ(r.message(), "3 Positionen aus Hochbau 2026 eingelesen.");

    // A country given by name is no code: the fallback applies; without a title the file name.
    const auto named = importText("b.json", R"({"country":"austria","positions":[{"code":"1"}]})");
    ASSERT_TRUE(named.book);
    EXPECT_EQ(named.book->country, ProjectCountry::germany);
    EXPECT_EQ(named.book->title, named.book->sourceFileName);
}

TEST(PerformanceBookImporter, AnswersEveryFailureWithItsMessage)
{
    const QString unsupported = PerformanceBookImporter::unsupportedFormatMessage;
    const QString notALedger = "ÖNORM-A-2063-Datei erkannt, aber dieser Datenträgertyp ist kein Leistungsbuch/LV. "
                               "Für den Leistungsbuch-Manager bitte .onlb oder .onlv verwenden.";
    struct Case {
        const char* name;
        QByteArray content;
        QString error;
    };
    const Case cases[] = {
        {"a.json", "[1]", "JSON-Wurzel muss ein Objekt sein."},
        {"a.json", R"({"positions":{}})", "JSON enthält keine Liste \"positions\"."},
        {"a.json", R"({"positions":[{"longText":"x"}, 4]})", "Keine Leistungspositionen im JSON gefunden."},
        {"a.json", "{\"positions\": [", "Import fehlgeschlagen: Die Datei enthält kein gültiges JSON."},
        {"a.json", R"({"positions":[{"code":"1","tradeId":7}]})", "<prefix>"},
        {"a.json", "{\"title\":\"\xff\"}", "<prefix>"},
        {"PLAN.X83", "<GAEB/>", unsupported},
        {"lb.csv", "Position;Kurztext\n1;A", unsupported},
        {"lb.onlv", "<x/>", unsupported},
        {"lb.crbx", "PK", unsupported},
        {"lb.pdf", "%PDF", unsupported},
        {"lb.ONPR", "", notALedger},
        {"lb.xml", "<root/>", "XML erkannt, aber kein unterstütztes ZARNOVA-/ÖNORM-A-2063-Leistungsbuch."},
        {"lb.xml", "<gaeb:GAEB/>", unsupported},
    };
    for (const Case& c : cases) {
        const PerformanceBookImportResult r = importText(c.name, c.content);
        EXPECT_FALSE(r.book) << c.name;
        ASSERT_TRUE(r.error) << c.name;
        if (c.error == "<prefix>")
            EXPECT_TRUE(r.error->startsWith("Import fehlgeschlagen: ")) << r.error->toStdString();
        else
            EXPECT_EQ(*r.error, c.error) << c.name << " " << c.content.toStdString();
    }
    EXPECT_EQ(PerformanceBookImporter::importFile(ProjectCountry::austria,
                                                  QDir(ZarnTestEnv::freshDir()).filePath("fehlt.json"))
                  .error,
              "Datei wurde nicht gefunden.");
}

TEST(PerformanceBookImporter, FileNamesAndCountryCodes)
{
    EXPECT_EQ(PerformanceBookImporter::fileNameOf("C:\\Daten\\LB.json"), "LB.json");
    EXPECT_EQ(PerformanceBookImporter::fileNameOf("/home/a/lb.json"), "/home/a/lb.json");
    EXPECT_EQ(PerformanceBookImporter::countryFromText(" ch "), ProjectCountry::switzerland);
    EXPECT_EQ(PerformanceBookImporter::countryFromText("austria"), std::nullopt);
}
