/*
 * Checks the state behind the fee editor: it holds the typed texts, turns them into parameters and
 * phases, and produces the display lines and the agreement to save. A state starts from forNew or
 * forAgreement, both given a fixed moment so that the proposed validity date is predictable.
 * Numeric fields are addressed by key through setText, while title, client, days and VAT are plain
 * text members that are read when totals or the save need them. The figures come from the state's
 * result, so changes to a text, a phase or the method show up in the next call.
 */
#include "core/fees/fee_editor_state.h"

#include <gtest/gtest.h>

namespace {

// Start of the validity period in these tests; thirty days later is 4 April 2026, the date
// expected further down.
const ZarnDateTime march5 = ZarnDateTime::local(2026, 3, 5, 10, 30);

// Keeps the order of the phases, so comparing the result also checks the order in the list.
QStringList selectedCodes(const QList<FeePhase>& phases)
{
    QStringList codes;
    for (const FeePhase& phase : phases)
        if (phase.selected)
            codes << phase.code;
    return codes;
}

// Contact and company email are separate arguments because the editor prefers one over the other.
// What is left out stays empty.
ProjectCompany participant(const QString& name, ProjectCompanyRole role, const QString& address = {},
                           const QString& contactEmail = {}, const QString& companyEmail = {},
                           const QString& country = {})
{
    ProjectCompany p;
    p.company.name = name;
    p.company.address = address;
    p.company.email = companyEmail;
    p.company.countryCode = country;
    p.contactEmail = contactEmail;
    p.role = role;
    return p;
}

// Prepares a state for the cost-based method from typed texts. It uses EXPECT_TRUE because the
// ASSERT macros return without a value and so do not compile in a function that returns a state.
FeeEditorState sia(const QString& costBase, const QString& rate)
{
    FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    state.setMethod(FeeMethod::costSia);
    EXPECT_TRUE(state.setText("costBase", costBase));
    EXPECT_TRUE(state.setText("rate", rate));
    return state;
}

} // namespace

TEST(FeeEditorState, ParsesTypedNumbersByTheTable)
{
    // Apostrophes and spaces only group digits. A comma is the decimal sign, and dots before it
    // are grouping, so "1.250.000,50" is 1,250,000.5. A lone dot is decimal, which makes "1.250"
    // 1.25 rather than 1250. Text that is no finite number gives 0, including a second comma, a
    // trailing "%", "inf", "nan" and the overflowing "1e400"; a negative number is kept.
    const std::vector<std::pair<QString, double>> cases{
        {"1'250'000", 1'250'000},
        {"1.250.000,50", 1'250'000.5},
        {"0,062", 0.062},
        {"1.5", 1.5},
        {"1.250", 1.25},
        {"1,250,000", 0},
        {"12 %", 0},
        {"", 0},
        {"  140 ", 140},
        {"1 250 000", 1'250'000},
        {"1’250", 1250}, // a typographic apostrophe groups as well
        {"1e3", 1000},
        {"-5", -5},
        {"abc", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e400", 0},
    };
    for (const auto& [typed, value] : cases)
        EXPECT_DOUBLE_EQ(FeeEditorState::parseNumber(typed), value) << typed.toStdString();
}

TEST(FeeEditorState, FirstTextsOfNumberAndVatFields)
{
    // Zero becomes an empty field instead of "0", and parseNumber turns the empty text back into
    // 0, so nothing is lost on the way.
    EXPECT_EQ(FeeEditorState::numberText(0), "");
    EXPECT_EQ(FeeEditorState::numberText(30), "30");
    EXPECT_EQ(FeeEditorState::numberText(1), "1");
    EXPECT_EQ(FeeEditorState::numberText(1'250'000), "1250000");
    EXPECT_EQ(FeeEditorState::numberText(0.062), "0,062");
    EXPECT_EQ(FeeEditorState::numberText(10.58), "10,58");
    EXPECT_EQ(FeeEditorState::numberText(-2.5), "-2,5");
    EXPECT_EQ(FeeEditorState::vatText(8.1), "8,1");
    // VAT texts keep one decimal even for whole rates, unlike numberText, which would give "20".
    EXPECT_EQ(FeeEditorState::vatText(20), "20,0");
    EXPECT_EQ(FeeEditorState::vatText(19), "19,0");

    const FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    EXPECT_EQ(state.firstText("z1"), "0,062");
    EXPECT_EQ(state.firstText("z2"), "10,58");
    EXPECT_EQ(state.firstText("n"), "1");
    EXPECT_EQ(state.firstText("costBase"), "");
    // Phase fields use a prefix and the phase code as key, so "share.52" reads the share of phase
    // 52.
    EXPECT_EQ(state.firstText("share.52"), "29");
    EXPECT_EQ(state.firstText("share.33"), "2,5");
    EXPECT_EQ(state.firstText("hours.52"), "");
    // An unknown key gives an empty text, the same as a field whose value is 0.
    EXPECT_EQ(state.firstText("nothing"), "");
}

TEST(FeeEditorState, ProposedVatFollowsTheProjectThenTheCompany)
{
    // The first country is the project's and it wins whenever it is not blank; the company's
    // country is used only for an empty or all-space text.
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("CH", "DE"), 8.1);
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("AT", ""), 20);
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("DE", "AT"), 19);
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("", "Deutschland"), 19);
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("  ", "AT"), 20);
    // France is not blank, so it decides, and its lack of a rate of its own leads to 8.1 instead
    // of the company's 19.
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("FR", "DE"), 8.1);
    EXPECT_DOUBLE_EQ(FeeEditorState::proposedVat("", ""), 8.1);
}

