// The snack bar's messages: a message with an action keeps its button for its time, and what
// comes meanwhile shows at once below it.
#include "core/ui/zarn_snack_bar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A snack bar inside a parent of known size, with lookups by object name so that the tests find
// the buttons as they stand at that moment. The parent owns the bar, which is why only the parent
// is held by a smart pointer.
struct Bar {
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    ZarnSnackBar* snack = nullptr;

    Bar()
    {
        parent->resize(700, 400);
        // Shown at once: a child of a hidden parent is not visible, and the checks on isVisible()
        // would all fail.
        parent->show();
        snack = new ZarnSnackBar(parent.get());
        snack->setObjectName(QStringLiteral("snack"));
    }
    // Without a suffix this finds the oldest action's button, with ".2" the second one's. It
    // returns null when there is no such button, which several tests rely on.
    QPushButton* action(const QString& suffix = {}) const
    {
        return snack->findChild<QPushButton*>(QStringLiteral("snack.action") + suffix);
    }
    QToolButton* close() const { return snack->findChild<QToolButton*>(QStringLiteral("snack.close")); }
    QStringList texts() const
    {
        QStringList texts;
        for (const ZarnSnackBar::Shown& shown : snack->messages())
            texts << shown.text;
        return texts;
    }
};

} // namespace

TEST(ZarnSnackBar, ALaterFailureShowsAtOnceBelowAnActionThatKeepsItsButton)
{
    Bar b;
    QSignalSpy shown(b.snack, &ZarnSnackBar::shown);
    bool undone = false;
    // The long times keep the timers from ending a message while the test runs, so whatever
    // disappears here does so because of a call.
    b.snack->showAction(QStringLiteral("Maßstab 1:50 aus der Planbeschriftung übernommen."), 60000,
                        QStringLiteral("Rückgängig"), [&] { undone = true; });
    b.snack->showText(QStringLiteral("PDF wird erstellt …"), 60000);
    b.snack->showText(QStringLiteral("PDF-Export fehlgeschlagen: Der Ordner fehlt."), 4000);
    EXPECT_EQ(b.texts(), (QStringList{"Maßstab 1:50 aus der Planbeschriftung übernommen.",
                                      "PDF-Export fehlgeschlagen: Der Ordner fehlt."}))
        << "the plain message gave way, the action moved up";
    // Three messages were shown although only two are left: the plain one was replaced by the
    // failure, and the action remained.
    ASSERT_EQ(shown.count(), 3) << "each message was shown as it came";
    EXPECT_EQ(b.snack->messages().last().milliseconds, 4000);
    EXPECT_EQ(b.snack->messages().first().actionLabel, "Rückgängig");

    // Both inside the parent, the failure at the bottom, the action's row above it.
    ASSERT_NE(b.action(), nullptr);
    EXPECT_TRUE(b.action()->isVisible());
    EXPECT_TRUE(b.close()->isVisible());
    const QRect bar = b.snack->geometry();
    EXPECT_GE(bar.top(), 0);
    EXPECT_LE(bar.bottom(), b.parent->height());
    EXPECT_LE(bar.right(), b.parent->width());
    const QPoint actionAt = b.action()->mapTo(b.parent.get(), QPoint(0, 0));
    // The button must end more than 20 pixels above the bar's lower edge, which leaves room for
    // the failure's row beneath it.
    EXPECT_LT(actionAt.y() + b.action()->height(), bar.bottom() - 20);

    // Hiding the plain message leaves the action; its press undoes and ends the bar.
    b.snack->hideText(QStringLiteral("PDF-Export fehlgeschlagen: Der Ordner fehlt."));
    EXPECT_EQ(b.texts(), QStringList{"Maßstab 1:50 aus der Planbeschriftung übernommen."});
    QTest::mouseClick(b.action(), Qt::LeftButton);
    EXPECT_TRUE(undone);
    EXPECT_FALSE(b.snack->isVisible());
    EXPECT_EQ(b.action(), nullptr) << "a pressed message leaves no named button behind";
}

TEST(ZarnSnackBar, AnActionStaysForItsOwnTimeAndThenGoes)
{
    Bar b;
    QElapsedTimer clock;
    // Started before the message is shown, so the measured time cannot come out shorter than the
    // time the message was up.
    clock.start();
    bool undone = false;
    b.snack->showAction(QStringLiteral("Gelöscht."), 400, QStringLiteral("Rückgängig"), [&] { undone = true; });
    b.snack->showText(QStringLiteral("Kurz."), 50);
    // The plain message's end does not take the action along.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.texts() == QStringList{"Gelöscht."}; }, 5000));
    // On a slow machine the wait above may run past the action's 400 ms. The checks inside apply
    // only while it must still be showing.
    if (clock.elapsed() < 350) {
        EXPECT_TRUE(b.action() && b.action()->isVisible());
        EXPECT_EQ(b.snack->actionLabel(), "Rückgängig");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.snack->isVisible(); }, 5000));
    EXPECT_GE(clock.elapsed(), 360) << "gone only after its own time (a coarse timer may end 5 % early)";
    EXPECT_TRUE(b.snack->messages().isEmpty());
    // Pressing after the end must not run the callback, though the test still holds the bar.
    b.snack->pressAction();
    EXPECT_FALSE(undone) << "an action whose time is over does nothing";
}

