/*
 * Checks the markups drawn on a document page: reading and writing them as JSON, choosing which
 * are shown and in what colour, and painting them. The JSON tests fix the defaults, the failures
 * and the exact text, because the list is written by a faster path that must match the general
 * writer. The painter tests draw onto a small white image and look at single pixels. Points are
 * stored as fractions of the page, so on a 100 by 100 image 0.4 lies at pixel 40.
 */
#include "core/data/issues/document_workspace_files.h"
#include "core/documents/document_markup.h"
#include "core/documents/document_markup_painter.h"
#include "core/util/zarn_error.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The colour passed to colorFor is used only for types without a colour of their own. The point
// (0.5, 0.5) puts the pin at (50, 50) on the default image.
DocumentMarkup pinAt(const QString& type, const std::optional<QString>& recordId)
{
    DocumentMarkup pin;
    pin.id = QStringLiteral("markup-1");
    pin.type = type;
    pin.colorValue = DocumentMarkups::colorFor(type, 0xFF112233);
    pin.recordId = recordId;
    pin.points = {QPointF(0.5, 0.5)};
    return pin;
}

// The image starts out opaque white, so any pixel the painter leaves alone still compares equal to
// white.
QImage paintedOnWhite(const DocumentMarkupPainter& painter, QSize size = QSize(100, 100))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

} // namespace

