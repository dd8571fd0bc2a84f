#pragma once

#include <QColor>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame of the issue centre's smaller dialogs: a head with icon and title, the content, one
// line for a failure and the button row at the end. The dialog deletes itself when it closes.
struct IssueDialogFrame {
    QDialog* dialog = nullptr;
    QVBoxLayout* content = nullptr;
    QLabel* error = nullptr;
    QHBoxLayout* buttons = nullptr;
    int width = 0;

    static IssueDialogFrame make(QWidget* parent, const QString& objectName, const QString& icon,
                                 const QColor& iconColor, const QString& title, int width, int iconSize = 24);

    // Sized to its content at the width it was made with, then opened (window-modal to its parent).
    void open() const;
    // Shows the failure line (empty: hides it).
    void showError(const QString& text) const;
    // A button of the row: "filled", "outlined" or "text".
    QPushButton* addButton(const QString& text, const QString& objectName, const QString& kind,
                           const QString& icon = {}) const;
};

// A large grey symbol above a line and an optional small grey line, centred: an empty list.
QWidget* issueEmptyView(const QString& icon, const QString& text, const QString& detail, QWidget* parent);
