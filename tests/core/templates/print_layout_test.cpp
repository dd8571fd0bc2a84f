/*
 * Checks how a print layout is read from JSON, edited and stored as a file per firm. Reading lays
 * a JSON object over a fallback layout key by key. The store does this in layers: the standard
 * file over the default layout, then the firm's file over that result, so a missing or broken file
 * simply lets the layer beneath show. TemplateStore supplies the folders, turning a firm's name
 * into a single folder name and sending blank names to the standard folder.
 */
#include "core/templates/print_layout.h"

#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

ordered_json parsed(const char* text)
{
    return ZarnJson::parse(QByteArray(text));
}

// Writes the bytes unchanged, so a test can lay down a byte order mark, a wrong encoding or no
// JSON at all. Missing parent folders are made first, and an existing file is replaced because
// WriteOnly truncates it. ASSERT_TRUE leaves only this helper: after a failed open the calling
// test still runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(PrintLayout, DefaultsAndTheListsOfTheEditor)
{
    const PrintLayout layout;
    // Colours hold alpha in the top byte, then red, green and blue; 0xFF at the front means
    // opaque.
    EXPECT_EQ(layout.primary, 0xFF102A43u);
    EXPECT_EQ(layout.accent, 0xFF2E9D59u);
    EXPECT_EQ(layout.font, "inter");
    EXPECT_EQ(layout.baseSize, 9);
    EXPECT_EQ(layout.logoHeight, 32);
    EXPECT_FALSE(layout.logoRight);
    EXPECT_TRUE(layout.headerLine && layout.headerCompany && layout.footerCompany && layout.footerZarn &&
                layout.pageNumbers);
    EXPECT_EQ(layout.marginTop, 10);
    EXPECT_EQ(layout.marginBottom, 10.5);
    EXPECT_EQ(layout.marginLeft, 12.7);
    EXPECT_EQ(layout.marginRight, 12.7);
    EXPECT_TRUE(layout.reports.isEmpty());
    // A report without an entry of its own gets the default settings, in which the signature is
    // shown.
    EXPECT_EQ(layout.report(QStringLiteral("maengel")), PrintReportSettings());
    EXPECT_TRUE(layout.report(QStringLiteral("maengel")).showSignature);

    // The lists are checked by position, so moving an entry fails here even if nothing is added or
    // removed.
    ASSERT_EQ(printFormats().size(), 4);
    EXPECT_EQ(printFormats()[3].name, "A3quer");
    EXPECT_EQ(printFormats()[3].label, "A3 quer");
    ASSERT_EQ(printFonts().size(), 10);
    EXPECT_EQ(printFonts()[0].label, "Inter (ZARNOVA)");
    EXPECT_EQ(printFonts()[9].key, "helvetica");
    ASSERT_EQ(printReports().size(), 10);
    EXPECT_EQ(printReports()[6].key, "kostenbericht");
    EXPECT_EQ(printReports()[6].defaultFormat, "A4quer");
    EXPECT_EQ(printReports()[7].defaultFormat, "A3quer");
    EXPECT_EQ(printReports()[4].label, "Abnahme / Übernahme");
}

