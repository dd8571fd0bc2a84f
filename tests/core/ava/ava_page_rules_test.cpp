/*
 * Checks the rules that the AVA pages use for their stage table, labels, default values, payment
 * amounts and approval gates. Each test builds its rows in memory and calls the rules directly,
 * without a database or a window. Payment tests build on one another in meaning: the full payable
 * amount is the base for the full payment with skonto and the upper bound for a partial one. Tests
 * that compare euro texts set the currency first, because the formatter takes it from a shared
 * setting and not from an argument.
 */
#include "core/ava/ava_page_rules.h"

#include "core/ava/invoice_approval.h"
#include "core/format/zarn_format.h"

#include <gtest/gtest.h>

namespace {

// Code and title left out by the caller are stored as invalid values under their keys, which
// stands for a tender without a number or title.
ZarnRow tender(const QString& id, const QVariant& code = {}, const QVariant& title = {})
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("tender_code"), code);
    row.insert(QStringLiteral("title"), title);
    return row;
}

} // namespace

TEST(AvaPageRules, StageTableInIndexOrderUnderThreeGroups)
{
    // The order is part of the rule, since a stage's index is its place in this list.
    const QStringList titles = {"Leistungsverzeichnisse",
                                "Bibliotheken",
                                "Ausschreibung",
                                "Angebote",
                                "Angebotsprüfung",
                                "Preisspiegel",
                                "Vergabe",
                                "Verträge",
                                "Nachträge",
                                "Regie",
                                "Rechnungen"};
    EXPECT_EQ(AvaPageRules::stageTitles(), titles);
    EXPECT_EQ(AvaPageRules::groups(), QStringList({"Ausschreibung", "Vergabe", "Abrechnung"}));
    const QList<AvaPageRules::Stage>& stages = AvaPageRules::stages();
    ASSERT_EQ(stages.size(), AvaPageRules::stageCount);
    // Index and position must agree, so a stage inserted in the middle shifts all later ones.
    // Groups cover 0 to 2, 3 to 7 and 8 to 10, while the tender picker covers 2 to 6. The ranges
    // overlap on purpose of the table: index 2 has a picker but belongs to the first group, index
    // 7 belongs to "Vergabe" without a picker.
    for (int i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].index, i);
        EXPECT_EQ(stages[i].group, i <= 2 ? "Ausschreibung" : i <= 7 ? "Vergabe" : "Abrechnung") << i;
        EXPECT_EQ(stages[i].picker, i >= 2 && i <= 6) << i;
        EXPECT_FALSE(stages[i].icon.isEmpty());
    }
}

TEST(AvaPageRules, ProfilesFollowTheNormTableAndLabelUnknownCodesByThemselves)
{
    const auto& profiles = AvaPageRules::profiles();
    // Must stop the test on a wrong size, because the loop below reads entries 0 to 4 by index.
    ASSERT_EQ(profiles.size(), 5);
    const QStringList codes = {"ZARNOVA", "AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"};
    const QStringList labels = {"Ohne Normenkreis (Entwurf)", "Österreich · ÖNORM", "Deutschland · DIN / VOB",
                                "Schweiz · SIA / NPK", "Liechtenstein · SIA / NPK"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(profiles[i].first, codes[i]);
        EXPECT_EQ(profiles[i].second, labels[i]);
        EXPECT_EQ(AvaPageRules::profileLabel(codes[i]), labels[i]);
    }
    // An unknown code is returned as it stands, so it can still be seen; an empty or absent code
    // gives an empty text.
    EXPECT_EQ(AvaPageRules::profileLabel(QStringLiteral("XY")), "XY");
    EXPECT_EQ(AvaPageRules::profileLabel(QString()), "");
    EXPECT_EQ(AvaPageRules::profileLabel(std::nullopt), "");
}

TEST(AvaPageRules, DefaultVatByCountryInAnyCase)
{
    // Case is ignored but blanks are not trimmed: "at" finds 20, while " de" matches nothing and
    // gives 0. An unknown, empty or absent country also gives 0.
    const std::vector<std::pair<std::optional<QString>, double>> cases = {
        {QStringLiteral("at"), 20},
        {QStringLiteral("AT"), 20},
        {QStringLiteral("DE"), 19},
        {QStringLiteral("ch"), 8.1},
        {QStringLiteral("LI"), 8.1},
        {QStringLiteral("FR"), 0},
        {QString(), 0},
        {std::nullopt, 0},
        {QStringLiteral(" de"), 0},
    };
    for (const auto& [code, vat] : cases)
        EXPECT_DOUBLE_EQ(AvaPageRules::invoiceDefaultVatPct(code), vat) << code.value_or("<none>").toStdString();
}