TEST(FeeEditorState, ANewAgreementStartsAsTheSiteManagementOffer)
{
    // The first argument is the proposed VAT rate, which becomes the text "20,0" in the form.
    const FeeEditorState state = FeeEditorState::forNew(20, march5);
    EXPECT_TRUE(state.isNew());
    EXPECT_EQ(state.dialogTitle(), "Honorar berechnen");
    EXPECT_EQ(state.method(), FeeMethod::time);
    EXPECT_EQ(state.title, "Bauleitung");
    EXPECT_EQ(state.days, "30");
    EXPECT_EQ(state.vat, "20,0");
    EXPECT_TRUE(state.client.isEmpty());
    EXPECT_EQ(state.phases().size(), 7);
    // All seven phases are present, but only the two for site management are ticked.
    EXPECT_EQ(selectedCodes(state.phases()), QStringList({"52", "53"}));
    // No p is given, so the cost-based method works it out from the cost base.
    EXPECT_FALSE(state.parameters().p.has_value());
    EXPECT_DOUBLE_EQ(state.parameters().z1, 0.062);
    // Day and month are written without leading zeros.
    EXPECT_EQ(FeeEditorState::validityText(state.validUntil), "Angebot gültig bis 4.4.2026");
    EXPECT_EQ(state.validUntil.toLocal().date(), QDate(2026, 4, 4));
}

TEST(FeeEditorState, AnExistingAgreementStartsWithItsValues)
{
    // Phases and validity are left unset on purpose, so the first half of the test meets the
    // fallbacks.
    FeeAgreement stored;
    stored.id = "fee-1";
    stored.code = "HA-01";
    stored.title = "Gesamtleitung";
    stored.clientName = "Muster Bau AG";
    stored.method = FeeMethod::lump;
    stored.parameters.lumpSum = 12'000;
    stored.vatPercent = 19;
    stored.paymentDays = 45;
    FeeEditorState state = FeeEditorState::forAgreement(stored, march5);
    EXPECT_FALSE(state.isNew());
    EXPECT_EQ(state.dialogTitle(), "Honorar HA-01");
    EXPECT_EQ(state.method(), FeeMethod::lump);
    EXPECT_EQ(state.firstText("lump"), "12000");
    EXPECT_EQ(state.vat, "19,0");
    EXPECT_EQ(state.days, "45");
    // Without phases and validity: those of a new agreement.
    EXPECT_EQ(selectedCodes(state.phases()), QStringList({"52", "53"}));
    EXPECT_EQ(state.validUntil.toLocal().date(), QDate(2026, 4, 4));

    // Once the agreement has phases of its own, they replace the seven defaults completely instead
    // of being merged with them.
    stored.phases = {{"41", "Ausschreibung", 18, true, 0, 0}};
    stored.validUntil = ZarnDateTime::local(2027, 1, 31);
    state = FeeEditorState::forAgreement(stored, march5);
    EXPECT_EQ(state.phases().size(), 1);
    EXPECT_EQ(FeeEditorState::validityText(state.validUntil), "Angebot gültig bis 31.1.2027");
    // The id survives the round trip through the editor, so a save refers to the existing
    // agreement and does not look like a new one.
    EXPECT_EQ(state.saveInput("p1", "CHF").id, "fee-1");
}