TEST(PrintLayout, NumbersAreReadLenientlyAndClampedToTheirBounds)
{
    PrintLayout fallback;
    fallback.baseSize = 20; // out of bounds on purpose: a fallback is taken unclamped
    struct Case {
        const char* json;
        double expected;
    };
    // Numbers and numeric texts both count, with blanks around them and a comma or a point. What
    // lies outside goes to the nearer bound: 2 becomes 7 and "99" becomes 13. The text "NaN" is
    // read as a number too and ends at 13, not at the fallback. Other words, booleans, null and a
    // missing key give the fallback's 20, which shows that the bounds are not applied to it.
    const Case cases[] = {
        {R"({"schriftgroesse": 11})", 11},
        {R"({"schriftgroesse": 10.5})", 10.5},
        {R"({"schriftgroesse": " 10,5 "})", 10.5},
        {R"({"schriftgroesse": 2})", 7},
        {R"({"schriftgroesse": "99"})", 13},
        {R"({"schriftgroesse": "NaN"})", 13},
        {R"({"schriftgroesse": "-Infinity"})", 7},
        {R"({"schriftgroesse": "gross"})", 20},
        {R"({"schriftgroesse": true})", 20},
        {R"({"schriftgroesse": null})", 20},
        {R"({})", 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintLayout::fromJson(parsed(c.json), fallback).baseSize, c.expected) << c.json;

    // Bounds differ by field: the logo height 100 is cut to 80, the top margin 1 raised to 3 and
    // the bottom margin "41" cut to 40. The right margin "x" is no number and keeps the default
    // 12.7.
    const PrintLayout read = PrintLayout::fromJson(
        parsed(R"({"logo_hoehe": 100, "rand_oben": 1, "rand_unten": "41", "rand_links": 20, "rand_rechts": "x"})"),
        PrintLayout());
    EXPECT_EQ(read.logoHeight, 80);
    EXPECT_EQ(read.marginTop, 3);
    EXPECT_EQ(read.marginBottom, 40);
    EXPECT_EQ(read.marginLeft, 20);
    EXPECT_EQ(read.marginRight, 12.7);
}

TEST(PrintLayout, ColoursFontsAndSwitchesFallBackOneByOne)
{
    PrintLayout fallback;
    fallback.font = QStringLiteral("arial");
    fallback.headerLine = false;
    // One bad value costs only its own key. The title colour is trimmed and read, while the line
    // colour with five digits keeps the fallback's. Font keys match in any case and are kept in
    // lower case. Switches accept only JSON booleans: the text "true" leaves headerLine at the
    // fallback's false, and the number 0 leaves footerCompany on. Unknown keys such as "hinweis"
    // are ignored.
    const PrintLayout layout = PrintLayout::fromJson(parsed(R"({
        "hinweis": "egal", "farbe_titel": " #aa00ff ", "farbe_linie": "#12345",
        "schrift": "HELVETICA", "logo_rechts": true, "kopf_linie": "true", "kopf_firma": false,
        "fuss_firma": 0, "seitenzahlen": false})"),
                                                     fallback);
    EXPECT_EQ(layout.primary, 0xFFAA00FFu);
    EXPECT_EQ(layout.accent, fallback.accent);
    EXPECT_EQ(layout.font, "helvetica");
    EXPECT_TRUE(layout.logoRight);
    EXPECT_FALSE(layout.headerLine);
    EXPECT_FALSE(layout.headerCompany);
    EXPECT_TRUE(layout.footerCompany);
    EXPECT_FALSE(layout.pageNumbers);
    // A font that is not in the list gives the fallback's font, not the default "inter".
    EXPECT_EQ(PrintLayout::fromJson(parsed(R"({"schrift": "comic"})"), fallback).font, "arial");

    // Six hex digits with at most one # before them; the result is made opaque. Length alone is
    // not enough: "+12345" has six characters, but a sign is no digit.
    EXPECT_EQ(PrintLayout::parseHex(QStringLiteral("102a43")), 0xFF102A43u);
    EXPECT_EQ(PrintLayout::parseHex(QStringLiteral("##102A43")), std::nullopt);
    EXPECT_EQ(PrintLayout::parseHex(QStringLiteral("+12345")), std::nullopt);
    EXPECT_EQ(PrintLayout::parseHex(QStringLiteral("10 2A43")), std::nullopt);
    EXPECT_EQ(PrintLayout::parseHex(QString()), std::nullopt);
}

TEST(PrintLayout, ReportEntriesReplaceTheFallbacksWholeAndKeepTheirOrder)
{
    PrintLayout fallback;
    fallback.reports = {{QStringLiteral("lv"), {QStringLiteral("A4quer"), QStringLiteral("Intro"), {}, true}},
                        {QStringLiteral("maengel"), {QStringLiteral("A3"), {}, QStringLiteral("Schluss"), false}}};
    // An entry that is an object replaces the fallback's as a whole: "maengel" loses its closing
    // text, and as "nein" is no boolean its signature goes to the default true, not to the
    // fallback's false. It still keeps its place, and new reports follow in the order of the JSON.
    // "lv" is no object, so the fallback's entry stays. The number 12 is taken as the text "12",
    // and the empty object makes an entry too, which gives four.
    const PrintLayout layout = PrintLayout::fromJson(parsed(R"({"berichte": {
        "maengel": {"format": "A3quer", "unterschrift": "nein"},
        "abnahme": {"einleitung": 12, "unterschrift": false},
        "lv": "kein Objekt",
        "leer": {}}})"),
                                                     fallback);
    ASSERT_EQ(layout.reports.size(), 4);
    EXPECT_EQ(layout.reports[0].first, "lv");
    EXPECT_EQ(layout.reports[0].second, fallback.reports[0].second);
    EXPECT_EQ(layout.reports[1].first, "maengel");
    EXPECT_EQ(layout.report(QStringLiteral("maengel")), (PrintReportSettings{QStringLiteral("A3quer"), {}, {}, true}));
    EXPECT_EQ(layout.reports[2].first, "abnahme");
    EXPECT_EQ(layout.report(QStringLiteral("abnahme")), (PrintReportSettings{{}, QStringLiteral("12"), {}, false}));
    EXPECT_EQ(layout.reports[3].first, "leer");
    EXPECT_EQ(layout.report(QStringLiteral("leer")), PrintReportSettings());
    // An array where the object should be leaves the fallback's entries as they were.
    EXPECT_EQ(PrintLayout::fromJson(parsed(R"({"berichte": []})"), fallback).reports, fallback.reports);
}

