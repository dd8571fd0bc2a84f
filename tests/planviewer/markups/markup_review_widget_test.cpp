/*
 * Drives the review section of a single markup through its own widgets and checks both the markup
 * and the labels afterwards. The section reaches the markup through a callback and hands over the
 * state before a change through a second one, which the fixture collects. Further tests cover the
 * painted status chip and the height of the reply field under the program's style sheet.
 */
#include "planviewer/markups/markup_review_widget.h"

#include "core/plan/markup_review.h"
#include "core/theme/zarn_theme.h"
#include "core/util/zarn_clock.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const ZarnDateTime noon = ZarnDateTime::local(2026, 3, 5, 12, 7, 30);

struct Fixture {
    explicit Fixture(const QString& user = QStringLiteral("Anna"))
        : markup(QStringLiteral("m1"), QStringLiteral("plan.pdf"), PlanMarkupKind::note, noon, QPointF(1, 2), 1),
          section([this] { return &markup; }, user, [this](const PlanMarkup& before) { befores.push_back(before); })
    {
        // The section has to be shown: isVisible() is false for the labels of a hidden parent, and
        // visibleLines() would come back empty.
        section.resize(320, 400);
        section.show();
    }

    QStringList texts(const char* name) const
    {
        QStringList out;
        for (const QLabel* label : section.findChildren<QLabel*>(QString::fromLatin1(name)))
            out << label->text();
        return out;
    }
    QStringList visibleLines() const
    {
        QStringList out;
        for (const QLabel* label : section.findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }

    // The section comes last because its callbacks use the two members above: they are built
    // before it and destroyed after it.
    PlanMarkup markup;
    std::vector<PlanMarkup> befores;
    MarkupReviewSection section;
};

} // namespace

TEST(MarkupReviewWidgetTest, ChoosingAStatusRecordsItOnceAndShowsWhoChangedIt)
{
    // Pins the clock, so the time in the labels is known: 12:07:30 is shown as 12:07.
    const ZarnClock::Override clock(noon);
    Fixture f;
    QComboBox* choice = f.section.statusChoice();
    EXPECT_EQ(choice->objectName(), "markup-status-dropdown");
    EXPECT_EQ(choice->count(), 6);
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_TRUE(f.visibleLines().contains("Ersteller: unbekannt"));
    EXPECT_FALSE(f.visibleLines().join('\n').contains("Status von"));

    // One step down from index 0 selects index 1, which is the status open.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(f.markup.status, MarkupReviewStatus::open);
    ASSERT_EQ(f.befores.size(), 1u);
    EXPECT_EQ(f.befores.front().status, MarkupReviewStatus::none);
    EXPECT_TRUE(f.visibleLines().contains("Status von Anna · 05.03.2026 12:07"));
    EXPECT_EQ(f.texts("markup-reply-text"), QStringList{"Status: Offen"});
    EXPECT_TRUE(f.section.findChild<QLabel*>("markup-reply-text")->font().italic());
    // The status line sits in the reply list but isn't counted as a reply.
    EXPECT_EQ(MarkupReview::replyCount(f.markup), 0);

    // The same status again: no entry, no callback.
    emit choice->activated(1);
    EXPECT_EQ(f.markup.replies.size(), 1);
    EXPECT_EQ(f.befores.size(), 1u);

    // Back to none is a change like any other.
    emit choice->activated(0);
    EXPECT_EQ(f.texts("markup-reply-text"), (QStringList{"Status: Offen", "Status: Kein Status"}));
    // Emitting activated() doesn't move the combo box itself, so index 0 shows that the section
    // set it from the markup.
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(f.befores.size(), 2u);
}

TEST(MarkupReviewWidgetTest, SendingAReplyTrimsAndBlankFieldStaysUntouched)
{
    const ZarnClock::Override clock(noon);
    Fixture f{QString()};
    f.markup.author = QStringLiteral("Ben");
    // The author was written past the section, which shows it after a rebuild.
    f.section.rebuild();
    EXPECT_TRUE(f.visibleLines().contains("Ersteller: Ben"));
    QPlainTextEdit* field = f.section.replyField();
    EXPECT_EQ(field->objectName(), "markup-reply-field");
    EXPECT_EQ(field->placeholderText(), "Antwort schreiben …");

    field->setPlainText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    f.section.sendButton()->click();
    EXPECT_TRUE(f.markup.replies.isEmpty());
    EXPECT_TRUE(f.befores.empty());
    // A refused reply leaves the field as typed, even when it holds nothing but spaces.
    EXPECT_EQ(field->toPlainText(), "   ");

    field->setPlainText(QStringLiteral("  Bitte prüfen  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(f.markup.replies.size(), 1);
    EXPECT_EQ(f.markup.replies.front().text, "Bitte prüfen");
    EXPECT_EQ(MarkupReview::replyCount(f.markup), 1);
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_EQ(f.befores.size(), 1u);
    // The fixture was given an empty user name, which is shown as unknown.
    EXPECT_EQ(f.texts("markup-reply-header"), QStringList{"unbekannt · 05.03.2026 12:07"});
    EXPECT_FALSE(f.section.findChild<QLabel*>("markup-reply-text")->font().italic());

    // Shift+Return writes a second line instead of sending.
    QTest::keyClicks(field, QStringLiteral("a"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("b"));
    EXPECT_EQ(f.markup.replies.size(), 1);
    f.section.sendButton()->click();
    ASSERT_EQ(f.markup.replies.size(), 2);
    EXPECT_EQ(f.markup.replies.back().text, "a\nb");
}

TEST(MarkupReviewWidgetTest, ChipDrawsItsDotInTheStatusColour)
{
    for (const MarkupReviewStatus status : MarkupReview::statuses) {
        const QSizeF size = MarkupStatusChip::naturalSize(status, false);
        QImage image(size.toSize(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before the chip is painted.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the pixel is read.
            QPainter p(&image);
            MarkupStatusChip::paint(p, QRectF(QPointF(0, 0), size), status, false);
        }
        EXPECT_EQ(image.pixel(4, image.height() / 2), quint32(MarkupReview::colorValue(status)))
            << name(status).toStdString();
    }
}

TEST(MarkupReviewWidgetTest, ReplyFieldShowsItsLinesWholeUnderTheProgramsStyle)
{
    // The style sheet's border and padding come on top of the text lines, also before anything is typed.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(ZarnTheme::light().styleSheet());
    {
        // The block destroys the section before the old style sheet is put back.
        Fixture f;
        QPlainTextEdit* field = f.section.replyField();
        // The cases run in order on one field: untouched, two lines, four lines of which at least
        // three must fit, then emptied again.
        const std::pair<std::optional<QString>, int> cases[] = {
            {std::nullopt, 1},
            {QStringLiteral("a\nb"), 2},
            {QStringLiteral("a\nb\nc\nd"), 3},
            {QString(), 1},
        };
        for (const auto& [text, lines] : cases) {
            if (text)
                field->setPlainText(*text);
            // Lets pending layout events run, so the height measured is the settled one.
            QCoreApplication::processEvents();
            // Text lines plus the document margin above and below: with a spacing of 15 and a
            // margin of 4, three lines need 3 · 15 + 2 · 4 = 53 pixels.
            const int needed =
                lines * field->fontMetrics().lineSpacing() + 2 * int(field->document()->documentMargin());
            EXPECT_GE(field->viewport()->height(), needed) << text.value_or(QStringLiteral("(none)")).toStdString();
        }
    }
    qApp->setStyleSheet(before);
}
