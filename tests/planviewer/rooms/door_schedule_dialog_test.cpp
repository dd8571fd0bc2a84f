/*
 * Answers the door list question as a user would and checks what comes back: the path behind the
 * pressed entry, an empty text for another file, or no value after Esc. The helper queues the
 * press first and then opens the dialog, whose own loop delivers it.
 */
#include "planviewer/rooms/door_schedule_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Opens the dialog over the files and presses the named entry, or closes it with Esc for none.
std::optional<QString> answer(const QStringList& files, const QString& press, QStringList* names = nullptr)
{
    // Has to be queued before ask(), which returns only once the dialog is closed. The captures
    // are copies, as the function runs later.
    QTimer::singleShot(0, [press, names] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "doors");
        EXPECT_EQ(dialog->windowTitle(), "Türliste einlesen");
        if (names)
            for (const QPushButton* button : dialog->findChildren<QPushButton*>())
                *names << button->objectName() + QLatin1Char('=') + button->text();
        if (press.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto* button = dialog->findChild<QPushButton*>(press);
        ASSERT_NE(button, nullptr) << press.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    return DoorScheduleDialog::ask(nullptr, files);
}

} // namespace

TEST(DoorScheduleDialog, AnswersThePathAnotherFileOrNothing)
{
    const QStringList files{"C:/Projekt/Türliste C.xlsx", "C:/Projekt/Bauteil A/Türliste B.xlsx"};
    QStringList names;
    // Entries are named by the file name without its folder, but the answer is the full path.
    EXPECT_EQ(answer(files, "doors.file.Türliste B.xlsx", &names), files[1]);
    EXPECT_EQ(names, (QStringList{"doors.file.Türliste C.xlsx=Türliste C.xlsx",
                                  "doors.file.Türliste B.xlsx=Türliste B.xlsx", "doors.file.other=Andere Datei …"}));
    EXPECT_EQ(answer(files, "doors.file.other"), QString());
    EXPECT_EQ(answer(files, QString()), std::nullopt);
}
