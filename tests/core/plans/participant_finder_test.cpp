/*
 * Checks how the firms and public bodies of a project are found in the texts of its plan folders.
 * Single lines are first reduced to a label and a name. Names that occur in enough texts of a
 * folder become candidates, spellings of the same body are merged across folders, and each
 * candidate gets a role and, where it applies, an e-mail address and the trade from the folder's
 * name. The order of the result is part of what is checked.
 */
#include "core/plans/participant_finder.h"

#include <gtest/gtest.h>

namespace {

// Joins with carriage return and line feed, so a finder that split at the line feed alone would
// leave a stray character at the end of names.
QString text(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QList<ParticipantCandidate> find(const QList<PlanFolderText>& folders)
{
    return ParticipantFinder::find(folders);
}

QStringList names(const QList<ParticipantCandidate>& candidates)
{
    QStringList list;
    for (const ParticipantCandidate& candidate : candidates)
        list.append(candidate.name);
    return list;
}

} // namespace

TEST(ParticipantFinder, LineCandidates)
{
    struct Case {
        const char* line;
        std::optional<ParticipantLine> expected;
    };
    // An empty label means the line had none in front of the name. That differs from nullopt,
    // where the line offers no candidate at all.
    const auto found = [](const char* label, const char* name) {
        return std::optional<ParticipantLine>(ParticipantLine{QString::fromUtf8(label), QString::fromUtf8(name)});
    };
    // A name ends at its legal form, so "& Co KG", an address or a phone number behind it is cut
    // off. An e-mail or web address, a slash, quotation marks or a number inside the name rules
    // out the whole line. A label alone, or a name with neither legal form nor public body, is no
    // candidate either.
    const Case cases[] = {
        {"Statik: Muster Ingenieure GmbH", found("Statik", "Muster Ingenieure GmbH")},
        {"Bauherr: Gemeinde Musterdorf", found("Bauherr", "Gemeinde Musterdorf")},
        {"Gemeinde Musterdorf", found("", "Gemeinde Musterdorf")},
        {"Muster Bau GmbH & Co KG", found("", "Muster Bau GmbH")},
        {"Holzbau Muster AG, 6900 Bregenz", found("", "Holzbau Muster AG")},
        {"Bauherr", std::nullopt},
        {"Muster Architekten", std::nullopt},
        {"Muster Bau GmbH, Tel. 0123 456", found("", "Muster Bau GmbH")},
        {"Muster Bau GmbH, info@muster-bau.at", std::nullopt},
        // Blank runs collapse; a leading postcode with its place and "gem." go.
        {"  Ausführung:   6850 Dornbirn   gem. Muster   Holz  AG ", found("Ausführung", "Muster Holz AG")},
        {"Maßstab 1 / 100 Muster GmbH", std::nullopt},
        {"www.muster-bau.at Muster GmbH", std::nullopt},
        {"Plan \"Muster GmbH\"", std::nullopt},
        {"Planer: Büro A/B GmbH", std::nullopt},
        {"Muster 12 Bau GmbH", std::nullopt},
        {"Eins Zwei Drei Vier Fünf Sechs Sieben GmbH", std::nullopt},
        // Neither a legal form nor a public body.
        {"Muster Holzbau", std::nullopt},
        {"Amt für Raumplanung und Baurecht", found("", "Amt für Raumplanung und Baurecht")},
        {"Hochbauamt Kreis 3", std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the tested line to a failure message, which would otherwise not tell the cases
        // apart.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParticipantFinder::lineCandidate(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(ParticipantFinder, TradesAndKeys)
{
    using Trade = std::pair<QString, QString>;
    // The trade comes from the part of the path that starts with a three-digit code, wherever it
    // stands and with either slash. A dotted extension as in "301.12" belongs to the code, and a
    // dash between code and name is dropped. "21 Rohbau" has only two digits and gives an empty
    // pair.
    EXPECT_EQ(ParticipantFinder::tradeOf(QStringLiteral("211 Baumeister Hochbau")),
              Trade(QStringLiteral("211"), QStringLiteral("Baumeister Hochbau")));
    EXPECT_EQ(ParticipantFinder::tradeOf(QStringLiteral("Pläne\\091 - Architekt/Grundrisse")),
              Trade(QStringLiteral("091"), QStringLiteral("Architekt")));
    EXPECT_EQ(ParticipantFinder::tradeOf(QStringLiteral("Pläne/ 301.12 – Elektro ")),
              Trade(QStringLiteral("301.12"), QStringLiteral("Elektro")));
    EXPECT_EQ(ParticipantFinder::tradeOf(QStringLiteral("Pläne/21 Rohbau/Ausführung")), Trade());

    // Folding turns ü into u and ß into ss, and drops blanks and punctuation.
    EXPECT_EQ(ParticipantFinder::fold(QStringLiteral("Müller-Straße Öl & Äste 12")),
              QStringLiteral("mullerstrasseolaste12"));
    // The word key ignores order, case and punctuation but keeps word borders, so "MusterBau" and
    // "Muster Bau" stay different.
    EXPECT_EQ(ParticipantFinder::wordKey(QStringLiteral("Muster Bau GmbH")),
              ParticipantFinder::wordKey(QStringLiteral("  GMBH, bau  MUSTER")));
    EXPECT_NE(ParticipantFinder::wordKey(QStringLiteral("MusterBau GmbH")),
              ParticipantFinder::wordKey(QStringLiteral("Muster Bau GmbH")));
}

TEST(ParticipantFinder, ThresholdPerFolder)
{
    const QString statik = QStringLiteral("Statik: Muster Ingenieure GmbH");
    const QString other = QStringLiteral("Plan Erdgeschoss");
    // All three texts contain the line, one of them twice, and one candidate comes out of the
    // folder.
    const QList<ParticipantCandidate> three =
        find({{QStringLiteral("Statik"), {text({statik, other}), text({other, statik, statik}), text({statik})}}});
    ASSERT_EQ(three.size(), 1);
    EXPECT_EQ(three[0].name, QStringLiteral("Muster Ingenieure GmbH"));
    EXPECT_EQ(three[0].role, ParticipantRole::planner);
    EXPECT_EQ(three[0].folders, QStringList{QStringLiteral("Statik")});
    // Counted once per text, however often a text repeats it.
    EXPECT_EQ(three[0].nameCounts, (QList<std::pair<QString, int>>{{QStringLiteral("Muster Ingenieure GmbH"), 1}}));

    // The line stands twice in one text but is missing in the other two, and one text of three is
    // too few. In a folder with a single text, as in the next check, that one is enough.
    EXPECT_TRUE(find({{QStringLiteral("Statik"), {text({statik, statik}), text({other}), text({other})}}}).isEmpty());
    EXPECT_EQ(find({{QStringLiteral("Statik"), {text({statik})}}}).size(), 1);
}

TEST(ParticipantFinder, RolesEmailsTradesAndOrder)
{
    // The last folder's text names no firm, so "ARGE Muster-Bau" must come from the folder's name.
    // The first folder shows that a label decides the role: "Bauherr:" makes the municipality a
    // client although it stands in a contractor's folder.
    const QList<ParticipantCandidate> found = find({
        {QStringLiteral("211 Baumeister Hochbau"),
         {text({"Muster Bau GmbH", "Office@Muster-Bau.AT", "Bauherr: Gemeinde Musterdorf"})}},
        {QStringLiteral("Pläne/050 Behörde"), {text({"Gemeinde Beispielstadt"})}},
        {QStringLiteral("091 Architekt"), {text({"Muster Architektur ZT GmbH", "Haustechnik Muster AG"})}},
        {QStringLiteral("Pläne/300 ARGE Muster-Bau"), {text({"Plan 1"})}},
    });
    // The order is client, authority, planners, contractors, whatever the order of the folders.
    ASSERT_EQ(names(found), (QStringList{"Gemeinde Musterdorf", "Gemeinde Beispielstadt", "Muster Architektur ZT GmbH",
                                         "Haustechnik Muster AG", "Muster Bau GmbH", "ARGE Muster-Bau"}));
    EXPECT_EQ(found[0].role, ParticipantRole::client);
    EXPECT_EQ(found[0].tradeCode, QString());
    EXPECT_EQ(found[1].role, ParticipantRole::authority);
    // The architect keeps no trade; other planners and contractors take the folder's.
    EXPECT_EQ(found[2].role, ParticipantRole::planner);
    EXPECT_EQ(found[2].tradeCode, QString());
    EXPECT_EQ(found[3].role, ParticipantRole::planner);
    EXPECT_EQ(found[3].tradeCode, QStringLiteral("091"));
    EXPECT_EQ(found[4].role, ParticipantRole::contractor);
    // The address stands on the line below the firm and is stored in lower case.
    EXPECT_EQ(found[4].email, QStringLiteral("office@muster-bau.at"));
    EXPECT_EQ(found[4].tradeCode, QStringLiteral("211"));
    EXPECT_EQ(found[4].trade, QStringLiteral("Baumeister Hochbau"));
    EXPECT_EQ(found[5].role, ParticipantRole::contractor);
    EXPECT_EQ(found[5].tradeCode, QStringLiteral("300"));
    EXPECT_EQ(found[5].trade, QStringLiteral("ARGE Muster-Bau"));
    EXPECT_EQ(found[5].email, QString());
    EXPECT_EQ(ParticipantFinder::roleLabel(found[5].role), QStringLiteral("Ausführende Firma"));

    // Without the label the same body is an authority.
    const QList<ParticipantCandidate> unlabelled = find({{QStringLiteral("Pläne"), {text({"Gemeinde Musterdorf"})}}});
    ASSERT_EQ(unlabelled.size(), 1);
    EXPECT_EQ(unlabelled[0].role, ParticipantRole::authority);
}

TEST(ParticipantFinder, MergesVariantsAcrossFolders)
{
    // The firm differs only in capitals between the folders. The two "Hochbauten" names differ
    // more but share "Stabsstelle" and "Hochbauten", which is enough to merge them; "Stabsstelle
    // Bau West" shares just one of these words and stays apart.
    const QList<ParticipantCandidate> found = find({
        {QStringLiteral("211 Baumeister"), {text({"MUSTER BAU GMBH"})}},
        {QStringLiteral("212 Zimmerer"), {text({"Muster Bau GmbH", "Stabsstelle für Hochbauten Land"})}},
        {QStringLiteral("213 Dach"),
         {text({"MUSTER BAU GMBH", "Hochbauamt Stabsstelle Hochbauten"}),
          text({"Hochbauamt Stabsstelle Hochbauten", "MUSTER BAU GMBH"})}},
        // One significant word in common is not enough.
        {QStringLiteral("214 Fenster"), {text({"Bauherrschaft Muster Fenster AG", "Stabsstelle Bau West"})}},
    });
    // Role ranks before the number of folders: the contractor occurs in three folders and still
    // comes last.
    ASSERT_EQ(names(found), (QStringList{"Stabsstelle für Hochbauten Land", "Bauherrschaft Muster Fenster AG",
                                         "Stabsstelle Bau West", "Muster Bau GmbH"}));
    // The client found in two folders comes first.
    EXPECT_EQ(found[0].folders, (QStringList{"212 Zimmerer", "213 Dach"}));
    // No label stands in front of this name, so its role does not depend on one.
    EXPECT_EQ(found[1].role, ParticipantRole::client);
    // Each folder adds 1 for a spelling. "213 Dach" has the Hochbauamt spelling in both texts and
    // still counts once.
    EXPECT_EQ(found[0].nameCounts,
              (QList<std::pair<QString, int>>{{QStringLiteral("Stabsstelle für Hochbauten Land"), 1},
                                              {QStringLiteral("Hochbauamt Stabsstelle Hochbauten"), 1}}));
    const ParticipantCandidate& firm = found[3];
    EXPECT_EQ(firm.folders, (QStringList{"211 Baumeister", "212 Zimmerer", "213 Dach"}));
    // Three folders with different codes contain the firm, and it keeps the trade of the first.
    EXPECT_EQ(firm.tradeCode, QStringLiteral("211"));
    // Capitals written more often still lose to the one other spelling.
    EXPECT_EQ(firm.nameCounts, (QList<std::pair<QString, int>>{{QStringLiteral("MUSTER BAU GMBH"), 2},
                                                               {QStringLiteral("Muster Bau GmbH"), 1}}));
}
