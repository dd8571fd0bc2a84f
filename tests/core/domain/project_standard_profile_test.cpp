/*
 * Checks how a project's country decides its classification, library, exchange format and
 * currency, using tables of inputs and expected values. A code is looked up directly by
 * forCountry, free text is first turned into a code by defaultCountryCode, and currencyOf joins a
 * stored currency with the country's. The lookups end differently on unknown input: forCountry
 * falls back to LI, defaultCountryCode to AT.
 */
#include "core/domain/project_standard_profile.h"
#include "core/domain/workspace_records.h"

#include <gtest/gtest.h>

namespace {

using UnifiedCore::ProjectStandardProfile;

TEST(CountryStandardProfileTest, BuiltInProfilesByCountryCode)
{
    struct Case {
        const char* code;
        const char* country;
        const char* classification;
        const char* library;
        const char* exchange;
        const char* currency;
    };
    // Case is ignored but blanks are not: "at" is found, while " AT" with its leading blank falls
    // through to the LI profile, as do the empty code and FR.
    const Case cases[] = {
        {"AT", "AT", "OENORM_B1801", "LB", "A2063", "EUR"},
        {"at", "AT", "OENORM_B1801", "LB", "A2063", "EUR"},
        {"De", "DE", "DIN_276", "STLB_BAU", "GAEB_DA_XML_3_3", "EUR"},
        {"ch", "CH", "BKP", "NPK", "CRBX_IFA18", "CHF"},
        {"LI", "LI", "BKP", "NPK", "CRBX_IFA18", "CHF"},
        {"FL", "LI", "BKP", "NPK", "CRBX_IFA18", "CHF"},
        {"", "LI", "BKP", "NPK", "CRBX_IFA18", "CHF"},
        {"FR", "LI", "BKP", "NPK", "CRBX_IFA18", "CHF"},
        {" AT", "LI", "BKP", "NPK", "CRBX_IFA18", "CHF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ProjectStandardProfile p = ProjectStandardProfile::forCountry(QString::fromUtf8(c.code));
        EXPECT_EQ(p.countryCode(), c.country);
        EXPECT_EQ(p.classificationSystem(), c.classification);
        EXPECT_EQ(p.librarySystem(), c.library);
        EXPECT_EQ(p.exchangeFormat(), c.exchange);
        EXPECT_EQ(p.currency(), c.currency);
    }
}

TEST(CountryStandardProfileTest, CountryGuessedFromCodeNameOrFallback)
{
    struct Case {
        const char* country;
        std::optional<QString> fallback;
        const char* expected;
    };
    // The text itself is tried first, then the fallback, then AT. "Frankreich" with " de " gives
    // DE, since the fallback is trimmed and its case ignored; with "FR" neither is known and AT
    // results. A recognised text beats the fallback, as "FL" does over DE.
    const Case cases[] = {
        {"  Österreich ", std::nullopt, "AT"},
        {"oesterreich", std::nullopt, "AT"},
        {"Austria (Vorarlberg)", std::nullopt, "AT"},
        {"de", std::nullopt, "DE"},
        {"Deutschland", QStringLiteral("CH"), "DE"},
        {"Germany", std::nullopt, "DE"},
        {"Schweiz", std::nullopt, "CH"},
        {"Switzerland", std::nullopt, "CH"},
        {"Die Schweiz", QStringLiteral("LI"), "LI"}, // only a prefix names the country
        {"Fürstentum Liechtenstein", std::nullopt, "LI"},
        {"fl", std::nullopt, "LI"},
        {"FL", QStringLiteral("DE"), "LI"},
        {"Frankreich", QStringLiteral(" de "), "DE"},
        {"Frankreich", QStringLiteral("FR"), "AT"},
        {"", std::nullopt, "AT"},
        {"   ", QStringLiteral("ch"), "CH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        EXPECT_EQ(ProjectStandardProfile::defaultCountryCode(QString::fromUtf8(c.country), c.fallback), c.expected);
    }
}

TEST(ProjectStandardProfileTest, AProjectWithoutCurrencyTakesItsCountrys)
{
    // A blank currency counts as none, and a given one is trimmed and wins over the country: " CHF
    // " with DE stays CHF. With both empty the result is CHF.
    const struct {
        const char* currency;
        const char* country;
        const char* expected;
    } cases[] = {
        {"", "DE", "EUR"}, {"", "AT", "EUR"}, {" ", "de", "EUR"},   {"", "CH", "CHF"},
        {"", "LI", "CHF"}, {"", "", "CHF"},   {"EUR", "CH", "EUR"}, {" CHF ", "DE", "CHF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectStandardProfile::currencyOf(QString::fromLatin1(c.currency), QString::fromLatin1(c.country)),
                  c.expected)
            << c.currency << "/" << c.country;
    // A stored project without the key reads its country's currency too.
    EXPECT_EQ(ProjectInfo::fromJson({{"id", "p"}, {"number", "1"}, {"name", "n"}, {"countryProfile", "DE"}}).currency,
              "EUR");
    // With neither currency nor country profile stored, the result is the same CHF as for the
    // empty pair in the table.
    EXPECT_EQ(ProjectInfo::fromJson({{"id", "p"}, {"number", "1"}, {"name", "n"}}).currency, "CHF");
}

} // namespace
