// The opening entry form's reading and the list's texts of an opening.
#include "core/plan/room_opening_form.h"

#include <gtest/gtest.h>

namespace {

RoomOpeningForm filled(const QString& kind = QStringLiteral("Tür"))
{
    RoomOpeningForm form;
    form.kind = kind;
    form.width = QStringLiteral("0,885");
    form.height = QStringLiteral("2.135");
    return form;
}

} // namespace

// Each case puts one bad text into an otherwise filled form, and read() must then give no opening
// at all instead of one with a corrected value.
TEST(RoomOpeningForm, RefusesSizesCountsAndOptionalNumbersOutsideTheirRange)
{
    struct Case {
        const char* what;
        // A pointer to member lets the loop below write to whichever text field the case names.
        QString RoomOpeningForm::*field;
        QString text;
        QString kind;
    };
    const QString door = QStringLiteral("Tür");
    const QString window = QStringLiteral("Fenster");
    // A grouped number such as "1.234,5" is refused, although one comma or one point alone is
    // accepted as the decimal mark. The sill case needs "Fenster", because under another kind a
    // negative sill would not be looked at.
    const Case cases[] = {
        {"fractional count", &RoomOpeningForm::count, QStringLiteral("1.5"), door},
        {"zero count", &RoomOpeningForm::count, QStringLiteral("0"), door},
        {"empty count", &RoomOpeningForm::count, QString(), door},
        {"zero width", &RoomOpeningForm::width, QStringLiteral("0"), door},
        {"negative height", &RoomOpeningForm::height, QStringLiteral("-2"), door},
        {"text as width", &RoomOpeningForm::width, QStringLiteral("breit"), door},
        {"grouped width", &RoomOpeningForm::width, QStringLiteral("1.234,5"), door},
        {"negative sound insulation", &RoomOpeningForm::soundInsulation, QStringLiteral("-1"), door},
        {"sound insulation as text", &RoomOpeningForm::soundInsulation, QStringLiteral("laut"), door},
        {"negative sill of a window", &RoomOpeningForm::sill, QStringLiteral("-0,1"), window},
    };
    for (const Case& c : cases) {
        // A fresh form for each case keeps one bad text from causing the refusal of the next.
        RoomOpeningForm form = filled(c.kind);
        form.*c.field = c.text;
        EXPECT_FALSE(form.read(QStringLiteral("o1"))) << c.what;
    }
}

TEST(RoomOpeningForm, ReadsTrimmedFieldsAndKeepsTheSillOnlyForAWindow)
{
    RoomOpeningForm form = filled(QStringLiteral("Fenster"));
    form.sill = QStringLiteral(" 0,90 ");
    form.component = QStringLiteral("  C-0108.F03 ");
    form.type = QStringLiteral(" TYP 01.0");
    form.identifier = QStringLiteral("D 437 ");
    form.soundInsulation = QStringLiteral("37");
    form.remark = QStringLiteral(" zweiflügelig\n");
    form.count = QStringLiteral(" 2 ");
    const std::optional<RoomOpening> window = form.read(QStringLiteral("o1"));
    // Stops here when reading failed, since the lines below dereference the optional.
    ASSERT_TRUE(window);
    EXPECT_EQ(window->id, QStringLiteral("o1"));
    EXPECT_DOUBLE_EQ(window->widthMeters, 0.885);
    EXPECT_DOUBLE_EQ(window->heightMeters, 2.135);
    EXPECT_EQ(window->sillHeightMeters, 0.9);
    EXPECT_EQ(window->component, QStringLiteral("C-0108.F03"));
    EXPECT_EQ(window->type, QStringLiteral("TYP 01.0"));
    EXPECT_EQ(window->identifier, QStringLiteral("D 437"));
    EXPECT_EQ(window->soundInsulationDb, 37.0);
    EXPECT_EQ(window->remark, QStringLiteral("zweiflügelig"));
    EXPECT_EQ(window->count, 2);
    // The form holds typed data only, so a read opening has no place on the plan and no wall
    // segment yet.
    EXPECT_FALSE(window->isPlaced());
    EXPECT_FALSE(window->wallSegmentIndex);

    // The same sill under another kind is neither checked nor kept.
    for (const QString& kind : {QStringLiteral("Tür"), QStringLiteral("Öffnung")}) {
        // The form keeps its other fields from above, so kind and sill alone decide. For a window
        // "-5" would be refused.
        form.kind = kind;
        form.sill = QStringLiteral("-5");
        const std::optional<RoomOpening> other = form.read(QStringLiteral("o2"));
        ASSERT_TRUE(other) << kind.toStdString();
        EXPECT_FALSE(other->sillHeightMeters);
        EXPECT_EQ(other->kind, kind);
    }
}

TEST(RoomOpeningText, ListRowsNameComponentKindCountAndSizes)
{
    RoomOpening window;
    window.kind = QStringLiteral("Fenster");
    window.widthMeters = 1.2;
    window.heightMeters = 1.4;
    window.sillHeightMeters = 0.9;
    EXPECT_EQ(RoomOpeningText::title(window), QStringLiteral("Fenster · 1 Stk."));
    // The area is width times height for the one piece: 1.20 × 1.40 = 1.68 m².
    EXPECT_EQ(RoomOpeningText::subtitle(window), QStringLiteral("1,20 × 1,40 m · BRH 0,90 m · 1,68 m²"));

    // The copy still holds the sill of 0.9, so its absence from the subtitle comes from the kind
    // and not from a missing value.
    RoomOpening door = window;
    door.kind = QStringLiteral("Öffnung");
    door.component = QStringLiteral("C-0109.T01");
    door.count = 3;
    door.type = QStringLiteral("TYP 01.0");
    door.identifier = QStringLiteral("D 437-X-T-01");
    // A sill is a window's only: an opening of another kind shows none.
    EXPECT_EQ(RoomOpeningText::title(door), QStringLiteral("C-0109.T01 · Öffnung · 3 Stk."));
    // The area covers all pieces: 1.20 × 1.40 × 3 = 5.04 m². Component and count stand in the
    // title, type and identifier here.
    EXPECT_EQ(RoomOpeningText::subtitle(door), QStringLiteral("1,20 × 1,40 m · 5,04 m² · TYP 01.0 · D 437-X-T-01"));
    EXPECT_FALSE(door.isWindow());
    // Form text is rounded to millimetres and uses a decimal point, unlike the list's two places
    // with a comma. A missing width gives an empty field, not "0".
    EXPECT_EQ(RoomOpeningForm::widthText(8.8194), QStringLiteral("8.819"));
    EXPECT_EQ(RoomOpeningForm::widthText(std::nullopt), QString());
}
