/*
 * Checks how templates are found on disk, saved, reset and filled with values. The store tests
 * work in a temporary folder of their own, where they put files directly or through the store and
 * then look at both the bytes on disk and what the store loads. Loading tries the company's
 * folder, then the standard one, then the built-in text, and a folder can hold a rich JSON file
 * beside a plain text file. Between those two, file times matter once their texts differ, so some
 * tests set them explicitly. The last test needs no store and covers the replacement of
 * placeholders.
 */
#include "core/platform/durable_file.h"
#include "core/templates/rich_template.h"
#include "core/templates/template_store.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Creates missing folders first, so a test can place a file for a company the store has not
// written yet. The return type has to be void because ASSERT_TRUE leaves the function with a plain
// return.
void write(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The bytes must reach the file before its time is set, or the later write on closing would
    // replace that time with the current one.
    file.flush();
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A file that cannot be opened reads like an empty one, so the checks for absence use
// QFileInfo::exists instead.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TemplateStoreTest : public ::testing::Test {
protected:
    // Must stay above the store: members are initialised in order of declaration, and the store
    // takes its path from this folder. The Vorlagen folder is not created here, so a test can tell
    // whether the store has written anything.
    QTemporaryDir dir;
    TemplateStore store{ZarnPath::join(dir.path(), "Vorlagen")};
    const QString id = QStringLiteral("honorar_angebot_einleitung");
};

TEST_F(TemplateStoreTest, EnsureDefaultsWritesTheReadmeAndTheFiveTextsOnce)
{
    store.ensureDefaults();
    const QString readme = read(ZarnPath::join(store.root(), "LIESMICH.txt"));
    EXPECT_TRUE(readme.startsWith(q("ZARNOVA – Druckvorlagen\n\nStandard\\  gilt für alle Firmen.\n")));
    EXPECT_TRUE(readme.endsWith("bearbeiten.\n"));
    // Sorted by name, so the comparison does not depend on the order the file system reports. The
    // readme is not among them because it lies in the root, one level above.
    const QStringList files = QDir(store.folder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files,
              (QStringList{"honorar_angebot_einleitung.txt", "honorar_angebot_schluss.txt", "honorar_rechnung_text.txt",
                           "mitteilung_schadensumlage.txt", "zahlungsbedingungen.txt"}));
    const QByteArray schluss = read(store.file("honorar_angebot_schluss"));
    // The bytes C3 BC are the UTF-8 form of ü. These files are written with bare LF, whereas save
    // and reset write CR LF.
    EXPECT_TRUE(schluss.contains("Zusammenarbeit.\n\nFreundliche Gr\xC3\xBCsse\n{Absender}\n{Firma}"));
    EXPECT_FALSE(schluss.contains('\r'));

    // An existing file is left alone by the second call, so an edited text survives it.
    write(store.file(id), "Eigener Text");
    store.ensureDefaults();
    EXPECT_EQ(read(store.file(id)), "Eigener Text");
}

TEST_F(TemplateStoreTest, RichLoadGoesCompanyStandardBuiltIn)
{
    EXPECT_EQ(store.loadRich(id).plainText(), TemplateStore::byId(id).defaultText);
    // The byte order mark is dropped and CR LF becomes LF. Muster AG has no file of its own yet,
    // so it gets this standard text.
    write(store.file(id), "\xEF\xBB\xBFStandardtext\r\nzweite Zeile");
    EXPECT_EQ(store.loadRich(id, "Muster AG").plainText(), "Standardtext\nzweite Zeile");
    // A company's plain text wins over the standard's, in the default font.
    write(store.richFile(id), RichTemplate::fromPlain("Standard reich", "Georgia", 12).encode().toUtf8());
    // The folder is chosen before the kind of file: the company's plain text beats the standard's
    // rich version. The standard's Georgia is not carried over, so the font falls back to Inter.
    write(store.file(id, "Muster: AG"), "Firmentext");
    const RichTemplate company = store.loadRich(id, "Muster: AG");
    EXPECT_EQ(company.plainText(), "Firmentext");
    EXPECT_EQ(company.font(), "Inter");
    // A blank company file counts as missing; bytes that are not UTF-8 too.
    write(store.file(id, "Leer AG"), "  \n ");
    EXPECT_EQ(store.loadRich(id, "Leer AG").plainText(), "Standard reich");
    // FC and DF are ü and ß in Latin-1 but do not form valid UTF-8. The literal is split because
    // the hex escape would otherwise take the following e as another digit.
    write(store.file(id, "Ansi AG"), "Gr\xFC\xDF"
                                     "e");
    EXPECT_EQ(store.loadRich(id, "Ansi AG").plainText(), "Standard reich");
    EXPECT_THROW(TemplateStore::byId("unbekannt"), std::exception);
}

