/*
 * Checks how the text around a clicked point becomes a room's name, number, area, height and
 * finishes, and which reason is thrown when it does not. Rules and distances are tested on page
 * texts built by hand, where each character's box is known; other tests go through real PDFs and
 * the engine's own boxes. recognizeText reads the text near the point, while recognizeInStamp and
 * recognize also refuse a point that is on no stamp. Points are given in PDF coordinates with y
 * upwards, so positions measured from the top of a page are flipped first.
 */
#include "core/pdf/pdf_engine.h"
#include "core/plans/floor_plan_files.h"
#include "core/plans/room_stamp_recognizer.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

using Reason = RoomStampRecognitionException::Reason;

// A page text built by hand, boxes in PDF points with y upwards: each character `advance`
// wide, words one character width apart with a zero box for the blank between them.
class PageChars {
public:
    // The baseline serves as the bottom of each box and the text advances by a fixed width, so
    // positions can be worked out by hand: character i starts at x + i × advance. With the
    // defaults a 12-character line from x = 100 ends at 160.
    PageChars& line(const QString& text, double x, double baseline, double height = 8, double advance = 5)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            m_page.text += text[i];
            const double left = x + double(i) * advance;
            m_page.boxes.append(text[i].isSpace() ? PdfCharBox{}
                                                  : PdfCharBox{left, baseline + height, left + advance, baseline});
        }
        // The line break gets a box as well, because text and boxes are matched by index and must
        // stay equally long.
        m_page.text += QLatin1Char('\n');
        m_page.boxes.append(PdfCharBox{});
        return *this;
    }
    // Lines one below the other every 10 points, the first with its baseline at top.
    PageChars& stamp(const QStringList& lines, double x = 100, double top = 500)
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            line(lines[i], x, top - double(i) * 10);
        return *this;
    }
    const PdfPageText& page() const { return m_page; }

private:
    PdfPageText m_page;
};

// Seven lines that fill every field of the result. Stacked from baseline 500 they reach down to
// 440.
const QStringList buero{QStringLiteral("Büro"),        QStringLiteral("Nr. 1.02"),      QStringLiteral("NGF 23,45 m²"),
                        QStringLiteral("l.Rh 2,60 m"), QStringLiteral("W: Dispersion"), QStringLiteral("D: Akustik"),
                        QStringLiteral("B: Parkett")};

// The default point is on the fourth baseline of a stamp placed at the default position, about the
// middle of the seven-line one.
RoomStampRecognitionResult read(const PageChars& chars, const QPointF& point = {120, 470})
{
    return RoomStampRecognizer::recognizeText(chars.page(), point);
}

// Returns the reason so that a test can compare it, and checks on the way that the exception
// carries the message belonging to it. If nothing is thrown the test has already failed; the value
// returned then only satisfies the signature and is one that no test here expects.
Reason failure(const PdfPageText& page, const QPointF& point)
{
    try {
        RoomStampRecognizer::recognizeText(page, point);
    } catch (const RoomStampRecognitionException& error) {
        EXPECT_EQ(error.message(), RoomStampRecognitionException::messageFor(error.reason()));
        return error.reason();
    }
    ADD_FAILURE() << "no failure";
    return Reason::unreadable;
}

} // namespace

// The stamp drawn into a real PDF and read back through the engine's character boxes.
TEST(RoomStampRecognizer, ReadsTheOfficeStampFromAPdf)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("stamp"));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda has to
    // return the engine.
    const auto write = [&](const QString& name, const QStringList& lines) {
        const QString path = QDir(dir).filePath(name);
        EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(400, 300), [&](QPainter& p) {
                                                      for (qsizetype i = 0; i < lines.size(); ++i)
                                                          ZarnPdfFixture::text(p, 100, 100 + double(i) * 10, lines[i],
                                                                               8);
                                                  }}}));
        return PdfEngine::open(path, PdfEngine::Use::reader);
    };
    // 30 points right of the text start, 20 below the first baseline (y downwards) = 180 upwards.
    const QPointF click(130, 300 - 120);

    // The engine is a temporary that lives until the end of this statement, long enough for the
    // call; the result is kept on its own.
    const RoomStampRecognitionResult full = RoomStampRecognizer::recognize(*write("full.pdf", buero), 0, click);
    EXPECT_EQ(full.name, QStringLiteral("Büro"));
    EXPECT_EQ(full.number, QStringLiteral("1.02"));
    EXPECT_EQ(full.area, 23.45);
    EXPECT_EQ(full.clearHeight, 2.6);
    EXPECT_EQ(full.wallFinish, QStringLiteral("Dispersion"));
    EXPECT_EQ(full.ceilingFinish, QStringLiteral("Akustik"));
    EXPECT_EQ(full.floorFinish, QStringLiteral("Parkett"));
    EXPECT_DOUBLE_EQ(full.confidence, 0.94);
    EXPECT_EQ(full.rawText, buero.join(QLatin1Char('\n')));

    // Only name, number, area and height are left. The three missing finishes together lower the
    // confidence from 0.94 to 0.72.
    const RoomStampRecognitionResult bare =
        RoomStampRecognizer::recognize(*write("bare.pdf", buero.mid(0, 4)), 0, click);
    EXPECT_EQ(bare.number, QStringLiteral("1.02"));
    // A null QString equals an empty one, so this holds for either.
    EXPECT_EQ(bare.wallFinish, QString());
    EXPECT_NEAR(bare.confidence, 0.72, 1e-9);
}

