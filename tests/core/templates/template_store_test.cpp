#include "core/templates/rich_template.h"
#include "core/templates/template_store.h"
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

void write(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush();
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TemplateStoreTest : public ::testing::Test {
protected:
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
    const QStringList files = QDir(store.folder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files,
              (QStringList{"honorar_angebot_einleitung.txt", "honorar_angebot_schluss.txt", "honorar_rechnung_text.txt",
                           "mitteilung_schadensumlage.txt", "zahlungsbedingungen.txt"}));
    const QByteArray schluss = read(store.file("honorar_angebot_schluss"));
    EXPECT_TRUE(schluss.contains("Zusammenarbeit.\n\nFreundliche Gr\xC3\xBCsse\n{Absender}\n{Firma}"));
    EXPECT_FALSE(schluss.contains('\r'));

    write(store.file(id), "Eigener Text");
    store.ensureDefaults();
    EXPECT_EQ(read(store.file(id)), "Eigener Text");
}

TEST_F(TemplateStoreTest, RichLoadGoesCompanyStandardBuiltIn)
{
    EXPECT_EQ(store.loadRich(id).plainText(), TemplateStore::byId(id).defaultText);
    write(store.file(id), "\xEF\xBB\xBFStandardtext\r\nzweite Zeile");
    EXPECT_EQ(store.loadRich(id, "Muster AG").plainText(), "Standardtext\nzweite Zeile");
    // A company's plain text wins over the standard's, in the default font.
    write(store.richFile(id), RichTemplate::fromPlain("Standard reich", "Georgia", 12).encode().toUtf8());
    write(store.file(id, "Muster: AG"), "Firmentext");
    const RichTemplate company = store.loadRich(id, "Muster: AG");
    EXPECT_EQ(company.plainText(), "Firmentext");
    EXPECT_EQ(company.font(), "Inter");
    // A blank company file counts as missing; bytes that are not UTF-8 too.
    write(store.file(id, "Leer AG"), "  \n ");
    EXPECT_EQ(store.loadRich(id, "Leer AG").plainText(), "Standard reich");
    write(store.file(id, "Ansi AG"), "Gr\xFC\xDF"
                                     "e");
    EXPECT_EQ(store.loadRich(id, "Ansi AG").plainText(), "Standard reich");
    EXPECT_THROW(TemplateStore::byId("unbekannt"), std::exception);
}

TEST_F(TemplateStoreTest, ANewerPlainFileWithAnotherTextWinsInTheRichFont)
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
    const RichTemplate rich({{{"insert", "Fett"}, {"attributes", {{"bold", true}}}}, {{"insert", " Text\n"}}},
                            "Georgia", 12);
    write(store.richFile(id), rich.encode().toUtf8(), base);
    write(store.file(id), "Fett Text", base.addSecs(50));
    // The same text: the rich template stays.
    EXPECT_TRUE(store.loadRich(id).isFormatted());
    EXPECT_EQ(store.loadRich(id).delta().size(), 2u);
    write(store.file(id), "Im Editor geändert", base.addSecs(50));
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

    write(store.file(notice), "\xEF\xBB\xBF Standard\r\nZeile\n");
    EXPECT_EQ(store.load(notice, "Muster AG"), " Standard\nZeile\n");
    // The company's copy wins, in the folder its cleaned name gives; a blank one counts as missing.
    write(store.file(notice, "Muster: AG"), "Firma {Projekt}");
    EXPECT_EQ(store.load(notice, "Muster: AG"), "Firma {Projekt}");
    EXPECT_EQ(store.load(notice, "  "), " Standard\nZeile\n");
    write(store.file(notice, "Leer AG"), " \r\n\t");
    EXPECT_EQ(store.load(notice, "Leer AG"), " Standard\nZeile\n");
    write(store.file(notice), "\n");
    EXPECT_EQ(store.load(notice, "Leer AG"), builtIn);
    // Only plain files count.
    write(store.richFile(notice, "Leer AG"), RichTemplate::fromPlain("Reich").encode().toUtf8());
    EXPECT_EQ(store.load(notice, "Leer AG"), builtIn);
}

TEST(TemplateRenderTest, FillsKnownPlaceholdersAndLeavesTheRest)
{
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

    const RichTemplate rich({{{"insert", "Für {Projekt}"}, {"attributes", {{"bold", true}}}},
                             {{"insert", "{Pro"}},
                             {{"insert", "jekt}\n"}}});
    const RichTemplate filled = rich.render(values);
    EXPECT_EQ(filled.plainText(), q("Für Testbau{Projekt}"));
    EXPECT_EQ(filled.delta()[0]["attributes"]["bold"], true);
    EXPECT_EQ(rich.plainText(), q("Für {Projekt}{Projekt}"));
}

} // namespace