TEST_F(TemplateStoreTest, ANewerPlainFileWithAnotherTextWinsInTheRichFont)
{
    // The base lies 100 seconds back, so a file 50 seconds newer is still in the past, and the
    // gaps are wide enough for file systems with coarse timestamps.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
    const RichTemplate rich({{{"insert", "Fett"}, {"attributes", {{"bold", true}}}}, {{"insert", " Text\n"}}},
                            "Georgia", 12);
    write(store.richFile(id), rich.encode().toUtf8(), base);
    write(store.file(id), "Fett Text", base.addSecs(50));
    // The same text: the rich template stays.
    EXPECT_TRUE(store.loadRich(id).isFormatted());
    // Two inserts show that the rich delta itself came back, since wrapped plain text would be a
    // single one.
    EXPECT_EQ(store.loadRich(id).delta().size(), 2u);
    write(store.file(id), "Im Editor geändert", base.addSecs(50));
    // The text now differs and its file is newer, so the text comes from the plain file while base
    // font and size still come from the rich one.
    const RichTemplate loaded = store.loadRich(id);
    EXPECT_EQ(loaded.plainText(), q("Im Editor geändert"));
    EXPECT_EQ(loaded.font(), "Georgia");
    EXPECT_EQ(loaded.size(), 12);
    // An older plain file does not win.
    write(store.file(id), "Im Editor geändert", base.addSecs(-50));
    EXPECT_EQ(store.loadRich(id).plainText(), "Fett Text");
}

TEST_F(TemplateStoreTest, PlainLoadGoesCompanyStandardBuiltInAndSkipsBlankFiles)
{
    const QString notice = QStringLiteral("mitteilung_schadensumlage");
    const QString builtIn = TemplateStore::byId(notice).defaultText;
    EXPECT_TRUE(builtIn.startsWith(q("Sehr geehrte Damen und Herren,\n\nbeim Bauvorhaben {Projektnummer} {Projekt}")));
    EXPECT_TRUE(builtIn.endsWith(q("Mit freundlichen Grüßen\n{Absender}")));
    EXPECT_EQ(TemplateStore::byId(notice).group, "Controlling");
    EXPECT_EQ(store.load(notice, "Muster AG"), builtIn);

    // Only the byte order mark and the carriage returns go. The leading blank and the final break
    // stay, unlike in the plainText of a rich load, which ends without that break.
    write(store.file(notice), "\xEF\xBB\xBF Standard\r\nZeile\n");
    EXPECT_EQ(store.load(notice, "Muster AG"), " Standard\nZeile\n");
    // The company's copy wins, in the folder its cleaned name gives; a blank one counts as missing.
    write(store.file(notice, "Muster: AG"), "Firma {Projekt}");
    EXPECT_EQ(store.load(notice, "Muster: AG"), "Firma {Projekt}");
    // A company name made of blanks stands for no company, so the standard is read.
    EXPECT_EQ(store.load(notice, "  "), " Standard\nZeile\n");
    write(store.file(notice, "Leer AG"), " \r\n\t");
    EXPECT_EQ(store.load(notice, "Leer AG"), " Standard\nZeile\n");
    // Now both the company's and the standard's file are blank, which leaves the built-in text.
    write(store.file(notice), "\n");
    EXPECT_EQ(store.load(notice, "Leer AG"), builtIn);
    // Only plain files count.
    write(store.richFile(notice, "Leer AG"), RichTemplate::fromPlain("Reich").encode().toUtf8());
    EXPECT_EQ(store.load(notice, "Leer AG"), builtIn);
}

TEST_F(TemplateStoreTest, SaveWritesCrLfThroughoutWithoutDoublingACarriageReturn)
{
    // An LF without a CR before it gets one, so mixed input comes out uniform and an existing CR
    // LF does not turn into CR CR LF. A CR standing alone is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"eins\nzwei", "eins\r\nzwei"},
        {"eins\r\nzwei\ndrei\n", "eins\r\nzwei\r\ndrei\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"allein\rCR", "allein\rCR"},
        {"", ""},
    };
    for (const auto& [text, written] : cases) {
        store.save(id, QString::fromUtf8(text), "Muster: Bau/AG");
        // The folder is spelled out instead of asked from the store, which also tests the cleaning
        // of the name: "Muster: Bau/AG" becomes "Muster Bau AG".
        EXPECT_EQ(read(ZarnPath::join(store.root(), "Muster Bau AG/honorar_angebot_einleitung.txt")), written) << text;
    }
    store.save(id, q("Grüsse\nZeile"));
    EXPECT_EQ(read(store.file(id)), "Gr\xC3\xBCsse\r\nZeile");
    EXPECT_EQ(store.load(id), q("Grüsse\nZeile"));
}