// Only the id is given in the first read; everything else takes a default. 4292430410 is
// 0xFFD94A4A, the same red that defect pins use.
TEST(DocumentMarkup, ReadsDefaultsAndCutsNumbersTowardZero)
{
    const DocumentMarkup bare = DocumentMarkup::fromJson(ordered_json{{"id", "m1"}});
    EXPECT_EQ(bare.type, "rectangle");
    EXPECT_EQ(bare.pageNumber, 1);
    EXPECT_EQ(bare.colorValue, 4292430410u);
    EXPECT_TRUE(bare.projectId.isEmpty() && bare.documentId.isEmpty() && bare.revisionId.isEmpty());
    EXPECT_TRUE(bare.points.isEmpty() && bare.label.isEmpty() && !bare.recordId);

    // Numbers may arrive as decimals: page 2.9 becomes 2, and 4278744529.0 becomes 0xFF0875D1. A
    // null recordId counts as absent, a missing coordinate reads as 0, and unknown keys are
    // ignored.
    const DocumentMarkup cut =
        DocumentMarkup::fromJson(ZarnJson::parse(QByteArray(R"({"id":"m2","pageNumber":2.9,"colorValue":4278744529.0,
            "recordId":null,"points":[{"x":1},{}],"extra":true})")));
    EXPECT_EQ(cut.pageNumber, 2);
    EXPECT_EQ(cut.colorValue, 0xFF0875D1u);
    ASSERT_EQ(cut.points.size(), 2);
    EXPECT_EQ(cut.points[0], QPointF(1, 0));
    EXPECT_EQ(cut.points[1], QPointF(0, 0));
}

// The first text has no id, the one key that may not be left out. The others have a value of the
// wrong kind. Each must fail as a ZarnError, so that callers need to catch just that type.
TEST(DocumentMarkup, AValueOfTheWrongKindFailsTheRead)
{
    for (const char* text : {R"({"type":"pen"})", R"({"id":7})", R"({"id":"a","pageNumber":"2"})",
                             R"({"id":"a","points":[1]})", R"({"id":"a","points":{}})", R"({"id":"a","label":3})",
                             R"({"id":"a","recordId":4})", R"({"id":"a","colorValue":"rot"})"})
        EXPECT_THROW(DocumentMarkup::fromJson(ZarnJson::parse(QByteArray(text))), ZarnError) << text;
}

TEST(DocumentMarkup, WritesTheTenKeysInOrderWithShortestPoints)
{
    DocumentMarkup markup;
    markup.id = QStringLiteral("markup-7");
    markup.projectId = QStringLiteral("p");
    markup.documentId = QStringLiteral("d");
    markup.revisionId = QStringLiteral("r");
    markup.type = QStringLiteral("note");
    markup.label = QStringLiteral("Prüfen");
    markup.points = {QPointF(0.25, 1.0), QPointF(0.1, 0.0)};
    // The comparison is on the text, so key order and number format count: whole coordinates keep
    // their ".0", 0.1 is written in its shortest form, and a missing recordId is written as null.
    EXPECT_EQ(ZarnJson::writeString(markup.toJson()),
              QString::fromUtf8(R"({"id":"markup-7","projectId":"p","documentId":"d","revisionId":"r","type":"note",)"
                                R"("pageNumber":1,"colorValue":4292430410,"recordId":null,"label":"Prüfen",)"
                                R"("points":[{"x":0.25,"y":1.0},{"x":0.1,"y":0.0}]})"));
    EXPECT_EQ(DocumentMarkup::fromJson(markup.toJson()), markup);
}

TEST(DocumentMarkup, TheListIsWrittenAsTheJsonWriterWritesIt)
{
    // The save writes the text straight from the markups; it must stay the writer's text.
    DocumentMarkup plain;
    plain.id = QStringLiteral("a");
    // The strings cover what needs care when escaping: quotes, a newline, a tab, a control
    // character, a backslash, umlauts and a character outside the basic plane.
    DocumentMarkup full = pinAt(QStringLiteral("defect"), QStringLiteral("rec-\"1\"\n"));
    full.projectId = QStringLiteral("P-12 Schule");
    full.documentId = QStringLiteral("doc/ü");
    full.revisionId = QStringLiteral("rev\t\x01");
    full.label = QStringLiteral("Tür „3“ – 😀 \\ /");
    // Too large for 32 bits, so a narrower type anywhere on the way would change it.
    full.pageNumber = 1234567890123;
    full.colorValue = 0xFFFFFFFFu;
    // Numbers whose text is easy to get wrong: negative zero, values that need an exponent, and
    // 0.1 + 0.2, which needs 17 digits to read back the same.
    full.points = {QPointF(0.0, -0.0), QPointF(1e-7, 1e21), QPointF(-12345.678, 0.1 + 0.2), QPointF(3, 1e300)};
    // The empty list, a single entry and three entries cover the brackets and the separators.
    const QList<QList<DocumentMarkup>> cases = {{}, {plain}, {full}, {plain, full, plain}};
    for (const QList<DocumentMarkup>& markups : cases)
        EXPECT_EQ(DocumentMarkups::encodeList(markups),
                  DocumentWorkspaceFiles::encode(DocumentMarkups::toJsonList(markups)))
            << markups.size();
}

// The second argument is the active colour. Passing 1 shows that the three pin types ignore it,
// while a cloud takes it over unchanged.
TEST(DocumentMarkup, PinsTakeTheirTypeColourEverythingElseTheActiveOne)
{
    EXPECT_EQ(DocumentMarkups::colorFor("task", 1), 0xFF0875D1u);
    EXPECT_EQ(DocumentMarkups::colorFor("defect", 1), 0xFFD94A4Au);
    EXPECT_EQ(DocumentMarkups::colorFor("rfi", 1), 0xFFE5A323u);
    EXPECT_EQ(DocumentMarkups::colorFor("cloud", 0xFF00FF00), 0xFF00FF00u);
}

// A markup is shown only if both its document and its revision match the document's current
// revision. "x" names another document, and "bare" names neither.
TEST(DocumentMarkup, OnlyTheCurrentRevisionsMarkupsAreShown)
{
    ManagedDocument document(QStringLiteral("d1"), QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("Plan"),
                             {DocumentRevision{QStringLiteral("r1"), 1, QStringLiteral("a.png"), {}, 0, {}}});
    DocumentMarkup old =
        DocumentMarkup::fromJson(ordered_json{{"id", "old"}, {"documentId", "d1"}, {"revisionId", "r1"}});
    DocumentMarkup other =
        DocumentMarkup::fromJson(ordered_json{{"id", "x"}, {"documentId", "d2"}, {"revisionId", "r1"}});
    DocumentMarkup bare = DocumentMarkup::fromJson(ordered_json{{"id", "bare"}});
    const QList<DocumentMarkup> all{old, other, bare};
    ASSERT_EQ(DocumentMarkups::visibleMarkups(all, document).size(), 1);

    // With "r2" as the current revision, the markup made on "r1" disappears from view.
    document.revisions.append(DocumentRevision{QStringLiteral("r2"), 2, QStringLiteral("b.png"), {}, 0, {}});
    EXPECT_TRUE(DocumentMarkups::visibleMarkups(all, document).isEmpty());
    EXPECT_EQ(all.size(), 3); // kept for the file
    // Without any revision there is no current one, so nothing can match.
    document.revisions.clear();
    EXPECT_TRUE(DocumentMarkups::visibleMarkups(all, document).isEmpty());
}

// Both "Geschlossen" and "Erledigt" count as completed. The resulting ids are what the painter
// uses to turn pins green.
TEST(DocumentMarkup, CompletedRecordsAreDoneOrClosed)
{
    const QList<DocumentWorkspaceRecord> records =
        DocumentWorkspaceRecords::fromJsonList({{{"id", "a"}, {"status", "Geschlossen"}},
                                                {{"id", "b"}, {"status", "Erledigt"}},
                                                {{"id", "c"}, {"status", "In Bearbeitung"}}});
    EXPECT_EQ(DocumentMarkups::completedRecordIds(records), (QSet<QString>{"a", "b"}));
}

TEST(DocumentMarkupPainter, NoteBoxAndCloudRadiusFollowTheirRules)
{
    // Five letters give 110 and twenty give 140. At 7 per letter five would only need 35, so short
    // notes get a minimum width.
    EXPECT_EQ(DocumentMarkupPainter::noteWidth(QStringLiteral("12345")), 110.0);
    EXPECT_EQ(DocumentMarkupPainter::noteWidth(QString(20, QLatin1Char('x'))), 140.0);
    // The radius is a seventh of the shorter side, held between 8 and 14: 40 / 7 is below 8, 500 /
    // 7 is far above 14, and 70 / 7 gives 10. The longer side, 77, would have given 11.
    EXPECT_EQ(DocumentMarkupPainter::cloudRadius(QRectF(0, 0, 40, 300)), 8.0);
    EXPECT_EQ(DocumentMarkupPainter::cloudRadius(QRectF(0, 0, 700, 500)), 14.0);
    EXPECT_DOUBLE_EQ(DocumentMarkupPainter::cloudRadius(QRectF(0, 0, 70, 77)), 10.0);
}

TEST(DocumentMarkupPainter, AClosedRecordsPinIsGreenWithAHalo)
{
    const QSet<QString> completed{QStringLiteral("rec-1")};
    const DocumentMarkup pin = pinAt(QStringLiteral("defect"), QStringLiteral("rec-1"));
    // The same pin is green when its record is among the completed ids and otherwise keeps its own
    // colour, so the stored markup never has to change.
    EXPECT_EQ(DocumentMarkupPainter::pinColor(pin, completed), 0xFF36A269u);
    EXPECT_EQ(DocumentMarkupPainter::pinColor(pin, {}), 0xFFD94A4Au);

    // At (50, 50): the pin's disc reaches 15, the halo 24.
    const QImage closed = paintedOnWhite(DocumentMarkupPainter({pin}, std::nullopt, std::nullopt, completed));
    // 11 left of the centre is well inside the disc. The three channel differences together may
    // reach 11, which leaves room for rounding and edge smoothing.
    const QColor disc = closed.pixelColor(50 - 11, 50);
    EXPECT_LT(std::abs(disc.red() - 0x36) + std::abs(disc.green() - 0xA2) + std::abs(disc.blue() - 0x69), 12);
    // 20 lies between the disc's 15 and the halo's 24, so the pixel shows the halo alone. It is
    // tinted over white, hence the test for more green than red.
    const QColor halo = closed.pixelColor(50 - 20, 50);
    EXPECT_NE(halo, QColor(Qt::white));
    EXPECT_GT(halo.green(), halo.red());
    EXPECT_EQ(closed.pixelColor(50 - 28, 50), QColor(Qt::white));

    const QImage open = paintedOnWhite(DocumentMarkupPainter({pin}, std::nullopt, std::nullopt, {}));
    const QColor red = open.pixelColor(50 - 11, 50);
    EXPECT_LT(std::abs(red.red() - 0xD9) + std::abs(red.green() - 0x4A) + std::abs(red.blue() - 0x4A), 12);
    // The same spot stays white for an open record, so the halo belongs to completed ones only.
    EXPECT_EQ(open.pixelColor(50 - 20, 50), QColor(Qt::white));
}

TEST(DocumentMarkupPainter, SkipsMarkupsWithoutPointsAndFramesTheSelected)
{
    DocumentMarkup bare = DocumentMarkup::fromJson(ordered_json{{"id", "bare"}});
    // Selecting a markup without points must not draw a frame either: the image has to equal one
    // painted with no markups.
    EXPECT_EQ(paintedOnWhite(DocumentMarkupPainter({bare}, std::nullopt, QStringLiteral("bare"), {})),
              paintedOnWhite(DocumentMarkupPainter({}, std::nullopt, std::nullopt, {})));

    // An unknown type draws only its selection frame: 8 around the point at (40, 40).
    DocumentMarkup odd = DocumentMarkup::fromJson(ordered_json{{"id", "odd"}, {"type", "stempel"}});
    odd.points = {QPointF(0.4, 0.4)};
    const QImage unselected = paintedOnWhite(DocumentMarkupPainter({odd}, std::nullopt, std::nullopt, {}));
    EXPECT_EQ(unselected.pixelColor(32, 40), QColor(Qt::white));
    const QImage selected = paintedOnWhite(DocumentMarkupPainter({odd}, std::nullopt, QStringLiteral("odd"), {}));
    // The frame's left edge is at 40 - 8 = 32 and is bluish. The centre stays white, so the frame
    // is an outline and not a filled box.
    EXPECT_GT(selected.pixelColor(32, 40).blue(), selected.pixelColor(32, 40).red());
    EXPECT_EQ(selected.pixelColor(40, 40), QColor(Qt::white));
}

TEST(DocumentMarkupPainter, TheLaterMarkupLiesOnTop)
{
    DocumentMarkup first = DocumentMarkup::fromJson(ordered_json{{"id", "a"}, {"type", "marker"}});
    first.points = {QPointF(0.1, 0.5), QPointF(0.9, 0.5)};
    first.colorValue = 0xFFFF0000;
    // Copied so that both lines run through the same points and overlap at (50, 50). The order in
    // the list then decides which colour is seen there.
    DocumentMarkup second = first;
    second.id = QStringLiteral("b");
    second.type = QStringLiteral("pen");
    second.colorValue = 0xFF0000FF;
    const QColor middle =
        paintedOnWhite(DocumentMarkupPainter({first, second}, std::nullopt, std::nullopt, {})).pixelColor(50, 50);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 60);
}
