/*
 * Checks how a plan's scale is found in its text and how the result is put into words. readChars
 * works on characters and boxes, which most tests lay out with PlanTextBuilder; readPage does the
 * same job for a PDF file. A scale next to a title block label wins over one behind an "M", and
 * that over a bare one. Differing scales of the winning kind give a reading without a scale but
 * with the list of candidates. Files that cannot be opened end in a ZarnError.
 */
#include "core/pdf/pdf_engine.h"
#include "core/plans/floor_plan_files.h"
#include "core/plans/plan_text_builder.h"
#include "core/plans/plan_title_block_reader.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {

PlanScaleReading read(const PlanTextBuilder& page, double w = 1191, double h = 842)
{
    return PlanTitleBlockReader::readChars(page.text(), page.boxes(), w, h);
}

// Enough other text on the page that the reading direction "R" is in use.
PlanTextBuilder withBody()
{
    PlanTextBuilder page;
    // Within the words this gives 5 + 14 + 8 = 27 steps to the right, above the 20 votes a
    // direction needs. No word looks like a scale, so the body adds no candidate.
    page.line({QStringLiteral("Neubau"), QStringLiteral("Einfamilienhaus"), QStringLiteral("Lindenweg")}, 40, 40);
    return page;
}

} // namespace

TEST(PlanTitleBlockReader, LabelledScalesBeatViewLabelsAndKeepCloseCompetitors)
{
    // The expected reading holds the source, the scale if there is just one, the candidates in
    // ascending order, and whether they come from a title block label.
    struct Case {
        const char* name;
        PlanTextBuilder page;
        PlanScaleReading expected;
    };
    QList<Case> cases;
    {
        // The two view labels agree on 1:50 and still lose to the single labelled scale.
        PlanTextBuilder page = withBody();
        page.line({QStringLiteral("Maßstab:"), QStringLiteral("1:100")}, 800, 700);
        page.line({QStringLiteral("M"), QStringLiteral("1:50")}, 100, 400)
            .line({QStringLiteral("M"), QStringLiteral("1:50")}, 400, 400);
        cases.append({"label beats view labels", page, {PlanScaleSource::titleBlock, 100, {100}, true}});
    }
    {
        // 30 and 60 points right of the label: 60 <= 30 + 45, both kept.
        PlanTextBuilder page = withBody();
        // The label's seven characters end at 800 + 7 × 5 = 835, from which the distances are
        // measured.
        page.word(QStringLiteral("Maßstab"), 800, 700)
            .word(QStringLiteral("1:50"), 865, 700)
            .word(QStringLiteral("1:100"), 895, 700);
        cases.append({"two on the label's line", page, {PlanScaleSource::multiple, std::nullopt, {50, 100}, true}});
    }
    {
        // 20 and 80 points away: only the nearer one.
        PlanTextBuilder page = withBody();
        // Nine characters end at 845, so 1:50 is 20 away and 1:20 is 80 away, beyond 20 + 45 = 65.
        // Case, SS for ß and the trailing point do not stop the label from being recognised.
        page.word(QStringLiteral("MASSSTAB."), 800, 700)
            .word(QStringLiteral("1:50"), 865, 700)
            .word(QStringLiteral("1:20"), 925, 700);
        cases.append({"upper-case label with point", page, {PlanScaleSource::titleBlock, 50, {50}, true}});
    }
    {
        PlanTextBuilder page = withBody();
        // The scale starts 12 points under the label's lower edge, and its brackets are ignored.
        page.word(QStringLiteral("Maßstab"), 800, 700).word(QStringLiteral("(1:20)"), 810, 720);
        cases.append({"below the label", page, {PlanScaleSource::titleBlock, 20, {20}, true}});
    }
    {
        PlanTextBuilder page = withBody();
        // The scale is as near as in the cases above; without a valid label it counts as the only
        // one on the page.
        page.word(QStringLiteral("Maßstäbe"), 800, 700).word(QStringLiteral("1:100"), 850, 700);
        cases.append({"Maßstäbe is no label", page, {PlanScaleSource::single, 100, {100}, false}});
    }
    {
        PlanTextBuilder page = withBody();
        page.line({QStringLiteral("M"), QStringLiteral("1:50")}, 100, 400)
            .line({QStringLiteral("M"), QStringLiteral("1:20")}, 400, 400);
        cases.append({"two view labels", page, {PlanScaleSource::multiple, std::nullopt, {20, 50}, false}});
    }
    {
        PlanTextBuilder page = withBody();
        // A small "m" and a trailing semicolon are accepted. The bare 1:50 names the same scale,
        // so it brings no second candidate.
        page.line({QStringLiteral("m"), QStringLiteral("1:50;")}, 100, 400).line({QStringLiteral("1:50")}, 400, 300);
        cases.append({"one view label", page, {PlanScaleSource::viewLabel, 50, {50}, false}});
    }
    {
        PlanTextBuilder page = withBody();
        // Even beside a label a scale outside the accepted ones is dropped, which leaves the same
        // result as a page without any.
        page.line({QStringLiteral("Maßstab"), QStringLiteral("1:300")}, 800, 700);
        cases.append({"1:300 is no accepted scale", page, PlanScaleReading::noneReading()});
    }
    {
        // A page without characters has a result of its own, apart from a page whose text holds no
        // scale.
        PlanTextBuilder page;
        cases.append({"no text", page, PlanScaleReading::noTextReading()});
    }
    for (const Case& c : cases)
        EXPECT_EQ(read(c.page), c.expected) << c.name << ": " << read(c.page).toString().toStdString();
}