TEST_F(TemplateStoreTest, SaveRichWritesTheRichFileThenTheSamePlainText)
{
    const RichTemplate rich({{{"insert", "Sehr"}, {"attributes", {{"bold", true}}}}, {{"insert", " geehrte\nDamen\n"}}},
                            "Georgia", 11);
    store.saveRich(id, rich, "Muster: Bau/AG");
    const QString folder = ZarnPath::join(store.root(), "Muster Bau AG");
    const QString json = ZarnPath::join(folder, "honorar_angebot_einleitung.json");
    const QString txt = ZarnPath::join(folder, "honorar_angebot_einleitung.txt");
    EXPECT_EQ(read(json), rich.encode().toUtf8());
    EXPECT_TRUE(read(json).contains("\"bold\": true"));
    // The closing break of the delta is not written, so "Damen\n" ends the file as "Damen".
    // Loading still treats both files as the same text.
    EXPECT_EQ(read(txt), "Sehr geehrte\r\nDamen");
    // Not strictly greater, because two quick writes can share one timestamp.
    EXPECT_GE(QFileInfo(txt).lastModified(), QFileInfo(json).lastModified());
    // The same text in both: the formatting is what loads.
    const RichTemplate loaded = store.loadRich(id, "Muster: Bau/AG");
    EXPECT_TRUE(loaded.isFormatted());
    EXPECT_EQ(loaded.encode(), rich.encode());
    EXPECT_EQ(store.load(id, "Muster: Bau/AG"), "Sehr geehrte\nDamen");
}

TEST_F(TemplateStoreTest, CompanyVersionIsEitherFileOfTheFirm)
{
    // Fills the standard folder with both kinds of file, so the negative answers show that this
    // query does not fall back to the standard as loading does.
    store.ensureDefaults();
    store.saveRich(id, RichTemplate::fromPlain("Standard"));
    EXPECT_FALSE(store.hasCompanyVersion(id, " "));
    EXPECT_FALSE(store.hasCompanyVersion(id, "Muster AG"));
    write(store.richFile(id, "Muster AG"), RichTemplate::fromPlain("Reich").encode().toUtf8());
    EXPECT_TRUE(store.hasCompanyVersion(id, "Muster AG"));
    // The answer is per template: a file for one id says nothing about another.
    EXPECT_FALSE(store.hasCompanyVersion("honorar_angebot_schluss", "Muster AG"));
    write(store.file(id, "Andere AG"), "Text");
    EXPECT_TRUE(store.hasCompanyVersion(id, "Andere AG"));
}

TEST_F(TemplateStoreTest, ResetRemovesTheFirmsFilesOrRestoresTheBuiltInStandard)
{
    const RichTemplate bold(std::vector<ordered_json>{{{"insert", "Fett\n"}, {"attributes", {{"bold", true}}}}});
    store.saveRich(id, bold);
    store.saveRich(id, bold, "Muster AG");
    // For a company, reset deletes both files, and the next load falls back to the bold standard
    // saved above.
    store.reset(id, "Muster AG");
    EXPECT_FALSE(QFileInfo::exists(store.file(id, "Muster AG")));
    EXPECT_FALSE(QFileInfo::exists(store.richFile(id, "Muster AG")));
    EXPECT_FALSE(store.hasCompanyVersion(id, "Muster AG"));
    EXPECT_EQ(store.loadRich(id, "Muster AG").plainText(), "Fett");
    // Again, with nothing left to delete.
    EXPECT_NO_THROW(store.reset(id, "Muster AG"));

    // Without a company the rich file is deleted, but the plain one is rewritten with the built-in
    // text instead of being removed.
    store.reset(id);
    EXPECT_FALSE(QFileInfo::exists(store.richFile(id)));
    // A copy, because replace changes the string in place.
    QString builtIn = TemplateStore::byId(id).defaultText;
    EXPECT_EQ(read(store.file(id)), builtIn.replace("\n", "\r\n").toUtf8());
    const RichTemplate restored = store.loadRich(id);
    EXPECT_FALSE(restored.isFormatted());
    EXPECT_EQ(restored.plainText(), TemplateStore::byId(id).defaultText);

    // A firm whose folder name is "Standard" has the standard files as its own.
    store.reset(id, "Standard");
    // With a name given, reset deletes and restores nothing, even in the standard folder, so the
    // load below gets the built-in text.
    EXPECT_FALSE(QFileInfo::exists(store.file(id)));
    EXPECT_EQ(store.load(id), TemplateStore::byId(id).defaultText);
}