TEST(PrintLayoutStore, TheFirmsFileOverridesTheStandardKeyByKey)
{
    const TemplateStore templates(ZarnTestEnv::freshDir(QStringLiteral("vorlagen")) + QStringLiteral("/Vorlagen"));
    const PrintLayoutStore store(templates);
    // Nothing has been written yet, so there is neither a firm's nor a standard file and the
    // defaults remain.
    EXPECT_EQ(store.load(QStringLiteral("Muster AG")), PrintLayout());

    writeBytes(store.file(), R"({"farbe_titel": "#AA0000", "schriftgroesse": 11,
        "berichte": {"maengel": {"format": "A3quer"}, "abnahme": {"schluss": "Danke"}}})");
    // The file begins with a UTF-8 byte order mark, which must not stop the reading. Its font size
    // "x" is unreadable and so lets the standard's 11 through.
    writeBytes(store.file(QStringLiteral("Muster: AG")), "\xEF\xBB\xBF"
                                                         R"({"schriftgroesse": "x", "logo_rechts": true,
        "berichte": {"maengel": {"einleitung": "Eigen"}}})");
    // The colon turns into a blank and the two blanks shrink to one, hence the folder "Muster AG".
    EXPECT_EQ(store.file(QStringLiteral("Muster: AG")), templates.root() + QStringLiteral("/Muster AG/Druckbild.json"));

    // A blank name means no firm: the standard file is read alone, and the firm's logo switch does
    // not leak into it.
    const PrintLayout standard = store.load(QStringLiteral("  "));
    EXPECT_EQ(standard.primary, 0xFFAA0000u);
    EXPECT_FALSE(standard.logoRight);

    // The title colour and the font size come from the standard, the logo side from the firm. The
    // firm's "maengel" replaces the standard's entry whole, so the format A3quer is gone, while
    // "abnahme", which the firm does not name, keeps its closing text.
    const PrintLayout firm = store.load(QStringLiteral("Muster: AG"));
    EXPECT_EQ(firm.primary, 0xFFAA0000u);
    EXPECT_EQ(firm.baseSize, 11);
    EXPECT_TRUE(firm.logoRight);
    EXPECT_EQ(firm.report(QStringLiteral("maengel")), (PrintReportSettings{{}, QStringLiteral("Eigen"), {}, true}));
    EXPECT_EQ(firm.report(QStringLiteral("abnahme")).closing, "Danke");
}

