/*
 * Takes one row of three buttons through three widths and checks which buttons show and which move
 * into the menu behind the extra button. The order of the steps matters, as each starts from the
 * width and the folded buttons the last one left. The host widget is shown first, because a child
 * only counts as visible when its parents are.
 */
#include "core/ui/zarn_overflow_row.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The kind property tells the row which button is the main one: the filled one stays in view
// longest.
QPushButton* button(const QString& text, const QString& kind)
{
    auto* b = new QPushButton(text);
    b->setProperty("zarnKind", kind);
    return b;
}

TEST(ZarnOverflowRowTest, ButtonsThatDoNotFitFoldIntoTheMenuTheMainOneLast)
{
    QWidget host;
    auto* row = new ZarnOverflowRow(QStringLiteral("head.actions"), &host);
    QPushButton* range = button(QStringLiteral("Zeitraum als PDF"), QStringLiteral("outlined"));
    QPushButton* week = button(QStringLiteral("Wochenbericht"), QStringLiteral("outlined"));
    QPushButton* create = button(QStringLiteral("Tagesbericht erstellen"), QStringLiteral("filled"));
    for (QPushButton* b : {range, week, create})
        row->addButton(b);
    host.show();

    // The preferred width has room for all three buttons, so there is nothing to fold and no menu
    // button to show.
    row->resize(row->sizeHint());
    EXPECT_TRUE(row->folded().isEmpty());
    EXPECT_FALSE(row->moreButton()->isVisible());
    EXPECT_TRUE(range->isVisible() && week->isVisible() && create->isVisible());
    // The minimum is narrower than even the main button, so the row does not keep a narrow page
    // from shrinking.
    EXPECT_LT(row->minimumSizeHint().width(), create->sizeHint().width());

    // Room for the main button and the menu only.
    row->resize(create->sizeHint().width() + row->moreButton()->sizeHint().width() + 10, row->height());
    EXPECT_EQ(row->folded(), (QList<QAbstractButton*>{range, week}));
    EXPECT_TRUE(create->isVisible());
    EXPECT_FALSE(range->isVisible());
    ASSERT_TRUE(row->moreButton()->isVisible());
    EXPECT_EQ(row->moreButton()->toolTip(), "Weitere Aktionen");
    EXPECT_LE(row->moreButton()->geometry().right(), row->width());

    // The menu lists the folded buttons and presses them.
    QSignalSpy pressed(week, &QPushButton::clicked);
    // The menu is never opened here: sending aboutToShow by hand lets it fill itself, as it would
    // just before it pops up. The entries follow the order of the row, so entry 1 is the second
    // button folded.
    QMenu* menu = row->moreButton()->menu();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(1)->text(), "Wochenbericht");
    menu->actions().at(1)->trigger();
    EXPECT_EQ(pressed.size(), 1);

    // A button its page hides stays hidden, in the row and in the menu.
    row->resize(row->sizeHint().width() + 200, row->height());
    week->hide();
    // The row may take the change in during a later turn of the event loop, so the check is
    // repeated until it holds or times out.
    QTRY_VERIFY(!row->folded().contains(week) && range->isVisible());
    EXPECT_FALSE(week->isVisible());
    EXPECT_TRUE(row->folded().isEmpty());
}

} // namespace
