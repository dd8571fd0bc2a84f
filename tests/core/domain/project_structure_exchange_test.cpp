/*
 * Exercises the exchange of a project's buildings, levels and rooms with CSV and XLSX files in
 * both directions. Exports are compared byte by byte or part by part, then read back through
 * readFile or csvRows and prepare, and the resulting rows are merged into a ProjectStructure. An
 * import carries its format, its counts and its rows; the counts are taken from the rows alone, so
 * they can differ from what merge creates. Small fixtures at the top supply the project, the
 * structure and the header used by several tests. The later tests concentrate on how merge matches
 * a row by id or code and what it does with empty cells.
 */
#include "core/domain/project_structure_exchange.h"
#include "core/files/xlsx_reader.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"
#include "support/test_env.h"
#include "support/zip_builder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

using Exchange = ProjectStructureExchange;

// The number holds a slash, a blank and an umlaut for the file name to replace, and the name holds
// quotes for the CSV to double.
ProjectInfo project()
{
    ProjectInfo p;
    p.id = QStringLiteral("project-1");
    p.number = QStringLiteral("P/01 ä");
    p.name = QStringLiteral("Schulhaus \"Au\"");
    return p;
}

RoomInfo room(const QString& id, const QString& number, const QString& name, const QString& usage)
{
    RoomInfo r;
    r.id = id;
    r.number = number;
    r.name = name;
    r.usage = usage;
    return r;
}

