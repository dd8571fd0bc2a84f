/*
 * Pins down how acceptance data is stored as JSON, which defaults stand in for missing or unusable
 * values, and how the legal basis steers wording and warranty. Values mostly pass through
 * fromJson, toJson or copyWith, and the tests compare the resulting fields or the exact text.
 * Enumerations and flags fall back to defaults, whereas texts and numbers of the wrong type throw.
 * Dates are plain calendar days, so expected values are built as local days.
 */
#include "core/domain/acceptance_data.h"
#include "support/error_of.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

ordered_json parsed(const char* text)
{
    return ZarnJson::parse(QByteArray(text));
}

// Builds a local day without a time. fromJson must deliver the same form, even for input that
// carries a time or a UTC mark.
ZarnDateTime day(int year, int month, int dayOfMonth)
{
    return ZarnDateTime::local(year, month, dayOfMonth);
}

} // namespace

TEST(AcceptanceDataTest, ToJsonWritesTheNineteenKeysInFieldOrderAndReadsThemBack)
{
    // The assigned values mostly differ from the defaults, so a field lost while writing or
    // reading shows up. Fields left alone, such as trade, must still be written as empty texts.
    AcceptanceData data;
    data.basis = AcceptanceBasis::sia;
    data.kind = AcceptanceKind::partial;
    data.company = "Holzbau Frick AG";
    data.result = AcceptanceResult::refused;
    data.refusalReason = "Dach undicht";
    data.defectDeadline = day(2025, 4, 30);
    data.retention = 1500.0;
    data.warrantyStart = day(2025, 3, 14);
    data.warrantyYears = 2;
    data.reservePenalty = true;
    data.reserveKnownDefects = false;
    data.currency = "CHF";
    const ordered_json json = data.toJson();

    // ordered_json iterates in insertion order, so comparing the vectors checks the sequence of
    // keys and not just their presence.
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"basis", "kind", "company", "trade", "scope", "result", "refusalReason",
                                        "defectDeadline", "retention", "warrantyStart", "warrantyYears",
                                        "reservePenalty", "reserveKnownDefects", "otherReservations", "documentsHanded",
                                        "documents", "clientSigner", "contractorSigner", "currency"}));
    // The written form is compared as text because number formats matter too: the retention is a
    // floating-point value and keeps its ".0", while the years are written as a whole number.
    EXPECT_EQ(
        ZarnJson::write(json),
        R"({"basis":"sia","kind":"partial","company":"Holzbau Frick AG","trade":"","scope":"","result":"refused",)"
        R"("refusalReason":"Dach undicht","defectDeadline":"2025-04-30","retention":1500.0,)"
        R"("warrantyStart":"2025-03-14","warrantyYears":2,"reservePenalty":true,"reserveKnownDefects":false,)"
        R"("otherReservations":"","documentsHanded":false,"documents":"","clientSigner":"",)"
        R"("contractorSigner":"","currency":"CHF"})");
    EXPECT_EQ(AcceptanceData::fromJson(json).toJson(), json);
    // Optional values that were not set are written as null instead of being left out. The known
    // defects are reserved by default, the penalty is not.
    EXPECT_EQ(ZarnJson::write(AcceptanceData().toJson()),
              R"({"basis":"vob","kind":"full","company":"","trade":"","scope":"","result":"acceptedWithDefects",)"
              R"("refusalReason":"","defectDeadline":null,"retention":null,"warrantyStart":null,"warrantyYears":null,)"
              R"("reservePenalty":false,"reserveKnownDefects":true,"otherReservations":"","documentsHanded":false,)"
              R"("documents":"","clientSigner":"","contractorSigner":"","currency":"€"})");
}

TEST(AcceptanceDataTest, MissingNullOrUnknownValuesReadAsTheDefaults)
{
    // Three ways to have no usable value: the key is missing, it is null, or its content is
    // unknown. The last text mixes a number for the result, days that are not in ISO form, and
    // flags given as a text or a number.
    for (const char* text : {"{}",
                             R"({"basis":null,"kind":null,"result":null,"currency":null,"retention":null,)"
                             R"("reserveKnownDefects":null,"reservePenalty":null,"documentsHanded":null})",
                             R"({"basis":"VOB","kind":"half","result":7,"defectDeadline":"bald",)"
                             R"("warrantyStart":"31.12.2024","reservePenalty":"true","documentsHanded":1})"}) {
        SCOPED_TRACE(text);
        const AcceptanceData data = AcceptanceData::fromJson(parsed(text));
        EXPECT_EQ(data.basis, AcceptanceBasis::vob);
        EXPECT_EQ(data.kind, AcceptanceKind::full);
        EXPECT_EQ(data.result, AcceptanceResult::acceptedWithDefects);
        EXPECT_TRUE(data.reserveKnownDefects);
        EXPECT_FALSE(data.reservePenalty);
        EXPECT_FALSE(data.documentsHanded);
        EXPECT_EQ(data.currency, "€");
        // The four optionals are joined, so a single one that holds a value fails the check.
        EXPECT_FALSE(data.defectDeadline || data.warrantyStart || data.retention || data.warrantyYears);
    }
}

