/*
 * Checks the performance book as saved JSON and the parts of the importer that do not depend on
 * CRBX or GAEB content. The model tests build or parse a book and send it through fromJson and
 * toJson, where wrong types throw. The importer tests mostly write a small file into a fresh
 * directory and call importFile, which picks the reader and turns failures into a result with an
 * error text. Unit, country, title and line-splitting rules are also called directly, since the
 * readers build on such rules. The two JSON paths differ: the model refuses a list entry that is
 * not an object, the importer skips it.
 */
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

// The file is closed and its bytes flushed when the QFile goes out of scope on return, so a caller
// can import the path at once. Each call asks for a fresh directory, so the same name can be used
// again and again.
QString writeFile(const QString& name, const QByteArray& content)
{
    const QString path = QDir(ZarnTestEnv::freshDir(QStringLiteral("books"))).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// The extension in the name steers the import. Germany is the fallback country, so tests that
// expect another one must get it from the file or pass it themselves.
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
    // The last two arguments are 250 milliseconds and 17 microseconds, which must come out
    // together as .250017. A time kept only to the millisecond would fail the comparison after
    // reading back.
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
    // The second position is left at its defaults so that unset optional fields go through the
    // round trip too.
    book.positions = {full, PerformanceBookPosition()};

    const ordered_json j = book.toJson();
    EXPECT_EQ(j["importedAt"], "2026-03-05T13:07:01.250017");
    // Unset fields are written as null and not left out, so each position has the same 13 keys. A
    // new field in the position changes that count.
    EXPECT_TRUE(j["positions"][1]["tradeId"].is_null());
    EXPECT_EQ(j["positions"][1].size(), 13u);
    EXPECT_EQ(PerformanceBook::fromJson(j), book);
    // Comparing the written text as well catches what equality of the books cannot see, such as a
    // changed key order.
    EXPECT_EQ(ZarnJson::write(PerformanceBook::fromJson(j).toJson()), ZarnJson::write(j));
}

TEST(PerformanceBook, ReadsDefaultsAndRefusesWrongTypes)
{
    // Taken before reading, because a book without an import time gets the current one. The check
    // below allows equality, as the clock need not advance in between.
    const ZarnDateTime before = ZarnClock::nowLocal();
    const PerformanceBook empty = PerformanceBook::fromJson(ordered_json::object());
    EXPECT_TRUE(empty.id.startsWith("book_"));
    // mid(5) skips "book_". toLongLong gives 0 for anything that is not a number, so a positive
    // result shows that the rest is numeric.
    EXPECT_GT(empty.id.mid(5).toLongLong(), 0);
    EXPECT_EQ(empty.title, "Leistungsbuch");
    EXPECT_EQ(empty.country, ProjectCountry::austria);
    EXPECT_EQ(empty.format, PerformanceBookFormat::unknown);
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_GE(empty.importedAt, before);

    // A missing unit and an empty one differ: without the key the default m² applies, while "" is
    // kept. The whole number 12 is accepted for a decimal field.
    const PerformanceBook read = PerformanceBook::fromJson(
        parse(R"({"country":"germany","format":"csv","positions":[{"code":"1"},{"unit":""},{"sourceQuantity":12}]})"));
    EXPECT_EQ(read.country, ProjectCountry::germany);
    EXPECT_EQ(read.format, PerformanceBookFormat::csv);
    EXPECT_EQ(read.positions[0].unit, "m²");
    EXPECT_EQ(read.positions[1].unit, "");
    EXPECT_EQ(read.positions[2].sourceQuantity, 12.0);
    // An unknown format name reads as unknown and does not throw, unlike a value of the wrong JSON
    // type.
    EXPECT_EQ(PerformanceBook::fromJson(parse(R"({"country":"AT","format":"pdf"})")).format,
              PerformanceBookFormat::unknown);

    // One wrong type per text: a string for a number, an object for the list, a number for a
    // position, for a title and for a time. None is converted or replaced by a default.
    for (const char* bad : {R"({"positions":[{"sourceQuantity":"12"}]})", R"({"positions":{}})", R"({"positions":[3]})",
                            R"({"title":5})", R"({"importedAt":1})"})
        EXPECT_THROW(PerformanceBook::fromJson(parse(bad)), ZarnError) << bad;
    EXPECT_THROW(PerformanceBook::fromJson(ordered_json::array()), ZarnError);
}

