/*
 * Checks the rules behind the list of bills of quantities and behind reading one in from a file.
 * The first two tests cover labels, tones, profiles and tile figures; the rest follow an import
 * from the confirmation texts, through the norm check, to the title and description of a new
 * tender. Rows and import results are built in memory by small helpers, except in the SIA 451
 * test, which runs the real parser on a generated file. The expected German texts are compared
 * word for word, so changed wording in the rules has to be changed here too.
 */
#include "core/ava/ava_lv_import.h"
#include "core/ava/ava_page_rules.h"

#include "sia451_records.h"

#include <gtest/gtest.h>

namespace {

// A missing total is stored as an invalid QVariant under an existing key, so the sum meets an
// empty value rather than an absent column.
ZarnRow tender(const QString& status, std::optional<double> total)
{
    ZarnRow row;
    row.insert(QStringLiteral("status"), status);
    row.insert(QStringLiteral("calculation_total"), total ? QVariant(*total) : QVariant());
    return row;
}

AvaImportNode importedNode(const QString& type)
{
    AvaImportNode node;
    node.node_type = type;
    return node;
}

// Holds three positions and two headings in mixed order, so counts must go by node type and not by
// place. Severities repeat every four findings: gaebResult(8) holds two of each, gaebResult(1) a
// single warning, gaebResult(0) none.
AvaImportResult gaebResult(int findings)
{
    AvaImportResult result;
    result.formatLabel = QStringLiteral("GAEB DA XML");
    result.standardProfileCode = QStringLiteral("DE_DIN");
    result.nodes = {importedNode("title"), importedNode("position"), importedNode("subtitle"), importedNode("position"),
                    importedNode("position")};
    const QStringList severities = {"warning", "error", "info", "hint"};
    for (int i = 0; i < findings; ++i)
        result.diagnostics.append(
            {severities[i % 4], QStringLiteral("C%1").arg(i), QStringLiteral("Befund %1").arg(i)});
    return result;
}

} // namespace

TEST(AvaLvListRules, StatusLabelsTonesAndProfilesByCountry)
{
    using AvaPageRules::TenderTone;
    // An empty status reads as a draft. An unknown one such as "on_hold" is shown as its own text
    // in the neutral tone, so a new status stays visible without a label.
    const QList<std::tuple<QString, QString, TenderTone>> statuses = {
        {"", "Entwurf", TenderTone::neutral},
        {"draft", "Entwurf", TenderTone::neutral},
        {"published", "In Ausschreibung", TenderTone::info},
        {"awarded", "Vergeben", TenderTone::success},
        {"contracted", "Beauftragt", TenderTone::success},
        {"cancelled", "Aufgehoben", TenderTone::critical},
        {"on_hold", "on_hold", TenderTone::neutral},
    };
    for (const auto& [status, label, tone] : statuses) {
        EXPECT_EQ(AvaPageRules::tenderStatusLabel(status), label) << status.toStdString();
        EXPECT_EQ(AvaPageRules::tenderTone(status), tone) << status.toStdString();
    }
    // Country codes match in any case. An unknown, empty or absent country ends at the neutral
    // profile ZARNOVA.
    const QList<std::pair<std::optional<QString>, QString>> countries = {
        {"AT", "AT_OENORM"}, {"de", "DE_DIN"}, {"Ch", "CH_SIA"},          {"LI", "LI_SIA"},
        {"FR", "ZARNOVA"},   {"", "ZARNOVA"},  {std::nullopt, "ZARNOVA"},
    };
    for (const auto& [country, profile] : countries)
        EXPECT_EQ(AvaPageRules::avaProfileForCountry(country), profile) << country.value_or("none").toStdString();
}