TEST(AcceptanceDataTest, OnlyAStoredFalseGivesUpTheDefectRightsAndOnlyTrueReservesThePenalty)
{
    struct Case {
        const char* json;
        bool knownDefects;
        bool penalty;
    };
    // The two flags have opposite fallbacks. Known defects stay reserved unless the JSON value is
    // exactly false, so 0 and "false" still read as true. The penalty is reserved only by an exact
    // true, so 1 and "ja" read as false.
    for (const Case& c : std::vector<Case>{{R"({"reserveKnownDefects":false,"reservePenalty":true})", false, true},
                                           {R"({"reserveKnownDefects":0,"reservePenalty":1})", true, false},
                                           {R"({"reserveKnownDefects":"false","reservePenalty":"ja"})", true, false},
                                           {R"({"reserveKnownDefects":true,"reservePenalty":false})", true, false}}) {
        SCOPED_TRACE(c.json);
        const AcceptanceData data = AcceptanceData::fromJson(parsed(c.json));
        EXPECT_EQ(data.reserveKnownDefects, c.knownDefects);
        EXPECT_EQ(data.reservePenalty, c.penalty);
    }
}

TEST(AcceptanceDataTest, DaysAreReducedToTheirCalendarDayAndTextsOfTheWrongTypeThrow)
{
    const AcceptanceData data = AcceptanceData::fromJson(
        parsed(R"({"defectDeadline":"2025-04-30T18:45:10.5","warrantyStart":"2025-03-14T23:30:00Z",)"
               R"("warrantyYears":4.9,"retention":250})"));
    ASSERT_TRUE(data.defectDeadline && data.warrantyStart);
    // The time of 18:45:10.5 is dropped, which leaves local midnight of the same day.
    EXPECT_EQ(*data.defectDeadline, day(2025, 4, 30));
    EXPECT_FALSE(data.defectDeadline->isUtc());
    // The value's own day, not the day it falls on here.
    EXPECT_EQ(*data.warrantyStart, day(2025, 3, 14));
    // Fractions of a year are cut off, not rounded: 4.9 becomes 4.
    EXPECT_EQ(data.warrantyYears, 4);
    // A whole number in the JSON is accepted for the floating-point field.
    EXPECT_EQ(data.retention, 250.0);
    EXPECT_EQ(data.toJson()["defectDeadline"], "2025-04-30");

    // errorOf returns "<no error>" if nothing was thrown, so any other text proves an exception.
    // These fields have no silent fallback, unlike the enumerations and flags.
    EXPECT_NE(errorOf([] { AcceptanceData::fromJson(parsed(R"({"company":12})")); }), "<no error>");
    EXPECT_NE(errorOf([] { AcceptanceData::fromJson(parsed(R"({"retention":"viel"})")); }), "<no error>");
}

TEST(AcceptanceDataTest, CountryCodesChooseTheBasis)
{
    // Upper and lower case are treated alike. Switzerland and Liechtenstein share one basis, and a
    // country without its own rule or an empty code falls back to the contract.
    const std::vector<std::pair<QString, AcceptanceBasis>> cases{
        {"de", AcceptanceBasis::vob},   {"DE", AcceptanceBasis::vob}, {"at", AcceptanceBasis::oenorm},
        {"CH", AcceptanceBasis::sia},   {"li", AcceptanceBasis::sia}, {"FR", AcceptanceBasis::contract},
        {"", AcceptanceBasis::contract}};
    for (const auto& [code, basis] : cases)
        EXPECT_EQ(AcceptanceBasisText::forCountry(code), basis) << code.toStdString();
}

