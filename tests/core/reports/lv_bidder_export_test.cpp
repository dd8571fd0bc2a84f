/*
 * Checks the export of a bill of quantities to bidders from its inputs to the stored file. A
 * tender row yields the file stem and the metadata, the issues found in the rows decide which
 * buttons a dialog offers, build turns rows into bytes with a name and a message per format, and
 * write puts bytes into the project's report folder. The first tests work on plain values in
 * memory; the last one uses the database fixture because it writes to disk.
 */
#include "core/reports/lv_bidder_export.h"

#include "core/ava/lv_export_rows.h"
#include "core/ava/lv_norm.h"
#include "core/ava/onorm_export.h"
#include "core/security/safe_zip.h"
#include "support/database_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The code is a QVariant so that a test can hand in a null, as a tender without a code would have.
ZarnRow tenderRow(const QVariant& code, const QString& title, const QString& profile = QStringLiteral("DE_DIN"))
{
    return ZarnRow{{QStringLiteral("id"), QStringLiteral("t1")},
                   {QStringLiteral("tender_code"), code},
                   {QStringLiteral("title"), title},
                   {QStringLiteral("standard_profile"), profile}};
}

// Blocking and renumbering are separate flags: the first stops the export, the second says that
// new numbers would cure the issue. The third field stays unset here.
LvExportIssue issue(const QString& message, bool blocking, bool renumbering = false)
{
    return {message, blocking, std::nullopt, renumbering};
}

QStringList labels(const LvExportPrompt& prompt)
{
    QStringList list;
    for (const LvExportPrompt::Button& button : prompt.buttons)
        list << button.label;
    return list;
}

QStringList messages(const QList<LvExportIssue>& issues)
{
    QStringList list;
    for (const LvExportIssue& i : issues)
        list << i.message;
    return list;
}

TEST(LvBidderExportTest, StemIsCodeTitleAndDayMadeSafe)
{
    // One minute before midnight in local time. In a zone behind UTC a conversion would move the
    // stem to 2026-03-06, so this guards the local calendar day.
    const ZarnDateTime day = ZarnDateTime::local(2026, 3, 5, 23, 59);
    EXPECT_EQ(LvBidderExport::fileStem(tenderRow(QStringLiteral("LV01"), QStringLiteral("Rohbau Haus A")), day),
              "LV01_Rohbau_Haus_A_2026-03-05");
    // A null code is replaced by "LV", so the stem never starts with an underscore here.
    EXPECT_EQ(LvBidderExport::fileStem(tenderRow(QVariant(), QStringLiteral("Dach")), day), "LV_Dach_2026-03-05");
    // Runs of replaced characters shrink to one underscore: the colon with its blank gives one,
    // and so do the two blanks between C and D.
    EXPECT_EQ(LvBidderExport::fileStem(tenderRow(QStringLiteral("LV02"), QStringLiteral("A/B: C  D")), day),
              "LV02_A_B_C_D_2026-03-05");
}

