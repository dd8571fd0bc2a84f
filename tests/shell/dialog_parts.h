#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Reaching the named controls of a dialog as a user would.
namespace DialogParts {

// The dialog's child of that object name; a test failure when there is none.
template <class T> T* part(QDialog* dialog, const char* name)
{
    T* widget = dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

inline void type(QDialog* dialog, const char* name, const QString& text)
{
    part<QLineEdit>(dialog, name)->setText(text);
}

inline void choose(QDialog* dialog, const char* name, const QString& label)
{
    auto* combo = part<QComboBox>(dialog, name);
    const int index = combo->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    combo->setCurrentIndex(index);
}

inline void press(QDialog* dialog, const char* name)
{
    QTest::mouseClick(part<QPushButton>(dialog, name), Qt::LeftButton);
}

} // namespace DialogParts