TEST(AvaLvListRules, TheTilesAddEveryTotalAndCountPublishedAndAwardedLvs)
{
    const AvaPageRules::LvListFigures none = AvaPageRules::lvListFigures({});
    EXPECT_EQ(none.count, 0);
    // Both sides go through the same formatter, so the check holds whatever currency is set.
    EXPECT_EQ(AvaPageRules::money(none.calculationTotal), AvaPageRules::money(0.0));
    // The cancelled tender and the one without a status count towards the sum: 0.1 + 0.2 + 100 + 1
    // = 101.3. The contracted row has no total and adds nothing, yet it still raises the count to
    // 5.
    const AvaPageRules::LvListFigures figures =
        AvaPageRules::lvListFigures({tender("published", 0.1), tender("awarded", 0.2),
                                     tender("contracted", std::nullopt), tender("", 100.0), tender("cancelled", 1.0)});
    EXPECT_EQ(figures.count, 5);
    EXPECT_DOUBLE_EQ(figures.calculationTotal, 101.3);
    EXPECT_EQ(figures.published, 1);
    // The contracted tender counts as awarded too, so the two rows "awarded" and "contracted" give
    // 2.
    EXPECT_EQ(figures.awarded, 2);
}

TEST(AvaLvImportRules, TheConfirmationShowsCountsNormCheckAndTheFirstSixFindings)
{
    // Eight findings are two more than the confirmation lists, which makes the cut after six
    // visible.
    AvaImportResult result = gaebResult(8);
    result.note = QStringLiteral("Preise sind enthalten.");
    const AvaLvImportSummary newLv = AvaLvImport::summary(QStringLiteral("rohbau.x83"), result, LvNorm::DE_DIN, false);
    EXPECT_EQ(newLv.title, "GAEB DA XML einlesen");
    EXPECT_EQ(newLv.fileLine, "Datei: rohbau.x83");
    EXPECT_EQ(newLv.countsLine, "3 Positionen · 2 Gliederungszeilen erkannt.");
    EXPECT_EQ(newLv.normLine, "Normenkreis: Deutschland · DIN / VOB");
    EXPECT_TRUE(newLv.replaceWarning.isEmpty());
    // The worst severity decides: one error outweighs the warnings. A lone warning gives
    // "Warnungen" and no finding gives "OK", as the calls below show.
    EXPECT_EQ(newLv.checkLine, "Prüfung: Fehler");
    // The fourth severity, "hint", gets the same sign as "info". Finding 4 starts the cycle again
    // with a warning.
    EXPECT_EQ(newLv.diagnostics,
              QStringList({"⚠ Befund 0", "✕ Befund 1", "ℹ Befund 2", "ℹ Befund 3", "⚠ Befund 4", "✕ Befund 5"}));
    EXPECT_EQ(newLv.note, "Preise sind enthalten.");
    // The stored findings are not cut to six; all eight are kept.
    EXPECT_EQ(AvaLvImport::diagnosticsJson(result).size(), 8u);

    // The last argument says that the file goes into an existing tender. It adds the suffix to the
    // norm line and fills the warning about replaced rows, which stays empty for a new one.
    const AvaLvImportSummary into =
        AvaLvImport::summary(QStringLiteral("rohbau.x83"), gaebResult(1), LvNorm::DE_DIN, true);
    EXPECT_EQ(into.normLine, "Normenkreis: Deutschland · DIN / VOB – das LV wird ersetzt");
    EXPECT_EQ(into.replaceWarning, "Achtung: Die vorhandenen Zeilen dieses LV werden durch den Dateiinhalt ersetzt.");
    EXPECT_EQ(into.checkLine, "Prüfung: Warnungen");
    EXPECT_EQ(AvaLvImport::summary({}, gaebResult(0), LvNorm::DE_DIN, false).checkLine, "Prüfung: OK");
    EXPECT_EQ(AvaLvImport::storedSnack(result), "GAEB DA XML: 3 Positionen erfolgreich eingelesen.");
}

