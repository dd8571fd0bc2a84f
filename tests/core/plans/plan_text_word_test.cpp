/*
 * Checks the path from single characters with boxes to words, and the geometry that prepares it.
 * PDF boxes are first flipped so that y grows downwards, then the steps between neighbouring
 * characters vote on the reading directions in use. For each direction the boxes can be turned so
 * that its text runs left to right, fromChars cuts them into words, and unturn brings a word's box
 * back to the page. Text and boxes are matched by index, so unusable boxes become zero boxes
 * instead of being removed.
 */
#include "core/pdf/pdf_engine.h"
#include "core/plans/plan_text_builder.h"
#include "core/plans/plan_text_word.h"
#include "core/plans/plan_title_block_reader.h"

#include <gtest/gtest.h>

namespace {

QStringList texts(const QList<PlanTextWord>& words)
{
    QStringList list;
    for (const PlanTextWord& word : words)
        list.append(word.text);
    return list;
}

// n characters in a row stepping by (dx, dy), each box 6 × 6.
void row(QString& text, QList<PlanPageBox>& boxes, int n, double x, double y, double dx, double dy)
{
    // Neighbouring characters form the steps, so n characters give n - 1 of them, all in the
    // direction (dx, dy).
    for (int i = 0; i < n; ++i) {
        text += QLatin1Char('x');
        boxes.append({x + i * dx, y + i * dy, x + i * dx + 6, y + i * dy + 6});
    }
    // The blank with its zero box parts this run from the next; otherwise the jump between two
    // runs would be one more step.
    text += QLatin1Char(' ');
    boxes.append(PlanPageBox{});
}

} // namespace

TEST(PlanTextWord, WordsEndAtBlanksEmptyBoxesGapsAndLineChanges)
{
    // A blank ends a word even when the boxes touch; so does a character whose box has no width.
    QString text = QStringLiteral("ab cd|ef");
    // The blank has a real box from 10 to 15 and the "|" one from 25 to 25, so the first split
    // comes from the character and the second from the missing width.
    QList<PlanPageBox> boxes = {{0, 0, 5, 8},   {5, 0, 10, 8},  {10, 0, 15, 8}, {15, 0, 20, 8},
                                {20, 0, 25, 8}, {25, 0, 25, 8}, {25, 0, 30, 8}, {30, 0, 35, 8}};
    EXPECT_EQ(texts(PlanTextWord::fromChars(text, boxes)), (QStringList{"ab", "cd", "ef"}));

    PlanTextBuilder spaced;
    spaced.word(QStringLiteral("N"), 0, 0).word(QStringLiteral("G"), 14, 0);
    // The builder put a blank with a zero box at index 1. Once it is removed, two boxes are left
    // to match the two characters of "NG".
    QList<PlanPageBox> joined = spaced.boxes();
    // Without the blank between them the gap of 9, wider than the height 8, still splits.
    joined.removeAt(1);
    EXPECT_EQ(texts(PlanTextWord::fromChars(QStringLiteral("NG"), joined)), (QStringList{"N", "G"}));

    const QList<PlanPageBox> lines = {{0, 0, 5, 8}, {5, 0, 10, 8}, {0, 10, 5, 18}, {5, 10, 10, 18}};
    const QList<PlanTextWord> words = PlanTextWord::fromChars(QStringLiteral("abcd"), lines);
    ASSERT_EQ(texts(words), (QStringList{"ab", "cd"}));
    // A word's box spans its characters: {0, 10, 5, 18} and {5, 10, 10, 18} together.
    EXPECT_EQ(words[1].box(), (PlanPageBox{0, 10, 10, 18}));

    // Back to the left by more than one height starts a new word.
    const QList<PlanPageBox> back = {{50, 0, 55, 8}, {30, 0, 35, 8}};
    EXPECT_EQ(texts(PlanTextWord::fromChars(QStringLiteral("ab"), back)), (QStringList{"a", "b"}));
}

TEST(PlanTextWord, OnlyTheShorterOfTextAndBoxesCounts)
{
    const QList<PlanPageBox> boxes = {{0, 0, 5, 8}, {5, 0, 10, 8}};
    EXPECT_EQ(texts(PlanTextWord::fromChars(QStringLiteral("abcdef"), boxes)), (QStringList{"ab"}));
    const QList<PlanPageBox> more = {{0, 0, 5, 8}, {5, 0, 10, 8}, {10, 0, 15, 8}};
    EXPECT_EQ(texts(PlanTextWord::fromChars(QStringLiteral("a"), more)), (QStringList{"a"}));
    EXPECT_TRUE(PlanTextWord::fromChars(QString(), more).isEmpty());
    EXPECT_TRUE(PlanTextWord::fromChars(QStringLiteral("abc"), {}).isEmpty());
    // Without votes the result falls back to "R" instead of an empty list.
    EXPECT_EQ(PlanTitleBlockReader::textFrames(QString(), {}), QStringList{"R"});
}