TEST(PlanTitleBlockReader, SplitScaleCountsOnlyWhenItsWordsAreClose)
{
    // Characters 8 high, 5 wide: one character width apart is close, two heights (16) are not.
    PlanTextBuilder close = withBody();
    // The words span 100 to 105, 110 to 115 and 120 to 135, with gaps of 5.
    close.word(QStringLiteral("1"), 100, 300).word(QStringLiteral(":"), 110, 300).word(QStringLiteral("100"), 120, 300);
    EXPECT_EQ(read(close), (PlanScaleReading{PlanScaleSource::single, 100, {100}, false}));

    PlanTextBuilder apart = withBody();
    // Here "1" ends at 105 and the colon starts at 121, then 126 and 142: both gaps are exactly
    // 16, which is already too far.
    apart.word(QStringLiteral("1"), 100, 300).word(QStringLiteral(":"), 121, 300).word(QStringLiteral("100"), 142, 300);
    EXPECT_EQ(read(apart), PlanScaleReading::noneReading());

    PlanTextBuilder twoWords = withBody();
    // A split in two parts is joined as well, and the comma after 25 is dropped.
    twoWords.word(QStringLiteral("1:"), 100, 300).word(QStringLiteral("25,"), 115, 300);
    EXPECT_EQ(read(twoWords), (PlanScaleReading{PlanScaleSource::single, 25, {25}, false}));
}

TEST(PlanScaleReading, DescriptionsAndTexts)
{
    // The two readings with several scales differ in wording through the last field: true speaks
    // of the title block, false of the plan.
    const std::pair<PlanScaleReading, const char*> cases[] = {
        {{PlanScaleSource::titleBlock, 100, {100}, true}, "Maßstab 1:100 aus dem Plankopf"},
        {{PlanScaleSource::viewLabel, 50, {50}, false}, "Maßstab 1:50 aus der Planbeschriftung"},
        {{PlanScaleSource::single, 20, {20}, false}, "Im Plan steht nur der Maßstab 1:20"},
        {{PlanScaleSource::multiple, std::nullopt, {50, 100}, true}, "Mehrere Maßstäbe im Plankopf: 1:50, 1:100"},
        {{PlanScaleSource::multiple, std::nullopt, {20, 50}, false}, "Mehrere Maßstäbe im Plan: 1:20, 1:50"},
        {PlanScaleReading::noneReading(), "Kein Maßstab im Plan gefunden"},
        {PlanScaleReading::noTextReading(), "Der Plan hat keine auslesbare Textebene"},
    };
    for (const auto& [reading, text] : cases) {
        EXPECT_EQ(reading.description(), QString::fromUtf8(text));
        // Names must survive the round trip for each source in the table; an unknown name gives no
        // value instead of a default.
        EXPECT_EQ(PlanScaleReading::sourceFromName(PlanScaleReading::sourceName(reading.source)), reading.source);
    }
    EXPECT_EQ(cases[0].first.scaleText(), QStringLiteral("1:100"));
    EXPECT_EQ(cases[3].first.scaleText(), std::nullopt);
    EXPECT_EQ(cases[0].first.toString(), QStringLiteral("titleBlock:100:100"));
    // The dash stands for the missing single scale; the candidates follow after the second colon.
    EXPECT_EQ(cases[3].first.toString(), QStringLiteral("multiple:-:50,100"));
    EXPECT_EQ(PlanScaleReading::sourceFromName(QStringLiteral("Plankopf")), std::nullopt);
}

TEST(PlanTitleBlockReader, ReadsTheFixturePlansAsTheirTruthSays)
{
    for (const char* name :
         {"grundriss_eg.pdf", "grundriss_eg_U.pdf", "grundriss_eg_D.pdf", "grundriss_eg_L.pdf", "mehrseitig.pdf",
          "scan.pdf", "ohne_massstab.pdf", "zwei_massstaebe.pdf", "grundriss_eg_rot90.pdf"}) {
        const FloorPlanFiles::File& file = FloorPlanFiles::get(QString::fromUtf8(name));
        const PlanScaleReading reading = PlanTitleBlockReader::readPage(file.path).scaleReading;
        // The description contains the scale when there is one, so comparing it checks the number
        // too; the next check covers only whether a scale is present.
        EXPECT_EQ(reading.description().toStdString(), file.truth["description"].get<std::string>()) << name;
        EXPECT_EQ(reading.scale.has_value(), !file.truth["scale"].is_null()) << name;
    }
}

TEST(PlanTitleBlockReader, FilesTheEngineCannotOpenFailWithItsMessage)
{
    for (const char* name : {"geschuetzt.pdf", "kaputt.pdf"}) {
        const QString path = FloorPlanFiles::get(QString::fromUtf8(name)).path;
        // The message is taken from the engine itself, so the test holds whatever its wording is.
        QString engineMessage;
        try {
            PdfEngine::open(path, PdfEngine::Use::reader);
        } catch (const ZarnError& error) {
            engineMessage = error.message();
        }
        // An empty message would mean that the engine opened the file after all, and the
        // comparison below would have nothing to go by.
        ASSERT_FALSE(engineMessage.isEmpty()) << name;
        try {
            PlanTitleBlockReader::readPage(path);
            ADD_FAILURE() << name << " was read";
        } catch (const ZarnError& error) {
            EXPECT_EQ(error.message(), engineMessage);
        }
    }
}