TEST(AcceptanceDataTest, TextsSpeakTheWordingOfTheBasis)
{
    struct Case {
        AcceptanceBasis basis;
        AcceptanceKind kind;
        AcceptanceResult result;
        const char* kindLabel;
        const char* resultLabel;
        const char* shortLabel;
        const char* title;
    };
    // Only the oenorm rows say "Übernahme"; the other bases use "Abnahme". The contract row has
    // the same wording as the vob row, so a basis without its own terms still yields complete
    // texts.
    const std::vector<Case> cases{
        {AcceptanceBasis::oenorm, AcceptanceKind::partial, AcceptanceResult::refused, "Teilübernahme",
         "Übernahme verweigert", "Verweigert", "Übernahmeprotokoll"},
        {AcceptanceBasis::sia, AcceptanceKind::partial, AcceptanceResult::refused, "Teilabnahme", "Abnahme verweigert",
         "Verweigert", "Abnahmeprotokoll"},
        {AcceptanceBasis::vob, AcceptanceKind::full, AcceptanceResult::accepted, "Gesamtabnahme",
         "Abgenommen – ohne Mängel", "Abgenommen", "Abnahmeprotokoll"},
        {AcceptanceBasis::oenorm, AcceptanceKind::full, AcceptanceResult::acceptedWithDefects, "Gesamtübernahme",
         "Übernommen – mit Mängeln", "Mit Mängeln", "Übernahmeprotokoll"},
        {AcceptanceBasis::contract, AcceptanceKind::full, AcceptanceResult::accepted, "Gesamtabnahme",
         "Abgenommen – ohne Mängel", "Abgenommen", "Abnahmeprotokoll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.basis).toStdString());
        // The expected texts are plain char pointers with umlauts and dashes, so they are decoded
        // as UTF-8 before the comparison.
        EXPECT_EQ(AcceptanceKindText::label(c.kind, c.basis), QString::fromUtf8(c.kindLabel));
        EXPECT_EQ(AcceptanceResultText::label(c.result, c.basis), QString::fromUtf8(c.resultLabel));
        EXPECT_EQ(AcceptanceResultText::shortLabel(c.result, c.basis), QString::fromUtf8(c.shortLabel));
        EXPECT_EQ(AcceptanceBasisText::documentTitle(c.basis), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(AcceptanceBasisText::label(AcceptanceBasis::oenorm), "ÖNORM B 2110 (Österreich)");
    EXPECT_EQ(AcceptanceBasisText::shortLabel(AcceptanceBasis::sia), "SIA 118");
}

TEST(AcceptanceDataTest, WarrantyEndsAfterTheEffectiveYears)
{
    ProjectProtocol protocol;
    protocol.protocolDate = day(2024, 6, 3);
    AcceptanceData data;
    // No years are set here, so the basis supplies them: three for oenorm.
    data.basis = AcceptanceBasis::oenorm;
    EXPECT_EQ(data.effectiveWarrantyYears(), 3);
    EXPECT_EQ(data.warrantyEndFor(protocol), day(2027, 6, 3)); // from the protocol's day

    struct Case {
        ZarnDateTime start;
        int years;
        ZarnDateTime end;
    };
    // Years are added on the calendar. 29 February 2024 plus five years has no such day in 2029
    // and moves on to 1 March, while plus four years reaches the leap year 2028 and keeps the
    // 29th.
    for (const Case& c : std::vector<Case>{{day(2024, 3, 15), 5, day(2029, 3, 15)},
                                           {day(2024, 2, 29), 5, day(2029, 3, 1)},
                                           {day(2024, 2, 29), 4, day(2028, 2, 29)}}) {
        // A start set in the data replaces the protocol's day, and set years replace the three of
        // the basis.
        AcceptanceDataChanges changes;
        changes.warrantyStart = c.start;
        changes.warrantyYears = c.years;
        EXPECT_EQ(data.copyWith(changes).warrantyEndFor(protocol), c.end) << c.end.toIso8601().toStdString();
    }
}

TEST(AcceptanceDataTest, CopyWithClearFlagsWinOverPassedValues)
{
    AcceptanceData data;
    data.defectDeadline = day(2025, 1, 1);
    data.retention = 10.0;
    data.warrantyStart = day(2025, 1, 2);
    data.warrantyYears = 2;
    data.company = "Alt";

    // Changes that are not set leave the value as it was, so only the company differs in this
    // copy.
    AcceptanceDataChanges keep;
    keep.company = "Neu";
    const AcceptanceData kept = data.copyWith(keep);
    EXPECT_EQ(kept.company, "Neu");
    EXPECT_EQ(kept.retention, 10.0);
    EXPECT_EQ(kept.warrantyYears, 2);

    // An empty optional in the changes already means "keep", so emptying a field needs its own
    // flag. Values for retention and years are passed along to show that the flag wins.
    AcceptanceDataChanges clear;
    clear.retention = 20.0;
    clear.warrantyYears = 7;
    clear.clearDefectDeadline = clear.clearRetention = clear.clearWarrantyStart = clear.clearWarrantyYears = true;
    const AcceptanceData cleared = data.copyWith(clear);
    EXPECT_FALSE(cleared.defectDeadline || cleared.retention || cleared.warrantyStart || cleared.warrantyYears);
    // The earlier copy was given "Neu", yet the source still holds "Alt": copyWith returns a new
    // object and leaves its source alone.
    EXPECT_EQ(cleared.company, "Alt");
}
