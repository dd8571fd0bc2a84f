/*
 * Checks the rules behind the companies page as plain functions, without widgets or a database:
 * searching, cell texts, name suggestions, and the choice and wording for firms read from plans.
 * Inputs are built by hand and compared with exact German texts, so a changed separator or word
 * fails here. Firms are compared by a normalised key, which links the set of known firms to the
 * initial selection.
 */
#include "core/companies/companies_rules.h"

#include <gtest/gtest.h>

namespace {

// Builds a candidate with no trade or email. Unless told otherwise it was seen in one folder,
// which counts as "1 Planordner" in the subtitle.
ParticipantCandidate candidateOf(const QString& name, ParticipantRole role, QStringList folders = {QStringLiteral("a")})
{
    ParticipantCandidate candidate;
    candidate.name = name;
    candidate.role = role;
    candidate.folders = std::move(folders);
    return candidate;
}

} // namespace

TEST(CompaniesRules, SearchIsTrimmedAndCaseBlindOverTheGivenTexts)
{
    Company firm;
    firm.name = QStringLiteral("Muster Bau AG");
    // Each of the five companies holds the search term in a different field, so a field left out
    // of companyTexts fails for exactly one of them.
    const Company byName = firm;
    Company byShort;
    byShort.shortName = QStringLiteral("MUSTERBAU");
    Company byEmail;
    byEmail.email = QStringLiteral("office@muster.at");
    Company byPhone;
    byPhone.phone = QStringLiteral("+43 muster 1");
    Company byAddress;
    byAddress.address = QStringLiteral("Musterweg 3");
    for (const Company& company : {byName, byShort, byEmail, byPhone, byAddress}) {
        // The same search is run in two ways, directly on the texts and through a prepared query
        // and key; both must agree.
        EXPECT_TRUE(CompaniesRules::matches(QStringLiteral(" MUSTER "), CompaniesRules::companyTexts(company)));
        EXPECT_TRUE(CompaniesRules::keyMatches(CompaniesRules::query(QStringLiteral(" MUSTER ")),
                                               CompaniesRules::searchKey(CompaniesRules::companyTexts(company))));
    }
    // The kept key never matches across two texts.
    EXPECT_FALSE(CompaniesRules::keyMatches(
        QStringLiteral("ag mb"), CompaniesRules::searchKey({QStringLiteral("Muster Bau AG"), QStringLiteral("MB")})));
    EXPECT_FALSE(CompaniesRules::matches(QStringLiteral("bauer"), CompaniesRules::companyTexts(byName)));
    // A blank query matches everything, even an empty list of texts.
    EXPECT_TRUE(CompaniesRules::matches(QStringLiteral("   "), {}));

    // Role labels are searched, trade codes are not.
    ProjectCompany participant;
    participant.company.name = QStringLiteral("Elektro Huber GmbH");
    participant.role = ProjectCompanyRole::planner;
    participant.trade = Trade{QStringLiteral("t1"), QStringLiteral("341"), QStringLiteral("Elektro"), {}, false};
    // "planer" occurs in neither the firm nor the trade name, so the hit has to come from the
    // German label of the role.
    EXPECT_TRUE(CompaniesRules::matches(QStringLiteral("planer"), CompaniesRules::participantTexts(participant)));
    EXPECT_FALSE(CompaniesRules::matches(QStringLiteral("341"), CompaniesRules::participantTexts(participant)));
}

TEST(CompaniesRules, CellTextsAndTooltips)
{
    // The limit lies between 24 and 25 characters: the longer text is the first to want a tooltip.
    EXPECT_FALSE(CompaniesRules::wantsTooltip(QString(24, QLatin1Char('x'))));
    EXPECT_TRUE(CompaniesRules::wantsTooltip(QString(25, QLatin1Char('x'))));

    Trade trade{QStringLiteral("t1"), QStringLiteral("211"), QStringLiteral("Baumeister"), {}, false};
    EXPECT_EQ(CompaniesRules::tradeText(trade), QStringLiteral("211 · Baumeister"));
    EXPECT_EQ(CompaniesRules::origin(trade), QStringLiteral("ZARNOVA-Katalog"));
    // Without a code the separator goes too, leaving the bare name.
    trade.code.clear();
    trade.isCustom = true;
    EXPECT_EQ(CompaniesRules::tradeText(trade), QStringLiteral("Baumeister"));
    EXPECT_EQ(CompaniesRules::origin(trade), QStringLiteral("Eigenes"));
    EXPECT_EQ(CompaniesRules::tradeText(std::nullopt), QString());

    // Phone and email fall back to the firm's values separately. In the second case the
    // participant's own phone "0664 1" is joined with the firm's email. In the third no phone
    // exists at all, so the email stands without a separator.
    struct Case {
        QString ownPhone, ownEmail, firmPhone, firmEmail, expected;
    };
    const Case cases[] = {
        {{}, {}, QStringLiteral("01 234"), QStringLiteral("a@firma.at"), QStringLiteral("01 234 · a@firma.at")},
        {QStringLiteral("0664 1"),
         {},
         QStringLiteral("01 234"),
         QStringLiteral("a@firma.at"),
         QStringLiteral("0664 1 · a@firma.at")},
        {{}, QStringLiteral("b@bau.at"), {}, QStringLiteral("a@firma.at"), QStringLiteral("b@bau.at")},
        {{}, {}, {}, {}, QString()},
    };
    for (const Case& c : cases) {
        ProjectCompany participant;
        participant.contactPhone = c.ownPhone;
        participant.contactEmail = c.ownEmail;
        participant.company.phone = c.firmPhone;
        participant.company.email = c.firmEmail;
        EXPECT_EQ(CompaniesRules::contactText(participant), c.expected);
    }
}