// A conflict needs two things at once: norms of different families and at least one position among
// the existing rows. Headings alone count as empty, and a neutral target takes a file of either
// kind used here.
TEST(AvaLvImportRules, AFileOfAnotherFamilyGoesOnlyIntoAnEmptyOrNeutralLv)
{
    AvaImportResult onorm = gaebResult(0);
    onorm.formatLabel = QStringLiteral("ÖNORM A 2063");
    ZarnRow position;
    position.insert(QStringLiteral("node_type"), QStringLiteral("position"));
    ZarnRow heading;
    heading.insert(QStringLiteral("node_type"), QStringLiteral("title"));
    const std::optional<QString> conflict =
        AvaLvImport::normConflict(onorm, LvNorm::AT_OENORM, LvNorm::DE_DIN, {heading, position});
    // Stops the test here if there is no conflict, because the next line dereferences the
    // optional.
    ASSERT_TRUE(conflict.has_value());
    EXPECT_EQ(*conflict, "Die Datei ist ÖNORM A 2063 (Österreich · ÖNORM), dieses LV gehört zu Deutschland · DIN / "
                         "VOB.\n\nNormenkreise werden nicht vermischt. Lies die Datei als neues LV ein (AVA → "
                         "Leistungsverzeichnisse → Einlesen).");
    EXPECT_FALSE(AvaLvImport::normConflict(onorm, LvNorm::AT_OENORM, LvNorm::DE_DIN, {heading}));
    EXPECT_FALSE(AvaLvImport::normConflict(onorm, LvNorm::AT_OENORM, LvNorm::NEUTRAL, {position}));
    EXPECT_FALSE(AvaLvImport::normConflict(onorm, LvNorm::AT_OENORM, LvNorm::AT_OENORM, {position}));
    // Switzerland and Liechtenstein are one family.
    EXPECT_FALSE(AvaLvImport::normConflict(onorm, LvNorm::LI_SIA, LvNorm::CH_SIA, {position}));
}

TEST(AvaLvImportRules, ASia451FileFollowsTheProjectsCountryAndTheTitleFallsBackToTheFileName)
{
    // A file with one chapter and one position is enough for the parser to recognise SIA 451. The
    // format does not settle the country, so the project's country chooses between LI_SIA and
    // CH_SIA, with Switzerland used when none is given.
    const QString file = siaFile(
        {siaChapterRecord("241", "19", "Ortbetonbau"), siaPositionRecord("241", "312101", "2", {{92, "Schalung"}})},
        QStringLiteral("LV Rohbau"));
    const AvaImportResult sia = AvaImportService::parse(file.toUtf8(), QStringLiteral("rohbau.01s"));
    EXPECT_EQ(AvaLvImport::importNorm(sia, QStringLiteral("LI")), LvNorm::LI_SIA);
    EXPECT_EQ(AvaLvImport::importNorm(sia, QStringLiteral("li")), LvNorm::LI_SIA);
    EXPECT_EQ(AvaLvImport::importNorm(sia, std::nullopt), LvNorm::CH_SIA);
    EXPECT_EQ(AvaLvImport::newTenderDescription(sia, QStringLiteral("rohbau.01s")),
              "Import SIA 451 · rohbau.01s\n" + sia.details);
    // Guards the check above, which would also hold with empty details and then prove nothing
    // about the second line.
    EXPECT_FALSE(sia.details.isEmpty());
    // A title of blanks counts as no title, so the file name takes its place. This result has no
    // details set, and its description therefore ends after the file name without a line break.
    AvaImportResult untitled = gaebResult(0);
    untitled.title = QStringLiteral("  ");
    EXPECT_EQ(AvaLvImport::newTenderTitle(untitled, QStringLiteral("a.x83")), "a.x83");
    EXPECT_EQ(AvaLvImport::newTenderDescription(untitled, QStringLiteral("a.x83")), "Import GAEB DA XML · a.x83");
    // Only the count and both ends are fixed; a changed order in between would go unnoticed.
    EXPECT_EQ(AvaLvImport::fileExtensions().size(), 21);
    EXPECT_EQ(AvaLvImport::fileExtensions().first(), "onlv");
    EXPECT_EQ(AvaLvImport::fileExtensions().last(), "dta");
}