TEST(PerformanceBookImporter, NormalisesUnitsAndDerivesRules)
{
    // Blanks are dropped inside the unit as well as around it and case is ignored, so " M 2 " ends
    // as m². A unit without a standard form, such as lfm, is only trimmed.
    const std::pair<const char*, const char*> units[] = {{" M 2 ", "m²"},   {"CBM", "m³"},    {"Stueck", "Stk."},
                                                         {"  lfm ", "lfm"}, {"Stk.", "Stk."}, {"qm", "m²"}};
    for (const auto& [in, out] : units)
        EXPECT_EQ(PerformanceBookImporter::normalizeUnit(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    // The rule lookup takes raw spellings too, so callers need not normalise first: "m 2" and
    // "cbm" find their rules. Units such as kg or psch give no rule, and neither does "m1", which
    // is not taken for metres.
    const std::pair<const char*, std::optional<QString>> rules[] = {
        {"st", "mr_count_pc"}, {"Stk.", "mr_count_pc"}, {"Stück", "mr_count_pc"}, {"M", "mr_length_m"},
        {"m 2", "mr_area_m2"}, {"cbm", "mr_volume_m3"}, {"", std::nullopt},       {"m1", std::nullopt},
        {"kg", std::nullopt},  {"psch", std::nullopt}};
    for (const auto& [unit, rule] : rules)
        EXPECT_EQ(PerformanceBookImporter::measurementRuleFromUnit(QString::fromUtf8(unit)), rule) << unit;
}

TEST(PerformanceBookImporter, ReadsAJsonBook)
{
    // The list mixes alternative key names with entries that must be skipped: one that is no
    // object and one with only a long text. The upper-case extension still selects the JSON
    // reader, and the numeric version and code become text.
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
    // The file's own code " li ", trimmed and in any case, wins over the fallback Germany.
    EXPECT_EQ(book.country, ProjectCountry::liechtenstein);
    EXPECT_EQ(book.format, PerformanceBookFormat::zarnJson);
    EXPECT_EQ(book.sourceFileName, "BUCH.JSON");
    EXPECT_FALSE(book.exchangePhase);
    ASSERT_EQ(book.positions.size(), 3u);
    EXPECT_EQ(book.positions[0].code, "01.01");
    EXPECT_EQ(book.positions[0].unit, "m²");
    EXPECT_EQ(book.positions[0].chapterCode, "01");
    EXPECT_TRUE(book.positions[0].id.endsWith("_0"));
    EXPECT_EQ(book.positions[1].code, "2");
    EXPECT_EQ(book.positions[1].longText, "Zementestrich");
    EXPECT_EQ(book.positions[1].tradeId, "trade_screed");
    // Ids count places in the list, not kept positions: the skipped string at place 1 leaves a
    // gap, so the second position ends in _2.
    EXPECT_TRUE(book.positions[1].id.endsWith("_2"));
    EXPECT_EQ(book.positions[2].measurementRuleId, "mr_volume_m3");
    // Quantities in a JSON book are not taken over, although the measurement rule beside them is.
    EXPECT_FALSE(book.positions[2].sourceQuantity);
    // There is no info text here, so message() builds one from the number of positions and the
    // title.
    EXPECT_EQ(r.message(), "3 Positionen aus Hochbau 2026 eingelesen.");

    // A country given by name is no code: the fallback applies; without a title the file name.
    const auto named = importText("b.json", R"({"country":"austria","positions":[{"code":"1"}]})");
    ASSERT_TRUE(named.book);
    EXPECT_EQ(named.book->country, ProjectCountry::germany);
    // The title is the full name with its extension, while the delimited reader cuts the extension
    // off.
    EXPECT_EQ(named.book->title, named.book->sourceFileName);
}

TEST(PerformanceBookImporter, AnswersEveryFailureWithItsMessage)
{
    const QString unsupported = PerformanceBookImporter::unsupportedFormatMessage;
    const QString notALedger = "ÖNORM-A-2063-Datei erkannt, aber dieser Datenträgertyp ist kein Leistungsbuch/LV. "
                               "Für den Leistungsbuch-Manager bitte .onlb oder .onlv verwenden.";
    const QString onormWithout = "ÖNORM A 2063 erkannt, aber keine sicher lesbaren Leistungspositionen gefunden. Die "
                                 "Datei bleibt unverändert; es werden keine Positionen geraten.";
    const QString crbxWithout = "CRBX/IfA18 erkannt, aber keine sicher lesbaren NPK-Leistungspositionen gefunden. "
                                "ZARNOVA übernimmt keine geratenen Positionen. Für vollständige IfA18-Konformität ist "
                                "die CRB-Spezifikation/Zertifizierung erforderlich.";
    // The marker "<prefix>" in the error column asks only for the general import prefix, for
    // failures whose remaining text is not pinned down here.
    struct Case {
        const char* name;
        QByteArray content;
        QString error;
    };
    // Extensions decide first for .onlv, .onlb, .crbx and the ledger-like types, regardless of
    // their case. For .xml the content decides, and an ÖNORM element inside a GAEB root goes to
    // the ÖNORM reader. A wrong type for tradeId fails the whole file, whereas a list entry that
    // is not an object is skipped. The byte 0xFF is never valid UTF-8 and makes both the JSON and
    // the CSV fail.
    const Case cases[] = {
        {"a.json", "[1]", "JSON-Wurzel muss ein Objekt sein."},
        {"a.json", R"({"positions":{}})", "JSON enthält keine Liste \"positions\"."},
        {"a.json", R"({"positions":[{"longText":"x"}, 4]})", "Keine Leistungspositionen im JSON gefunden."},
        {"a.json", "{\"positions\": [", "Import fehlgeschlagen: Die Datei enthält kein gültiges JSON."},
        {"a.json", R"({"positions":[{"code":"1","tradeId":7}]})", "<prefix>"},
        {"a.json", "{\"title\":\"\xff\"}", "<prefix>"},
        {"lb.onlv", "<x/>", onormWithout},
        {"lb.ONLB", "<x/>", onormWithout},
        {"lb.crbx", "PK", crbxWithout},
        {"lb.pdf", "%PDF", unsupported},
        {"lb.ONPR", "", notALedger},
        {"lb.xml", "<root/>", "XML erkannt, aber kein unterstütztes ZARNOVA-/ÖNORM-A-2063-Leistungsbuch."},
        {"lb.xml", "<gaeb:GAEB><oenorm/></gaeb:GAEB>", onormWithout},
        {"lb.xml", "<gaeb:GAEB/>", "GAEB erkannt, aber kein Leistungsverzeichnis (BoQ) gefunden."},
        {"lb.csv", "\xff;x\n1;2", "<prefix>"},
    };
    for (const Case& c : cases) {
        const PerformanceBookImportResult r = importText(c.name, c.content);
        EXPECT_FALSE(r.book) << c.name;
        // Must stop the test here, because the error is dereferenced right below.
        ASSERT_TRUE(r.error) << c.name;
        if (c.error == "<prefix>")
            EXPECT_TRUE(r.error->startsWith("Import fehlgeschlagen: ")) << r.error->toStdString();
        else
            EXPECT_EQ(*r.error, c.error) << c.name << " " << c.content.toStdString();
    }
    // The directory is fresh and nothing is written to it, so the path cannot exist. The answer is
    // a result like any other, not an exception.
    EXPECT_EQ(PerformanceBookImporter::importFile(ProjectCountry::austria,
                                                  QDir(ZarnTestEnv::freshDir()).filePath("fehlt.json"))
                  .error,
              "Datei wurde nicht gefunden.");
}

TEST(PerformanceBookImporter, FileTitlesAndCountryCodes)
{
    // Only the last extension is cut, so dots within a title survive.
    EXPECT_EQ(PerformanceBookImporter::fileTitle("LB.2026.csv"), "LB.2026");
    EXPECT_EQ(PerformanceBookImporter::fileTitle("ohne"), "ohne");
    EXPECT_EQ(PerformanceBookImporter::countryFromText(" ch "), ProjectCountry::switzerland);
    EXPECT_EQ(PerformanceBookImporter::countryFromText("austria"), std::nullopt);
}

TEST(PerformanceBookImporter, SplitsDelimitedLinesAtQuotesAndSeparators)
{
    // A quote switches quoting on and off wherever it stands, so a"b;c"d is the single cell ab;cd.
    // Inside quotes a doubled quote is one character: in """" the first opens, the middle two give
    // the quote and the last closes. A separator at the end adds an empty cell, an empty line is
    // one empty cell, and blanks are kept for the caller to trim.
    const struct {
        const char* line;
        char separator;
        QStringList cells;
    } cases[] = {
        {R"(a;"b;c";"d""e";)", ';', {"a", "b;c", "d\"e", ""}},
        {R"(a"b;c"d;e)", ';', {"ab;cd", "e"}},
        {" a ,\tb", ',', {" a ", "\tb"}},
        {"", ',', {""}},
        {R"("""")", ',', {"\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerformanceBookImporter::splitLine(QString::fromUtf8(c.line), QLatin1Char(c.separator)), c.cells)
            << c.line;
}

TEST(PerformanceBookImporter, ReadsDelimitedText)
{
    // "position" comes before "code" among the names, so the second column gives the code; the
    // byte-order mark does not hide the first header cell.
    const QString text = QStringLiteral("\uFEFFCode;Position;Kurztext;Langtext;Einheit;\r\n"
                                        "A;01.01;\"Mauer \"\"innen\"\"; Ziegel\";;m2\n"
                                        "\n"
                                        ";;;nur Langtext;m\r"
                                        ";02;;;\n");
    // The text uses CRLF, LF and a lone CR as line ends, and each must split a row. The quoted
    // cell contains the separator and doubled quotes.
    const PerformanceBookImportResult r =
        PerformanceBookImporter::fromDelimited(text, "Leistungsbuch.2026.csv", ProjectCountry::switzerland);
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    EXPECT_EQ(r.info, "2 Positionen eingelesen.");
    const PerformanceBook& book = *r.book;
    EXPECT_EQ(book.title, "Leistungsbuch.2026");
    EXPECT_EQ(book.sourceFileName, "Leistungsbuch.2026.csv");
    EXPECT_EQ(book.country, ProjectCountry::switzerland);
    EXPECT_EQ(book.format, PerformanceBookFormat::csv);
    EXPECT_EQ(book.version, "");
    EXPECT_FALSE(book.exchangePhase);
    ASSERT_EQ(book.positions.size(), 2u);
    const PerformanceBookPosition& wall = book.positions[0];
    EXPECT_EQ(wall.code, "01.01");
    EXPECT_EQ(wall.shortText, "Mauer \"innen\"; Ziegel");
    EXPECT_EQ(wall.longText, "");
    EXPECT_EQ(wall.unit, "m2"); // as the file gives it
    // No rule is derived from m2 in this reader, in contrast to the GAEB and CRBX books.
    EXPECT_FALSE(wall.measurementRuleId);
    EXPECT_TRUE(wall.id.endsWith("_1"));
    // The long-text row is skipped; the code-only row counts its line among the kept ones.
    const PerformanceBookPosition& codeOnly = book.positions[1];
    EXPECT_EQ(codeOnly.code, "02");
    EXPECT_EQ(codeOnly.shortText, "");
    // The unit cell is present but empty, and the default m² takes its place.
    EXPECT_EQ(codeOnly.unit, "m²");
    // Blank lines are removed before counting. The header is 0, the wall 1, the skipped long-text
    // row 2 and this row 3.
    EXPECT_TRUE(codeOnly.id.endsWith("_3"));
    EXPECT_EQ(codeOnly.id.section('_', 0, 0), wall.id.section('_', 0, 0));

    // A tab file whose header holds ";" is cut at ";".
    const auto tabs =
        PerformanceBookImporter::fromDelimited("Position\tKurz;Text\n1\tA;B", "t.tsv", ProjectCountry::austria);
    ASSERT_TRUE(tabs.book);
    // Cut at the semicolon, the header cells are "Position", tab, "Kurz" in one and "Text" in the
    // other. The first matches no known column, so there is no code, and the row 1, tab, A;B gives
    // only B as its short text.
    EXPECT_EQ(tabs.book->positions[0].code, "");
    EXPECT_EQ(tabs.book->positions[0].shortText, "B");

    // Through the file: a path with "/" only still names the file, and the reader does not care
    // for the extension.
    const auto file = importText("katalog.txt", "Bezeichnung,Kapitel,Kapiteltitel,EH\nEstrich,03,Ausbau,m\n");
    ASSERT_TRUE(file.book) << file.error.value_or("").toStdString();
    // The book stores the bare file name, not the directory the file was read from.
    EXPECT_EQ(file.book->sourceFileName, "katalog.txt");
    EXPECT_EQ(file.book->title, "katalog");
    EXPECT_EQ(file.book->country, ProjectCountry::germany);
    const PerformanceBookPosition& screed = file.book->positions.at(0);
    // The header has no semicolon, so the comma separates. Bezeichnung and EH are accepted as
    // other names for the short text and the unit.
    EXPECT_EQ(screed.shortText, "Estrich");
    EXPECT_EQ(screed.chapterCode, "03");
    EXPECT_EQ(screed.chapterTitle, "Ausbau");
    EXPECT_EQ(screed.unit, "m");
    EXPECT_EQ(file.message(), "1 Positionen eingelesen.");
}

TEST(PerformanceBookImporter, RefusesDelimitedTextWithoutPositions)
{
    // Lines with nothing but blanks or a tab do not count as rows, so a header followed by them is
    // as empty as an empty file. A header needs a code or a short text column; a long text alone
    // is not enough. In the last case both columns are known, but the code cells are empty or
    // blank, so each row is dropped.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"Position;Kurztext\n\n  \r\n\t\n", "CSV/TSV enthält keine Positionen."},
        {"", "CSV/TSV enthält keine Positionen."},
        {"Einheit;Menge\nm;1", "CSV braucht mindestens eine Spalte Position/Code oder Kurztext/Bezeichnung."},
        {"Code,Langtext\n,nur lang\n ,x", "Keine gültigen Positionen gefunden."},
    };
    for (const auto& c : cases) {
        const auto r = importText("lb.CSV", c.text);
        EXPECT_FALSE(r.book) << c.text;
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.text;
    }
}