TEST(LvBidderExportTest, MetaTakesTheTenderProjectCurrencyAndBasis)
{
    const LvBidderExport::Source source{tenderRow(QStringLiteral("LV01"), QStringLiteral("Rohbau")),
                                        QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Haus A"), 19};
    const ZarnDateTime now = ZarnDateTime::local(2026, 3, 5, 9);
    const LvExportMeta euro = LvBidderExport::meta(source, QStringLiteral("€"), now);
    // Comparing one list shows all differing fields in a single failure. The euro sign must arrive
    // as the code EUR, while CHF below passes unchanged, and the client stays empty.
    EXPECT_EQ(QStringList({euro.projectNumber, euro.projectName, euro.tenderCode, euro.tenderTitle, euro.currency,
                           euro.client, euro.normRules}),
              QStringList({"24-001", "Haus A", "LV01", "Rohbau", "EUR", "", LvNorm::DE_DIN.basisText()}));
    EXPECT_EQ(euro.date, now);
    EXPECT_EQ(LvBidderExport::meta(source, QStringLiteral("CHF"), now).currency, "CHF");
    LvBidderExport::Source neutral = source;
    // A tender without code, title or national norm: the null code must become an empty string,
    // and the neutral profile gives no basis text.
    neutral.tender = tenderRow(QVariant(), QString(), QStringLiteral("ZARNOVA"));
    const LvExportMeta empty = LvBidderExport::meta(neutral, QStringLiteral("€"), now);
    EXPECT_EQ(empty.tenderCode, "");
    EXPECT_EQ(empty.normRules, "");
}

TEST(LvBidderExportTest, CheckDialogOffersWhatTheIssuesAllow)
{
    // The three kinds that matter to the dialog: blocking but curable by renumbering, blocking and
    // not curable, and a mere hint.
    const LvExportIssue wrongNumbers = issue(QStringLiteral("3 Ordnungszahlen passen nicht"), true, true);
    const LvExportIssue repeated = issue(QStringLiteral("OZ 0010 kommt mehrfach vor."), true);
    const LvExportIssue hint = issue(QStringLiteral("Position 0010 ohne Menge oder Einheit."), false);
    // Renumbering is offered when it removes what blocks, hints notwithstanding. One blocking
    // issue it cannot cure takes the offer away and leaves only cancel. With hints alone the user
    // may go on regardless.
    const struct {
        const char* name;
        QList<LvExportIssue> issues;
        const char* title;
        QStringList buttons;
    } cases[] = {
        {"renumbering fixes it",
         {wrongNumbers, hint},
         "LV noch nicht versandbereit",
         {QStringLiteral("Abbrechen"), QStringLiteral("Neu nummerieren und weiter")}},
        {"a repeated OZ as well",
         {wrongNumbers, repeated},
         "LV noch nicht versandbereit",
         {QStringLiteral("Abbrechen")}},
        {"hints only",
         {hint},
         "Hinweise vor dem Versand",
         {QStringLiteral("Abbrechen"), QStringLiteral("Trotzdem ausgeben")}},
    };
    for (const auto& c : cases) {
        const LvExportPrompt prompt = LvBidderExport::checkPrompt(c.issues);
        EXPECT_EQ(prompt.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(labels(prompt), c.buttons) << c.name;
        EXPECT_EQ(prompt.lines.size(), c.issues.size()) << c.name;
        EXPECT_EQ(prompt.more, "") << c.name;
    }
    const LvExportPrompt mixed = LvBidderExport::checkPrompt({wrongNumbers, hint});
    // Lines keep the order of the issues, and the icon follows the blocking flag.
    EXPECT_EQ(mixed.lines[0].icon, LvExportPrompt::Icon::error);
    EXPECT_EQ(mixed.lines[1].icon, LvExportPrompt::Icon::info);
    // Button 0 is cancel, so the action under test sits at index 1. Key and answer are pinned
    // along with the label because they, not the text, tell the choices apart.
    EXPECT_EQ(mixed.buttons[1].key, "lv.check.renumber");
    EXPECT_EQ(mixed.buttons[1].answer, LvBidderExport::renumber);
    EXPECT_EQ(LvBidderExport::checkPrompt({hint}).buttons[1].key, "lv.check.go");

    // Fifteen hints exceed the limit of twelve lines: Hinweis 0 to 11 are shown and the remaining
    // three are merely counted.
    QList<LvExportIssue> fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen << issue(QStringLiteral("Hinweis %1").arg(i), false);
    const LvExportPrompt many = LvBidderExport::checkPrompt(fifteen);
    EXPECT_EQ(many.lines.size(), 12);
    EXPECT_EQ(many.lines.last().text, "Hinweis 11");
    EXPECT_EQ(many.more, "… und 3 weitere");
}

TEST(LvBidderExportTest, CrbxNoticeListsTenProblemsOrThatThereIsNoChapter)
{
    // An empty problem list does not mean success here: it stands for no chapter at all, and the
    // prompt says so in a line of its own.
    const LvExportPrompt none = LvBidderExport::crbxPrompt({});
    EXPECT_EQ(none.title, "CRBX noch nicht möglich");
    EXPECT_TRUE(none.text.startsWith(QStringLiteral("CRBX / SIA 451 braucht NPK-Kapitel")));
    ASSERT_EQ(none.lines.size(), 1);
    EXPECT_EQ(none.lines[0].text, "• Keine Kapitel gefunden.");
    EXPECT_EQ(labels(none), QStringList{QStringLiteral("OK")});
    QStringList problems;
    // The limit is ten here, against twelve in the check dialog, so 13 problems again leave 3 to
    // be counted.
    for (int i = 0; i < 13; ++i)
        problems << QStringLiteral("Problem %1").arg(i);
    const LvExportPrompt many = LvBidderExport::crbxPrompt(problems);
    EXPECT_EQ(many.lines.size(), 10);
    EXPECT_EQ(many.lines[0].text, "• Problem 0");
    EXPECT_EQ(many.more, "… und 3 weitere");
}

TEST(LvBidderExportTest, OnormCheckLeavesOutTheNormHintsExcelAndGaebShow)
{
    // The position has a quantity with four decimals and, through the insert below, a short text
    // of 70 characters, so that the Austrian norm check has something to report.
    ZarnRows rows = lvExportRows({
        {"t", "title", 0, "01", "Rohbau"},
        {"u", "subtitle", 1, "01.01", "Erdarbeiten"},
        {"a", "position", 2, "01.01.01", "", 1.2345, "m2"},
    });
    rows.last().insert(QStringLiteral("short_text"), QString(70, u'x'));
    const OzMask onorm = LvNorm::AT_OENORM.defaultMask();
    const QStringList standard = messages(LvBidderExport::standardIssues(rows, onorm, QStringLiteral("AT_OENORM")));
    const QStringList forOnorm = messages(LvBidderExport::onormIssues(rows, QStringLiteral("AT_OENORM"), "Rohbau"));
    const QStringList normHints = messages(LvNorm::AT_OENORM.problems(rows));
    // Exactly two hints are required before the loop, since an empty list would let it pass
    // without checking anything.
    ASSERT_EQ(normHints.size(), 2) << normHints.join('\n').toStdString();
    // The same hints must appear in the general check and be absent from the ÖNORM one, which
    // reports its own issues instead.
    for (const QString& hint : normHints) {
        EXPECT_TRUE(standard.contains(hint)) << hint.toStdString();
        EXPECT_FALSE(forOnorm.contains(hint)) << hint.toStdString();
    }
    // The ÖNORM plan's own issues stay.
    for (const QString& own : messages(OnormExport::check(rows, "Rohbau")))
        EXPECT_TRUE(forOnorm.contains(own)) << own.toStdString();
}

TEST(LvBidderExportTest, WritersNameTheFilesAndCrbxIsOneEntryZip)
{
    // Title 241 with position 241.312.101 has the chapter form that the CRBX step further down
    // needs; the other formats here accept it too.
    const ZarnRows rows =
        lvExportRows({{"t", "title", 0, "241", "Ortbetonbau"}, {"a", "position", 1, "241.312.101", "Beton", 2, "m3"}});
    const LvExportMeta meta = lvExportMeta();
    const QString stem = QStringLiteral("LV01_A_2026-03-05");
    const OzMask mask;
    const LvBidderExport::File excel =
        LvBidderExport::build(LvBidderExport::Format::excel, rows, mask, meta, stem, QString(), 19);
    EXPECT_EQ(excel.name, "LV01_A_2026-03-05_Bieter.xlsx");
    EXPECT_EQ(excel.message, "Excel gespeichert: ");
    // An xlsx file is a ZIP container, and those begin with the letters PK.
    EXPECT_TRUE(excel.bytes.startsWith("PK"));
    const LvBidderExport::File gaeb =
        LvBidderExport::build(LvBidderExport::Format::gaeb, rows, mask, meta, stem, QString(), 19);
    EXPECT_EQ(gaeb.name, "LV01_A_2026-03-05.X83");
    EXPECT_EQ(gaeb.message, "GAEB X83 gespeichert: ");
    const ZarnRows onormRows = lvExportRows({{"t", "title", 0, "01", "Rohbau"},
                                             {"u", "subtitle", 1, "01.01", "Erd"},
                                             {"a", "position", 2, "01.01.01", "Aushub", 2, "m3"}});
    // The company name is a single blank. It has to count as missing, so the file carries the
    // program's name instead.
    const LvBidderExport::File onorm =
        LvBidderExport::build(LvBidderExport::Format::onorm, onormRows, mask, meta, stem, QStringLiteral(" "), 20);
    EXPECT_EQ(onorm.name, "LV01_A_2026-03-05.onlv");
    EXPECT_EQ(onorm.message, "ÖNORM-LV gespeichert: ");
    EXPECT_TRUE(QString::fromUtf8(onorm.bytes).contains(QStringLiteral("<name>ZARNOVA</name>")));
    EXPECT_TRUE(QString::fromUtf8(onorm.bytes).contains(QStringLiteral("LV01_A_2026-03-05.onlv")));

    // CRBX is built from chapters that are worked out beforehand, and build takes them as its last
    // argument. Should this step report problems, the archive checks below would have no valid
    // input, hence the ASSERT.
    const auto [chapters, problems] = Sia451::chaptersFromRows(rows, {});
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    const LvBidderExport::File crbx = LvBidderExport::build(LvBidderExport::Format::crbx, rows, mask, meta, stem,
                                                            QStringLiteral("Bau AG"), 8.1, chapters);
    EXPECT_EQ(crbx.name, "LV01_A_2026-03-05.crbx");
    EXPECT_EQ(crbx.message, "CRBX gespeichert: ");
    // Decoding the bytes again proves that they form a readable archive. The entry has a fixed
    // name that does not depend on the stem.
    SafeZipArchive archive = SafeZip::decode(crbx.bytes);
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_EQ(archive.entries().front().name, "SIAFILE.e1s");
}

// TEST_F takes its suite name from the class, so this empty type gives the file test a fixture and
// a name apart from the plain tests above.
class LvBidderExportFiles : public ZarnDatabaseFixture {};

TEST_F(LvBidderExportFiles, FilesStayInTheProjectFolderAndAreReplaced)
{
    const QString first =
        LvBidderExport::write(QStringLiteral("24-001"), QStringLiteral("p1"), QStringLiteral("LV01_A.xlsx"), "eins");
    EXPECT_TRUE(first.endsWith(QStringLiteral("/Berichte/24-001/LV01_A.xlsx"))) << first.toStdString();
    // The same name gives the same path with no counter added, and the newer bytes replace the
    // older: an append would read "einszwei".
    EXPECT_EQ(
        LvBidderExport::write(QStringLiteral("24-001"), QStringLiteral("p1"), QStringLiteral("LV01_A.xlsx"), "zwei"),
        first);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "zwei");
    // No name reaches outside the folder; without a number the project id names it.
    const QString outside =
        LvBidderExport::write(QString(), QStringLiteral("p1"), QStringLiteral("../../boese.txt"), "x");
    // Slashes become underscores, so "../../boese.txt" turns into one plain file name inside the
    // folder. The expected folder is the earlier one with p1 in place of the missing project
    // number.
    EXPECT_EQ(QFileInfo(outside).absolutePath(), QFileInfo(first).absolutePath().replace("24-001", "p1"));
    EXPECT_EQ(QFileInfo(outside).fileName(), ".._.._boese.txt");
    // A bare ".." has no slash to replace and would still name the parent folder, so it needs a
    // rule of its own and becomes "_".
    EXPECT_EQ(QFileInfo(LvBidderExport::write(QString(), QStringLiteral("p1"), QStringLiteral(".."), "x")).fileName(),
              "_");
}

} // namespace