TEST(CompaniesRules, AddSuggestionsAreContainedInLoadedOrderAndAtMostTwelve)
{
    QStringList names;
    // Zero-padded numbers give "Bau 00 GmbH" to "Bau 14 GmbH", fifteen matches for a limit of
    // twelve.
    for (int i = 0; i < 15; ++i)
        names.append(QStringLiteral("Bau %1 GmbH").arg(i, 2, 10, QLatin1Char('0')));
    // Placed first, so the search must skip a name that does not match before it starts to
    // collect.
    names.prepend(QStringLiteral("Zimmerei Ober"));
    const QStringList found = CompaniesRules::addSuggestions(names, QStringLiteral(" bAU "));
    // Twelve of the fifteen are kept in list order, which makes "Bau 11 GmbH" the last.
    ASSERT_EQ(found.size(), 12);
    EXPECT_EQ(found.first(), QStringLiteral("Bau 00 GmbH"));
    EXPECT_EQ(found.last(), QStringLiteral("Bau 11 GmbH"));
    // Contained, not only at the start; the name equal to the input stays.
    EXPECT_EQ(CompaniesRules::addSuggestions(names, QStringLiteral("ober")),
              QStringList{QStringLiteral("Zimmerei Ober")});
    EXPECT_EQ(CompaniesRules::addSuggestions(names, QStringLiteral("Zimmerei Ober")),
              QStringList{QStringLiteral("Zimmerei Ober")});
    // Blank input suggests nothing, unlike the table search, where it matches every row.
    EXPECT_TRUE(CompaniesRules::addSuggestions(names, QStringLiteral("  ")).isEmpty());
}

TEST(CompaniesRules, FirmsFromPlansStartTickedExceptKnownOnesAndLaterClients)
{
    // The order matters: of the two clients the first one is preselected and the later one is left
    // unticked.
    const QList<ParticipantCandidate> candidates{
        candidateOf(QStringLiteral("Wohnbau Linde AG"), ParticipantRole::client, {"a", "b"}),
        candidateOf(QStringLiteral("Berger Immobilien AG"), ParticipantRole::client),
        candidateOf(QStringLiteral("Statik Huber GmbH"), ParticipantRole::planner),
        candidateOf(QStringLiteral("Muster Bau GmbH"), ParticipantRole::contractor),
    };
    ProjectCompany known;
    // Differs from the candidate in case and hyphen, yet both yield the same key, so the firm
    // counts as known.
    known.company.name = QStringLiteral("MUSTER-Bau GmbH");
    const QSet<QString> existing = CompaniesRules::existingKeys({known});
    const QSet<QString> selection = CompaniesRules::initialSelection(candidates, existing);
    // Two remain: Berger drops out as the second client, Muster Bau as already known.
    EXPECT_EQ(selection, QSet<QString>({QStringLiteral("wohnbaulindeag"), QStringLiteral("statikhubergmbh")}));

    // A copy, since the list is const; it is given every field the subtitle can show.
    ParticipantCandidate firm = candidates[3];
    firm.tradeCode = QStringLiteral("211");
    firm.trade = QStringLiteral("Baumeister");
    firm.email = QStringLiteral("office@muster.at");
    EXPECT_EQ(CompaniesRules::candidateSubtitle(firm, true),
              QStringLiteral("211 Baumeister · office@muster.at · 1 Planordner · schon im Projekt"));
    // Without trade and email the subtitle shrinks to the folder count, with no stray separators;
    // this candidate was seen in folders a and b.
    EXPECT_EQ(CompaniesRules::candidateSubtitle(candidates[0], false), QStringLiteral("2 Planordner"));
    EXPECT_EQ(CompaniesRules::candidateTrade(firm), QStringLiteral("211 Baumeister"));

    EXPECT_EQ(CompaniesRules::appliedNotice(3, QStringLiteral("Wohnbau Linde AG")),
              QStringLiteral("3 Firmen aus den Planköpfen übernommen · Bauherr: Wohnbau Linde AG."));
    // With no client name the part after the separator is dropped and the sentence closes
    // directly.
    EXPECT_EQ(CompaniesRules::appliedNotice(1, {}), QStringLiteral("1 Firmen aus den Planköpfen übernommen."));
    // While the total is still 0 the text speaks of searching; once it is known, progress is shown
    // as done and total.
    EXPECT_EQ(CompaniesRules::progressText(0, 0), QStringLiteral("Pläne werden gesucht …"));
    EXPECT_EQ(CompaniesRules::progressText(2, 6), QStringLiteral("2 von 6 Plänen (bis zu 3 je Planordner)"));
}