TEST(AvaPageRules, MoneyShowsZeroForNoneWhereTheFormatterShowsTheDash)
{
    // The expected texts contain the euro sign, so the currency is set here and not left to what
    // an earlier test chose.
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(ZarnFormat::money(std::nullopt), "–");
    EXPECT_EQ(AvaPageRules::money(std::nullopt), "0,00 €");
    EXPECT_EQ(AvaPageRules::money(1234.5), "1.234,50 €");
    // An amount that rounds to zero must lose its sign, otherwise the page would show "-0,00 €".
    EXPECT_EQ(AvaPageRules::money(-0.001), "0,00 €");
}

TEST(AvaPageRules, ClassificationSystemByProfile)
{
    // Unlike the country codes, profile codes must match in exact case: "de_din" falls back to
    // ZARNOVA. Both SIA profiles share the system BKP.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {QStringLiteral("AT_OENORM"), "OENORM"},
        {QStringLiteral("DE_DIN"), "DIN"},
        {QStringLiteral("CH_SIA"), "BKP"},
        {QStringLiteral("LI_SIA"), "BKP"},
        {QStringLiteral("ZARNOVA"), "ZARNOVA"},
        {QStringLiteral("de_din"), "ZARNOVA"},
        {std::nullopt, "ZARNOVA"},
    };
    for (const auto& [profile, system] : cases)
        EXPECT_EQ(AvaPageRules::classificationSystemForProfile(profile), system)
            << profile.value_or("<none>").toStdString();
}

TEST(AvaPageRules, StageTenderIsTheChosenOneWhileListedElseTheNewest)
{
    // The rows carry no date, so "newest" means the first row: the rule relies on the caller
    // passing the list newest first.
    const ZarnRows tenders = {tender("t2"), tender("t1")};
    EXPECT_EQ(AvaPageRules::stageTenderValue({}, QStringLiteral("t1")), "");
    EXPECT_EQ(AvaPageRules::stageTenderValue(tenders, std::nullopt), "t2");
    EXPECT_EQ(AvaPageRules::stageTenderValue(tenders, QStringLiteral("t1")), "t1");
    // A remembered id that is no longer in the list falls back to the first row, so the page does
    // not point at a deleted tender. With no tenders at all the value is empty, even if an id was
    // chosen.
    EXPECT_EQ(AvaPageRules::stageTenderValue(tenders, QStringLiteral("deleted")), "t2");
}

TEST(AvaPageRules, TenderLabelsAndTheFreshRowOverTheListedOne)
{
    // Blanks around the title are trimmed before it is joined to the code.
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("t", "LV01", "  Rohbau ")), "LV01 Rohbau");
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("t", QVariant(), "Rohbau")), "Rohbau");
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("t")), "ohne Nummer");
    // A code equal to the row's own id is a technical key and not a number for people, so it is
    // treated as absent. With a title only the title remains; without one the label is "ohne
    // Nummer".
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("tender-p1-7", "tender-p1-7", "Rohbau")), "Rohbau");
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("tender-p1-7", "tender-p1-7")), "ohne Nummer");
    EXPECT_EQ(AvaPageRules::pickerTenderLabel(tender("t", "LV02", "Ausbau")), "LV02 · Ausbau");

    // The listed row has a column that the fresh one lacks. Fresh values win where both have the
    // key, giving "Neu", and the item count of 8 survives from the listed row. Without a fresh row
    // the listed one comes back unchanged.
    ZarnRow listed = tender("t", "LV01", "Alt");
    listed.insert(QStringLiteral("item_count"), 8);
    ZarnRow fresh = tender("t", "LV01", "Neu");
    const ZarnRow merged = AvaPageRules::mergedTender(listed, fresh);
    EXPECT_EQ(merged.text("title"), "Neu");
    EXPECT_EQ(merged.int64("item_count"), 8);
    EXPECT_EQ(AvaPageRules::mergedTender(listed, std::nullopt), listed);
}