TEST(FeeEditorState, TheMethodSwitchKeepsEveryParameter)
{
    FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    ASSERT_TRUE(state.setText("rate", "140"));
    ASSERT_TRUE(state.setText("km", "0,70"));
    ASSERT_TRUE(state.setText("hours.52", "120"));
    // The cost base is accepted although the state is still on the time method: setText takes
    // parameters that belong to another method.
    ASSERT_TRUE(state.setText("costBase", "500000"));
    state.setMethod(FeeMethod::costSia);
    state.setMethod(FeeMethod::lump);
    // Switching back and forth must not clear anything, so the values typed before the first
    // switch are read again after the third.
    state.setMethod(FeeMethod::costSia);
    EXPECT_DOUBLE_EQ(state.parameters().hourlyRate, 140);
    EXPECT_DOUBLE_EQ(state.parameters().kmRate, 0.7);
    EXPECT_DOUBLE_EQ(state.parameters().costBase, 500'000);
    EXPECT_EQ(state.value("hours.52"), 120);
    // Unknown keys and phases that are not in the list are refused with false.
    EXPECT_FALSE(state.setText("unknown", "1"));
    EXPECT_FALSE(state.setText("share.99", "1"));

    QStringList keys;
    for (const FeeNumberField& field : FeeEditorState::fields(FeeMethod::costSia, "CHF"))
        keys << field.key;
    // The order counts too, because it is the order in which the fields are returned for the
    // method.
    EXPECT_EQ(keys, QStringList({"costBase", "z1", "z2", "n", "r", "i", "s", "u", "rate", "km", "exp", "disc"}));
    keys.clear();
    for (const FeeNumberField& field : FeeEditorState::fields(FeeMethod::costPercent, "EUR"))
        keys << field.key + ":" + field.suffix;
    // The currency passed in appears in the suffixes, on its own for amounts and as "EUR/km" for
    // the distance rate.
    EXPECT_EQ(keys, QStringList({"costBase:EUR", "percent:%", "km:EUR/km", "exp:%", "disc:%"}));
    EXPECT_EQ(FeeEditorState::fields(FeeMethod::time, "CHF").size(), 4);
    EXPECT_EQ(FeeEditorState::fields(FeeMethod::lump, "CHF").first().label, "Pauschale netto");
}

TEST(FeeEditorState, TheSiaExampleShowsItsFigures)
{
    FeeEditorState state = sia("1'000'000", "140");
    const FeeResult result = state.result();
    // 1,000,000 × 0.1678 / 100 × 0.29 = 486.62 h, shown with one decimal. The amount below is
    // 486.62 × 140 and not based on the rounded hours.
    EXPECT_EQ(state.effortText(result.phases.at(5)), "486,6 h");
    EXPECT_EQ(FeeEditorState::amountText(result.phases.at(5), "CHF"), "68.126,80 CHF");
    EXPECT_EQ(state.effortText(result.phases.at(0)), "");
    // A phase that is not selected shows a dash as its amount and no effort at all.
    EXPECT_EQ(FeeEditorState::amountText(result.phases.at(0), "CHF"), "–");
    EXPECT_TRUE(state.siaLine().contains("(hier p = 0,1678)"));
    // 78,698.20 × 1.081 = 85,072.754, shown as 85,072.75. Discount and expenses are 0 here, so
    // their lines are missing.
    EXPECT_EQ(state.totals("CHF").lines(), QStringList({"562,1 Stunden", "Honorar: 78.698,20 CHF",
                                                        "Netto: 78.698,20 CHF", "Inkl. MWST: 85.072,75 CHF"}));

    state.setText("disc", "5");
    state.setText("exp", "3");
    // VAT is a plain text member, so it is assigned directly, without setText. At 0 the last two
    // totals are equal.
    state.vat = "0";
    // 78,698.20 − 3,934.91 = 74,763.29; 3 % of that is 2,242.90, and the two together make
    // 77,006.19.
    EXPECT_EQ(state.totals("CHF").lines(),
              QStringList({"562,1 Stunden", "Honorar: 78.698,20 CHF", "Rabatt: – 3.934,91 CHF",
                           "Nebenkosten: 2.242,90 CHF", "Netto: 77.006,19 CHF", "Inkl. MWST: 77.006,19 CHF"}));

    // The time method estimates; without hours it shows no hour line.
    FeeEditorState time = FeeEditorState::forNew(8.1, march5);
    EXPECT_EQ(time.totals("EUR").lines(),
              QStringList({"Honorar (Schätzung): 0,00 EUR", "Netto: 0,00 EUR", "Inkl. MWST: 0,00 EUR"}));
    EXPECT_EQ(time.effortText(time.result().phases.at(5)), "");
}

TEST(FeeEditorState, PresetsReplaceThePhases)
{
    FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    // Two edits made only so that the presets have something to overwrite.
    state.setSelected("52", false);
    state.setText("share.53", "10");
    state.applyPreset(FeePhasePreset::allPhases);
    EXPECT_EQ(selectedCodes(state.phases()), QStringList({"31", "32", "33", "41", "51", "52", "53"}));
    // The typed share of 10 is gone: a preset brings back the standard shares as well as the
    // selection.
    EXPECT_EQ(state.value("share.53"), 4.5);
    state.applyPreset(FeePhasePreset::siteManagement);
    EXPECT_EQ(selectedCodes(state.phases()), QStringList({"52", "53"}));
    EXPECT_FALSE(state.setSelected("99", true));
}

TEST(FeeEditorState, AChosenClientFillsNameAddressEmailAndCountry)
{
    struct Case {
        QString address;
        QString street;
        QString zipCity;
    };
    // The address is split at commas and line breaks, parts are trimmed and empty ones dropped.
    // The first part is the street, the second the postal code and town, and later ones such as
    // the country are ignored. A missing part leaves the old text in place, so a single line
    // changes only the street and an empty address changes neither.
    const std::vector<Case> cases{
        {"Hauptstrasse 1, 8000 Zürich", "Hauptstrasse 1", "8000 Zürich"},
        {"Hauptstrasse 1\n8000 Zürich\nSchweiz", "Hauptstrasse 1", "8000 Zürich"},
        {"  Hauptstrasse 1 ,, \r\n 8000 Zürich , Schweiz", "Hauptstrasse 1", "8000 Zürich"},
        {"Hauptstrasse 1", "Hauptstrasse 1", "alt PLZ"},
        {"", "alt Strasse", "alt PLZ"},
    };
    for (const Case& c : cases) {
        FeeEditorState state = FeeEditorState::forNew(8.1, march5);
        // The old values make it visible which fields choosing a client overwrites and which it
        // leaves alone.
        state.street = "alt Strasse";
        state.zipCity = "alt PLZ";
        state.country = "DE";
        state.chooseClient(participant("Muster Bau AG", ProjectCompanyRole::client, c.address, "", "info@muster.ch"));
        EXPECT_EQ(state.client, "Muster Bau AG");
        EXPECT_EQ(state.street, c.street) << c.address.toStdString();
        EXPECT_EQ(state.zipCity, c.zipCity) << c.address.toStdString();
        // There is no contact email in these cases, so the company's address is used.
        EXPECT_EQ(state.email, "info@muster.ch");
        EXPECT_EQ(state.country, ""); // the company's code, also when empty
    }
    FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    state.chooseClient(
        participant("Muster Bau AG", ProjectCompanyRole::client, {}, "anna@muster.ch", "info@muster.ch", "CH"));
    // With both emails present, that of the contact goes before that of the company.
    EXPECT_EQ(state.email, "anna@muster.ch");
    EXPECT_EQ(state.country, "CH");
}

TEST(FeeEditorState, OnlyClientsAreOfferedByNameInLowerCase)
{
    const QList<ProjectCompany> clients =
        FeeEditorState::clientsOf({participant("Muster Bau AG", ProjectCompanyRole::client),
                                   participant("Holz AG", ProjectCompanyRole::contractor),
                                   participant("Gemeinde Vaduz", ProjectCompanyRole::client)});
    ASSERT_EQ(clients.size(), 2);
    // An empty search text offers the whole list.
    EXPECT_EQ(FeeEditorState::offered(clients, "").size(), 2);
    // The search ignores case and matches inside the name, so "BAU" finds "Muster Bau AG".
    const QList<ProjectCompany> bau = FeeEditorState::offered(clients, "BAU");
    ASSERT_EQ(bau.size(), 1);
    EXPECT_EQ(bau.first().company.name, "Muster Bau AG");
    // The contractor was already removed by clientsOf, so searching for its name finds nothing.
    EXPECT_TRUE(FeeEditorState::offered(clients, "Holz").isEmpty());
}

TEST(FeeEditorState, TheCostBaseFromControllingPrefersTheBudget)
{
    FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    // The first amount is the budget. A value of 0 or below counts as missing and the second
    // amount is taken instead. The state is reused from step to step, so the order of these calls
    // matters for the last check.
    EXPECT_EQ(state.takeCostBase({0, 850'000}), 850'000);
    EXPECT_DOUBLE_EQ(state.parameters().costBase, 850'000);
    EXPECT_EQ(FeeEditorState::numberText(state.parameters().costBase), "850000");
    EXPECT_EQ(state.takeCostBase({1'200'000, 850'000}), 1'200'000);
    EXPECT_EQ(state.takeCostBase({-10, 300}), 300);
    EXPECT_FALSE(state.takeCostBase({0, 0}).has_value());
    EXPECT_FALSE(state.takeCostBase({0, -5}).has_value());
    EXPECT_DOUBLE_EQ(state.parameters().costBase, 300); // a missing proposal changes nothing
}

TEST(FeeEditorState, TheSaveTakesTheTypedTexts)
{
    FeeEditorState state = FeeEditorState::forNew(8.1, march5);
    state.title = "Kostenkontrolle";
    state.client = "Muster Bau AG";
    state.vat = "7,7";
    // Only a whole number is accepted, with spaces around it allowed. Unreadable, empty or
    // fractional text falls back to 30 days, while "-5" is whole and is saved as typed.
    const std::vector<std::pair<QString, int>> days{{"abc", 30}, {"-5", -5}, {" 12 ", 12}, {"", 30}, {"12.5", 30}};
    for (const auto& [typed, saved] : days) {
        state.days = typed;
        // Saving only reads the state, so it can be repeated with a different text for the days.
        EXPECT_EQ(state.saveInput("p1", "CHF").paymentDays, saved) << typed.toStdString();
    }
    const FeeAgreement input = state.saveInput("p1", "EUR");
    // A new agreement has no id yet.
    EXPECT_TRUE(input.id.isEmpty());
    EXPECT_EQ(input.projectId, "p1");
    EXPECT_EQ(input.title, "Kostenkontrolle");
    EXPECT_EQ(input.clientName, "Muster Bau AG");
    EXPECT_EQ(input.method, FeeMethod::time);
    EXPECT_DOUBLE_EQ(input.vatPercent, 7.7);
    EXPECT_EQ(input.currency, "EUR");
    // Unselected phases are saved too, so their shares are still there when the agreement is
    // opened again.
    EXPECT_EQ(input.phases.size(), 7);
    ASSERT_TRUE(input.validUntil.has_value());
    EXPECT_EQ(input.validUntil->toLocal().date(), QDate(2026, 4, 4));
}