// Building B with a level of rooms and a level without, and building C without levels.
ProjectStructure structure()
{
    // The texts are chosen to strain the writers: "=X" looks like a formula, the usage of room-1
    // contains the CSV separator and quotes, and the name of room-2 has all five characters that
    // XML escapes. The structure exports as four rows: one for each room, one for level-2 and one
    // for building-2.
    return ProjectStructure(
        QStringLiteral("project-1"),
        {BuildingInfo(QStringLiteral("building-1"), QStringLiteral("B"), QStringLiteral("Haus B"),
                      {LevelInfo(QStringLiteral("level-1"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss"),
                                 {room(QStringLiteral("room-1"), QStringLiteral("0.01"), QStringLiteral("=X"),
                                       QStringLiteral("Büro; \"groß\"")),
                                  room(QStringLiteral("room-2"), QStringLiteral("0.02"), QStringLiteral("a&b <\"x'>"),
                                       QStringLiteral("Lager"))}),
                       LevelInfo(QStringLiteral("level-2"), QStringLiteral("OG"), QStringLiteral("Obergeschoss"))}),
         BuildingInfo(QStringLiteral("building-2"), QStringLiteral("C"), QStringLiteral("Haus C"))});
}

// The file is closed when the local QFile is destroyed on return, so the bytes are written out
// before the caller opens the path. A failed open is an EXPECT, since ASSERT cannot be used in a
// function that returns a value.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = ZarnTestEnv::freshDir() + QLatin1Char('/') + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

// The thirteen column titles without quotes, which the import accepts as well as the quoted ones
// that the export writes.
const QByteArray header = "Projekt-ID;Projekt-Nr.;Projektname;Haus-ID;Haus / Objekt;Hausname;Geschoss-ID;Geschoss;"
                          "Geschossname;Raum-ID;Raumnummer;Raumname;Nutzung";

// The import of a CSV text, as a file would give it.
Exchange::Import importCsv(const QByteArray& text)
{
    return Exchange::prepare(Exchange::csvRows(text), Exchange::Format::csv);
}

TEST(ProjectStructureExchangeTest, CsvBytes)
{
    const QByteArray bytes = Exchange::csvBytes(project(), structure());
    // The file starts with a byte order mark, quotes each cell, doubles inner quotes and puts CR
    // LF between lines but not after the last. Rows for a level without rooms or a building
    // without levels fill the rest with empty cells, so each line keeps thirteen. The row of
    // building-2 has six filled cells and seven empty ones.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\"Projekt-ID\";\"Projekt-Nr.\";\"Projektname\";\"Haus-ID\";\"Haus / Objekt\";\"Hausname\";"
        "\"Geschoss-ID\";\"Geschoss\";\"Geschossname\";\"Raum-ID\";\"Raumnummer\";\"Raumname\";\"Nutzung\"\r\n"
        "\"project-1\";\"P/01 \xC3\xA4\";\"Schulhaus \"\"Au\"\"\";\"building-1\";\"B\";\"Haus B\";\"level-1\";\"EG\";"
        "\"Erdgeschoss\";\"room-1\";\"0.01\";\"'=X\";\"B\xC3\xBCro; \"\"gro\xC3\x9F\"\"\"\r\n"
        "\"project-1\";\"P/01 \xC3\xA4\";\"Schulhaus \"\"Au\"\"\";\"building-1\";\"B\";\"Haus B\";\"level-1\";\"EG\";"
        "\"Erdgeschoss\";\"room-2\";\"0.02\";\"a&b <\"\"x'>\";\"Lager\"\r\n"
        "\"project-1\";\"P/01 \xC3\xA4\";\"Schulhaus \"\"Au\"\"\";\"building-1\";\"B\";\"Haus B\";\"level-2\";\"OG\";"
        "\"Obergeschoss\";\"\";\"\";\"\";\"\"\r\n"
        "\"project-1\";\"P/01 \xC3\xA4\";\"Schulhaus \"\"Au\"\"\";\"building-2\";\"C\";\"Haus C\";\"\";\"\";\"\";"
        "\"\";\"\";\"\";\"\"";
    EXPECT_EQ(bytes, expected);

    // An empty structure gives the header line alone, without a line end.
    const QByteArray empty = Exchange::csvBytes(project(), ProjectStructure(QStringLiteral("project-1")));
    // Cutting the expected text at its first CR LF keeps the byte order mark and the header, so an
    // empty structure must still write both.
    EXPECT_EQ(empty, expected.left(expected.indexOf("\r\n")));

    // In "P/01 ä" the slash, the blank and the umlaut each become an underscore, giving "P_01__";
    // the third underscore in the row joins it to "Raumliste".
    EXPECT_EQ(Exchange::suggestedFileName(project(), Exchange::Format::csv),
              QStringLiteral("ZARNOVA_P_01___Raumliste.csv"));
    EXPECT_EQ(Exchange::suggestedFileName(project(), Exchange::Format::xlsx),
              QStringLiteral("ZARNOVA_P_01___Raumliste.xlsx"));
}

TEST(ProjectStructureExchangeTest, CsvCellsAreGuardedAndQuoted)
{
    // A leading = or @ gets an apostrophe, but a plus or minus alone does not trigger it: the
    // phone number and the amount stay as they are. The apostrophe goes inside the quotes, and
    // inner quotes are still doubled, as the case ="a" shows.
    const QList<std::pair<QString, QString>> cases = {
        {"", "\"\""},
        {"=X", "\"'=X\""},
        {"+41 79 1", "\"+41 79 1\""},
        {"-12,50", "\"-12,50\""},
        {"@a", "\"'@a\""},
        {"=\"a\"", "\"'=\"\"a\"\"\""},
        {"a;b", "\"a;b\""},
    };
    for (const auto& [text, cell] : cases)
        EXPECT_EQ(Exchange::csvCell(text), cell) << text.toStdString();
}

TEST(ProjectStructureExchangeTest, ColumnLetters)
{
    // The letters count like base 26 without a zero: Z is 26, AA is 27, ZZ is 26 * 26 + 26 = 702
    // and AAA follows at 703. XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column of an Excel
    // sheet.
    const QList<std::pair<int, QString>> cases = {{1, "A"},   {13, "M"},   {26, "Z"},    {27, "AA"},    {52, "AZ"},
                                                  {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [column, letters] : cases) {
        EXPECT_EQ(Exchange::columnLetters(column), letters) << column;
        // The writer counts columns from 1 and the reader from 0, hence the minus one: "A1" is
        // column 1 here and index 0 there. The digit is appended because the reader takes a whole
        // cell reference.
        EXPECT_EQ(XlsxReader::column(letters + QStringLiteral("1")), column - 1) << column;
    }
}

TEST(ProjectStructureExchangeTest, XlsxPackage)
{
    const QByteArray bytes = Exchange::xlsxBytes(project(), structure());
    const QStringList names{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                            "xl/worksheets/sheet1.xml"};

    SafeZipArchive archive = SafeZip::decode(bytes);
    QStringList stored;
    for (const SafeZipArchive::Entry& entry : archive.entries())
        stored.append(entry.name);
    // Lists compare in order, so this fixes the sequence of the parts as well as their names.
    EXPECT_EQ(stored, names);

    // A second look at the package by a separate program, done only where unzip is installed. With
    // -Z1 it prints one entry name per line, which is why the output is split at line feeds and
    // the empty last piece skipped.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), writeFile(QStringLiteral("s.xlsx"), bytes)});
        ASSERT_TRUE(unzip.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), names);
    }

    // The trailing "<" demands that the root element follows the line feed directly. Together with
    // the count of one line feed and the ban on "> <" below, it keeps the parts free of
    // indentation.
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<";
    for (const QString& name : names) {
        const QByteArray xml = archive.read(name);
        EXPECT_TRUE(xml.startsWith(declaration)) << name.toStdString();
        EXPECT_EQ(xml.count('\n'), 1) << name.toStdString();
        EXPECT_FALSE(xml.contains("> <")) << name.toStdString();
    }

    QXmlStreamReader workbook(archive.read(QStringLiteral("xl/workbook.xml")));
    int sheets = 0;
    while (!workbook.atEnd()) {
        // The comparison is with the exact local name, so the enclosing "sheets" element is not
        // counted.
        if (workbook.readNext() == QXmlStreamReader::StartElement && workbook.name() == u"sheet") {
            ++sheets;
            EXPECT_EQ(workbook.attributes().value("name"), u"Projektstruktur");
            EXPECT_EQ(workbook.attributes().value("sheetId"), u"1");
            // The attribute is looked up by its namespace rather than by a prefix, so the check
            // holds whatever prefix the writer binds.
            EXPECT_EQ(workbook.attributes().value("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                                  "id"),
                      u"rId1");
        }
    }
    // atEnd also turns true after a parse error, so leaving the loop does not prove that the part
    // was well formed.
    EXPECT_FALSE(workbook.hasError());
    EXPECT_EQ(sheets, 1);

    // The header row: A1 … M1, inline strings with preserved blanks.
    QXmlStreamReader sheet(archive.read(QStringLiteral("xl/worksheets/sheet1.xml")));
    QStringList references;
    QStringList texts;
    bool inFirstRow = false;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        // The flag is set anew at each row element, so the row with r="2" switches it off and the
        // cells from there on are skipped.
        if (sheet.name() == u"row")
            inFirstRow = sheet.attributes().value("r") == u"1";
        if (!inFirstRow)
            continue;
        if (sheet.name() == u"c") {
            references.append(sheet.attributes().value("r").toString());
            EXPECT_EQ(sheet.attributes().value("t"), u"inlineStr");
        } else if (sheet.name() == u"t") {
            EXPECT_EQ(sheet.attributes().value("http://www.w3.org/XML/1998/namespace", "space"), u"preserve");
            // Reading the text moves the reader on to the end of the t element; the loop then goes
            // on from there.
            texts.append(sheet.readElementText());
        }
    }
    EXPECT_FALSE(sheet.hasError());
    EXPECT_EQ(references, QStringList({"A1", "B1", "C1", "D1", "E1", "F1", "G1", "H1", "I1", "J1", "K1", "L1", "M1"}));
    // The reader sees the titles without the quotes the CSV puts around them, so they must equal
    // headers() exactly.
    EXPECT_EQ(texts, Exchange::headers());

    // Escaped in the order &, <, >, ", ' and without formula guard.
    const QByteArray sheetXml = archive.read(QStringLiteral("xl/worksheets/sheet1.xml"));
    // The ampersand has to come first: escaped later, it would turn the "&lt;" already written
    // into "&amp;lt;".
    EXPECT_TRUE(sheetXml.contains(">a&amp;b &lt;&quot;x&apos;&gt;</t>"));
    // L is the twelfth column, the room name, and row 2 is room-1. As an inline string the cell is
    // text, so "=X" is not taken for a formula and needs no apostrophe, unlike in the CSV.
    EXPECT_TRUE(sheetXml.contains("<c r=\"L2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">=X</t></is></c>"));
}

TEST(ProjectStructureExchangeTest, RoundTripsKeepTheStructure)
{
    const ProjectStructure original = structure();
    const ordered_json originalJson = original.toJson();

    // XLSX gives exactly the export rows, and the import rebuilds the structure with its ids.
    const QString xlsx = writeFile(QStringLiteral("Liste.XLSX"), Exchange::xlsxBytes(project(), original));
    EXPECT_EQ(XlsxReader::firstSheetPartRowsOfFile(xlsx), Exchange::exportRows(project(), original));
    const Exchange::Import fromXlsx = Exchange::readFile(xlsx);
    // The extension is matched without regard to case, since the file is named "Liste.XLSX".
    EXPECT_EQ(fromXlsx.format, Exchange::Format::xlsx);
    ProjectStructure rebuilt(QStringLiteral("project-1"));
    Exchange::merge(rebuilt, fromXlsx.rows);
    EXPECT_EQ(rebuilt.toJson(), originalJson);
    // Merging an export back onto its own source must change nothing: each row finds its entries,
    // so no duplicates appear.
    ProjectStructure again = original;
    Exchange::merge(again, fromXlsx.rows);
    EXPECT_EQ(again.toJson(), originalJson);

    // CSV the same, apart from the guard's "'".
    const QString csv = writeFile(QStringLiteral("liste.csv"), Exchange::csvBytes(project(), original));
    const Exchange::Import fromCsv = Exchange::readFile(csv);
    EXPECT_EQ(fromCsv.format, Exchange::Format::csv);
    ProjectStructure expected = original;
    // The import does not strip the apostrophe. A trip through CSV therefore turns "=X" into
    // "'=X", both when building from nothing and when room-1 is found in the existing structure
    // and renamed.
    expected.buildings[0].levels[0].rooms[0].name = QStringLiteral("'=X");
    ProjectStructure fromEmpty(QStringLiteral("project-1"));
    Exchange::merge(fromEmpty, fromCsv.rows);
    EXPECT_EQ(fromEmpty.toJson(), expected.toJson());
    ProjectStructure onto = original;
    Exchange::merge(onto, fromCsv.rows);
    EXPECT_EQ(onto.toJson(), expected.toJson());

    // The four data rows name building-1 three times and level-1 twice, yet each entry counts
    // once, which gives 2, 2 and 2.
    EXPECT_EQ(Exchange::countsText(fromCsv.counts),
              QStringLiteral("2 Häuser / Objekte · 2 Geschosse · 2 Räume erkannt."));

    // A control character XML cannot hold is left out of the sheet, and the rows after it stay.
    ProjectStructure control = original;
    // The control characters stand in the middle and at the end of the name. The letter l after
    // \x01 is not a hex digit, so it ends the escape and stays part of the word.
    control.buildings[0].levels[0].rooms[0].name = QStringLiteral("Kel\x01ler\x1f");
    const QList<QStringList> rows = XlsxReader::firstSheetPartRows(Exchange::xlsxBytes(project(), control));
    // One header and four data rows; the assertion also protects the indexing below. Index 11 is
    // the room name and index 4 the building code, so the last row proves that the sheet was not
    // cut off at the control characters.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1][11], QStringLiteral("Keller"));
    EXPECT_EQ(rows[4][4], QStringLiteral("C"));
}

TEST(ProjectStructureExchangeTest, ImportFailures)
{
    const QByteArray sheet = Exchange::xlsxBytes(project(), structure());
    SafeZipArchive archive = SafeZip::decode(sheet);
    // A package whose entries are copied unchanged except that the sheet gets another name, so the
    // reader has nothing under the expected one.
    ZipBuilder renamed;
    for (const SafeZipArchive::Entry& entry : archive.entries()) {
        const QString name =
            entry.name == u"xl/worksheets/sheet1.xml" ? QStringLiteral("xl/worksheets/blatt.xml") : entry.name;
        renamed.add(name, archive.read(entry));
    }
    QByteArray hugeSheet = sheet;
    // Forges a size of 4,294,967,280 bytes, close to the 32-bit maximum, for the sheet entry. The
    // import is expected to refuse it as too large and to name the entry.
    ZipBuilder::forgeSize(hugeSheet, QStringLiteral("xl/worksheets/sheet1.xml"), 0xFFFFFFF0u);

    // The extension decides how a file is read, so the CSV header under the name a.xlsx fails as a
    // broken archive. Blank lines are no data rows at all, while ";;;" is a row with nothing to
    // import, and the two give different messages. Where several columns are missing, only Haus-ID
    // is named. The byte FC is an umlaut in Latin-1 but not valid UTF-8.
    const QList<std::tuple<const char*, QString, QByteArray, QString>> cases = {
        {"header only", "a.csv", header + "\r\n\r\n  \r\n", "Die Datei enthält keine Datenzeilen."},
        {"no Raum-ID", "a.csv",
         "Haus-ID;Haus / Objekt;Hausname;Geschoss-ID;Geschoss;Geschossname;Raumnummer;Raumname;"
         "Nutzung\r\n1;2;3;4;5;6;7;8;9",
         "Spalte „Raum-ID“ fehlt."},
        {"first missing named", "a.csv", "Nutzung;Raum-ID\nx;y", "Spalte „Haus-ID“ fehlt."},
        {"no data row", "a.csv", header + "\r\n;;;", "Keine importierbaren Zeilen gefunden."},
        {"not UTF-8", "a.csv", header + "\r\nB\xFCro", "Die Datei ist kein gültiger UTF-8-Text."},
        {"sheet elsewhere", "a.xlsx", renamed.finish(), "Die XLSX-Datei enthält kein lesbares erstes Tabellenblatt."},
        {"bomb", "a.xlsx", hugeSheet, "Ein Eintrag im Archiv ist zu gross (xl/worksheets/sheet1.xml)."},
        {"not a ZIP", "a.xlsx", header, "Das Archiv ist beschädigt oder kein ZIP-Archiv."},
    };
    for (const auto& [what, name, bytes, message] : cases)
        EXPECT_EQ(errorOf([&] { Exchange::readFile(writeFile(name, bytes)); }), message) << what;

    // Only the start of the message is compared, because the reason after the colon may differ
    // between systems.
    EXPECT_TRUE(errorOf([] {
                    Exchange::readFile(ZarnTestEnv::freshDir() + QStringLiteral("/fehlt.csv"));
                }).startsWith(QStringLiteral("Die Datei konnte nicht gelesen werden: ")));
}

TEST(ProjectStructureExchangeTest, CsvLines)
{
    // A trailing separator opens one more empty cell, and an empty line is a single empty cell.
    // Blanks are trimmed even inside quotes. A quote in the middle of a cell also opens a quoted
    // part: in ab"c;d"e the semicolon does not separate, and the cell reads "abc;de".
    const QList<std::pair<QString, QStringList>> cases = {
        {"\"a;b\"\"c\";d", {"a;b\"c", "d"}}, {"a;", {"a", ""}},          {"", {""}},
        {" x ; \" y \" ", {"x", "y"}},       {"ab\"c;d\"e", {"abc;de"}},
    };
    for (const auto& [line, cells] : cases)
        EXPECT_EQ(Exchange::parseCsvRow(line), cells) << line.toStdString();

    // Lines end at CR LF, LF or CR; blank ones are dropped, and so is a byte order mark.
    const QList<QStringList> rows = Exchange::csvRows("\xEF\xBB\xBF"
                                                      "a\r\nb\nc\r\r\n \t \nd");
    // The lone CR ends the line of c, and the CR LF after it is then a blank line of its own. It
    // is dropped like the line of blanks and a tab, which leaves four rows.
    EXPECT_EQ(rows, QList<QStringList>({{"a"}, {"b"}, {"c"}, {"d"}}));
}

TEST(ProjectStructureExchangeTest, CsvFileIsReadInPiecesAsItsBytesWould)
{
    // The reader takes 1 MiB at a time: a CR ends the first piece and its LF begins the next,
    // and an "ü" stands across the second boundary.
    constexpr qsizetype piece = 1 << 20;
    // The mark's 3 bytes and piece - 4 letters fill piece - 1 bytes, so the CR is the last byte of
    // the first piece and the LF the first of the second. That LF and piece - 2 letters leave one
    // byte in the second piece, taken by the first half of the umlaut. Decoding each piece on its
    // own would break that character.
    const QByteArray bytes =
        "\xEF\xBB\xBF" + QByteArray(piece - 4, 'a') + "\r\n" + QByteArray(piece - 2, 'b') + "\xC3\xBC;x\n\r\n;c";
    // These two assertions confirm the offsets, so a change to the text cannot quietly move the
    // pairs away from the boundaries.
    ASSERT_EQ(bytes.mid(piece - 1, 2), "\r\n");
    ASSERT_EQ(bytes.mid(2 * piece - 1, 2), "\xC3\xBC");
    const QList<QStringList> rows = Exchange::csvRowsOfFile(writeFile("a.csv", bytes));
    EXPECT_TRUE(rows == Exchange::csvRows(bytes)); // too long to print
    // The blank line before ";c" gives no row, and the leading separator of ";c" gives an empty
    // first cell.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0] == QStringList(QString(piece - 4, u'a')));
    EXPECT_TRUE(rows[1] == QStringList({QString(piece - 2, u'b') + QStringLiteral("ü"), "x"}));
    EXPECT_EQ(rows[2], QStringList({"", "c"}));
}

TEST(ProjectStructureExchangeTest, CsvFilePastTheLimitsIsRefused)
{
    // A file larger than the bytes a CSV may have is refused before it is read: a sparse file.
    const Exchange::CsvLimits limits;
    const QString huge = writeFile("gross.csv", header);
    // One byte past the limit is the smallest size refused. The message states the limit, not the
    // size of the file.
    ASSERT_TRUE(QFile::resize(huge, limits.bytes + 1));
    EXPECT_EQ(errorOf([&] { Exchange::readFile(huge); }),
              QStringLiteral("Die CSV-Datei ist zu groß: Sie umfasst mehr als 128.000.000 Byte."));

    // The cells are counted as the spreadsheet reader counts them, row by row to each row's last.
    const QString path = writeFile("klein.csv", "a;b;c\r\n\r\nd;e");
    // The file has 5 + 2 + 2 + 3 = 12 bytes and 3 + 2 = 5 cells, the blank line adding none. Both
    // limits are inclusive: 12 and 5 pass, while one less of either is refused with its own
    // message.
    const QList<std::tuple<qint64, qint64, QString>> cases = {
        {12, 5, QString()},
        {11, 5, QStringLiteral("Die CSV-Datei ist zu groß: Sie umfasst mehr als 11 Byte.")},
        {12, 4,
         QStringLiteral("Die Tabelle ist zu groß: Ihre Zeilen umfassen bis zur jeweils letzten Zelle mehr als 4 "
                        "Zellen.")},
    };
    for (const auto& [bytes, cells, message] : cases) {
        const Exchange::CsvLimits small{bytes, cells};
        if (message.isEmpty())
            EXPECT_EQ(Exchange::csvRowsOfFile(path, small), QList<QStringList>({{"a", "b", "c"}, {"d", "e"}}));
        else
            EXPECT_EQ(errorOf([&] { Exchange::csvRowsOfFile(path, small); }), message) << bytes << " " << cells;
    }
}

TEST(ProjectStructureExchangeTest, MergeAndCounts)
{
    // Columns in another order, blanks around the headers, a further column and a repeated
    // header (the first counts).
    const QByteArray head = " Raum-ID ;Nutzung;Haus / Objekt;Haus-ID;Hausname;Geschoss-ID;Geschoss;Geschossname;"
                            "Raumnummer;Raumname;Extra;Haus-ID\n";
    // The rows are appended to the header above and merged into a new copy of structure(); check
    // then looks at the merged result.
    struct Case {
        const char* what;
        QByteArray rows;
        QString counts;
        std::function<void(const ProjectStructure&)> check;
    };
    // The cells of a row stand for room id, usage, building code, building id, building name,
    // level id, level code, level name, room number and room name. The last two are ignored, so
    // the x at the end of the first row is not taken as a building id.
    const QList<Case> cases = {
        {"code b merges into B, keys apart", ";;b;;;;DG;;1.01;Küche;;x\n;;B;;;;;;;;;\n",
         "2 Häuser / Objekte · 1 Geschosse · 1 Räume erkannt.",
         [](const ProjectStructure& s) {
             // Counting keeps "b" and "B" apart, but the merge ignores case and finds building-1
             // for both. The first row sets its code to b and the second sets it back to B.
             ASSERT_EQ(s.buildings.size(), 2);
             EXPECT_EQ(s.buildings[0].code, QStringLiteral("B")); // a non-empty code replaces
             ASSERT_EQ(s.buildings[0].levels.size(), 3);
             const LevelInfo& level = s.buildings[0].levels.last();
             EXPECT_EQ(level.code, QStringLiteral("DG"));
             // No level name was given, so the code serves as the name.
             EXPECT_EQ(level.name, QStringLiteral("DG"));
             EXPECT_TRUE(level.id.startsWith(QStringLiteral("level-")));
             // A new level gets a generated id made of "level" and three more parts joined by
             // hyphens.
             EXPECT_EQ(level.id.split(QLatin1Char('-')).size(), 4);
             ASSERT_EQ(level.rooms.size(), 1);
             EXPECT_EQ(level.rooms[0].name, QStringLiteral("Küche"));
             EXPECT_TRUE(level.rooms[0].id.startsWith(QStringLiteral("room-")));
         }},
        {"unknown building id makes a new building", ";;B;building-9;;;;;;;;\n",
         "1 Häuser / Objekte · 0 Geschosse · 0 Räume erkannt.",
         [](const ProjectStructure& s) {
             // A given id is decisive: although the code B belongs to building-1, the unknown id
             // building-9 adds a third building instead of falling back to the code. Its name is
             // taken from the code.
             ASSERT_EQ(s.buildings.size(), 3);
             EXPECT_EQ(s.buildings[2].id, QStringLiteral("building-9"));
             EXPECT_EQ(s.buildings[2].name, QStringLiteral("B"));
             EXPECT_TRUE(s.buildings[2].levels.isEmpty());
         }},
        {"room without level counted, not created", "room-7;Lager;;building-2;;;;;7;;;\n",
         "1 Häuser / Objekte · 0 Geschosse · 1 Räume erkannt.",
         [](const ProjectStructure& s) {
             // A room can only be stored under a level. The row gives no level id, code or name,
             // so building-2 stays without levels although the room was counted.
             ASSERT_EQ(s.buildings.size(), 2);
             EXPECT_TRUE(s.buildings[1].levels.isEmpty());
         }},
        {"rows without building count and merge nothing", "room-1;Lager;;;;level-1;EG;;1;2;x;\n",
         "0 Häuser / Objekte · 0 Geschosse · 0 Räume erkannt.",
         [](const ProjectStructure& s) { EXPECT_EQ(s.toJson(), structure().toJson()); }},
        {"found room: number, name only when given, usage always",
         "room-1;;;building-1;;level-1;;;;;;\n;Archiv;;building-1;;level-1;;;0.02;;;\n",
         "1 Häuser / Objekte · 1 Geschosse · 2 Räume erkannt.",
         [](const ProjectStructure& s) {
             // The first row finds room-1 by id: its empty name leaves "=X" alone, but its empty
             // usage clears the old one. The second row has no room id and finds room-2 by its
             // number 0.02. The empty building name likewise leaves "Haus B" as it was.
             const QList<RoomInfo>& rooms = s.buildings[0].levels[0].rooms;
             ASSERT_EQ(rooms.size(), 2);
             EXPECT_EQ(rooms[0].name, QStringLiteral("=X"));
             EXPECT_EQ(rooms[0].usage, QString());
             EXPECT_EQ(rooms[1].usage, QStringLiteral("Archiv"));
             EXPECT_EQ(s.buildings[0].name, QStringLiteral("Haus B"));
         }},
        {"level by code ignoring case inside its building", ";;;building-1;;;og;;3.01;Bad;;\n",
         "1 Häuser / Objekte · 1 Geschosse · 1 Räume erkannt.",
         [](const ProjectStructure& s) {
             // "og" finds level-2 despite its code OG, so no third level is added, and the code
             // then takes the spelling of the row.
             ASSERT_EQ(s.buildings[0].levels.size(), 2);
             EXPECT_EQ(s.buildings[0].levels[1].code, QStringLiteral("og"));
             ASSERT_EQ(s.buildings[0].levels[1].rooms.size(), 1);
             EXPECT_EQ(s.buildings[0].levels[1].rooms[0].number, QStringLiteral("3.01"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts are ready before any structure is involved, which is why they cannot tell
        // whether an entry will be found or added.
        const Exchange::Import import = importCsv(head + c.rows);
        EXPECT_EQ(Exchange::countsText(import.counts), c.counts);
        ProjectStructure merged = structure();
        Exchange::merge(merged, import.rows);
        c.check(merged);
    }
}

// Duplicates in the structure, codes in other cases and codes the merge changes: each row finds
// the first entry as the list stands at that row, and new entries follow in file order.
TEST(ProjectStructureExchangeTest, MergeFindsTheFirstMatchAsTheRowsChangeTheList)
{
    // Building and level names cannot be set through this helper, so the names seen in the result
    // are either kept from the start or derived by the merge.
    const auto row = [](QString building, QString code, QString level, QString levelCode, QString roomId,
                        QString number, QString name = {}, QString usage = {}) {
        Exchange::Row r;
        r.buildingId = std::move(building);
        r.buildingCode = std::move(code);
        r.levelId = std::move(level);
        r.levelCode = std::move(levelCode);
        r.roomId = std::move(roomId);
        r.roomNumber = std::move(number);
        r.roomName = std::move(name);
        r.usage = std::move(usage);
        return r;
    };
    const QString none;
    // The start list is ambiguous on purpose: two buildings whose codes differ only in case, two
    // levels likewise, two rooms with the number 1 and two rooms with the id d.
    ProjectStructure merged(
        QStringLiteral("project-1"),
        {BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"),
                      {LevelInfo(QStringLiteral("l1"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss"),
                                 {room(QStringLiteral("r1"), QStringLiteral("1"), QStringLiteral("Eins"), none),
                                  room(QStringLiteral("r2"), QStringLiteral("1"), QStringLiteral("Zwei"), none),
                                  room(QStringLiteral("d"), QStringLiteral("5"), QStringLiteral("Fünf"), none),
                                  room(QStringLiteral("d"), QStringLiteral("6"), QStringLiteral("Sechs"), none)}),
                       LevelInfo(QStringLiteral("l2"), QStringLiteral("eg"), QStringLiteral("Zweites EG"))}),
         BuildingInfo(QStringLiteral("b2"), QStringLiteral("a"), QStringLiteral("Haus a")),
         BuildingInfo(QStringLiteral("b3"), QStringLiteral("Ä"), QStringLiteral("Haus Ä"))});
    // The order matters, since a row can change a code or number that a later row searches for.
    // Room r1 is renumbered from 1 to 9, so the next row looking for number 1 finds r2. The first
    // row with number 7 adds a room, and the last row finds that same room and replaces its usage.
    const QList<Exchange::Row> rows = {
        row(none, QStringLiteral("a"), none, none, none, none),                  // b1, the first of A and a
        row(QStringLiteral("b2"), QStringLiteral("Z"), none, none, none, none),  // b2 leaves the code a
        row(none, QStringLiteral("A"), none, none, none, none),                  // b1 again
        row(none, QStringLiteral("z"), none, none, none, none),                  // b2 by its new code
        row(none, QStringLiteral("ä"), none, none, none, none),                  // b3
        row(none, QStringLiteral("N1"), none, none, none, none),                 // new building
        row(none, QStringLiteral("n1"), none, QStringLiteral("OG"), none, none), // its new level
        row(QStringLiteral("b1"), none, none, QStringLiteral("eG"), QStringLiteral("r1"), QStringLiteral("9")),
        row(QStringLiteral("b1"), none, none, QStringLiteral("EG"), none, QStringLiteral("1"), QStringLiteral("X")),
        row(QStringLiteral("b1"), none, QStringLiteral("l1"), none, QStringLiteral("d"), none, QStringLiteral("D")),
        row(QStringLiteral("b1"), none, QStringLiteral("l1"), none, none, QStringLiteral("7"), none,
            QStringLiteral("erst")),
        row(QStringLiteral("b1"), none, QStringLiteral("l1"), none, none, QStringLiteral("8")),
        row(QStringLiteral("b1"), none, QStringLiteral("l1"), none, none, QStringLiteral("7"), none,
            QStringLiteral("zuletzt")),
    };
    Exchange::merge(merged, rows);

    QStringList buildings;
    for (const BuildingInfo& b : merged.buildings)
        buildings.append(b.code + QLatin1Char('/') + b.name);
    // The new building keeps the name N1 that it got from its first code, while the second row
    // respells the code as n1. The rows that find b1 by id carry no code and leave its A
    // unchanged.
    EXPECT_EQ(buildings, (QStringList{"A/Haus A", "z/Haus a", "ä/Haus Ä", "n1/N1"}));
    ASSERT_EQ(merged.buildings[3].levels.size(), 1);
    EXPECT_EQ(merged.buildings[3].levels[0].code, QStringLiteral("OG"));
    ASSERT_EQ(merged.buildings[0].levels.size(), 2);
    EXPECT_EQ(merged.buildings[0].levels[0].code, QStringLiteral("EG"));
    // Both "eG" and "EG" go to the first level, so the second one with the code eg receives no
    // room.
    EXPECT_TRUE(merged.buildings[0].levels[1].rooms.isEmpty());
    QStringList rooms;
    for (const RoomInfo& r : merged.buildings[0].levels[0].rooms)
        rooms.append(r.number + QLatin1Char('/') + r.name + QLatin1Char('/') + r.usage);
    // Only the first room with the id d is renamed; the one numbered 6 keeps its name. New rooms
    // without a name take their number, and they follow the old ones in the order of the rows.
    EXPECT_EQ(rooms, (QStringList{"9/Eins/", "1/X/", "5/D/", "6/Sechs/", "7/7/zuletzt", "8/8/"}));
}

// Rows that repeat the row before's building or level find what that row found: merging the rows
// one call at a time, where no row has a row before, gives the same structure. A level given by
// name alone is added by each of its rows either way.
TEST(ProjectStructureExchangeTest, RepeatedRowsMergeAsOneRowAtATime)
{
    const QString a = QStringLiteral("A");
    const QString haus = QStringLiteral("Haus A");
    const QString eg = QStringLiteral("EG");
    const QString dach = QStringLiteral("Dach");
    const QString b1 = QStringLiteral("b1");
    const QString l1 = QStringLiteral("l1");
    // Fields not listed stay empty. The rows switch between repeating the entry before, adding a
    // building name, changing the case of the codes and addressing by id, so that a remembered
    // match must be given up as well as reused.
    const QList<Exchange::Row> rows = {
        {.buildingCode = a, .levelCode = eg, .roomNumber = QStringLiteral("1")},
        {.buildingCode = a, .levelCode = eg, .roomNumber = QStringLiteral("2")},
        {.buildingCode = a, .buildingName = haus, .levelCode = eg, .roomNumber = QStringLiteral("3")},
        {.buildingCode = a, .buildingName = haus, .levelName = dach, .roomNumber = QStringLiteral("4")},
        {.buildingCode = a, .buildingName = haus, .levelName = dach, .roomNumber = QStringLiteral("5")},
        {.buildingCode = QStringLiteral("a"),
         .levelCode = QStringLiteral("eg"),
         .levelName = QStringLiteral("Erdgeschoss"),
         .roomNumber = QStringLiteral("6")},
        {.buildingId = b1, .levelId = l1, .roomNumber = QStringLiteral("7")},
        {.buildingId = b1, .levelId = l1, .roomNumber = QStringLiteral("8")},
        {.buildingCode = a, .levelCode = eg},
        {.buildingCode = a, .levelCode = eg, .roomNumber = QStringLiteral("9")},
    };
    const ProjectStructure start(
        QStringLiteral("project-1"),
        {BuildingInfo(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("Haus B"),
                      {LevelInfo(QStringLiteral("l1"), QStringLiteral("OG"), QStringLiteral("Obergeschoss"))})});
    ProjectStructure together = start;
    Exchange::merge(together, rows);
    ProjectStructure oneByOne = start;
    // A list of one row for each call, so each building and level has to be searched for from the
    // start.
    for (const Exchange::Row& r : rows)
        Exchange::merge(oneByOne, {r});

    // New entries get fresh ids; all else must match.
    const auto shape = [](const ProjectStructure& s) {
        // The lines leave out the ids and the usage. A building without levels would give no line
        // at all, but each building here has one.
        QStringList lines;
        for (const BuildingInfo& b : s.buildings)
            for (const LevelInfo& l : b.levels) {
                QStringList numbers;
                for (const RoomInfo& r : l.rooms)
                    numbers.append(r.number + QLatin1Char('/') + r.name);
                lines.append(b.code + QLatin1Char('/') + b.name + QLatin1Char(' ') + l.code + QLatin1Char('/') +
                             l.name + QLatin1Char(' ') + numbers.join(QLatin1Char(',')));
            }
        return lines;
    };
    // Equality alone would also hold if both ways went wrong alike, so the exact result is checked
    // as well.
    EXPECT_EQ(shape(together), shape(oneByOne));
    // The row with the codes a and eg respells both and names the level Erdgeschoss; a later row
    // restores A and EG. The two rows with only the level name Dach add a level each, with the
    // name also used as its code.
    EXPECT_EQ(shape(together),
              (QStringList{"B/Haus B OG/Obergeschoss 7/7,8/8", "A/Haus A EG/Erdgeschoss 1/1,2/2,3/3,6/6,9/9",
                           "A/Haus A Dach/Dach 4/4", "A/Haus A Dach/Dach 5/5"}));
}

} // namespace