TEST(ZarnSnackBar, AnActionWithoutATimeStaysUntilItIsPressed)
{
    Bar b;
    bool opened = false;
    // A time of 0 means no limit, not an immediate end; the message goes when its action is
    // pressed.
    b.snack->showAction(QStringLiteral("Kostenbericht gespeichert: /tmp/a.pdf"), 0, QStringLiteral("Öffnen"),
                        [&] { opened = true; });
    b.snack->showText(QStringLiteral("Kurz."), 30);
    // Waits until the plain message is gone, so that the check after it sees what its timer left
    // standing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.texts().contains(QStringLiteral("Kurz.")); }, 5000));
    EXPECT_EQ(b.texts(), QStringList{"Kostenbericht gespeichert: /tmp/a.pdf"}) << "only the plain message went";
    EXPECT_EQ(b.snack->messages().first().milliseconds, 0);
    b.snack->pressAction();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(b.snack->isVisible());
}

TEST(ZarnSnackBar, EachOfTwoActionsStaysReachableAndClosingIsNoUndo)
{
    Bar b;
    QStringList undone;
    b.snack->showAction(QStringLiteral("Vorlage „A“ gelöscht."), 60000, QStringLiteral("Rückgängig"),
                        [&] { undone << "A"; });
    b.snack->showText(QStringLiteral("Gespeichert."), 60000);
    // The second action pushes out the plain message but not the first action, so two action rows
    // are left.
    b.snack->showAction(QStringLiteral("Vorlage „B“ gelöscht."), 60000, QStringLiteral("Rückgängig"),
                        [&] { undone << "B"; });
    EXPECT_EQ(b.texts(), (QStringList{"Vorlage „A“ gelöscht.", "Vorlage „B“ gelöscht."}));
    // With several messages, text() gives the oldest one, the same one that b.action() finds.
    EXPECT_EQ(b.snack->text(), "Vorlage „A“ gelöscht.");
    ASSERT_NE(b.action(".2"), nullptr);
    EXPECT_TRUE(b.action(".2")->isVisible());

    // The oldest's button carries the bar's name; pressing it hands the name to the next.
    QTest::mouseClick(b.action(), Qt::LeftButton);
    EXPECT_EQ(undone, QStringList{"A"});
    EXPECT_EQ(b.snack->text(), "Vorlage „B“ gelöscht.");
    // After the press only B is left, and its button has taken over the plain name, so ".2" finds
    // nothing.
    EXPECT_EQ(b.action(".2"), nullptr);
    b.snack->hideNow();
    EXPECT_EQ(b.texts(), QStringList{"Vorlage „B“ gelöscht."}) << "hiding leaves messages with an action";
    // The close button removes the message that hideNow() left standing, without running its
    // callback.
    QTest::mouseClick(b.close(), Qt::LeftButton);
    EXPECT_EQ(undone, QStringList{"A"}) << "closing is no undo";
    EXPECT_FALSE(b.snack->isVisible());
}

TEST(ZarnSnackBar, APlainMessageGivesWayAtOnceWhileNothingWaits)
{
    Bar b;
    b.snack->showText(QStringLiteral("Erste"), 5000);
    b.snack->showText(QStringLiteral("Zweite"), 5000);
    EXPECT_EQ(b.snack->text(), "Zweite");
    bool undone = false;
    // A plain message is replaced by an action just as by another plain one, so the list holds a
    // single entry afterwards.
    b.snack->showAction(QStringLiteral("Gelöscht."), 5000, QStringLiteral("Rückgängig"), [&] { undone = true; });
    EXPECT_EQ(b.snack->text(), "Gelöscht.");
    EXPECT_EQ(b.snack->messages().size(), 1);
    // Wider than its text: the buttons stand beside it, the bar within the parent.
    EXPECT_GT(b.snack->width(), b.snack->fontMetrics().horizontalAdvance(QStringLiteral("Gelöscht.")) +
                                    b.action()->width() + b.close()->width());
    EXPECT_LE(b.snack->geometry().right(), b.parent->width());
    b.snack->pressAction();
    EXPECT_TRUE(undone);
    EXPECT_FALSE(b.snack->isVisible());
    // Once the last message has gone, the text is empty and does not keep the old wording.
    EXPECT_TRUE(b.snack->text().isEmpty());
}

TEST(ZarnSnackBar, AFailureShowsOnRedWithWhiteTextAndGivesWayLikeAPlainMessage)
{
    Bar b;
    b.snack->showError(QStringLiteral("Speichern fehlgeschlagen."), 5000);
    ASSERT_EQ(b.snack->messages().size(), 1);
    EXPECT_TRUE(b.snack->messages().front().error);
    // Lets pending layout and style work finish before the picture is taken.
    QApplication::processEvents();
    // The colour is read from this picture at x = 4. The mask in the comparison drops the alpha
    // byte, which rgb() sets to 0xFF, so that only red, green and blue are compared.
    const QImage shot = b.snack->grab().toImage();
    // The row's middle, away from the rounded corners and the text.
    EXPECT_EQ(shot.pixelColor(4, shot.height() / 2).rgb() & 0xFFFFFF, 0xC0392Bu);
    const auto* label = b.snack->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    // An error has no action, so the next message replaces it, and the entry that is left no
    // longer carries the error mark.
    b.snack->showText(QStringLiteral("Gespeichert."), 5000);
    ASSERT_EQ(b.snack->messages().size(), 1);
    EXPECT_FALSE(b.snack->messages().front().error);
}