TEST(RoomStampRecognizer, ValueRules)
{
    // An empty string stands for a text field that was not found, nullopt for a missing measure,
    // which keeps it distinct from a measured 0.
    struct Case {
        const char* what;
        QStringList lines;
        const char* name;
        const char* number;
        std::optional<double> area;
        std::optional<double> height;
        const char* wall;
    };
    // Numbers use a decimal comma, and "m2" counts as "m²". In the second case the first line is
    // skipped as a name, so "Büro" on the next line is taken. "Wandfliesen" loses only its label
    // "Wand" and keeps the rest as written. A label with nothing behind it takes the following
    // line, and stays empty when there is none.
    const Case cases[] = {
        {"area needs its unit", {"Büro", "NGF 23,45"}, "Büro", "", std::nullopt, std::nullopt, ""},
        {"a bare number is neither number nor name",
         {"1.02", "Büro", "Fläche: 12,5 m2"},
         "Büro",
         "",
         12.5,
         std::nullopt,
         ""},
        {"number and height spelt out",
         {"Lager", "Raumnummer: A-12", "Raumhöhe 2,75 m"},
         "Lager",
         "A-12",
         std::nullopt,
         2.75,
         ""},
        {"label glued to its value", {"Bad", "Wandfliesen"}, "Bad", "", std::nullopt, std::nullopt, "fliesen"},
        {"value on the next line",
         {"Bad", "W:", "Putz, Anstrich"},
         "Bad",
         "",
         std::nullopt,
         std::nullopt,
         "Putz, Anstrich"},
        {"a bare label on the last line", {"Bad", "Wand:"}, "Bad", "", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RoomStampRecognitionResult r = read(PageChars().stamp(c.lines));
        EXPECT_EQ(r.name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.number, QString::fromUtf8(c.number));
        EXPECT_EQ(r.area, c.area);
        EXPECT_EQ(r.clearHeight, c.height);
        EXPECT_EQ(r.wallFinish, QString::fromUtf8(c.wall));
    }
}

TEST(RoomStampRecognizer, RebuildsLinesFromCharacterBoxes)
{
    // "Ab" with the b 2 points higher still reads left to right; 10-point letters join a line
    // up to 6.5 points off it ("West"), not 6.6 ("12").
    PageChars chars;
    // Each piece is a line of its own in the page text, so the result can only come from the
    // boxes. "b" starts at 105 where "A" ends and joins without a blank; "West" starts 5 points
    // after "Flur" ends at 120 and gets one.
    chars.line(QStringLiteral("A"), 100, 485, 10).line(QStringLiteral("b"), 105, 487, 10);
    chars.line(QStringLiteral("Flur"), 100, 470, 10).line(QStringLiteral("West"), 125, 476.4, 10);
    // At 6.6 points above "Nr", "12" becomes a separate line and is read first, since lines are
    // ordered from the top and not as they were added.
    chars.line(QStringLiteral("Nr"), 100, 455, 10).line(QStringLiteral("12"), 112, 461.6, 10);
    EXPECT_EQ(read(chars).rawText, QStringLiteral("Ab\nFlur West\n12\nNr"));
}

// Neighbouring rooms' stamps inside the search window stay out of the one clicked.
TEST(RoomStampRecognizer, ReadsOnlyTheClickedStampBesideOthers)
{
    PageChars chars;
    // The longest line here ends at x = 160, 30 points before the second stamp. The third overlaps
    // it sideways and starts 20 points below its last baseline, twice the line spacing, so it must
    // be kept apart by height alone.
    chars.stamp({"Küche", "Nr. 1.01", "NGF 14,00 m²"}, 100, 500);
    chars.stamp({"Wohnen", "Nr. 1.04", "NGF 28,40 m²"}, 190, 500);
    chars.stamp({"Bad", "Nr. 1.03", "NGF 11,96 m²"}, 130, 460);
    const RoomStampRecognitionResult left = read(chars, {110, 495});
    EXPECT_EQ(left.rawText, QStringLiteral("Küche\nNr. 1.01\nNGF 14,00 m²"));
    const RoomStampRecognitionResult right = read(chars, {200, 485});
    EXPECT_EQ(right.number, QStringLiteral("1.04"));
    EXPECT_EQ(right.name, QStringLiteral("Wohnen"));
}

TEST(RoomStampRecognizer, Failures)
{
    // Must be a copy: stamp() returns a reference to the temporary, which is gone after this
    // statement.
    const PageChars stamp = PageChars().stamp(buero);
    EXPECT_EQ(failure(PdfPageText{}, {0, 0}), Reason::noTextLayer);
    EXPECT_EQ(failure(PdfPageText{QStringLiteral(" \n "), {PdfCharBox{}, PdfCharBox{}, PdfCharBox{}}}, {0, 0}),
              Reason::noTextLayer);
    // Text without boxes cannot be placed on the page, so it counts as having no text layer.
    EXPECT_EQ(failure(PdfPageText{stamp.page().text, {}}, {100, 500}), Reason::noTextLayer);
    // The rightmost character's centre is at x 162.5, the lowest at y 444.
    EXPECT_EQ(failure(stamp.page(), {313, 470}), Reason::nothingAround);
    // Each of these two points leaves the text in one direction only: the one above is 313 − 162.5
    // = 150.5 points to the right of the last centre, this one 444 − 328 = 116 below the lowest.
    EXPECT_EQ(failure(stamp.page(), {120, 328}), Reason::nothingAround);
    // There is text at the point, but a bare number or a measure gives no room name.
    EXPECT_EQ(failure(PageChars().line(QStringLiteral("123"), 100, 500).page(), {105, 500}), Reason::uncertain);
    EXPECT_EQ(failure(PageChars().line(QStringLiteral("7,5 m"), 100, 500).page(), {105, 500}), Reason::uncertain);
}

TEST(RoomStampRecognizer, ScannedPlanHasNoTextLayer)
{
    const std::unique_ptr<PdfEngine> pdf =
        PdfEngine::open(FloorPlanFiles::get(QStringLiteral("scan.pdf")).path, PdfEngine::Use::reader);
    try {
        RoomStampRecognizer::recognize(*pdf, 0, {300, 400});
        // FAIL leaves the test by returning, not by throwing, so the handler below does not see
        // it.
        FAIL() << "read a stamp from a scan";
    } catch (const RoomStampRecognitionException& error) {
        EXPECT_EQ(error.reason(), Reason::noTextLayer);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Dieser Plan enthält an dieser Stelle keine")));
    }
}

// Every stamp of the drawn floor plans, clicked at the middle of its text.
TEST(RoomStampRecognizer, ReadsEveryStampOfTheFloorPlans)
{
    for (const char* name : {"grundriss_eg.pdf", "dicht_a0.pdf"}) {
        const FloorPlanFiles::File& file = FloorPlanFiles::get(QString::fromUtf8(name));
        const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(file.path, PdfEngine::Use::reader);
        const double height = pdf->pageSize(0).height();
        // The text once per plan: the dense sheet has 288 stamps.
        const PdfPageText page = pdf->pageText(0);
        for (const nlohmann::ordered_json& room : file.truth["rooms"]) {
            const nlohmann::ordered_json& box = room["stamp"];
            // The box in the truth data is measured from the top of the page. On a page 800 high,
            // a stamp from 100 to 140 has its middle at 800 − 120 = 680.
            const QPointF click((box[0].get<double>() + box[2].get<double>()) / 2,
                                height - (box[1].get<double>() + box[3].get<double>()) / 2);
            const QString number = QString::fromStdString(room["number"].get<std::string>());
            SCOPED_TRACE(number.toStdString());
            const RoomStampRecognitionResult r = RoomStampRecognizer::recognizeText(page, click);
            EXPECT_EQ(r.number, number);
            EXPECT_EQ(r.name, QString::fromStdString(room["name"].get<std::string>()));
            EXPECT_EQ(r.area, room["ngf"].get<double>());
            EXPECT_EQ(r.clearHeight, 2.5);
            // The finishes are only checked for being present, not for their wording. Together
            // with the other four fields they give the full 0.94.
            EXPECT_FALSE(r.wallFinish.isEmpty() || r.ceilingFinish.isEmpty() || r.floorFinish.isEmpty());
            EXPECT_DOUBLE_EQ(r.confidence, 0.94);
        }
    }
}

// A press reads only the stamp frame under it: title-block text or text beside a stamp is no room.
TEST(RoomStampRecognizer, APressOutsideEveryStampFrameReadsNothing)
{
    // The title lines have baselines 580 and 570, well above the stamp's 500. Both blocks are in
    // one page text, so only the point decides which one is meant.
    PageChars chars;
    chars.stamp({"Küche", "Nr. 1.01", "NGF 14,00 m²"}, 100, 500);
    chars.stamp({"Bauherr Familie Berger", "Planinhalt Grundriss EG"}, 100, 580);
    const QSizeF size(600, 800);
    const RoomStampRecognitionResult kitchen = RoomStampRecognizer::recognizeInStamp(chars.page(), size, {110, 485});
    EXPECT_EQ(kitchen.name, QStringLiteral("Küche"));
    EXPECT_EQ(kitchen.number, QStringLiteral("1.01"));
    EXPECT_EQ(kitchen.rawText, QStringLiteral("Küche\nNr. 1.01\nNGF 14,00 m²"));

    // The counterpart of failure() for recognizeInStamp, with the same check of the message.
    const auto failureInStamp = [&](const PdfPageText& page, const QPointF& point) {
        try {
            RoomStampRecognizer::recognizeInStamp(page, size, point);
        } catch (const RoomStampRecognitionException& error) {
            EXPECT_EQ(error.message(), RoomStampRecognitionException::messageFor(error.reason()));
            return error.reason();
        }
        ADD_FAILURE() << "no failure";
        return Reason::unreadable;
    };
    // The point is between the two title lines. The kitchen's stamp further down must not be read
    // in their place.
    EXPECT_EQ(failureInStamp(chars.page(), {120, 575}), Reason::outsideStamp);
    // Text with a name but no stamp around it.
    EXPECT_EQ(failureInStamp(PageChars().stamp({"Büro", "Nr. 1.02"}).page(), {110, 495}), Reason::outsideStamp);
    // Far from all text, 280 points below the lowest baseline, the reason is nothingAround;
    // outsideStamp is kept for points that do have text near them.
    EXPECT_EQ(failureInStamp(chars.page(), {450, 200}), Reason::nothingAround);
    EXPECT_EQ(failureInStamp(PdfPageText{}, {0, 0}), Reason::noTextLayer);
    EXPECT_EQ(RoomStampRecognitionException::messageFor(Reason::outsideStamp),
              QStringLiteral("Der Klick liegt auf keinem Raumstempel. Bitte direkt auf den Raumstempel klicken."));
}

// The drawn floor plan through the engine: each stamp is read at its middle, the title block not.
TEST(RoomStampRecognizer, ReadsTheStampsButNotTheTitleBlockOfAFloorPlan)
{
    const FloorPlanFiles::File& file = FloorPlanFiles::get(QStringLiteral("grundriss_eg.pdf"));
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(file.path, PdfEngine::Use::reader);
    const double height = pdf->pageSize(0).height();
    for (const nlohmann::ordered_json& room : file.truth["rooms"]) {
        const nlohmann::ordered_json& box = room["stamp"];
        const QPointF click((box[0].get<double>() + box[2].get<double>()) / 2,
                            height - (box[1].get<double>() + box[3].get<double>()) / 2);
        SCOPED_TRACE(room["number"].get<std::string>());
        // Unlike the test over both plans, this goes through recognize, which also applies the
        // stamp check.
        const RoomStampRecognitionResult r = RoomStampRecognizer::recognize(*pdf, 0, click);
        EXPECT_EQ(r.number, QString::fromStdString(room["number"].get<std::string>()));
        EXPECT_EQ(r.name, QString::fromStdString(room["name"].get<std::string>()));
        EXPECT_EQ(r.area, room["ngf"].get<double>());
    }
    const PdfPageText page = pdf->pageText(0);
    for (const char* text : {"Familie Berger", "Neubau Einfamilienhaus", "Architekturbüro"}) {
        SCOPED_TRACE(text);
        const qsizetype at = page.text.indexOf(QString::fromUtf8(text));
        // Without this stop a missing text would give −1, and the index below would pick the
        // page's second character.
        ASSERT_GE(at, 0);
        // The third character is a letter in all three texts, so its box is a real one and not the
        // zero box of a blank. Page boxes already have y upwards, so their centre is used without
        // flipping.
        const PdfCharBox& c = page.boxes[at + 2];
        try {
            const RoomStampRecognitionResult r =
                RoomStampRecognizer::recognize(*pdf, 0, {(c.left + c.right) / 2, (c.top + c.bottom) / 2});
            // Only records the failure, so the remaining texts are still tried.
            ADD_FAILURE() << "read a room named " << r.name.toStdString();
        } catch (const RoomStampRecognitionException& error) {
            EXPECT_EQ(error.reason(), Reason::outsideStamp);
        }
    }
}
