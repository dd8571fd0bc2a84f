// The snack bar's messages with an action: they wait for the user, and what comes meanwhile waits
// behind them.
#include "core/ui/zarn_snack_bar.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Bar {
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    ZarnSnackBar* snack = nullptr;

    Bar()
    {
        parent->resize(700, 400);
        parent->show();
        snack = new ZarnSnackBar(parent.get());
        snack->setObjectName(QStringLiteral("snack"));
    }
    QPushButton* action() const { return snack->findChild<QPushButton*>(QStringLiteral("snack.action")); }
    QToolButton* close() const { return snack->findChild<QToolButton*>(QStringLiteral("snack.close")); }
};

} // namespace

TEST(ZarnSnackBar, EachOfTwoActionsStaysReachableAndLaterMessagesWaitBehindThem)
{
    Bar b;
    QSignalSpy shown(b.snack, &ZarnSnackBar::shown);
    QStringList undone;
    b.snack->showAction(QStringLiteral("Vorlage „A“ gelöscht."), QStringLiteral("Rückgängig"), [&] { undone << "A"; });
    b.snack->showText(QStringLiteral("PDF wird erstellt …"), 100);
    b.snack->showAction(QStringLiteral("Vorlage „B“ gelöscht."), QStringLiteral("Rückgängig"), [&] { undone << "B"; });
    b.snack->showText(QStringLiteral("Gespeichert."), 100);
    EXPECT_EQ(b.snack->text(), "Vorlage „A“ gelöscht.");
    ASSERT_NE(b.action(), nullptr);
    EXPECT_TRUE(b.action()->isVisible());
    EXPECT_EQ(b.action()->text(), "Rückgängig");
    EXPECT_TRUE(b.close()->isVisible());
    EXPECT_EQ(b.snack->waitingCount(), 3);

    // An action's message outlasts any plain time, and a waiting message that is over is dropped.
    QTest::qWait(250);
    EXPECT_EQ(b.snack->text(), "Vorlage „A“ gelöscht.");
    b.snack->hideText(QStringLiteral("PDF wird erstellt …"));
    b.snack->hideNow();
    EXPECT_TRUE(b.snack->isVisible());
    EXPECT_EQ(b.snack->waitingCount(), 1) << "only B waits";

    QTest::mouseClick(b.action(), Qt::LeftButton);
    EXPECT_EQ(undone, QStringList{"A"});
    EXPECT_EQ(b.snack->text(), "Vorlage „B“ gelöscht.");
    b.snack->showText(QStringLiteral("Noch etwas."), 100);
    QTest::mouseClick(b.close(), Qt::LeftButton);
    EXPECT_EQ(undone, QStringList{"A"}) << "closing is no undo";
    EXPECT_EQ(b.snack->text(), "Noch etwas.");
    EXPECT_FALSE(b.action()->isVisible());
    EXPECT_EQ(b.snack->shownMilliseconds(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.snack->isVisible(); }, 2000));
    QStringList texts;
    for (const QList<QVariant>& args : shown)
        texts << args.at(0).toString();
    EXPECT_EQ(texts, (QStringList{"Vorlage „A“ gelöscht.", "Vorlage „B“ gelöscht.", "Noch etwas."}));
}

TEST(ZarnSnackBar, APlainMessageGivesWayAtOnceWhileNothingWaits)
{
    Bar b;
    b.snack->showText(QStringLiteral("Erste"), 5000);
    b.snack->showText(QStringLiteral("Zweite"), 5000);
    EXPECT_EQ(b.snack->text(), "Zweite");
    bool undone = false;
    b.snack->showAction(QStringLiteral("Gelöscht."), QStringLiteral("Rückgängig"), [&] { undone = true; });
    EXPECT_EQ(b.snack->text(), "Gelöscht.");
    EXPECT_EQ(b.snack->waitingCount(), 0);
    // Wider than its text: the buttons stand beside it, the bar within the parent.
    EXPECT_GT(b.snack->width(), b.snack->fontMetrics().horizontalAdvance(QStringLiteral("Gelöscht.")) +
                                    b.action()->width() + b.close()->width());
    EXPECT_LE(b.snack->geometry().right(), b.parent->width());
    b.snack->pressAction();
    EXPECT_TRUE(undone);
    EXPECT_FALSE(b.snack->isVisible());
    EXPECT_TRUE(b.snack->text().isEmpty());
}