TEST(AvaPageRules, ContractsOfAwardsWithoutANumberShowNoId)
{
    // The award code repeats the award id here, so it must not be shown. The empty tender title is
    // dropped together with its separator, leaving two parts instead of three.
    ZarnRow contract{QVariantMap{
        {"award_id", "award-p1-5"}, {"award_code", "award-p1-5"}, {"tender_title", ""}, {"status", "active"}}};
    EXPECT_EQ(AvaPageRules::contractLine(contract), "ohne Nummer · Aktiv");
    contract.insert(QStringLiteral("award_code"), QStringLiteral("VG-003"));
    contract.insert(QStringLiteral("tender_title"), QStringLiteral("Rohbau"));
    EXPECT_EQ(AvaPageRules::contractLine(contract), "VG-003 · Rohbau · Aktiv");
    const ZarnRow award{QVariantMap{{"id", "award-p1-5"}, {"award_code", ""}, {"bidder_name", "Muster Bau AG"}}};
    // Only the start is compared; what follows the bidder is left open. An empty award code leads
    // to the same text as one that repeats the id.
    EXPECT_TRUE(AvaPageRules::awardLine(award).startsWith("ohne Nummer · Muster Bau AG · "));
}

namespace {

// Gives the nested braces at the call sites a definite type, QVariantMap, so that they can be
// written without naming it each time.
ZarnRow payable(const QVariantMap& values)
{
    return ZarnRow(values);
}

} // namespace

TEST(AvaPageRules, TheFullPayableAmountFallsBackFromPayableToGrossToNet)
{
    // The first amount above zero wins, in the order payable, gross, net. Zero is skipped like a
    // missing value, and so is a negative one: a gross of -5 leads on to the net 1000.
    EXPECT_DOUBLE_EQ(
        AvaPageRules::invoiceFullPayable(payable({{"payable_gross", 900}, {"gross_amount", 1190}, {"amount", 1000}})),
        900);
    EXPECT_DOUBLE_EQ(
        AvaPageRules::invoiceFullPayable(payable({{"payable_gross", 0}, {"gross_amount", 1190}, {"amount", 1000}})),
        1190);
    EXPECT_DOUBLE_EQ(AvaPageRules::invoiceFullPayable(payable({{"gross_amount", -5}, {"amount", 1000}})), 1000);
    EXPECT_DOUBLE_EQ(AvaPageRules::invoiceFullPayable({}), 0) << "missing numbers read as 0";
}

TEST(AvaPageRules, TheFullPaymentTakesTheSkontoOnlyWhileUsedAndStaysWithinTheGross)
{
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    // With the skonto used, 1190 - 23.80 = 1166.20 is due; without it the full 1190. The row's
    // only date is the skonto date, and the line shows it as the deadline in both cases.
    const ZarnRow invoice = payable(
        {{"gross_amount", 1190}, {"skonto_amount", 23.80}, {"skonto_due_date", "2026-04-15"}, {"skonto_applied", 1}});
    EXPECT_DOUBLE_EQ(AvaPageRules::invoiceFullPaymentAmount(invoice, true), 1166.20);
    EXPECT_DOUBLE_EQ(AvaPageRules::invoiceFullPaymentAmount(invoice, false), 1190);
    EXPECT_EQ(AvaPageRules::fullPaymentLine(invoice, true), "Zahlbetrag 1.166,20 € · Frist 15.04.2026");
    EXPECT_EQ(AvaPageRules::fullPaymentLine(invoice, false), "Zahlbetrag 1.190,00 € · Frist 15.04.2026");
    EXPECT_TRUE(AvaPageRules::invoiceOffersSkonto(invoice));
    EXPECT_TRUE(AvaPageRules::invoiceSkontoAtFirst(invoice));

    // The skonto is larger than the invoice: 100 - 250 would be -150 and is held at 0. No
    // skonto_applied value is stored, so the switch starts off, and no date is stored, so the
    // deadline reads as not set.
    const ZarnRow without = payable({{"gross_amount", 100}, {"skonto_amount", 250}});
    EXPECT_DOUBLE_EQ(AvaPageRules::invoiceFullPaymentAmount(without, true), 0) << "never below 0";
    EXPECT_EQ(AvaPageRules::fullPaymentLine(without, false), "Zahlbetrag 100,00 € · Frist nicht festgelegt");
    EXPECT_FALSE(AvaPageRules::invoiceSkontoAtFirst(without));
    // A skonto of 0 is not offered at all.
    EXPECT_FALSE(AvaPageRules::invoiceOffersSkonto(payable({{"gross_amount", 100}, {"skonto_amount", 0}})));
}

