#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame of the program's smaller dialogs: a head with icon and title, the caller's content,
// one red line for a failure and the button row at the end. The dialog has the width it was made
// with (narrower only on a narrower screen) and is never higher than its screen: the content then
// scrolls while the failure line and the buttons stay in view. The last "filled" button is the
// default one (Return presses it, Escape cancels). The dialog deletes itself when it closes.
struct ZarnDialogFrame {
    QDialog* dialog = nullptr;
    QVBoxLayout* content = nullptr;
    QScrollArea* body = nullptr; // holds `content`, named `objectName`.body
    QLabel* error = nullptr;     // named `objectName`.error, hidden until showError
    QHBoxLayout* buttons = nullptr;
    int width = 0;

    static ZarnDialogFrame make(QWidget* parent, const QString& objectName, const QString& icon,
                                const QColor& iconColor, const QString& title, int width, int iconSize = 24);

    // Sized to its content at its width, then opened window-modal to its parent.
    void open() const;
    // Sized the same way, then shown application-modal until it closes; the dialog's result.
    int exec() const;
    // Sized to its content at its width again, after the content changed; at most the screen's
    // free area.
    void fit() const;
    // Shows the failure line (empty: hides it). What was typed stays.
    void showError(const QString& text) const;
    // A wrapped line of text at the end of the content.
    QLabel* addText(const QString& text, const QString& objectName, const QString& style = {}) const;
    // A button of the row: "filled", "outlined" or "text"; a filled one becomes the default.
    QPushButton* addButton(const QString& text, const QString& objectName, const QString& kind,
                           const QString& icon = {}) const;
};

// Hands what the dialog gave (`given`, none unless it was accepted) to `answer` once, when the
// dialog finishes, whichever way it closes.
template <class T>
void zarnAnswerWhenFinished(QDialog* dialog, std::shared_ptr<std::optional<T>> given,
                            std::function<void(std::optional<T>)> answer)
{
    auto reply = std::make_shared<std::function<void(std::optional<T>)>>(std::move(answer));
    QObject::connect(dialog, &QDialog::finished, dialog, [reply, given](int result) {
        if (!*reply)
            return;
        const auto once = std::exchange(*reply, {});
        once(result == QDialog::Accepted ? *given : std::nullopt);
    });
}