TEST(PrintLayoutStore, ABrokenFileCountsAsMissing)
{
    const TemplateStore templates(ZarnTestEnv::freshDir(QStringLiteral("vorlagen")));
    const PrintLayoutStore store(templates);
    writeBytes(store.file(), R"({"farbe_titel": "#AA0000"})");
    // An object that is never closed, two values that are no object, and a byte FC that is not
    // valid UTF-8. Such a file adds nothing, not even the readable colour before the damage, so
    // the standard's AA0000 shows each time.
    const QByteArray broken[] = {"{\"farbe_titel\": \"#00AA00\"", "[1, 2]", "\"text\"",
                                 "{\"farbe_titel\": \"#00AA00\", \"x\": \"\xFC\"}"};
    for (const QByteArray& bytes : broken) {
        writeBytes(store.file(QStringLiteral("Firma")), bytes);
        EXPECT_EQ(store.load(QStringLiteral("Firma")).primary, 0xFFAA0000u) << bytes.constData();
    }
    // Valid, but larger than any layout needs: not read at all.
    const QByteArray padded =
        "{\"farbe_titel\": \"#00AA00\", \"x\": \"" + QByteArray(int(TemplateStore::maxFileBytes), 'a') + "\"}";
    // The filler alone is maxFileBytes long, so the text around it takes the file past the limit.
    writeBytes(store.file(QStringLiteral("Firma")), padded);
    EXPECT_EQ(store.load(QStringLiteral("Firma")).primary, 0xFFAA0000u);
    // Now the standard file is broken as well, and beneath it only the defaults are left.
    writeBytes(store.file(), "nicht json");
    EXPECT_EQ(store.load(), PrintLayout());
}

TEST(TemplateStore, FirmFoldersStayInsideTheRoot)
{
    const TemplateStore store(QStringLiteral("/daten/Vorlagen"));
    EXPECT_EQ(store.root(), "/daten/Vorlagen");
    EXPECT_EQ(store.folder(), "/daten/Vorlagen/Standard");
    EXPECT_EQ(store.folder(QStringLiteral(" \t")), "/daten/Vorlagen/Standard");
    // Characters that are not allowed in file names become blanks, runs of white space shrink to
    // one blank and the ends are trimmed. If only dots and blanks remain, the name becomes
    // "Standard", so ".." cannot lead out of the root. In "..\\..\\x" the dots may stay, because
    // without separators ".. .. x" is one ordinary folder name.
    const std::pair<const char*, const char*> cases[] = {
        {"Muster: Bau/AG", "Muster Bau AG"},
        {"  A  \t B ", "A B"},
        {"..", "Standard"},
        {"../..", "Standard"},
        {"\\/:*?\"<>|", "Standard"},
        {"..\\..\\x", ".. .. x"},
        {". . .", "Standard"},
        {"Ärzte & Söhne", "Ärzte & Söhne"},
    };
    for (const auto& [name, folder] : cases)
        EXPECT_EQ(TemplateStore::safeFolder(QString::fromUtf8(name)), QString::fromUtf8(folder)) << name;
}

TEST(PrintLayoutStore, SavingTheDefaultsWritesTheGoldenFile)
{
    const TemplateStore templates(ZarnTestEnv::freshDir(QStringLiteral("vorlagen")) + QStringLiteral("/Vorlagen"));
    const PrintLayoutStore store(templates);
    store.save(PrintLayout());
    QFile written(store.file());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile golden(ZarnTestEnv::fixture(QStringLiteral("templates/Druckbild_standard.json")));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Compares bytes, so key order, indentation and number format belong to the file format too.
    // Changing a default means changing the fixture with it.
    EXPECT_EQ(written.readAll(), golden.readAll());
    EXPECT_EQ(store.load(), PrintLayout());
    // Nothing but the file is left in the folder.
    EXPECT_EQ(QDir(templates.folder()).entryList(QDir::Files), QStringList{PrintLayoutStore::fileName});
}

TEST(PrintLayout, WithReportKeepsOnlyCustomisedEntriesInTheirOrder)
{
    const PrintReportSettings a4{QStringLiteral("A4"), {}, {}, true};
    // Blanks differ from an empty text, so this entry counts as customised and is kept.
    const PrintReportSettings blanks{{}, QStringLiteral("  "), {}, true};
    const PrintReportSettings unsigned_{{}, {}, {}, false};
    // The changed layout is the return value, so each step has to assign it back.
    PrintLayout layout = PrintLayout().withReport(QStringLiteral("maengel"), a4);
    layout = layout.withReport(QStringLiteral("lv"), blanks);
    layout = layout.withReport(QStringLiteral("abnahme"), unsigned_);
    auto keys = [](const PrintLayout& l) {
        QStringList list;
        for (const auto& entry : l.reports)
            list.append(entry.first);
        return list;
    };
    EXPECT_EQ(keys(layout), (QStringList{"maengel", "lv", "abnahme"}));
    // Set again: keeps its place; back to the defaults: gone.
    layout = layout.withReport(QStringLiteral("maengel"), PrintReportSettings{QStringLiteral("A3"), {}, {}, true});
    EXPECT_EQ(keys(layout), (QStringList{"maengel", "lv", "abnahme"}));
    EXPECT_EQ(layout.report(QStringLiteral("maengel")).format, "A3");
    layout = layout.withReport(QStringLiteral("lv"), PrintReportSettings());
    EXPECT_EQ(keys(layout), (QStringList{"maengel", "abnahme"}));
    // Setting the defaults for a report without an entry must not create one.
    EXPECT_EQ(layout.withReport(QStringLiteral("terminplan"), PrintReportSettings()).reports, layout.reports);

    const ordered_json json = layout.toJson();
    // Only what differs from the defaults is written: "maengel" needs just its format, "abnahme"
    // just the missing signature. The ordered JSON keeps the reports in their order.
    EXPECT_EQ(ZarnJson::write(json["berichte"]), R"({"maengel":{"format":"A3"},"abnahme":{"unterschrift":false}})");
    EXPECT_EQ(
        ZarnJson::write(
            PrintReportSettings{QStringLiteral("A4quer"), QStringLiteral(" "), QStringLiteral("Ende"), false}.toJson()),
        R"({"format":"A4quer","einleitung":" ","schluss":"Ende","unterschrift":false})");
}

TEST(PrintLayoutStore, WhatIsSavedReadsBackTheSame)
{
    const TemplateStore templates(ZarnTestEnv::freshDir(QStringLiteral("vorlagen")));
    const PrintLayoutStore store(templates);
    // A hand-written empty entry stays an entry and is written back as it was.
    writeBytes(store.file(), R"({"farbe_titel": " 1f4e79 ", "schriftgroesse": "10,5", "berichte": {"lv": {}}})");
    // Reading brings loose spellings into one form: the colour without # and with blanks around it
    // is saved as "#1F4E79", the text "10,5" as the number 10.5.
    const PrintLayout read = store.load();
    ASSERT_EQ(read.reports.size(), 1);
    EXPECT_EQ(read.reports[0].first, "lv");
    EXPECT_EQ(PrintLayout::hex(read.primary), "#1F4E79");
    store.save(read);
    const ordered_json saved = ZarnJson::parse([&] {
        QFile file(store.file());
        // EXPECT instead of ASSERT, as the lambda returns a value and a fatal assertion can only
        // leave a void function.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }());
    EXPECT_EQ(ZarnJson::write(saved["berichte"]), R"({"lv":{}})");
    EXPECT_EQ(saved["farbe_titel"], "#1F4E79");
    EXPECT_EQ(saved["schriftgroesse"], 10.5);

    // The function changes a copy; read is const and stays as it was loaded.
    PrintLayout edited = read.copyWith([](PrintLayout& l) {
        l.accent = 0xFF0A0B0C;
        l.font = QStringLiteral("courier");
        l.logoRight = true;
        l.marginLeft = 20;
    });
    edited = edited.withReport(QStringLiteral("terminplan"),
                               PrintReportSettings{QStringLiteral("A3"), QStringLiteral("Vorab"), {}, false});
    store.save(edited, QStringLiteral("Muster AG"));
    // The standard file saved above lies beneath the firm's when this is loaded, so the changed
    // colour, font, logo side and margin must each win over it.
    EXPECT_EQ(store.load(QStringLiteral("Muster AG")), edited);
    // The alpha byte is dropped and small values are padded to six digits.
    EXPECT_EQ(PrintLayout::hex(0x00000A0B), "#000A0B");
}

TEST(PrintLayoutStore, CompanyVersionAndReset)
{
    const TemplateStore templates(ZarnTestEnv::freshDir(QStringLiteral("vorlagen")));
    const PrintLayoutStore store(templates);
    EXPECT_FALSE(store.hasCompanyVersion(QStringLiteral("Muster AG")));
    EXPECT_FALSE(store.hasCompanyVersion(QStringLiteral("   ")));
    // A firm has its own version as soon as its file exists, even if that file holds nothing but
    // the defaults.
    store.save(PrintLayout(), QStringLiteral("Muster AG"));
    EXPECT_TRUE(store.hasCompanyVersion(QStringLiteral("Muster AG")));
    // The standard file is no firm's own.
    store.save(PrintLayout());
    EXPECT_FALSE(store.hasCompanyVersion(QString()));

    // Deletes the firm's file only; the standard file has to survive.
    store.reset(QStringLiteral("Muster AG"));
    EXPECT_FALSE(store.hasCompanyVersion(QStringLiteral("Muster AG")));
    EXPECT_TRUE(QFileInfo::exists(store.file()));
    // Nothing to delete is no error; a firm named like the standard folder resets the standard.
    store.reset(QStringLiteral("Muster AG"));
    store.reset(QStringLiteral("Standard"));
    EXPECT_FALSE(QFileInfo::exists(store.file()));
}

TEST(PrintLayoutStore, AFailingSaveOrResetThrowsAndLeavesTheFile)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("vorlagen"));
    // The braces matter: with round brackets this line would declare a function with a parameter
    // named root.
    const PrintLayoutStore store{TemplateStore(root)};
    // A file where the firm's folder would be.
    writeBytes(root + QStringLiteral("/Muster AG"), "x");
    // No folder can be made where a file of that name stands, so the save has nowhere to write and
    // must report it.
    EXPECT_THROW(store.save(PrintLayout(), QStringLiteral("Muster AG")), ZarnError);
    // A folder in the file's place cannot be deleted as a file.
    QDir().mkpath(store.file(QStringLiteral("Andere")));
    EXPECT_THROW(store.reset(QStringLiteral("Andere")), ZarnError);
    EXPECT_TRUE(QFileInfo(store.file(QStringLiteral("Andere"))).isDir());
}
