/*
 * Tests the markup text dialog in its two forms, one for a new note and one for editing, first as
 * a shown widget and then through the blocking calls ask and askEdit. As those calls return only
 * when the dialog closes, whenOpen has to be armed before them; its timer fires inside the
 * dialog's event loop and works the buttons from there. The last test goes the whole way from the
 * tool button to the stored markup.
 */
#include "planviewer/markups/markup_text_dialog.h"

#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace ViewerPageEnv;

namespace {

// Runs the action on the markup text dialog as soon as it is the open modal window.
void whenOpen(std::function<void(MarkupTextDialog*)> action)
{
    // Has no parent and deletes itself once the action has its dialog; until then it goes on
    // polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto* dialog = qobject_cast<MarkupTextDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the action runs, so a nested event loop can't start it twice.
        // deleteLater() keeps the timer and the captured action alive until control is back in the
        // event loop.
        poll->deleteLater();
        poll->stop();
        action(dialog);
    });
    poll->start(5);
}

} // namespace

TEST(MarkupTextDialogTest, ThreeLineFieldWhereEnterStartsANewLine)
{
    MarkupTextDialog dialog(QStringLiteral("Vorlage"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Notiz"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(dialog.insertButton()->text(), QStringLiteral("Einfügen"));
    QPlainTextEdit* field = dialog.field();
    auto* caption = dialog.findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Text"));
    EXPECT_EQ(caption->buddy(), field);
    EXPECT_EQ(dialog.focusWidget(), field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Vorlage"));
    // Room for three lines, not for a fourth.
    const int line = field->fontMetrics().lineSpacing();
    // The viewport is measured, without the frame: at a line spacing of 15 it must be from 45 up
    // to 59 pixels high.
    EXPECT_GE(field->viewport()->height(), 3 * line);
    EXPECT_LT(field->viewport()->height(), 4 * line);

    // Typing goes on behind the start text; Enter and keypad Enter break the line and keep the dialog open.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("zweite"));
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::keyClicks(field, QStringLiteral("  "));
    EXPECT_TRUE(dialog.isVisible());
    // Rejected is also the initial result of a QDialog, so this shows that Enter accepted nothing.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Vorlage\nzweite\n  "));

    dialog.insertButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // Trimming takes the last line break and the two spaces, but keeps the break inside the text.
    EXPECT_EQ(dialog.trimmedText(), QStringLiteral("Vorlage\nzweite"));
}

TEST(MarkupTextDialogTest, AskGivesTheTrimmedTextOrNothing)
{
    whenOpen([](MarkupTextDialog* d) {
        d->field()->setPlainText(QStringLiteral("  Riss \n"));
        d->insertButton()->click();
    });
    EXPECT_EQ(MarkupTextDialog::ask(nullptr, QString()), QStringLiteral("Riss"));

    // Cancelling, Esc and a closed context all come back empty, whatever the field holds.
    const std::function<void(MarkupTextDialog*)> closers[] = {
        [](MarkupTextDialog* d) { d->cancelButton()->click(); },
        [](MarkupTextDialog* d) { QTest::keyClick(d->field(), Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        whenOpen(close);
        EXPECT_FALSE(MarkupTextDialog::ask(nullptr, QStringLiteral("Vorlage")));
    }
    // On the heap, because the action deletes it while ask is still waiting.
    auto* screen = new QWidget;
    screen->show();
    whenOpen([screen](MarkupTextDialog*) { delete screen; });
    EXPECT_FALSE(MarkupTextDialog::ask(screen, QStringLiteral("Vorlage")));
}

TEST(MarkupTextDialogTest, EditingFormGrowsFromOneToFiveLinesAndKeepsTheTextAsTyped)
{
    MarkupTextDialog dialog(QStringLiteral("Stempel bearbeiten"), QStringLiteral("FREI"), nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Stempel bearbeiten"));
    EXPECT_EQ(dialog.insertButton()->text(), QStringLiteral("Übernehmen"));
    QPlainTextEdit* field = dialog.field();
    EXPECT_EQ(dialog.focusWidget(), field);
    const int line = field->fontMetrics().lineSpacing();
    EXPECT_LT(field->viewport()->height(), 2 * line);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("zwei"));
    EXPECT_GE(field->viewport()->height(), 2 * line);
    EXPECT_LT(field->viewport()->height(), 3 * line);
    // Two lines and six more make eight, yet the field stops growing at five.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(field, Qt::Key_Return);
    EXPECT_GE(field->viewport()->height(), 5 * line);
    EXPECT_LT(field->viewport()->height(), 6 * line);

    whenOpen([](MarkupTextDialog* d) {
        d->field()->setPlainText(QStringLiteral("  Riss \n"));
        d->insertButton()->click();
    });
    // Unlike ask, askEdit returns the spaces and the final line break too.
    EXPECT_EQ(MarkupTextDialog::askEdit(nullptr, QStringLiteral("Text bearbeiten"), QString()),
              QStringLiteral("  Riss \n"));
}

TEST(MarkupTextDialogTest, TextCellArmsTheKindMidLengthAndTheClickAsksThroughTheDialog)
{
    Env env;
    auto page = loadedPage();
    page->session().openPdfFromPath(QStringLiteral("/plans/EG.pdf"));
    PlanViewerPageState& state = arrangeState(page->session());
    PlanSelection& sel = arrangeSelection(page->session());
    page->session().setTool(PlanTool::length);
    // Stands for a first point already set, so a length measurement is under way when the text
    // cell is clicked.
    state.lengthStart = QPointF(10, 10);
    // The state was written directly, so the page is brought up to date before its buttons are
    // used.
    page->session().refresh();

    auto* text = page->findChild<QToolButton*>(QStringLiteral("pv.tools.text"));
    auto* select = page->findChild<QToolButton*>(QStringLiteral("pv.tools.select"));
    auto* length = page->findChild<QToolButton*>(QStringLiteral("pv.tools.length"));
    ASSERT_TRUE(text && select && length);
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::text);
    EXPECT_EQ(state.tool, PlanTool::select);
    // Arming the text kind drops the half-finished length and goes back to the select tool.
    EXPECT_FALSE(state.lengthStart);
    EXPECT_TRUE(select->property("pvSelected").toBool());
    EXPECT_FALSE(length->property("pvSelected").toBool());

    // Filled by the action while the dialog is open and checked after it has closed, so it must
    // outlive both.
    QString title;
    whenOpen([&title](MarkupTextDialog* d) {
        title = d->windowTitle();
        QTest::keyClicks(d->field(), QStringLiteral("Riss"));
        QTest::keyClick(d->field(), Qt::Key_Return);
        QTest::keyClicks(d->field(), QStringLiteral("innen "));
        d->insertButton()->click();
    });
    page->session().markups().finishTextMarkup(QPointF(40, 50), PlanMarkupKind::text);
    // Waits with the event loop running, as the dialog is answered from a timer; gives up after
    // three seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session().document().activeMarkups()->size() == 1; }, 3000));
    EXPECT_EQ(title, QStringLiteral("Notiz"));
    // The space typed after the last word is trimmed, the line break from Return stays.
    EXPECT_EQ(page->session().document().activeMarkups()->front().text, QStringLiteral("Riss\ninnen"));
}