TEST(PlanTitleBlockReader, CharRectsDownFlipsAndDropsUnusableBoxes)
{
    // Boxes are left, top, right, bottom with y upwards: 842 - 700 = 142 and 842 - 690 = 152. The
    // others have no width, a top below the bottom, or nothing set. The size stays 4 to keep the
    // indexes in step with the text.
    const QList<PdfCharBox> pdf = {{10, 700, 20, 690}, {20, 700, 20, 690}, {10, 690, 20, 700}, {}};
    const QList<PlanPageBox> down = PlanTitleBlockReader::charRectsDown(pdf, 842);
    ASSERT_EQ(down.size(), 4);
    EXPECT_EQ(down[0], (PlanPageBox{10, 142, 20, 152}));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(down[i], PlanPageBox{}) << i;
}

TEST(PlanTitleBlockReader, TextFramesNeedTwentyVotesAndThreePercent)
{
    struct Case {
        int right, up, down, left;
        QStringList frames;
    };
    // A direction needs at least 20 votes and 3 percent of the total: 1040 votes ask for 31.2,
    // which 40 reaches, and 1030 ask for 30.9, which 30 misses. With 50 votes, 3 percent is only
    // 1.5 and the minimum of 20 decides.
    const Case cases[] = {
        {19, 19, 0, 0, {"R"}},        // nothing reaches 20
        {1000, 40, 0, 0, {"R", "U"}}, // threshold 31.2
        {1000, 30, 0, 0, {"R"}},      // 30 < 30.9
        {0, 0, 25, 25, {"D", "L"}},   // fixed order, R absent
        {0, 0, 0, 0, {"R"}},
    };
    for (const Case& c : cases) {
        QString text;
        QList<PlanPageBox> boxes;
        // A run of n + 1 characters gives n votes.
        if (c.right)
            row(text, boxes, c.right + 1, 0, 0, 6, 0);
        if (c.up)
            row(text, boxes, c.up + 1, 100, 800, 0, -6);
        if (c.down)
            row(text, boxes, c.down + 1, 200, 0, 0, 6);
        if (c.left)
            row(text, boxes, c.left + 1, 500, 400, -6, 0);
        EXPECT_EQ(PlanTitleBlockReader::textFrames(text, boxes), c.frames) << c.right << " " << c.up;
    }
    // Far apart characters (more than three box sizes) and blanks do not vote.
    QString text;
    QList<PlanPageBox> boxes;
    // The 40 characters would give 39 downward votes, well above 20, if distance did not count;
    // their step of 30 exceeds 3 × 6 = 18.
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("x");
        boxes.append({0, i * 30.0, 6, i * 30.0 + 6});
    }
    EXPECT_EQ(PlanTitleBlockReader::textFrames(text, boxes), QStringList{"R"});
}

TEST(PlanTitleBlockReader, TurningAndTurningBackIsTheIdentity)
{
    const double w = 1191;
    const double h = 842;
    const PlanPageBox box{100.3, 200.7, 130.1, 209.9};
    // Expected boxes use the unturned page size. For "U" the left edge is 842 - 209.9 = 632.1 and
    // the top is the old left edge, 100.3.
    const std::pair<const char*, PlanPageBox> turned[] = {
        {"R", box},
        {"U", {h - box.bottom, box.left, h - box.top, box.right}},
        {"D", {box.top, w - box.right, box.bottom, w - box.left}},
        {"L", {w - box.right, h - box.bottom, w - box.left, h - box.top}},
    };
    for (const auto& [direction, expected] : turned) {
        // The empty box and the one without width both come out as zero boxes and keep their
        // places.
        const QList<PlanPageBox> out = PlanTitleBlockReader::turnAll({box, {}, {5, 5, 5, 9}}, direction, w, h);
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[0], expected) << direction;
        EXPECT_EQ(out[1], PlanPageBox{}) << direction;
        EXPECT_EQ(out[2], PlanPageBox{}) << direction;
        // unturn takes the same page size as turnAll, not a swapped one. Subtracting twice can
        // leave rounding errors, hence the tolerance.
        const PlanPageBox back = PlanTitleBlockReader::unturn(out[0], direction, w, h);
        EXPECT_NEAR(back.left, box.left, 1e-9) << direction;
        EXPECT_NEAR(back.top, box.top, 1e-9) << direction;
        EXPECT_NEAR(back.right, box.right, 1e-9) << direction;
        EXPECT_NEAR(back.bottom, box.bottom, 1e-9) << direction;
    }
}

TEST(PlanTitleBlockReader, TurnedTextReadsLeftToRightInItsFrame)
{
    // "NGF" running upwards on a portrait page.
    const double w = 595;
    const double h = 842;
    // N spans y 495 to 500, G 490 to 495 and F 485 to 490. Turned with "U" their left edges become
    // 342, 347 and 352, so they touch in reading order and form one word.
    QList<PlanPageBox> boxes;
    for (int i = 0; i < 3; ++i)
        boxes.append({100, 500.0 - (i + 1) * 5, 108, 500.0 - i * 5});
    const QList<PlanTextWord> words =
        PlanTextWord::fromChars(QStringLiteral("NGF"), PlanTitleBlockReader::turnAll(boxes, "U", w, h));
    ASSERT_EQ(texts(words), QStringList{"NGF"});
    EXPECT_EQ(PlanTitleBlockReader::unturn(words[0].box(), "U", w, h), (PlanPageBox{100, 485, 108, 500}));
}
