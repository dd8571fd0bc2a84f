/*
 * Checks the measurement input dialog in two ways: shown directly and driven through its field and
 * buttons, and through the modal calls that open it themselves and return a value or nothing. The
 * purpose given to the dialog decides its texts, which input it accepts and whether Enter
 * confirms. A refused entry leaves the dialog open, so one dialog can be fed several entries until
 * one is accepted.
 */
#include "planviewer/controls/measurement_dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using Purpose = MeasurementInputDialog::Purpose;

namespace {

// Types the text into a shown dialog and presses the accept button or Enter.
bool submit(MeasurementInputDialog& dialog, const QString& text, bool enter)
{
    dialog.show();
    dialog.field()->setText(text);
    if (enter)
        QTest::keyClick(dialog.field(), Qt::Key_Return);
    else
        dialog.acceptButton()->click();
    // Both conditions count: an accepted dialog must also have closed itself.
    return dialog.result() == QDialog::Accepted && !dialog.isVisible();
}

} // namespace

TEST(MeasurementDialogsTest, ReferenceLengthRule)
{
    MeasurementInputDialog dialog(Purpose::referenceLength, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Referenzstrecke"));
    EXPECT_EQ(dialog.field()->placeholderText(), QStringLiteral("z. B. 5.00"));
    EXPECT_EQ(dialog.acceptButton()->text(), QStringLiteral("Übernehmen"));
    // Refused text stays in the field, so the user can correct it. This includes a grouped number
    // such as 1.234,5 and the word inf.
    for (const char* refused : {"0", "-3", "1.234,5", "", "abc", "inf"}) {
        EXPECT_FALSE(submit(dialog, QString::fromLatin1(refused), false)) << refused;
        EXPECT_TRUE(dialog.isVisible()) << refused;
        EXPECT_EQ(dialog.field()->text(), QString::fromLatin1(refused));
    }
    // A decimal comma is read too, although the placeholder shows a point: 2,5 gives 2.5.
    EXPECT_TRUE(submit(dialog, QStringLiteral("2,5"), true));
    EXPECT_DOUBLE_EQ(dialog.numberResult(), 2.5);
}

TEST(MeasurementDialogsTest, ScaleDialogDoesNotAcceptOnEnter)
{
    MeasurementInputDialog dialog(Purpose::localScale, QStringLiteral("10"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bereichsmaßstab"));
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("10"));
    // The text is the same both times, so only the way of confirming differs: Enter leaves the
    // dialog open, the button accepts 50.
    EXPECT_FALSE(submit(dialog, QStringLiteral("50"), true));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(submit(dialog, QStringLiteral("50"), false));
    EXPECT_DOUBLE_EQ(dialog.numberResult(), 50);
}

TEST(MeasurementDialogsTest, RenameTrimsAndRefusesBlank)
{
    MeasurementInputDialog dialog(Purpose::renameQuantity, QStringLiteral("Menge"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Menge umbenennen"));
    EXPECT_EQ(dialog.acceptButton()->text(), QStringLiteral("Speichern"));
    EXPECT_FALSE(submit(dialog, QStringLiteral("   "), true));
    EXPECT_TRUE(submit(dialog, QStringLiteral("  Estrich "), true));
    EXPECT_EQ(dialog.textResult(), QStringLiteral("Estrich"));

    MeasurementInputDialog cancelled(Purpose::renameQuantity, QStringLiteral("Menge"));
    cancelled.show();
    cancelled.cancelButton()->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

#include <QApplication>
#include <QTimer>

namespace {

// Runs the action on the modal dialog once it is open.
void whenOpen(std::function<void(MeasurementInputDialog*)> action)
{
    // The modal call blocks in its own event loop, so the action is queued beforehand and runs
    // from inside that loop. The dialog is created within the call, so it has to be looked up as
    // the active modal widget.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<MeasurementInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

} // namespace

TEST(MeasurementDialogsTest, ModalCallsGiveTheResultOrNothing)
{
    // The 0 is refused and the same dialog stays open, so 7,5 is the value returned.
    whenOpen([](MeasurementInputDialog* d) {
        d->field()->setText(QStringLiteral("0"));
        d->acceptButton()->click();
        d->field()->setText(QStringLiteral("7,5"));
        d->acceptButton()->click();
    });
    EXPECT_EQ(MeasurementDialogs::referenceLengthMeters(nullptr), 7.5);

    whenOpen([](MeasurementInputDialog* d) { d->cancelButton()->click(); });
    EXPECT_FALSE(MeasurementDialogs::renameMeasurement(nullptr, QStringLiteral("Menge")));

    // The screen closes while its dialog is open: nothing comes back, nothing crashes.
    auto* screen = new QWidget;
    screen->show();
    // The action deletes the screen itself, so no smart pointer may own it as well.
    whenOpen([screen](MeasurementInputDialog*) { delete screen; });
    EXPECT_FALSE(MeasurementDialogs::localScaleDenominator(screen));
}