TEST_F(TemplateStoreTest, WritesFailWithAGermanMessageAndOnlyForBuiltInIds)
{
    // An id is checked before anything is written: after three refused calls not even the root
    // folder exists. An id used unchecked in a path could lead out of the folder, as the first one
    // shows.
    EXPECT_THROW(store.save("../../ausserhalb", "x"), ZarnError);
    EXPECT_THROW(store.saveRich("unbekannt", RichTemplate::fromPlain("x")), ZarnError);
    EXPECT_THROW(store.reset("unbekannt", "Muster AG"), ZarnError);
    EXPECT_FALSE(QFileInfo::exists(store.root()));

    store.save(id, "Alt");
    // From here on writes are made to fail. The hook is not tied to this store, so it is cleared
    // right after the try block, before anything else needs to write.
    ZarnPlatform::setWriteFaultForTests([](const QString&) { return true; });
    try {
        store.saveRich(id, RichTemplate::fromPlain("Neu"));
        ADD_FAILURE() << "no error";
    } catch (const ZarnError& error) {
        EXPECT_TRUE(error.message().startsWith(q("Die Vorlage „"))) << error.message().toStdString();
    }
    ZarnPlatform::setWriteFaultForTests({});
    // The failed save leaves the old text complete and no rich file behind.
    EXPECT_EQ(read(store.file(id)), "Alt");
    EXPECT_FALSE(QFileInfo::exists(store.richFile(id)));
}

TEST_F(TemplateStoreTest, AFileLargerThanAPageOfTextCountsAsUnreadable)
{
    write(store.file(id), "Standard");
    // One byte per character, so the number of characters loaded can be compared with the number
    // of bytes written. The limit itself is still accepted, and one byte more makes the file count
    // as missing.
    const QByteArray atBound(int(TemplateStore::maxFileBytes), 'a');
    write(store.file(id, "Muster AG"), atBound);
    EXPECT_EQ(store.load(id, "Muster AG").size(), atBound.size());
    write(store.file(id, "Muster AG"), atBound + "b");
    EXPECT_EQ(store.load(id, "Muster AG"), "Standard");
    // The text alone already fills the limit, so the JSON around it pushes the file over, and the
    // plain standard is used although it is older.
    write(store.richFile(id),
          RichTemplate::fromPlain(QString(int(TemplateStore::maxFileBytes), u'x')).encode().toUtf8());
    EXPECT_EQ(store.loadRich(id).plainText(), "Standard");
}

TEST(TemplateRenderTest, FillsKnownPlaceholdersAndLeavesTheRest)
{
    // The value of X is itself a placeholder and shows that inserted values are not searched
    // again: "{X}" gives "{Projekt}", not "Testbau". Blanks inside the braces are ignored, and of
    // doubled braces only the inner pair is replaced.
    const QHash<QString, QString> values{{"Projekt", "Testbau"}, {q("Gültig bis"), "30.04.2026"}, {"X", "{Projekt}"}};
    const std::vector<std::pair<QString, QString>> cases{
        {"Bau { Projekt }.", "Bau Testbau."},
        {q("{Gültig bis} {Unbekannt} {}"), "30.04.2026 {Unbekannt} {}"},
        {"{{Projekt}}", "{Testbau}"},
        {"{X}", "{Projekt}"},
        {"{" + QString(41, u'a') + "}", "{" + QString(41, u'a') + "}"},
        {"{Pro\njekt}", "{Pro\njekt}"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TemplateStore::render(text, values), expected) << text.toStdString();

    // The second placeholder is spread over two inserts. Rendering looks at each insert by itself,
    // so it stays, although the joined text reads "{Projekt}".
    const RichTemplate rich({{{"insert", "Für {Projekt}"}, {"attributes", {{"bold", true}}}},
                             {{"insert", "{Pro"}},
                             {{"insert", "jekt}\n"}}});
    const RichTemplate filled = rich.render(values);
    EXPECT_EQ(filled.plainText(), q("Für Testbau{Projekt}"));
    EXPECT_EQ(filled.delta()[0]["attributes"]["bold"], true);
    // Rendering returns a new template and leaves the source as it was, so one template can be
    // filled repeatedly with different values.
    EXPECT_EQ(rich.plainText(), q("Für {Projekt}{Projekt}"));
}

} // namespace