TEST(AvaPageRules, APartialPaymentIsATotalAboveZeroAndBelowTheFullPayable)
{
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    // More is stored as paid than is payable. The prefill still shows the stored 1250 unchanged,
    // although the same number would be refused as a partial total.
    const ZarnRow invoice = payable({{"payable_gross", 1000}, {"paid_amount", 1250}});
    EXPECT_EQ(AvaPageRules::partialPaymentLead(invoice), "Zahlbetrag der Rechnung: 1.000,00 €");
    EXPECT_EQ(AvaPageRules::partialPaymentPrefill(invoice), "1250,00") << "no thousands separator";
    EXPECT_EQ(AvaPageRules::partialPaymentPrefill({}), "0,00");
    // Both bounds are exclusive for a payable amount of 1000: "0,01" and "999,99" pass, "0" and
    // "1000" do not. The text uses a decimal comma, and unreadable or empty text gives no total,
    // just like one out of range.
    const struct {
        const char* text;
        std::optional<double> total;
    } cases[] = {
        {"400", 400},           {"999,99", 999.99},        {"0,01", 0.01},
        {"1000", std::nullopt}, {"1000,00", std::nullopt}, {"0", std::nullopt},
        {"-5", std::nullopt},   {"abc", std::nullopt},     {"", std::nullopt},
        {"1200", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> total = AvaPageRules::partialPaymentTotal(invoice, QString::fromUtf8(c.text));
        EXPECT_EQ(total.has_value(), c.total.has_value()) << c.text;
        // EXPECT_EQ does not end the test, so both optionals are checked again before they are
        // dereferenced.
        if (total && c.total) {
            EXPECT_DOUBLE_EQ(*total, *c.total) << c.text;
        }
    }
}

TEST(AvaPageRules, EachTargetNeedsItsApprovalStages)
{
    // Builds an approval state in which exactly the given stages are approved, all for the same
    // invoice. The stage number also serves as id and as day, so stage 3 is decided on 2026-03-03,
    // after stages 1 and 2. The date pattern has room for one digit only.
    const auto approvals = [](QList<int> stages) {
        QList<InvoiceApproval> decisions;
        for (int stage : stages)
            decisions.append(InvoiceApproval::fromRow(
                ZarnRow(QVariantMap{{"id", QString::number(stage)},
                                    {"invoice_id", "i"},
                                    {"stage", stage},
                                    {"decision", "approved"},
                                    {"by_name", "anna"},
                                    {"decided_at", QStringLiteral("2026-03-0%1T09:00:00").arg(stage)}})));
        return InvoiceApprovalState(decisions);
    };
    const QString review = "Freigabe über die Rechnungskontrolle: Bauleitung → Projektleitung.";
    const QString payment = "Zahlung erst nach der Zahlungsfreigabe der Buchhaltung (Stufe 3).";
    // "approved" needs stages 1 and 2, while both payment states also need stage 3; the other
    // targets need none. An empty message means that the change is allowed. Stages 1 and 2 are
    // thus enough for "approved" but still block "paid" and "partially_paid", each with the
    // payment text.
    const struct {
        const char* target;
        QList<int> done;
        std::optional<QString> message;
    } cases[] = {
        {"approved", {1}, review},       {"approved", {1, 2}, std::nullopt},  {"approved", {}, review},
        {"paid", {1, 2}, payment},       {"partially_paid", {1, 2}, payment}, {"paid", {1, 2, 3}, std::nullopt},
        {"in_review", {}, std::nullopt}, {"received", {}, std::nullopt},      {"corrected", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvaPageRules::invoiceStatusStageMessage(QString::fromUtf8(c.target), approvals(c.done)), c.message)
            << c.target << " " << c.done.size();
}
