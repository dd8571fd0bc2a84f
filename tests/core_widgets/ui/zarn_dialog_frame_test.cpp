/*
 * Checks that dialogs stay within the screen, scroll what does not fit and keep their buttons in
 * view, and that the keyboard reaches the right button. One half builds dialogs through the frame,
 * which offers its own fit(); the other half takes a dialog with a plain layout and relies on the
 * installed fitting to rearrange it when it is shown. Sizes are compared with the available screen
 * area instead of fixed numbers, so the limits hold on whatever screen the tests run.
 */
#include "core/ui/zarn_dialog_fit.h"
#include "core/ui/zarn_dialog_frame.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Asked without a widget, and from the same class that does the fitting, so tests and code measure
// against one area.
QRect screenArea()
{
    return ZarnDialogFit::available(nullptr);
}

// A frame with `lines` wrapped paragraphs, a field and the two usual buttons.
struct TallFrame {
    ZarnDialogFrame frame;
    QLineEdit* field = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* create = nullptr;

    explicit TallFrame(int lines, int width = 480)
    {
        frame = ZarnDialogFrame::make(nullptr, QStringLiteral("tall"), QStringLiteral("add"), Qt::blue,
                                      QStringLiteral("Neue Kostenermittlung"), width);
        // The dialog has to outlive its closing: its result is read afterwards and the destructor
        // deletes it. With delete-on-close left on, that would be a second delete.
        frame.dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        field = new QLineEdit(frame.dialog);
        frame.content->addWidget(field);
        for (int i = 0; i < lines; ++i)
            frame.addText(QStringLiteral("Zeile %1 mit etwas Text, der bei schmaler Breite umbricht.").arg(i),
                          QStringLiteral("line%1").arg(i));
        cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("tall.cancel"), QStringLiteral("text"));
        create = frame.addButton(QStringLiteral("Anlegen"), QStringLiteral("tall.create"), QStringLiteral("filled"));
        QObject::connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
        // Return reaches accept() by clicking the default button, so without this connection the
        // keyboard test could not end as accepted. Escape goes to reject() through QDialog itself.
        QObject::connect(create, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    }
    // The dialog has no parent to delete it; the field created as its child goes with it.
    ~TallFrame() { delete frame.dialog; }
};

// A widget's own geometry is relative to its direct parent, which may be a nested container, so
// the corner is mapped to the dialog first. The whole rectangle must lie inside; a button cut off
// at the edge fails.
bool insideDialog(const QWidget* widget, const QDialog* dialog)
{
    return dialog->rect().contains(QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size()));
}

TEST(ZarnDialogFrameTest, ATallDialogIsCappedToTheScreenWithItsBodyScrollingAndItsButtonsInView)
{
    TallFrame tall(80);
    tall.frame.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tall.frame.dialog));
    const QRect area = screenArea();
    EXPECT_LE(tall.frame.dialog->height(), area.height());
    // The minimum has to be capped as well, or the layout could force the dialog past the screen
    // again.
    EXPECT_LE(tall.frame.dialog->minimumSizeHint().height(), area.height());
    // A scroll bar maximum above 0 means the content is taller than the visible part; 0 means
    // nothing scrolls.
    EXPECT_GT(tall.frame.body->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(insideDialog(tall.create, tall.frame.dialog));
    EXPECT_TRUE(insideDialog(tall.cancel, tall.frame.dialog));
    tall.frame.showError(QStringLiteral("Bitte einen Titel eingeben."));
    // The error line takes up height of its own, so the frame is fitted again once it shows.
    tall.frame.fit();
    EXPECT_TRUE(insideDialog(tall.frame.error, tall.frame.dialog));
}

TEST(ZarnDialogFrameTest, AShortDialogKeepsItsWidthAndTheHeightItsContentNeeds)
{
    TallFrame shortOne(2);
    // Fitting works before the dialog has been shown, so no window is opened here.
    shortOne.frame.fit();
    EXPECT_EQ(shortOne.frame.dialog->width(), 480);
    EXPECT_LT(shortOne.frame.dialog->height(), screenArea().height() / 2);
    EXPECT_EQ(shortOne.frame.body->verticalScrollBar()->maximum(), 0);
    // Wider than the screen: as wide as the screen allows.
    TallFrame wide(2, 4000);
    wide.frame.fit();
    EXPECT_EQ(wide.frame.dialog->width(), screenArea().width());
}

