/*
 * Checks a text field that proposes company names, first through its static suggest function on
 * plain lists, then through the live widget in a real window. The pure cases settle trimming,
 * repeats, order and the limit of twelve, so the widget test gets by with three names and looks at
 * focus, typing, picking and Tab. That last test is one continuous session: each step starts from
 * the text, focus and open or closed list the step before it left behind, so its steps cannot be
 * moved about freely.
 */
#include "core/ui/directory_suggest_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Numbers are padded to two digits, so many(3) gives "Firma 01", "Firma 02", "Firma 03"; a count
// of 0 gives an empty list.
QStringList many(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("Firma %1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

} // namespace

TEST(DirectorySuggestField, SuggestTrimsDropsRepeatsAndOrdersBeginningsFirst)
{
    // Nine entries that leave six names: the two blank ones vanish, and the first and fifth are
    // equal once trimmed. "muster bau ag" differs in case and stays a name of its own.
    const QStringList names = {QStringLiteral("  Muster Bau AG "),
                               QStringLiteral("Elektro Muster"),
                               QStringLiteral(""),
                               QStringLiteral("   "),
                               QStringLiteral("Muster Bau AG"),
                               QStringLiteral("muster bau ag"),
                               QStringLiteral("Holzbau Meier"),
                               QStringLiteral("Musterfrau GmbH"),
                               QStringLiteral("Bau")};
    struct Case {
        const char* input;
        QStringList expected;
    };
    const Case cases[] = {
        // Empty: the known names in list order, trimmed, repeats (case counts) once.
        {"", {"Muster Bau AG", "Elektro Muster", "muster bau ag", "Holzbau Meier", "Musterfrau GmbH", "Bau"}},
        {"   ", {"Muster Bau AG", "Elektro Muster", "muster bau ag", "Holzbau Meier", "Musterfrau GmbH", "Bau"}},
        // Beginnings first, then the rest that contains the text, both ignoring case.
        {"MUSTER", {"Muster Bau AG", "muster bau ag", "Musterfrau GmbH", "Elektro Muster"}},
        {" bau ", {"Muster Bau AG", "muster bau ag", "Holzbau Meier"}},
        // The exact name (any case) is left out.
        {"muster bau ag", {}},
        {"Bau", {"Muster Bau AG", "muster bau ag", "Holzbau Meier"}},
        {"xyz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectorySuggestField::suggest(names, QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(DirectorySuggestField, SuggestStopsAtTwelve)
{
    // Twenty names exceed the limit, so both the empty text and a beginning shared by all must cut
    // at "Firma 12".
    const QStringList names = many(20);
    EXPECT_EQ(DirectorySuggestField::suggest(names, {}), names.mid(0, 12));
    const QStringList firm = DirectorySuggestField::suggest(names, QStringLiteral("firma"));
    EXPECT_EQ(firm, names.mid(0, 12));
    // Contained-only names fill up after the beginnings, within the same limit.
    QStringList mixed = many(10);
    // Ten beginnings leave two of the twelve places, so "Die Firma C" is the one dropped.
    mixed << QStringLiteral("Die Firma A") << QStringLiteral("Die Firma B") << QStringLiteral("Die Firma C");
    const QStringList result = DirectorySuggestField::suggest(mixed, QStringLiteral("Firma"));
    ASSERT_EQ(result.size(), 12);
    EXPECT_EQ(result.mid(10), QStringList({QStringLiteral("Die Firma A"), QStringLiteral("Die Firma B")}));
}

TEST(DirectorySuggestField, ListFollowsTypingAndPickingFillsTheField)
{
    QWidget window;
    // The field comes second in the focus chain: it must not take the focus by itself.
    auto* other = new QLineEdit(&window);
    auto* field = new DirectorySuggestField(
        QStringLiteral("Zuständige Firma"),
        {QStringLiteral("Muster Bau AG"), QStringLiteral("Elektro Muster"), QStringLiteral("Holzbau Meier")}, {},
        &window);
    field->move(0, 40);
    window.resize(500, 200);
    window.show();
    // Focus and popups depend on a window that is really on screen; without it the later checks
    // would say nothing about the field.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Not focused by itself: nothing on show.
    EXPECT_TRUE(other->hasFocus() || !window.isActiveWindow());
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->shownSuggestions().isEmpty());

    // An inactive window only remembers which child should get the focus. Activating it first and
    // then handling the pending events lets the focus reach the field before its list is read.
    QApplication::setActiveWindow(&window);
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(field->shownSuggestions().size(), 3);

    // Neither match begins with "bau", so both rank as contained and keep the order of the known
    // names.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bau"));
    EXPECT_EQ(field->shownSuggestions(),
              QStringList({QStringLiteral("Muster Bau AG"), QStringLiteral("Holzbau Meier")}));
    auto* list =
        qobject_cast<QAbstractItemView*>(window.findChild<QAbstractItemView*>(QStringLiteral("directorySuggest.list")));
    if (!list) // the completer's popup lives outside the window
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("directorySuggest.list"))
                list = qobject_cast<QAbstractItemView*>(top);
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->width(), DirectorySuggestField::panelMaxWidth);
    EXPECT_LE(list->height(), DirectorySuggestField::panelMaxHeight);
    // Row 1 is "Holzbau Meier". The click goes to the viewport because visualRect gives viewport
    // coordinates and item views take their mouse input there.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(field->text(), QStringLiteral("Holzbau Meier"));
    EXPECT_TRUE(field->shownSuggestions().isEmpty());

    // Free text stays; a text nothing matches shows no list.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Neue Firma"));
    EXPECT_EQ(field->text(), QStringLiteral("Neue Firma"));
    EXPECT_TRUE(field->shownSuggestions().isEmpty());

    // Tab leaves the field for the next one and takes the list away.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Mu"));
    // The list has to be open here, otherwise the closing check at the end would hold without Tab
    // doing anything.
    ASSERT_FALSE(field->shownSuggestions().isEmpty());
    // A child added after its window was shown stays hidden until shown itself, and a hidden
    // widget is passed over by Tab.
    auto* next = new QLineEdit(&window);
    next->move(0, 120);
    next->show();
    QWidget::setTabOrder(field->lineEdit(), next);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_TRUE(field->shownSuggestions().isEmpty());
}