TEST(ZarnDialogFrameTest, ReturnInAFieldAcceptsAndEscapeCancels)
{
    // Key_Return is the main key and Key_Enter the one on the number pad; Qt reports them
    // separately, so both are tried. Each round needs a new frame because the key closes the
    // dialog.
    for (const auto& [key, result] :
         {std::pair{Qt::Key_Return, QDialog::Accepted}, std::pair{Qt::Key_Enter, QDialog::Accepted},
          std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
        TallFrame frame(1);
        EXPECT_TRUE(frame.create->isDefault());
        EXPECT_FALSE(frame.cancel->isDefault());
        // Opens without blocking, so the test can send keys afterwards.
        frame.frame.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.frame.dialog));
        frame.field->setFocus();
        // The key goes to the field, not to the dialog: a line edit lets Return and Escape pass on
        // to its parents, where the dialog handles them.
        QTest::keyClick(frame.field, key);
        EXPECT_FALSE(frame.frame.dialog->isVisible()) << key;
        EXPECT_EQ(frame.frame.dialog->result(), result) << key;
    }
}

// A dialog of its own layout whose body is taller than any screen.
struct PlainDialog {
    // Held by value, so it is destroyed with the struct; the pointers below name widgets that its
    // layout hands over to it as children.
    QDialog dialog;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
    QWidget* tall = nullptr;

    PlainDialog()
    {
        // The scroll area is later looked up as "plain.scroll", a name that starts with this one.
        dialog.setObjectName(QStringLiteral("plain"));
        auto* column = new QVBoxLayout(&dialog);
        column->addWidget(new QLabel(QStringLiteral("Honorarvereinbarung")));
        tall = new QWidget;
        // A minimum height cannot be squeezed by the layout, so only scrolling can bring the
        // dialog down to the screen's height.
        tall->setMinimumSize(300, 3000);
        column->addWidget(tall);
        auto* row = new QHBoxLayout;
        row->addStretch();
        cancel = new QPushButton(QStringLiteral("Abbrechen"));
        save = new QPushButton(QStringLiteral("Speichern"));
        // This property marks the main button; the test below clears it to see the choice change.
        save->setProperty("zarnKind", QStringLiteral("filled"));
        row->addWidget(cancel);
        row->addWidget(save);
        column->addLayout(row);
    }
};

TEST(ZarnDialogFitTest, ADialogTallerThanTheScreenGetsAScrollingBodyAndKeepsItsButtonRow)
{
    // Has to come before show(): the dialog makes no fitting call itself, and the changes checked
    // below depend on the installed handler.
    ZarnDialogFit::install();
    PlainDialog plain;
    plain.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.dialog));
    const QRect area = screenArea();
    EXPECT_LE(plain.dialog.height(), area.height());
    EXPECT_LE(plain.dialog.minimumHeight(), area.height());
    auto* scroll = plain.dialog.findChild<QScrollArea*>(QStringLiteral("plain.scroll"));
    ASSERT_NE(scroll, nullptr);
    // The tall part must have moved into the scroll area while the button row stayed outside, as
    // buttons inside it could be scrolled out of view.
    EXPECT_TRUE(scroll->widget()->isAncestorOf(plain.tall));
    EXPECT_FALSE(scroll->widget()->isAncestorOf(plain.save));
    EXPECT_TRUE(insideDialog(plain.save, &plain.dialog));
    // Nothing in the dialog's own code sets a default; it comes from the filled button found
    // during fitting.
    EXPECT_TRUE(plain.save->isDefault());
    // The window frame included, inside the screen's free area.
    EXPECT_TRUE(plain.dialog.screen()->availableGeometry().contains(plain.dialog.frameGeometry()))
        << plain.dialog.frameGeometry().height();
}

TEST(ZarnDialogFitTest, TheMainButtonIsTheFilledOneTheAcceptingOneOrTheOnlyOne)
{
    {
        PlainDialog plain;
        // The question is put to a dialog that has not been shown, so the answer rests on its
        // buttons and their properties alone.
        EXPECT_EQ(ZarnDialogFit::mainButton(&plain.dialog), plain.save);
        // Without a filled one of two, none is guessed.
        plain.save->setProperty("zarnKind", QVariant());
        EXPECT_EQ(ZarnDialogFit::mainButton(&plain.dialog), nullptr);
        // One made the default by its dialog stays it.
        plain.cancel->setDefault(true);
        EXPECT_EQ(ZarnDialogFit::mainButton(&plain.dialog), plain.cancel);
    }
    {
        QDialog dialog;
        auto* column = new QVBoxLayout(&dialog);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
        column->addWidget(box);
        // Neither button carries the filled mark here; OK is told from Cancel by its accepting
        // role in the button box.
        EXPECT_EQ(ZarnDialogFit::mainButton(&dialog), box->button(QDialogButtonBox::Ok));
    }
    {
        QDialog dialog;
        auto* column = new QVBoxLayout(&dialog);
        column->addWidget(new QLabel(QStringLiteral("Gespeichert.")));
        auto* close = new QPushButton(QStringLiteral("Schließen"));
        column->addWidget(close);
        // A single button needs neither a mark nor a role to be the main one.
        EXPECT_EQ(ZarnDialogFit::mainButton(&dialog), close);
    }
}

} // namespace
